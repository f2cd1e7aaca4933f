// The control in vynhost on a private X server, playing a script from a local HTTP server:
// the player window's layout, its pixels, playback through the overlay, buttons and bars, the
// keys it swallows, the volume setting, a module without the overlay's picture, page-given
// sizes, saved bags, data files from a slow or silent server, and another client's close
// messages and destruction.
#include "HostX11Fixture.h"
#include "ProcessorStretch.h"
#include "RawReplyServer.h"

namespace vynaxtest {
namespace {

TEST_F(HostX11Test, LaysTheWindowOutAtTheRenderSize) {
    ControlTree tree;
    Register(tree);
    auto host = Start(tree, ClosedHostArgs("red.qorv3"));
    const unsigned long window = FindHost(host);
    ASSERT_TRUE(WaitForEngine(window)) << Tree(window);
    // The render frame and the overlay above it; the engine's window fills the frame.
    EXPECT_TRUE(WaitForTree(window, "320x240+20+20  +28+28")) << Tree(window);
    EXPECT_TRUE(WaitForTree(window, "\"Vyn(Words-Into-Scenes)\": ()  320x240+0+0")) << Tree(window);
    // The buttons draw themselves: play at (20, 270), stop at (40, 270), each 19 x 19 with a
    // black frame; pause is hidden.
    EXPECT_TRUE(WaitForPixel(window, 20, 270, kBlack, kPlayWait));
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
    const ProcessResult r = Close(window, host);
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    // Both sizes 0 became 320 x 240, also in the properties.
    EXPECT_NE(std::string::npos, r.out.find("property PlayerSizeX=320\nproperty PlayerSizeY=240\n"))
        << r.out;
    EXPECT_EQ("", Boxes(tree));
}

TEST_F(HostX11Test, OverlayShowsTheEngineThroughItsBlueAndAClickPlaysRed) {
    ControlTree tree;
    Register(tree);
    auto host = Start(tree, ClosedHostArgs("red.qorv3"));
    const unsigned long window = FindHost(host);
    ASSERT_TRUE(WaitForEngine(window));
    // The play sign at the render centre, the engine's clear colour through the blue, white
    // around.
    EXPECT_TRUE(WaitForPixel(window, 20 + 160, 20 + 120, kWhite, kPlayWait));
    EXPECT_TRUE(WaitForPixel(window, 20 + 10, 20 + 10, kBlack, kPlayWait));
    EXPECT_EQ(kWhite, Pixel(window, 5, 5));
    EXPECT_EQ(kWhite, Pixel(window, 360, 100));

    EXPECT_TRUE(ClickOverlayPlays(window, kRed)) << std::hex << Pixel(window, 30, 30);
    // After the script's second the play ends: play button and overlay are back, the seek
    // thumb at x 65.
    EXPECT_TRUE(WaitForPixel(window, 20 + 160, 20 + 120, kWhite, kPlayWait));
    EXPECT_TRUE(PauseShown(window, false));
    EXPECT_EQ(kSeekThumbInner, Pixel(window, 69, 280));
    const ProcessResult r = Close(window, host);
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
}

TEST_F(HostX11Test, PauseStopAndTheSeekBar) {
    ControlTree tree;
    Register(tree);
    auto host = Start(tree, ClosedHostArgs("long.qorv3"));
    const unsigned long window = FindHost(host);
    ASSERT_TRUE(WaitForEngine(window));
    ASSERT_TRUE(WaitForPixel(window, 180, 140, kWhite, kPlayWait));
    ASSERT_TRUE(ClickOverlayPlays(window, kRed));
    EXPECT_TRUE(PauseShown(window));
    // The overlay went with the click.
    EXPECT_TRUE(WaitForPixel(window, 180, 140, kRed, kPlayWait));

    // Pause brings the overlay back.
    Click(20 + 9, 270 + 9);
    EXPECT_TRUE(WaitForPixel(window, 180, 140, kWhite, kPlayWait));
    EXPECT_TRUE(PauseShown(window, false));
    // Play again from the pause, and the progress moves the thumb off 65.
    Click(20 + 9, 270 + 9);
    EXPECT_TRUE(WaitForPixel(window, 180, 140, kRed, kPlayWait));
    const auto end = Clock::now() + std::chrono::milliseconds(int(kPlayWait * 1000));
    while (Clock::now() < end && Pixel(window, 69, 280) == kSeekThumbInner)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(kSeekThumbInner, Pixel(window, 69, 280));
    // Stop: the seek bar back at 0, the overlay shown.
    Click(40 + 9, 270 + 9);
    EXPECT_TRUE(WaitForPixel(window, 69, 280, kSeekThumbInner, kPlayWait));
    EXPECT_TRUE(WaitForPixel(window, 180, 140, kWhite, kPlayWait));
    EXPECT_TRUE(PauseShown(window, false));

    // A press and release at mid-track while stopped plays: pause shows, the overlay stays.
    Click(65 + 67, 281);
    EXPECT_TRUE(WaitForPixel(window, 20 + 12, 270 + 6, kWhite, kPlayWait));
    EXPECT_TRUE(PauseShown(window));
    EXPECT_EQ(kWhite, Pixel(window, 180, 140));
    const ProcessResult r = Close(window, host);
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_EQ("", Boxes(tree));
}

TEST_F(HostX11Test, ReturnEscapeAndSpaceChangeNoPixel) {
    ControlTree tree;
    Register(tree);
    auto host = Start(tree, ClosedHostArgs("red.qorv3"));
    const unsigned long window = FindHost(host);
    ASSERT_TRUE(WaitForEngine(window));
    ASSERT_TRUE(WaitForPixel(window, 180, 140, kWhite, kPlayWait));
    // The volume bar stands out of the comparison: a click on it marks the keys' end.
    const auto onVolumeBar = [](int x, int y) {
        return x >= 200 && x < 285 && y >= 265 && y < 300;
    };
    const auto grab = [&] {
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 320; y += 7)
            for (int x = 0; x < 400; x += 7)
                pixels.push_back(onVolumeBar(x, y) ? 0 : Pixel(window, x, y));
        return pixels;
    };
    Tool({"xdotool", "mousemove", "300", "300"});
    // Once the engine has drawn, the picture holds still.
    ASSERT_TRUE(WaitForPixel(window, 30, 30, kBlack, 30));
    // The thumb stands at 210 + 0.5 x 43 at the default volume of 50.
    ASSERT_NEAR(231, VolumeThumbLeft(window), 1);
    const std::vector<uint32_t> before = grab();
    for (const char *key : {"Return", "KP_Enter", "Escape", "space"}) {
        const ProcessResult r = Tool({"xdotool", "key", "--window", std::to_string(window), key});
        EXPECT_EQ(0, r.exitCode) << r.err;
    }
    // The click reaches the control after the keys: once the thumb has moved, they have been
    // handled.
    Click(211, 281);
    const int left = WaitForVolumeThumb(window, [](int x) { return x <= 215; });
    ASSERT_GE(left, 0);
    ASSERT_LE(left, 215);
    const std::vector<uint32_t> after = grab();
    for (std::size_t i = 0; i < before.size() && i < after.size(); ++i) {
        const int x = static_cast<int>(i % 58) * 7, y = static_cast<int>(i / 58) * 7;
        EXPECT_EQ(before[i], after[i]) << "at " << x << ", " << y;
    }
    const ProcessResult r = Close(window, host);
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
}

TEST_F(HostX11Test, SoundVolumeSettingPlacesTheVolumeThumb) {
    ControlTree tree;
    tree.WriteSettings("[SOUND]\nSOUND_VOLUME=80\n");
    Register(tree);
    auto host = Start(tree, ClosedHostArgs("red.qorv3"));
    const unsigned long window = FindHost(host);
    ASSERT_TRUE(WaitForEngine(window));
    // The first thumb drawn stands at 210 + 0.8 x 43 = 244.
    const int edge = WaitForVolumeThumb(window, [](int) { return true; });
    EXPECT_NEAR(244, edge, 1);
    const ProcessResult r = Close(window, host);
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
}

TEST_F(HostX11Test, WithoutTheOverlayPictureNothingPlaysAndTheSeekBarIsHarmless) {
    ControlTree tree("libvynplayerax_no222.so");
    Register(tree);
    auto host = Start(tree, ClosedHostArgs("red.qorv3"));
    const unsigned long window = FindHost(host);
    // The bars were made before the overlay failed.
    ASSERT_TRUE(WaitForPixel(window, 69, 280, kSeekThumbInner, 20));
    // The box says the load has been given up: no engine window comes after it.
    const std::string box = "message\tmain\tVyn Player\tリソースの読み込みに失敗しました。\n";
    const auto end = Clock::now() + std::chrono::milliseconds(int(kPlayWait * 1000));
    while (Boxes(tree).find(box) == std::string::npos && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(std::string::npos, Boxes(tree).find(box)) << Boxes(tree);
    EXPECT_EQ(std::string::npos, Tree(window).find("Vyn(Words-Into-Scenes)")) << Tree(window);
    // Releasing the seek bar with no player crashes nothing and shows no second box. Each
    // click's events are in the host's queue once xdotool has ended, so the close that follows
    // reaches it after them.
    Click(65 + 67, 281);
    Click(65 + 30, 281);
    const ProcessResult r = Close(window, host);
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
    args.insert(args.end(),
                {"--param", "PlayerSizeX=160", "--param", "PlayerSizeY=120", "--save-bag", bag});
    ProcessResult first = RunProcess(qorvtest::BinDir() + "/vynhost", args, Options(tree));
    ASSERT_EQ(0, first.exitCode) << first.out << first.err;
    ProcessResult second = RunProcess(qorvtest::BinDir() + "/vynhost",
                                      {"--clsid", "{BE96B9C3-BAF7-4D25-A2DB-0ACACE28F09A}", "--bag",
                                       bag, "--seconds", "1", "--print-properties"},
                                      Options(tree));
    ASSERT_EQ(0, second.exitCode) << second.out << second.err;
    const std::string expected = "property TargetScript=" + server_->url("files/red.qorv3") +
                                 "\nproperty PlayerSizeX=160\nproperty PlayerSizeY=120\n";
    EXPECT_NE(std::string::npos, second.out.find(expected)) << second.out;
    EXPECT_NE(std::string::npos, second.out.find("load-bag: 0x00000000")) << second.out;
}

// The script's pictures, named by URL, come from a server that sends one byte every 2 s or from
// one that says nothing. The frames give up on them within their budget: closing the host's
// window while the lines ask for them takes about as long as closing a host whose show needs no
// file, the show went on meanwhile, and the log has a WARNING line for each picture cut short.
TEST_F(HostX11Test, PicturesFromASlowOrSilentServerDoNotHoldTheClose) {
    RawReplyServer silent;
    const struct {
        const char *name;
        std::string folder;
    } cases[] = {{"slow", server_->url("slow/")}, {"silent", silent.url("")}};
    for (const auto &c : cases) {
        std::string script = "cgenv: bgcolor(r=1.0, g=0.0, b=0.0)\nwait(time=0.2)\n";
        for (int i = 0; i < 20; ++i)
            script += "title:on(bg=\"" + c.folder + "p" + std::to_string(i) +
                      ".png\", text=\"x\")\nwait(time=0.2)\n";
        www_.write(std::string(c.name) + ".qorv3", script + "wait(time=30.0)\n");
    }
    // Closed 1.5 s after the play began, while the lines run.
    const auto playAndClose = [this](ControlTree &tree, const std::string &script,
                                     double &closing) {
        auto host = Start(tree, ClosedHostArgs(script));
        const unsigned long window = FindHost(host);
        ASSERT_TRUE(WaitForEngine(window));
        ASSERT_TRUE(ClickOverlayPlays(window, kRed))
            << RunProcess("iconv",
                          {"-f", "CP932", "-t", "UTF-8", tree.Dir().file("log/VynPlayer.log")})
                   .out;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_TRUE(PauseShown(window)) << script; // still playing
        const auto start = Clock::now();
        const ProcessResult r = Close(window, host);
        closing = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    };
    double served = 0;
    {
        ControlTree tree;
        Register(tree);
        ASSERT_NO_FATAL_FAILURE(playAndClose(tree, "long.qorv3", served));
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ControlTree tree;
        tree.WriteConfig("opengl", 3);
        Register(tree);
        double closing = 0;
        ASSERT_NO_FATAL_FAILURE(playAndClose(tree, std::string(c.name) + ".qorv3", closing));
        // A frame waits 0.2 s at most, and a play 1 s in all; without those bounds the slow
        // server holds it for ever and the silent one 3 s a picture.
        EXPECT_LT(closing, served + 1.0 * kSlow) << "served " << served;
        // The log's lines in Japanese (Shift-JIS): each cut names its URL.
        const ProcessResult log = RunProcess(
            "iconv", {"-f", "CP932", "-t", "UTF-8", tree.Dir().file("log/VynPlayer.log")});
        std::istringstream lines(log.out);
        int cut = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.find("[WARNING] ") != std::string::npos &&
                line.find("HttpFile: ダウンロードが200 ミリ秒で終わらなかったため、この行は"
                          "ファイルなしで続けます。URL = " +
                          c.folder + "p" + std::to_string(cut) + ".png") != std::string::npos)
                ++cut;
        }
        EXPECT_GE(cut, 1) << log.out;
    }
}

