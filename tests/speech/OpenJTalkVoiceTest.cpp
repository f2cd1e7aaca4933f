// Real Japanese speech through qorv-speak with the Japanese voice the build ships (bin/voice),
// against the open_jtalk command itself and sox.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <vector>

#include "BinDir.h"
#include "RunProcess.h"
#include "SpeechTestSupport.h"
#include "TempDir.h"

using qorvtest::ProcessOptions;
using qorvtest::ProcessResult;
using qorvtest::RunProcess;

namespace {

const char kDictionary[] = "/var/lib/mecab/dic/open-jtalk/naist-jdic";
// "こんにちは。今日はいい天気ですね。"
const char kShortText[] = "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\xE3\x80"
                          "\x82\xE4\xBB\x8A\xE6\x97\xA5\xE3\x81\xAF\xE3\x81\x84\xE3\x81\x84\xE5"
                          "\xA4\xA9\xE6\xB0\x97\xE3\x81\xA7\xE3\x81\x99\xE3\x81\xAD\xE3\x80\x82";

class OpenJTalkVoice : public ::testing::Test {
protected:
    void SetUp() override {
        voice_ = audiotest::ShippedVoiceFile();
        ASSERT_TRUE(std::filesystem::is_regular_file(voice_)) << voice_;
        ASSERT_TRUE(qorvtest::HaveProgram("/usr/bin/open_jtalk"));
        ASSERT_TRUE(qorvtest::HaveProgram("sox"));
        dir_.write("VynConfig.xml",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VynCoreConfig>"
                   "<Group name=\"OpenJTalk\"><Item name=\"VoiceFile\" type=\"path\">" +
                       voice_ + "</Item></Group></VynCoreConfig>\n");
    }

    //! qorv-speak with the test configuration.
    ProcessResult Speak(const std::vector<std::string> &args) const {
        ProcessOptions options;
        options.setEnv["QORV_EXECUTION_FOLDER"] = dir_.path();
        options.timeoutMs = 300000;
        return RunProcess(qorvtest::BinDir() + "/qorv-speak", args, options);
    }

    //! The open_jtalk command itself, with the same dictionary and voice.
    void Reference(const std::string &text, const std::string &wav) const {
        const ProcessResult r =
            RunProcess("/usr/bin/open_jtalk", {"-x", kDictionary, "-m", voice_, "-ow", wav, text});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }

    static double Seconds(const std::string &wav) {
        const ProcessResult r = RunProcess("soxi", {"-D", wav});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return std::atof(r.out.c_str());
    }

    //! A figure of sox's "stat" of the left channel, e.g. "RMS     amplitude".
    static double Stat(const std::string &wav, const std::string &name) {
        const ProcessResult r = RunProcess("sox", {wav, "-n", "remix", "1", "stat"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::istringstream lines(r.err);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos && line.compare(0, name.size(), name) == 0) {
                return std::atof(line.c_str() + colon + 1);
            }
        }
        ADD_FAILURE() << name << " not in " << r.err;
        return -1.0;
    }

