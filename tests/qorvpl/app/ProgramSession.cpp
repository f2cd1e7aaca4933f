/*
 * Drives one run of the player from outside: the constructor connects to the X server and lays out
 * the temporary folders, Start launches the program and waits until its windows can be used, and
 * the remaining methods send input through xdotool or read state back from files and the screen.
 * WaitForWindow records the main window's id and geometry in m_window and m_main, and clicks,
 * pixel reads and the search for the editor are reckoned from these, so a successful start must
 * come first. m_started holds the pids not yet reaped, m_pid the latest one. Waiting is done by
 * polling through WaitFor.
 */
#include "ProgramSession.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "RunProcess.h"
#include "ScreenPixel.h"
#include "ScreenWindows.h"
#include "WindowGeometry.h"

// After the test headers: Xlib's macros (None, Bool) clash with their names.
#include <X11/Xlib.h>

namespace qorvtest {

// Strips only line feeds, carriage returns and spaces, and only at the end; a text made of nothing
// else comes back empty.
std::string Trim(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

// A failed tool and one that printed nothing look alike to the caller, and the error text is
// dropped. Xdo is for commands whose failure must stop the test.
std::string Tool(const std::string &program, const std::vector<std::string> &args) {
    const ProcessResult result = RunProcess(program, args);
    return result.exitCode == 0 ? result.out : std::string();
}

// A missing file reads as empty, which lets the polling methods ask for a log before the program
// has created it.
std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

namespace {

using Clock = std::chrono::steady_clock;
using qorvpltest::Geometry;
using qorvpltest::GeometryOf;

std::vector<std::string> LinesOf(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

} // namespace

// The destructor does not run when a constructor throws, so the connection has to be closed by
// hand before the throw that follows XOpenDisplay.
ProgramSession::ProgramSession(XvfbServer &server) : m_xvfb(&server) {
    if (!m_xvfb->ok())
        throw std::runtime_error("Xvfb: " + m_xvfb->error());
    m_screen = XOpenDisplay(m_xvfb->display().c_str());
    if (m_screen == nullptr)
        throw std::runtime_error("Xvfb: no connection to " + m_xvfb->display());
    if (!ReadyForNextCase(m_screen)) {
        XCloseDisplay(m_screen);
        throw std::runtime_error("Xvfb: a window of an earlier case is still on the screen");
    }
    for (const char *folder : {"home/.config/VynPlayer", "dialogs", "prog", "run", "tmp"})
        std::filesystem::create_directories(m_temp.file(folder));
    m_temp.write("dialogs/answers", "");
}

// Kills and then reaps what is left in m_started. A pid that was already reaped must not be in the
// list, as the system may have given its number to another process; WaitForWindow and WaitForExit
// take such pids out.
ProgramSession::~ProgramSession() {
    for (pid_t pid : m_started) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (m_screen != nullptr)
        XCloseDisplay(m_screen);
}

// The options count on the first call only; later calls return the copy that exists. Launch, Start
// and SkinPlace call this with the defaults, so a test that wants its own options must call it
// before them.
ProgramCopy &ProgramSession::Copy(const ProgramCopyOptions &options) {
    if (!m_copy)
        m_copy = std::make_unique<ProgramCopy>(m_temp.file("prog"), options);
    return *m_copy;
}

// Opens in append mode, so answers queued earlier stay in front; Answers replaces the whole file
// instead.
void ProgramSession::Answer(const std::vector<std::string> &answers) {
    std::ofstream out(m_temp.file("dialogs/answers"), std::ios::binary | std::ios::app);
    for (const std::string &answer : answers)
        out << answer << '\n';
}

void ProgramSession::Answers(const std::string &answers) {
    m_temp.write("dialogs/answers", answers);
}

void ProgramSession::Settings(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines)
        text += line + "\r\n";
    m_temp.write("home/.config/VynPlayer/VynPlayer.ini", text);
}

// Reads as empty before the first Copy() rather than making a program folder just to look for a
// log.
std::string ProgramSession::EngineLog() const {
    return m_copy ? ReadAll(m_copy->LogPath()) : std::string();
}

std::string ProgramSession::Output() const {
    return ReadAll(m_output);
}

// The shell's printf repeats its format for each argument, which gives one line per argument, and
// ">>" keeps what earlier calls recorded. PATH is set from m_pathFirst in Launch, so a program
// already running is not affected.
void ProgramSession::RecordOpener(int status) {
    m_temp.write("recorder/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> " + RecordedPath() +
                                          "\nexit " + std::to_string(status) + "\n");
    // The file was written as plain text; it needs the execute bit to be run as a command.
    std::filesystem::permissions(m_temp.file("recorder/xdg-open"),
                                 std::filesystem::perms::owner_all);
    m_pathFirst = m_temp.file("recorder");
}

std::string ProgramSession::Recorded() const {
    return ReadAll(RecordedPath());
}

void ProgramSession::ResetDialogs() {
    m_temp.write("dialogs/answers", "");
    m_temp.write("dialogs/shown.log", "");
}

std::string ProgramSession::Shown() const {
    return ReadAll(m_temp.file("dialogs/shown.log"));
}

pid_t ProgramSession::Launch(const std::vector<std::string> &args, const std::string &folder) {
    ProgramStart start;
    start.home = Home();
    // An empty folder: the program's own dialogs.
    start.dialogs = m_ownDialogs ? std::string() : m_temp.file("dialogs");
    start.tmp = m_temp.file("tmp");
    start.args = args;
    start.pathFirst = m_pathFirst;
    start.folder = folder.empty() ? m_temp.file("run") : folder;
    // One file a start, so that a refused display is told from this start's own words.
    start.output = m_temp.file("output-" + std::to_string(++m_launches) + ".txt");
    // Set before the start, so Output() belongs to this attempt even if no process came of it.
    // m_pid changes only on success and otherwise still names the earlier program.
    m_output = start.output;
    const pid_t pid = Copy().Start(start);
    if (pid > 0) {
        m_started.push_back(pid);
        m_pid = pid;
    }
    return pid;
}

// Compares with the width stored by the last successful WaitForWindow, which keeps out windows of
// the same title but another width, such as dialogs.
std::vector<std::string> ProgramSession::MainWindows() const {
    std::vector<std::string> windows;
    const std::string title = "Vyn Player";
    for (const std::string &id : ViewableWindows(m_screen, 0, &title))
        if (GeometryOf(id).width == m_main.width)
            windows.push_back(id);
    return windows;
}

// Works in three steps: wait for a titled window, wait for the end of the set-up, then sort the
// titled windows into the main one and the others. Each of the two waits has the full `ms`, so a
// call can take about twice that long.
bool ProgramSession::WaitForWindow(int ms) {
    bool ended = false;
    const bool shown = WaitFor(
        [&] {
            if (!TitledWindows().empty())
                return true;
            // With WNOHANG this returns 0 while the program runs and its pid once it has ended, so
            // a crash at start is noticed at once instead of at the deadline. It also reaps the
            // process.
            ended = waitpid(m_pid, nullptr, WNOHANG) == m_pid;
            return ended;
        },
        ms);
    if (ended) {
        // The process was reaped by the poll above, so its pid must leave the list before the
        // destructor sends signals.
        m_started.erase(std::remove(m_started.begin(), m_started.end(), m_pid), m_started.end());
        m_failure = "the program ended before its window showed; its output:\n" + ReadAll(m_output);
        return false;
    }
    if (!shown) {
        m_failure = "no window \"Vyn Player\" within " + std::to_string(ms) + " ms";
        return false;
    }
    // The window shows early in the set-up; the editor and the player come after it. The update
    // check runs once the set-up has returned, and its log line (or the one that it is off) says
    // so. A program that ends meanwhile is left for its caller to reap.
    const bool setUp = WaitFor(
        [&] {
            // waitid also returns 0 when no child has ended, so si_pid has to start at zero to
            // tell the two cases apart. WNOWAIT leaves the exit status in place for a later
            // WaitForExit.
            siginfo_t info{};
            return EngineLog().find("The update check ") != std::string::npos ||
                   (waitid(P_PID, m_pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                    info.si_pid == m_pid);
        },
        ms);
    if (!setUp) {
        m_failure =
            "the set-up did not end within " + std::to_string(ms) + " ms; the log:\n" + EngineLog();
        return false;
    }
    // The editor carries the same title; it is docked at the main window's right.
    m_window.clear();
    m_others.clear();
    for (const std::string &id : TitledWindows()) {
        const Geometry g = GeometryOf(id);
        // The leftmost window becomes the main one, whatever the order of the list. With the
        // editor listed first at x 700 and the main window at 200, the editor is taken at first,
        // then moved to m_others when 200 < 700.
        if (m_window.empty() || g.x < m_main.x) {
            if (!m_window.empty())
                m_others.push_back(m_window);
            m_window = id;
            m_main = g;
        } else {
            m_others.push_back(id);
        }
    }
    return true;
}

// Makes up to three attempts, but repeats only when the output shows that the display refused the
// program; another failure returns at once with its reason in m_failure.
bool ProgramSession::Start(const std::vector<std::string> &args, const std::string &folder) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_failure.clear();
        // The engine empties its log only once it starts: a line of an earlier start must not
        // pass for this one's. A program still running keeps its log.
        if (m_started.empty())
            std::filesystem::remove(Copy().LogPath());
        if (Launch(args, folder) <= 0) {
            m_failure = "the program could not be started";
            return false;
        }
        if (WaitForWindow())
            return true;
        // m_output names this attempt's own file, so a refusal of an earlier attempt cannot count
        // here. If the program ended, WaitForWindow took it off m_started, and with no other
        // program running the next attempt clears the log again.
        if (!DisplayRefused(ReadAll(m_output)))
            return false;
    }
    m_failure = "the display refused the program three times; " + m_failure;
    return false;
}

std::vector<std::string> ProgramSession::TitledWindows() const {
    return WindowsTitled("Vyn Player");
}

std::vector<std::string> ProgramSession::WindowsTitled(const std::string &title) const {
    return ViewableWindows(m_screen, m_pid, &title);
}

std::vector<std::string> ProgramSession::StackTopFirst() {
    // xwininfo lists the root's children from the top of the stack down, in hex.
    std::vector<std::string> ids;
    for (const std::string &line : LinesOf(Tool("xwininfo", {"-root", "-children"}))) {
        std::istringstream in(line);
        std::string id;
        // Heading lines fail the "0x" test and are skipped. The id is turned into decimal to match
        // xdotool's form: "0x200003" becomes "2097155".
        if (in >> id && id.compare(0, 2, "0x") == 0)
            ids.push_back(std::to_string(std::stoul(id, nullptr, 16)));
    }
    return ids;
}

std::vector<std::string> ProgramSession::Windows() const {
    return ViewableWindows(m_screen, m_pid);
}

// Finds the editor by place, not title: its left edge must be exactly the main window's right
// edge. With the main window at x 100 and 800 wide, that is x 900. m_main is not refreshed here,
// so a main window moved since the start makes the search miss.
std::string ProgramSession::EditorWindow() const {
    for (const std::string &id : Windows())
        if (id != m_window && GeometryOf(id).x == m_main.x + m_main.width)
            return id;
    return std::string();
}

std::string ProgramSession::WaitForEditorWindow(int ms) const {
    std::string id;
    // The lambda stores each result in `id`, so after a timeout it holds the last, empty one.
    WaitFor([&] { return !(id = EditorWindow()).empty(); }, ms);
    return id;
}

int ProgramSession::WaitForExit(pid_t pid, int ms) {
    // The qualified name picks the free function; without it the call would find this method
    // itself. A negative code leaves the pid in m_started, so the destructor still ends that
    // program.
    const int code = qorvtest::WaitForExit(pid, ms);
    if (code >= 0)
        for (auto it = m_started.begin(); it != m_started.end(); ++it)
            if (*it == pid) {
                m_started.erase(it);
                break;
            }
    return code;
}

void ProgramSession::Xdo(const std::vector<std::string> &args) {
    const ProcessResult result = RunProcess("xdotool", args);
    if (result.exitCode != 0)
        throw std::runtime_error("xdotool: " + result.err);
}

void ProgramSession::MoveTo(int x, int y) {
    // If the position cannot be read, both stay -1 and the pointer is moved for any target on the
    // screen. A line such as "X=120" is parsed from its third character.
    int nowX = -1, nowY = -1;
    std::istringstream lines(Tool("xdotool", {"getmouselocation", "--shell"}));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("X=", 0) == 0)
            nowX = std::atoi(line.c_str() + 2);
        else if (line.rfind("Y=", 0) == 0)
            nowY = std::atoi(line.c_str() + 2);
    }
    if (nowX != x || nowY != y)
        Xdo({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
}

// The places are corners of buttons, and the default offset of 5 puts the pointer inside. With the
// main window at (100, 50), kExit {494, 5} is clicked at (599, 60).
void ProgramSession::Click(Point at, int dx, int dy) {
    MoveTo(m_main.x + at.x + dx, m_main.y + at.y + dy);
    Xdo({"click", "1"});
}

// Unlike Click this adds no offset. It lets xdotool report which window lies under the pointer and
// focuses that id, the text after "WINDOW=".
void ProgramSession::FocusUnder(Point at) {
    MoveTo(m_main.x + at.x, m_main.y + at.y);
    std::istringstream lines(Tool("xdotool", {"getmouselocation", "--shell"}));
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("WINDOW=", 0) == 0)
            Xdo({"windowfocus", "--sync", line.substr(7)});
}

