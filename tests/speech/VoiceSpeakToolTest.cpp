// Lip sync end to end: qorv-speak speaks through a character's voice frame by frame, with real
// voices (eSpeak NG and the shipped Japanese voice) and a talk file made by sox;
// its trace is checked against the rendered mix as sox measures it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "BinDir.h"
#include "RunProcess.h"
#include "SpeechTestSupport.h"
#include "TempDir.h"

using qorvtest::ProcessOptions;
using qorvtest::ProcessResult;
using qorvtest::RunProcess;

namespace {

const char kText[] = "Tom and Jerry went to the market to buy some bread.";
// "こんにちは。今日はいい天気ですね。"
const char kJapanese[] = "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\xE3\x80"
                         "\x82\xE4\xBB\x8A\xE6\x97\xA5\xE3\x81\xAF\xE3\x81\x84\xE3\x81\x84\xE5"
                         "\xA4\xA9\xE6\xB0\x97\xE3\x81\xA7\xE3\x81\x99\xE3\x81\xAD\xE3\x80\x82";

//! One frame of the trace.
struct Frame {
    long number = 0;
    bool speak = false;
    bool speakfile = false;
    double level = 0.0;
};

std::vector<Frame> Trace(const std::string &out) {
    std::vector<Frame> frames;
    std::istringstream lines(out);
    Frame f;
    int speak = 0, speakfile = 0;
    while (lines >> f.number >> speak >> speakfile >> f.level) {
        f.speak = speak != 0;
        f.speakfile = speakfile != 0;
        frames.push_back(f);
    }
    return frames;
}

double SoxStat(const std::string &wav, const std::string &name) {
    const ProcessResult r = RunProcess("sox", {wav, "-n", "remix", "1", "stat"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, name.size(), name) == 0) {
            return std::atof(line.c_str() + line.find(':') + 1);
        }
    }
    ADD_FAILURE() << name << " not in " << r.err;
    return -1.0;
}

class VoiceSpeakTool : public ::testing::Test {
protected:
    ProcessResult Speak(const std::vector<std::string> &args) const {
        ProcessOptions options;
        if (!configFolder.empty()) {
            options.setEnv["QORV_EXECUTION_FOLDER"] = configFolder;
        }
        options.timeoutMs = 120000;
        return RunProcess(qorvtest::BinDir() + "/qorv-speak", args, options);
    }

    //! The checks of a spoken text: speaking from the first frame to the end of the mix, an
    //! open mouth on at least half of those frames, then a mouth that closes by 3/4 a frame.
    static void ExpectLipSync(const std::vector<Frame> &trace, double speechSeconds) {
        ASSERT_FALSE(trace.empty());
        std::size_t end = 0; // frames that speak, from the first
        while (end < trace.size() && trace[end].speak) {
            ++end;
        }
        ASSERT_LT(end, trace.size()) << "still speaking at the last frame";
        for (std::size_t i = end; i < trace.size(); ++i) {
            EXPECT_FALSE(trace[i].speak || trace[i].speakfile) << "frame " << trace[i].number;
        }
        EXPECT_NEAR(static_cast<double>(end), speechSeconds * 60.0, 2.0);
        std::size_t open = 0;
        for (std::size_t i = 0; i < end; ++i) {
            open += trace[i].level > 0.05 ? 1 : 0;
        }
        EXPECT_GE(open * 2, end);
        // After the end the raw level is 0: each answer is 0.75 of the one before, until the
        // mouth is closed (a trailing pause of the speech may have closed it already).
        std::size_t i = end;
        for (; i < trace.size() && trace[i].level >= 0.001; ++i) {
            if (i > end) {
                EXPECT_NEAR(trace[i].level / trace[i - 1].level, 0.75, 0.002)
                    << "frame " << trace[i].number;
            }
        }
        EXPECT_LT(i, trace.size()) << "the mouth did not close";
    }

