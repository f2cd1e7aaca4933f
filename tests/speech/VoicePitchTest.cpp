// Voices of the kind their type names: the shipped configuration's woman types speak high and
// its man types low, measured on what qorv-speak renders through a character's voice, in
// English and in Japanese (where the man types speak the one woman's voice shifted). The
// pitch estimate is checked on tones that sox makes first.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <utility>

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
        const ProcessResult r =
            RunProcess(qorvtest::BinDir() + "/qorv-speak",
                       {"--voicetype", c.type, "--unpaced", "--render", wav, text}, options);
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

//! The stretches (seconds) in which 10 ms windows of the samples stay above -40 dB of full
//! scale, gaps under 0.1 s closed and stretches under 30 ms left out: the pauses of a spoken
//! line.
std::vector<std::pair<double, double>> SpokenStretches(const std::vector<std::int16_t> &samples,
                                                       unsigned rate) {
    std::vector<std::pair<double, double>> stretches;
    const std::size_t hop = rate / 100;
    const double floor = 0.01 * 32768.0;
    double start = -1.0;
    for (std::size_t i = 0; hop > 0 && i + hop <= samples.size(); i += hop) {
        double sum = 0.0;
        for (std::size_t k = i; k < i + hop; ++k) {
            sum += static_cast<double>(samples[k]) * samples[k];
        }
        const bool loud = std::sqrt(sum / hop) > floor;
        const double t = static_cast<double>(i) / rate;
        if (loud && start < 0.0) {
            start = t;
        } else if (!loud && start >= 0.0) {
            if (!stretches.empty() && start - stretches.back().second < 0.1) {
                stretches.back().second = t;
            } else if (t - start >= 0.03) {
                stretches.push_back({start, t});
            }
            start = -1.0;
        }
    }
    if (start >= 0.0) {
        stretches.push_back({start, static_cast<double>(samples.size()) / rate});
    }
    return stretches;
}

// The Japanese types of the shipped configuration, spoken by Open JTalk with the one shipped
// voice: the man types at most 180 Hz, the woman types at least 220 Hz, on a bright greeting
// and a plain sentence. The shifted voices keep the unshifted one's length and pauses, so
// the speech is the same speech, only lower.
TEST(VoicePitch, TheShippedJapaneseManTypesSpeakLowAndTheWomanTypesHigh) {
    const std::string voice = qorvtest::BinDir() + "/voice/default.htsvoice";
    ASSERT_TRUE(std::filesystem::is_regular_file(voice)) << voice;
    qorvtest::TempDir dir;
    std::filesystem::copy_file(qorvtest::TestsDir() + "/../lib/foundation/data/VynConfig.xml",
                               dir.file("VynConfig.xml"));
    // The configuration names the voice relative to the engine's folder.
    std::filesystem::create_directories(dir.file("voice"));
    std::filesystem::create_symlink(std::filesystem::canonical(voice),
                                    dir.file("voice/default.htsvoice"));
    // おはようございます。僕はこの町で生まれました。
    const std::string text =
        dir.write("line.txt", "\xE3\x81\x8A\xE3\x81\xAF\xE3\x82\x88\xE3\x81\x86\xE3\x81\x94"
                              "\xE3\x81\x96\xE3\x81\x84\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82"
                              "\xE5\x83\x95\xE3\x81\xAF\xE3\x81\x93\xE3\x81\xAE\xE7\x94\xBA"
                              "\xE3\x81\xA7\xE7\x94\x9F\xE3\x81\xBE\xE3\x82\x8C\xE3\x81\xBE"
                              "\xE3\x81\x97\xE3\x81\x9F\xE3\x80\x82");
    struct Case {
        const char *type;
        double lowest, highest; //!< Hz
    };
    // woman_ja first: the others' length and pauses are held against it. The boy, a child,
    // speaks between the men and the women.
    const Case cases[] = {
        {"woman_ja", 220, 500}, {"oldwoman_ja", 220, 500},  {"youngwoman_ja", 220, 500},
        {"girl_ja", 220, 500},  {"littlekid_ja", 220, 500}, {"man_ja", 80, 180},
        {"oldman_ja", 80, 180}, {"youngman_ja", 80, 180},   {"boy_ja", 180, 220},
        {"man_j", 80, 180},
    };
    std::vector<std::pair<double, double>> unshifted;
    double unshiftedSeconds = 0.0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        const std::string wav = dir.file(std::string(c.type) + ".wav");
        ProcessOptions options;
        options.setEnv["QORV_EXECUTION_FOLDER"] = dir.path();
        options.timeoutMs = 120000;
        const ProcessResult r =
            RunProcess(qorvtest::BinDir() + "/qorv-speak",
                       {"--voicetype", c.type, "--unpaced", "--render", wav, text}, options);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        unsigned rate = 0;
        const std::vector<std::int16_t> samples = audiotest::WaveSamples(wav, rate);
        ASSERT_FALSE(samples.empty());
        const double hz = audiotest::MedianPitch(samples, rate);
        const double seconds = static_cast<double>(samples.size()) / rate;
        const std::vector<std::pair<double, double>> stretches = SpokenStretches(samples, rate);
        std::cout << c.type << ": median pitch " << hz << " Hz, " << seconds << " s, "
                  << stretches.size() << " spoken stretches\n";
        EXPECT_GE(hz, c.lowest);
        EXPECT_LE(hz, c.highest);
        if (unshifted.empty()) {
            unshifted = stretches;
            unshiftedSeconds = seconds;
            // A greeting, a pause, a sentence: more than one stretch.
            EXPECT_GE(unshifted.size(), 2u);
            continue;
        }
        EXPECT_NEAR(seconds, unshiftedSeconds, 0.05);
        ASSERT_EQ(stretches.size(), unshifted.size());
        for (std::size_t i = 0; i < stretches.size(); ++i) {
            EXPECT_NEAR(stretches[i].first, unshifted[i].first, 0.05) << "stretch " << i;
            EXPECT_NEAR(stretches[i].second, unshifted[i].second, 0.05) << "stretch " << i;
        }
    }
}

} // namespace

