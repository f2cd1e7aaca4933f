/*
 * Fixes what QorvDialogs does with no implementation installed, and how Set swaps one in and out.
 * By default a call through Get reaches a headless implementation, which answers at once without a
 * user and writes one log line; the tests compare both the answer and the line. A recording
 * implementation plays the host's part to show that calls are handed over unchanged. The installed
 * implementation and the log settings outlive a single test, so the fixture resets them before and
 * after.
 */
#include "QorvDialogs.h"

#include "foundation/Log.h"

#include "TempDir.h"
#include "TextLines.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using qorv::DialogAnswer;
using qorv::DialogButtons;
using qorv::DialogIcon;
using qorv::QorvDialogs;

namespace {

// Log lines start with fields that vary from run to run, so the tests compare only the tail. The
// size check must come first: with a shorter text the unsigned subtraction would wrap and compare
// would throw.
bool EndsWith(const std::string &text, const std::string &end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Remembers every call and answers what the test set.
class RecordingDialogs : public QorvDialogs {
public:
    // One record serves both kinds of call; kind tells them apart, and wanted holds the default
    // the caller passed in.
    struct Call {
        std::wstring kind, caption, text;
        DialogButtons buttons;
        DialogIcon icon;
        DialogAnswer wanted;
    };

    // Returns the preset answer and ignores the default, so a test can tell an answer given here
    // from one that merely echoes the caller's default.
    DialogAnswer MessageBox(const std::wstring &caption, const std::wstring &text,
                            DialogButtons buttons, DialogIcon icon,
                            DialogAnswer defaultButton) override {
        calls.push_back({L"box", caption, text, buttons, icon, defaultButton});
        return answer;
    }
    DialogAnswer AskQuestion(const std::wstring &caption, const std::wstring &question,
                             bool withCancel, DialogAnswer defaultAnswer) override {
        // A question carries a flag instead of buttons and no icon, so the flag is turned into the
        // matching button set and the icon is filled in as Question.
        calls.push_back({L"question", caption, question,
                         withCancel ? DialogButtons::YesNoCancel : DialogButtons::YesNo,
                         DialogIcon::Question, defaultAnswer});
        return answer;
    }

    std::vector<Call> calls;
    DialogAnswer answer = DialogAnswer::No;
};

} // namespace

class Dialogs : public ::testing::Test {
protected:
    // Set(nullptr) selects the headless implementation. The folder is set before Clear so that the
    // clearing applies to this test's own log, and level 5 lets both INFO and ERROR lines through.
    void SetUp() override {
        QorvDialogs::Set(nullptr);
        qorv::Log::SetLevel(5);
        qorv::Log::SetDir(m_dir.path());
        qorv::Log::Clear();
    }
    // Runs before m_dir is destroyed, so logging is off and pointed elsewhere by the time the
    // folder goes. It also drops the pointer to a recorder that was local to the test body and no
    // longer exists.
    void TearDown() override {
        QorvDialogs::Set(nullptr);
        qorv::Log::SetLevel(0);
        qorv::Log::SetDir("");
    }
    std::vector<std::string> LogLines() const {
        return qorvtest::FileLines(m_dir.file("VynPlayer.log"));
    }

