// The control in vynhost on a private X server, playing a script from a local HTTP server:
// the player window's layout, its pixels, playback through the overlay, buttons and bars, the
// keys it swallows, the volume setting, a module without the overlay's picture, page-given
// sizes and saved bags.
#include "ControlTree.h"
#include "HttpTestServer.h"
#include "XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <fstream>
#include <iterator>
#include <future>
#include <thread>

using qorvtest::ProcessOptions;
using qorvtest::ProcessResult;
using qorvtest::RunProcess;

namespace vynaxtest {
namespace {

using Clock = std::chrono::steady_clock;

// Deadlines of playback: the sanitizer build runs the engine several times slower.
#ifdef __SANITIZE_ADDRESS__
constexpr double kSlow = 5.0;
#else
constexpr double kSlow = 1.0;
#endif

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

class HostX11Test : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb_.ok()) << xvfb_.error();
        www_.write("red.qorv3", kRedScript);
        www_.write("long.qorv3", kLongScript);
        server_.reset(new qorvtest::HttpTestServer(qorvtest::HttpTestServer::Serving(www_.path())));
        display_ = XOpenDisplay(xvfb_.display().c_str());
        ASSERT_NE(nullptr, display_);
        // A host that has already gone answers a read with an error, not an exit.
        XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    }
    void TearDown() override {
        if (display_)
            XCloseDisplay(display_);
    }
    //! Registers the module of `tree`.
    void Register(ControlTree &tree) { ASSERT_NO_FATAL_FAILURE(tree.Register()); }

    ProcessOptions Options(const ControlTree &tree) const {
        ProcessOptions options = {};
        options.setEnv = tree.Env();
        options.setEnv["GDK_BACKEND"] = "x11";
        options.setEnv["DISPLAY"] = xvfb_.display();
        options.setEnv["QORVPL_DIALOGS"] = tree.Dir().file("dialogs");
        options.setEnv["NO_AT_BRIDGE"] = "1";
        options.timeoutMs = 120000;
        tree.Dir().write("dialogs/answers", "");
        return options;
    }
    std::future<ProcessResult> Start(const ControlTree &tree, const std::vector<std::string> &args) {
        const ProcessOptions options = Options(tree);
        return std::async(std::launch::async, [args, options] {
            return RunProcess(qorvtest::BinDir() + "/vynhost", args, options);
        });
    }
    std::vector<std::string> HostArgs(const std::string &script, double seconds) const {
        return {"--progid", "VYNPLAYERAX.VynplayerAxCtrl.1", "--size", "400x320", "--param",
                "TargetScript=" + server_->url("files/" + script), "--seconds",
                std::to_string(seconds * kSlow), "--print-properties"};
    }
    ProcessResult Tool(const std::vector<std::string> &args) {
        ProcessOptions options = {};
        options.setEnv["DISPLAY"] = xvfb_.display();
        options.timeoutMs = 60000;
        const std::string program = args[0];
        return RunProcess(program, std::vector<std::string>(args.begin() + 1, args.end()),
                          options);
    }
    unsigned long FindHost() {
        const ProcessResult r = Tool({"xdotool", "search", "--sync", "--name", "^vynhost$"});
        EXPECT_EQ(0, r.exitCode) << r.err;
        return std::stoul(r.out.substr(0, r.out.find('\n')));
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
        return WaitForTree(window, "\"Vyn(Words-Into-Scenes)\"");
    }
    //! A pixel of the control, in the control's coordinates (0xRRGGBB).
    uint32_t Pixel(unsigned long window, int x, int y) {
        XImage *image = XGetImage(display_, window, kMargin + x, kMargin + y, 1, 1, AllPlanes,
                                  ZPixmap);
        if (!image)
            return 0xFFFFFFFF;
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return static_cast<uint32_t>(pixel & 0xFFFFFF);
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
        ProcessResult r = Tool({"xdotool", "mousemove", std::to_string(kMargin + x),
                                std::to_string(kMargin + y)});
        EXPECT_EQ(0, r.exitCode) << r.err;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        r = Tool({"xdotool", "click", "1"});
        EXPECT_EQ(0, r.exitCode) << r.err;
    }
    //! Waits until the pause button shows (its bar crosses the play button's place) or, with
    //! `shown` false, until the play button does; true when it came within two seconds.
    bool PauseShown(unsigned long window, bool shown = true) {
        const auto end = Clock::now() + std::chrono::milliseconds(int(2000 * kSlow));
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

    qorvtest::XvfbServer xvfb_;
    qorvtest::TempDir www_;
    std::unique_ptr<qorvtest::HttpTestServer> server_;
    Display *display_ = nullptr;
};

