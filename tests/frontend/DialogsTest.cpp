/*
 * Answers the program's dialogs from a script and checks both what the caller gets back and the
 * log line each dialog leaves. Apart from the test that builds its dialogs from an environment
 * variable, the tests make a ScriptedBoxes with one answer per line and then open dialogs through
 * QorvDialogs::Get() or the message box functions. Answers are used up in order, so the calls in a
 * test have to stay in step with the lines of its script. The message table is shared by the whole
 * program, so tests that depend on its texts load it themselves.
 */
#include "frontend/core/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "QorvplTestHelpers.h"
#include "ThreadStates.h"
#include "ThreadWait.h"
#include "capture/CToWMV.h"
#include "frontend/core/MessageBoxes.h"
#include "frontend/core/MessageTable.h"

using namespace qorvpl;
using qorv::DialogAnswer;
using qorv::DialogButtons;
using qorv::DialogIcon;
using qorv::QorvDialogs;
using qorvpltest::ScriptedBoxes;
using qorvpltest::Utf8;
using qorvpltest::Wide;

TEST(Dialogs, ScriptedAnswersAreTakenInOrderAndEveryDialogIsLogged) {
    // Seven answers for the seven dialogs below, the last one for the information box. Changing
    // the order of the calls gives a dialog the answer meant for another.
    ScriptedBoxes boxes("yes\nNo\n保存しない\n/tmp/a b.qorv\nCancel\nIPAGothic\t12\nOK\n");
    QorvDialogs &dialogs = QorvDialogs::Get();
    EXPECT_EQ(dialogs.AskQuestion(L"Vyn Player", L"保存しますか？", true, DialogAnswer::Yes),
              DialogAnswer::Yes);
    EXPECT_EQ(dialogs.MessageBox(L"cap", L"line1\nline2\tx", DialogButtons::YesNo,
                                 DialogIcon::Question, DialogAnswer::Yes),
              DialogAnswer::No);
    // A choice is answered with the label of a button, not with yes or no: the script's 保存しない is
    // the second label and comes back as No.
    EXPECT_EQ(dialogs.AskChoice(L"Vyn Player", L"q", L"保存する", L"保存しない"), DialogAnswer::No);
    qorv::FileDialogRequest request;
    request.caption = L"開く";
    request.folder = L"/home/u/VynPlayer";
    std::wstring path;
    EXPECT_TRUE(dialogs.OpenFile(request, path));
    EXPECT_EQ(path, L"/tmp/a b.qorv");
    // Set beforehand so that the check after the cancelled save shows that the caller's path is
    // left alone.
    path = L"unchanged";
    EXPECT_FALSE(dialogs.SaveFile(request, path));
    EXPECT_EQ(path, L"unchanged");
    qorv::FontChoice font{L"Arial", 8};
    EXPECT_TRUE(dialogs.ChooseFont(L"フォント", font));
    EXPECT_EQ(font.face, L"IPAGothic");
    EXPECT_EQ(font.pointSize, 12);
    // From here the program's own boxes have an owner, which is why the last expected line has
    // "main" in its second field and the lines before it have "none".
    SetBoxOwner(&boxes);
    ShowInformationMessage(L"%s done", {L"all"});

    // Tabs separate the fields and each dialog takes one line, so a line break or tab inside a
    // text is logged as the two characters \n or \t. The font line holds the font passed in, Arial
    // 8, not the IPAGothic 12 that was chosen.
    const std::vector<std::string> expected = {
        "question\tnone\tVyn Player\t保存しますか？",
        "message\tnone\tcap\tline1\\nline2\\tx",
        "choice\tnone\tVyn Player\tq\t保存する\t保存しない",
        "open\tnone\t開く\t/home/u/VynPlayer",
        "save\tnone\t開く\t/home/u/VynPlayer",
        "font\tnone\tフォント\tArial 8",
        "message\tmain\tVyn Player\tall done",
    };
    EXPECT_EQ(boxes.Shown(), expected);
}

