// The capture dialogs on the screen: qorv-capture-dialogs shows each one on a private Xvfb, in
// the Japanese and the English configuration; xdotool presses its controls at the rectangles
// the host prints, xprop reads the titles and tesseract the texts. The screenshots stay in
// test-output/capture-dialogs (beside the programs) for review.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "BinDir.h"
#include "RunProcess.h"
#include "ScreenWindows.h"
#include "TempDir.h"
#include "XvfbServer.h"

// Last: its macros (None, Status, ...) would clash with the names above.
#include "PointerWait.h"

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

const char *const kEnglish = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VynCoreConfig>"
                             "<Item name=\"Language\" type=\"char\">English</Item>"
                             "</VynCoreConfig>\n";
const char *const kJapanese = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VynCoreConfig>"
                              "<Item name=\"Language\" type=\"char\">Japanese</Item>"
                              "</VynCoreConfig>\n";

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    std::string Centre() const {
        return std::to_string(x + w / 2) + " " + std::to_string(y + h / 2);
    }
    std::string Geometry() const {
        return std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" +
               std::to_string(y);
    }
};

std::string OutputFolder() {
    const std::string folder = "test-output/capture-dialogs";
    mkdir("test-output", 0755);
    mkdir(folder.c_str(), 0755);
    return folder;
}

//! qorv-capture-dialogs running in the background, its output read line by line.
class Host {
public:
    Host(const std::vector<std::string> &args, const std::string &executionFolder) {
        std::vector<std::string> argv{qorvtest::BinDir() + "/qorv-capture-dialogs"};
        argv.insert(argv.end(), args.begin(), args.end());
        // A sanitizer's report must not pass for the settings dialog's exit status 1.
        std::string asan = "ASAN_OPTIONS=exitcode=99";
        std::vector<std::string> env;
        for (char **e = environ; *e != nullptr; ++e) {
            if (std::string(*e).compare(0, 13, "ASAN_OPTIONS=") == 0)
                asan = std::string(*e) + ":exitcode=99";
            else
                env.push_back(*e);
        }
        env.push_back(asan);
        env.push_back("GDK_BACKEND=x11");
        env.push_back("NO_AT_BRIDGE=1");
        env.push_back("GSETTINGS_BACKEND=memory");
        env.push_back("QORV_EXECUTION_FOLDER=" + executionFolder);
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        std::vector<char *> cargs;
        for (std::string &a : argv)
            cargs.push_back(&a[0]);
        cargs.push_back(nullptr);
        std::vector<char *> cenv;
        for (std::string &e : env)
            cenv.push_back(&e[0]);
        cenv.push_back(nullptr);
        if (posix_spawn(&pid_, cargs[0], &actions, nullptr, cargs.data(), cenv.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        fd_ = fds[0];
    }
    ~Host() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0)
            close(fd_);
    }

    // Deadlines only end a hung run: a dialog shows within a second or two on an idle machine.
    //! Reads until a line starting with `prefix`; false after `ms` or at the end of output.
    bool WaitFor(const std::string &prefix, int ms = 60000) {
        const Clock::time_point start = Clock::now();
        for (;;) {
            for (; scanned_ < lines.size(); ++scanned_)
                if (lines[scanned_].compare(0, prefix.size(), prefix) == 0) {
                    ++scanned_;
                    return true;
                }
            const int left =
                ms - static_cast<int>(
                         std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start)
                             .count());
            if (left <= 0 || !ReadSome(left))
                return false;
        }
    }
    //! The exit status once the program ends (reading the rest of its output); -1 after `ms`.
    int Wait(int ms = 60000) {
        while (ReadSome(ms)) {
        }
        const Clock::time_point start = Clock::now();
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() - start > std::chrono::milliseconds(ms))
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    //! The rectangle of a control or a window ("window KIND") the program printed.
    Rect RectOf(const std::string &key) const {
        Rect r;
        for (const std::string &line : lines) {
            std::istringstream in(line);
            std::string word, name;
            in >> word >> name;
            if (word + " " + name == key || (word == "window" && name == key)) {
                in >> r.x >> r.y >> r.w >> r.h;
                return r;
            }
        }
        return r;
    }
    Rect Control(int id) const { return RectOf("control " + std::to_string(id)); }
    pid_t Pid() const { return pid_; }
    std::string XidOf(const std::string &kind) const {
        for (const std::string &line : lines) {
            std::istringstream in(line);
            std::string word, name;
            int x, y, w, h;
            std::string xid;
            if ((in >> word >> name >> x >> y >> w >> h >> xid) && word == "window" && name == kind)
                return xid;
        }
        return "";
    }
    //! The value printed after `key` ("size-index 0" gives "0").
    std::string Value(const std::string &key) const {
        for (const std::string &line : lines)
            if (line.compare(0, key.size() + 1, key + " ") == 0)
                return line.substr(key.size() + 1);
        return "<none>";
    }
    std::string All() const {
        std::string all;
        for (const std::string &line : lines)
            all += line + "\n";
        return all;
    }

    std::vector<std::string> lines;