    qorvtest::TempDir m_dir;
};

TEST_F(Dialogs, HeadlessBoxAnswersItsDefaultButton) {
    struct Case {
        DialogButtons buttons;
        DialogAnswer wanted;
        DialogAnswer expected;
    };
    // A wanted button that the box offers is the answer; otherwise the first button of the set is.
    // For example, OkCancel asked for Yes gives Ok, and YesNo asked for Cancel gives Yes.
    const Case cases[] = {
        {DialogButtons::Ok, DialogAnswer::Ok, DialogAnswer::Ok},
        {DialogButtons::Ok, DialogAnswer::No, DialogAnswer::Ok}, // not offered: the first button
        {DialogButtons::OkCancel, DialogAnswer::Cancel, DialogAnswer::Cancel},
        {DialogButtons::OkCancel, DialogAnswer::Ok, DialogAnswer::Ok},
        {DialogButtons::OkCancel, DialogAnswer::Yes, DialogAnswer::Ok},
        {DialogButtons::YesNo, DialogAnswer::No, DialogAnswer::No},
        {DialogButtons::YesNo, DialogAnswer::Yes, DialogAnswer::Yes},
        {DialogButtons::YesNo, DialogAnswer::Cancel, DialogAnswer::Yes},
        {DialogButtons::YesNoCancel, DialogAnswer::Cancel, DialogAnswer::Cancel},
        {DialogButtons::YesNoCancel, DialogAnswer::No, DialogAnswer::No},
        {DialogButtons::YesNoCancel, DialogAnswer::Ok, DialogAnswer::Yes},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(QorvDialogs::Get().MessageBox(L"Caption", L"Text", c.buttons,
                                                DialogIcon::Information, c.wanted),
                  c.expected)
            << static_cast<int>(c.buttons) << " " << static_cast<int>(c.wanted);
    }
    // Each call adds exactly one line, including those whose wanted button was not offered.
    EXPECT_EQ(LogLines().size(), std::size(cases));
}

TEST_F(Dialogs, HeadlessBoxIsLoggedWithCaptionTextButtonsAndAnswer) {
    QorvDialogs::Get().MessageBox(L"Vyn core engine", L"Could not read the watermark.",
                                  DialogButtons::Ok, DialogIcon::Error, DialogAnswer::Ok);
    QorvDialogs::Get().MessageBox(L"Save", L"Save the archive?", DialogButtons::YesNoCancel,
                                  DialogIcon::Warning, DialogAnswer::No);
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 2u);
    // An error box is an ERROR line, any other box an INFO line.
    EXPECT_NE(lines[0].find("[ERROR  ]"), std::string::npos) << lines[0];
    EXPECT_TRUE(EndsWith(lines[0], "Message box \"Vyn core engine\": Could not read the "
                                   "watermark. [OK] answered OK"))
        << lines[0];
    EXPECT_NE(lines[1].find("[INFO   ]"), std::string::npos) << lines[1];
    EXPECT_TRUE(EndsWith(lines[1], "Message box \"Save\": Save the archive? [Yes/No/Cancel] "
                                   "answered No"))
        << lines[1];
}

// The answer must not depend on logging: at level 0 the box still returns its default, here
// Cancel, and writes nothing.
TEST_F(Dialogs, HeadlessBoxIsAnsweredEvenWhenTheLogIsOff) {
    qorv::Log::SetLevel(0);
    EXPECT_EQ(QorvDialogs::Get().MessageBox(L"C", L"T", DialogButtons::OkCancel, DialogIcon::Error,
                                            DialogAnswer::Cancel),
              DialogAnswer::Cancel);
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(Dialogs, HeadlessQuestionAnswersItsDefaultAndLogs) {
    EXPECT_EQ(
        QorvDialogs::Get().AskQuestion(L"Update", L"Download it now?", false, DialogAnswer::No),
        DialogAnswer::No);
    // Without a cancel button, cancel is not an answer: the first button is.
    EXPECT_EQ(
        QorvDialogs::Get().AskQuestion(L"Update", L"Download it now?", false, DialogAnswer::Cancel),
        DialogAnswer::Yes);
    // The same default as in the call before, but now cancel is offered, so it is returned as it
    // stands instead of becoming Yes.
    EXPECT_EQ(QorvDialogs::Get().AskQuestion(L"Quit", L"Save first?", true, DialogAnswer::Cancel),
              DialogAnswer::Cancel);
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("[INFO   ]"), std::string::npos) << lines[0];
    EXPECT_TRUE(EndsWith(lines[0], "Question \"Update\": Download it now? [Yes/No] answered No"))
        << lines[0];
    EXPECT_TRUE(EndsWith(lines[1], "Question \"Update\": Download it now? [Yes/No] answered Yes"))
        << lines[1];
    EXPECT_TRUE(
        EndsWith(lines[2], "Question \"Quit\": Save first? [Yes/No/Cancel] answered Cancel"))
        << lines[2];
}

