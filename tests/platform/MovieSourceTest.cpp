// Movie files through FFmpeg: what they are (against ffprobe), which frame a time gives
// (against ffmpeg's own decode), their audio (against ffmpeg and sox), and the files refused.
// Every movie is made here by the ffmpeg command.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "ChildTest.h"
#include "HttpTestServer.h"
#include "MovieFixtures.h"
#include "OpenWatch.h"
#include "TempDir.h"
#include "platform/ProgramFolder.h"
#include "platform/media/MediaModule.h"
#include "platform/media/MovieSource.h"

using qorv::platform::MovieAudio;
using qorv::platform::MovieFrame;
using qorv::platform::MovieSource;

namespace {

constexpr std::int64_t kSecond = 10000000;

void WriteFile(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The five kinds of file of the tests, 2 s each.
struct Kind {
    const char *name;
    std::vector<std::string> codecs; // after the inputs
    bool audio;
    const char *size;
    const char *rate;
};

const Kind kKinds[] = {
    {"mpeg4-pcm.avi", {"-c:v", "mpeg4", "-c:a", "pcm_s16le", "-ac", "2"}, true, "320x240", "30"},
    {"h264-aac.mp4",
     {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2"},
     true,
     "320x240",
     "30"},
    {"wmv2-wmav2.asf", {"-c:v", "wmv2", "-c:a", "wmav2", "-ac", "2"}, true, "320x240", "30"},
    {"mjpeg.avi", {"-c:v", "mjpeg", "-pix_fmt", "yuvj420p"}, false, "322x242", "30000/1001"},
    {"mpeg4-mp3.avi", {"-c:v", "mpeg4", "-c:a", "libmp3lame", "-ac", "2"}, true, "320x240", "30"},
};

std::string MakeKind(const qorvtest::TempDir &dir, const Kind &kind) {
    std::vector<std::string> args = movietest::TestPicture(kind.size, kind.rate, 2.0);
    if (kind.audio) {
        args = Join(args, movietest::Sine440(2.0));
    }
    args = Join(args, kind.codecs);
    const std::string path = dir.file(kind.name);
    return movietest::MakeMovie(path, args) ? path : std::string();
}

TEST(MovieSourceInfo, SizeFrameTimeAndLengthAgreeWithFfprobe) {
    qorvtest::TempDir dir;
    for (const Kind &kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const std::string path = MakeKind(dir, kind);
        ASSERT_FALSE(path.empty());
        const movietest::ProbeInfo probe = movietest::Probe(path);

        MovieSource source;
        std::string error;
        ASSERT_TRUE(source.Open(path, error)) << error;
        EXPECT_EQ(source.Width(), probe.width);
        EXPECT_EQ(source.Height(), probe.height);
        const movietest::Rational rate =
            probe.avgFrameRate.num > 0 ? probe.avgFrameRate : probe.realFrameRate;
        ASSERT_GT(rate.num, 0);
        EXPECT_EQ(source.TimePerFrame(), kSecond * rate.den / rate.num);
        double seconds = probe.videoDuration;
        if (std::isnan(seconds)) {
            seconds = probe.formatDuration - (probe.videoStart - probe.formatStart);
        }
        EXPECT_NEAR(static_cast<double>(source.Duration()), seconds * kSecond,
                    static_cast<double>(source.TimePerFrame()));
        EXPECT_EQ(source.FrameRate(), 30);
        // Time 0 is the video's own start, wherever the container puts it.
        EXPECT_EQ(source.DecodeAt(0), MovieFrame::Frame);
        EXPECT_EQ(source.FrameTime(), 0);
    }
}

const char kChildVariable[] = "QORV_MOVIE_SOURCE_TEST_CHILD";

bool MediaModuleIsLoaded() {
    const std::string path =
        qorv::platform::ProgramFolder::EngineFolder() + "/" + qorv::platform::kMediaModuleFile;
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        dlclose(handle);
    return handle != nullptr;
}

// Run in a fresh process of this program (see the test below), where nothing has loaded the
// media module yet.
TEST(MovieSourceModule, InAChildALetGoReaderDoesNotWaitForTheFirstLoad) {
    if (std::getenv(kChildVariable) == nullptr)
        GTEST_SKIP() << "runs only as the child of ALetGoReaderDoesNotWaitForTheFirstLoad";
    qorvtest::TempDir dir;
    const std::string path = dir.file("short.avi");
    ASSERT_TRUE(movietest::MakeMovie(
        path, Join(movietest::TestPicture("64x48", "30", 0.5), {"-c:v", "mpeg4"})));
    ASSERT_FALSE(MediaModuleIsLoaded());
    // Let go before the load could end: no module, and the reason.
    const std::atomic<bool> cancelled{true};
    MovieSource letGo(cancelled);
    std::string error;
    EXPECT_FALSE(letGo.Open(path, error));
    EXPECT_EQ(error, "media module: the load was cancelled");
    // The load went on for the next source, which waits for it.
    MovieSource source;
    error.clear();
    EXPECT_TRUE(source.Open(path, error)) << error;
    EXPECT_EQ(source.Width(), 64);
    EXPECT_TRUE(MediaModuleIsLoaded());
    // Once loaded, a reader with a flag takes it at once.
    const std::atomic<bool> wanted{false};
    MovieSource later(wanted);
    EXPECT_TRUE(later.Open(path, error)) << error;
}

// A reader let go (a read ahead of a line that a stop ends) does not wait for the media module's
// first load, which maps FFmpeg's many libraries and nothing can end.
TEST(MovieSourceModule, ALetGoReaderDoesNotWaitForTheFirstLoad) {
    qorvtest::RunChildTest(qorvtest::SelfPath(),
                           "MovieSourceModule.InAChildALetGoReaderDoesNotWaitForTheFirstLoad",
                           kChildVariable);
}

TEST(MovieSourceInfo, AColonInTheNameStaysPartOfALocalFileName) {
    qorvtest::TempDir dir;
    const std::string path = dir.file("http:movie.avi");
    ASSERT_TRUE(movietest::MakeMovie(
        path, Join(movietest::TestPicture("64x48", "30", 0.5), {"-c:v", "mpeg4"})));
    MovieSource source;
    std::string error;
    EXPECT_TRUE(source.Open(path, error)) << error;
    EXPECT_EQ(source.Width(), 64);
}

// The grey ramp: frame N has luma 16 + 3N; 30 fps, a key frame every 12.
class MovieSourceFrames : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        path_ = dir_.file(GetParam());
        std::vector<std::string> codec =
            std::string(GetParam()).find(".mp4") != std::string::npos
                ? std::vector<std::string>{"-c:v", "libx264", "-qp", "0", "-g", "12", "-bf", "2"}
                : std::vector<std::string>{"-c:v", "mpeg4", "-q:v", "1", "-g", "12"};
        ASSERT_TRUE(
            movietest::MakeMovie(path_, Join(movietest::GreyRamp("64x48", 30, 2.0), codec)));
        reference_ = movietest::DecodeBgra(path_);
        ASSERT_EQ(reference_.size(), kFrameBytes * 60);
        std::string error;
        ASSERT_TRUE(source_.Open(path_, error)) << error;
        ASSERT_EQ(source_.Width(), 64);
        ASSERT_EQ(source_.TimePerFrame(), 333333);
    }

    // The frame now held, copied with a wider pitch than its rows, against ffmpeg's frame N.
    void ExpectFrame(int n, const std::string &where) {
        const std::size_t pitch = 64 * 4 + 16;
        std::vector<std::uint8_t> pixels(pitch * 48, 0x5a);
        ASSERT_TRUE(source_.CopyFrame(pixels.data(), pitch, 64, 48)) << where;
        int worst = 0;
        bool opaque = true;
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                const std::uint8_t *ours = &pixels[y * pitch + x * 4];
                const auto *theirs = reinterpret_cast<const std::uint8_t *>(
                    &reference_[n * kFrameBytes + (y * 64 + x) * 4]);
                for (int c = 0; c < 3; ++c) {
                    worst = std::max(worst, std::abs(int(ours[c]) - int(theirs[c])));
                }
                opaque = opaque && ours[3] == 255;
            }
            // Bytes past the row are left alone.
            EXPECT_EQ(pixels[y * pitch + 64 * 4], 0x5a) << where;
        }
        EXPECT_LE(worst, 1) << where << ": expected frame " << n;
        EXPECT_TRUE(opaque) << where;
    }

    static constexpr std::size_t kFrameBytes = 64 * 48 * 4;
    qorvtest::TempDir dir_;
    std::string path_;
    std::string reference_;
    MovieSource source_;
};