// A FIL target whose network converter sends one byte every 2 s, or says nothing: the host's
// time limit ends it about as soon as it ends a host whose script needs no converter, no box
// shows the cut exchange, and the log names the converter.
TEST_F(HostX11Test, ASlowOrSilentConverterDoesNotHoldTheHostsTimeLimit) {
    RawReplyServer silent;
    const struct {
        const char *name;
        std::string converter;
    } cases[] = {{"slow", server_->url("slow/convert")}, {"silent", silent.url("convert")}};
    for (const auto &c : cases)
        www_.write(std::string(c.name) + ".fis",
                   "//!textfilter=\"Net\" network=\"" + c.converter + "\"\nA: hello\n");
    // The time limit, 2 s after activation, comes well before a silent server's 3 s stall limit
    // ends the exchange as a failure (a box), also where the exchange starts late.
    const auto run = [this](ControlTree &tree, const std::string &script, double &seconds) {
        const auto start = Clock::now();
        const ProcessResult r =
            RunProcess(qorvtest::BinDir() + "/vynhost", HostArgs(script, 2), Options(tree));
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_EQ(0, r.exitCode) << r.out << r.err;
        return r.out + r.err;
    };
    // Two host processes' runs compared: on a busy machine each start and end of a host
    // takes longer by the load, so the allowance grows with the load measured meanwhile.
    qorvtest::ProcessorStretch busy;
    double served = 0;
    {
        ControlTree tree;
        Register(tree);
        run(tree, "red.qorv3", served);
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ControlTree tree;
        tree.WriteConfig("opengl", 2);
        Register(tree);
        double seconds = 0;
        const std::string said = run(tree, std::string(c.name) + ".fis", seconds);
        // Without the exchange beside the loop, the slow converter held the host a minute and
        // the silent one 3 s.
        EXPECT_LT(seconds, served + busy.Measured().Bound(1.5 * kSlow)) << "served " << served;
        const std::string log = qorvtest::TempDir::read(tree.Dir().file("log/VynPlayer.log"));
        const bool cut =
            log.find("vynplayerax: the window closed; the exchange with the FIL converter " +
                     c.converter + " was cut short") != std::string::npos;
        // Under the address checker the host's loop runs so slowly that the silent server's
        // 3 s stall limit can end the exchange before the time limit closes the window: the
        // converter is then told as unreachable, in the box an unreachable converter gets.
        if (QORV_ADDRESS_CHECKED && !cut && std::string(c.name) == "silent") {
            EXPECT_NE(std::string::npos, Boxes(tree).find("不明なエラーです")) << said;
            continue;
        }
        EXPECT_EQ("", Boxes(tree)) << said;
        EXPECT_TRUE(cut) << log;
    }
}