private:
    bool ReadSome(int ms) {
        if (fd_ < 0)
            return false;
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0)
            return false;
        char buffer[4096];
        const ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got <= 0) {
            close(fd_);
            fd_ = -1;
            return false;
        }
        partial_.append(buffer, static_cast<std::size_t>(got));
        std::size_t end;
        while ((end = partial_.find('\n')) != std::string::npos) {
            lines.push_back(partial_.substr(0, end));
            partial_.erase(0, end + 1);
        }
        return true;
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    bool exited_ = false;
    std::string partial_;
    std::size_t scanned_ = 0;
};

// What xdotool sent is in the server's queues once it has ended (it syncs as it closes), so
// what a later call sends comes after it.
void Xdo(const std::vector<std::string> &args) {
    const qorvtest::ProcessResult r = qorvtest::RunProcess("xdotool", args);
    EXPECT_EQ(r.exitCode, 0) << "xdotool " << args[0] << ": " << r.err;
}

void Click(const Rect &r) {
    ASSERT_GT(r.w, 0);
    std::istringstream centre(r.Centre());
    int x = 0, y = 0;
    centre >> x >> y;
    Xdo({"mousemove", std::to_string(x), std::to_string(y)});
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    EXPECT_TRUE(qorvtest::WaitForPointer(display, x, y));
    XCloseDisplay(display);
    Xdo({"click", "1"});
}

//! The title as xprop gives it: WM_NAME for an ASCII title, _NET_WM_NAME (UTF-8) always.
std::string WmName(const std::string &xid) {
    qorvtest::ProcessOptions options;
    options.setEnv["LANG"] = "C.UTF-8";
    return qorvtest::RunProcess("xprop", {"-id", xid, "WM_NAME", "_NET_WM_NAME"}, options).out;
}

//! A visible window of process `pid` whose title is `title` (UTF-8); empty when none is.
//! xdotool matches titles only as Latin-1, so the title is read back with xprop.
std::string VisibleWindowTitled(pid_t pid, const std::string &title) {
    const qorvtest::ProcessResult found = qorvtest::RunProcess(
        "xdotool", {"search", "--onlyvisible", "--pid", std::to_string(pid)});
    std::istringstream xids(found.out);
    for (std::string xid; std::getline(xids, xid);) {
        if (!xid.empty() && WmName(xid).find("= \"" + title + "\"") != std::string::npos)
            return xid;
    }
    return "";
}

//! The map state xwininfo gives a window ("IsViewable", "IsUnMapped").
std::string MapState(const std::string &xid) {
    const std::string out = qorvtest::RunProcess("xwininfo", {"-id", xid}).out;
    const std::size_t at = out.find("Map State: ");
    return at == std::string::npos ? out : out.substr(at + 11, out.find('\n', at) - at - 11);
}

//! The map state once it is `state`, or the last one read when it did not become that within
//! a deadline that only ends a hung run (the toolkit maps and unmaps in its own time).
std::string MapStateOnceIt(const std::string &xid, const std::string &state) {
    const auto end = Clock::now() + std::chrono::seconds(60);
    std::string now = MapState(xid);
    while (now != state && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        now = MapState(xid);
    }
    return now;
}

//! A shot of the screen at `geometry` ("" for all of it) into the output folder.
std::string Shot(const std::string &name, const std::string &geometry = "") {
    const std::string path = OutputFolder() + "/" + name + ".png";
    std::vector<std::string> args{"-window", "root"};
    if (!geometry.empty())
        args.insert(args.end(), {"-crop", geometry, "+repage"});
    args.push_back(path);
    EXPECT_EQ(qorvtest::RunProcess("import", args).exitCode, 0) << name;
    return path;
}

