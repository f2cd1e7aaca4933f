// qorv-sound-play against the mpg123 command (the same library: a difference means our feed or
// trim is wrong), ffmpeg's own decoder, soxi, and sox's analysis of rendered mixes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "BinDir.h"
#include "RunProcess.h"
#include "TempDir.h"

using qorvtest::ProcessResult;
using qorvtest::RunProcess;
using qorvtest::TempDir;

namespace {

std::string Player() {
    return qorvtest::BinDir() + "/qorv-sound-play";
}

std::string Archiver() {
    return qorvtest::BinDir() + "/qorv_archive";
}

// A number after `key` in `text` ("Rough   frequency:   440" style lines of sox stat).
double After(const std::string &text, const std::string &key) {
    const std::size_t at = text.find(key);
    if (at == std::string::npos) {
        return NAN;
    }
    std::size_t p = at + key.size();
    while (p < text.size() && (text[p] == ' ' || text[p] == ':')) {
        ++p;
    }
    return std::strtod(text.c_str() + p, nullptr);
}

std::vector<int> Samples16(const std::string &bytes) {
    std::vector<int> out(bytes.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                           (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    return out;
}

class SoundFileTools : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *tool : {"sox", "soxi", "ffmpeg", "mpg123", "zip"}) {
            if (!qorvtest::HaveProgram(tool)) {
                GTEST_SKIP() << tool << " is not installed";
            }
        }
    }
    ProcessResult Run(const std::string &program, const std::vector<std::string> &args) {
        qorvtest::ProcessOptions options;
        options.folder = dir.path();
        options.timeoutMs = 120000;
        return RunProcess(program, args, options);
    }
    void Must(const std::string &program, const std::vector<std::string> &args) {
        const ProcessResult r = Run(program, args);
        ASSERT_EQ(r.exitCode, 0) << program << ": " << r.err;
    }
    // "rate R channels C bits B bytes N" of a decode-only run.
    struct Decoded {
        unsigned rate = 0, channels = 0, bits = 0, bytes = 0;
        std::string pcm;
    };
    Decoded DecodeOnly(const std::string &file) {
        Decoded d;
        const ProcessResult r = Run(Player(), {"--decode-only", "out.raw", file});
        EXPECT_EQ(r.exitCode, 0) << file << ": " << r.err;
        std::istringstream in(r.out);
        std::string word;
        in >> word >> d.rate >> word >> d.channels >> word >> d.bits >> word >> d.bytes;
        d.pcm = TempDir::read(dir.file("out.raw"));
        return d;
    }

    TempDir dir;
};

} // namespace