TEST_F(HostX11Test, LaysTheWindowOutAtTheRenderSize) {
    ControlTree tree;
    Register(tree);
    auto host = Start(tree, HostArgs("red.qorv3", 4));
    const unsigned long window = FindHost();
    ASSERT_TRUE(WaitForEngine(window)) << Tree(window);
    // The render frame and the overlay above it; the engine's window fills the frame.
    EXPECT_TRUE(WaitForTree(window, "320x240+20+20  +28+28")) << Tree(window);
    EXPECT_TRUE(WaitForTree(window, "\"Vyn(Words-Into-Scenes)\": ()  320x240+0+0"))
        << Tree(window);
    // The buttons draw themselves: play at (20, 270), stop at (40, 270), each 19 x 19 with a
    // black frame; pause is hidden.
    EXPECT_TRUE(WaitForPixel(window, 20, 270, kBlack, 10));
    EXPECT_EQ(kBlack, Pixel(window, 40, 270));
    EXPECT_EQ(kBlack, Pixel(window, 58, 288));
    EXPECT_EQ(kWhite, Pixel(window, 59, 289));
    EXPECT_TRUE(PauseShown(window, false));
    // The seek bar spans x 65..200, y 272..289: its thumb at 65, its track's end at 199.
    EXPECT_EQ(kSeekThumbInner, Pixel(window, 69, 280));
    EXPECT_NE(kWhite, Pixel(window, 199, 281));
    EXPECT_EQ(kWhite, Pixel(window, 200, 281));
    // The volume bar at x 210: its track's wedge ends at 270.
    EXPECT_NE(kWhite, Pixel(window, 270, 280));
    EXPECT_EQ(kWhite, Pixel(window, 271, 280));
    const ProcessResult r = host.get();
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    // Both sizes 0 became 320 x 240, also in the properties.
    EXPECT_NE(std::string::npos, r.out.find("property PlayerSizeX=320\nproperty PlayerSizeY=240\n"))
        << r.out;
    EXPECT_EQ("", Boxes(tree));
}

TEST_F(HostX11Test, OverlayShowsTheEngineThroughItsBlueAndAClickPlaysRed) {
    ControlTree tree;
    Register(tree);
    auto host = Start(tree, HostArgs("red.qorv3", 8));
    const unsigned long window = FindHost();
    ASSERT_TRUE(WaitForEngine(window));
    // The play sign at the render centre, the engine's clear colour through the blue, white
    // around.
    EXPECT_TRUE(WaitForPixel(window, 20 + 160, 20 + 120, kWhite, 10));
    EXPECT_TRUE(WaitForPixel(window, 20 + 10, 20 + 10, kBlack, 10));
    EXPECT_EQ(kWhite, Pixel(window, 5, 5));
    EXPECT_EQ(kWhite, Pixel(window, 360, 100));

    Click(20 + 160, 20 + 120);
    EXPECT_TRUE(WaitForPixel(window, 20 + 10, 20 + 10, kRed, 2.0 * kSlow)) << std::hex
                                                                 << Pixel(window, 30, 30);
    // After the script's second the play ends: play button and overlay are back, the seek
    // thumb at x 65.
    EXPECT_TRUE(WaitForPixel(window, 20 + 160, 20 + 120, kWhite, 5 * kSlow));
    EXPECT_TRUE(PauseShown(window, false));
    EXPECT_EQ(kSeekThumbInner, Pixel(window, 69, 280));
    const ProcessResult r = host.get();
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
}

