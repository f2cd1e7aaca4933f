// A capture end to end: a player with Burning's Video or OpenGL under a private Xvfb plays a 3 s
// script with a background colour change and a 440 Hz sound, and the video that stop encodes
// is read by ffprobe, ffmpeg, sox and ImageMagick. The engine's clock is stepped 1/60 s a drawn
// frame and the sound goes to the null output on that clock, so the frames and the sound that
// the capture takes do not depend on how fast the machine draws.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include "CaptureTestSupport.h"
#include "PlayerLogSupport.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "XvfbServer.h"
#include "capture/CToWMV.h"
#include "platform/Clock.h"
#include "platform/FolderListing.h"
#include "platform/audio/NullOutput.h"
#include "platform/audio/SoundDevice.h"

namespace {

using qorv::QorvPlayer;

constexpr std::uint64_t kClockStart = 1000000;
std::atomic<std::uint64_t> g_now{kClockStart};
std::uint64_t SteppedNow() {
    return g_now.load();
}

std::wstring Wide(const std::string &text) {
    return std::wstring(text.begin(), text.end());
}

std::string Script(const std::string &name) {
    return std::string(QORV_PLAYER_SCRIPTS) + "/" + name;
}

struct Rgb {
    int r = -1, g = -1, b = -1;
};

Rgb PixelOf(const std::string &file, int x, int y) {
    const std::string at = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
    const std::string format = "%[fx:int(255*" + at + ".r+0.5)] %[fx:int(255*" + at +
                               ".g+0.5)] %[fx:int(255*" + at + ".b+0.5)]";
    const qorvtest::ProcessResult result =
        qorvtest::RunProcess("convert", {file, "-format", format, "info:"});
    Rgb rgb;
    if (result.exitCode == 0) {
        std::sscanf(result.out.c_str(), "%d %d %d", &rgb.r, &rgb.g, &rgb.b);
    }
    return rgb;
}

void ExpectColour(const Rgb &rgb, int r, int g, int b, const std::string &what) {
    EXPECT_NEAR(rgb.r, r, 24) << what;
    EXPECT_NEAR(rgb.g, g, 24) << what;
    EXPECT_NEAR(rgb.b, b, 24) << what;
}

//! ffprobe's flat output as a map ("streams.stream.0.codec_name" -> "wmav2", quotes removed).
std::map<std::string, std::string> Probe(const std::string &file) {
    const qorvtest::ProcessResult result = qorvtest::RunProcess(
        "ffprobe",
        {"-v", "error", "-count_frames", "-show_entries",
         "stream=codec_type,codec_name,width,height,nb_read_frames,sample_rate,"
         "channels:format=format_name,duration",
         "-of", "flat", file},
        qorvtest::ProcessOptions{"", {}, {}, "", 120000});
    std::map<std::string, std::string> values;
    std::istringstream lines(result.out);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        std::string value = line.substr(equals + 1);
        if (value.size() >= 2 && value.front() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        values[line.substr(0, equals)] = value;
    }
    return values;
}

//! The probe's values of the stream of one codec type, keys without their prefix.
std::map<std::string, std::string> StreamOf(const std::map<std::string, std::string> &probe,
                                            const std::string &type) {
    std::map<std::string, std::string> stream;
    for (int i = 0; i < 4; ++i) {
        const std::string prefix = "streams.stream." + std::to_string(i) + ".";
        const auto found = probe.find(prefix + "codec_type");
        if (found == probe.end() || found->second != type) {
            continue;
        }
        for (const auto &entry : probe) {
            if (entry.first.rfind(prefix, 0) == 0) {
                stream[entry.first.substr(prefix.size())] = entry.second;
            }
        }
    }
    return stream;
}

//! The rough frequency sox finds in the video's sound; 0 when none.
double SoundFrequency(const std::string &video, const std::string &folder) {
    const std::string wav = folder + "/decoded.wav";
    const qorvtest::ProcessResult decoded =
        qorvtest::RunProcess("ffmpeg", {"-v", "error", "-y", "-i", video, "-vn", "-ac", "1", wav});
    if (decoded.exitCode != 0) {
        return 0.0;
    }
    const qorvtest::ProcessResult stat = qorvtest::RunProcess("sox", {wav, "-n", "stat"});
    const std::size_t at = stat.err.find("Rough   frequency:");
    return at == std::string::npos
               ? 0.0
               : std::atof(stat.err.c_str() + at + sizeof "Rough   frequency:" - 1);
}

//! The silences ffmpeg's silencedetect finds in the video's sound (below -50 dB for 0.2 s or
//! more), as (start, end) seconds; an end of -1 runs to the end of the sound.
std::vector<std::pair<double, double>> Silences(const std::string &video) {
    const qorvtest::ProcessResult result = qorvtest::RunProcess(
        "ffmpeg", {"-v", "info", "-nostats", "-i", video, "-vn", "-af",
                   "silencedetect=noise=-50dB:duration=0.2", "-f", "null", "-"});
    std::vector<std::pair<double, double>> silences;
    std::istringstream lines(result.err);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t start = line.find("silence_start: ");
        const std::size_t end = line.find("silence_end: ");
        if (start != std::string::npos) {
            silences.emplace_back(std::atof(line.c_str() + start + 15), -1.0);
        } else if (end != std::string::npos && !silences.empty()) {
            silences.back().second = std::atof(line.c_str() + end + 13);
        }
    }
    return silences;
}