    //! The 16-bit mono samples of a WAVE file (raw, through sox).
    static std::vector<int> Samples(const std::string &wav) {
        const ProcessResult r = RunProcess("sox", {wav, "-t", "raw", "-e", "signed", "-b", "16",
                                                   "-c", "1", "-L", "-"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<int> samples;
        for (std::size_t i = 0; i + 1 < r.out.size(); i += 2) {
            samples.push_back(static_cast<std::int16_t>(
                static_cast<unsigned char>(r.out[i]) |
                (static_cast<unsigned char>(r.out[i + 1]) << 8)));
        }
        return samples;
    }

    //! The index of the first sample louder than -60 dBFS; the size when none is.
    static std::size_t FirstHeard(const std::vector<int> &samples) {
        std::size_t i = 0;
        while (i < samples.size() && std::abs(samples[i]) <= 33) {
            ++i;
        }
        return i;
    }

    qorvtest::TempDir dir_;
    std::string voice_;
};

} // namespace

// The command's speech opens with about half a second of silence; the engine leaves it out but
// for the last 10 ms before the first sound, so that a talk is heard as it begins.

TEST_F(OpenJTalkVoice, RenderLastsAsLongAsTheCommandLineSpeech) {
    const std::string text = dir_.write("ja.txt", kShortText);
    const ProcessResult r = Speak({"--engine", "openjtalk", "--render", dir_.file("o.wav"), text});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Reference(text, dir_.file("ref.wav"));
    const double reference = Seconds(dir_.file("ref.wav"));
    EXPECT_GT(reference, 1.0);
    const std::vector<int> command = Samples(dir_.file("ref.wav"));
    const double silence = (static_cast<double>(FirstHeard(command)) - 480.0) / 48000.0;
    EXPECT_GT(silence, 0.3);
    EXPECT_NEAR(Seconds(dir_.file("o.wav")), reference - silence, 735.0 / 44100.0);
    EXPECT_GT(Stat(dir_.file("o.wav"), "RMS     amplitude"), 0.01);
}

TEST_F(OpenJTalkVoice, SynthesisIsTheCommandLineSpeech) {
    const std::string text = dir_.write("ja.txt", kShortText);
    const ProcessResult r =
        Speak({"--engine", "openjtalk", "--synth-only", dir_.file("s.wav"), text});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Reference(text, dir_.file("ref.wav"));
    EXPECT_EQ(RunProcess("soxi", {"-r", dir_.file("s.wav")}).out, "48000\n");
    const ProcessResult ours = RunProcess("sox", {dir_.file("s.wav"), "-t", "raw", "-"});
    const ProcessResult theirs = RunProcess("sox", {dir_.file("ref.wav"), "-t", "raw", "-"});
    ASSERT_EQ(ours.exitCode, 0);
    EXPECT_GT(ours.out.size(), 48000u * 2);
    // The same samples, less the command's opening silence up to 10 ms (480 samples) before its
    // first sound.
    const std::vector<int> command = Samples(dir_.file("ref.wav"));
    const std::size_t heard = FirstHeard(command);
    ASSERT_GT(heard, 480u + 48000u * 3 / 10);
    const std::size_t dropped = (heard - 480) * 2;
    ASSERT_EQ(ours.out.size() + dropped, theirs.out.size());
    EXPECT_TRUE(ours.out == theirs.out.substr(dropped));
    EXPECT_EQ(FirstHeard(Samples(dir_.file("s.wav"))), 480u);
}

TEST_F(OpenJTalkVoice, VolumeZeroIsSilentButMovesTheLevel) {
    const std::string text = dir_.write("ja.txt", kShortText);
    const ProcessResult r = Speak({"--engine", "openjtalk", "--volume", "0", "--level-trace",
                                   "--render", dir_.file("z.wav"), text});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Stat(dir_.file("z.wav"), "Maximum amplitude"), 0.0);
    EXPECT_GT(Seconds(dir_.file("z.wav")), 1.0);
    std::istringstream levels(r.out);
    int lines = 0, moving = 0;
    for (std::string line; std::getline(levels, line); ++lines) {
        moving += std::atof(line.c_str()) > 0.0 ? 1 : 0;
    }
    // One line for every 1/60 s of the mix.
    EXPECT_EQ(lines, static_cast<int>(std::lround(Seconds(dir_.file("z.wav")) * 60)));
    EXPECT_GT(moving, lines / 4);
}

TEST_F(OpenJTalkVoice, LongTextIsSpokenToTheEnd) {
    // 70 times "これはテストの文です。": 770 characters, 2,310 bytes on one line, cut into three
    // pieces of less than 1,024 bytes at sentence ends.
    std::string text;
    for (int i = 0; i < 70; ++i) {
        text += "\xE3\x81\x93\xE3\x82\x8C\xE3\x81\xAF\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\xE3\x81"
                "\xAE\xE6\x96\x87\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82";
    }
    const std::string file = dir_.write("long.txt", text);
    const ProcessResult r = Speak({"--engine", "openjtalk", "--synth-only", dir_.file("long.wav"),
                                   "--log", dir_.path(), file});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The command itself reads no more than its first 1,023 bytes of a line (31 sentences):
    // the whole text lasts more than twice that.
    Reference(file, dir_.file("ref.wav"));
    EXPECT_GE(Seconds(dir_.file("long.wav")), 2 * Seconds(dir_.file("ref.wav")));

    std::istringstream log(qorvtest::TempDir::read(dir_.file("VynPlayer.log")));
    int pieces = 0;
    for (std::string line; std::getline(log, line);) {
        const std::size_t at = line.find("QorvOpenJTalk: piece ");
        if (at == std::string::npos) {
            continue;
        }
        int index = 0, count = 0, bytes = 0;
        ASSERT_EQ(std::sscanf(line.c_str() + at, "QorvOpenJTalk: piece %d of %d, %d bytes", &index,
                              &count, &bytes),
                  3)
            << line;
        ++pieces;
        EXPECT_EQ(index, pieces);
        EXPECT_EQ(count, 3);
        EXPECT_LT(bytes, 1024);
        EXPECT_EQ(bytes % 33, 0) << "a piece ends where a sentence ends";
    }
    EXPECT_EQ(pieces, 3);
}

// The shipped configuration and voice laid out as the build and the install lay them out
// (VynConfig.xml, and voice/default.htsvoice beside it): every Japanese voice type, and a twin
// of one, is configured and speaks through Open JTalk with that voice.
TEST_F(OpenJTalkVoice, TheShippedJapaneseVoiceTypesSpeakWithTheShippedVoice) {
    qorvtest::TempDir shipped;
    std::filesystem::copy_file(qorvtest::BinDir() + "/VynConfig.xml",
                               shipped.file("VynConfig.xml"));
    std::filesystem::create_directory(shipped.file("voice"));
    std::filesystem::create_symlink(voice_, shipped.file("voice/default.htsvoice"));
    // "こんにちは。"
    const std::string text =
        dir_.write("hello.txt", "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF"
                                "\xE3\x80\x82");
    for (const std::string type :
         {"man_ja", "oldman_ja", "youngman_ja", "woman_ja", "oldwoman_ja", "youngwoman_ja",
          "boy_ja", "girl_ja", "littlekid_ja", "woman_j"}) {
        SCOPED_TRACE(type);
        const std::string log = dir_.file("log-" + type) + "/";
        std::filesystem::create_directory(log);
        const std::string wav = dir_.file(type + ".wav");
        ProcessOptions options;
        options.setEnv["QORV_EXECUTION_FOLDER"] = shipped.path();
        options.timeoutMs = 300000;
        const ProcessResult r = RunProcess(
            qorvtest::BinDir() + "/qorv-speak",
            {"--voicetype", type, "--unpaced", "--render", wav, "--log", log, text}, options);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_GT(Stat(wav, "RMS     amplitude"), 0.01);
        const std::string lines = qorvtest::TempDir::read(log + "VynPlayer.log");
        EXPECT_NE(lines.find("Voice: Voice Type = [" + type +
                             "], Voice synthesis engine name = [openjtalk], Voice name = "
                             "[OpenJTalk1]"),
                  std::string::npos)
            << lines;
    }
}
