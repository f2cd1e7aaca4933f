#pragma once
// The player program run from a private program folder (ProgramCopy) on a private Xvfb, with
// HOME and the XDG folders in a TempDir and its dialogs answered from a file, driven from
// outside: started with arguments in a folder of the test's choice, its windows found with
// xdotool, clicked and typed at, its player area read with ImageMagick.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

#include "ProgramCopy.h"
#include "TempDir.h"
#include "XvfbServer.h"

namespace qorvtest {

class ProgramSession {
public:
    struct Point {
        int x, y;
    };
    // The Default skin's places.
    static constexpr Point kPlayerPixel{20, 40};
    static constexpr Point kMenu{458, 5};
    static constexpr Point kExit{494, 5};
    static constexpr Point kPlay{10, 435};

    ProgramSession();
    ~ProgramSession();

    TempDir &Temp() { return m_temp; }
    std::string Home() const { return m_temp.file("home"); }
    //! The program folder (made on first use).
    ProgramCopy &Copy(const ProgramCopyOptions &options = {});
    //! Answers for the dialogs to come, one a line, appended.
    void Answer(const std::vector<std::string> &answers);
    //! Empties the answers and shown.log, for a program started afresh (it takes the answers
    //! from the first line again).
    void ResetDialogs();
    //! What the dialogs showed so far (shown.log).
    std::string Shown() const;

    //! Starts a program with `args` in `folder` (the "run" folder when empty); returns its pid.
    pid_t Launch(const std::vector<std::string> &args = {}, const std::string &folder = "");
    //! Waits for the main window of the last program started; false when it ended first.
    bool WaitForWindow(int ms = 30000);
    //! The exit code of `pid` within `ms`, -1 when it still runs.
    int WaitForExit(pid_t pid, int ms);
    //! The visible main windows: titled "Vyn Player" and as wide as the last one found.
    std::vector<std::string> MainWindows() const;

    //! A click at client coordinates of the main window.
    void Click(Point at, int dx = 5, int dy = 5);
    //! Gives the focus to the window under client coordinates of the main window.
    void FocusUnder(Point at);
    //! Waits for another window titled "Vyn Player" of the program (a dialog) and focuses it.
    bool FocusDialog(int ms);
    //! Keys (xdotool key names) to the window that has the focus.
    void Keys(const std::vector<std::string> &keys, int delayMs = 80);
    //! Text typed into the window that has the focus.
    void Type(const std::string &text);
    //! The pop-up menu: `top` items down, into the sub-menu, `item` down there, Return.
    void MenuCommand(int top, int item);
    //! Waits up to `ms` for the player area to show `colour` ("srgb(255,0,0)").
    bool PlayerShows(const std::string &colour, int ms);
    //! Waits up to `ms` for shown.log to hold `text`.
    bool ShownHas(const std::string &text, int ms) const;
    //! Closes with the Exit button (answering No to a save question); the exit code.
    int Exit();

    //! The window, its place and the player area's colour now, for failure messages.
    std::string Describe();
    pid_t Pid() const { return m_pid; }
    const std::string &Window() const { return m_window; }

private:
    std::string Pixel(Point at);
    void Xdo(const std::vector<std::string> &args);

    TempDir m_temp;
    std::unique_ptr<XvfbServer> m_xvfb;
    std::unique_ptr<ProgramCopy> m_copy;
    std::vector<pid_t> m_started;
    pid_t m_pid = -1;
    std::string m_window;
    std::vector<std::string> m_others; // the editor
    int m_x = 0, m_y = 0, m_width = 0;
};

} // namespace qorvtest
