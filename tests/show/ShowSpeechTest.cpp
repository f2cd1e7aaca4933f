// Speech in the shows: a capture of the play through qorv-trace (Burning's on a private Xvfb,
// the shipped configuration's voices, sound on the stepped clock) holds sound above -40 dB
// in every talk's time window, taken from the same play's trace of the characters' talk
// state, and none before the first talk. show.qorv3 speaks through eSpeak NG; the Japanese
// FIL text through Open JTalk with the shipped voice. On the stepped clock
// the windows are the same frames in every run, however busy the machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "BinDir.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "TraceRun.h"
#include "XvfbServer.h"

namespace {

constexpr double kSecondsPerFrame = 0.04;
// -40 dB of full scale.
constexpr double kSpeechFloor = 0.01;

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

//! The configuration the player ships with.
std::string ShippedConfigPath() {
    return qorvtest::TestsDir() + "/../lib/foundation/data/VynConfig.xml";
}

struct Window {
    int first = 0, last = 0; //!< frames, both included
};

//! The stretches in which some character talks, from the trace's character watches.
std::vector<Window> TalkWindows(const std::string &out) {
    std::vector<Window> windows;
    std::istringstream lines(out);
    std::string line;
    const std::regex frameLine("^(\\d+) ");
    int frame = 0;
    std::map<int, bool> talking;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, m, frameLine)) {
            frame = std::stoi(m[1]);
        } else if (line.rfind("  character:", 0) == 0 &&
                   line.find(",talk:1,") != std::string::npos) {
            talking[frame] = true;
        }
    }
    for (const auto &entry : talking) {
        if (!windows.empty() && windows.back().last == entry.first - 1) {
            windows.back().last = entry.first;
        } else {
            windows.push_back({entry.first, entry.first});
        }
    }
    return windows;
}

//! The first frame the trace rendered: the capture's first frame, time 0 of its sound.
int FirstRendered(const std::string &out) {
    std::smatch m;
    if (std::regex_search(out, m, std::regex("(^|\n)(\\d+) rendered "))) {
        return std::stoi(m[2]);
    }
    ADD_FAILURE() << "no frame rendered";
    return 1;
}

//! The loudest sample (0 to 1) of `seconds` of the capture's sound from `start`.
double Loudest(const std::string &wav, double start, double seconds) {
    const qorvtest::ProcessResult stat = qorvtest::RunProcess(
        "sox", {wav, "-n", "trim", std::to_string(start), std::to_string(seconds), "stat"});
    std::smatch m;
    if (!std::regex_search(stat.err, m, std::regex("Maximum amplitude:\\s+([-0-9.]+)"))) {
        ADD_FAILURE() << "sox gives no amplitude: " << stat.err;
        return 0.0;
    }
    return std::stod(m[1]);
}

//! When the first packet of the file's stream `kind` ("v" or "a") plays, in seconds.
double StreamStart(const std::string &video, const std::string &kind) {
    const qorvtest::ProcessResult probe = qorvtest::RunProcess(
        "ffprobe", {"-v", "error", "-select_streams", kind + ":0", "-show_entries",
                    "stream=start_time", "-of", "default=noprint_wrappers=1:nokey=1", video});
    std::smatch m;
    if (probe.exitCode != 0 || !std::regex_search(probe.out, m, std::regex("^([-0-9.]+)"))) {
        ADD_FAILURE() << "ffprobe gives no start for " << kind << ": " << probe.out << probe.err;
        return 0.0;
    }
    return std::stod(m[1]);
}