// ---- Another X client's close messages and destruction ----

// A close message (WM_DELETE_WINDOW) to each of the control's windows, as another client may
// send it: the control's own window advertises the protocol. The control ignores them all and
// plays on; the host's own close then ends it with status 0 and no temporary folder left
// (the close deleted the player once and crashed at the host's end in every run).
TEST_F(HostX11Test, CloseMessagesToTheControlsWindowsAreIgnored) {
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ControlTree tree;
        Register(tree);
        auto host = Start(tree, ClosedHostArgs("long.qorv3"));
        const unsigned long window = FindHost(host);
        ASSERT_TRUE(WaitForEngine(window));
        ASSERT_TRUE(WaitForPixel(window, 180, 140, kWhite, kPlayWait));
        const std::vector<Window> inside = qorvtest::WindowsInside(display_, window);
        ASSERT_GE(inside.size(), 4u) << Tree(window); // the control's, the frame, the engine's
        for (Window each : inside)
            SendClose(each);
        XSync(display_, False);
        EXPECT_TRUE(ClickOverlayPlays(window, kRed)) << Tree(window);
        EXPECT_EQ(inside, qorvtest::WindowsInside(display_, window)) << Tree(window);
        const ProcessResult r = Close(window, host);
        EXPECT_EQ(0, r.exitCode) << r.out << r.err;
        EXPECT_NE(std::string::npos, r.out.find("close: 0x00000000")) << r.out;
        EXPECT_TRUE(tree.EngineFolders().empty());
    }
}