TEST_P(MovieSourceFrames, ATimeGivesTheLastFrameNotAfterIt) {
    // Frame N starts at N · 10^7 / 30 rounded: 1 at 333,333, 3 at 1,000,000, 15 at 5,000,000,
    // 33 at 11,000,000, 45 at 15,000,000, 59 (the last) at 19,666,667; the file ends at
    // 20,000,000.
    struct Case {
        std::int64_t t;
        int frame; // -1: end of stream
        int seeks; // seeks this step makes
        const char *what;
    };
    const Case cases[] = {
        {0, 0, 0, "start"},
        {166666, 0, 0, "half a frame"},
        {333332, 0, 0, "one short of frame 1"},
        {333333, 1, 0, "frame 1 exactly"},
        {333333, 1, 0, "the same time twice"},
        {1000000, 3, 0, "forward"},
        {11000000, 33, 0, "one second ahead reads forward"},
        {5000000, 15, 1, "backward seeks"},
        {19666667, 59, 1, "1.47 s ahead seeks; the last frame"},
        {19999999, 59, 0, "still the last frame"},
        {20000000, -1, 0, "the end"},
        {25000000, -1, 0, "past the end"},
        {0, 0, 1, "back to the start"},
        {15000000, 45, 1, "1.5 s ahead seeks"},
        {15000000, 45, 0, "the same time twice after a seek"},
    };
    for (const Case &c : cases) {
        const std::uint64_t before = source_.SeekCount();
        const MovieFrame found = source_.DecodeAt(c.t);
        const std::string where = std::string(c.what) + " (t=" + std::to_string(c.t) + ")";
        EXPECT_EQ(source_.SeekCount() - before, static_cast<std::uint64_t>(c.seeks)) << where;
        if (c.frame < 0) {
            EXPECT_EQ(found, MovieFrame::EndOfStream) << where;
            continue;
        }
        ASSERT_EQ(found, MovieFrame::Frame) << where;
        ExpectFrame(c.frame, where);
    }
}

