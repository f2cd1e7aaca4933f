#pragma once
// vynhost with the control on a private X server, the script from a local HTTP server: the
// fixture of the X11 tests of the control (reading pixels, the window tree and the boxes).
#include "ScreenPixel.h"
#include "ScreenWindows.h"
#include "AddressChecked.h"
#include "ControlTree.h"
#include "HttpTestServer.h"
#include "PointerWait.h"
#include "WindowClose.h"
#include "XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <functional>
#include <map>
#include <future>
#include <sstream>
#include <thread>
#include <vector>

namespace vynaxtest {

using Clock = std::chrono::steady_clock;
using qorvtest::ProcessOptions;
using qorvtest::ProcessResult;
using qorvtest::RunProcess;

// Deadlines of playback: the sanitizer build runs the engine several times slower.
#if QORV_ADDRESS_CHECKED
constexpr double kSlow = 5.0;
#else
constexpr double kSlow = 1.0;
#endif

// The deadline of a wait for what playback shows (a click's answer, a frame, the end of a play):
// only a hung run meets it, as these take well under a second on an idle machine.
constexpr double kPlayWait = 20.0 * kSlow;

// The control sits 8 pixels inside vynhost's window, which lies at the root's origin.
constexpr int kMargin = 8;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;
// Colours of the generated pictures.
constexpr uint32_t kSeekThumbInner = 0xC8C8C8;
constexpr uint32_t kVolumeThumbEdge = 0x3C3C3C;

const char *const kRedScript = "cgenv: bgcolor(r=1.0, g=0.0, b=0.0)\nwait(time=1.0)\n";
const char *const kLongScript = "cgenv: bgcolor(r=1.0, g=0.0, b=0.0)\nwait(time=1.0)\n"
                                "wait(time=30.0)\nwait(time=30.0)\n";

//! A running vynhost. One the case has not waited for (an ASSERT that ended it early) has its
//! windows closed when it goes, so that the case ends then and not when the host's seconds run
//! out.
class Host {
public:
    Host(std::function<std::future<ProcessResult>()> start, std::function<void()> closeAll)
        : start_(std::move(start)), result_(start_()), closeAll_(std::move(closeAll)) {}
    Host(Host &&) = default;
    ~Host() {
        if (!result_.valid())
            return;
        const auto end = Clock::now() + std::chrono::seconds(60);
        while (result_.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready &&
               Clock::now() < end)
            closeAll_();
        result_.wait();
    }
    //! The host's result, waiting for its end (the same result again once read).
    ProcessResult get() {
        if (result_.valid())
            last_ = result_.get();
        return last_;
    }
    bool Ended() const {
        return !result_.valid() ||
               result_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    //! Starts the host again, after its end was read.
    void Restart() { result_ = start_(); }

private:
    std::function<std::future<ProcessResult>()> start_;
    std::future<ProcessResult> result_;
    std::function<void()> closeAll_;
    ProcessResult last_;
};

//! The cases of a suite share one X server, as a server's start costs more than most cases'
//! hosts: a case waits for its hosts' ends, and the next begins once their windows are gone.
class HostX11Test : public testing::Test {
protected:
    static void SetUpTestSuite() { shared_ = new qorvtest::XvfbServer; }
    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(xvfb_.ok()) << xvfb_.error();
        www_.write("red.qorv3", kRedScript);
        www_.write("long.qorv3", kLongScript);
        server_.reset(new qorvtest::HttpTestServer(qorvtest::HttpTestServer::Serving(www_.path())));
        display_ = XOpenDisplay(xvfb_.display().c_str());
        ASSERT_NE(nullptr, display_);
        // A host that has already gone answers a read with an error, not an exit.
        XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
        ASSERT_TRUE(qorvtest::ReadyForNextCase(display_))
            << "a window of an earlier case is still on the screen";
    }
    void TearDown() override {
        if (display_)
            XCloseDisplay(display_);
    }
    //! Registers the module of `tree`.
    void Register(ControlTree &tree) { ASSERT_NO_FATAL_FAILURE(tree.Register()); }