// Another client destroys vynhost's window while the control plays (OpenGL): the host ends
// as its close ends it, with status 0, no X error ending it, the engine's one line about the
// window, and no temporary folder left. The toolkit ended it with status 1 at its first X
// error before, leaving the folders; the first frame on the gone window took seconds.
TEST_F(HostX11Test, AWindowAnotherClientDestroysEndsTheHostCleanly) {
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ControlTree tree;
        tree.WriteConfig("opengl", 3);
        Register(tree);
        auto host = Start(tree, ClosedHostArgs("long.qorv3"));
        const unsigned long window = FindHost(host);
        ASSERT_TRUE(WaitForEngine(window));
        ASSERT_TRUE(ClickOverlayPlays(window, kRed));
        // At a different point of the frames in each run.
        std::this_thread::sleep_for(std::chrono::milliseconds(37 * run));
        const auto destroyed = Clock::now();
        XDestroyWindow(display_, window);
        XSync(display_, False);
        const ProcessResult r = host.get();
        const double seconds = std::chrono::duration<double>(Clock::now() - destroyed).count();
        EXPECT_EQ(0, r.exitCode) << r.out << r.err;
        EXPECT_NE(std::string::npos, r.out.find("close: 0x00000000")) << r.out;
        EXPECT_EQ(std::string::npos, r.err.find("X Window System error")) << r.err;
        // The host's own close takes well under a second; a first frame that cleared buffers of
        // a garbage size took 3 to 30 s.
        EXPECT_LT(seconds, 2.0 * kSlow);
        EXPECT_TRUE(tree.EngineFolders().empty());
        const ProcessResult log = RunProcess(
            "iconv", {"-f", "CP932", "-t", "UTF-8", tree.Dir().file("log/VynPlayer.log")});
        int gone = 0, warnings = 0;
        std::istringstream lines(log.out);
        for (std::string line; std::getline(lines, line);) {
            gone +=
                line.find("the host's window was destroyed before the player") != std::string::npos;
            warnings += line.find("[WARNING]") != std::string::npos;
        }
        EXPECT_EQ(1, gone) << log.out;
        EXPECT_EQ(1, warnings) << log.out;
    }
}