TEST_P(MovieSourceFrames, APlayThroughAtSixtyUpdatesASecondNeverSeeks) {
    // 166,666 a step: step 2 reaches 333,332 (still frame 0); step 120 is 19,999,920 (frame
    // 59); step 121 passes 20,000,000, the end.
    int step = 0;
    for (;; ++step) {
        const std::int64_t t = std::int64_t{step} * 166666;
        const MovieFrame found = source_.DecodeAt(t);
        if (found != MovieFrame::Frame) {
            EXPECT_EQ(found, MovieFrame::EndOfStream);
            break;
        }
        if (step % 7 == 0 || step == 2 || step == 120) {
            // Frame N starts at N · 10^7 / 30 rounded to the nearest unit.
            int n = 0;
            while (n < 59 && (std::int64_t{n + 1} * kSecond * 2 + 30) / 60 <= t) {
                ++n;
            }
            ExpectFrame(n, "step " + std::to_string(step));
        }
        ASSERT_LT(step, 200);
    }
    EXPECT_EQ(step, 121);
    EXPECT_EQ(source_.SeekCount(), 0u);
}

TEST_P(MovieSourceFrames, ASmallerDestinationGetsOnlyWhatFits) {
    ASSERT_EQ(source_.DecodeAt(0), MovieFrame::Frame);
    // 40 × 30 pixels with a pitch of exactly 40 pixels, inside guard bytes.
    const std::size_t pitch = 40 * 4;
    std::vector<std::uint8_t> buffer(64 + pitch * 30 + 64, 0x77);
    ASSERT_TRUE(source_.CopyFrame(buffer.data() + 64, pitch, 40, 30));
    for (std::size_t i = 0; i < 64; ++i) {
        EXPECT_EQ(buffer[i], 0x77);
        EXPECT_EQ(buffer[buffer.size() - 1 - i], 0x77);
    }
    const std::uint8_t *corner = &buffer[64 + 29 * pitch + 39 * 4];
    const auto *theirs = reinterpret_cast<const std::uint8_t *>(&reference_[(29 * 64 + 39) * 4]);
    EXPECT_NEAR(corner[0], theirs[0], 1);
    EXPECT_EQ(corner[3], 255);
    // A pitch narrower than the width limits the columns too.
    std::vector<std::uint8_t> narrow(8 * 4 * 2 + 4, 0x33);
    ASSERT_TRUE(source_.CopyFrame(narrow.data(), 8 * 4, 64, 2));
    EXPECT_EQ(narrow[8 * 4 * 2], 0x33);
}

