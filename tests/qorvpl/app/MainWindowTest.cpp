// The player program itself: each case copies bin/qorvpl into a program folder of its own,
// starts it on a private Xvfb with HOME and the XDG folders in a TempDir and the dialogs
// answered from a script, and drives it from outside: xdotool clicks at skin coordinates and
// keys, xprop/xwininfo for windows, ImageMagick for the screen, the settings file after exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>

#include "HttpTestServer.h"
#include "ProgramSession.h"
#include "RunProcess.h"
#include "SmallFileSystem.h"
#include "TempDir.h"

namespace {

using Point = qorvtest::ProgramSession::Point;
using qorvtest::ProgramCopyOptions;
using qorvtest::ProgramSession;
using qorvtest::ReadAll;
using qorvtest::RunProcess;
using qorvtest::Tool;
using qorvtest::Trim;

// Texts of the program's boxes, in English: the copies run under the English configuration.
const char *const kNotScript = "No FIL script or QORV script has been given.";
const char *const kLogDisplay = "The log could not be shown.";
const char *const kPlayScript = "The script could not be played. See the log.";
const char *const kSkinData = "The skin data given was not found.";

// The Default skin's places (skin.def, written by the skin generator).
constexpr Point kPlay = ProgramSession::kPlay;
constexpr Point kPause = ProgramSession::kPause;
constexpr Point kStop = ProgramSession::kStop;
constexpr Point kMute = ProgramSession::kMute;
constexpr Point kPlayerPixel = ProgramSession::kPlayerPixel;
const int kButtonWidth = 36, kButtonHeight = 24;

const std::string kRed = "srgb(255,0,0)";
const std::string kGreen = "srgb(0,255,0)";

class MainWindow : public qorvtest::ProgramRun {
protected:
    //! Keys to the main window.
    void Keys(const std::vector<std::string> &keys) {
        S().Xdo({"windowfocus", "--sync", S().Window()});
        S().Keys(keys, 50);
    }
    //! Puts the editor in script mode and types `lines` into it.
    void TypeScript(const std::vector<std::string> &lines) { ASSERT_TRUE(S().TypeScript(lines)); }
    std::string SkinImage(const std::string &name) {
        return S().Copy().Folder() + "/Skin/Default(500x375)/" + name;
    }
    //! Whether a button's picture in one of `states` (normal, hover or focus by default)
    //! stands at `at`. A play's end reaches the buttons through the UI timer after the
    //! script's last wait, some frames later.
    bool ShowsButton(Point at, const std::string &image, std::vector<int> states = {0, 1, 4},
                     int ms = qorvtest::kProgramWaitMs) {
        return S().WaitFor(
            [&] {
                for (int state : states)
                    if (S().Differs(at, kButtonWidth, kButtonHeight, SkinImage(image),
                                    state * kButtonHeight) == 0)
                        return true;
                return false;
            },
            ms);
    }
    std::string Shown() { return S().Shown(); }
    //! Steps over the script's waits with Right until `shown` holds. Each Right cuts the
    //! running wait to a tenth of its length, counted from its start, so three end a wait of
    //! 1000 s after one second. A round that came before its wait began is lost, and the next
    //! one counts; rounds are far apart, so a colour that shows is not stepped over unseen.
    bool StepUntil(const std::function<bool()> &shown) {
        for (int round = 0; round < 4; ++round) {
            Keys({"Right", "Right", "Right"});
            if (S().WaitFor(shown, 30000))
                return true;
        }
        return false;
    }
    bool StepTo(const std::string &colour) {
        return StepUntil([&] { return S().Pixel(kPlayerPixel) == colour; });
    }
};

const std::vector<std::string> kRedScript{"//! QORV Version 3.0", "cgenv:bgcolor(r=1, g=0, b=0)"};
// The same, still playing for ten seconds.
const std::vector<std::string> kLongRedScript{"//! QORV Version 3.0",
                                              "cgenv:bgcolor(r=1, g=0, b=0)", "wait(time=100)"};

TEST_F(MainWindow, OneSkinnedWindowWithTheEditorAtItsRightAndAnOrderlyEnd) {
    StartAndWait();
    EXPECT_NE(Tool("xprop", {"-id", S().Window(), "WM_NAME"}).find("= \"Vyn Player\""),
              std::string::npos);
    const std::string size = Trim(Tool("identify", {"-format", "%w %h", SkinImage("back.bmp")}));
    EXPECT_EQ(std::to_string(S().Main().width) + " " + std::to_string(S().Main().height), size);
    const std::string editor = S().WaitForEditorWindow();
    ASSERT_FALSE(editor.empty());
    const std::string info = Tool("xwininfo", {"-id", editor});
    const std::string mainInfo = Tool("xwininfo", {"-id", S().Window()});
    const auto field = [](const std::string &text, const std::string &name) {
        const std::size_t at = text.find(name);
        return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + name.size());
    };
    EXPECT_EQ(field(info, "Absolute upper-left X:"),
              field(mainInfo, "Absolute upper-left X:") + field(mainInfo, "Width:"));
    EXPECT_EQ(field(info, "Absolute upper-left Y:"), field(mainInfo, "Absolute upper-left Y:"));

