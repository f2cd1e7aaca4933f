#include "frontend/ui/WxDialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "QorvplTestHelpers.h"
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