// With no answer left the result is Cancel even where the box has only an OK button or the default
// is Yes: a default never stands in for a missing answer. The extra "unanswered" line after each
// dialog shows a script that was too short.
TEST(Dialogs, NoAnswerLeftGivesCancelAndIsLoggedUnanswered) {
    ScriptedBoxes boxes("");
    QorvDialogs &dialogs = QorvDialogs::Get();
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
    // Each bad line is still used up by its dialog: "maybe" is neither A nor B, "Arial" has no
    // size and "Arial\t0" has a size of zero. The font keeps its old face and size both times.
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
    // The variable may be set in the environment the tests are started from, so it is cleared
    // before the case without scripted dialogs is checked.
    unsetenv("QORVPL_DIALOGS");
    EXPECT_EQ(ScriptedDialogs::FromEnvironment(), nullptr);
    qorvtest::TempDir dir;
    dir.write("answers", "OK\n");
    // The variable names a folder: the answers are read from its file "answers" and the log goes
    // to "shown.log" beside it.
    setenv("QORVPL_DIALOGS", dir.path().c_str(), 1);
    std::unique_ptr<ScriptedDialogs> dialogs = ScriptedDialogs::FromEnvironment();
    // Cleared before the first ASSERT, which leaves the test on failure and would otherwise keep
    // the variable set for the tests that follow.
    unsetenv("QORVPL_DIALOGS");
    ASSERT_NE(dialogs, nullptr);
    EXPECT_EQ(dialogs->MessageBox(L"c", L"t", DialogButtons::OkCancel, DialogIcon::Plain,
                                  DialogAnswer::Cancel),
              DialogAnswer::Ok);
    EXPECT_EQ(qorvpltest::Lines(dir.file("shown.log")),
              std::vector<std::string>{"message\tnone\tc\tt"});
}

TEST(Dialogs, BoxesUseTheTableAndNeverTakeItsTextsAsPrintfFormats) {
    qorvtest::TempDir dir;
    // The text mixes %s with %d, %n and %%, and has three %s for the two arguments passed below.
    // The third %s becomes nothing, %% becomes %, and the rest stays: a|%d|%n|b||%.
    const std::string ini =
        dir.write("menu.ini", "[STRING]\nSTR_ERR_FILE_COPY=%s|%d|%n|%s|%s|%%\n");
    CMessageTable::GetInstance().LoadFromIni(Wide(ini));
    ScriptedBoxes boxes("OK\nOK\nOK\nOK\n");
    ShowErrorMessageFormat(STR_ERR_FILE_COPY, L"a", L"b");
    ShowErrorMessage(STR_ERR_UNCERTAIN);
    // A number without a text still shows a box, with an empty message, and so uses up an answer.
    ShowErrorMessage(99);
    ShowWarningMessage(L"%s", {std::wstring(3000, L'w')});
    // Loading a file that does not exist brings the built-in texts back, so the entry from this
    // test's menu.ini does not reach later tests. The four boxes are already in the log by then.
    CMessageTable::GetInstance().LoadFromIni(L"/nonexistent/menu.ini");
    const std::vector<std::string> shown = boxes.Shown();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0], "message\tnone\tVyn Player\ta|%d|%n|b||%");
    EXPECT_EQ(shown[1], "message\tnone\tVyn Player\t不明なエラーです。");
    EXPECT_EQ(shown[2], "message\tnone\tVyn Player\t");
    // The 3000 characters are cut to 2047, the limit for the text of a box.
    EXPECT_EQ(shown[3], "message\tnone\tVyn Player\t" + std::string(2047, 'w'));
}

TEST(Dialogs, DefaultFileCopyMessageNamesBothPaths) {
    // Makes the test independent of a table loaded earlier: what is checked is the built-in text.
    CMessageTable::GetInstance().LoadFromIni(L"/nonexistent/menu.ini");
    ScriptedBoxes boxes("OK\n");
    // The %d inside the paths has to come out unchanged, since inserted text is not searched for
    // formats again.
    ShowErrorMessageFormat(STR_ERR_FILE_COPY, L"/s/a%d.qorv", L"/t/a%d.qorv");
    EXPECT_EQ(boxes.Shown(),
              std::vector<std::string>{"message\tnone\tVyn Player\t「/s/a%d.qorv」から「/t/"
                                       "a%d.qorv」へのファイルコピーに失敗しました。"});
}