    EXPECT_EQ(S().Exit(), 0);
    const std::string log = S().EngineLog();
    const std::size_t ended = log.find("The drawing thread is ended.");
    const std::size_t deleted = log.find("Deleting Vyn core engine.");
    ASSERT_NE(ended, std::string::npos) << log;
    ASSERT_NE(deleted, std::string::npos) << log;
    EXPECT_LT(ended, deleted);
    EXPECT_EQ(Shown(), "");
}

TEST_F(MainWindow, EditShowZeroLeavesTheEditorUnmapped) {
    Temp().write("home/.config/VynPlayer/VynPlayer.ini", "[EDITOR]\r\nEDIT_SHOW=0\r\n");
    StartAndWait();
    EXPECT_EQ(S().EditorWindow(), "");
    EXPECT_EQ(S().Exit(), 0);
}

TEST_F(MainWindow, PlayingAScriptShowsItsBackgroundAndThePauseButton) {
    // Pause where Play stands, as skins place them.
    S().Copy();
    const std::string def = SkinImage("skin.def");
    std::string text = ReadAll(def);
    const std::size_t at = text.find("PAUSE_BUTTON,52,435");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 19, "PAUSE_BUTTON,10,435");
    std::ofstream(def, std::ios::binary) << text;

    StartAndWait();
    TypeScript(kLongRedScript);
    S().Click(kPlay);
    EXPECT_TRUE(S().PlayerShows(kRed));
    EXPECT_TRUE(ShowsButton(kPlay, "pause.bmp")) << "the Pause picture";
    EXPECT_EQ(S().Exit(), 0);
}

TEST_F(MainWindow, PlaysWithOpenGlToo) {
    ProgramCopyOptions options;
    options.driverType = 4;
    S().Copy(options);
    StartAndWait();
    TypeScript(kRedScript);
    S().Click(kPlay);
    EXPECT_TRUE(S().PlayerShows(kRed));
    EXPECT_EQ(S().Exit(), 0);
    EXPECT_NE(S().EngineLog().find("OpenGL"), std::string::npos);
}

TEST_F(MainWindow, RightStepsOverAWaitAndEnterEscapeSpaceChangeNothing) {
    StartAndWait();
    // A wait that no test outlasts (the longest a line may wait): only Right ends it.
    TypeScript({"//! QORV Version 3.0", "cgenv:bgcolor(r=1, g=0, b=0)", "wait(time=600)",
                "cgenv:bgcolor(r=0, g=1, b=0)"});
    S().Click(kPlay);
    ASSERT_TRUE(S().PlayerShows(kRed));
    Keys({"Escape", "Return", "space"});
    // The program takes its input in order: once the Mute click after the keys shows, they
    // have been handled.
    S().Click(kMute);
    S().MoveTo(0, 0);
    ASSERT_TRUE(ShowsButton(kMute, "mute.bmp", {2})) << "Mute on";
    EXPECT_EQ(S().Pixel(kPlayerPixel), kRed);
    EXPECT_TRUE(ShowsButton(kPause, "pause.bmp")) << "still playing";
    EXPECT_TRUE(StepTo(kGreen));
    EXPECT_EQ(S().Exit(), 0);
}

