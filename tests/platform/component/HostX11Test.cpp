// vynhost with the test control on a private X server: in-place activation, painting, clicks,
// saved bags, the property frame, and the missing display.
#include "ScreenPixel.h"
#include "ComponentTestSupport.h"
#include "SmallFileSystem.h"
#include "XvfbServer.h"
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <future>
#include <thread>

using qorvtest::ProcessOptions;
using qorvtest::ProcessResult;
using qorvtest::RunProcess;

namespace vyntest {
namespace {

using Clock = std::chrono::steady_clock;

class HostX11Test : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb_.ok()) << xvfb_.error();
        ASSERT_NO_FATAL_FAILURE(registry_.Register());
        display_ = XOpenDisplay(xvfb_.display().c_str());
        ASSERT_NE(nullptr, display_);
    }
    void TearDown() override {
        if (display_)
            XCloseDisplay(display_);
    }

    ProcessOptions Options() const {
        ProcessOptions options = {};
        options.setEnv = registry_.Env();
        options.setEnv["GDK_BACKEND"] = "x11";
        options.setEnv["DISPLAY"] = xvfb_.display();
        options.timeoutMs = 120000;
        return options;
    }
    //! Starts vynhost; its result arrives when it ends.
    std::future<ProcessResult> Start(const std::vector<std::string> &args) {
        const ProcessOptions options = Options();
        return std::async(std::launch::async, [args, options] {
            return RunProcess(qorvtest::BinDir() + "/vynhost", args, options);
        });
    }
    ProcessResult Tool(const std::string &program, const std::vector<std::string> &args) {
        ProcessOptions options = Options();
        options.timeoutMs = 60000;
        return RunProcess(program, args, options);
    }
    //! The first window whose name matches, waiting for it.
    std::string FindWindow(const std::string &name) {
        const ProcessResult r = Tool("xdotool", {"search", "--sync", "--name", name});
        EXPECT_EQ(0, r.exitCode) << "no window " << name << r.err;
        return r.out.substr(0, r.out.find('\n'));
    }
    //! Waits until `xwininfo -tree` of the window lists a child with this geometry.
    bool WaitForChild(const std::string &id, const std::string &geometry) {
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < end) {
            const ProcessResult r = Tool("xwininfo", {"-tree", "-id", id});
            if (r.out.find(geometry) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    //! The colour of a pixel of a window (0xRRGGBB).
    uint32_t Pixel(unsigned long window, int x, int y) {
        return qorvtest::DrawablePixel(display_, window, x, y);
    }
    bool WaitForPixel(unsigned long window, int x, int y, uint32_t colour) {
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < end) {
            if (Pixel(window, x, y) == colour)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    qorvtest::XvfbServer xvfb_;
    PrivateRegistry registry_;
    Display *display_ = nullptr;
};

TEST_F(HostX11Test, ActivatesAtTheRectPaintsTheParamColourAndAClickChangesIt) {
    auto host = Start({"--progid", "VynTest.SafeControl.1", "--size", "200x100", "--param",
                       "Color=16711680", "--seconds", "6", "--print-properties"});
    const std::string id = FindWindow("^vynhost$");
    ASSERT_FALSE(id.empty());
    // The control's window sits at the host's rect: 8 pixels in, the requested size.
    EXPECT_TRUE(WaitForChild(id, "200x100+8+8"));
    const unsigned long window = std::stoul(id);
    EXPECT_TRUE(WaitForPixel(window, 8 + 100, 8 + 50, 0xFF0000))
        << std::hex << Pixel(window, 108, 58);
    // Outside the control the host's own white shows.
    EXPECT_EQ(0xFFFFFFu, Pixel(window, 3, 3));

    // The host's window lies at the root's origin: the click lands in the control.
    const ProcessResult click = Tool("xdotool", {"mousemove", "--sync", "108", "58", "click", "1"});
    EXPECT_EQ(0, click.exitCode) << click.err;
    EXPECT_TRUE(WaitForPixel(window, 108, 58, 0x00FFFF)) << std::hex << Pixel(window, 108, 58);

    const ProcessResult r = host.get();
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("activate: 0x00000000\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("property Color=65535\n")) << r.out;
}

TEST_F(HostX11Test, ResizingTheHostMovesTheControl) {
    auto host = Start({"--progid", "VynTest.SafeControl.1", "--size", "100x50", "--param",
                       "Color=255", "--seconds", "6"});
    const std::string id = FindWindow("^vynhost$");
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(WaitForChild(id, "100x50+8+8"));
    // vynhost keeps its 8-pixel margin: SetObjectRects sizes the control's window.
    const ProcessResult size = Tool("xdotool", {"windowsize", id, "316", "216"});
    EXPECT_EQ(0, size.exitCode) << size.err;
    EXPECT_TRUE(WaitForChild(id, "300x200+8+8"));
    const unsigned long window = std::stoul(id);
    EXPECT_TRUE(WaitForPixel(window, 8 + 290, 8 + 190, 0x0000FF))
        << std::hex << Pixel(window, 298, 198);
    const ProcessResult r = host.get();
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
}

TEST_F(HostX11Test, SavedBagReloadsInANewProcess) {
    const std::string bag = registry_.Dir().file("saved.bag");
    const ProcessOptions options = Options();
    ProcessResult first =
        RunProcess(qorvtest::BinDir() + "/vynhost",
                   {"--progid", "VynTest.SafeControl.1", "--param", "Color=4660", "--param",
                    "Caption=a=b 100%", "--save-bag", bag, "--print-properties"},
                   options);
    ASSERT_EQ(0, first.exitCode) << first.out << first.err;
    ProcessResult second = RunProcess(
        qorvtest::BinDir() + "/vynhost",
        {"--clsid", "{CD8DDBF1-C6CE-4D78-8605-B5A081FC1F05}", "--bag", bag, "--print-properties"},
        options);
    ASSERT_EQ(0, second.exitCode) << second.out << second.err;
    const std::string properties = "property Color=4660\nproperty Caption=a=b 100%\n";
    EXPECT_NE(std::string::npos, first.out.find(properties)) << first.out;
    EXPECT_NE(std::string::npos, second.out.find(properties)) << second.out;
    EXPECT_NE(std::string::npos, second.out.find("load-bag: 0x00000000\n")) << second.out;
}

// A bag saved into a folder that takes nothing (a full disk, a read-only one) is told with the
// file and the cause in words, and the host ends with status 1.
TEST_F(HostX11Test, ABagThatCannotBeSavedIsToldWithItsFileAndCause) {
    const std::pair<bool, const char *> cases[] = {{false, "No space left on device"},
                                                   {true, "Read-only file system"}};
    int round = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.second);
        const std::string folder = registry_.Dir().file("small" + std::to_string(++round));
        if (!qorvtest::MountSmallFileSystem(folder, c.first)) {
            GTEST_SKIP() << "no private mounts here (they need root)";
        }
        if (!c.first) {
            ASSERT_TRUE(qorvtest::FillFileSystem(folder));
        }
        const std::string bag = folder + "/saved.bag";
        const ProcessResult r = RunProcess(
            qorvtest::BinDir() + "/vynhost",
            {"--progid", "VynTest.SafeControl.1", "--param", "Color=4660", "--save-bag", bag},
            Options());
        EXPECT_EQ(1, r.exitCode) << r.out << r.err;
        EXPECT_NE(std::string::npos, r.err.find("vynhost: the property bag cannot be written to " +
                                                bag + ": " + c.second + "\n"))
            << r.err;
        EXPECT_EQ(std::string::npos, r.err.find("0x")) << r.err;
        qorvtest::UnmountSmallFileSystem(folder);
    }
}

TEST_F(HostX11Test, PropertiesVerbOpensTheFrameAndEscapeClosesIt) {
    auto host =
        Start({"--progid", "VynTest.SafeControl.1", "--verb", "properties", "--seconds", "0.5"});
    // The frame is titled with the type name.
    const std::string id = FindWindow("^Vyn Test Control$");
    ASSERT_FALSE(id.empty());
    // No window manager gives focus here: the test gives it before the key.
    const ProcessResult key = Tool("xdotool", {"windowfocus", "--sync", id, "key", "Escape"});
    EXPECT_EQ(0, key.exitCode) << key.err;
    const ProcessResult r = host.get();
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    // The host goes on after the frame: its later steps follow.
    EXPECT_NE(std::string::npos, r.out.find("properties: 0x00000000\nclose: 0x00000000\n"))
        << r.out;
}

TEST_F(HostX11Test, WithoutADisplayTheHostFailsWithTheToolkitsMessage) {
    ProcessOptions options = Options();
    options.setEnv.erase("DISPLAY");
    options.unsetEnv.push_back("DISPLAY");
    const ProcessResult r =
        RunProcess(qorvtest::BinDir() + "/vynhost", {"--progid", "VynTest.SafeControl.1"}, options);
    EXPECT_EQ(1, r.exitCode);
    EXPECT_NE(std::string::npos, r.out.find("activate: 0x80004005\n")) << r.out;
    EXPECT_NE(std::string::npos, r.err.find("vyncomponent: no X11 display")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("0x80004005")) << r.err;
}

TEST_F(HostX11Test, UnregisteredClassFailsWithItsCode) {
    const ProcessResult r =
        RunProcess(qorvtest::BinDir() + "/vynhost", {"--progid", "VynTest.Missing.1"}, Options());
    EXPECT_EQ(1, r.exitCode);
    EXPECT_EQ("create: 0x80040154\n", r.out);
}

} // namespace
} // namespace vyntest