INSTANTIATE_TEST_SUITE_P(Containers, MovieSourceFrames,
                         ::testing::Values("ramp-mpeg4.avi", "ramp-h264-bframes.mp4"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param).find(".mp4") != std::string::npos
                                        ? std::string("H264WithBFrames")
                                        : std::string("Mpeg4");
                         });

TEST(MovieSourceAudio, APcmTrackComesOutByteForByte) {
    qorvtest::TempDir dir;
    const std::string path = MakeKind(dir, kKinds[0]);
    ASSERT_FALSE(path.empty());
    MovieSource source;
    std::string error;
    ASSERT_TRUE(source.Open(path, error)) << error;
    MovieAudio audio;
    ASSERT_TRUE(source.DecodeAudio(audio, error)) << error;
    EXPECT_EQ(audio.rate, 44100);
    EXPECT_EQ(audio.channels, 2);
    const std::string reference = movietest::DecodeS16(path);
    ASSERT_EQ(audio.pcm.size(), reference.size());
    EXPECT_TRUE(std::equal(audio.pcm.begin(), audio.pcm.end(),
                           reinterpret_cast<const std::uint8_t *>(reference.data())));
}

TEST(MovieSourceAudio, CompressedTracksDecodeToTheirLengthAndPitch) {
    qorvtest::TempDir dir;
    struct Case {
        const char *name;
        std::vector<std::string> codecs;
        int codecFrame; // samples
    };
    const Case cases[] = {
        {"aac.mp4", {"-c:v", "libx264", "-c:a", "aac", "-ac", "2"}, 1024},
        {"wmav2.asf", {"-c:v", "wmv2", "-c:a", "wmav2", "-ac", "2"}, 2048},
        {"mp3.avi", {"-c:v", "mpeg4", "-c:a", "libmp3lame", "-ac", "2"}, 1152},
        {"aac51.mp4", {"-c:v", "libx264", "-c:a", "aac", "-ac", "6"}, 1024},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        ASSERT_TRUE(movietest::MakeMovie(
            path, Join(Join(movietest::TestPicture("160x120", "30", 2.0), movietest::Sine440(2.0)),
                       c.codecs)));
        MovieSource source;
        std::string error;
        ASSERT_TRUE(source.Open(path, error)) << error;
        MovieAudio audio;
        ASSERT_TRUE(source.DecodeAudio(audio, error)) << error;
        EXPECT_EQ(audio.rate, 44100);
        EXPECT_EQ(audio.channels, 2); // 5.1 is mixed down to stereo
        // ffmpeg's own decode, less the audio before the video's start.
        const movietest::ProbeInfo probe = movietest::Probe(path);
        const double lead = probe.videoStart - probe.audioStart;
        const double expected =
            static_cast<double>(movietest::DecodeS16(path, 2).size() / 4) - lead * 44100.0;
        EXPECT_NEAR(static_cast<double>(audio.pcm.size() / 4), expected, c.codecFrame);
        const std::string raw = dir.file(std::string(c.name) + ".raw");
        WriteFile(raw, std::string(audio.pcm.begin(), audio.pcm.end()));
        EXPECT_NEAR(movietest::RoughFrequency(raw, 44100, 2), 440.0, 2.0);
    }
}