//! What tesseract reads in one line of text, scaled three times.
std::string Ocr(const std::string &png) {
    const std::string big = png.substr(0, png.size() - 4) + "-x3.png";
    EXPECT_EQ(qorvtest::RunProcess("convert", {png, "-resize", "300%", big}).exitCode, 0);
    qorvtest::ProcessOptions options;
    options.setEnv["OMP_THREAD_LIMIT"] = "1"; // the machine is shared; threads only contend
    options.timeoutMs = 120000;
    return qorvtest::RunProcess("tesseract", {big, "-", "-l", "jpn+eng", "--psm", "7"}, options)
        .out;
}

//! The label line of a group box, which GTK draws above the rectangle wxWidgets reports.
Rect LabelOf(const Rect &box) {
    Rect r = box;
    r.y -= 22;
    r.h = 24;
    return r;
}

//! Removes the blanks tesseract puts between Japanese letters, and all others.
std::string Squeezed(const std::string &text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\n')
            out += c;
    return out;
}

struct Language {
    const char *name;
    const char *config;
};

void PrintTo(const Language &language, std::ostream *out) {
    *out << language.name;
}

//! The cases share one X server, as a server's start costs more than a short case: each case
//! ends its host, and the next begins once the host's windows are gone from the screen.
class CaptureDialogsXvfb : public ::testing::TestWithParam<Language> {
protected:
    static void SetUpTestSuite() { shared_ = new qorvtest::XvfbServer; }
    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(server_.ok()) << server_.error();
        config_.write("VynConfig.xml", GetParam().config);
        Display *display = XOpenDisplay(server_.display().c_str());
        ASSERT_NE(display, nullptr);
        const bool clear = qorvtest::ReadyForNextCase(display);
        XCloseDisplay(display);
        ASSERT_TRUE(clear) << "a window of an earlier case is still on the screen";
    }
    std::string Name(const std::string &what) const { return what + "-" + GetParam().name; }
    bool English() const { return std::string(GetParam().name) == "en"; }

    inline static qorvtest::XvfbServer *shared_ = nullptr;
    qorvtest::XvfbServer &server_ = *shared_;
    qorvtest::TempDir config_;
};

} // namespace

TEST_P(CaptureDialogsXvfb, ClickedChoicesAreTakenOnStart) {
    Host host({"settings"}, config_.path());
    ASSERT_TRUE(host.WaitFor("ready settings")) << host.All();
    const Rect window = host.RectOf("settings");
    Shot(Name("settings"), window.Geometry());
    for (int id : {1000, 1003, 1006, 1007, 1010, 1012})
        Click(host.Control(id));
    Click(host.Control(1));
    ASSERT_EQ(host.Wait(), 1) << host.All();
    const std::pair<const char *, const char *> expected[] = {
        {"result", "1"},
        {"size-index", "0"},
        {"frame-duration", "1000000"},
        {"quality", "20"},
        {"sample-rate", "8000"},
        {"bits", "8"},
        {"channels", "1"},
        {"profile", "5"},
        {"block-align", "1"},
        {"bytes-per-second", "8000"},
        {"auto-mixer", "1"},
    };
    for (const auto &e : expected)
        EXPECT_EQ(host.Value(e.first), e.second) << e.first;
}

TEST_P(CaptureDialogsXvfb, CancelKeepsTheDefaults) {
    Host host({"settings"}, config_.path());
    ASSERT_TRUE(host.WaitFor("ready settings")) << host.All();
    Click(host.Control(1000));
    Click(host.Control(1018));
    Click(host.Control(2));
    ASSERT_EQ(host.Wait(), 2) << host.All();
    const std::pair<const char *, const char *> expected[] = {
        {"result", "2"},
        {"size-index", "1"},
        {"frame-duration", "333333"},
        {"quality", "50"},
        {"sample-rate", "44100"},
        {"bits", "16"},
        {"channels", "2"},
        {"profile", "11"},
        {"block-align", "4"},
        {"bytes-per-second", "176400"},
        {"auto-mixer", "1"},
    };
    for (const auto &e : expected)
        EXPECT_EQ(host.Value(e.first), e.second) << e.first;
}

