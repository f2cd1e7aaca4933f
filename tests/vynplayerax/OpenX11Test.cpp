// The control in vynhost opening its target for real: a Shift-JIS script with CR LF, downloads
// that fail, a FIL script through the real Plover and an empty plug-in folder; and a box of the
// control that does not hold the host. The cases of a suite share one X server; the targets
// come from a local HTTP server.
#include "HostX11Fixture.h"

#include <csignal>
#include <dirent.h>
#include "ProcessorStretch.h"
#include "RawReplyServer.h"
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

//! The vynhost whose environment holds `variable` ("NAME=value"); 0 when none does. The host
//! (plain Xlib) names no process on its window.
pid_t ProcessWithVariable(const std::string &variable) {
    DIR *proc = opendir("/proc");
    if (proc == nullptr)
        return 0;
    pid_t pid = 0;
    while (const dirent *entry = readdir(proc)) {
        const pid_t candidate = static_cast<pid_t>(std::atol(entry->d_name));
        if (candidate <= 0)
            continue;
        std::string name;
        std::getline(std::ifstream(std::string("/proc/") + entry->d_name + "/comm"), name);
        if (name != "vynhost")
            continue;
        std::ifstream in(std::string("/proc/") + entry->d_name + "/environ", std::ios::binary);
        for (std::string item; std::getline(in, item, '\0');) {
            if (item == variable)
                pid = candidate;
        }
    }
    closedir(proc);
    return pid;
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

TEST_F(OpenX11Test, EachFailedDownloadIsToldWithWhyAndTheButtonsAreDisabled) {
    RawReplyServer silent;
    RawReplyServer cutOff("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort");
    struct Row {
        const char *label;
        std::string url;
        const char *reason; // the box's second line
    };
    const Row rows[] = {
        {"an error status", server_->url("status/404/x.qorv3"),
         "サーバーがエラーを返しました（HTTP 404）。"},
        {"a refused connection",
         "http://127.0.0.1:" + std::to_string(qorvtest::UnusedPort()) + "/red.qorv3",
         "サーバーに接続できませんでした（接続を拒否されました）。"},
        {"a server that accepts and never answers", silent.url("red.qorv3"),
         "サーバーが3秒間何も送ってきませんでした。"},
        {"a broken reply", cutOff.url("red.qorv3"),
         "サーバーの応答が壊れています（transfer closed with 95 bytes remaining to read）。"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        ControlTree tree;
        Register(tree);
        auto host = Start(tree, Args(row.url));
        const unsigned long window = FindHost(host);
        ASSERT_TRUE(WaitForEngine(window));
        const auto end = Clock::now() + std::chrono::milliseconds(int(kPlayWait * 1000));
        while (Clock::now() < end && Boxes(tree).empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The player window stays, with nothing to play: its buttons are disabled.
        EXPECT_TRUE(WaitForPixel(window, 22, 272, kDisabledFace, kPlayWait));
        EXPECT_EQ(kDisabledFace, Pixel(window, 42, 272));
        EXPECT_TRUE(WaitForEngine(window));
        const ProcessResult r = Close(window, host);
        EXPECT_EQ(0, r.exitCode) << r.out << r.err;
        EXPECT_EQ(std::string("message\tnone\tVyn Player\t指定されたURLが開けませんでした。\\n") +
                      row.reason + "\nunanswered\n",
                  Boxes(tree));
    }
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

// The control's log tells what the converter left out of the FIL text, at the text's line,
// in the log's language (Japanese here).
TEST_F(OpenX11Test, AFilTextsLeftOutDirectionIsLoggedAtItsLine) {
    ControlTree tree("libvynplayerax.so", false);
    tree.WriteConfig("opengl", 3);
    const std::string folder = "home/Documents/VynPlayer/plugins/filter/green";
    tree.AddPlover(folder);
    unlink(tree.Dir().file(folder + "/defaultFil.fil").c_str());
    tree.Dir().write(folder + "/green.fil",
                     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<filDescription>\n"
                     "  <name>defaultFil</name>\n  <engine>libPlover.so</engine>\n"
                     "  <staging>\n    <setting>\n"
                     "      cgenv: bgcolor(r=0.0, g=1.0, b=0.0)\n"
                     "    </setting>\n  </staging>\n</filDescription>\n");
    www_.write("hello.fis", "こんにちは。\nA：（おじぎした）\n");
    Register(tree);
    auto host = Start(tree, Args(server_->url("files/hello.fis")));
    const unsigned long window = FindHost(host);
    EXPECT_TRUE(ClickPlays(window, kGreen));
    const ProcessResult r = Close(window, host);
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    const ProcessResult log =
        RunProcess("iconv", {"-f", "CP932", "-t", "UTF-8", tree.Dir().file("log/VynPlayer.log")});
    EXPECT_NE(log.out.find("[WARNING] "), std::string::npos) << log.out;
    EXPECT_NE(log.out.find("FIL 2 行目: 分からない指示を飛ばしました: （おじぎした）"),
              std::string::npos)
        << log.out;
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

// The control's box does not hold the host: vynhost's time limit ends it while the box is up,
// and the box goes with the control.
TEST_F(OpenX11Test, TheHostsTimeLimitEndsItWhileABoxIsUp) {
    ControlTree tree;
    Register(tree);
    auto host =
        Start(tree,
              {"--progid", "VYNPLAYERAX.VynplayerAxCtrl.1", "--size", "400x320", "--param",
               "TargetScript=file:///etc/hostname", "--seconds", std::to_string(int(15 * kSlow))},
              false);
    ASSERT_NE(0u, FindHost(host));
    const ProcessResult box = Tool({"xdotool", "search", "--sync", "--name", "^Vyn Player$"});
    EXPECT_EQ(0, box.exitCode) << box.err;
    EXPECT_FALSE(host.Ended()); // the box is up and the host is still running
    const ProcessResult r = host.get();
    EXPECT_EQ(0, r.exitCode) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("close: 0x00000000")) << r.out;
}

// A download from a server that sends one byte every 2 s, or from one that says nothing, holds
// neither the host's close nor its time limit: each ends the host as soon as it does with a
// script that has come.
TEST_F(OpenX11Test, ASlowServerHoldsNeitherTheHostsCloseNorItsTimeLimit) {
    RawReplyServer silent;
    const struct {
        const char *name;
        std::string url;
    } cases[] = {
        {"served", server_->url("files/long.qorv3")},
        {"one byte every 2 s", server_->url("slow/long.qorv3")},
        {"silent", silent.url("long.qorv3")},
    };
    double servedClose = 0;
    double servedRun = 0;
    qorvtest::ProcessorStretch busy;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ControlTree tree;
        Register(tree);
        auto host = Start(tree, Args(c.url));
        const unsigned long window = FindHost(host);
        ASSERT_TRUE(WaitForEngine(window));
        const auto closing = Clock::now();
        const ProcessResult closed = Close(window, host);
        const double close = std::chrono::duration<double>(Clock::now() - closing).count();
        EXPECT_EQ(0, closed.exitCode) << closed.out << closed.err;

        // The host's limit (1 s) counts from its window; so does the measure. Timed from the
        // start instead, a busy machine's slow start of the host (toolkit, module, display:
        // seconds of it, which once made the silent case's run 2.8 s longer than the served
        // one) fell in the measure. What remains is the host's end, which beside a full build
        // and other suites (a load of five times the cores) took up to 2.5 s longer from one
        // case to the next. A download that held the close or the limit would end the host
        // only at the silent server's stall (3 s after its request) or, for the slow one,
        // never: 2 s over the served case (10 s under the address checker), grown with the
        // load measured meanwhile, catches the slow one at any load and the silent one on a
        // machine that is not overloaded.
        std::vector<std::string> args = Args(c.url);
        args.back() = "1";
        auto timedHost = Start(tree, args);
        FindHost(timedHost);
        const auto starting = Clock::now();
        const ProcessResult timed = timedHost.get();
        const double run = std::chrono::duration<double>(Clock::now() - starting).count();
        EXPECT_EQ(0, timed.exitCode) << timed.out << timed.err;
        if (servedClose == 0) {
            servedClose = close;
            servedRun = run;
            continue;
        }
        const double allowance = busy.Measured().Bound(2.0 * kSlow);
        EXPECT_LT(close, servedClose + allowance) << "served: " << servedClose;
        EXPECT_LT(run, servedRun + allowance) << "served: " << servedRun;
        // The slow download did not fail: the host's end ended it. (The silent one may have
        // met its stall limit first on a busy machine.)
        if (c.url.find("/slow/") != std::string::npos) {
            EXPECT_EQ("", Boxes(tree));
        }
    }
}

// A script whose sixty lines name files that a server drips (a byte every 2 s, never done),
// played by the viewer: the lines wait for them one second in all, so the viewer's close and the
// host's time limit act as for the same script without them (a line's own wait would add up to
// 12 s, the old wait of each line 45 s).
TEST_F(OpenX11Test, SixtyDrippingFilesHoldNeitherTheHostsCloseNorItsTimeLimit) {
    std::string drip = "cgenv: bgcolor(r=1.0, g=0.0, b=0.0)\n";
    for (int i = 0; i < 60; ++i)
        drip += "sound:open(name=s" + std::to_string(i) + ", filename=\"" +
                server_->url("slow/" + std::to_string(i) + ".wav") + "\")\n";
    www_.write("drip.qorv3", drip + "wait(time=60.0)\n");
    www_.write("plain.qorv3", "cgenv: bgcolor(r=1.0, g=0.0, b=0.0)\nwait(time=60.0)\n");
    double close[2] = {0, 0};
    double run[2] = {0, 0};
    const char *const scripts[] = {"plain.qorv3", "drip.qorv3"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(scripts[i]);
        const std::string url = server_->url(std::string("files/") + scripts[i]);
        ControlTree tree;
        Register(tree);
        auto host = Start(tree, Args(url));
        unsigned long window = FindHost(host);
        ASSERT_TRUE(ClickPlays(window, kRed));
        // The dripping lines run now.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        auto start = Clock::now();
        const ProcessResult closed = Close(window, host);
        close[i] = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_EQ(0, closed.exitCode) << closed.out << closed.err;

        // The limit counts from the host's window, and so does the measure (see above).
        std::vector<std::string> args = Args(url);
        args.back() = std::to_string(8 * kSlow);
        auto timed = Start(tree, args);
        window = FindHost(timed);
        start = Clock::now();
        ASSERT_TRUE(ClickPlays(window, kRed));
        const ProcessResult ended = timed.get();
        run[i] = std::chrono::duration<double>(Clock::now() - start).count();
        EXPECT_EQ(0, ended.exitCode) << ended.out << ended.err;
    }
    // Lines that each waited their own 0.2 s would hold the host 12 s, the old wait of each line
    // 45 s; the play's one second plus a busy machine's slower end (up to 2 s more beside a full
    // build, see above) stays within 3 s of the same script without the files.
    EXPECT_LT(close[1], close[0] + 3.0 * kSlow) << "without the files: " << close[0];
    EXPECT_LT(run[1], run[0] + 3.0 * kSlow) << "without the files: " << run[0];
}

// A host killed while a line's file comes without end (SIGKILL, SIGTERM, SIGINT) leaves its
// temporary folder; the next host that starts with the same TMPDIR removes it, so nothing is
// left once that one ends.
TEST_F(OpenX11Test, AKilledHostLeavesNothingAfterTheNextStart) {
    www_.write("endless.qorv3", "cgenv: bgcolor(r=1.0, g=0.0, b=0.0)\nsound:open(name=s, "
                                "filename=\"" +
                                    server_->url("endless/e.wav") + "\")\nwait(time=60.0)\n");
    for (const int signal : {SIGKILL, SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        qorvtest::TempDir tmp;
        const std::map<std::string, std::string> env = {{"TMPDIR", tmp.path()}};
        ControlTree tree;
        Register(tree);
        const int asked = server_->requests();
        auto host = Start(tree, Args(server_->url("files/endless.qorv3")), true, env);
        const unsigned long window = FindHost(host);
        ASSERT_TRUE(ClickPlays(window, kRed));
        const auto end = Clock::now() + std::chrono::seconds(int(20 * kSlow));
        while (server_->requests() < asked + 2 && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(asked + 2, server_->requests()); // the script, then the endless file
        const pid_t pid = ProcessWithVariable("TMPDIR=" + tmp.path());
        ASSERT_GT(pid, 0);
        ASSERT_EQ(0, kill(pid, signal));
        host.get();
        EXPECT_NE("", Tool({"ls", "-A", tmp.path()}).out); // what the killed host left

        auto next = Start(tree, Args(server_->url("files/red.qorv3")), true, env);
        const unsigned long again = FindHost(next);
        ASSERT_TRUE(ClickPlays(again, kRed));
        const ProcessResult closed = Close(again, next);
        EXPECT_EQ(0, closed.exitCode) << closed.out << closed.err;
        EXPECT_EQ("", Tool({"ls", "-A", tmp.path()}).out);
    }
}

} // namespace
} // namespace vynaxtest