//! Plays `script` with a capture and checks the sound of every talk window.
void CaptureAndCheck(const std::string &name, const std::string &script, const std::string &config,
                     int frames, std::size_t talks) {
    qorvtest::TempDir work;
    // In the test's own folder: runs side by side never share a video.
    const std::string out = work.path() + "/" + name;
    std::filesystem::create_directories(out);
    scenetest::TraceOptions options;
    options.driver = "burning";
    options.width = 160;
    options.height = 120;
    options.frames = frames;
    options.msPerFrame = "40";
    options.watches = {"character:A", "character:B"};
    const std::string encoding = work.path() + "/encoding";
    std::filesystem::create_directories(encoding);
    options.extra = {"--sound-clock", "--config", config, "--capture", encoding, out};
    const scenetest::TraceResult run = scenetest::TraceRun(script, options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_NE(run.out.find("encoding=0xA"), std::string::npos) << "the capture was not encoded";
    std::string video;
    for (const auto &entry : std::filesystem::directory_iterator(out)) {
        if (entry.path().extension() == ".wmv") {
            video = entry.path().string();
        }
    }
    ASSERT_FALSE(video.empty()) << "no video in " << out;
    const std::string wav = out + "/sound.wav";
    const qorvtest::ProcessResult extract = qorvtest::RunProcess(
        "ffmpeg", {"-v", "error", "-y", "-i", video, "-map", "0:a:0", "-ac", "1", "-af",
                   "aresample=first_pts=0", wav});
    ASSERT_EQ(extract.exitCode, 0) << extract.err;

    const std::vector<Window> windows = TalkWindows(run.out);
    ASSERT_EQ(windows.size(), talks) << name << ": talks in the trace";
    // The sound is taken on the same stepped clock as the frames, from the first frame
    // captured on. The sound is extracted on the file's own timeline (the decoder's first
    // samples come late, and a plain extraction would move everything early by that), where
    // the first frame shows at the start of the video stream, after the sound codec's delay.
    const int first = FirstRendered(run.out);
    const double shown = StreamStart(video, "v");
    const auto secondOf = [&](int frame) { return (frame - first) * kSecondsPerFrame + shown; };
    for (const Window &w : windows) {
        const double start = secondOf(w.first);
        const double length = (w.last - w.first + 1) * kSecondsPerFrame;
        const double loudest = Loudest(wav, start, length);
        std::cerr << "window " << w.first << "-" << w.last << " " << loudest << "\n";
        EXPECT_GE(loudest, kSpeechFloor)
            << name << ": no speech in the talk of frames " << w.first << "-" << w.last << " ("
            << start << " s, " << length << " s long), the loudest sample " << loudest;
    }
    // Between talks nothing speaks: no speech is heard after its talk ended. The frame on
    // each side is left out, where the sound codec's blocks smear the edge of a word.
    for (std::size_t i = 1; i < windows.size(); ++i) {
        const int from = windows[i - 1].last + 2;
        const int to = windows[i].first - 2;
        if (to - from < 2) {
            continue;
        }
        const double between = Loudest(wav, secondOf(from), (to - from + 1) * kSecondsPerFrame);
        EXPECT_LT(between, kSpeechFloor)
            << name << ": sound between the talks, frames " << from << "-" << to;
    }
    // Before the first talk (the title) nothing speaks: the measure can tell silence. The
    // stretch stops two frames short of the talk.
    const double before = Loudest(wav, 0.0, secondOf(windows.front().first - 2));
    EXPECT_LT(before, kSpeechFloor) << name << ": sound before the first talk";
}

class ShowSpeech : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new qorvtest::XvfbServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    static qorvtest::XvfbServer *server_;
};
qorvtest::XvfbServer *ShowSpeech::server_ = nullptr;

TEST_F(ShowSpeech, TheDemoSpeaksInEveryTalk) {
    ASSERT_TRUE(server_->ok()) << server_->error();
    const std::string script =
        ReadFile(qorvtest::BinDir() + "/Datafiles/samples/scripts/show.qorv3");
    ASSERT_FALSE(script.empty());
    CaptureAndCheck("show", script, ShippedConfigPath(), 1000, 6);
}

//! The shipped configuration written into `folder`, its voice file named by the absolute
//! path of the one the build puts beside the programs: qorv-trace plays in a folder of its
//! own, where the relative path would name nothing. Empty when the voice is missing.
std::string ConfigWithShippedVoice(qorvtest::TempDir &folder) {
    const std::string voice = qorvtest::BinDir() + "/voice/default.htsvoice";
    if (!std::filesystem::is_regular_file(voice)) {
        ADD_FAILURE() << "no voice at " << voice;
        return std::string();
    }
    std::string config = ReadFile(ShippedConfigPath());
    const std::string item = "voice/default.htsvoice";
    const std::size_t at = config.find(item);
    if (at == std::string::npos) {
        ADD_FAILURE() << "the shipped configuration names no voice file";
        return std::string();
    }
    config.replace(at, item.size(), std::filesystem::canonical(voice).string());
    return folder.write("VynConfig.xml", config);
}