TEST_P(CaptureDialogsXvfb, EscapeCancelsToo) {
    Host host({"settings", "--same-thread"}, config_.path());
    ASSERT_TRUE(host.WaitFor("ready settings")) << host.All();
    Click(host.Control(1002));
    Xdo({"key", "Escape"});
    ASSERT_EQ(host.Wait(), 2) << host.All();
    EXPECT_EQ(host.Value("size-index"), "1");
}

TEST_P(CaptureDialogsXvfb, TheSettingsTitleAndTexts) {
    Host host({"settings"}, config_.path());
    ASSERT_TRUE(host.WaitFor("ready settings")) << host.All();
    const std::string name = WmName(host.XidOf("settings"));
    const std::string frameRate =
        Ocr(Shot(Name("ocr-frame-rate"), LabelOf(host.Control(1024)).Geometry()));
    const std::string start = Ocr(Shot(Name("ocr-start"), host.Control(1).Geometry()));
    if (English()) {
        EXPECT_NE(name.find("WM_NAME(STRING) = \"Capture Options\""), std::string::npos) << name;
        EXPECT_NE(frameRate.find("Frame Rate"), std::string::npos) << frameRate;
        EXPECT_NE(start.find("Start"), std::string::npos) << start;
    } else {
        EXPECT_NE(name.find("_NET_WM_NAME(UTF8_STRING) = \"キャプチャー設定\""), std::string::npos)
            << name;
        EXPECT_NE(Squeezed(frameRate).find("フレームレート"), std::string::npos) << frameRate;
        EXPECT_NE(Squeezed(start).find("スタート"), std::string::npos) << start;
    }
    Click(host.Control(2));
    EXPECT_EQ(host.Wait(), 2);
}

