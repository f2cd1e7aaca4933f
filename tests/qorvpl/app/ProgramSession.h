#pragma once
// The player program run from a private program folder (ProgramCopy) on a private Xvfb, with
// HOME, the XDG folders and TMPDIR in a TempDir, its dialogs answered from a file and a
// recording "xdg-open" at hand, driven from outside: started with arguments in a folder of the
// test's choice, its windows and player area read from the server, clicked and typed at with
// xdotool, regions compared with ImageMagick, read back from its files. ProgramRun is the test
// fixture around one session.
//
// Waits poll for what the program shows or writes; their deadlines only end a hung run, so they
// are many times what a start or a frame takes on an idle machine.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "ProgramCopy.h"
#include "TempDir.h"
#include "WindowGeometry.h"
#include "XvfbServer.h"

struct _XDisplay;

namespace qorvtest {

//! `text` without the line ends and spaces at its end.
std::string Trim(std::string text);
//! The output of a tool, empty when it failed.
std::string Tool(const std::string &program, const std::vector<std::string> &args);
//! A file's bytes, empty when it cannot be read.
std::string ReadAll(const std::string &path);

//! The deadline of a wait for something the program shows or writes (a hang guard).
constexpr int kProgramWaitMs = 60000;

class ProgramSession {
public:
    struct Point {
        int x, y;
    };
    // The Default skin's places (skin.def, written by the skin generator).
    static constexpr Point kPlayerPixel{20, 40}; // inside the player area (10, 30, 500 x 375)
    static constexpr Point kPlay{10, 435};
    static constexpr Point kPause{52, 435};
    static constexpr Point kStop{94, 435};
    static constexpr Point kMute{136, 435};
    static constexpr Point kMenu{458, 5};
    static constexpr Point kExit{494, 5};
    // In the editor, from its left edge.
    static constexpr Point kEditorKind{10, 435};
    static constexpr Point kEditorText{100, 100};

    //! Makes the folders, on `server` (shared by the cases of a suite) once the windows of the
    //! case before are gone; throws when the server did not start or a window stays.
    explicit ProgramSession(XvfbServer &server);
    ~ProgramSession();

    TempDir &Temp() { return m_temp; }
    std::string Home() const { return m_temp.file("home"); }
    std::string Dialogs() const { return m_temp.file("dialogs"); }
    std::string SettingsPath() const { return Home() + "/.config/VynPlayer/VynPlayer.ini"; }
    //! Writes the settings file (ASCII lines, "\r\n" added).
    void Settings(const std::vector<std::string> &lines);
    //! The program folder (made on first use).
    ProgramCopy &Copy(const ProgramCopyOptions &options = {});
    //! The engine's log.
    std::string EngineLog() const;
    //! What the last start wrote to its standard output and error.
    std::string Output() const;

    //! Answers for the dialogs to come, one a line, appended.
    void Answer(const std::vector<std::string> &answers);
    //! The answers file as a whole (lines ending in "\n").
    void Answers(const std::string &answers);
    //! Empties the answers and shown.log, for a program started afresh (it takes the answers
    //! from the first line again).
    void ResetDialogs();
    //! What the dialogs showed so far (shown.log).
    std::string Shown() const;

    //! The starts to come show the program's own windowed dialogs instead of answering from
    //! the answers file (`own` false: back to the answers).
    void UseOwnDialogs(bool own = true) { m_ownDialogs = own; }

    //! Puts a recording "xdg-open" that exits with `status` first on PATH for the starts to
    //! come: it appends each argument on a line of its own to Recorded().
    void RecordOpener(int status = 0);
    std::string Recorded() const;
    std::string RecordedPath() const { return m_temp.file("recorded.txt"); }

    //! Starts a program with `args` in `folder` (the "run" folder when empty); returns its pid.
    pid_t Launch(const std::vector<std::string> &args = {}, const std::string &folder = "");
    //! Waits for the main window of the last program started and the end of its set-up (the
    //! update check's log line); false when it ended before its window showed.
    bool WaitForWindow(int ms = kProgramWaitMs);
    //! Launch and WaitForWindow; a start that the display refused (a busy X server) is tried
    //! again. False with Failure() saying why when no window came.
    bool Start(const std::vector<std::string> &args = {}, const std::string &folder = "");
    const std::string &Failure() const { return m_failure; }
    //! The exit code of `pid` within `ms`, -1 when it still runs.
    int WaitForExit(pid_t pid, int ms = kProgramWaitMs);
    //! The exit code of the last program started.
    int WaitForExit() { return WaitForExit(m_pid); }
    //! The visible main windows: titled "Vyn Player" and as wide as the last one found.
    std::vector<std::string> MainWindows() const;
    //! The visible windows of the last program started.
    std::vector<std::string> Windows() const;
    //! The visible windows of the last program started titled `title` exactly.
    std::vector<std::string> WindowsTitled(const std::string &title) const;
    //! The top-level windows of the X server, the top of the stack first (as xdotool names
    //! windows: decimal ids).
    static std::vector<std::string> StackTopFirst();
    //! The editor: the window docked at the main window's right; empty when there is none.
    std::string EditorWindow() const;
    //! The editor once it is mapped at its place, within `ms`; empty when it never is.
    std::string WaitForEditorWindow(int ms = kProgramWaitMs) const;

