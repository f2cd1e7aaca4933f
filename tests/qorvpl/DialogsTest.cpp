/*
 * Dialog calls are answered from prepared text and logged, so that results and log can be compared
 * without a window. A test first creates the source of answers, then asks through the shared
 * dialog object or the message helpers, which take the answers in turn. Finally it compares the
 * log, where each entry holds tab-separated fields: kind, owner, caption and details. The message
 * table is shared by the whole process, so tests that need its built-in texts load a path with no
 * file.
 */
#include "qorvpl/core/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "QorvplTestHelpers.h"
#include "qorvpl/core/MessageBoxes.h"
#include "qorvpl/core/MessageTable.h"

using namespace qorvpl;
using qorv::DialogAnswer;
using qorv::DialogButtons;
using qorv::DialogIcon;
using qorv::QorvDialogs;
using qorvpltest::ScriptedBoxes;
using qorvpltest::Utf8;
using qorvpltest::Wide;

TEST(Dialogs, ScriptedAnswersAreTakenInOrderAndEveryDialogIsLogged) {
    // One line answers one dialog, so these seven lines must keep the order of the seven calls
    // below. Letter case does not matter for "yes", and a choice is answered by its button's
    // label.
    ScriptedBoxes boxes("yes\nNo\n保存しない\n/tmp/a b.qorv\nCancel\nIPAGothic\t12\nOK\n");
    QorvDialogs &dialogs = QorvDialogs::Get();
    EXPECT_EQ(dialogs.AskQuestion(L"Vyn Player", L"保存しますか？", true, DialogAnswer::Yes),
              DialogAnswer::Yes);
    EXPECT_EQ(dialogs.MessageBox(L"cap", L"line1\nline2\tx", DialogButtons::YesNo,
                                 DialogIcon::Question, DialogAnswer::Yes),
              DialogAnswer::No);
    EXPECT_EQ(dialogs.AskChoice(L"Vyn Player", L"q", L"保存する", L"保存しない"), DialogAnswer::No);
    qorv::FileDialogRequest request;
    request.caption = L"開く";
    request.folder = L"/home/u/VynPlayer";
    std::wstring path;
    EXPECT_TRUE(dialogs.OpenFile(request, path));
    EXPECT_EQ(path, L"/tmp/a b.qorv");
    // A cancelled dialog must leave the caller's path as it was, which a preset value makes
    // visible.
    path = L"unchanged";
    EXPECT_FALSE(dialogs.SaveFile(request, path));
    EXPECT_EQ(path, L"unchanged");
    // The log shows this starting font, while the answer's tab splits it into the face IPAGothic
    // and the size 12.
    qorv::FontChoice font{L"Arial", 8};
    EXPECT_TRUE(dialogs.ChooseFont(L"フォント", font));
    EXPECT_EQ(font.face, L"IPAGothic");
    EXPECT_EQ(font.pointSize, 12);
    // A non-null owner turns the log's second field from "none" to "main".
    SetBoxOwner(&boxes);
    ShowInformationMessage(L"%s done", {L"all"});

    // The line break and tab inside a message are logged as \n and \t, which keeps each entry on
    // one line with its fields intact.
    const std::vector<std::string> expected = {
        "question\tnone\tVyn Player\t保存しますか？",
        "message\tnone\tcap\tline1\\nline2\\tx",
        "choice\tnone\tVyn Player\tq",
        "open\tnone\t開く\t/home/u/VynPlayer",
        "save\tnone\t開く\t/home/u/VynPlayer",
        "font\tnone\tフォント\tArial 8",
        "message\tmain\tVyn Player\tall done",
    };
    EXPECT_EQ(boxes.Shown(), expected);
}

TEST(Dialogs, NoAnswerLeftGivesCancelAndIsLoggedUnanswered) {
    ScriptedBoxes boxes("");
    QorvDialogs &dialogs = QorvDialogs::Get();
    // The default passed is Ok, yet running out of answers gives Cancel.
    EXPECT_EQ(
        dialogs.MessageBox(L"c", L"t", DialogButtons::Ok, DialogIcon::Warning, DialogAnswer::Ok),
        DialogAnswer::Cancel);
    EXPECT_EQ(dialogs.AskQuestion(L"c", L"q", false, DialogAnswer::Yes), DialogAnswer::Cancel);
    std::wstring path;
    EXPECT_FALSE(dialogs.OpenFile(qorv::FileDialogRequest(), path));
    const std::vector<std::string> expected = {"message\tnone\tc\tt",  "unanswered",
                                               "question\tnone\tc\tq", "unanswered",
                                               "open\tnone\t\t",       "unanswered"};
    EXPECT_EQ(boxes.Shown(), expected);
}