TEST_P(CaptureDialogsXvfb, BrowseFillsTheWorkFolder) {
    qorvtest::TempDir chosen;
    const std::string folder = chosen.path() + "/picked";
    mkdir(folder.c_str(), 0755);
    // The chooser completes names while they are typed: keys sent at once arrive before it.
    Host host({"settings"}, config_.path());
    ASSERT_TRUE(host.WaitFor("ready settings")) << host.All();
    Click(host.Control(1016));
    // The chooser has no window manager to decorate it: found by its title. With none the
    // keys go where the focus is put.
    std::string chooser;
    const auto shown = Clock::now() + std::chrono::seconds(60);
    do {
        chooser = VisibleWindowTitled(host.Pid(),
                                      English() ? "Browse for Folder" : "フォルダの参照");
        if (!chooser.empty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (Clock::now() < shown);
    ASSERT_FALSE(chooser.empty()) << "no folder chooser";
    // The keys go once the server has given the chooser the focus; the toolkit takes them in
    // order: the location entry that ctrl+l opens gets the name, and Return ends it.
    Xdo({"windowfocus", "--sync", chooser});
    Shot(Name("browse"));
    Xdo({"key", "ctrl+l"});
    Xdo({"type", "--delay", "0", folder + "/"});
    Xdo({"key", "Return"});
    // The settings take the folder when the chooser has gone; a click before would meet the
    // chooser still on top.
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (MapState(chooser) == "IsViewable" && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_NE(MapState(chooser), "IsViewable") << "the chooser stayed";
    Shot(Name("settings-browsed"), host.RectOf("settings").Geometry());
    Click(host.Control(1));
    ASSERT_EQ(host.Wait(), 1) << host.All();
    EXPECT_EQ(host.Value("work-folder"), folder);
}

TEST_P(CaptureDialogsXvfb, ThePanelsButtonsGiveTheirChoices) {
    for (int choice : {1, 2}) {
        Host host({"panel", "--owner"}, config_.path());
        ASSERT_TRUE(host.WaitFor("ready panel")) << host.All();
        const Rect owner = host.RectOf("owner");
        const Rect panel = host.RectOf("panel");
        // The owner stands for the picture: the panel goes 8 pixels below it, centred.
        EXPECT_EQ(panel.x, owner.x + (owner.w - panel.w) / 2);
        EXPECT_EQ(panel.y, owner.y + owner.h + 8);
        const std::string name = WmName(host.XidOf("panel"));
        if (choice == 1) {
            Shot(Name("panel"), panel.Geometry());
            const std::string text = Ocr(Shot(Name("ocr-save"), host.Control(1).Geometry()));
            if (English()) {
                EXPECT_NE(name.find("WM_NAME(STRING) = \"Now Capturing...\""), std::string::npos)
                    << name;
                EXPECT_NE(text.find("Save up to Now"), std::string::npos) << text;
            } else {
                EXPECT_NE(name.find("_NET_WM_NAME(UTF8_STRING) = \"キャプチャー中です\""),
                          std::string::npos)
                    << name;
                EXPECT_NE(Squeezed(text).find("保存する"), std::string::npos) << text;
            }
        }
        Click(host.Control(choice));
        ASSERT_EQ(host.Wait(), choice) << host.All();
        EXPECT_EQ(host.Value("choice"), std::to_string(choice));
    }
}

TEST_P(CaptureDialogsXvfb, AHiddenPanelComesBackForTheNextCapture) {
    // --again: hidden a while after it was shown; --flash: hidden in the same step.
    for (const char *mode : {"--again", "--flash"}) {
        Host host({"panel", mode}, config_.path());
        ASSERT_TRUE(host.WaitFor("hidden")) << mode << "\n" << host.All();
        const std::string xid = host.Value("hidden");
        ASSERT_NE(xid, "0") << mode;
        ASSERT_TRUE(host.WaitFor("shown-again")) << mode << "\n" << host.All();
        // Read from the server by the program before it showed the panel again.
        EXPECT_EQ(host.Value("hidden-state"), "IsUnMapped") << mode;
        EXPECT_EQ(MapStateOnceIt(xid, "IsViewable"), "IsViewable") << mode;
        // The rectangles printed last are those of the panel shown again.
        Rect cancel;
        for (const std::string &line : host.lines)
            if (line.compare(0, 10, "control 2 ") == 0)
                std::istringstream(line.substr(10)) >> cancel.x >> cancel.y >> cancel.w >> cancel.h;
        Click(cancel);
        ASSERT_EQ(host.Wait(), 2) << mode << "\n" << host.All();
    }
}

TEST_P(CaptureDialogsXvfb, TheGaugeMovesStepByStep) {
    const int steps = 6;
    Host host({"progress", std::to_string(steps), "--owner", "--step-ms", "250"}, config_.path());
    ASSERT_TRUE(host.WaitFor("ready progress")) << host.All();
    const std::string name = WmName(host.XidOf("progress"));
    EXPECT_NE(name.find("WM_NAME(STRING) = \"Encoding...\""), std::string::npos) << name;
    const Rect bar = host.Control(1019);
    const std::string early = Shot(Name("progress-early"), bar.Geometry());
    ASSERT_TRUE(host.WaitFor("gauge 5"));
    const std::string late = Shot(Name("progress-late"), bar.Geometry());
    ASSERT_EQ(host.Wait(), 0) << host.All();
    std::vector<std::string> gauges;
    for (const std::string &line : host.lines)
        if (line.compare(0, 6, "gauge ") == 0)
            gauges.push_back(line);
    std::vector<std::string> expected;
    for (int i = 0; i <= steps; ++i)
        expected.push_back("gauge " + std::to_string(i) + " " + std::to_string(steps));
    EXPECT_EQ(gauges, expected);
    const qorvtest::ProcessResult diff =
        qorvtest::RunProcess("compare", {"-metric", "AE", early, late, "null:"});
    EXPECT_GT(std::atol(diff.err.c_str()), 0) << diff.err;
}

TEST_P(CaptureDialogsXvfb, TheGaugeRepaintsWhenTheUiThreadEncodes) {
    const int steps = 6;
    Host host({"progress", std::to_string(steps), "--same-thread", "--step-ms", "250"},
              config_.path());
    ASSERT_TRUE(host.WaitFor("ready progress")) << host.All();
    const Rect bar = host.Control(1019);
    const std::string early = Shot(Name("progress-ui-early"), bar.Geometry());
    ASSERT_TRUE(host.WaitFor("gauge 5"));
    const std::string late = Shot(Name("progress-ui-late"), bar.Geometry());
    ASSERT_EQ(host.Wait(), 0) << host.All();
    const qorvtest::ProcessResult diff =
        qorvtest::RunProcess("compare", {"-metric", "AE", early, late, "null:"});
    EXPECT_GT(std::atol(diff.err.c_str()), 0) << diff.err;
}

INSTANTIATE_TEST_SUITE_P(, CaptureDialogsXvfb,
                         ::testing::Values(Language{"ja", kJapanese}, Language{"en", kEnglish}),
                         [](const ::testing::TestParamInfo<Language> &info) {
                             return std::string(info.param.name);
                         });