// Another client destroys the top windows of the control's toolkit (its group leader and
// hidden windows) in vynhost: the control plays on, and the host's close ends it as always.
TEST_F(HostX11Test, TheToolkitsTopWindowsDestroyedLeaveTheControlPlaying) {
    ControlTree tree;
    Register(tree);
    auto host = Start(tree, ClosedHostArgs("long.qorv3"));
    const unsigned long window = FindHost(host);
    ASSERT_TRUE(WaitForEngine(window));
    const std::vector<Window> inside = qorvtest::WindowsInside(display_, window);
    ASSERT_FALSE(inside.empty());
    const std::vector<Window> tops = qorvtest::TopWindowsOfClient(display_, inside[0]);
    ASSERT_FALSE(tops.empty());
    ASSERT_TRUE(ClickOverlayPlays(window, kRed));
    for (Window each : tops)
        XDestroyWindow(display_, each);
    XSync(display_, False);
    // Still playing: the pause brings the overlay back.
    Click(20 + 9, 270 + 9);
    EXPECT_TRUE(WaitForPixel(window, 180, 140, kWhite, kPlayWait));
    const ProcessResult r = Close(window, host);
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("X Window System error")) << r.err;
    EXPECT_TRUE(tree.EngineFolders().empty());
}

} // namespace
} // namespace vynaxtest
