// qorv-speak with the two SAPI engines over eSpeak NG, against the espeak-ng command and sox:
// the rendered mix lasts as long as the command's speech, is heard, and is silent at the
// lowest master volume while the level still moves.
#include <gtest/gtest.h>

#include <sstream>

#include "BinDir.h"
#include "RunProcess.h"
#include "TempDir.h"

using qorvtest::ProcessResult;
using qorvtest::RunProcess;

namespace {

const char kText[] = "Tom and Jerry went to the market to buy some bread.";

// Runs sox's stat effect on the first channel and reads one figure from its report, which sox
// writes to standard error. The name is matched as a line prefix, so it must carry sox's own inner
// spacing, as in "RMS     amplitude". A missing name records a failure and gives -1.
double SoxStat(const std::string &wav, const std::string &name) {
    const ProcessResult r = RunProcess("sox", {wav, "-n", "remix", "1", "stat"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.err);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.compare(0, name.size(), name) == 0) {
            return std::stod(line.substr(line.find(':') + 1));
        }
    }
    ADD_FAILURE() << name << " not in " << r.err;
    return -1;
}

ProcessResult Speak(const std::vector<std::string> &args) {
    return RunProcess(qorvtest::BinDir() + "/qorv-speak", args);
}

} // namespace

TEST(Sapi5SpeakTool, RendersAsLongAsTheCommandSpeaks) {
    qorvtest::TempDir dir;
    const std::string text = dir.write("en.txt", kText);
    const ProcessResult spoken = Speak({"--engine", "sapi5", "--voice",
                                        "eSpeak NG English (America)", "--render",
                                        dir.file("o.wav"), text});
    ASSERT_EQ(spoken.exitCode, 0) << spoken.err;
    ASSERT_EQ(RunProcess("espeak-ng", {"-v", "en-us", "-w", dir.file("ref.wav"), "-f", text})
                  .exitCode,
              0);
    const double reference = std::stod(RunProcess("soxi", {"-D", dir.file("ref.wav")}).out);
    // The two lengths may differ by 1/60 s, about 17 ms, which is one frame at 60 Hz.
    EXPECT_NEAR(SoxStat(dir.file("o.wav"), "Length (seconds)"), reference, 1.0 / 60);
    // A silent file of the right length would pass the check above, so the mix must also have some
    // strength.
    EXPECT_GT(SoxStat(dir.file("o.wav"), "RMS     amplitude"), 0.01);
}

TEST(Sapi5SpeakTool, TheLowestMasterVolumeIsSilentWhileTheLevelMoves) {
    qorvtest::TempDir dir;
    const std::string text = dir.write("en.txt", kText);
    const ProcessResult spoken = Speak({"--engine", "sapi5", "--master", "-10000", "--level-trace",
                                        "--render", dir.file("o.wav"), text});
    ASSERT_EQ(spoken.exitCode, 0) << spoken.err;
    // Compared exactly with zero, so a mix that is merely very quiet fails.
    EXPECT_EQ(SoxStat(dir.file("o.wav"), "Maximum amplitude"), 0.0);
    std::istringstream levels(spoken.out);
    int highest = 0, level = 0, count = 0;
    // Standard output is read as whitespace-separated integers, up to its end or the first word
    // that is not a number.
    while (levels >> level) {
        highest = std::max(highest, level);
        ++count;
    }
    EXPECT_GT(count, 60);
    EXPECT_GT(highest, 0);
}

TEST(Sapi4SpeakTool, SynthesisEqualsTheCommandsAtHalfSpeed) {
    qorvtest::TempDir dir;
    const std::string text = dir.write("en.txt", kText);
    const ProcessResult spoken = Speak({"--engine", "sapi4", "--voice", "English (America)",
                                        "--speed", "0.5", "--synth-only", dir.file("s.wav"), text});
    ASSERT_EQ(spoken.exitCode, 0) << spoken.err;
    // 87 words a minute is half of espeak-ng's default 175, with the fraction dropped.
    ASSERT_EQ(RunProcess("espeak-ng", {"-v", "en-us", "-s", "87", "-w", dir.file("ref.wav"), "-f",
                                       text})
                  .exitCode,
              0);
    // Raw output leaves out the WAV headers, so only the samples are compared.
    const ProcessResult ours = RunProcess("sox", {dir.file("s.wav"), "-t", "raw", "-"});
    const ProcessResult theirs = RunProcess("sox", {dir.file("ref.wav"), "-t", "raw", "-"});
    // Two empty outputs would compare equal and prove nothing.
    ASSERT_FALSE(theirs.out.empty());
    // A plain truth check keeps the binary samples out of the failure message.
    EXPECT_TRUE(ours.out == theirs.out);
    // The voice name with the "eSpeak NG" prefix is not accepted by the sapi4 engine, and the tool
    // exits with 1.
    EXPECT_EQ(Speak({"--engine", "sapi4", "--voice", "eSpeak NG English (America)", text}).exitCode,
              1);
}