    //! The same speech rendered with --unpaced (ARGS less the render's file) is the paced
    //! render's mix, byte for byte: what the faster tests that render unpaced rely on.
    void ExpectUnpacedIsPaced(std::vector<std::string> args, const std::string &paced) const {
        const std::string unpaced = dir.file("unpaced.wav");
        args.insert(args.end() - 1, {"--unpaced", "--render", unpaced});
        const ProcessResult r = Speak(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_TRUE(qorvtest::TempDir::read(unpaced) == qorvtest::TempDir::read(paced));
    }

    qorvtest::TempDir dir;
    std::string configFolder;
};

TEST_F(VoiceSpeakTool, AnEnglishVoiceSpeaksAsLongAsTheMix) {
    const std::string text = dir.write("en.txt", kText);
    const ProcessResult r = Speak({"--voicetype", "eSpeak NG English (America)", "--frames", "360",
                                   "--render", dir.file("o.wav"), text});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<Frame> trace = Trace(r.out);
    ASSERT_EQ(trace.size(), 360u);
    EXPECT_GT(SoxStat(dir.file("o.wav"), "RMS     amplitude"), 0.01);
    ExpectLipSync(trace, SoxStat(dir.file("o.wav"), "Length (seconds)"));
    ExpectUnpacedIsPaced({"--voicetype", "eSpeak NG English (America)", "--frames", "360", text},
                         dir.file("o.wav"));
}

TEST_F(VoiceSpeakTool, AtVolumeZeroTheMixIsSilentAndTheMouthStillMoves) {
    const std::string text = dir.write("en.txt", kText);
    const ProcessResult r = Speak({"--voicetype", "eSpeak NG English (America)", "--volume", "0",
                                   "--render", dir.file("o.wav"), text});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(SoxStat(dir.file("o.wav"), "RMS     amplitude"), 0.0);
    const std::vector<Frame> trace = Trace(r.out);
    ExpectLipSync(trace, SoxStat(dir.file("o.wav"), "Length (seconds)"));
}

TEST_F(VoiceSpeakTool, TheShippedJapaneseVoiceSpeaksAsLongAsTheMix) {
    const std::string voice = audiotest::ShippedVoiceFile();
    ASSERT_TRUE(std::filesystem::is_regular_file(voice)) << voice;
    ASSERT_TRUE(qorvtest::HaveProgram("/usr/bin/open_jtalk"));
    configFolder = dir.path();
    dir.write("VynConfig.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VynCoreConfig>"
                               "<Group name=\"OpenJTalk\"><Item name=\"VoiceFile\" type=\"path\">" +
                                   voice + "</Item></Group></VynCoreConfig>\n");
    const std::string text = dir.write("ja.txt", kJapanese);
    const ProcessResult r = Speak(
        {"--voicetype", "OpenJTalk1", "--frames", "360", "--render", dir.file("o.wav"), text});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_GT(SoxStat(dir.file("o.wav"), "RMS     amplitude"), 0.01);
    ExpectLipSync(Trace(r.out), SoxStat(dir.file("o.wav"), "Length (seconds)"));
    ExpectUnpacedIsPaced({"--voicetype", "OpenJTalk1", "--frames", "360", text}, dir.file("o.wav"));

    const ProcessResult silent = Speak(
        {"--voicetype", "OpenJTalk1", "--volume", "0", "--render", dir.file("silent.wav"), text});
    ASSERT_EQ(silent.exitCode, 0) << silent.err;
    EXPECT_EQ(SoxStat(dir.file("silent.wav"), "RMS     amplitude"), 0.0);
    ExpectLipSync(Trace(silent.out), SoxStat(dir.file("silent.wav"), "Length (seconds)"));
}

//! The raw signal level at byte position `position` of 16-bit mono data: the mean absolute
//! change over the 50 byte offsets before it, each pair of bytes read high byte first.
double SignalLevel(const std::string &data, long position) {
    auto be16 = [&data](long x) {
        return static_cast<long>(static_cast<std::int16_t>(
            (static_cast<unsigned char>(data[x]) << 8) | static_cast<unsigned char>(data[x + 1])));
    };
    long sum = 0;
    for (long k = position - 50; k < position; ++k) {
        sum += std::labs(be16(k + 2) - be16(k));
    }
    return static_cast<double>(sum / 50);
}

TEST_F(VoiceSpeakTool, ATalkFilePlaysItsSecondWithItsSignalLevel) {
    const std::string tone = dir.file("t.wav");
    ASSERT_EQ(RunProcess("sox", {"-n", "-r", "44100", "-b", "16", "-c", "1", tone, "synth", "1",
                                 "sine", "440", "vol", "0.5"})
                  .exitCode,
              0);
    ASSERT_EQ(RunProcess("sox", {tone, "-t", "raw", dir.file("t.raw")}).exitCode, 0);
    std::ifstream raw(dir.file("t.raw"), std::ios::binary);
    const std::string pcm((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    ASSERT_EQ(pcm.size(), 88200u);

    const ProcessResult r =
        Speak({"--voicetype", "eSpeak NG English (America)", "--talkfile", tone, "--frames", "90"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<Frame> trace = Trace(r.out);
    ASSERT_EQ(trace.size(), 90u);
    int playing = 0;
    for (const Frame &f : trace) {
        playing += f.speakfile ? 1 : 0;
        EXPECT_FALSE(f.speak) << "frame " << f.number;
    }
    EXPECT_NEAR(playing, 60, 2);
    // Over the second half of the file, the mouth level's mean is the file's mean signal level
    // (read at the start of each frame) / 32768, times the level adjustment 1.0.
    double expected = 0.0, measured = 0.0;
    for (int frame = 30; frame < 60; ++frame) {
        expected += SignalLevel(pcm, (frame - 1) * 735L * 2) / 32768.0;
        measured += trace[frame - 1].level;
    }
    EXPECT_GT(expected / 30, 0.05);
    EXPECT_NEAR(measured / 30, expected / 30, 0.05 * expected / 30);
}

TEST_F(VoiceSpeakTool, AMissingTalkFileIsLogged) {
    const std::string log = dir.file("log");
    ASSERT_EQ(RunProcess("mkdir", {log}).exitCode, 0);
    const ProcessResult r = Speak({"--voicetype", "eSpeak NG English (America)", "--talkfile",
                                   dir.file("missing.wav"), "--log", log});
    EXPECT_EQ(r.exitCode, 1);
    std::ifstream in(log + "/VynPlayer.log");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[ERROR  ] "), std::string::npos);
    EXPECT_NE(text.find("Voice: Failed to output voice data in execution of talkfile()."),
              std::string::npos)
        << text;
}

TEST_F(VoiceSpeakTool, AVoiceTypeWithoutAVoiceIsRefused) {
    // Japanese, the default language, without a Japanese voice.
    configFolder = dir.path();
    dir.write("VynConfig.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VynCoreConfig>"
                               "<Group name=\"OpenJTalk\"><Item name=\"VoiceFile\" type=\"path\">" +
                                   dir.file("none.htsvoice") + "</Item></Group></VynCoreConfig>\n");
    const std::string text = dir.write("en.txt", kText);
    const ProcessResult r = Speak({"--voicetype", "man_ja", text});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("voice type man_ja has no voice"), std::string::npos) << r.err;
    const ProcessResult usage = Speak({"--voicetype", "man_ja", "--engine", "sapi5", text});
    EXPECT_EQ(usage.exitCode, 2);
}

} // namespace