TEST_F(MainWindow, StopAndTheEndOfAPlayShowPlayAgainAndRepeatStartsOver) {
    StartAndWait();
    // Each colour stays until Right steps over its wait, so it is read from the screen (and
    // the Pause picture while it plays) however busy the machine.
    TypeScript({"//! QORV Version 3.0", "cgenv:bgcolor(r=1, g=0, b=0)", "wait(time=600)",
                "cgenv:bgcolor(r=0, g=1, b=0)", "wait(time=600)"});
    S().Click(kPlay);
    ASSERT_TRUE(S().PlayerShows(kRed));
    EXPECT_TRUE(ShowsButton(kPause, "pause.bmp"));
    S().Click(kStop);
    EXPECT_TRUE(ShowsButton(kPlay, "play.bmp"));

    // To its end: green, then Play comes back.
    S().Click(kPlay);
    ASSERT_TRUE(ShowsButton(kPause, "pause.bmp"));
    S().MoveTo(0, 0);
    ASSERT_TRUE(StepTo(kGreen));
    EXPECT_TRUE(StepUntil([&] { return ShowsButton(kPlay, "play.bmp", {0, 1, 4}, 0); }));

    // Repeat (View, fourth item): red and green come twice.
    S().MenuCommand(2, 4);
    S().Click(kPlay);
    ASSERT_TRUE(S().PlayerShows(kRed));
    S().MoveTo(0, 0);
    EXPECT_TRUE(StepTo(kGreen));
    EXPECT_TRUE(StepTo(kRed)) << "started over";
    EXPECT_TRUE(StepTo(kGreen));
    EXPECT_EQ(S().Exit(), 0);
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
    S().Click(kPlay);
    ASSERT_TRUE(S().PlayerShows(kRed));
    // The progress track is at x 10, 500 wide, its thumb 12 wide: the thumb travels from 10
    // to 498 and is centred on the pointer, so the pointer at 212 puts it at 206, 40 %.
    S().Click(Point{212, 414}, 0, 0);
    // Without the seek that colour would come only after 40 s.
    EXPECT_TRUE(S().PlayerShows("srgb(0,255,255)", 30000));
    EXPECT_EQ(S().Exit(), 0);
}

TEST_F(MainWindow, PlayWithAnEmptyEditorTellsThereIsNoScript) {
    StartAndWait();
    S().Click(kPlay);
    EXPECT_TRUE(S().ShownHas(kNotScript)) << Shown();
    EXPECT_EQ(S().Exit(), 0);
}

TEST_F(MainWindow, APlayTheEngineRefusesIsReportedAndPlayComesBack) {
    // The engine's parser takes any text (an unknown line is logged and skipped), and its
    // video device works here; it refuses a play whose capture cannot start: the scripted
    // dialogs cannot show the capture settings.
    StartAndWait();
    TypeScript(kLongRedScript);
    S().MenuCommand(3, 1); // Tools: Start capture (Filter selection is disabled for a script)
    EXPECT_TRUE(S().ShownHas(kPlayScript)) << Shown();
    S().MoveTo(0, 0);
    EXPECT_TRUE(ShowsButton(kPlay, "play.bmp"));
    EXPECT_EQ(S().Exit(), 0);
}

TEST_F(MainWindow, MuteAndVolumeAreSavedAndComeBack) {
    StartAndWait();
    S().Click(kMute);
    // The volume track: x 410, 100 wide; its far right end.
    S().Click(Point{410 + 99, 447}, 0, 0);
    EXPECT_EQ(S().Exit(), 0);
    const qorvtest::ProcessResult ini =
        RunProcess("iconv", {"-f", "UTF-16LE", "-t", "UTF-8", S().SettingsPath()});
    EXPECT_NE(ini.out.find("SOUND_MUTE=1"), std::string::npos) << ini.out;
    EXPECT_NE(ini.out.find("SOUND_VOLUME=100"), std::string::npos) << ini.out;

    StartAndWait();
    S().MoveTo(0, 0);
    EXPECT_TRUE(ShowsButton(kMute, "mute.bmp", {2})) << "Mute on";
    EXPECT_EQ(S().Exit(), 0);
}

TEST_F(MainWindow, AMissingBackgroundEndsTheProgram) {
    S().Copy();
    std::filesystem::remove(SkinImage("back.bmp"));
    S().Launch();
    EXPECT_EQ(S().WaitForExit(), 1);
    // The default skin folder is "Skin\\Default(500x375)" (the log doubles the backslash).
    EXPECT_NE(Shown().find("message\tmain\tVyn Player\tIt failed in loading [" +
                           S().Copy().Folder() + "/Skin\\\\Default(500x375)/back.bmp]."),
              std::string::npos)
        << Shown();
}

TEST_F(MainWindow, ASkinFolderWithoutSkinDefFallsBackToTheDefault) {
    const std::string empty = Temp().file("emptyskin");
    std::filesystem::create_directories(empty);
    Temp().write("home/.config/VynPlayer/VynPlayer.ini", "[SKIN]\r\nSKIN_PATH=" + empty + "\r\n");
    StartAndWait();
    const std::string shown = Shown();
    EXPECT_NE(shown.find(kSkinData), std::string::npos) << shown;
    EXPECT_NE(shown.find(empty), std::string::npos) << shown;
    EXPECT_EQ(S().Main().width, 520);
    EXPECT_EQ(S().Exit(), 0);
}