TEST(MovieSourceAudio, AnotherRateAndAMonoTrackAreKept) {
    qorvtest::TempDir dir;
    const std::string path = dir.file("mono.avi");
    ASSERT_TRUE(movietest::MakeMovie(
        path, Join(Join(movietest::TestPicture("64x48", "30", 1.0), movietest::Sine440(1.0, 22050)),
                   {"-c:v", "mpeg4", "-c:a", "pcm_s16le"})));
    MovieSource source;
    std::string error;
    ASSERT_TRUE(source.Open(path, error)) << error;
    MovieAudio audio;
    ASSERT_TRUE(source.DecodeAudio(audio, error)) << error;
    EXPECT_EQ(audio.rate, 22050);
    EXPECT_EQ(audio.channels, 1);
    EXPECT_EQ(audio.pcm.size(), 22050u * 2);
    // Asked for 44100, the same second at twice the samples.
    ASSERT_TRUE(source.DecodeAudio(audio, error, 44100)) << error;
    EXPECT_EQ(audio.rate, 44100);
    EXPECT_NEAR(static_cast<double>(audio.pcm.size() / 2), 44100.0, 64.0);
    const std::string raw = dir.file("mono.raw");
    WriteFile(raw, std::string(audio.pcm.begin(), audio.pcm.end()));
    EXPECT_NEAR(movietest::RoughFrequency(raw, 44100, 1), 440.0, 2.0);
}

// A track at a rate the mixer does not play comes out at 44100 from its one decode: a movie's
// line used to find it refused and decode it all again in its frame.
TEST(MovieSourceAudio, ARateTheMixerDoesNotPlayComesOutAt44100) {
    qorvtest::TempDir dir;
    struct Case {
        int rate;    // the track's own
        int decoded; // what the decode gives
    };
    const Case cases[] = {{384000, 44100}, {200000, 200000}, {100, 100}, {50, 44100}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        const std::string path = dir.file("rate" + std::to_string(c.rate) + ".avi");
        ASSERT_TRUE(movietest::MakeMovie(
            path,
            Join(Join(movietest::TestPicture("64x48", "30", 1.0),
                      {"-f", "lavfi", "-i",
                       "sine=frequency=20:sample_rate=" + std::to_string(c.rate) + ":duration=1"}),
                 {"-c:v", "mpeg4", "-c:a", "pcm_s16le"})));
        MovieSource source;
        std::string error;
        ASSERT_TRUE(source.Open(path, error)) << error;
        MovieAudio audio;
        ASSERT_TRUE(source.DecodeAudio(audio, error)) << error;
        EXPECT_EQ(audio.rate, c.decoded);
        EXPECT_EQ(audio.channels, 1);
        // One second of the track, at the rate given (a resampler's edge aside).
        EXPECT_NEAR(static_cast<double>(audio.pcm.size() / 2), c.decoded, c.decoded / 50.0 + 64);
    }
}