namespace {

//! The engine's folder for qorv-speak: the shipped configuration and the shipped voice.
void ShippedEngineFolder(qorvtest::TempDir &dir) {
    std::filesystem::copy_file(qorvtest::TestsDir() + "/../lib/foundation/data/VynConfig.xml",
                               dir.file("VynConfig.xml"));
    std::filesystem::create_directories(dir.file("voice"));
    std::filesystem::create_symlink(
        std::filesystem::canonical(qorvtest::BinDir() + "/voice/default.htsvoice"),
        dir.file("voice/default.htsvoice"));
}

// Every voice type docs/voices.md lists speaks with a voice of its own kind on this system:
// configured (no "was not found", no WARNING), the man types low and the woman types high, and
// within each language the types in the order of their voices' pitch, old man to little kid,
// each a step (at least 4 %) above the one before, so that none sounds like another.
TEST(VoicePitch, EveryListedTypeSpeaksAVoiceOfItsKind) {
    qorvtest::TempDir dir;
    ShippedEngineFolder(dir);
    struct Chain {
        const char *text;
        std::vector<const char *> types; //!< lowest first
        std::string
            kinds; //!< M a man's (at most 180 Hz), W a woman's (165 Hz or more), C a child's
    };
    // おはようございます。僕はこの町で生まれました。
    const Chain chains[] = {
        {"I think the garden looks lovely in the morning light, don't you?",
         {"oldman_en", "man_en", "youngman_en", "boy_en", "oldwoman_en", "woman_en",
          "youngwoman_en", "girl_en", "littlekid_en"},
         "MMMCWWWCC"},
        {"\xE3\x81\x8A\xE3\x81\xAF\xE3\x82\x88\xE3\x81\x86\xE3\x81\x94\xE3\x81\x96\xE3\x81\x84"
         "\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82\xE5\x83\x95\xE3\x81\xAF\xE3\x81\x93\xE3\x81\xAE"
         "\xE7\x94\xBA\xE3\x81\xA7\xE7\x94\x9F\xE3\x81\xBE\xE3\x82\x8C\xE3\x81\xBE\xE3\x81\x97"
         "\xE3\x81\x9F\xE3\x80\x82",
         {"oldman_ja", "man_ja", "youngman_ja", "boy_ja", "oldwoman_ja", "woman_ja",
          "youngwoman_ja", "girl_ja", "littlekid_ja"},
         "MMMCWWWCC"},
    };
    for (const Chain &chain : chains) {
        const std::string text = dir.write("line.txt", chain.text);
        double below = 0.0;
        for (std::size_t i = 0; i < chain.types.size(); ++i) {
            const std::string type = chain.types[i];
            SCOPED_TRACE(type);
            const std::string wav = dir.file(type + ".wav");
            const std::string logs = dir.file(type + "-log");
            std::filesystem::create_directories(logs);
            ProcessOptions options;
            options.setEnv["QORV_EXECUTION_FOLDER"] = dir.path();
            options.timeoutMs = 120000;
            const ProcessResult r = RunProcess(
                qorvtest::BinDir() + "/qorv-speak",
                {"--voicetype", type, "--unpaced", "--render", wav, "--log", logs, text}, options);
            ASSERT_EQ(r.exitCode, 0) << r.err;
            std::string log;
            for (const auto &entry : std::filesystem::directory_iterator(logs)) {
                std::ifstream in(entry.path(), std::ios::binary);
                log.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
            // What the voice tells: a type that is not found, a voice that cannot speak.
            std::istringstream lines(log);
            for (std::string line; std::getline(lines, line);) {
                const bool told = line.find("[WARNING]") != std::string::npos ||
                                  line.find("[ERROR  ]") != std::string::npos;
                EXPECT_FALSE(told && (line.find("Voice") != std::string::npos ||
                                      line.find("OpenJTalk") != std::string::npos))
                    << line;
            }
            const double hz = FilePitch(wav);
            std::cout << type << ": median pitch " << hz << " Hz\n";
            if (chain.kinds[i] == 'W') {
                EXPECT_GE(hz, 165.0);
            } else if (chain.kinds[i] == 'M') {
                EXPECT_GT(hz, 60.0);
                EXPECT_LE(hz, 180.0);
            }
            EXPECT_GE(hz, below * 1.04) << "no higher than " << chain.types[i - (i > 0)];
            below = hz;
        }
    }
}

} // namespace
