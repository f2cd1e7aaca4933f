// The player program itself: each case copies bin/qorvpl into a program folder of its own,
// starts it on a private Xvfb with HOME and the XDG folders in a TempDir and the dialogs
// answered from a script, and drives it from outside: xdotool clicks at skin coordinates and
// keys, xprop/xwininfo for windows, ImageMagick for the screen, the settings file after exit.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "BinDir.h"
#include "HttpTestServer.h"
#include "ProgramCopy.h"
#include "ProgramRun.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "XvfbServer.h"

namespace {

using qorvpltest::Clock;
using qorvpltest::Geometry;
using qorvpltest::GeometryOf;
using qorvpltest::ReadAll;
using qorvpltest::Tool;
using qorvpltest::Trim;
using qorvtest::ProgramCopy;
using qorvtest::ProgramCopyOptions;
using qorvtest::RunProcess;
using qorvtest::TempDir;

// Texts of the program's message table (the built-in Japanese ones).
const char *const kNotScript = "FILスクリプトまたはQORVスクリプトが入力されていません。";
const char *const kLogDisplay = "ログの表示に失敗しました。";
const char *const kPlayScript = "スクリプトを再生できませんでした。ログを確認してください。";
const char *const kSkinData = "指定されたスキンデータが見つかりませんでした。";

// The Default skin's places (skin.def, written by the skin generator).
struct Point {
    int x, y;
};
const Point kPlay{10, 435};
const Point kPause{52, 435};
const Point kStop{94, 435};
const Point kMute{136, 435};
const Point kMenu{458, 5};
const Point kExit{494, 5};
const Point kPlayerPixel{20, 40}; // inside the player area (10, 30, 500 x 375)
const Point kKindButton{10, 435}; // in the editor
const Point kEditorText{100, 100};
const int kButtonWidth = 36, kButtonHeight = 24;

const std::string kRed = "srgb(255,0,0)";
const std::string kGreen = "srgb(0,255,0)";

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        m_xvfb = std::make_unique<qorvtest::XvfbServer>();
        ASSERT_TRUE(m_xvfb->ok()) << m_xvfb->error();
        std::filesystem::create_directories(Home());
        std::filesystem::create_directories(Dialogs());
        std::filesystem::create_directories(m_temp.file("prog"));
        std::filesystem::create_directories(m_temp.file("run"));
        m_temp.write("dialogs/answers", "");
    }

    void TearDown() override {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        m_xvfb.reset();
    }

    std::string Home() const { return m_temp.file("home"); }
    std::string Dialogs() const { return m_temp.file("dialogs"); }
    std::string SettingsPath() const { return Home() + "/.config/VynPlayer/VynPlayer.ini"; }

    //! Makes the program folder (once).
    ProgramCopy &Copy(const ProgramCopyOptions &options = {}) {
        if (!m_copy)
            m_copy = std::make_unique<ProgramCopy>(m_temp.file("prog"), options);
        return *m_copy;
    }

    //! Starts the program; `path` goes first on PATH when given.
    void Launch(const std::string &path = std::string()) {
        qorvtest::ProgramStart start;
        start.home = Home();
        start.dialogs = Dialogs();
        start.pathFirst = path;
        start.folder = m_temp.file("run");
        start.output = m_temp.file("run/output.txt");
        m_pid = Copy().Start(start);
        ASSERT_GT(m_pid, 0);
    }

    //! Waits for the main window; fails when the program ends first.
    void WaitForWindow() {
        const auto until = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < until) {
            const std::string found =
                Trim(Tool("xdotool", {"search", "--onlyvisible", "--name", "^Vyn Player$"}));
            if (!found.empty()) {
                m_window = found.substr(found.find_last_of('\n') + 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                ReadGeometry();
                return;
            }
            if (waitpid(m_pid, nullptr, WNOHANG) != 0) {
                m_pid = -1;
                const std::string output = ReadAll(m_temp.file("run/output.txt"));
                if (qorvtest::DisplayRefused(output))
                    return;
                FAIL() << "the program ended before its window showed; its output:\n" << output;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        FAIL() << "no window \"Vyn Player\"";
    }

    //! Starts the program and waits for its window; a start that the display refused (the X
    //! server was busy) is tried again.
    void StartAndWait(const std::string &path = std::string()) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            Launch(path);
            WaitForWindow();
            if (m_pid > 0 || HasFatalFailure())
                return;
        }
        FAIL() << "the display refused the program three times";
    }

    //! Waits for the program's end; its exit code, or -1 after `ms`.
    int WaitForExit(int ms) {
        const int code = qorvtest::WaitForExit(m_pid, ms);
        if (code >= 0)
            m_pid = -1;
        return code;
    }

    void ReadGeometry() { m_main = GeometryOf(m_window); }

    //! The editor: the program's other visible window, docked at the main window's right.
    std::string EditorWindow() {
        std::istringstream ids(
            Tool("xdotool", {"search", "--onlyvisible", "--pid", std::to_string(m_pid)}));
        std::string id;
        while (std::getline(ids, id))
            if (id != m_window && GeometryOf(id).x == m_main.x + m_main.width)
                return id;
        return std::string();
    }

    void Xdo(const std::vector<std::string> &args) {
        const qorvtest::ProcessResult result = RunProcess("xdotool", args);
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    //! A click at client coordinates of the main window.
    void Click(Point at, int dx = 5, int dy = 5) {
        Xdo({"mousemove", "--sync", std::to_string(m_main.x + at.x + dx),
             std::to_string(m_main.y + at.y + dy)});
        Xdo({"click", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    //! Keys to the main window.
    void Keys(const std::vector<std::string> &keys) {
        Xdo({"windowfocus", "--sync", m_window});
        std::vector<std::string> args{"key", "--delay", "50"};
        args.insert(args.end(), keys.begin(), keys.end());
        Xdo(args);
    }
    //! Puts the editor in script mode and types `lines` into it.
    void TypeScript(const std::vector<std::string> &lines) {
        Click(Point{m_main.width + kKindButton.x, kKindButton.y});
        const std::string editor = EditorWindow();
        ASSERT_FALSE(editor.empty());
        Xdo({"windowfocus", "--sync", editor});
        Click(Point{m_main.width + kEditorText.x, kEditorText.y});
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i > 0)
                Xdo({"key", "Return"});
            Xdo({"type", "--delay", "10", lines[i]});
        }
    }
    //! Opens the pop-up menu and walks it: `top` items down, into the sub-menu, `item` down
    //! there (1 is its first item), then Return.
    void MenuCommand(int top, int item) {
        Click(kMenu);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::vector<std::string> keys{"key", "--delay", "80"};
        for (int i = 0; i < top; ++i)
            keys.push_back("Down");
        if (item > 0) {
            keys.push_back("Right");
            for (int i = 1; i < item; ++i)
                keys.push_back("Down");
        }
        keys.push_back("Return");
        Xdo(keys);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

    //! The colour of one screen pixel at client coordinates of the main window.
    std::string Pixel(Point at) {
        const std::string shot = m_temp.file("pixel.png");
        Tool("import",
             {"-window", "root", "-crop",
              "1x1+" + std::to_string(m_main.x + at.x) + "+" + std::to_string(m_main.y + at.y),
              shot});
        return Trim(Tool("convert", {shot, "-format", "%[pixel:p{0,0}]", "info:"}));
    }
    //! Waits up to `ms` for the player area to show `colour`.
    bool PlayerShows(const std::string &colour, int ms) {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        do {
            if (Pixel(kPlayerPixel) == colour)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (Clock::now() < until);
        return false;
    }
    //! Pixels that differ between the screen at a main-window place and a slice of an image.
    long Differs(Point at, int width, int height, const std::string &image, int sliceY) {
        const std::string shot = m_temp.file("crop.png");
        const std::string expected = m_temp.file("expected.png");
        Tool("import", {"-window", "root", "-crop",
                        std::to_string(width) + "x" + std::to_string(height) + "+" +
                            std::to_string(m_main.x + at.x) + "+" + std::to_string(m_main.y + at.y),
                        "+repage", shot});
        Tool("convert",
             {image, "-crop",
              std::to_string(width) + "x" + std::to_string(height) + "+0+" + std::to_string(sliceY),
              "+repage", expected});
        const qorvtest::ProcessResult result =
            RunProcess("compare", {"-metric", "AE", shot, expected, "null:"});
        return result.exitCode == 2 ? -1 : std::atol(result.err.c_str());
    }
    std::string SkinImage(const std::string &name) const {
        return m_copy->Folder() + "/Skin/Default(500x375)/" + name;
    }
    //! Whether a button's picture in one of `states` (normal, hover or focus by default)
    //! stands at `at`, within 3 s.
    bool ShowsButton(Point at, const std::string &image, std::vector<int> states = {0, 1, 4}) {
        // A play's end reaches the buttons through the UI timer after the script's last wait:
        // on a loaded machine that takes longer than a frame or two.
        const auto until = Clock::now() + std::chrono::seconds(8);
        do {
            for (int state : states)
                if (Differs(at, kButtonWidth, kButtonHeight, SkinImage(image),
                            state * kButtonHeight) == 0)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } while (Clock::now() < until);
        return false;
    }

    std::string Shown() const { return ReadAll(Dialogs() + "/shown.log"); }
    std::string EngineLog() const { return ReadAll(m_copy->LogPath()); }

    //! Closes with the Exit button, answering No when a typed script is not saved; the exit
    //! code.
    int Exit() {
        std::ofstream(Dialogs() + "/answers", std::ios::binary | std::ios::app) << "No\n";
        Xdo({"mousemove", "--sync", "0", "0"});
        Click(kExit);
        return WaitForExit(10000);
    }

    TempDir m_temp;
    std::unique_ptr<qorvtest::XvfbServer> m_xvfb;
    std::unique_ptr<ProgramCopy> m_copy;
    pid_t m_pid = -1;
    std::string m_window;
    Geometry m_main;
};

const std::vector<std::string> kRedScript{"//! QORV Version 3.0", "cgenv:bgcolor(r=1, g=0, b=0)"};
// The same, still playing for ten seconds.
const std::vector<std::string> kLongRedScript{"//! QORV Version 3.0",
                                              "cgenv:bgcolor(r=1, g=0, b=0)", "wait(time=100)"};

TEST_F(MainWindow, OneSkinnedWindowWithTheEditorAtItsRightAndAnOrderlyEnd) {
    StartAndWait();
    EXPECT_NE(Tool("xprop", {"-id", m_window, "WM_NAME"}).find("= \"Vyn Player\""),
              std::string::npos);
    const std::string size = Trim(Tool("identify", {"-format", "%w %h", SkinImage("back.bmp")}));
    EXPECT_EQ(std::to_string(m_main.width) + " " + std::to_string(m_main.height), size);
    const std::string editor = EditorWindow();
    ASSERT_FALSE(editor.empty());
    const std::string info = Tool("xwininfo", {"-id", editor});
    const std::string mainInfo = Tool("xwininfo", {"-id", m_window});
    const auto field = [](const std::string &text, const std::string &name) {
        const std::size_t at = text.find(name);
        return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + name.size());
    };
    EXPECT_EQ(field(info, "Absolute upper-left X:"),
              field(mainInfo, "Absolute upper-left X:") + field(mainInfo, "Width:"));
    EXPECT_EQ(field(info, "Absolute upper-left Y:"), field(mainInfo, "Absolute upper-left Y:"));

    const auto start = Clock::now();
    EXPECT_EQ(Exit(), 0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    const std::string log = EngineLog();
    const std::size_t ended = log.find("The drawing thread is ended.");
    const std::size_t deleted = log.find("Deleting Vyn core engine.");
    ASSERT_NE(ended, std::string::npos) << log;
    ASSERT_NE(deleted, std::string::npos) << log;
    EXPECT_LT(ended, deleted);
    EXPECT_EQ(Shown(), "");
}

TEST_F(MainWindow, EditShowZeroLeavesTheEditorUnmapped) {
    std::filesystem::create_directories(Home() + "/.config/VynPlayer");
    m_temp.write("home/.config/VynPlayer/VynPlayer.ini", "[EDITOR]\r\nEDIT_SHOW=0\r\n");
    StartAndWait();
    EXPECT_EQ(EditorWindow(), "");
    EXPECT_EQ(Exit(), 0);
}

TEST_F(MainWindow, PlayingAScriptShowsItsBackgroundAndThePauseButton) {
    // Pause where Play stands, as skins place them.
    Copy();
    const std::string def = SkinImage("skin.def");
    std::string text = ReadAll(def);
    const std::size_t at = text.find("PAUSE_BUTTON,52,435");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 19, "PAUSE_BUTTON,10,435");
    std::ofstream(def, std::ios::binary) << text;

    StartAndWait();
    TypeScript(kLongRedScript);
    Click(kPlay);
    EXPECT_TRUE(PlayerShows(kRed, 5000));
    EXPECT_TRUE(ShowsButton(kPlay, "pause.bmp")) << "the Pause picture";
    EXPECT_EQ(Exit(), 0);
}

TEST_F(MainWindow, PlaysWithOpenGlToo) {
    ProgramCopyOptions options;
    options.driverType = 4;
    Copy(options);
    StartAndWait();
    TypeScript(kRedScript);
    Click(kPlay);
    EXPECT_TRUE(PlayerShows(kRed, 5000));
    EXPECT_EQ(Exit(), 0);
    EXPECT_NE(EngineLog().find("OpenGL"), std::string::npos);
}

TEST_F(MainWindow, RightStepsOverAWaitAndEnterEscapeSpaceChangeNothing) {
    StartAndWait();
    TypeScript({"//! QORV Version 3.0", "cgenv:bgcolor(r=1, g=0, b=0)", "wait(time=20)",
                "cgenv:bgcolor(r=0, g=1, b=0)"});
    Click(kPlay);
    ASSERT_TRUE(PlayerShows(kRed, 5000));
    Keys({"Escape", "Return", "space"});
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(Pixel(kPlayerPixel), kRed);
    EXPECT_TRUE(ShowsButton(kPause, "pause.bmp")) << "still playing";
    Keys({"Right"});
    EXPECT_TRUE(PlayerShows(kGreen, 5000));
    EXPECT_EQ(Exit(), 0);
}

TEST_F(MainWindow, StopAndTheEndOfAPlayShowPlayAgainAndRepeatStartsOver) {
    StartAndWait();
    TypeScript({"//! QORV Version 3.0", "cgenv:bgcolor(r=1, g=0, b=0)", "wait(time=2)",
                "cgenv:bgcolor(r=0, g=1, b=0)", "wait(time=2)"});
    Click(kPlay);
    ASSERT_TRUE(PlayerShows(kRed, 5000));
    EXPECT_TRUE(ShowsButton(kPause, "pause.bmp"));
    Click(kStop);
    EXPECT_TRUE(ShowsButton(kPlay, "play.bmp"));

    // To its end: green, then Play comes back.
    Click(kPlay);
    ASSERT_TRUE(PlayerShows(kGreen, 5000));
    Xdo({"mousemove", "--sync", "0", "0"});
    EXPECT_TRUE(ShowsButton(kPlay, "play.bmp"));

    // Repeat (View, fourth item): red and green come twice.
    MenuCommand(2, 4);
    Click(kPlay);
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(PlayerShows(kRed, 5000)) << round;
        EXPECT_TRUE(PlayerShows(kGreen, 5000)) << round;
    }
    EXPECT_EQ(Exit(), 0);
}

TEST_F(MainWindow, AProgressClickAtFortyPercentSeeksThere) {
    // Ten steps of one colour line and one wait line: 20 progress lines. The seek at 0.4 runs
    // the first 8 lines (four steps) unseen; the fifth step's colour shows.
    static const char *const kColours[10] = {
        "r=1, g=0, b=0", "r=0, g=1, b=0", "r=0, g=0, b=1", "r=1, g=1, b=0", "r=0, g=1, b=1",
        "r=1, g=0, b=1", "r=1, g=1, b=1", "r=0, g=0, b=0", "r=1, g=0, b=0", "r=0, g=1, b=0"};
    std::vector<std::string> lines{"//! QORV Version 3.0"};
    for (const char *colour : kColours) {
        lines.push_back(std::string("cgenv:bgcolor(") + colour + ")");
        lines.push_back("wait(time=100)");
    }
    StartAndWait();
    TypeScript(lines);
    Click(kPlay);
    ASSERT_TRUE(PlayerShows(kRed, 5000));
    // The progress track is at x 10, 500 wide, its thumb 12 wide: the thumb travels from 10
    // to 498 and is centred on the pointer, so the pointer at 212 puts it at 206, 40 %.
    Click(Point{212, 414}, 0, 0);
    EXPECT_TRUE(PlayerShows("srgb(0,255,255)", 3000));
    EXPECT_EQ(Exit(), 0);
}

TEST_F(MainWindow, PlayWithAnEmptyEditorTellsThereIsNoScript) {
    StartAndWait();
    Click(kPlay);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_NE(Shown().find(kNotScript), std::string::npos) << Shown();
    EXPECT_EQ(Exit(), 0);
}

TEST_F(MainWindow, APlayTheEngineRefusesIsReportedAndPlayComesBack) {
    // The engine's parser takes any text (an unknown line is logged and skipped), and its
    // video device works here; it refuses a play whose capture cannot start: the scripted
    // dialogs cannot show the capture settings.
    StartAndWait();
    TypeScript(kLongRedScript);
    MenuCommand(3, 1); // Tools: Start capture (Filter selection is disabled for a script)
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_NE(Shown().find(kPlayScript), std::string::npos) << Shown();
    Xdo({"mousemove", "--sync", "0", "0"});
    EXPECT_TRUE(ShowsButton(kPlay, "play.bmp"));
    EXPECT_EQ(Exit(), 0);
}

TEST_F(MainWindow, MuteAndVolumeAreSavedAndComeBack) {
    StartAndWait();
    Click(kMute);
    // The volume track: x 410, 100 wide; its far right end.
    Click(Point{410 + 99, 447}, 0, 0);
    EXPECT_EQ(Exit(), 0);
    const qorvtest::ProcessResult ini =
        RunProcess("iconv", {"-f", "UTF-16LE", "-t", "UTF-8", SettingsPath()});
    EXPECT_NE(ini.out.find("SOUND_MUTE=1"), std::string::npos) << ini.out;
    EXPECT_NE(ini.out.find("SOUND_VOLUME=100"), std::string::npos) << ini.out;

    StartAndWait();
    Xdo({"mousemove", "--sync", "0", "0"});
    EXPECT_TRUE(ShowsButton(kMute, "mute.bmp", {2})) << "Mute on";
    EXPECT_EQ(Exit(), 0);
}

TEST_F(MainWindow, AMissingBackgroundEndsTheProgram) {
    Copy();
    std::filesystem::remove(SkinImage("back.bmp"));
    Launch();
    EXPECT_EQ(WaitForExit(30000), 1);
    // The default skin folder is "Skin\\Default(500x375)" (the log doubles the backslash).
    EXPECT_NE(Shown().find("message\tmain\tVyn Player\tIt failed in loading [" + m_copy->Folder() +
                           "/Skin\\\\Default(500x375)/back.bmp]."),
              std::string::npos)
        << Shown();
}

TEST_F(MainWindow, ASkinFolderWithoutSkinDefFallsBackToTheDefault) {
    std::filesystem::create_directories(Home() + "/.config/VynPlayer");
    const std::string empty = m_temp.file("emptyskin");
    std::filesystem::create_directories(empty);
    m_temp.write("home/.config/VynPlayer/VynPlayer.ini", "[SKIN]\r\nSKIN_PATH=" + empty + "\r\n");
    StartAndWait();
    const std::string shown = Shown();
    EXPECT_NE(shown.find(kSkinData), std::string::npos) << shown;
    EXPECT_NE(shown.find(empty), std::string::npos) << shown;
    EXPECT_EQ(m_main.width, 520);
    EXPECT_EQ(Exit(), 0);
}

TEST_F(MainWindow, AMalformedEngineConfigurationEndsTheProgramWithTheEnginesMessage) {
    ProgramCopyOptions options;
    options.config = "<VynCoreConfig><Item name=\"DriverType\"";
    Copy(options);
    Launch();
    EXPECT_EQ(WaitForExit(30000), 1);
    const std::string shown = Shown();
    EXPECT_NE(shown.find("message\tmain\tVyn Player\tThe exception was generated in "
                         "'ConfigData::SetConfigData"),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("不明なエラーです。"), std::string::npos) << shown;
}

//! A recording opener: appends its arguments to a file, exits with `status`.
std::string Recorder(const TempDir &temp, int status) {
    temp.write("recorder/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> " +
                                        temp.file("recorded.txt") + "\nexit " +
                                        std::to_string(status) + "\n");
    std::filesystem::permissions(temp.file("recorder/xdg-open"), std::filesystem::perms::owner_all);
    return temp.file("recorder");
}

TEST_F(MainWindow, ShowLogHandsTheLogToTheOpener) {
    StartAndWait(Recorder(m_temp, 0));
    MenuCommand(3, 4); // Tools: Filter selection, Start capture, Settings, Show log
    const auto until = Clock::now() + std::chrono::seconds(5);
    while (ReadAll(m_temp.file("recorded.txt")).empty() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Trim(ReadAll(m_temp.file("recorded.txt"))), m_copy->LogPath());
    EXPECT_TRUE(std::filesystem::exists(m_copy->LogPath()));
    EXPECT_EQ(Shown().find(kLogDisplay), std::string::npos);
    EXPECT_EQ(Exit(), 0);
}

TEST_F(MainWindow, AFailingOpenerGivesTheLogDisplayError) {
    StartAndWait(Recorder(m_temp, 1));
    MenuCommand(3, 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_NE(Shown().find(kLogDisplay), std::string::npos) << Shown();
    EXPECT_EQ(Exit(), 0);
}

TEST_F(MainWindow, OnlineOpensOnlyWebAddresses) {
    qorvtest::HttpTestServer server;
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/ok/";
    const struct {
        std::string url;
        bool reaches;
    } cases[] = {{url, true}, {"javascript:x", false}, {"http:///ok/", false}};
    for (const auto &c : cases) {
        std::filesystem::remove(m_temp.file("recorded.txt"));
        std::filesystem::create_directories(Home() + "/.config/VynPlayer");
        m_temp.write("home/.config/VynPlayer/VynPlayer.ini",
                     "[ONLINE]\r\nONLINE_URL=" + c.url + "\r\n");
        StartAndWait(Recorder(m_temp, 0));
        MenuCommand(4, 2); // Help: Help, Online
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_EQ(Trim(ReadAll(m_temp.file("recorded.txt"))), c.reaches ? c.url : "") << c.url;
        EXPECT_EQ(Exit(), 0);
    }
}

TEST_F(MainWindow, ACaptureThroughTheProgramGivesAVideoFile) {
    // The capture settings start; the capturing panel waits for the play's end.
    m_temp.write("dialogs/answers", "Start\nWait\n");
    StartAndWait();
    // A short play: what is checked is the file, not how long the capture runs.
    TypeScript({"//! QORV Version 3.0", "cgenv:bgcolor(r=1, g=0, b=0)", "wait(time=2)",
                "cgenv:bgcolor(r=0, g=1, b=0)", "wait(time=2)"});
    MenuCommand(3, 1); // Tools: Start capture (Filter selection is disabled for a script)
    // The encoded file lands in the output folder, the desktop (here the home folder).
    std::string video;
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (video.empty() && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        for (const auto &entry : std::filesystem::recursive_directory_iterator(Home()))
            if (entry.path().extension() == ".wmv" && entry.file_size() > 0)
                video = entry.path().string();
    }
    ASSERT_FALSE(video.empty()) << Shown();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const qorvtest::ProcessResult probe = RunProcess(
        "ffprobe", {"-v", "error", "-show_entries", "format=format_name:stream=codec_name", "-of",
                    "default=noprint_wrappers=1", video});
    EXPECT_NE(probe.out.find("format_name=asf"), std::string::npos) << probe.out << probe.err;
    EXPECT_NE(probe.out.find("codec_name=wmv2"), std::string::npos) << probe.out;
    EXPECT_EQ(Exit(), 0);
}

TEST_F(MainWindow, StartCaptureWithAnEmptyEditorThenPlayPlays) {
    StartAndWait();
    MenuCommand(3, 2); // Tools: Filter selection, Start capture
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_NE(Shown().find(kNotScript), std::string::npos) << Shown();
    TypeScript(kRedScript);
    Click(kPlay);
    EXPECT_TRUE(PlayerShows(kRed, 5000));
    EXPECT_EQ(Exit(), 0);
}

} // namespace
