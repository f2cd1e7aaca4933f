// The control created in this very process on a private X server, through the component
// layer's C interface: what it leaves in the engine library it shares with its host, and a
// download that does not hold the host. The control's toolkit stays on the first display a
// process gives it, so each case runs in a process of its own (as ctest runs them).
#include "SecondsSince.h"
#include "ProcessorStretch.h"
#include "AddressChecked.h"
#include "ControlTree.h"
#include "HttpTestServer.h"
#include "QorvPlayer.h"
#include "RawReplyServer.h"
#include "VolumeRecorder.h"
#include "XvfbServer.h"
#include "platform/component/vyncomponent.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vynaxtest {
namespace {

// Points this process at the control's tree and the private X server, as its host's
// environment would, with no answers for the boxes (each box shown is logged).
void EnterControlTree(ControlTree &tree, const qorvtest::XvfbServer &xvfb) {
    tree.Dir().write("dialogs/answers", "");
    tree.ApplyHere();
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("QORVPL_DIALOGS", tree.Dir().file("dialogs").c_str(), 1);
}

// The boxes the control showed; none when the log was never made.
std::string ShownBoxes(ControlTree &tree) {
    std::ifstream shown(tree.Dir().file("dialogs/shown.log"));
    return std::string(std::istreambuf_iterator<char>(shown), std::istreambuf_iterator<char>());
}

// The host's mapped window on a connection of its own, both gone with the object.
struct HostWindow {
    HostWindow() {
        if (display == nullptr)
            return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 416, 336, 0,
                                     BlackPixel(display, DefaultScreen(display)),
                                     WhitePixel(display, DefaultScreen(display)));
        XMapWindow(display, window);
        XSync(display, False);
    }
    ~HostWindow() {
        if (display == nullptr)
            return;
        XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
    HostWindow(const HostWindow &) = delete;
    HostWindow &operator=(const HostWindow &) = delete;

    Display *display = XOpenDisplay(nullptr);
    Window window = 0;
};

TEST(InProcess, TheSoundVolumeSettingBecomesTheEnginesMasterVolume) {
    qorvtest::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.ok()) << xvfb.error();
    qorvtest::TempDir www;
    www.write("red.qorv3", "cgenv: bgcolor(r=1.0, g=0.0, b=0.0)\nwait(time=1.0)\n");
    qorvtest::HttpTestServer server(qorvtest::HttpTestServer::Serving(www.path()));
    ControlTree tree;
    tree.WriteSettings("[SOUND]\nSOUND_VOLUME=80\n");
    ASSERT_NO_FATAL_FAILURE(tree.Register());
    EnterControlTree(tree, xvfb);

    // Another value first, so that only the control can have made it 80.
    ASSERT_TRUE(qorv::QorvPlayer::setVolume(30, 0, 100, false));
    ASSERT_EQ(1u, RecordedVolumeCalls().size());

    const HostWindow host;
    ASSERT_NE(nullptr, host.display);
    const Window window = host.window;

    vyn_control *control = nullptr;
    ASSERT_EQ(0, vyn_create_by_progid("VYNPLAYERAX.VynplayerAxCtrl.1", &control));
    vyn_bag *bag = vyn_bag_new();
    ASSERT_EQ(0, vyn_bag_set(bag, "TargetScript", server.url("files/red.qorv3").c_str()));
    EXPECT_EQ(0, vyn_load(control, bag));
    vyn_bag_free(bag);
    ASSERT_EQ(0, vyn_activate(control, window, 8, 8, 400, 320));
    vyn_pump(500);
    // The control hands its setting to the engine through the player's volume call (whose
    // master volume the engine's own tests read back), and the engine takes it.
    const std::vector<VolumeCall> calls = RecordedVolumeCalls();
    ASSERT_LT(1u, calls.size());
    for (std::size_t i = 1; i < calls.size(); ++i) {
        EXPECT_EQ(80, calls[i].value) << i;
        EXPECT_EQ(0, calls[i].minimum) << i;
        EXPECT_EQ(100, calls[i].maximum) << i;
        EXPECT_FALSE(calls[i].mute) << i;
        EXPECT_TRUE(calls[i].result) << i;
    }
    EXPECT_EQ(0, vyn_close(control));
    vyn_release(control);
    // No box: nothing was logged.
    EXPECT_EQ("", ShownBoxes(tree));
}

// Times under the address checker run this much longer.
constexpr double kSlow = QORV_ADDRESS_CHECKED ? 5.0 : 1.0;

using qorvtest::SecondsSince;

//! One control in the host's `window` opening `url`: the host's loop runs 2.5 s of pumps of
//! 100 ms, then the control is closed. Gives the times of the activation, the longest pump and
//! the close.
struct HostTimes {
    double activation = 0;
    double longestPump = 0;
    double closing = 0;
};
void HostOneControl(Window window, const std::string &url, HostTimes &times) {
    vyn_control *control = nullptr;
    ASSERT_EQ(0, vyn_create_by_progid("VYNPLAYERAX.VynplayerAxCtrl.1", &control));
    vyn_bag *bag = vyn_bag_new();
    ASSERT_EQ(0, vyn_bag_set(bag, "TargetScript", url.c_str()));
    EXPECT_EQ(0, vyn_load(control, bag));
    vyn_bag_free(bag);
    const auto activating = std::chrono::steady_clock::now();
    ASSERT_EQ(0, vyn_activate(control, window, 8, 8, 400, 320));
    times.activation = SecondsSince(activating);
    times.longestPump = 0;
    for (int i = 0; i < 25; ++i) {
        const auto start = std::chrono::steady_clock::now();
        vyn_pump(100);
        times.longestPump = std::max(times.longestPump, SecondsSince(start));
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, vyn_close(control));
    vyn_release(control);
    times.closing = SecondsSince(start);
}