    //! Runs xdotool; throws when it fails.
    void Xdo(const std::vector<std::string> &args);
    //! Moves the pointer to screen coordinates and waits until it is there. xdotool's own wait
    //! (mousemove --sync) waits seconds for a move that never comes when the pointer is
    //! there already, so that case moves nothing.
    void MoveTo(int x, int y);
    //! A click at client coordinates of the main window.
    void Click(Point at, int dx = 5, int dy = 5);
    //! Gives the focus to the window under client coordinates of the main window.
    void FocusUnder(Point at);
    //! Waits for another window titled "Vyn Player" of the program (a dialog) and focuses it;
    //! false when none shows or it does not keep the focus.
    bool FocusDialog(int ms = kProgramWaitMs);
    //! The same for a dialog of the program with a title of its own (the capture settings).
    bool FocusDialogTitled(const std::string &title, int ms = kProgramWaitMs);
    //! Keys (xdotool key names) to the window that has the focus.
    void Keys(const std::vector<std::string> &keys, int delayMs = 80);
    //! Text typed into the window that has the focus.
    void Type(const std::string &text);
    //! Puts the editor in script mode and types `lines` into it; false when no editor came.
    bool TypeScript(const std::vector<std::string> &lines);
    //! The pop-up menu under `menu` once it shows: `top` items down, into the sub-menu and `item`
    //! down there (1 is its first item; 0 stays on the top item), Return; until the menu has
    //! closed. Throws when the menu does not show or does not close.
    void MenuCommand(int top, int item, Point menu = kMenu);

    //! The pop-up menus and drop-down lists of the last program started that show now.
    std::vector<std::string> Popups() const;

    //! The colour of one screen pixel at client coordinates of the main window
    //! ("srgb(255,0,0)").
    std::string Pixel(Point at);
    //! Waits up to `ms` for the player area to show `colour`.
    bool PlayerShows(const std::string &colour, int ms = kProgramWaitMs);
    //! Waits up to `ms` for shown.log to hold `text`.
    bool ShownHas(const std::string &text, int ms = kProgramWaitMs) const;
    //! Waits up to `ms` for `done`; its last answer.
    static bool WaitFor(const std::function<bool()> &done, int ms = kProgramWaitMs);
    //! Pixels that differ between the screen at a main-window place and a slice of an image
    //! (-1 when they cannot be compared).
    long Differs(Point at, int width, int height, const std::string &image, int sliceY);
    //! The x and y of an entry of a skin's skin.def in the program folder; (-1, -1) when the
    //! entry is missing.
    std::pair<int, int> SkinPlace(const std::string &skin, const std::string &entry);

    //! Closes with the Exit button at `exit` (answering No to a save question); the exit code.
    int Exit(Point exit = kExit);
    //! The same with the Exit button of `skin`.
    int Exit(const std::string &skin);

    //! Files whose name begins with "vyn" anywhere under the program's TMPDIR.
    std::vector<std::string> TemporaryVynFiles() const;
    //! The window, its place and the player area's colour now, for failure messages.
    std::string Describe();
    pid_t Pid() const { return m_pid; }
    const std::string &Window() const { return m_window; }
    const qorvpltest::Geometry &Main() const { return m_main; }

private:
    //! The visible windows of the last program started titled "Vyn Player": the main window,
    //! the editor and any dialog.
    std::vector<std::string> TitledWindows() const;

    TempDir m_temp;
    XvfbServer *m_xvfb;
    std::unique_ptr<ProgramCopy> m_copy;
    std::vector<pid_t> m_started;
    std::string m_pathFirst;
    bool m_ownDialogs = false;
    std::string m_failure;
    std::string m_output; // of the last start
    int m_launches = 0;
    pid_t m_pid = -1;
    std::string m_window;
    std::vector<std::string> m_others; // the editor
    qorvpltest::Geometry m_main;
    _XDisplay *m_screen = nullptr; // the test's own connection, for reading windows and pixels
};

//! A test with one program session: S() is made before the case and ended after it. The cases
//! of a suite share one X server, as a server's start costs more than many cases' programs.
class ProgramRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() { shared_ = new XvfbServer; }
    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }
    void SetUp() override { m_session = std::make_unique<ProgramSession>(*shared_); }
    void TearDown() override { m_session.reset(); }
    ProgramSession &S() { return *m_session; }
    TempDir &Temp() { return m_session->Temp(); }
    //! Starts the program with `args` and waits for its window.
    void StartAndWait(const std::vector<std::string> &args = {}, const std::string &folder = "") {
        ASSERT_TRUE(S().Start(args, folder)) << S().Failure();
    }

    std::unique_ptr<ProgramSession> m_session;
    inline static XvfbServer *shared_ = nullptr;
};

} // namespace qorvtest