TEST_F(Dialogs, InstalledImplementationReceivesTheCallsUntilReset) {
    RecordingDialogs recorder;
    QorvDialogs::Set(&recorder);
    EXPECT_EQ(&QorvDialogs::Get(), &recorder);

    // Both preset answers differ from the defaults passed in (Cancel against Ok, then No against
    // Yes), so a match proves that the recorder's answer came back.
    recorder.answer = DialogAnswer::Cancel;
    EXPECT_EQ(QorvDialogs::Get().MessageBox(L"Cap", L"Body", DialogButtons::OkCancel,
                                            DialogIcon::Warning, DialogAnswer::Ok),
              DialogAnswer::Cancel);
    recorder.answer = DialogAnswer::No;
    EXPECT_EQ(QorvDialogs::Get().AskQuestion(L"Q", L"Really?", true, DialogAnswer::Yes),
              DialogAnswer::No);
    // Stops the test here if a call is missing, since the lines below index into the vector.
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[0].kind, L"box");
    EXPECT_EQ(recorder.calls[0].caption, L"Cap");
    EXPECT_EQ(recorder.calls[0].text, L"Body");
    EXPECT_EQ(recorder.calls[0].buttons, DialogButtons::OkCancel);
    EXPECT_EQ(recorder.calls[0].icon, DialogIcon::Warning);
    EXPECT_EQ(recorder.calls[0].wanted, DialogAnswer::Ok);
    EXPECT_EQ(recorder.calls[1].kind, L"question");
    EXPECT_EQ(recorder.calls[1].caption, L"Q");
    EXPECT_EQ(recorder.calls[1].text, L"Really?");
    EXPECT_EQ(recorder.calls[1].buttons, DialogButtons::YesNoCancel);
    EXPECT_EQ(recorder.calls[1].wanted, DialogAnswer::Yes);
    // The host's own boxes are its business: the headless log stays empty.
    EXPECT_TRUE(LogLines().empty());

    QorvDialogs::Set(nullptr);
    EXPECT_NE(&QorvDialogs::Get(), &recorder);
    EXPECT_EQ(QorvDialogs::Get().MessageBox(L"Cap", L"Again", DialogButtons::YesNo,
                                            DialogIcon::Question, DialogAnswer::No),
              DialogAnswer::No);
    // Still two: the call after the reset went to the headless implementation, which also accounts
    // for the single log line below.
    EXPECT_EQ(recorder.calls.size(), 2u);
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(EndsWith(lines[0], "Message box \"Cap\": Again [Yes/No] answered No")) << lines[0];
}

// These dialogs have no default answer to fall back on, so headless they count as cancelled:
// AskChoice returns Cancel and the others return false.
TEST_F(Dialogs, HeadlessChoiceFileAndFontDialogsCancelAndLog) {
    QorvDialogs &dialogs = QorvDialogs::Get();
    EXPECT_EQ(dialogs.AskChoice(L"Caption", L"Which?", L"First", L"Second"), DialogAnswer::Cancel);
    qorv::FileDialogRequest request;
    request.caption = L"Open";
    request.folder = L"/home/u";
    // Starts with a value of its own so the test can show that a cancelled file dialog leaves the
    // caller's path alone; the font below is checked in the same way.
    std::wstring path = L"kept";
    EXPECT_FALSE(dialogs.OpenFile(request, path));
    EXPECT_FALSE(dialogs.SaveFile(request, path));
    EXPECT_EQ(path, L"kept");
    qorv::FontChoice font{L"Arial", 8};
    EXPECT_FALSE(dialogs.ChooseFont(L"Font", font));
    EXPECT_EQ(font.face, L"Arial");
    EXPECT_EQ(font.pointSize, 8);
    const std::vector<std::string> lines = LogLines();
    // One line per dialog, in the order of the calls: choice, open, save, font.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find("Which? [First/Second] answered Cancel"), std::string::npos);
    EXPECT_NE(lines[1].find("Open-file dialog \"Open\" in /home/u answered Cancel"),
              std::string::npos);
    EXPECT_NE(lines[2].find("Save-file dialog"), std::string::npos);
    EXPECT_NE(lines[3].find("Font dialog \"Font\" from Arial 8 answered Cancel"),
              std::string::npos);
}

// RecordingDialogs overrides only MessageBox and AskQuestion, so these four calls run the base
// class versions. They must cancel by themselves and not be routed through the two overrides,
// which is why the recorder stays empty. An implementation written before these dialogs existed
// therefore still compiles and works.
TEST_F(Dialogs, AnImplementationWithoutTheNewerDialogsCancelsThem) {
    RecordingDialogs recording;
    QorvDialogs::Set(&recording);
    std::wstring path;
    qorv::FontChoice font;
    EXPECT_EQ(QorvDialogs::Get().AskChoice(L"c", L"q", L"a", L"b"), DialogAnswer::Cancel);
    EXPECT_FALSE(QorvDialogs::Get().OpenFile(qorv::FileDialogRequest(), path));
    EXPECT_FALSE(QorvDialogs::Get().SaveFile(qorv::FileDialogRequest(), path));
    EXPECT_FALSE(QorvDialogs::Get().ChooseFont(L"f", font));
    EXPECT_TRUE(recording.calls.empty());
}