bool ProgramSession::FocusDialog(int ms) {
    return FocusDialogTitled("Vyn Player", ms);
}

// A dialog is a window with this title that is neither the main window, nor the editor as found at
// each poll, nor in m_others. A titled window already there when WaitForWindow sorted them is
// therefore not reported.
bool ProgramSession::FocusDialogTitled(const std::string &title, int ms) {
    std::string dialog;
    // The editor carries the program's title too, and may have mapped after the start was over.
    const auto find = [&] {
        const std::string editor = EditorWindow();
        for (const std::string &id : WindowsTitled(title))
            if (id != m_window && id != editor &&
                std::find(m_others.begin(), m_others.end(), id) == m_others.end()) {
                dialog = id;
                return true;
            }
        return false;
    };
    if (!WaitFor(find, ms))
        return false;
    Xdo({"windowfocus", "--sync", dialog});
    // Setting the focus is not enough, as keys sent next go to whichever window has it; this polls
    // until the server names the dialog. Trim removes the line end that would spoil the
    // comparison.
    return WaitFor([&] { return Trim(Tool("xdotool", {"getwindowfocus"})) == dialog; }, ms);
}

void ProgramSession::Keys(const std::vector<std::string> &keys, int delayMs) {
    std::vector<std::string> args{"key", "--delay", std::to_string(delayMs)};
    args.insert(args.end(), keys.begin(), keys.end());
    Xdo(args);
}