//! The host's pumps kept their time while the control in it was `name`, and its close took no
//! longer than `served`'s: each bound grown with the load `busy` measured beside the controls (a
//! busy machine keeps a thread from a core a while), on an idle machine its idle bound.
void ExpectHostKeptItsTime(const std::string &name, const HostTimes &times, const HostTimes &served,
                           const qorvtest::ProcessorStretch &busy) {
    const qorvtest::BusyMachine load = busy.Measured();
    std::printf("%s: activation %.3f s, longest pump %.3f s, close %.3f s (served %.3f s; "
                "stretch %.2f, longest wait %.3f s)\n",
                name.c_str(), times.activation, times.longestPump, times.closing, served.closing,
                load.stretch, load.longestWait);
    EXPECT_LT(times.longestPump, load.Bound(0.6 * kSlow)) << name;
    EXPECT_LT(times.closing, served.closing + load.Bound(0.5 * kSlow))
        << name << ", served " << served.closing;
}

// The script's download runs beside the host's window loop: against a server that sends one
// byte every 2 s, or one that takes the connection and says nothing, the host's pumps keep their
// time, and closing the control takes no longer than closing one whose script has come.
TEST(InProcess, ASlowOrSilentServerHoldsNeitherTheHostsLoopNorItsClose) {
    qorvtest::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.ok()) << xvfb.error();
    qorvtest::TempDir www;
    www.write("red.qorv3", "cgenv: bgcolor(r=1.0, g=0.0, b=0.0)\nwait(time=1.0)\n");
    qorvtest::HttpTestServer server(qorvtest::HttpTestServer::Serving(www.path()));
    RawReplyServer silent;
    ControlTree tree;
    ASSERT_NO_FATAL_FAILURE(tree.Register());
    EnterControlTree(tree, xvfb);

    // One window for the three controls: the toolkit keeps its record of a host window after
    // the control in it has gone.
    const HostWindow host;
    ASSERT_NE(nullptr, host.display);
    const Window window = host.window;
    qorvtest::ProcessorStretch busy; // the bounds grow with the load measured beside the controls
    HostTimes served;
    ASSERT_NO_FATAL_FAILURE(HostOneControl(window, server.url("files/red.qorv3"), served));
    const struct {
        const char *name;
        std::string url;
    } cases[] = {
        {"one byte every 2 s", server.url("slow/show.qorv3")},
        {"silent", silent.url("show.qorv3")},
    };
    for (const auto &c : cases) {
        HostTimes times;
        ASSERT_NO_FATAL_FAILURE(HostOneControl(window, c.url, times)) << c.name;
        // The first activation started the toolkit too.
        EXPECT_LT(times.activation, served.activation + busy.Bound(0.5 * kSlow)) << c.name;
        ExpectHostKeptItsTime(c.name, times, served, busy);
    }
    EXPECT_EQ(1, silent.connections());
    // A download the closing cancelled is no failure to show.
    EXPECT_EQ("", ShownBoxes(tree));
}

// A FIL target whose network converter sends one byte every 2 s, or says nothing: the exchange
// runs beside the host's window loop, closing the control cancels it at once, and the log names
// the converter whose exchange was cut short. No box: the closing is no failure.
TEST(InProcess, ASlowOrSilentConverterHoldsNeitherTheHostsLoopNorItsClose) {
    qorvtest::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.ok()) << xvfb.error();
    qorvtest::TempDir www;
    www.write("red.qorv3", "cgenv: bgcolor(r=1.0, g=0.0, b=0.0)\nwait(time=1.0)\n");
    qorvtest::HttpTestServer server(qorvtest::HttpTestServer::Serving(www.path()));
    RawReplyServer silent;
    const struct {
        const char *name;
        std::string converter;
    } cases[] = {
        {"slow", server.url("slow/convert")}, // one byte every 2 s
        {"silent", silent.url("convert")},
    };
    for (const auto &c : cases)
        www.write(std::string(c.name) + ".fis",
                  "//!textfilter=\"Net\" network=\"" + c.converter + "\"\nA: hello\n");
    ControlTree tree;
    tree.WriteConfig("opengl", 2);
    ASSERT_NO_FATAL_FAILURE(tree.Register());
    EnterControlTree(tree, xvfb);

    const HostWindow host;
    ASSERT_NE(nullptr, host.display);
    const Window window = host.window;
    qorvtest::ProcessorStretch busy;
    HostTimes served;
    ASSERT_NO_FATAL_FAILURE(HostOneControl(window, server.url("files/red.qorv3"), served));
    for (const auto &c : cases) {
        HostTimes times;
        ASSERT_NO_FATAL_FAILURE(
            HostOneControl(window, server.url("files/" + std::string(c.name) + ".fis"), times))
            << c.name;
        ExpectHostKeptItsTime(c.name, times, served, busy);
        const std::string log = qorvtest::TempDir::read(tree.Dir().file("log/VynPlayer.log"));
        EXPECT_NE(std::string::npos,
                  log.find("vynplayerax: the window closed; the exchange with the FIL converter " +
                           c.converter + " was cut short"))
            << c.name << "\n"
            << log;
    }
    EXPECT_EQ(1, silent.connections());
    EXPECT_EQ("", ShownBoxes(tree));
}

} // namespace
} // namespace vynaxtest
