#pragma once
// vynpage on a private X server with pages from a local HTTP server (the folder www_, served
// under /pages/): the fixture of the page tests of the component layer and of the control. A
// case starts vynpage on a page, waits for its window by title, reads the root window's pixels
// and ends vynpage by a signal of its own.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ScreenPixel.h"
#include "ScreenWindows.h"
#include "BinDir.h"
#include "HttpTestServer.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "XvfbServer.h"

namespace vyntest {

//! The cases of a suite share one X server, as a server's start costs more than a short case:
//! a case ends its pages, and the next begins once their windows are gone from the screen.
class PageX11Fixture : public testing::Test {
protected:
    static void SetUpTestSuite() { shared_ = new qorvtest::XvfbServer; }
    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(xvfb_.ok()) << xvfb_.error();
        ASSERT_NO_FATAL_FAILURE(Prepare());
        server_.reset(new qorvtest::HttpTestServer(qorvtest::HttpTestServer::Serving(www_.path())));
        display_ = XOpenDisplay(xvfb_.display().c_str());
        ASSERT_NE(nullptr, display_);
        ASSERT_TRUE(qorvtest::ReadyForNextCase(display_))
            << "a window of an earlier case is still on the screen";
    }
    void TearDown() override {
        if (display_)
            XCloseDisplay(display_);
    }

    //! Registers the module and writes the pages into www_, before the server starts.
    virtual void Prepare() = 0;
    //! The variables of vynpage and of the tools, besides the X server's.
    virtual std::map<std::string, std::string> Env() const = 0;
    //! Runs before each start of vynpage.
    virtual void BeforeStart() {}

    qorvtest::ProcessOptions Options(int timeoutMs) const {
        qorvtest::ProcessOptions options = {};
        options.setEnv = Env();
        options.setEnv["GDK_BACKEND"] = "x11";
        // The web view's caches and storage in folders of this case alone: web views of other
        // tests running beside it would otherwise share the user's and wait on their locks.
        options.setEnv.emplace("XDG_CACHE_HOME", webHome_.file("cache"));
        options.setEnv.emplace("XDG_DATA_HOME", webHome_.file("data"));
        options.setEnv["DISPLAY"] = xvfb_.display();
        options.timeoutMs = timeoutMs;
        return options;
    }
    //! Starts vynpage on www_'s `page`; its result arrives when it ends.
    std::future<qorvtest::ProcessResult> Start(const std::string &page) {
        BeforeStart();
        const qorvtest::ProcessOptions options = Options(120000);
        const std::string url = server_->url("pages/" + page);
        return std::async(std::launch::async, [url, options] {
            return qorvtest::RunProcess(qorvtest::BinDir() + "/vynpage", {url}, options);
        });
    }
    // Generous: a loaded machine starts the web process slowly.
    qorvtest::ProcessResult Tool(const std::vector<std::string> &args) {
        return qorvtest::RunProcess("xdotool", args, Options(60000));
    }
    //! The pid of the vynpage window whose title matches, waiting for it. A window found can
    //! be gone before its pid is read (the page's title passes over windows that the toolkit
    //! makes and drops while it loads: BadWindow), so the search is made again until a deadline
    //! that only ends a hung run.
    pid_t WaitForPage(const std::string &title) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        qorvtest::ProcessResult r;
        do {
            r = Tool({"search", "--sync", "--name", title, "getwindowpid"});
            if (r.exitCode == 0 && std::atol(r.out.c_str()) > 0)
                return static_cast<pid_t>(std::atol(r.out.c_str()));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (std::chrono::steady_clock::now() < until);
        ADD_FAILURE() << "no window named " << title << ": " << r.err;
        return -1;
    }
    //! Ends vynpage by a signal of ours, so that a crash cannot pass as the end.
    qorvtest::ProcessResult Stop(pid_t pid, std::future<qorvtest::ProcessResult> &page) {
        EXPECT_EQ(0, kill(pid, 0)) << "vynpage is gone";
        kill(pid, SIGTERM);
        qorvtest::ProcessResult r = page.get();
        EXPECT_EQ(128 + SIGTERM, r.exitCode) << r.err;
        return r;
    }
    //! The root window's pixel (0xRRGGBB); 0xFFFFFFFF when it cannot be read.
    uint32_t Pixel(int x, int y) {
        return qorvtest::DrawablePixel(display_, DefaultRootWindow(display_), x, y);
    }

    inline static qorvtest::XvfbServer *shared_ = nullptr;
    qorvtest::XvfbServer &xvfb_ = *shared_;
    qorvtest::TempDir www_;
    qorvtest::TempDir webHome_;
    std::unique_ptr<qorvtest::HttpTestServer> server_;
    Display *display_ = nullptr;
};

} // namespace vyntest