void ProgramSession::Type(const std::string &text) {
    Xdo({"type", "--delay", "10", text});
}

bool ProgramSession::TypeScript(const std::vector<std::string> &lines) {
    // The editor first: on a busy machine it may map after the main window, and a click
    // before that is lost.
    const std::string editor = WaitForEditorWindow();
    if (editor.empty())
        return false;
    // Click counts from the main window, so adding its width turns a place in the editor into one
    // it can use: with a width of 800, x 10 in the editor is 810.
    Click(Point{m_main.width + kEditorKind.x, kEditorKind.y});
    Xdo({"windowfocus", "--sync", editor});
    Click(Point{m_main.width + kEditorText.x, kEditorText.y});
    // Return goes between lines and not after the last one: three lines get two Returns, and an
    // empty list types nothing.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            Xdo({"key", "Return"});
        Type(lines[i]);
    }
    return true;
}

// A window may carry several types; one whose name contains any of these parts is enough, for
// example _NET_WM_WINDOW_TYPE_POPUP_MENU.
std::vector<std::string> ProgramSession::Popups() const {
    std::vector<std::string> popups;
    for (const std::string &id : Windows()) {
        bool popup = false;
        for (const std::string &type : WindowTypes(m_screen, id))
            for (const char *kind : {"_POPUP_MENU", "_DROPDOWN_MENU", "_COMBO"})
                popup = popup || type.find(kind) != std::string::npos;
        if (popup)
            popups.push_back(id);
    }
    return popups;
}

