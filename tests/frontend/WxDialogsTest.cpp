#include "frontend/ui/WxDialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "QorvplTestHelpers.h"
#include "frontend/ui/OwnerPlacement.h"
#include "frontend/ui/ProgramDialogs.h"

using namespace qorvpl;
using qorv::DialogAnswer;

TEST(Dialogs, FiltersBecomeWxWildcards) {
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"すべてのファイル (*.*)|*.*||", L"すべてのファイル (*.*)|*.*"},
        {L"Vyn Playerスクリプトファイル (*.qorv3;*.qorv;*.fis;*.txt;*.bom)|*.qorv3; *.qorv; "
         L"*.fis; *.txt; *.bom|すべてのファイル (*.*)|*.*||",
         L"Vyn Playerスクリプトファイル (*.qorv3;*.qorv;*.fis;*.txt;*.bom)|*.qorv3;*.qorv;*.fis;"
         L"*.txt;*.bom|すべてのファイル (*.*)|*.*"},
        {L"A (*.a; *.b)|*.a; *.b||", L"A (*.a; *.b)|*.a;*.b"},
        {L"", L""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(WxWildcardOf(c.first), c.second) << qorvpltest::Utf8(c.first);
}

TEST(Dialogs, TheProgramInstallsScriptedDialogsWhenTheEnvironmentNamesAFolder) {
    qorvtest::TempDir dir;
    dir.write("answers", "No\n");
    setenv("QORVPL_DIALOGS", dir.path().c_str(), 1);
    {
        ProgramDialogs dialogs;
        EXPECT_TRUE(dialogs.Scripted());
        EXPECT_EQ(qorv::QorvDialogs::Get().AskQuestion(L"c", L"q", false, DialogAnswer::Yes),
                  DialogAnswer::No);
    }
    unsetenv("QORVPL_DIALOGS");
    EXPECT_EQ(qorvpltest::Lines(dir.file("shown.log")),
              std::vector<std::string>{"question\tnone\tc\tq"});
    {
        ProgramDialogs dialogs;
        EXPECT_FALSE(dialogs.Scripted());
        EXPECT_NE(dynamic_cast<WxDialogs *>(&qorv::QorvDialogs::Get()), nullptr);
    }
    // Gone with its installer: the headless dialogs answer again.
    EXPECT_EQ(dynamic_cast<WxDialogs *>(&qorv::QorvDialogs::Get()), nullptr);
}

TEST(Dialogs, TheCapturingPanelLeavesThePictureFree) {
    const wxRect screen(0, 0, 1280, 1024);
    const wxSize panel(404, 50);
    struct Case {
        const char *what;
        wxRect main, picture;
        wxPoint expected;
    };
    const Case cases[] = {
        // Centred under the picture, 8 pixels below the main window.
        {"room below", {380, 277, 520, 469}, {390, 307, 500, 375}, {438, 754}},
        // The main window at the screen's bottom: not at its right (the panel would reach
        // off the screen and back over it), nor at its left; above it.
        {"room above only", {380, 555, 520, 469}, {390, 585, 500, 375}, {438, 497}},
        {"room at the right", {0, 555, 520, 469}, {10, 585, 500, 375}, {528, 585}},
        {"room at the left", {760, 555, 520, 469}, {770, 585, 500, 375}, {348, 585}},
        // No room outside: inside the main window, under the picture.
        {"full screen", {0, 0, 1280, 1024}, {140, 130, 1000, 750}, {438, 888}},
        // ...and above it where it reaches too low to leave room below.
        {"full screen, picture low", {0, 0, 1280, 1024}, {140, 250, 1000, 750}, {438, 192}},
        // A picture without a main window of its own.
        {"picture alone", {100, 100, 400, 300}, {100, 100, 400, 300}, {98, 408}},
        // Nowhere free: the least covered, kept on the screen.
        {"picture as the screen", {0, 0, 1280, 1024}, {0, 0, 1280, 1024}, {438, 974}},
    };
    for (const Case &c : cases) {
        const wxPoint at = BesidePicture(c.picture, c.main, screen, panel);
        EXPECT_EQ(at, c.expected) << c.what << ": " << at.x << "," << at.y;
    }
}
