// The window handle a player gives its host: the child it made in the host's X11 window, as an
// independent tool (xwininfo) lists it; 0 for a player without a module instance token.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdio>
#include <string>

#include "PlayerLogSupport.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "RunProcess.h"
#include "X11HostWindow.h"
#include "XvfbServer.h"

namespace {

int g_token; // any non-null module instance token

std::string Hex(unsigned long id) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}


//! What xwininfo lists as the host window's children.
std::string Children(Window host) {
    const qorvtest::ProcessResult result =
        qorvtest::RunProcess("xwininfo", {"-children", "-id", Hex(host)});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

TEST(HandoutX11, EmbeddedPlayerGivesItsChildWindow) {
    qorvtest::XvfbServer server({"-screen", "0", "1024x768x24"});
    ASSERT_TRUE(server.ok()) << server.error();
    playertest::FixtureFolder folder;
    ASSERT_TRUE(folder.Enter("burning"));
    playertest::X11HostWindow host(640, 480);
    ASSERT_TRUE(host.ok());

    qorv::QorvPlayer *player = qorv::createQorvplayerEx(host.window(), &g_token, 320, 240, false);
    ASSERT_NE(player, nullptr);
    qorv::QorvPlayerTestAccess access(*player);
    ASSERT_TRUE(access.CanVideoEngineBeUsed());
    const std::uintptr_t child = player->getWindowHandle();
    EXPECT_NE(child, 0u);
    EXPECT_EQ(child, access.ChildWindow());
    const std::string listed = Children(host.window());
    EXPECT_NE(listed.find("1 child:"), std::string::npos) << listed;
    EXPECT_NE(listed.find(Hex(child) + " "), std::string::npos) << listed;
    qorv::deleteQorvplayer(player);
    EXPECT_NE(Children(host.window()).find("0 children."), std::string::npos);

    // Without a token the device opens its own window: no child, no handle.
    player = qorv::createQorvplayerEx(host.window(), nullptr, 320, 240, false);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->getWindowHandle(), 0u);
    EXPECT_NE(Children(host.window()).find("0 children."), std::string::npos);
    qorv::deleteQorvplayer(player);
}

} // namespace
