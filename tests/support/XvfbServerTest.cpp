/*
 * Starts real Xvfb servers and checks them from outside: xdpyinfo connects to a display and
 * reports its size, and signal 0 shows whether a server's process still exists. One test runs two
 * servers side by side and stops them in turn; the other follows DISPLAY through a server's life.
 */
#include "RunProcess.h"
#include "XvfbServer.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

using namespace qorvtest;

namespace {

std::string Dimensions(const std::string &display) {
    ProcessOptions opt;
    opt.setEnv["DISPLAY"] = display;
    ProcessResult r = RunProcess("xdpyinfo", {}, opt);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto pos = r.out.find("dimensions:");
    if (pos == std::string::npos)
        return "";
    return r.out.substr(pos, r.out.find('\n', pos) - pos);
}

} // namespace

TEST(XvfbServer, TwoServersRunSideBySideAndStop) {
    auto a = std::make_unique<XvfbServer>();
    ASSERT_TRUE(a->ok()) << a->error();
    auto b = std::make_unique<XvfbServer>();
    ASSERT_TRUE(b->ok()) << b->error();
    EXPECT_NE(a->display(), b->display());
    EXPECT_NE(Dimensions(a->display()).find("1280x1024 pixels"), std::string::npos);
    EXPECT_NE(Dimensions(b->display()).find("1280x1024 pixels"), std::string::npos);

    pid_t pa = a->pid(), pb = b->pid();
    std::string da = a->display();
    a.reset();
    // Signal 0 delivers nothing and just looks the pid up. The destructor has already reaped the
    // child, so no zombie keeps the pid in use.
    EXPECT_NE(kill(pa, 0), 0) << "first server still running";
    EXPECT_EQ(kill(pb, 0), 0) << "second server stopped with the first";
    b.reset();
    EXPECT_NE(kill(pb, 0), 0) << "second server still running";

    // Tests running beside this one may take the freed number at once, so a display that still
    // answers must belong to another server.
    ProcessOptions opt;
    opt.setEnv["DISPLAY"] = da;
    if (RunProcess("xdpyinfo", {}, opt).exitCode == 0) {
        // For display ":7" the path is /tmp/.X7-lock, which holds the owner's pid. If no file can
        // be read, owner stays 0 and cannot equal pa.
        std::ifstream lock("/tmp/.X" + da.substr(1) + "-lock");
        long owner = 0;
        lock >> owner;
        EXPECT_NE(owner, static_cast<long>(pa)) << "display still served by the stopped server";
    }
}

TEST(XvfbServer, SetsAndRestoresDisplay) {
    setenv("DISPLAY", ":4242", 1);
    {
        XvfbServer s;
        ASSERT_TRUE(s.ok()) << s.error();
        EXPECT_EQ(std::string(getenv("DISPLAY")), s.display());
    }
    EXPECT_STREQ(getenv("DISPLAY"), ":4242");
    unsetenv("DISPLAY");
}