TEST(Dialogs, ScriptedCaptureSettingsStartAfterTheirClicksOrCancel) {
    // The numbers after Start are controls clicked before the dialog is accepted. Together the
    // three clicks turn 320x240, 30 fps and the automatic mixer into 160x120, 10 fps and no mixer.
    ScriptedBoxes boxes("Start\t1000 1003 1018\ncancel\nStart\n");
    qorv::CToWMV capture;
    QorvDialogs &dialogs = QorvDialogs::Get();
    // The result is 1 for a start and 2 for a cancel; running out of answers counts as a cancel.
    EXPECT_EQ(dialogs.CaptureSettings(capture), 1);
    EXPECT_EQ(capture.m_SizeIndex, 0u);
    EXPECT_EQ(capture.m_FrameDuration, 1000000);
    EXPECT_EQ(capture.m_Quality, 50);
    EXPECT_FALSE(capture.m_AutoMixer);
    EXPECT_EQ(capture.m_ProfileIndex, 5u);
    EXPECT_EQ(dialogs.CaptureSettings(capture), 2);
    EXPECT_EQ(capture.m_SizeIndex, 0u);
    // A Start without clicks keeps the settings of the capture object as the earlier start left
    // them.
    EXPECT_EQ(dialogs.CaptureSettings(capture), 1);
    EXPECT_EQ(capture.m_FrameDuration, 1000000);
    // No answer left: cancelled.
    EXPECT_EQ(dialogs.CaptureSettings(capture), 2);
    // Each line holds the settings as the dialog opened, before its clicks, so the first one still
    // shows 320x240 and the change appears from the second line on.
    const std::vector<std::string> expected = {
        "capture-settings\tnone\tキャプチャー設定\t320x240, 30 fps, 中, 44.1kHz, 16bit, ステレオ, "
        "自動的にミキサーを設定する",
        "capture-settings\tnone\tキャプチャー設定\t160x120, 10 fps, 中, 44.1kHz, 16bit, ステレオ",
        "capture-settings\tnone\tキャプチャー設定\t160x120, 10 fps, 中, 44.1kHz, 16bit, ステレオ",
        "capture-settings\tnone\tキャプチャー設定\t160x120, 10 fps, 中, 44.1kHz, 16bit, ステレオ",
        "unanswered",
    };
    EXPECT_EQ(boxes.Shown(), expected);
}