TEST(Dialogs, UnknownAnswersCancel) {
    // Each dialog uses up one bad answer: "maybe" is neither label, "Arial" has no size, and size
    // 0 is refused.
    ScriptedBoxes boxes("maybe\nArial\nArial\t0\n");
    QorvDialogs &dialogs = QorvDialogs::Get();
    EXPECT_EQ(dialogs.AskChoice(L"c", L"q", L"A", L"B"), DialogAnswer::Cancel);
    qorv::FontChoice font{L"Sans", 9};
    EXPECT_FALSE(dialogs.ChooseFont(L"f", font));
    EXPECT_FALSE(dialogs.ChooseFont(L"f", font));
    EXPECT_EQ(font.face, L"Sans");
    EXPECT_EQ(font.pointSize, 9);
}

TEST(Dialogs, EnvironmentChoosesTheScriptedDialogs) {
    unsetenv("QORVPL_DIALOGS");
    EXPECT_EQ(ScriptedDialogs::FromEnvironment(), nullptr);
    qorvtest::TempDir dir;
    dir.write("answers", "OK\n");
    setenv("QORVPL_DIALOGS", dir.path().c_str(), 1);
    std::unique_ptr<ScriptedDialogs> dialogs = ScriptedDialogs::FromEnvironment();
    // Cleared before the assertion, which may leave the test early, so that the setting cannot
    // reach later tests.
    unsetenv("QORVPL_DIALOGS");
    ASSERT_NE(dialogs, nullptr);
    EXPECT_EQ(dialogs->MessageBox(L"c", L"t", DialogButtons::OkCancel, DialogIcon::None,
                                  DialogAnswer::Cancel),
              DialogAnswer::Ok);
    EXPECT_EQ(qorvpltest::Lines(dir.file("shown.log")),
              std::vector<std::string>{"message\tnone\tc\tt"});
}

TEST(Dialogs, BoxesUseTheTableAndNeverTakeItsTextsAsPrintfFormats) {
    qorvtest::TempDir dir;
    const std::string ini =
        dir.write("menu.ini", "[STRING]\nSTR_ERR_FILE_COPY=%s|%d|%n|%s|%s|%%\n");
    CMessageTable::GetInstance().LoadFromIni(Wide(ini));
    ScriptedBoxes boxes("OK\nOK\nOK\nOK\n");
    // Only %s and %% are replaced: a and b fill the first two %s, the third has no argument and
    // becomes empty, and %d and %n stay as text.
    ShowErrorMessageFormat(STR_ERR_FILE_COPY, L"a", L"b");
    ShowErrorMessage(STR_ERR_UNCERTAIN);
    ShowErrorMessage(99);
    // The 3000 characters are cut to 2047.
    ShowWarningMessage(L"%s", {std::wstring(3000, L'w')});
    CMessageTable::GetInstance().LoadFromIni(L"/nonexistent/menu.ini");
    const std::vector<std::string> shown = boxes.Shown();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0], "message\tnone\tVyn Player\ta|%d|%n|b||%");
    EXPECT_EQ(shown[1], "message\tnone\tVyn Player\t不明なエラーです。");
    EXPECT_EQ(shown[2], "message\tnone\tVyn Player\t");
    EXPECT_EQ(shown[3], "message\tnone\tVyn Player\t" + std::string(2047, 'w'));
}

TEST(Dialogs, DefaultFileCopyMessageNamesBothPaths) {
    CMessageTable::GetInstance().LoadFromIni(L"/nonexistent/menu.ini");
    ScriptedBoxes boxes("OK\n");
    // The %d inside each path must survive, as inserted arguments are not scanned again.
    ShowErrorMessageFormat(STR_ERR_FILE_COPY, L"/s/a%d.qorv", L"/t/a%d.qorv");
    EXPECT_EQ(boxes.Shown(),
              std::vector<std::string>{"message\tnone\tVyn Player\t「/s/a%d.qorv」から「/t/"
                                       "a%d.qorv」へのファイルコピーに失敗しました。"});
}