    //! The host's variables; without `scriptedBoxes` the control shows its real boxes.
    ProcessOptions Options(const ControlTree &tree, bool scriptedBoxes = true) const {
        ProcessOptions options = {};
        options.setEnv = tree.Env();
        options.setEnv["GDK_BACKEND"] = "x11";
        options.setEnv["DISPLAY"] = xvfb_.display();
        if (scriptedBoxes)
            options.setEnv["QORVPL_DIALOGS"] = tree.Dir().file("dialogs");
        else
            options.unsetEnv.push_back("QORVPL_DIALOGS");
        options.setEnv["NO_AT_BRIDGE"] = "1";
        options.timeoutMs = 120000;
        tree.Dir().write("dialogs/answers", "");
        // The engine's temporary folders go in the tree: what a host leaves there is seen.
        options.setEnv["TMPDIR"] = tree.TemporaryFolder();
        return options;
    }
    //! `env` adds variables of the host's own (its TMPDIR, say).
    Host Start(const ControlTree &tree, const std::vector<std::string> &args,
               bool scriptedBoxes = true, const std::map<std::string, std::string> &env = {}) {
        ProcessOptions options = Options(tree, scriptedBoxes);
        for (const auto &variable : env)
            options.setEnv[variable.first] = variable.second;
        return Host(
            [args, options] {
                return std::async(std::launch::async, [args, options] {
                    return RunProcess(qorvtest::BinDir() + "/vynhost", args, options);
                });
            },
            [this] {
                for (const std::string &id : qorvtest::TitledWindows(display_, "vynhost"))
                    SendClose(std::stoul(id));
            });
    }
    std::vector<std::string> HostArgs(const std::string &script, double seconds) const {
        return {"--progid",
                "VYNPLAYERAX.VynplayerAxCtrl.1",
                "--size",
                "400x320",
                "--param",
                "TargetScript=" + server_->url("files/" + script),
                "--seconds",
                std::to_string(seconds * kSlow),
                "--print-properties"};
    }
    //! The arguments of a host that the test closes when it is done (Close): its seconds only
    //! end a hung run.
    std::vector<std::string> ClosedHostArgs(const std::string &script) const {
        std::vector<std::string> args = HostArgs(script, 1);
        args[args.size() - 2] = "100";
        return args;
    }
    //! Closes the host's window as a window manager does and waits for the host's end.
    ProcessResult Close(unsigned long window, Host &host) {
        SendClose(window);
        return host.get();
    }
    void SendClose(unsigned long window) { qorvtest::SendWindowClose(display_, window); }
    ProcessResult Tool(const std::vector<std::string> &args) {
        ProcessOptions options = {};
        options.setEnv["DISPLAY"] = xvfb_.display();
        options.timeoutMs = 60000;
        const std::string program = args[0];
        return RunProcess(program, std::vector<std::string>(args.begin() + 1, args.end()), options);
    }
    //! The host's window once it is there (0 when it did not come). A host that the display
    //! refused (a busy X server) is started again, at most twice.
    unsigned long FindHost(Host &host) {
        const auto end = Clock::now() + std::chrono::seconds(120);
        for (int refused = 0; Clock::now() < end;) {
            const std::vector<std::string> hosts = qorvtest::TitledWindows(display_, "vynhost");
            if (!hosts.empty())
                return std::stoul(hosts.front());
            if (host.Ended()) {
                const ProcessResult gone = host.get();
                if (++refused < 3 && qorvtest::DisplayRefused(gone.out + gone.err)) {
                    std::printf("vynhost could not open the display; started again\n");
                    host.Restart();
                    continue;
                }
                ADD_FAILURE() << "vynhost ended before its window showed:\n"
                              << gone.out << gone.err;
                return 0;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "no vynhost window";
        return 0;
    }
    std::string Tree(unsigned long window) {
        return Tool({"xwininfo", "-tree", "-id", std::to_string(window)}).out;
    }
    //! Waits until `xwininfo -tree` of the window lists `text`.
    bool WaitForTree(unsigned long window, const std::string &text) {
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < end) {
            if (Tree(window).find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    //! Waits until the engine's window exists inside the control.
    bool WaitForEngine(unsigned long window) {
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < end) {
            if (!qorvtest::TitledWindows(display_, "Vyn(Words-Into-Scenes)", window).empty())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    //! A pixel of the control, in the control's coordinates (0xRRGGBB).
    uint32_t Pixel(unsigned long window, int x, int y) {
        return qorvtest::DrawablePixel(display_, window, kMargin + x, kMargin + y);
    }
    //! Where the volume thumb's left side stands: its dark left edge is its seventh column.
    //! The bar's row is read in one request, as the control may be drawing it meanwhile; -1
    //! while no thumb is drawn.
    int VolumeThumbLeft(unsigned long window) {
        const std::vector<uint32_t> row =
            qorvtest::DrawableRow(display_, window, kMargin + 210, kMargin + 274 + 7, 62);
        for (std::size_t i = 0; i < row.size(); ++i)
            if (row[i] == kVolumeThumbEdge)
                return 210 + static_cast<int>(i) - 6;
        return -1;
    }
    //! Waits for a drawn volume thumb of which `where` holds; gives the last place read.
    int WaitForVolumeThumb(unsigned long window, const std::function<bool(int)> &where) {
        const auto end = Clock::now() + std::chrono::milliseconds(int(kPlayWait * 1000));
        int left = VolumeThumbLeft(window);
        while ((left < 0 || !where(left)) && Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            left = VolumeThumbLeft(window);
        }
        return left;
    }
    bool WaitForPixel(unsigned long window, int x, int y, uint32_t colour, double seconds) {
        const auto end = Clock::now() + std::chrono::milliseconds(int(seconds * 1000));
        do {
            if (Pixel(window, x, y) == colour)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (Clock::now() < end);
        return false;
    }
    void Click(int x, int y) {
        // Without --sync: a pointer already there would make xdotool wait for a move.
        ProcessResult r = Tool(
            {"xdotool", "mousemove", std::to_string(kMargin + x), std::to_string(kMargin + y)});
        EXPECT_EQ(0, r.exitCode) << r.err;
        EXPECT_TRUE(qorvtest::WaitForPointer(display_, kMargin + x, kMargin + y));
        r = Tool({"xdotool", "click", "1"});
        EXPECT_EQ(0, r.exitCode) << r.err;
    }
    //! Clicks the overlay's play sign at the render centre: true when `colour` then fills the
    //! render area. The overlay hides on the press; a press the toolkit got before it took the
    //! overlay's mapping is lost (seldom, on a busy server), the overlay then still shows, and
    //! the click goes again.
    bool ClickOverlayPlays(unsigned long window, uint32_t colour) {
        for (int click = 0; click < 3; ++click) {
            Click(180, 140);
            if (WaitForPixel(window, 30, 30, colour, 5.0))
                return true;
            if (Pixel(window, 180, 140) != kWhite)
                return WaitForPixel(window, 30, 30, colour, kPlayWait);
        }
        return false;
    }
    //! Waits until the pause button shows (its bar crosses the play button's place) or, with
    //! `shown` false, until the play button does; false when it did not come.
    bool PauseShown(unsigned long window, bool shown = true) {
        const auto end = Clock::now() + std::chrono::milliseconds(int(kPlayWait * 1000));
        do {
            if ((Pixel(window, 20 + 12, 270 + 6) == kWhite) == shown)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (Clock::now() < end);
        return false;
    }
    std::string Boxes(const ControlTree &tree) {
        std::ifstream in(tree.Dir().file("dialogs/shown.log"));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    inline static qorvtest::XvfbServer *shared_ = nullptr;
    qorvtest::XvfbServer &xvfb_ = *shared_;
    qorvtest::TempDir www_;
    std::unique_ptr<qorvtest::HttpTestServer> server_;
    Display *display_ = nullptr;
};

} // namespace vynaxtest