//! A FIL text of tests/show/data converted with the shipped plug-in and default staging.
std::string ConvertedFil(qorvtest::TempDir &folder, const std::string &name) {
    const std::string plugins = qorvtest::BinDir() + "/plugins/filter/Plover";
    const std::string converted = folder.file(name + ".qorv3");
    const qorvtest::ProcessResult convert = qorvtest::RunProcess(
        qorvtest::BinDir() + "/plover-convert",
        {"--plugin", plugins + "/libPlover.so", "--fil", plugins + "/defaultFil.fil", "--in",
         qorvtest::TestsDir() + "/show/data/" + name + ".fis", "--out", converted});
    EXPECT_EQ(convert.exitCode, 0) << convert.err;
    return ReadFile(converted);
}

TEST_F(ShowSpeech, AJapaneseFilTextSpeaksThroughOpenJTalk) {
    ASSERT_TRUE(server_->ok()) << server_->error();
    qorvtest::TempDir folder;
    const std::string configPath = ConfigWithShippedVoice(folder);
    ASSERT_FALSE(configPath.empty());
    CaptureAndCheck("talk-ja", ConvertedFil(folder, "talk-ja"), configPath, 1500, 4);
}

// The FIL texts give no voice direction: the default staging casts A with a man's voice and B
// with a woman's, in the language of the text. Every frame in which a character talks, its
// voice speaks with the engine of that language.
TEST_F(ShowSpeech, AFilTextWithoutVoiceDirectionsSpeaksItsOwnLanguage) {
    ASSERT_TRUE(server_->ok()) << server_->error();
    struct Case {
        const char *fil;
        const char *engine;
        const char *typeA;
        const char *typeB;
    };
    const Case cases[] = {
        {"talk-ja", "openjtalk", "man_ja", "woman_ja"},
        {"talk-en", "sapi5", "man_en", "woman_en"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fil);
        qorvtest::TempDir folder;
        const std::string configPath = ConfigWithShippedVoice(folder);
        ASSERT_FALSE(configPath.empty());
        const std::string script = ConvertedFil(folder, c.fil);
        ASSERT_FALSE(script.empty());
        const std::string log = folder.file("play.log");
        scenetest::TraceOptions options;
        options.driver = "null";
        options.width = 160;
        options.height = 120;
        options.frames = 1500;
        options.msPerFrame = "40";
        options.watches = {"voice:A", "voice:B"};
        options.extra = {"--sound-clock", "--config", configPath, "--log", log};
        const scenetest::TraceResult run = scenetest::TraceRun(script, options);
        ASSERT_EQ(run.exitCode, 0) << run.err;

        // Frames of talk by character, and the engines heard in them.
        std::map<std::string, int> talkFrames;
        std::map<std::string, std::map<std::string, int>> engines;
        const std::regex watch("^  voice:([AB]) engine=(\\S+) talk=(\\d)");
        std::istringstream lines(run.out);
        std::string line;
        std::smatch m;
        while (std::getline(lines, line)) {
            if (std::regex_search(line, m, watch) && m[3] == "1") {
                ++talkFrames[m[1]];
                ++engines[m[1]][m[2]];
            }
        }
        for (const char *who : {"A", "B"}) {
            EXPECT_GT(talkFrames[who], 10) << who << " never talked";
            EXPECT_EQ(engines[who][c.engine], talkFrames[who])
                << who << " talked with another engine than " << c.engine;
        }
        const std::string played = ReadFile(log);
        for (const char *type : {c.typeA, c.typeB}) {
            const std::string chosen = std::string("Voice Type = [") + type +
                                       "], Voice synthesis engine name = [" + c.engine + "]";
            EXPECT_NE(played.find(chosen), std::string::npos) << "no line: " << chosen;
        }
    }
}

} // namespace