// A read-only home: the one notice of what could not be written is an ordinary box of the
// program's own, and Return closes it, whether the keyboard is at the box as it came or at the
// main window behind it; the program then goes on.
TEST_F(MainWindow, TheReadOnlyHomeNoticeClosesWithReturn) {
    const std::string home = S().Home();
    if (!qorvtest::MountSmallFileSystem(home, false)) {
        GTEST_SKIP() << "no private mounts here (they need root)";
    }
    struct Unmount {
        std::string home;
        ~Unmount() {
            qorvtest::UnmountSmallFileSystem(home + "/.runtime");
            qorvtest::UnmountSmallFileSystem(home);
        }
    } unmount{home};
    // The socket folder stays writable inside the read-only home: a start needs it.
    ASSERT_EQ(mkdir((home + "/.runtime").c_str(), 0700), 0);
    ASSERT_EQ(mount("tmpfs", (home + "/.runtime").c_str(), "tmpfs", 0, "size=64k,mode=0700"), 0);
    ASSERT_EQ(mount("tmpfs", home.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0);

    // The box: the program's window that stands for another (its owner) as a dialog; the
    // main window and the editor are not such.
    const auto isBox = [](const std::string &id) {
        const std::string props =
            Tool("xprop", {"-id", id, "WM_TRANSIENT_FOR", "_NET_WM_WINDOW_TYPE"});
        return props.find("window id #") != std::string::npos &&
               props.find("_NET_WM_WINDOW_TYPE_DIALOG") != std::string::npos;
    };
    const std::string notice = "Nothing can be written in the folder \"" + home +
                               "/.config/VynPlayer\" (Read-only file system); the player goes "
                               "on without saving there.";
    S().UseOwnDialogs();
    for (const bool atTheMainWindow : {false, true}) {
        SCOPED_TRACE(atTheMainWindow ? "keyboard at the main window" : "keyboard at the box");
        S().Launch();
        std::string box;
        ASSERT_TRUE(S().WaitFor([&] {
            for (const std::string &id : S().Windows())
                if (isBox(id))
                    box = id;
            return !box.empty();
        })) << S().Describe();
        EXPECT_NE(S().EngineLog().find("qorvpl: " + notice), std::string::npos) << S().EngineLog();
        if (atTheMainWindow) {
            for (const std::string &id : S().Windows())
                if (Tool("xprop", {"-id", id, "WM_TRANSIENT_FOR"}).find("not found") !=
                    std::string::npos)
                    S().Xdo({"windowfocus", "--sync", id});
        }
        S().Keys({"Return"});
        EXPECT_TRUE(S().WaitFor(
            [&] {
                const std::vector<std::string> windows = S().Windows();
                return std::find(windows.begin(), windows.end(), box) == windows.end();
            },
            20000))
            << "the box stayed after Return: " << S().Describe();
        ASSERT_TRUE(S().WaitForWindow()) << S().Failure();
        EXPECT_EQ(S().Exit(), 0);
    }
}

// A configuration file that is not well-formed ends the program with status 1 and a box that
// names the file, the line and the cause, after the same line went to the log (in the current
// folder: the log's own was in the file). VynConfig.xml holds the language, so its box is
// Japanese; Fonts.xml is told in the language VynConfig.xml gave (English in the copies).
TEST_F(MainWindow, AMalformedEngineConfigurationEndsTheProgramWithTheEnginesMessage) {
    S().Copy();
    const std::string folder = S().Copy().Folder();
    const struct {
        const char *file;
        const char *text;
        std::string told;
    } cases[] = {
        {"Fonts.xml", "<Fonts>\n<FontInfo Name='IPAGothic'>\n</FontList>\n",
         "XmlParser: Configuration file [" + folder +
             "/Fonts.xml] cannot be read as XML at line 3: an end tag does not match the element "
             "it closes (expected end of tag 'FontInfo')."},
        {"VynConfig.xml", "<VynCoreConfig><Item name=\"DriverType\"",
         "XmlParser: 設定ファイル[" + folder +
             "/VynConfig.xml]の 1 行目が XML として読めません: XML の書き方が正しくありません"
             "（whitespace expected）。"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        S().ResetDialogs();
        Temp().write("prog/" + std::string(c.file), c.text);
        S().Launch();
        EXPECT_EQ(S().WaitForExit(), 1);
        const std::string shown = Shown();
        EXPECT_NE(shown.find("message\tmain\tVyn Player\t" + c.told), std::string::npos) << shown;
        EXPECT_EQ(shown.find("不明なエラーです。"), std::string::npos) << shown;
        // The log is Shift-JIS.
        const qorvtest::ProcessResult logged =
            RunProcess("iconv", {"-f", "CP932", "-t", "UTF-8"},
                       {"", {}, {}, ReadAll(Temp().file("run/VynPlayer.log"))});
        EXPECT_NE(logged.out.find(c.told), std::string::npos) << logged.out << logged.err;
    }
}

// The log shows in the program's own window, titled with its path, whether the desktop has a
// program for text (an opener that succeeds) or none (one that fails); nothing is handed to it.
TEST_F(MainWindow, ShowLogShowsTheLogInTheProgramsOwnWindowWithOrWithoutADesktop) {
    for (const int opener : {0, 1}) {
        SCOPED_TRACE(opener);
        std::filesystem::remove(S().RecordedPath());
        S().ResetDialogs();
        S().RecordOpener(opener);
        StartAndWait();
        S().MenuCommand(3, 4); // Tools: Filter selection, Start capture, Settings, Show log
        EXPECT_TRUE(S().WaitFor([&] { return !S().WindowsTitled(S().Copy().LogPath()).empty(); }))
            << Shown();
        EXPECT_EQ(S().Recorded(), "");
        EXPECT_EQ(Shown().find(kLogDisplay), std::string::npos) << Shown();
        EXPECT_EQ(S().Exit(), 0);
    }
}

TEST_F(MainWindow, OnlineOpensOnlyWebAddresses) {
    qorvtest::HttpTestServer server;
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/ok/";
    const struct {
        std::string url;
        bool reaches;
    } cases[] = {{url, true}, {"javascript:x", false}, {"http:///ok/", false}};
    for (const auto &c : cases) {
        std::filesystem::remove(S().RecordedPath());
        Temp().write("home/.config/VynPlayer/VynPlayer.ini",
                     "[ONLINE]\r\nONLINE_URL=" + c.url + "\r\n");
        S().RecordOpener(0);
        StartAndWait();
        S().MenuCommand(4, 2); // Help: Help, Online
        // Refused, the command says so in the log.
        EXPECT_TRUE(S().WaitFor([&] {
            return c.reaches ? !S().Recorded().empty()
                             : S().EngineLog().find("The online address is no web address") !=
                                   std::string::npos;
        })) << c.url
            << "\n"
            << S().EngineLog();
        EXPECT_EQ(Trim(S().Recorded()), c.reaches ? c.url : "") << c.url;
        EXPECT_EQ(S().Exit(), 0);
    }
}

TEST_F(MainWindow, ACaptureThroughTheProgramGivesAVideoFile) {
    // The capture settings start; the capturing panel waits for the play's end.
    S().Answers("Start\nWait\n");
    StartAndWait();
    // A short play: what is checked is the file, not how long the capture runs.
    TypeScript({"//! QORV Version 3.0", "cgenv:bgcolor(r=1, g=0, b=0)", "wait(time=2)",
                "cgenv:bgcolor(r=0, g=1, b=0)", "wait(time=2)"});
    S().MenuCommand(3, 1); // Tools: Start capture (Filter selection is disabled for a script)
    // The encoded file lands in the output folder, the desktop (here the home folder).
    // The file grows while it is encoded: read it until it reads whole (a hang guard only).
    std::string video;
    qorvtest::ProcessResult probe;
    const auto read = [&] {
        for (const auto &entry : std::filesystem::recursive_directory_iterator(S().Home()))
            if (entry.path().extension() == ".wmv" && entry.file_size() > 0)
                video = entry.path().string();
        if (video.empty())
            return false;
        probe = RunProcess("ffprobe",
                           {"-v", "error", "-show_entries", "format=format_name:stream=codec_name",
                            "-of", "default=noprint_wrappers=1", video});
        return probe.out.find("codec_name=wmv2") != std::string::npos;
    };
    S().WaitFor(read, 300000);
    ASSERT_FALSE(video.empty()) << Shown();
    EXPECT_NE(probe.out.find("format_name=asf"), std::string::npos) << probe.out << probe.err;
    EXPECT_NE(probe.out.find("codec_name=wmv2"), std::string::npos) << probe.out;
    EXPECT_EQ(S().Exit(), 0);
}

TEST_F(MainWindow, StartCaptureWithAnEmptyEditorThenPlayPlays) {
    StartAndWait();
    S().MenuCommand(3, 2); // Tools: Filter selection, Start capture
    EXPECT_TRUE(S().ShownHas(kNotScript)) << Shown();
    TypeScript(kRedScript);
    S().Click(kPlay);
    EXPECT_TRUE(S().PlayerShows(kRed));
    EXPECT_EQ(S().Exit(), 0);
}

} // namespace
