/*
 * Brings up one wxWidgets application on a virtual X display and gives tests the means to drive it
 * and look at its pixels. SetUp fills the file's three globals and TearDown empties them again, so
 * the other functions belong between the two calls. Pump is the heart of it: RunTool calls it
 * while a child process runs, and the pointer, window search and crop helpers go through RunTool.
 * The screen comparison also pumps between tries but reads the pixels through GDK, starting a tool
 * only to save a screen that still differs.
 */
#include "WxTestSupport.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/window.h>

#include "XvfbServer.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

extern char **environ;

namespace qorvpltest {

namespace {

std::unique_ptr<qorvtest::XvfbServer> g_server;
wxGUIEventLoop *g_loop = nullptr;
std::unique_ptr<wxEventLoopActivator> g_activator;

// wxApp's own OnInit would parse the command line; this one only reports success, which CallOnInit
// must return for SetUp to go on.
class TestApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

using Clock = std::chrono::steady_clock;

int ElapsedMs(Clock::time_point since) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

} // namespace

void WxEnvironment::SetUp() {
    g_server.reset(new qorvtest::XvfbServer);
    ASSERT_TRUE(g_server->ok()) << g_server->error();
    // Both variables must be set before wxEntryStart, because GTK reads them while it starts. The
    // X11 backend is also what XWindowOf relies on for its window ids.
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    // The instance must be in place before wxEntryStart, which uses it as the application.
    // wxWidgets owns it from here, and wxEntryCleanup deletes it.
    wxApp::SetInstance(new TestApp);
    // Static storage keeps these pointers valid after SetUp returns, since the toolkit may hold on
    // to argv.
    static char name[] = "qorvpl_ui_test";
    static char *argv[] = {name, nullptr};
    int argc = 1;
    ASSERT_TRUE(wxEntryStart(argc, argv));
    ASSERT_TRUE(wxTheApp->CallOnInit());
    g_loop = new wxGUIEventLoop;
    // Makes g_loop the active loop although its Run is never called; Pump turns it by hand.
    g_activator.reset(new wxEventLoopActivator(g_loop));
}

void WxEnvironment::TearDown() {
    for (wxWindow *window : wxTopLevelWindows)
        window->Destroy();
    // Destroying a top-level window is normally deferred to later event processing, so the loop
    // has to turn before it is dismantled.
    Pump(50);
    // The activator goes before the loop it points to, and the X server goes last because the
    // toolkit's cleanup still uses the display.
    g_activator.reset();
    delete g_loop;
    g_loop = nullptr;
    wxEntryCleanup();
    g_server.reset();
}

void Pump(int ms) {
    const Clock::time_point start = Clock::now();
    do {
        // Inside a modal dialog its own loop is the one running.
        wxEventLoopBase *loop = wxEventLoopBase::GetActive();
        if (!loop)
            loop = g_loop;
        while (loop && loop->Pending())
            loop->Dispatch();
        // One turn of the main loop even when nothing looks pending: GDK holds pointer motion
        // back until its frame clock, which only such a turn runs.
        if (loop)
            loop->DispatchTimeout(1);
        if (wxTheApp) {
            wxTheApp->ProcessPendingEvents();
            // ProcessIdle returns true while a handler asks for more idle time, so idle work
            // finishes before the clock is checked.
            while (wxTheApp->ProcessIdle()) {
            }
        }
    } while (ElapsedMs(start) < ms);
}

bool PumpUntil(const std::function<bool()> &done, int ms) {
    const Clock::time_point start = Clock::now();
    while (!done()) {
        // The condition is asked once more at the deadline, since it may have come true after the
        // loop's own test.
        if (ElapsedMs(start) >= ms)
            return done();
        Pump(10);
    }
    return true;
}

ToolResult RunTool(const std::vector<std::string> &argv, int timeoutMs, bool withErrors) {
    ToolResult result;
    int pipeFds[2];
    // Close-on-exec keeps both original descriptors out of the child; the copies made by dup2 onto
    // 1 and 2 lose that flag and stay open there.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    if (withErrors)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    std::vector<char *> args;
    // These pointers lead into the caller's strings, so argv must stay unchanged until the spawn.
    // It must also hold at least the program name, which is read as args[0].
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    // One OpenMP thread for the tools (ImageMagick, tesseract), as RunProcess gives them: on a
    // shared machine more threads only contend (tesseract's line took 9 s instead of 1.4 s).
    setenv("OMP_THREAD_LIMIT", "1", 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return result;
    }
    // With a non-blocking read end, the read loops below stop as soon as the pipe is empty instead
    // of holding up the event loop.
    fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    const Clock::time_point start = Clock::now();
    int status = 0;
    for (;;) {
        char buffer[4096];
        ssize_t got;
        // Draining on each turn matters: a child that fills the pipe would block in its write and
        // never exit.
        while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
            result.out.append(buffer, static_cast<std::size_t>(got));
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (ElapsedMs(start) > timeoutMs) {
            kill(pid, SIGKILL);
            // Reaps the killed child so that no zombie stays. The result keeps exitCode -1 along
            // with the output read so far.
            waitpid(pid, &status, 0);
            close(pipeFds[0]);
            return result;
        }
        Pump(5);
    }
    // The child may have written between the last read and its exit, so the pipe is drained once
    // more.
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.out.append(buffer, static_cast<std::size_t>(got));
    close(pipeFds[0]);
    // A child ended by a signal gives 128 plus its number, as in a shell: signal 15 gives 143.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

void Xdo(const std::vector<std::string> &args) {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    const ToolResult result = RunTool(argv);
    // EXPECT rather than ASSERT: a failure is recorded, and the pump below still runs.
    EXPECT_EQ(result.exitCode, 0) << "xdotool " << (args.empty() ? "" : args[0]);
    Pump(30);
}

void MovePointer(int x, int y) {
    const std::string at = RunTool({"xdotool", "getmouselocation"}).out;
    // rfind with position 0 tests for a prefix. The closing space keeps y:20 from matching y:205,
    // and empty output from a failed query leads to a move.
    if (at.rfind("x:" + std::to_string(x) + " y:" + std::to_string(y) + " ", 0) != 0)
        Xdo({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
}

bool ScreenCrop(const wxRect &screen, const std::string &path) {
    // A 100 by 40 rectangle at (5, 7) becomes "100x40+5+7"; +repage then drops the crop's offset
    // from the saved picture.
    const std::string geometry = std::to_string(screen.width) + "x" +
                                 std::to_string(screen.height) + "+" + std::to_string(screen.x) +
                                 "+" + std::to_string(screen.y);
    return RunTool({"import", "-window", "root", "-crop", geometry, "+repage", path}).exitCode == 0;
}

long DifferingPixels(const std::string &a, const std::string &b) {
    // compare writes the count on its standard error.
    const ToolResult result = RunTool({"compare", "-metric", "AE", a, b, "null:"}, 20000, true);
    // compare exits with 0 for like pictures and 1 for differing ones; other codes mean that it
    // failed.
    if (result.exitCode != 0 && result.exitCode != 1)
        return -1;
    try {
        // stod also takes a count in exponent form, 1.5e+06 as 1500000, where an integer parse
        // would stop at 1. It ignores text after the number and throws when there is none.
        return static_cast<long>(std::stod(result.out));
    } catch (...) {
        return -1;
    }
}

namespace {

//! Pixels whose colour differs between the screen at `screen` and `expected` (its alpha left
//! aside: the screen has none); -1 when the screen cannot be read or the sizes differ. Read in
//! this process: a crop and a compare by ImageMagick cost two program starts a try.
long ScreenDiffersNow(const wxRect &screen, GdkPixbuf *expected) {
    // Waits until the X server has handled the requests sent so far, so that the shot includes
    // what this process has just drawn.
    gdk_display_sync(gdk_display_get_default());
    GdkPixbuf *shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), screen.x, screen.y,
                                                 screen.width, screen.height);
    if (shot == nullptr)
        return -1;
    long differing = -1;
    if (gdk_pixbuf_get_width(shot) == gdk_pixbuf_get_width(expected) &&
        gdk_pixbuf_get_height(shot) == gdk_pixbuf_get_height(expected)) {
        differing = 0;
        // Each picture has its own step, since one may have three bytes a pixel and the other four
        // with alpha.
        const int shotStep = gdk_pixbuf_get_n_channels(shot);
        const int expectedStep = gdk_pixbuf_get_n_channels(expected);
        for (int y = 0; y < gdk_pixbuf_get_height(shot); ++y) {
            // Rows are found by rowstride, not width times channels: they may be padded, and a
            // slice keeps the stride of its whole picture.
            const guchar *a = gdk_pixbuf_read_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot);
            const guchar *b =
                gdk_pixbuf_read_pixels(expected) + y * gdk_pixbuf_get_rowstride(expected);
            for (int x = 0; x < gdk_pixbuf_get_width(shot); ++x, a += shotStep, b += expectedStep)
                differing += a[0] != b[0] || a[1] != b[1] || a[2] != b[2];
        }
    }
    g_object_unref(shot);
    return differing;
}

//! ScreenDiffers against a picture in memory.
long ScreenDiffersFrom(const wxRect &screen, GdkPixbuf *want, const std::string &work, int ms) {
    const Clock::time_point start = Clock::now();
    long differing = -1;
    for (;;) {
        Pump(20);
        differing = ScreenDiffersNow(screen, want);
        // The comparison comes before the deadline test, so even with ms 0 the screen is looked at
        // once. A -1 is retried like a difference.
        if (differing == 0 || ElapsedMs(start) >= ms)
            break;
        Pump(80);
    }
    // The screen as it was last, for a look at what differed.
    if (differing != 0)
        ScreenCrop(screen, work);
    return differing;
}

} // namespace

long ScreenDiffers(const wxRect &screen, const std::string &expected, const std::string &work,
                   int ms) {
    GdkPixbuf *want = gdk_pixbuf_new_from_file(expected.c_str(), nullptr);
    if (want == nullptr)
        return -1;
    const long differing = ScreenDiffersFrom(screen, want, work, ms);
    g_object_unref(want);
    return differing;
}

long ScreenDiffers(const wxRect &screen, const std::string &image, int sliceY,
                   const std::string &work, int ms) {
    GdkPixbuf *whole = gdk_pixbuf_new_from_file(image.c_str(), nullptr);
    if (whole == nullptr)
        return -1;
    long differing = -1;
    // The slice must lie wholly inside the image: with 96 rows and a screen 32 high, sliceY 64 is
    // accepted and 65 gives -1 at once.
    if (sliceY >= 0 && screen.width <= gdk_pixbuf_get_width(whole) &&
        sliceY + screen.height <= gdk_pixbuf_get_height(whole)) {
        // The slice shares the pixels of the whole picture from column 0 on, without copying them.
        GdkPixbuf *slice = gdk_pixbuf_new_subpixbuf(whole, 0, sliceY, screen.width, screen.height);
        differing = ScreenDiffersFrom(screen, slice, work, ms);
        g_object_unref(slice);
    }
    g_object_unref(whole);
    return differing;
}

unsigned long XWindowOf(wxWindow *window) {
    GtkWidget *widget = window ? window->GetHandle() : nullptr;
    GdkWindow *gdkWindow = widget ? gtk_widget_get_window(widget) : nullptr;
    return gdkWindow ? static_cast<unsigned long>(gdk_x11_window_get_xid(gdkWindow)) : 0;
}

unsigned long FindWindowByTitle(const std::string &title) {
    // The anchors keep "Player" from finding "Player settings". xdotool reads the title as a
    // regular expression, so special characters in it act as a pattern.
    const ToolResult result = RunTool({"xdotool", "search", "--name", "^" + title + "$"});
    if (result.exitCode != 0)
        return 0;
    // With several matches xdotool prints one id a line, and strtoul stops after the first.
    return std::strtoul(result.out.c_str(), nullptr, 10);
}

} // namespace qorvpltest
