// The control created in this very process on a private X server, through the component
// layer's C interface: what it leaves in the engine library it shares with its host.
#include "ControlTree.h"
#include "HttpTestServer.h"
#include "QorvPlayer.h"
#include "XvfbServer.h"
#include "sound/Sound.h"
#include "platform/component/vyncomponent.h"

#include <X11/Xlib.h>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vynaxtest {
namespace {

TEST(InProcess, TheSoundVolumeSettingBecomesTheEnginesMasterVolume) {
    qorvtest::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.ok()) << xvfb.error();
    qorvtest::TempDir www;
    www.write("red.qorv3", "cgenv: bgcolor(r=1.0, g=0.0, b=0.0)\nwait(time=1.0)\n");
    qorvtest::HttpTestServer server(qorvtest::HttpTestServer::Serving(www.path()));
    ControlTree tree;
    tree.WriteSettings("[SOUND]\nSOUND_VOLUME=80\n");
    ASSERT_NO_FATAL_FAILURE(tree.Register());
    tree.Dir().write("dialogs/answers", "");
    tree.ApplyHere();
    setenv("DISPLAY", xvfb.display().c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("QORVPL_DIALOGS", tree.Dir().file("dialogs").c_str(), 1);

    // Another value first, so that only the control can have made it 80.
    ASSERT_TRUE(qorv::QorvPlayer::setVolume(30, 0, 100, false));
    ASSERT_EQ(30, qorv::Sound::GetMasterVolume(0L, 100L));

    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, display);
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 416, 336,
                                              0, BlackPixel(display, DefaultScreen(display)),
                                              WhitePixel(display, DefaultScreen(display)));
    XMapWindow(display, window);
    XSync(display, False);

    vyn_control *control = nullptr;
    ASSERT_EQ(0, vyn_create_by_progid("VYNPLAYERAX.VynplayerAxCtrl.1", &control));
    vyn_bag *bag = vyn_bag_new();
    ASSERT_EQ(0, vyn_bag_set(bag, "TargetScript", server.url("files/red.qorv3").c_str()));
    EXPECT_EQ(0, vyn_load(control, bag));
    vyn_bag_free(bag);
    ASSERT_EQ(0, vyn_activate(control, window, 8, 8, 400, 320));
    vyn_pump(500);
    EXPECT_EQ(80, qorv::Sound::GetMasterVolume(0L, 100L));
    EXPECT_EQ(0, vyn_close(control));
    vyn_release(control);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    // No box: nothing was logged.
    std::ifstream shown(tree.Dir().file("dialogs/shown.log"));
    EXPECT_EQ("",
              std::string(std::istreambuf_iterator<char>(shown), std::istreambuf_iterator<char>()));
}

} // namespace
} // namespace vynaxtest