TEST(MovieSourceAudio, AMovieWithoutSoundHasNoTrack) {
    qorvtest::TempDir dir;
    const std::string path = MakeKind(dir, kKinds[3]);
    MovieSource source;
    std::string error;
    ASSERT_TRUE(source.Open(path, error)) << error;
    MovieAudio audio;
    EXPECT_FALSE(source.DecodeAudio(audio, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(audio.pcm.empty());
}

TEST(ColourThirds, EachSizeAndSoundIsItsOwnMovieAndACallAfterWritesTheSameBytes) {
    // ffmpeg runs once for each kind in a process; every call still gets the movie it asks for.
    qorvtest::TempDir dir;
    const struct {
        const char *name, *size;
        bool sound;
        int width, height;
    } kinds[] = {
        {"small.avi", "160x120", false, 160, 120},
        {"small-again.avi", "160x120", false, 160, 120},
        {"small-sound.avi", "160x120", true, 160, 120},
        {"large.avi", "320x240", false, 320, 240},
        {"large-again.avi", "320x240", false, 320, 240},
    };
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::string path = dir.file(kind.name);
        ASSERT_TRUE(movietest::MakeColourThirds(path, kind.size, kind.sound));
        const movietest::ProbeInfo probe = movietest::Probe(path);
        EXPECT_EQ(probe.width, kind.width);
        EXPECT_EQ(probe.height, kind.height);
        EXPECT_NEAR(probe.formatDuration, 3.0, 0.1);
        EXPECT_EQ(std::isnan(probe.audioStart), !kind.sound);
    }
    EXPECT_EQ(qorvtest::TempDir::read(dir.file("small-again.avi")),
              qorvtest::TempDir::read(dir.file("small.avi")));
    EXPECT_EQ(qorvtest::TempDir::read(dir.file("large-again.avi")),
              qorvtest::TempDir::read(dir.file("large.avi")));
    // A copy over a file that was there replaces it whole.
    dir.write("over.avi", std::string(1 << 20, 'x'));
    ASSERT_TRUE(movietest::MakeColourThirds(dir.file("over.avi"), "160x120", false));
    EXPECT_EQ(qorvtest::TempDir::read(dir.file("over.avi")),
              qorvtest::TempDir::read(dir.file("small.avi")));
}

TEST(MovieSourceRefusal, FilesThatAreNoMovieAreRefusedWithAReason) {
    qorvtest::TempDir dir;
    const std::string movie = MakeKind(dir, kKinds[0]);
    ASSERT_FALSE(movie.empty());
    const std::string bytes = qorvtest::TempDir::read(movie);
    const std::string audioOnly = dir.file("sine.wav");
    ASSERT_TRUE(movietest::MakeMovie(audioOnly, movietest::Sine440(1.0)));
    struct Case {
        const char *what;
        std::string path;
    };
    const Case cases[] = {
        {"missing", dir.file("nothing-here.avi")},
        {"empty", dir.write("empty.avi", "")},
        {"text", dir.write("text.avi", "This is a text file, not a movie.\n")},
        {"audio only", audioOnly},
        {"cut inside the header", dir.write("header.avi", bytes.substr(0, 100))},
    };
    for (const Case &c : cases) {
        MovieSource source;
        std::string error;
        EXPECT_FALSE(source.Open(c.path, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_LT(source.LastResult(), 0) << c.what;
        EXPECT_FALSE(source.IsOpen()) << c.what;
        EXPECT_EQ(source.DecodeAt(0), MovieFrame::Failure) << c.what;
    }
}

TEST(MovieSourceRefusal, AMovieCutAtHalfLengthEndsAtTheCut) {
    qorvtest::TempDir dir;
    const std::string movie = MakeKind(dir, kKinds[0]);
    ASSERT_FALSE(movie.empty());
    const std::string bytes = qorvtest::TempDir::read(movie);
    const std::string cut = dir.write("cut.avi", bytes.substr(0, bytes.size() / 2));
    MovieSource source;
    std::string error;
    ASSERT_TRUE(source.Open(cut, error)) << error;
    std::int64_t t = 0;
    int frames = 0;
    while (source.DecodeAt(t) == MovieFrame::Frame) {
        ++frames;
        t += 166666;
        ASSERT_LT(t, 3 * kSecond);
    }
    EXPECT_EQ(source.DecodeAt(t), MovieFrame::EndOfStream);
    // About half of the 2 s remain.
    EXPECT_GT(t, kSecond / 2);
    EXPECT_LT(t, kSecond * 3 / 2);
    EXPECT_EQ(source.SeekCount(), 0u);
}

double ProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A file that names other files (a playlist, a manifest, a concat list) or is no movie at all is
// read as itself only: refused as "not a movie the player plays" with what it is, within 2 s of
// processor time, and no other file is opened, not a real movie it names (by a relative,
// absolute, "file:" or "../" name), not itself again, not a FIFO nor the process's own
// descriptors (a FIFO opened would hold the open for ever: a watchdog ends that).
TEST(MovieSourceRefusal, AFileThatNamesOtherFilesIsReadAsItselfAndRefused) {
    qorvtest::TempDir dir;
    const std::string inner = dir.path() + "/inner";
    const std::string movie = dir.file("real.avi");
    ASSERT_TRUE(movietest::MakeMovie(
        movie, Join(movietest::TestPicture("64x48", "10", 1.0), {"-c:v", "mpeg4"})));
    dir.write("inner/keep", "");
    const std::string fifo = dir.file("pipe.ts");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string png = movietest::Tool("convert", {"-size", "8x8", "xc:red", "png:-"});
    ASSERT_FALSE(png.empty());

    const std::string hlsHead = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n";
    const auto segments = [&hlsHead](const std::vector<std::string> &names) {
        std::string list = hlsHead;
        for (const std::string &name : names)
            list += "#EXTINF:1.0,\n" + name + "\n";
        return list + "#EXT-X-ENDLIST\n";
    };
    std::string variants = "#EXTM3U\n";
    for (int fd = 3; fd <= 40; ++fd)
        variants += "#EXT-X-STREAM-INF:BANDWIDTH=1\n" + std::to_string(fd) + "\n";
    std::string huge = hlsHead;
    for (int i = 0; i < 200000; ++i)
        huge += "#EXTINF:1.0,\nsegment" + std::to_string(i) + ".ts\n";
    huge += "#EXT-X-ENDLIST\n";
    const std::string dash =
        "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
        "mediaPresentationDuration=\"PT1S\" minBufferTime=\"PT1S\" "
        "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\">\n<Period>\n<AdaptationSet>\n"
        "<Representation id=\"1\" mimeType=\"video/avi\" bandwidth=\"1\" width=\"64\" "
        "height=\"48\">\n<BaseURL>" +
        movie + "</BaseURL>\n</Representation>\n</AdaptationSet>\n</Period>\n</MPD>\n";

    struct Case {
        const char *what;
        const char *name; //!< in the folder watched; "inner/..." one folder down
        std::string bytes;
        const char *kind; //!< what the file is told to be
    };
    const Case cases[] = {
        {"variant list of the process's descriptors", "fds.m3u8", variants, "(hls)"},
        {"concat list of standard input", "stdin.ffconcat", "ffconcat version 1.0\nfile 0\n",
         "(concat)"},
        {"segment naming a FIFO", "fifo.m3u8", segments({"pipe.ts"}), "(hls)"},
        {"segment naming a FIFO by its whole path", "fifo2.m3u8", segments({fifo}), "(hls)"},
        {"variant list naming itself", "self.m3u8",
         "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nself.m3u8\n", "(hls)"},
        {"200000 segments", "huge.m3u8", huge, "(hls)"},
        {"segment named by its whole path", "absolute.m3u8", segments({movie}), "(hls)"},
        {"segment named as file:", "file.m3u8", segments({"file:" + movie}), "(hls)"},
        {"segment named out of its folder", "inner/up.m3u8", segments({"../real.avi"}), "(hls)"},
        {"variant naming another list", "outer.m3u8",
         "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nabsolute.m3u8\n", "(hls)"},
        {"concat list of a movie", "movie.ffconcat", "ffconcat version 1.0\nfile '" + movie + "'\n",
         "(concat)"},
        {"manifest naming a movie", "manifest.mpd", dash, "(dash)"},
        {"stream description of a network source", "net.sdp",
         "v=0\no=- 0 0 IN IP4 127.0.0.1\ns=x\nc=IN IP4 127.0.0.1\nt=0 0\n"
         "m=video 5004 RTP/AVP 96\na=rtpmap:96 H264/90000\n",
         "(sdp)"},
        {"a picture", "picture.avi", png, "(png_pipe)"},
    };
    for (const Case &c : cases)
        dir.write(c.name, c.bytes);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file(c.name);
        qorvtest::OpenWatch watch({dir.path(), inner});
        MovieSource source;
        std::string error;
        const double processor = ProcessSeconds();
        std::future<bool> opened =
            std::async(std::launch::async, [&] { return source.Open(path, error); });
        if (opened.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // Held by an open of the FIFO: let it go, so that the test can end.
            const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            ADD_FAILURE() << "the open is held";
            opened.wait();
            if (writer >= 0)
                close(writer);
        }
        EXPECT_FALSE(opened.get());
        EXPECT_LT(ProcessSeconds() - processor, 2.0);
        EXPECT_NE(error.find("not a movie the player plays " + std::string(c.kind)),
                  std::string::npos)
            << error;
        EXPECT_LT(source.LastResult(), 0);
        EXPECT_FALSE(source.IsOpen());
        // The one open of the file itself, and nothing else.
        EXPECT_EQ(watch.Opened(), std::vector<std::string>{path});
    }
}

// A movie is read through the one descriptor opened for it: its picture and its sound track
// open nothing more, even when the name is taken by another file between the two.
TEST(MovieSourceAudio, TheSoundTrackIsReadFromTheFileAlreadyOpen) {
    qorvtest::TempDir dir;
    const std::string path = MakeKind(dir, kKinds[0]);
    ASSERT_FALSE(path.empty());
    qorvtest::OpenWatch watch({dir.path()});
    MovieSource source;
    std::string error;
    ASSERT_TRUE(source.Open(path, error)) << error;
    dir.write("mpeg4-pcm.avi.new", "This is a text file, not a movie.\n");
    ASSERT_EQ(rename(dir.file("mpeg4-pcm.avi.new").c_str(), path.c_str()), 0);
    MovieAudio audio;
    ASSERT_TRUE(source.DecodeAudio(audio, error)) << error;
    // 2 s of 44100 Hz stereo at 16 bits.
    EXPECT_NEAR(static_cast<double>(audio.pcm.size()), 2.0 * 44100 * 4, 44100 * 4 * 0.05);
    EXPECT_EQ(source.DecodeAt(kSecond), MovieFrame::Frame);
    std::vector<std::string> opened = watch.Opened();
    // The rename's own write of the new file is no read of the movie.
    opened.erase(std::remove(opened.begin(), opened.end(), dir.file("mpeg4-pcm.avi.new")),
                 opened.end());
    EXPECT_EQ(opened, std::vector<std::string>{path});
}

// Bytes this process has read from files so far (the kernel's count, reads and preads).
std::int64_t BytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::int64_t value = -1;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    ADD_FAILURE() << "no rchar line in /proc/self/io";
    return -1;
}

// A reader let go while its file is read reads no more of it: the sound track of a long movie
// is not read to its end once the flag is set, and the picture, read through its own position,
// is still there once the flag is taken back.
TEST(MovieSourceAudio, ASetCancelFlagStopsTheSoundTracksReads) {
    qorvtest::TempDir dir;
    const std::string path = dir.file("long-pcm.avi");
    // 10 s of 44100 Hz stereo PCM: 1,764,000 bytes of sound alone.
    ASSERT_TRUE(movietest::MakeMovie(
        path, Join(Join(movietest::TestPicture("64x48", "30", 10.0), movietest::Sine440(10.0)),
                   {"-c:v", "mpeg4", "-c:a", "pcm_s16le", "-ac", "2"})));
    std::atomic<bool> cancelled{false};
    MovieSource source;
    source.SetCancelFlag(&cancelled);
    std::string error;
    ASSERT_TRUE(source.Open(path, error)) << error;
    cancelled = true;
    const std::int64_t before = BytesReadSoFar();
    MovieAudio audio;
    EXPECT_FALSE(source.DecodeAudio(audio, error));
    const std::int64_t read = BytesReadSoFar() - before;
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(audio.pcm.empty());
    // Not one more read of the movie: what was counted is the count's own file.
    EXPECT_LT(read, 4096);
    source.SetCancelFlag(nullptr);
    EXPECT_EQ(source.DecodeAt(kSecond), MovieFrame::Frame);
    EXPECT_EQ(source.FrameTime(), kSecond);
}

TEST(MovieSourceRefusal, APlaylistReachesNoServer) {
    qorvtest::TempDir dir;
    const std::string segment = dir.file("s.ts");
    ASSERT_TRUE(movietest::MakeMovie(
        segment, Join(movietest::TestPicture("64x48", "30", 1.0), {"-c:v", "mpeg2video"})));
    qorvtest::HttpTestServer server(qorvtest::HttpTestServer::Serving(dir.path()));
    const std::string list = dir.write(
        "s.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:1.0,\n" +
                      server.url("files/s.ts") + "\n#EXT-X-ENDLIST\n");
    MovieSource source;
    std::string error;
    EXPECT_FALSE(source.Open(list, error));
    EXPECT_EQ(server.requests(), 0);
}

} // namespace