//! ffmpeg's volumedetect `value` ("mean_volume", "max_volume") in dB of the video's sound
//! from `from` to `to` seconds; -1000 when it says none.
double VolumeOf(const std::string &video, double from, double to, const std::string &value) {
    char trim[96];
    std::snprintf(trim, sizeof trim, "atrim=start=%.3f:end=%.3f,volumedetect", from, to);
    const qorvtest::ProcessResult result = qorvtest::RunProcess(
        "ffmpeg", {"-v", "info", "-nostats", "-i", video, "-vn", "-af", trim, "-f", "null", "-"});
    const std::size_t at = result.err.find(value + ": ");
    return at == std::string::npos ? -1000.0
                                   : std::atof(result.err.c_str() + at + value.size() + 2);
}

//! The frame of the video at `seconds` as a PNG file.
std::string FrameAt(const std::string &video, double seconds, const std::string &file) {
    char at[32];
    std::snprintf(at, sizeof at, "%.2f", seconds);
    qorvtest::RunProcess("ffmpeg",
                         {"-v", "error", "-y", "-ss", at, "-i", video, "-frames:v", "1", file});
    return file;
}

std::vector<std::string> NamesWith(const std::string &folder, const std::string &prefix,
                                   const std::string &suffix) {
    std::vector<qorv::platform::FolderEntry> entries;
    qorv::platform::ListFolder(folder, entries);
    std::vector<std::string> names;
    for (const auto &entry : entries) {
        if (entry.name.rfind(prefix, 0) == 0 && entry.name.size() >= suffix.size() &&
            entry.name.compare(entry.name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            names.push_back(entry.name);
        }
    }
    return names;
}

//! NamesWith in the work folder `folder` and in the capture's own folders there
//! ("vyn-capture-…"), which hold its files while it records.
std::vector<std::string> WorkNamesWith(const std::string &folder, const std::string &prefix,
                                       const std::string &suffix) {
    std::vector<std::string> names = NamesWith(folder, prefix, suffix);
    for (const std::string &own : NamesWith(folder, "vyn-capture-", "")) {
        for (std::string &name : NamesWith(folder + "/" + own, prefix, suffix)) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

//! The cases of a suite share one server: each player makes its window and takes it with it.
class OnDriver : public ::testing::TestWithParam<std::string> {
protected:
    static void SetUpTestSuite() {
        if (qorvtest::HaveProgram("Xvfb")) {
            server_ = new qorvtest::XvfbServer;
        }
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        for (const char *tool : {"Xvfb", "ffprobe", "ffmpeg", "sox", "convert"}) {
            if (!qorvtest::HaveProgram(tool)) {
                GTEST_SKIP() << tool << " missing";
            }
        }
        ASSERT_NE(server_, nullptr);
        ASSERT_TRUE(server_->ok()) << server_->error();
        ASSERT_TRUE(folder_.Enter(Driver()));
        const qorvtest::ProcessResult tone = qorvtest::RunProcess(
            "sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", media_.file("tone440.wav"), "synth",
                    "6", "sine", "440", "vol", "0.5"});
        ASSERT_EQ(tone.exitCode, 0) << tone.err;
        g_now = kClockStart;
        qorv::platform::Clock::SetClockFunction(&SteppedNow);
        qorv::platform::SoundDevice::SetOutputFactoryForTesting([this] {
            auto output = std::make_unique<qorv::platform::NullOutput>(44100);
            output_ = output.get();
            outputStart_ = g_now.load();
            return std::unique_ptr<qorv::platform::AudioOutput>(std::move(output));
        });
        player_ = qorv::createQorvplayer(320, 240, false);
        ASSERT_NE(player_, nullptr);
        access_.reset(new qorv::QorvPlayerTestAccess(*player_));
        ASSERT_TRUE(access_->CanVideoEngineBeUsed());
        player_->DrawThreadStart();
        timer_ = access_->Device()->getTimer();
        timer_->stop();
        timer_->setTime(static_cast<irr::u32>(kClockStart));
        player_->setCaptureParameter(Wide(work_.path()).c_str(), Wide(out_.path()).c_str(),
                                     L"clip.wmv", 3, 3, 2, 3, 2, 2, false); // 640x480, 30
    }
    void TearDown() override {
        if (player_ != nullptr) {
            player_->DrawThreadEnd();
            access_.reset();
            qorv::deleteQorvplayer(player_);
        }
        qorv::platform::SoundDevice::SetOutputFactoryForTesting(nullptr);
        qorv::platform::Clock::RestoreDefaultClock();
    }
    //! The driver's fixture folder: the parameter up to its first ':'.
    std::string Driver() const { return GetParam().substr(0, GetParam().find(':')); }
    bool Start(const std::string &script) {
        const std::wstring media = Wide(media_.path());
        const wchar_t *paths[] = {media.c_str(), nullptr};
        return player_->playScriptFile(Wide(Script(script)).c_str(), paths, true);
    }
    //! Draws 60 frames for each of `seconds`, the clock a frame further each time, and the
    //! null output's sound rendered up to that time before the frame is drawn.
    void DrawFor(double seconds) {
        const long frames = std::lround(seconds * 60);
        for (long i = 0; i < frames; ++i) {
            ++frames_;
            const std::uint64_t now = kClockStart + frames_ * 1000 / 60;
            g_now = now;
            timer_->setTime(static_cast<irr::u32>(now));
            if (output_ != nullptr) {
                ASSERT_TRUE(output_->WaitForFrames((now - outputStart_) * 44100 / 1000,
                                                   std::chrono::seconds(60)))
                    << "the null output stopped";
            }
            player_->Draw();
        }
    }
    std::string Video() const { return out_.file("clip.wmv"); }

    static qorvtest::XvfbServer *server_;
    playertest::ScriptedDialogs dialogs_;
    playertest::FixtureFolder folder_;
    qorvtest::TempDir media_;
    qorvtest::TempDir work_;
    qorvtest::TempDir out_;
    QorvPlayer *player_ = nullptr;
    std::unique_ptr<qorv::QorvPlayerTestAccess> access_;
    irr::ITimer *timer_ = nullptr;
    qorv::platform::NullOutput *output_ = nullptr;
    std::uint64_t outputStart_ = kClockStart;
    long frames_ = 0;
};

qorvtest::XvfbServer *OnDriver::server_ = nullptr;

TEST_P(OnDriver, ThreeSecondsIntoAVideoWithItsThumbnail) {
    player_->setCaptureThumbnailLineNo(3); // at the start of the colour change
    ASSERT_TRUE(Start("capture-colours.qorv3"));
    DrawFor(3.0);
    player_->stop();

    const auto probe = Probe(Video());
    EXPECT_EQ(probe.count("format.format_name") ? probe.at("format.format_name") : "", "asf");
    const double duration =
        std::atof(probe.count("format.duration") ? probe.at("format.duration").c_str() : "0");
    EXPECT_NEAR(duration, 3.0, 0.15);
    auto video = StreamOf(probe, "video");
    EXPECT_EQ(video["codec_name"], "wmv2");
    EXPECT_EQ(video["width"], "640");
    EXPECT_EQ(video["height"], "480");
    EXPECT_NEAR(std::atoi(video["nb_read_frames"].c_str()), 90, 3);
    auto audio = StreamOf(probe, "audio");
    EXPECT_EQ(audio["codec_name"], "wmav2");
    EXPECT_EQ(audio["sample_rate"], "44100");
    EXPECT_EQ(audio["channels"], "2");

    ExpectColour(PixelOf(FrameAt(Video(), 0.5, media_.file("at05.png")), 320, 240), 255, 0, 0,
                 "0.5 s");
    ExpectColour(PixelOf(FrameAt(Video(), 2.5, media_.file("at25.png")), 320, 240), 0, 0, 255,
                 "2.5 s");
    EXPECT_NEAR(SoundFrequency(Video(), media_.path()), 440.0, 5.0);

    // The thumbnail beside it shows the second colour.
    const std::string thumbnail = out_.file("clip.jpg");
    const qorvtest::ProcessResult identify =
        qorvtest::RunProcess("identify", {"-format", "%m", thumbnail});
    EXPECT_EQ(identify.out, "JPEG");
    ExpectColour(PixelOf(thumbnail, 160, 120), 0, 0, 255, "thumbnail");

    qorv::QorvPlayer::QORVPLAYERCAPTURESTATUS status = {};
    status.size = 28;
    status.failure = -1;
    EXPECT_TRUE(player_->getCaptureStatus(&status));
    EXPECT_EQ(status.videoState, 2);
    EXPECT_NEAR(status.videoValue, 90, 3);
    EXPECT_EQ(status.encodingState, 10);
    EXPECT_EQ(status.failure, qorv::E_CAPTURE_FAILURE_NONE);
    // The encoding showed its progress, a step a frame.
    EXPECT_EQ(dialogs_.progressBegun, 1);
    EXPECT_EQ(dialogs_.progressSteps, status.videoValue);
    EXPECT_EQ(dialogs_.progressEnded, 1);
    // The encoding took its inputs away.
    EXPECT_TRUE(WorkNamesWith(work_.path(), "", ".jpg").empty());
    EXPECT_TRUE(WorkNamesWith(work_.path(), "", ".wav").empty());
}

// A sound in the middle of a show is heard in the video where it played, and only there: a 3 s
// show with a one-second 880 Hz beep from its first second on. The video has one picture and
// one sound stream, the show's length and its frames; ffmpeg finds silence before and after the
// beep, and the beep's own loudness (a sine at half scale: about -9 dB) where it played.
TEST_P(OnDriver, ASoundIsHeardWhereItPlaysAndSilenceElsewhere) {
    const qorvtest::ProcessResult beep = qorvtest::RunProcess(
        "sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", media_.file("beep.wav"), "synth", "1",
                "sine", "880", "vol", "0.5"});
    ASSERT_EQ(beep.exitCode, 0) << beep.err;
    ASSERT_TRUE(Start("capture-beep.qorv3"));
    DrawFor(3.0);
    player_->stop();

    const auto probe = Probe(Video());
    int streams = 0;
    while (probe.count("streams.stream." + std::to_string(streams) + ".codec_type") != 0) {
        ++streams;
    }
    EXPECT_EQ(streams, 2);
    const double duration =
        std::atof(probe.count("format.duration") ? probe.at("format.duration").c_str() : "0");
    EXPECT_NEAR(duration, 3.0, 0.15);
    auto video = StreamOf(probe, "video");
    EXPECT_EQ(video["codec_name"], "wmv2");
    EXPECT_NEAR(std::atoi(video["nb_read_frames"].c_str()), 90, 3);
    EXPECT_EQ(StreamOf(probe, "audio")["codec_name"], "wmav2");

    // Silent up to the beep, the beep for its second, silent after it to the end.
    const auto silences = Silences(Video());
    ASSERT_EQ(silences.size(), 2u) << "silences: " << silences.size();
    // The sound decodes from the end of the codec's two priming blocks (about 93 ms) on.
    EXPECT_LT(silences[0].first, 0.12);
    // The beep begins with the line at 1 s (the first frame shows at 46 ms), a mixing block
    // later at most, and lasts its second.
    EXPECT_GE(silences[0].second, 1.0);
    EXPECT_LT(silences[0].second, 1.15);
    EXPECT_NEAR(silences[1].first - silences[0].second, 1.0, 0.1);
    EXPECT_TRUE(silences[1].second < 0 || silences[1].second > duration - 0.1)
        << silences[1].second;
    EXPECT_GT(VolumeOf(Video(), 1.25, 1.75, "mean_volume"), -15.0);
    EXPECT_LT(VolumeOf(Video(), 0.1, 0.8, "max_volume"), -50.0);
    EXPECT_LT(VolumeOf(Video(), 2.25, 2.9, "max_volume"), -50.0);
}

TEST_P(OnDriver, TheCaptureLineStartsFramesAndSound) {
    player_->setCaptureOptions(true);
    const std::uint32_t start =
        static_cast<std::uint32_t>(qorv::platform::Clock::NowMilliseconds());
    ASSERT_TRUE(Start("capture-line.qorv3"));
    DrawFor(2.0);
    const auto frames = WorkNamesWith(work_.path(), "@vyn-", ".jpg");
    const auto recordings = WorkNamesWith(work_.path(), "@vyn-", ".wav");
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(recordings.size(), 1u);
    qorv::uINT32 frameStamp = 0;
    qorv::uINT32 wavStamp = 0;
    ASSERT_TRUE(qorv::CToWMV::ParseStamp(frames[0], "@vyn-", ".jpg", frameStamp));
    ASSERT_TRUE(qorv::CToWMV::ParseStamp(recordings[0], "@vyn-", ".wav", wavStamp));
    EXPECT_GE(static_cast<std::int32_t>(frameStamp - start), 1000);
    EXPECT_GE(static_cast<std::int32_t>(wavStamp - start), 1000);
    player_->stop();
    const auto probe = Probe(Video());
    EXPECT_NEAR(
        std::atof(probe.count("format.duration") ? probe.at("format.duration").c_str() : "0"), 1.0,
        0.2);
}

TEST_P(OnDriver, ACancelledCaptureLeavesNothingToTheNext) {
    ASSERT_TRUE(Start("capture-colours.qorv3"));
    DrawFor(1.0);
    EXPECT_FALSE(WorkNamesWith(work_.path(), "vyn-", ".jpg").empty()); // recording
    dialogs_.Choose(2); // a stop that writes no video; the play did not end
    EXPECT_FALSE(player_->didPlayEnd());
    EXPECT_FALSE(player_->getStatusPlay());
    EXPECT_TRUE(WorkNamesWith(work_.path(), "vyn-", ".jpg").empty()); // removed by the cancel
    EXPECT_TRUE(WorkNamesWith(work_.path(), "@vyn-", "").empty());
    EXPECT_TRUE(NamesWith(work_.path(), "vyn-capture-", "").empty());
    EXPECT_FALSE(std::ifstream(Video()).good()); // no video

    player_->setCaptureParameter(nullptr, nullptr, L"clip.wmv", 0, 0, 0, 0, 0, 0, false);
    ASSERT_TRUE(Start("capture-colours.qorv3"));
    DrawFor(2.0);
    player_->stop();
    const auto video = StreamOf(Probe(Video()), "video");
    EXPECT_NEAR(std::atoi(video.count("nb_read_frames") ? video.at("nb_read_frames").c_str() : "0"),
                60, 3);
}

// A work folder that cannot hold the capture's own folder (here a path through a file) is told
// once and not used: the capture records in the engine's temporary folder and gives its video.
TEST_P(OnDriver, AWorkFolderThatCannotBeUsedIsToldAndTheCaptureGoesOn) {
    work_.write("file", "not a folder");
    const std::string folder = work_.file("file") + "/frames";
    player_->setCaptureParameter(Wide(folder).c_str(), nullptr, L"clip.wmv", 0, 0, 0, 0, 0, 0,
                                 false);
    ASSERT_TRUE(Start("capture-colours.qorv3"));
    DrawFor(1.0);
    qorv::QorvPlayer::QORVPLAYERCAPTURESTATUS status = {};
    status.size = 28;
    EXPECT_TRUE(player_->getCaptureStatus(&status));
    EXPECT_EQ(status.videoState, 1);
    player_->stop();
    EXPECT_TRUE(player_->getCaptureStatus(&status));
    EXPECT_EQ(status.encodingState, 10);
    EXPECT_EQ(playertest::CountContaining(folder_.LogLines(), "[CAPTURE] the work folder " +
                                                                  folder + " is not used ("),
              1);
    EXPECT_TRUE(std::ifstream(Video()).good());
}

// A host's callback that calls the player back, on a capture under way: each callback the
// engine makes during a capture, each call a host may make from it. Whatever is called, the
// process lives, the stop is done once, the capture gives its video or tells its failure, and
// its work files go.
struct InsideRow {
    const char *entry;
    const char *call;
    bool video;          //!< the capture gives its video; else its failure is told
    int hidden;          //!< how often the panel is hidden: once a stop while it exists
    bool stoppedAtStart; //!< the start returns with the play stopped
};

// A stop asked while the capture starts is done once the play is set up, before any frame:
// nothing was recorded, and the test's own stop later is a second stop. A stop asked in the
// stop's own hiding or encoding is that stop.
const InsideRow kInsideRows[] = {
    {"CaptureSettings", "stop", false, 2, true},    {"CaptureSettings", "pause", true, 1, false},
    {"CaptureSettings", "play", true, 1, false},    {"CaptureSettings", "seek", true, 1, false},
    {"CaptureSettings", "load", true, 1, false},    {"CaptureSettings", "again", true, 1, false},
    {"CaptureSettings", "capture", true, 1, false}, {"ShowCapturing", "stop", false, 2, true},
    {"ShowCapturing", "pause", true, 1, false},     {"ShowCapturing", "play", true, 1, false},
    {"ShowCapturing", "seek", true, 1, false},      {"ShowCapturing", "load", true, 1, false},
    {"ShowCapturing", "again", true, 1, false},     {"ShowCapturing", "capture", true, 1, false},
    {"HideCapturing", "stop", true, 1, false},      {"HideCapturing", "pause", true, 1, false},
    {"HideCapturing", "play", true, 1, false},      {"HideCapturing", "seek", true, 1, false},
    {"HideCapturing", "load", true, 1, false},      {"HideCapturing", "again", true, 1, false},
    {"HideCapturing", "capture", true, 1, false},   {"ProgressBegin", "stop", true, 1, false},
    {"ProgressBegin", "pause", true, 1, false},     {"ProgressBegin", "load", true, 1, false},
    {"ProgressBegin", "again", true, 1, false},     {"ProgressBegin", "capture", true, 1, false},
    {"ProgressStep", "stop", true, 1, false},       {"ProgressStep", "seek", true, 1, false},
    {"ProgressStep", "load", true, 1, false},       {"ProgressStep", "capture", true, 1, false},
    {"ProgressEnd", "stop", true, 1, false},        {"ProgressEnd", "play", true, 1, false},
    {"ProgressEnd", "load", true, 1, false},        {"ProgressEnd", "capture", true, 1, false},
    {"CaptureSettings", "interrupt", true, 1, false},
    {"CaptureSettings", "againCapture", true, 1, false},
    {"ShowCapturing", "interrupt", true, 1, false},
    {"ShowCapturing", "againCapture", true, 1, false},
    {"HideCapturing", "interrupt", true, 1, false},
    {"HideCapturing", "againCapture", true, 1, false},
    {"ProgressBegin", "interrupt", true, 1, false},
    {"ProgressBegin", "againCapture", true, 1, false},
    {"ProgressStep", "interrupt", true, 1, false},
    {"ProgressStep", "againCapture", true, 1, false},
    {"ProgressEnd", "interrupt", true, 1, false},
    {"ProgressEnd", "againCapture", true, 1, false},
};

const InsideRow &RowOf(const std::string &parameter) {
    for (const InsideRow &row : kInsideRows) {
        if (parameter == std::string("burning:") + row.entry + ":" + row.call) {
            return row;
        }
    }
    static const InsideRow none = {"", "", false, 0, false};
    return none;
}

std::vector<std::string> InsideParameters() {
    std::vector<std::string> parameters;
    for (const InsideRow &row : kInsideRows) {
        parameters.push_back(std::string("burning:") + row.entry + ":" + row.call);
    }
    return parameters;
}

class CallbackCallsBack : public OnDriver {
protected:
    //! What the host calls from inside its callback. "capture" must be refused.
    void Call(const std::string &call) {
        std::wstring other = L"//! QORV Version 3.0\nbackground(red=0.2)\nwait(time=5)\n";
        if (call == "stop") {
            player_->stop();
        } else if (call == "pause") {
            player_->pause();
        } else if (call == "play") {
            player_->play();
        } else if (call == "seek") {
            player_->seekScript(0.5f);
        } else if (call == "load") {
            innerLoad_ = player_->playScript(&other[0], nullptr, false) ? 1 : 0;
        } else if (call == "again") {
            player_->playFromStart(false);
        } else if (call == "capture") {
            innerCapture_ = player_->playScript(&other[0], nullptr, true) ? 1 : 0;
        } else if (call == "interrupt") {
            innerCapture_ = player_->interruptScript(other.c_str(), nullptr, true) ? 1 : 0;
        } else if (call == "againCapture") {
            innerCapture_ = player_->playFromStart(true) ? 1 : 0;
        }
    }
    std::vector<std::string> WorkFiles() const {
        std::vector<std::string> files = WorkNamesWith(work_.path(), "@vyn-", "");
        for (const std::string &name : WorkNamesWith(work_.path(), "vyn-", ".jpg")) {
            files.push_back(name);
        }
        return files;
    }
    int innerCapture_ = -1;
    int innerLoad_ = -1;
};

TEST_P(CallbackCallsBack, OneStopAVideoOrAToldFailureAndNoWorkFiles) {
    const InsideRow &row = RowOf(GetParam());
    ASSERT_NE(std::string(row.entry), "");
    const std::string call = row.call;
    dialogs_.CallInside(row.entry, [this, call] { Call(call); });
    if (std::string(row.entry) == "CaptureSettings") {
        access_->AskSettings();
    }
    ASSERT_TRUE(Start("capture-colours.qorv3"));
    if (row.stoppedAtStart) {
        // Stopped, not ended: the play never ran.
        EXPECT_TRUE(player_->getStatusPause());
        EXPECT_FALSE(player_->didPlayEnd());
        EXPECT_FALSE(access_->Capturing());
    } else {
        EXPECT_TRUE(access_->Capturing());
    }
    DrawFor(1.0);
    player_->stop();
    EXPECT_EQ(dialogs_.insideCalls, 1) << "the callback never came";
    EXPECT_EQ(dialogs_.hidden, row.hidden);
    if (call == "load") {
        EXPECT_EQ(innerLoad_, 1);
    }
    if (call == "capture" || call == "interrupt" || call == "againCapture") {
        EXPECT_EQ(innerCapture_, 0) << "a capture started inside a callback";
        EXPECT_EQ(playertest::CountContaining(folder_.LogLines(),
                                              "a capture cannot start while the player is in "
                                              "the host's dialogs"),
                  1);
    }

    qorv::QorvPlayer::QORVPLAYERCAPTURESTATUS status = {};
    status.size = 28;
    status.failure = -1;
    ASSERT_TRUE(player_->getCaptureStatus(&status));
    if (row.video) {
        EXPECT_EQ(status.encodingState, 10);
        EXPECT_EQ(status.failure, qorv::E_CAPTURE_FAILURE_NONE);
        const auto video = StreamOf(Probe(Video()), "video");
        EXPECT_NEAR(
            std::atoi(video.count("nb_read_frames") ? video.at("nb_read_frames").c_str() : "0"), 30,
            3);
        EXPECT_EQ(dialogs_.progressBegun, 1);
        EXPECT_EQ(dialogs_.progressEnded, 1);
    } else {
        EXPECT_EQ(status.encodingState, static_cast<std::int32_t>(0xFF000008u));
        EXPECT_EQ(status.failure, qorv::E_CAPTURE_FAILURE_NOTHING_RECORDED);
        EXPECT_FALSE(std::ifstream(Video()).good());
        EXPECT_EQ(playertest::CountContaining(folder_.LogLines(), "Nothing was recorded in"), 1);
    }
    EXPECT_TRUE(WorkFiles().empty()) << WorkFiles().size() << " work files left";
}

INSTANTIATE_TEST_SUITE_P(CaptureXvfb, CallbackCallsBack, ::testing::ValuesIn(InsideParameters()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             std::string name = info.param.substr(info.param.find(':') + 1);
                             name[name.find(':')] = '_';
                             return name;
                         });

// The player deleted while it captures, the closing panel's callback calling it back: no
// crash, no video, no work file left.
class DeletedWhileCapturing : public CallbackCallsBack {};

TEST_P(DeletedWhileCapturing, LeavesNoWorkFiles) {
    const std::string call = GetParam().substr(GetParam().rfind(':') + 1);
    dialogs_.CallInside("CloseCapturing", [this, call] { Call(call); });
    ASSERT_TRUE(Start("capture-colours.qorv3"));
    DrawFor(0.5);
    EXPECT_FALSE(WorkFiles().empty());
    player_->DrawThreadEnd();
    access_.reset();
    qorv::deleteQorvplayer(player_);
    player_ = nullptr;
    EXPECT_EQ(dialogs_.insideCalls, 1);
    EXPECT_EQ(dialogs_.closed, 1);
    EXPECT_TRUE(WorkFiles().empty()) << WorkFiles().size() << " work files left";
    EXPECT_TRUE(NamesWith(work_.path(), "vyn-capture-", "").empty());
    EXPECT_FALSE(std::ifstream(Video()).good());
    // The log says how the capture ended.
    EXPECT_EQ(playertest::CountContaining(folder_.LogLines(),
                                          "The player was deleted during a capture: the capture "
                                          "is cancelled, its work folder " +
                                              work_.path() + "/vyn-capture-"),
              1);
    // Nothing starts in a player being deleted.
    if (call == "capture" || call == "interrupt" || call == "againCapture") {
        EXPECT_EQ(innerCapture_, 0);
    }
    if (call == "load") {
        EXPECT_EQ(innerLoad_, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(CaptureXvfb, DeletedWhileCapturing,
                         ::testing::Values("burning:stop", "burning:pause", "burning:play",
                                           "burning:seek", "burning:load", "burning:again",
                                           "burning:capture", "burning:interrupt",
                                           "burning:againCapture"),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             return info.param.substr(info.param.find(':') + 1);
                         });

// A capture through a host, where it fails or meets another start: what the host is told
// (the status record, the log), what the play does, and what is left on disk.
class CaptureHost : public OnDriver {
protected:
    qorv::QorvPlayer::QORVPLAYERCAPTURESTATUS Status() {
        qorv::QorvPlayer::QORVPLAYERCAPTURESTATUS status = {};
        status.size = 28;
        status.failure = -1;
        EXPECT_TRUE(player_->getCaptureStatus(&status));
        return status;
    }
    int FramesOf(const std::string &video) {
        const auto stream = StreamOf(Probe(video), "video");
        return std::atoi(stream.count("nb_read_frames") ? stream.at("nb_read_frames").c_str()
                                                        : "0");
    }
};

TEST_P(CaptureHost, ASecondStartIsRefusedAndTheRunningCaptureKept) {
    ASSERT_TRUE(Start("capture-colours.qorv3"));
    DrawFor(1.0);
    EXPECT_FALSE(Start("capture-colours.qorv3"));
    EXPECT_EQ(playertest::CountContaining(folder_.LogLines(),
                                          "A capture is already running: the new capture is not "
                                          "started, and the running one goes on."),
              1);
    EXPECT_TRUE(access_->Capturing());
    EXPECT_TRUE(player_->getStatusPlay()); // the play was not started again
    DrawFor(1.0);
    player_->stop();
    const auto status = Status();
    EXPECT_EQ(status.encodingState, 10);
    EXPECT_EQ(status.failure, qorv::E_CAPTURE_FAILURE_NONE);
    EXPECT_NEAR(status.videoValue, 60, 3);
    // The first capture's two seconds, from its first frame: none lost to the refused start.
    EXPECT_NEAR(FramesOf(Video()), 60, 3);
    EXPECT_EQ(playertest::CountContaining(folder_.LogLines(), "Nothing was recorded"), 0);
    EXPECT_TRUE(NamesWith(work_.path(), "vyn-capture-", "").empty());
}

// A capture as the player program starts one: the options on and the script's capture variant
// played, whose capture() line comes after the set-up region. Where the next region follows
// the set-up at once (a FIL show's title card), the viewer sees no frame between the two, and
// neither does the video: its first frame is what the second region stages (blue), never the
// lit stage the set-up left (red).
TEST_P(CaptureHost, TheFirstFrameIsTheFirstPictureTheViewerSees) {
    std::ifstream file(Script("capture-title.qorv3"));
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::wstring text = Wide(bytes);
    player_->setCaptureOptions(true);
    const wchar_t *variant = player_->getScriptForCapture(text.c_str());
    ASSERT_NE(variant, nullptr);
    std::wstring play = variant;
    ASSERT_NE(play.find(L"capture()"), std::wstring::npos);
    ASSERT_TRUE(player_->playScript(&play[0], nullptr, true));
    DrawFor(1.5);
    player_->stop();
    ASSERT_EQ(Status().encodingState, 10);
    ExpectColour(PixelOf(FrameAt(Video(), 0.0, media_.file("first.png")), 320, 240), 0, 0, 255,
                 "the first frame");
    ExpectColour(PixelOf(FrameAt(Video(), 1.3, media_.file("later.png")), 320, 240), 0, 255, 0,
                 "1.3 s");
}

//! A work folder on a disk of 300 kB: a tmpfs mounted there (as root), else, where mounting is
//! not permitted, a file size limit of the same 300 kB on this process, which fails the
//! recording's writes as a full disk does (EFBIG instead of ENOSPC).
class SmallDisk {
public:
    explicit SmallDisk(const std::string &folder) : folder_(folder) {
        mounted_ = qorvtest::RunProcess(
                       "mount", {"-t", "tmpfs", "-o", "size=300k,mode=0700", "tmpfs", folder_})
                       .exitCode == 0;
        if (!mounted_) {
            getrlimit(RLIMIT_FSIZE, &saved_);
            rlimit small = saved_;
            small.rlim_cur = 300 * 1024;
            setrlimit(RLIMIT_FSIZE, &small);
            oldSignal_ = signal(SIGXFSZ, SIG_IGN);
        }
    }
    ~SmallDisk() { Release(); }
    void Release() {
        if (mounted_) {
            qorvtest::RunProcess("umount", {folder_});
            mounted_ = false;
        } else if (oldSignal_ != SIG_ERR) {
            setrlimit(RLIMIT_FSIZE, &saved_);
            signal(SIGXFSZ, oldSignal_);
            oldSignal_ = SIG_ERR;
        }
    }
    //! The system's text for the write that fails.
    std::string Cause() const { return mounted_ ? "No space left on device" : "File too large"; }

private:
    std::string folder_;
    bool mounted_ = false;
    rlimit saved_ = {};
    sighandler_t oldSignal_ = SIG_ERR;
};

TEST_P(CaptureHost, AFullWorkDiskEndsTheCaptureAsFailedAndThePlayGoesOn) {
    const std::string small = work_.file("small");
    ASSERT_EQ(mkdir(small.c_str(), 0700), 0);
    SmallDisk disk(small);
    const std::string cause = disk.Cause();
    player_->setCaptureParameter(Wide(small).c_str(), nullptr, L"clip.wmv", 0, 0, 0, 0, 0, 0,
                                 false);
    ASSERT_TRUE(Start("capture-colours.qorv3"));
    // The disk fills within seconds; the capture ends by itself at the frame after.
    for (int frame = 0; frame < 60 * 20 && access_->Capturing(); ++frame) {
        DrawFor(1.0 / 60);
    }
    EXPECT_FALSE(access_->Capturing());
    const auto status = Status();
    EXPECT_EQ(status.encodingState, static_cast<std::int32_t>(0xFF000008u));
    EXPECT_EQ(status.failure, qorv::E_CAPTURE_FAILURE_WORK_FILES);
    const auto lines = folder_.LogLines();
    EXPECT_EQ(playertest::CountContaining(lines, "The capture's file " + small + "/vyn-capture-"),
              1);
    EXPECT_EQ(playertest::CountContaining(lines, "(" + cause + "): the capture ends as failed"), 1);
    EXPECT_EQ(playertest::CountContaining(lines, "Nothing was recorded"), 0);
    EXPECT_EQ(playertest::CountContaining(lines, "CImage.Load"), 0);
    // Its files are gone; no video.
    EXPECT_TRUE(NamesWith(small, "", "").empty());
    EXPECT_FALSE(std::ifstream(Video()).good());
    // The play goes on in the same player, and a stop ends only the play.
    EXPECT_TRUE(player_->getStatusPlay());
    DrawFor(0.5);
    EXPECT_TRUE(player_->getStatusPlay());
    player_->stop();
    EXPECT_EQ(Status().encodingState, static_cast<std::int32_t>(0xFF000008u));
    EXPECT_EQ(playertest::CountContaining(folder_.LogLines(), "The capture's file "), 1);
    disk.Release();
    // The next capture in the same process, with room, gives its video.
    player_->setCaptureParameter(Wide(work_.path()).c_str(), nullptr, L"clip.wmv", 0, 0, 0, 0, 0, 0,
                                 false);
    ASSERT_TRUE(Start("capture-colours.qorv3"));
    DrawFor(1.0);
    player_->stop();
    EXPECT_EQ(Status().encodingState, 10);
    EXPECT_NEAR(FramesOf(Video()), 30, 3);
}

INSTANTIATE_TEST_SUITE_P(CaptureXvfb, CaptureHost, ::testing::Values("burning"),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             return info.param;
                         });

INSTANTIATE_TEST_SUITE_P(CaptureXvfb, OnDriver, ::testing::Values("burning", "opengl"),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             return info.param;
                         });

} // namespace