TEST_F(HostX11Test, PauseStopAndTheSeekBar) {
    ControlTree tree;
    Register(tree);
    auto host = Start(tree, HostArgs("long.qorv3", 14));
    const unsigned long window = FindHost();
    ASSERT_TRUE(WaitForEngine(window));
    ASSERT_TRUE(WaitForPixel(window, 180, 140, kWhite, 10));
    Click(180, 140);
    ASSERT_TRUE(WaitForPixel(window, 30, 30, kRed, 2.0 * kSlow));
    EXPECT_TRUE(PauseShown(window));
    // The overlay went with the click.
    EXPECT_TRUE(WaitForPixel(window, 180, 140, kRed, 2.0 * kSlow));

    // Pause brings the overlay back.
    Click(20 + 9, 270 + 9);
    EXPECT_TRUE(WaitForPixel(window, 180, 140, kWhite, 2.0 * kSlow));
    EXPECT_TRUE(PauseShown(window, false));
    // Play again from the pause, and the progress moves the thumb off 65.
    Click(20 + 9, 270 + 9);
    EXPECT_TRUE(WaitForPixel(window, 180, 140, kRed, 2.0 * kSlow));
    const auto end = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < end && Pixel(window, 69, 280) == kSeekThumbInner)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(kSeekThumbInner, Pixel(window, 69, 280));
    // Stop: the seek bar back at 0, the overlay shown.
    Click(40 + 9, 270 + 9);
    EXPECT_TRUE(WaitForPixel(window, 69, 280, kSeekThumbInner, 2.0 * kSlow));
    EXPECT_TRUE(WaitForPixel(window, 180, 140, kWhite, 2.0 * kSlow));
    EXPECT_TRUE(PauseShown(window, false));

    // A press and release at mid-track while stopped plays: pause shows, the overlay stays.
    Click(65 + 67, 281);
    EXPECT_TRUE(WaitForPixel(window, 20 + 12, 270 + 6, kWhite, 2.0 * kSlow));
    EXPECT_TRUE(PauseShown(window));
    EXPECT_EQ(kWhite, Pixel(window, 180, 140));
    const ProcessResult r = host.get();
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_EQ("", Boxes(tree));
}

TEST_F(HostX11Test, ReturnEscapeAndSpaceChangeNoPixel) {
    ControlTree tree;
    Register(tree);
    auto host = Start(tree, HostArgs("red.qorv3", 8));
    const unsigned long window = FindHost();
    ASSERT_TRUE(WaitForEngine(window));
    ASSERT_TRUE(WaitForPixel(window, 180, 140, kWhite, 10));
    const auto grab = [&] {
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 320; y += 7)
            for (int x = 0; x < 400; x += 7)
                pixels.push_back(Pixel(window, x, y));
        return pixels;
    };
    Tool({"xdotool", "mousemove", "300", "300"});
    // Once the engine has drawn, the picture holds still.
    ASSERT_TRUE(WaitForPixel(window, 30, 30, kBlack, 30));
    std::vector<uint32_t> before = grab();
    const auto end = Clock::now() + std::chrono::seconds(20);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::vector<uint32_t> again = grab();
        if (again == before || Clock::now() > end)
            break;
        before = again;
    }
    for (const char *key : {"Return", "KP_Enter", "Escape", "space"}) {
        const ProcessResult r = Tool({"xdotool", "key", "--window", std::to_string(window), key});
        EXPECT_EQ(0, r.exitCode) << r.err;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::vector<uint32_t> after = grab();
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
        const int x = static_cast<int>(i % 58) * 7, y = static_cast<int>(i / 58) * 7;
        EXPECT_EQ(before[i], after[i]) << "at " << x << ", " << y;
    }
    const ProcessResult r = host.get();
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
}

