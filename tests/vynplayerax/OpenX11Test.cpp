// The control in vynhost opening its target for real: a Shift-JIS script with CR LF, an error
// status, a FIL script through the real Plover, an empty plug-in folder and a server that
// cannot be reached. Each case on its own X server, the targets from a local HTTP server.
#include "HostX11Fixture.h"
#include "RunProcess.h"

namespace vynaxtest {
namespace {

// A pixel of the play button's face: its picture's disabled state is grey.
constexpr uint32_t kDisabledFace = 0xA5A5A5;
constexpr uint32_t kGreen = 0x00FF00;

std::string Cp932(const std::string &utf8) {
    qorvtest::TempDir dir;
    const std::string in = dir.write("in", utf8);
    const ProcessResult r =
        RunProcess("iconv", {"-f", "UTF-8", "-t", "CP932", "-o", dir.file("out"), in});
    EXPECT_EQ(0, r.exitCode) << r.err;
    return qorvtest::TempDir::read(dir.file("out"));
}

class OpenX11Test : public HostX11Test {
protected:
    //! A host that the case closes when it is done (Close): its seconds only end a hung run.
    std::vector<std::string> Args(const std::string &url) const {
        return {"--progid", "VYNPLAYERAX.VynplayerAxCtrl.1", "--size",    "400x320",
                "--param",  "TargetScript=" + url,           "--seconds", "100"};
    }
    //! Waits for the engine and the overlay, then clicks it: true when `colour` fills the render
    //! area.
    bool ClickPlays(unsigned long window, uint32_t colour) {
        if (!WaitForEngine(window) || !WaitForPixel(window, 180, 140, kWhite, kPlayWait))
            return false;
        return ClickOverlayPlays(window, colour);
    }
};

TEST_F(OpenX11Test, AShiftJisScriptWithCrLfPlaysRed) {
    www_.write("red932.qorv3",
               Cp932("// 赤い背景を一秒間見せる台本です。日本語の注釈も読めます。\r\n"
                     "cgenv: bgcolor(r=1.0, g=0.0, b=0.0)\r\nwait(time=60.0)\r\n"));
    ControlTree tree;
    Register(tree);
    auto host = Start(tree, Args(server_->url("files/red932.qorv3")));
    const unsigned long window = FindHost(host);
    EXPECT_TRUE(ClickPlays(window, kRed));
    EXPECT_TRUE(PauseShown(window));
    const ProcessResult r = Close(window, host);
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_EQ("", Boxes(tree));
}

TEST_F(OpenX11Test, AnErrorStatusDisablesTheButtonsWithALogLineAndNoBox) {
    ControlTree tree;
    tree.WriteConfig("opengl", 3);
    Register(tree);
    auto host = Start(tree, Args(server_->url("status/404/x.qorv3")));
    const unsigned long window = FindHost(host);
    ASSERT_TRUE(WaitForEngine(window));
    EXPECT_TRUE(WaitForPixel(window, 22, 272, kDisabledFace, kPlayWait));
    EXPECT_EQ(kDisabledFace, Pixel(window, 42, 272));
    const ProcessResult r = Close(window, host);
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_EQ("", Boxes(tree));
    const std::string log = qorvtest::TempDir::read(tree.Dir().file("log/VynPlayer.log"));
    EXPECT_NE(std::string::npos, log.find("[WARNING]")) << log;
    EXPECT_NE(std::string::npos,
              log.find(server_->url("status/404/x.qorv3") + " failed (status 404)"))
        << log;
}

TEST_F(OpenX11Test, AFilScriptPlaysThroughTheRealPlover) {
    ControlTree tree("libvynplayerax.so", false);
    // The user's own converter: the shipped Plover under a description that stages green.
    const std::string folder = "home/Documents/VynPlayer/plugins/filter/green";
    tree.AddPlover(folder);
    unlink(tree.Dir().file(folder + "/defaultFil.fil").c_str());
    tree.Dir().write(folder + "/green.fil",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<filDescription>\n"
                     "  <name>defaultFil</name>\n  <engine>libPlover.so</engine>\n"
                     "  <staging>\n    <setting>\n"
                     "      cgenv: bgcolor(r=0.0, g=1.0, b=0.0)\n"
                     "    </setting>\n  </staging>\n</filDescription>\n");
    www_.write("hello.fis", "こんにちは。\n");
    Register(tree);
    auto host = Start(tree, Args(server_->url("files/hello.fis")));
    const unsigned long window = FindHost(host);
    EXPECT_TRUE(ClickPlays(window, kGreen));
    const ProcessResult r = Close(window, host);
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_EQ("", Boxes(tree));
}

TEST_F(OpenX11Test, AnEmptyPluginFolderIsToldAndTheTargetStillOpens) {
    ControlTree tree("libvynplayerax.so", false);
    tree.Dir().write("bin/plugins/filter/.keep", "");
    Register(tree);
    auto host = Start(tree, Args(server_->url("files/long.qorv3")));
    const unsigned long window = FindHost(host);
    EXPECT_TRUE(ClickPlays(window, kRed));
    const ProcessResult r = Close(window, host);
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_EQ("message\tnone\tVyn Player\tpluginsフォルダ内に、FILプラグインがありません。\n"
              "unanswered\n",
              Boxes(tree));
}

TEST_F(OpenX11Test, AServerThatCannotBeReachedEndsThePlayerWindow) {
    ControlTree tree;
    Register(tree);
    const std::string url =
        "http://127.0.0.1:" + std::to_string(qorvtest::UnusedPort()) + "/red.qorv3";
    auto host = Start(tree, Args(url));
    const unsigned long window = FindHost(host);
    // The player window goes, and the engine's window inside it.
    const auto end = Clock::now() + std::chrono::milliseconds(int(kPlayWait * 1000));
    while (Clock::now() < end && (Boxes(tree).empty() ||
                                  Tree(window).find("Vyn(Words-Into-Scenes)") != std::string::npos))
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(std::string::npos, Tree(window).find("Vyn(Words-Into-Scenes)")) << Tree(window);
    const ProcessResult r = Close(window, host);
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_EQ("message\tmain\tVyn Player\t不明なエラーです\nunanswered\n", Boxes(tree));
}

} // namespace
} // namespace vynaxtest