TEST(Dialogs, TheScriptedCapturingPanelChoosesLaterFromAThreadOfItsOwn) {
    // The last choice would come an hour later: a close that waited for it is ended by the
    // test's time-out.
    ScriptedBoxes boxes("Save\nCancel\t100\nWait\nSave\t3600000\n");
    QorvDialogs &dialogs = QorvDialogs::Get();
    const qorv::CapturingTexts texts{L"キャプチャー中です", L"キャプチャーを中断して保存する",
                                     L"キャンセル"};
    // The receiver runs on the chooser's thread while the test reads the list, so both go through
    // this mutex. The receiver refers to locals of the test, so no chooser may still be running
    // when the test returns.
    std::mutex mutex;
    std::vector<int> choices;
    // Once a choice arrives on the test's own thread this stays false, whatever later calls do.
    bool otherThread = true;
    const std::thread::id self = std::this_thread::get_id();
    auto receiver = [&](int choice) {
        std::lock_guard<std::mutex> lock(mutex);
        choices.push_back(choice);
        otherThread = otherThread && std::this_thread::get_id() != self;
    };
    auto chosen = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return choices;
    };
    // Taken before the first panel, as the set of threads to which the process has to return once
    // a chooser has ended.
    const std::set<std::string> threads = qorvtest::ThreadIds();
    dialogs.ShowCapturing(texts, 0, receiver);
    ASSERT_TRUE(qorvtest::WaitUntil([&] { return chosen().size() == 1; }));
    // Read before the panel opens, so that the measured time includes the whole delay of 100 ms
    // given in the script.
    const auto start = std::chrono::steady_clock::now();
    dialogs.ShowCapturing(texts, 0, receiver);
    ASSERT_TRUE(qorvtest::WaitUntil([&] { return chosen().size() == 2; }));
    // Not before its delay.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    // Wait: nothing chosen, so no chooser starts (the one before has ended once it chose).
    ASSERT_TRUE(qorvtest::WaitUntil([&] { return qorvtest::ThreadIds() == threads; }));
    dialogs.ShowCapturing(texts, 0, receiver);
    EXPECT_EQ(qorvtest::ThreadIds(), threads);
    dialogs.ShowCapturing(texts, 0, receiver);
    // Closing drops the choice that is still to come.
    dialogs.CloseCapturing();
    // Save arrived as 1 and Cancel as 2. Wait and the dropped Save add nothing.
    EXPECT_EQ(chosen(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(otherThread);
    const std::string shown =
        "capturing\tnone\tキャプチャー中です\tキャプチャーを中断して保存する / キャンセル";
    EXPECT_EQ(boxes.Shown(), std::vector<std::string>(4, shown));
}

TEST(Dialogs, TheScriptedFolderChooserAnswersAFolderOrCancel) {
    ScriptedBoxes boxes("/srv/capture\nCancel\n");
    QorvDialogs &dialogs = QorvDialogs::Get();
    // The caller gets the scripted folder as it stands, and an empty string for Cancel. In the log
    // the title comes first, then the starting folder and the prompt in one field, joined by a
    // space.
    EXPECT_EQ(dialogs.BrowseFolder(L"/tmp", L"選んでください", L"フォルダの参照"), L"/srv/capture");
    EXPECT_EQ(dialogs.BrowseFolder(L"/tmp", L"p", L""), L"");
    const std::vector<std::string> expected = {"folder\tnone\tフォルダの参照\t/tmp 選んでください",
                                               "folder\tnone\t\t/tmp p"};
    EXPECT_EQ(boxes.Shown(), expected);
}

TEST(Dialogs, ScriptedFontAnswersTakeTenthsAndEffects) {
    // With commas the size may have a fraction and is rounded to tenths: 10.46 becomes 105, and
    // the whole points are 105 / 10 = 10. Bold and italic may follow as words in either case or as
    // 1 and 0. With a tab only whole points are taken, so "Serif\t10.5" is refused, as are an
    // empty face, a size of zero or less, a size of 2000 and a fifth field.
    const struct {
        const char *answer;
        bool chosen;
        const wchar_t *face;
        int tenths, points;
        bool bold, italic;
    } cases[] = {
        {"IPAGothic,10.5", true, L"IPAGothic", 105, 10, false, false},
        {"IPAGothic,10.46", true, L"IPAGothic", 105, 10, false, false},
        {"IPAGothic,12", true, L"IPAGothic", 120, 12, false, false},
        {"Sans,9,bold,italic", true, L"Sans", 90, 9, true, true},
        {"Sans,9,1,0", true, L"Sans", 90, 9, true, false},
        {"Sans,9,0,ITALIC", true, L"Sans", 90, 9, false, true},
        {"Serif\t14", true, L"Serif", 140, 14, false, false},
        {"Serif\t10.5", false, L"", 0, 0, false, false},
        {",10", false, L"", 0, 0, false, false},
        {"Sans,0", false, L"", 0, 0, false, false},
        {"Sans,-3", false, L"", 0, 0, false, false},
        {"Sans,ten", false, L"", 0, 0, false, false},
        {"Sans,10,bold,italic,more", false, L"", 0, 0, false, false},
        {"Sans,2000", false, L"", 0, 0, false, false},
    };
    for (const auto &c : cases) {
        ScriptedBoxes boxes(std::string(c.answer) + "\n");
        // Here the size is given in tenths with the whole points at 0, and the log shows 8.5: the
        // tenths decide what is shown.
        qorv::FontChoice font{L"Arial", 0, 85, false, false};
        EXPECT_EQ(QorvDialogs::Get().ChooseFont(L"f", font), c.chosen) << c.answer;
        // at() throws on an empty log, so a dialog that left no line fails the test instead of
        // reading past the end.
        EXPECT_EQ(boxes.Shown().at(0), "font\tnone\tf\tArial 8.5") << c.answer;
        // A refused answer must not change part of the font, for example its face without its
        // size.
        if (!c.chosen) {
            EXPECT_EQ(font.face, L"Arial") << c.answer;
            EXPECT_EQ(font.pointTenths, 85) << c.answer;
            continue;
        }
        EXPECT_EQ(font.face, c.face) << c.answer;
        EXPECT_EQ(font.pointTenths, c.tenths) << c.answer;
        EXPECT_EQ(font.pointSize, c.points) << c.answer;
        EXPECT_EQ(font.bold, c.bold) << c.answer;
        EXPECT_EQ(font.italic, c.italic) << c.answer;
    }
}
