// Voices of the kind their type names: the shipped configuration's woman types speak high and
// its man types low, measured on what qorv-speak renders through a character's voice. The
// pitch estimate is checked on tones that sox makes first.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "BinDir.h"
#include "PitchEstimate.h"
#include "RunProcess.h"
#include "TempDir.h"

using qorvtest::ProcessOptions;
using qorvtest::ProcessResult;
using qorvtest::RunProcess;

namespace {

double FilePitch(const std::string &path) {
    unsigned rate = 0;
    const std::vector<std::int16_t> samples = audiotest::WaveSamples(path, rate);
    EXPECT_FALSE(samples.empty()) << path;
    return audiotest::MedianPitch(samples, rate);
}

TEST(PitchEstimate, FindsTheFundamentalOfTones) {
    qorvtest::TempDir dir;
    struct Case {
        const char *what;
        const char *rate;
        std::vector<std::string> sox; //!< the arguments after the output's format
        double hz;                    //!< 0: no voiced frame
    };
    const Case cases[] = {
        {"sine", "22050", {"synth", "1", "sine", "220"}, 220.0},
        // Every harmonic present: no octave error downwards.
        {"sawtooth", "22050", {"synth", "1", "sawtooth", "110"}, 110.0},
        {"square at 44100 Hz", "44100", {"synth", "1", "square", "300"}, 300.0},
        {"low voice's range", "22050", {"synth", "1", "sawtooth", "85"}, 85.0},
        {"high voice's range", "22050", {"synth", "1", "sawtooth", "410"}, 410.0},
        {"white noise", "22050", {"synth", "1", "whitenoise"}, 0.0},
        {"silence", "22050", {"trim", "0", "1"}, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string wav = dir.file("tone.wav");
        std::vector<std::string> args = {"-n", "-r", c.rate, "-b", "16", "-c", "1", wav};
        args.insert(args.end(), c.sox.begin(), c.sox.end());
        args.insert(args.end(), {"vol", "0.5"});
        ASSERT_EQ(RunProcess("sox", args).exitCode, 0);
        if (c.hz == 0.0) {
            EXPECT_EQ(FilePitch(wav), 0.0);
        } else {
            EXPECT_NEAR(FilePitch(wav), c.hz, c.hz * 0.01);
        }
    }
}

TEST(PitchEstimate, AWeakFundamentalAndAMedianOfTwoPitches) {
    qorvtest::TempDir dir;
    auto tone = [&dir](const std::string &name, const std::string &hz, const std::string &seconds,
                       const std::string &volume) {
        const std::string wav = dir.file(name);
        EXPECT_EQ(RunProcess("sox", {"-n", "-r", "22050", "-b", "16", "-c", "1", wav, "synth",
                                     seconds, "sine", hz, "vol", volume})
                      .exitCode,
                  0);
        return wav;
    };
    // 150 Hz under louder second and third harmonics: the period is still 1/150 s.
    const std::string mixed = dir.file("mixed.wav");
    ASSERT_EQ(
        RunProcess("sox", {"-m", tone("a.wav", "150", "1", "0.2"), tone("b.wav", "300", "1", "0.6"),
                           tone("c.wav", "450", "1", "0.4"), mixed})
            .exitCode,
        0);
    EXPECT_NEAR(FilePitch(mixed), 150.0, 1.5);
    // One second at 120 Hz, two at 180 Hz: the median is the longer one's.
    const std::string joined = dir.file("joined.wav");
    ASSERT_EQ(RunProcess("sox", {tone("low.wav", "120", "1", "0.5"),
                                 tone("high.wav", "180", "2", "0.5"), joined})
                  .exitCode,
              0);
    EXPECT_NEAR(FilePitch(joined), 180.0, 1.8);
}

TEST(VoicePitch, TheShippedWomanTypesSpeakHighAndTheManTypesLow) {
    qorvtest::TempDir dir;
    std::filesystem::copy_file(qorvtest::TestsDir() + "/../lib/foundation/data/VynConfig.xml",
                               dir.file("VynConfig.xml"));
    const std::string text =
        dir.write("line.txt", "I think the garden looks lovely in the morning light, don't you?");
    struct Case {
        const char *type;
        bool woman;
    };
    // The "_e" types take their "_en" twin's voice.
    const Case cases[] = {
        {"woman_en", true}, {"woman_e", true}, {"man_en", false}, {"man_e", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        const std::string wav = dir.file(std::string(c.type) + ".wav");
        ProcessOptions options;
        options.setEnv["QORV_EXECUTION_FOLDER"] = dir.path();
        options.timeoutMs = 120000;
        const ProcessResult r = RunProcess(qorvtest::BinDir() + "/qorv-speak",
                                           {"--voicetype", c.type, "--render", wav, text}, options);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const double hz = FilePitch(wav);
        std::cout << c.type << ": median pitch " << hz << " Hz\n";
        if (c.woman) {
            EXPECT_GE(hz, 165.0);
        } else {
            EXPECT_GT(hz, 60.0);
            EXPECT_LE(hz, 150.0);
        }
    }
}

} // namespace