// No other pop-up may be open beforehand, since any of them would end the first wait and keep the
// last one from ending.
void ProgramSession::MenuCommand(int top, int item, Point menu) {
    Click(menu);
    // Keys before the menu shows (and takes the keyboard) would reach the main window.
    if (!WaitFor([&] { return !Popups().empty(); }))
        throw std::runtime_error("the pop-up menu did not show");
    std::vector<std::string> keys;
    for (int i = 0; i < top; ++i)
        keys.push_back("Down");
    // "Right" already lands on the first item of the sub-menu, so the loop starts at 1. For top 3
    // and item 2 the keys are Down, Down, Down, Right, Down, Return.
    if (item > 0) {
        keys.push_back("Right");
        for (int i = 1; i < item; ++i)
            keys.push_back("Down");
    }
    keys.push_back("Return");
    Keys(keys);
    // The menu closes once it has taken the command.
    if (!WaitFor([&] { return Popups().empty(); }))
        throw std::runtime_error("the pop-up menu stayed open");
}

// Reads from the root window, so a window lying over the main one at this place gives its own
// colour.
std::string ProgramSession::Pixel(Point at) {
    return PixelName(
        DrawablePixel(m_screen, DefaultRootWindow(m_screen), m_main.x + at.x, m_main.y + at.y));
}