TEST_F(SoundFileTools, Mp3DecodesAsTheMpg123CommandAndCloseToFfmpeg) {
    struct Fixture {
        const char *name;
        std::vector<std::string> encode;
        unsigned rate, channels;
    };
    const Fixture fixtures[] = {
        {"lame.mp3",
         {"-f", "lavfi", "-i", "sine=frequency=440:duration=2:sample_rate=22050", "-ac", "1",
          "-c:a", "libmp3lame", "-write_id3v1", "1", "-metadata", "title=tone"},
         22050,
         1},
        {"shine.mp3",
         {"-f", "lavfi", "-i", "sine=frequency=440:duration=2:sample_rate=44100", "-ac", "2",
          "-c:a", "libshine", "-b:a", "128k"},
         44100,
         2},
        // Longer than one window of PCM: decoded while it is read, gapless from the LAME tag.
        {"long.mp3",
         {"-f", "lavfi", "-i", "sine=frequency=330:duration=9:sample_rate=44100", "-ac", "2",
          "-c:a", "libmp3lame", "-b:a", "192k"},
         44100,
         2},
        {"low.mp3",
         {"-f", "lavfi", "-i", "anoisesrc=duration=12:sample_rate=22050:amplitude=0.3", "-ac", "1",
          "-c:a", "libmp3lame", "-b:a", "32k"},
         22050,
         1},
    };
    for (const Fixture &f : fixtures) {
        SCOPED_TRACE(f.name);
        std::vector<std::string> args = {"-hide_banner", "-loglevel", "error", "-y"};
        args.insert(args.end(), f.encode.begin(), f.encode.end());
        args.push_back(f.name);
        Must("ffmpeg", args);
        const std::string stem = std::string(f.name).substr(0, std::string(f.name).size() - 4);
        Must("zip", {"-q", stem + ".zip", f.name});
        Must(Archiver(), {"write", stem + ".qrz", "2", "-", "0",
                          std::string("in/") + f.name + "=" + dir.file(f.name)});

        const ProcessResult reference = Run("mpg123", {"-q", "-s", f.name});
        ASSERT_EQ(reference.exitCode, 0) << reference.err;
        ASSERT_FALSE(reference.out.empty());
        const ProcessResult other =
            Run("ffmpeg", {"-hide_banner", "-loglevel", "error", "-i", f.name, "-f", "s16le", "-"});
        ASSERT_EQ(other.exitCode, 0) << other.err;

        for (const std::string &file : {std::string(f.name), stem + ".zip", stem + ".qrz"}) {
            SCOPED_TRACE(file);
            const Decoded d = DecodeOnly(file);
            EXPECT_EQ(d.rate, f.rate);
            EXPECT_EQ(d.channels, f.channels);
            EXPECT_EQ(d.bits, 16u);
            EXPECT_EQ(d.bytes, d.pcm.size());
            EXPECT_TRUE(d.pcm == reference.out)
                << d.pcm.size() << " bytes against mpg123's " << reference.out.size();
            const std::vector<int> ours = Samples16(d.pcm);
            const std::vector<int> theirs = Samples16(other.out);
            ASSERT_EQ(ours.size(), theirs.size());
            int worst = 0;
            for (std::size_t i = 0; i < ours.size(); ++i) {
                worst = std::max(worst, std::abs(ours[i] - theirs[i]));
            }
            EXPECT_LE(worst, 2);
        }
    }
}

// A long MP3 is decoded while it plays: ranges, repeats (seeks back) and a play to its end mix
// as the same samples held whole in a WAVE file, to the step.
TEST_F(SoundFileTools, ALongMp3PlaysItsRangesAsItsSamplesHeldWhole) {
    const struct {
        const char *name, *source, *bitrate, *channels;
    } files[] = {
        {"tone.mp3", "sine=frequency=440:duration=8:sample_rate=44100", "192k", "2"},
        {"noise.mp3", "anoisesrc=duration=8:sample_rate=22050:amplitude=0.4", "32k", "1"},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        Must("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", f.source,
                        "-ac", f.channels, "-c:a", "libmp3lame", "-b:a", f.bitrate, f.name});
        Must("mpg123", {"-q", "-w", "whole.wav", f.name});
        const std::vector<std::vector<std::string>> plays = {
            {"--from", "2.5", "--to", "4", "--repeat", "3"},
            {"--from", "6.9"},
            {"--from", "1", "--to", "1.2", "--repeat", "2", "--level", "-6dB"},
        };
        for (const std::vector<std::string> &play : plays) {
            std::string label;
            for (const std::string &word : play) {
                label += word + " ";
            }
            SCOPED_TRACE(label);
            std::vector<std::string> mp3 = {"--render", "a.wav"};
            std::vector<std::string> wav = {"--render", "b.wav"};
            mp3.insert(mp3.end(), play.begin(), play.end());
            wav.insert(wav.end(), play.begin(), play.end());
            mp3.push_back(f.name);
            wav.push_back("whole.wav");
            Must(Player(), mp3);
            Must(Player(), wav);
            const std::string a = TempDir::read(dir.file("a.wav"));
            const std::string b = TempDir::read(dir.file("b.wav"));
            ASSERT_GT(b.size(), 44u + 44100u * 4u / 10u);
            ASSERT_EQ(a.size(), b.size());
            EXPECT_EQ(a.substr(0, 44), b.substr(0, 44));
            // After a seek the decoder may round a sample one step the other way.
            const std::vector<int> ours = Samples16(a.substr(44));
            const std::vector<int> whole = Samples16(b.substr(44));
            int worst = 0;
            for (std::size_t i = 0; i < ours.size(); ++i) {
                worst = std::max(worst, std::abs(ours[i] - whole[i]));
            }
            EXPECT_LE(worst, 1);
        }
    }
}