TEST_F(HostX11Test, SoundVolumeSettingPlacesTheVolumeThumb) {
    ControlTree tree;
    tree.WriteSettings("[SOUND]\nSOUND_VOLUME=80\n");
    Register(tree);
    auto host = Start(tree, HostArgs("red.qorv3", 4));
    const unsigned long window = FindHost();
    ASSERT_TRUE(WaitForEngine(window));
    // The thumb's dark left edge is its seventh column: 210 + 0.8 x 43 = 244.
    int edge = -1;
    const auto end = Clock::now() + std::chrono::milliseconds(int(10000 * kSlow));
    while (edge < 0 && Clock::now() < end) {
        for (int x = 210; x < 272 && edge < 0; ++x)
            if (Pixel(window, x, 274 + 7) == kVolumeThumbEdge)
                edge = x - 6;
    }
    EXPECT_NEAR(244, edge, 1);
    const ProcessResult r = host.get();
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
}

TEST_F(HostX11Test, WithoutTheOverlayPictureNothingPlaysAndTheSeekBarIsHarmless) {
    ControlTree tree("libvynplayerax_no222.so");
    Register(tree);
    auto host = Start(tree, HostArgs("red.qorv3", 6));
    const unsigned long window = FindHost();
    // The bars were made before the overlay failed.
    ASSERT_TRUE(WaitForPixel(window, 69, 280, kSeekThumbInner, 20));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(std::string::npos, Tree(window).find("Vyn(Words-Into-Scenes)")) << Tree(window);
    // Releasing the seek bar with no player crashes nothing and shows no second box.
    Click(65 + 67, 281);
    Click(65 + 30, 281);
    const ProcessResult r = host.get();
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_EQ("message\tmain\tVyn Player\tリソースの読み込みに失敗しました。\nunanswered\n",
              Boxes(tree));
}

TEST_F(HostX11Test, PageGivenSizesLeaveTheHostRunningAndReadBackUnchanged) {
    struct Sizes {
        const char *x;
        const char *y;
    };
    const Sizes cases[] = {{"0", "240"}, {"70000", "240"}, {"4294967295", "1"}};
    for (const Sizes &c : cases) {
        SCOPED_TRACE(std::string(c.x) + " x " + c.y);
        ControlTree tree;
        Register(tree);
        std::vector<std::string> args = HostArgs("red.qorv3", 3);
        args.insert(args.end(), {"--param", std::string("PlayerSizeX=") + c.x, "--param",
                                 std::string("PlayerSizeY=") + c.y});
        const ProcessResult r = RunProcess(qorvtest::BinDir() + "/vynhost", args, Options(tree));
        EXPECT_EQ(0, r.exitCode) << r.out << r.err;
        EXPECT_NE(std::string::npos, r.out.find(std::string("property PlayerSizeX=") + c.x +
                                                "\nproperty PlayerSizeY=" + c.y + "\n"))
            << r.out;
    }
}

TEST_F(HostX11Test, SavedBagKeepsTheThreeValuesInANewHost) {
    ControlTree tree;
    Register(tree);
    const std::string bag = tree.Dir().file("saved.bag");
    std::vector<std::string> args = HostArgs("red.qorv3", 1);
    args.insert(args.end(), {"--param", "PlayerSizeX=160", "--param", "PlayerSizeY=120",
                             "--save-bag", bag});
    ProcessResult first = RunProcess(qorvtest::BinDir() + "/vynhost", args, Options(tree));
    ASSERT_EQ(0, first.exitCode) << first.out << first.err;
    ProcessResult second = RunProcess(
        qorvtest::BinDir() + "/vynhost",
        {"--clsid", "{BE96B9C3-BAF7-4D25-A2DB-0ACACE28F09A}", "--bag", bag, "--seconds", "1",
         "--print-properties"},
        Options(tree));
    ASSERT_EQ(0, second.exitCode) << second.out << second.err;
    const std::string expected = "property TargetScript=" + server_->url("files/red.qorv3") +
                                 "\nproperty PlayerSizeX=160\nproperty PlayerSizeY=120\n";
    EXPECT_NE(std::string::npos, second.out.find(expected)) << second.out;
    EXPECT_NE(std::string::npos, second.out.find("load-bag: 0x00000000")) << second.out;
}

} // namespace
} // namespace vynaxtest