bool ProgramSession::PlayerShows(const std::string &colour, int ms) {
    return WaitFor([&] { return Pixel(kPlayerPixel) == colour; }, ms);
}

bool ProgramSession::ShownHas(const std::string &text, int ms) const {
    return WaitFor([&] { return Shown().find(text) != std::string::npos; }, ms);
}

// Checks before looking at the clock, so `done` runs at least once even with `ms` 0, and a
// condition met during the last sleep still counts. `done` is called repeatedly and must bear
// that.
bool ProgramSession::WaitFor(const std::function<bool()> &done, int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// Cuts two pieces of equal size, one from the screen at the main window's place and one from the
// image at x 0 and `sliceY`. For 30 x 20 at {10, 435} with the main window at (100, 50), the
// screen crop is "30x20+110+485".
long ProgramSession::Differs(Point at, int width, int height, const std::string &image,
                             int sliceY) {
    const std::string shot = m_temp.file("crop.png");
    const std::string expected = m_temp.file("expected.png");
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    Tool("import",
         {"-window", "root", "-crop",
          size + "+" + std::to_string(m_main.x + at.x) + "+" + std::to_string(m_main.y + at.y),
          "+repage", shot});
    Tool("convert", {image, "-crop", size + "+0+" + std::to_string(sliceY), "+repage", expected});
    // ImageMagick's compare exits with 1 when the images merely differ and with 2 on an error, and
    // prints the count to standard error. Tool would treat a difference as failure and lose the
    // count.
    const ProcessResult result = RunProcess("compare", {"-metric", "AE", shot, expected, "null:"});
    return result.exitCode == 2 ? -1 : std::atol(result.err.c_str());
}

std::pair<int, int> ProgramSession::SkinPlace(const std::string &skin, const std::string &entry) {
    std::istringstream lines(ReadAll(Copy().Folder() + "/Skin/" + skin + "/skin.def"));
    std::string line;
    while (std::getline(lines, line)) {
        // The comma is part of the match, so an entry whose name only begins the same way is
        // passed over. "CLOSE_BUTTON,494,5" gives (494, 5); the first matching line wins.
        if (line.compare(0, entry.size() + 1, entry + ",") != 0)
            continue;
        int x = -1, y = -1;
        std::sscanf(line.c_str() + entry.size() + 1, "%d,%d", &x, &y);
        return {x, y};
    }
    return {-1, -1};
}

// Walks sub-folders too, and a folder whose own name begins with "vyn" is listed like a file. The
// match is case-sensitive.
std::vector<std::string> ProgramSession::TemporaryVynFiles() const {
    std::vector<std::string> found;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(m_temp.file("tmp")))
        if (entry.path().filename().string().compare(0, 3, "vyn") == 0)
            found.push_back(entry.path().string());
    return found;
}

std::string ProgramSession::Describe() {
    return "window " + m_window + " at " + std::to_string(m_main.x) + "," +
           std::to_string(m_main.y) + " shows " + Pixel(kPlayerPixel) +
           "; windows now: " + Tool("xdotool", {"search", "--onlyvisible", "--name", "."});
}

// The answer is queued before the click, as the question may come up right after it. Parking the
// pointer in the corner makes the click start with a real move, since MoveTo does nothing when the
// pointer is already at its target.
int ProgramSession::Exit(Point exit) {
    Answer({"No"});
    MoveTo(0, 0);
    Click(exit);
    return WaitForExit(m_pid);
}

int ProgramSession::Exit(const std::string &skin) {
    // SkinPlace reports a missing entry as -1, which would otherwise become a click near the
    // window's corner and a long wait for an exit.
    const std::pair<int, int> place = SkinPlace(skin, "CLOSE_BUTTON");
    if (place.first < 0)
        throw std::runtime_error("no CLOSE_BUTTON in the skin " + skin);
    return Exit(Point{place.first, place.second});
}

} // namespace qorvtest