TEST_F(SoundFileTools, WavesLoadWithSoxisFigures) {
    const struct {
        const char *name, *rate, *bits, *channels;
    } cases[] = {
        {"a.wav", "8000", "8", "1"},
        {"b.wav", "11025", "16", "1"},
        {"c.wav", "22050", "8", "2"},
        {"音.wav", "44100", "16", "2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Must("sox", {"-n", "-r", c.rate, "-b", c.bits, "-c", c.channels, c.name, "synth", "0.7",
                     "sine", "440"});
        const Decoded d = DecodeOnly(c.name);
        EXPECT_EQ(d.rate, std::stoul(Run("soxi", {"-r", c.name}).out));
        EXPECT_EQ(d.bits, std::stoul(Run("soxi", {"-b", c.name}).out));
        EXPECT_EQ(d.channels, std::stoul(Run("soxi", {"-c", c.name}).out));
        const unsigned long samples = std::stoul(Run("soxi", {"-s", c.name}).out);
        EXPECT_EQ(d.bytes, samples * d.channels * d.bits / 8);
    }
}

TEST_F(SoundFileTools, RenderedRangesRepeatsAndLevels) {
    Must("sox", {"-n", "-r", "44100", "-b", "16", "-c", "1", "t2.wav", "synth", "2", "sine", "440",
                 "vol", "0.5"});
    // One second from 0.5 s, three times.
    Must(Player(),
         {"--render", "o.wav", "--from", "0.5", "--to", "1.5", "--repeat", "3", "t2.wav"});
    ProcessResult stat = Run("sox", {"o.wav", "-n", "remix", "1", "stat"});
    ASSERT_EQ(stat.exitCode, 0) << stat.err;
    EXPECT_NEAR(After(stat.err, "Length (seconds)"), 3.0, 0.05);
    EXPECT_NEAR(After(stat.err, "Rough   frequency"), 440.0, 3.0);

    // -6 dB by level and 50 of 100 by master volume both halve the amplitude.
    std::vector<double> rms;
    for (const std::vector<std::string> &extra :
         {std::vector<std::string>{"--level", "on"}, {"--level", "-6dB"}, {"--master", "50"}}) {
        std::vector<std::string> args = {"--render", "l.wav"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("t2.wav");
        Must(Player(), args);
        stat = Run("sox", {"l.wav", "-n", "remix", "1", "stat"});
        rms.push_back(After(stat.err, "RMS     amplitude"));
    }
    ASSERT_GT(rms[0], 0.1);
    EXPECT_NEAR(rms[1] / rms[0], 0.501, 0.501 * 0.02);
    EXPECT_NEAR(rms[2] / rms[0], 0.501, 0.501 * 0.02);
}

TEST_F(SoundFileTools, AFadeEndsAfterItsFramesAndLeavesSilence) {
    Must("sox", {"-n", "-r", "44100", "-b", "16", "-c", "1", "t2.wav", "synth", "2", "sine", "440",
                 "vol", "0.5"});
    const ProcessResult r = Run(Player(), {"--render", "f.wav", "--repeat", "0", "--fade", "off",
                                           "--speed", "1", "--frames", "240", "t2.wav"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // "frame N: status S waiting W" lines: the first without bit 4.
    long cleared = -1;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        long frame = 0;
        int status = 0;
        unsigned waits = 0;
        if (std::sscanf(line.c_str(), "frame %ld: status %d waiting %u", &frame, &status, &waits) ==
                3 &&
            (waits & 4u) == 0 && cleared < 0) {
            cleared = frame;
        }
    }
    EXPECT_GE(cleared, 180) << r.out;
    EXPECT_LE(cleared, 182) << r.out;
    const ProcessResult stat = Run("sox", {"f.wav", "-n", "trim", "3.1", "stat"});
    ASSERT_EQ(stat.exitCode, 0) << stat.err;
    EXPECT_LT(After(stat.err, "Maximum amplitude"), 1e-4);
    const ProcessResult early = Run("sox", {"f.wav", "-n", "trim", "0", "1", "stat"});
    EXPECT_GT(After(early.err, "Maximum amplitude"), 0.2);
}
