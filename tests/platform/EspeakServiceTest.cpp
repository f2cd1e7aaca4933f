// eSpeak NG's library through the service, against the espeak-ng command: the voices it lists
// and the samples it writes for the same text and values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "EspeakReference.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "platform/tts/EspeakService.h"

using qorv::platform::EspeakService;
using qorv::platform::PcmBytes;
using qorv::platform::SynthRequest;
using qorv::platform::SynthVoice;

namespace {

SynthRequest Request(const std::string &identifier, int rate, int pitch, const std::string &text) {
    SynthRequest request;
    request.identifier = identifier;
    request.rate = rate;
    request.pitch = pitch;
    request.text = text;
    return request;
}

//! The 16-bit samples that synthesised bytes hold.
std::vector<std::int16_t> Samples(const PcmBytes &pcm) {
    // Halving the size drops an odd last byte without notice, so a caller that cares about whole
    // samples has to check the byte count itself.
    std::vector<std::int16_t> samples(pcm.size() / 2);
    std::memcpy(samples.data(), pcm.data(), samples.size() * 2);
    return samples;
}

//! (name as the command prints it, file) of each voice that `espeak-ng --voices=LIST` lists
//! (all voices when `list` is empty); `female` (may be null) receives those of gender F.
std::vector<std::pair<std::string, std::string>>
CommandVoices(const std::string &list = "",
              std::vector<std::pair<std::string, std::string>> *female = nullptr) {
    const qorvtest::ProcessResult listed =
        qorvtest::RunProcess("espeak-ng", {list.empty() ? "--voices" : "--voices=" + list});
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    std::vector<std::pair<std::string, std::string>> voices;
    std::istringstream lines(listed.out);
    std::string line;
    std::getline(lines, line); // the heading
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string priority, language, gender, name, file;
        // Fields are split at white space, so this relies on the command printing names with
        // underscores for spaces. A line with fewer than five fields is skipped, and whatever
        // follows the file is ignored.
        if (fields >> priority >> language >> gender >> name >> file) {
            voices.emplace_back(name, file);
            // The letter is searched for within the column, which can hold more than the gender
            // alone.
            if (female != nullptr && gender.find('F') != std::string::npos) {
                female->emplace_back(name, file);
            }
        }
    }
    return voices;
}

} // namespace

// Builds the expected list from the command's output, adds the female combinations to it, and
// compares it with the service's list: first the position of the female voices, then the contents
// regardless of order.
TEST(EspeakService, ListsTheCommandsVoicesWithoutMbrola) {
    EspeakService &service = EspeakService::Instance();
    ASSERT_TRUE(service.Available());
    EXPECT_EQ(service.SampleRate(), 22050u);
    const std::vector<SynthVoice> voices = service.Voices();
    std::vector<std::pair<std::string, std::string>> ours;
    for (const SynthVoice &v : voices) {
        EXPECT_NE(v.identifier.compare(0, 3, "mb/"), 0) << v.identifier;
        std::string printed = v.name;
        std::replace(printed.begin(), printed.end(), ' ', '_'); // as the command prints names
        ours.emplace_back(printed, v.identifier);
    }
    std::vector<std::pair<std::string, std::string>> female;
    std::vector<std::pair<std::string, std::string>> theirs = CommandVoices("", &female);
    // The command may list MBROLA voices, which the service must leave out. They have to go before
    // the plain voices are counted, or every position checked against that count would shift.
    theirs.erase(std::remove_if(theirs.begin(), theirs.end(),
                                [](const auto &v) { return v.second.compare(0, 3, "mb/") == 0; }),
                 theirs.end());
    ASSERT_FALSE(theirs.empty());
    // Each voice that is neither female nor a variant comes once more with each female
    // variant f1..f5, after all the others.
    std::vector<std::string> variants;
    for (const auto &v : CommandVoices("variant")) {
        variants.push_back(v.second);
    }
    // The count is taken before the list grows, so the loop visits only the original voices and
    // never builds a variant of a variant.
    const std::size_t plain = theirs.size();
    for (std::size_t i = 0; i < plain; ++i) {
        const std::pair<std::string, std::string> v = theirs[i]; // a copy: the list grows
        // Name and file are compared together, so a voice that merely shares its name with a
        // female one still gets its variants.
        if (v.second.compare(0, 3, "!v/") == 0 ||
            std::find(female.begin(), female.end(), v) != female.end()) {
            continue;
        }
        // For example, the file "gmw/en" gives "gmw/en+f2", and its printed name gets "_female_2"
        // at the end. The assertion first makes sure that the command knows the variant, so a
        // missing one stops the test here and not as a puzzling list difference.
        for (const char *n : {"1", "2", "3", "4", "5"}) {
            ASSERT_NE(std::find(variants.begin(), variants.end(), std::string("!v/f") + n),
                      variants.end());
            theirs.emplace_back(v.first + "_female_" + n, v.second + "+f" + n);
        }
    }
    // With p plain voices of which e get variants, the list holds p + 5e entries, so this passes
    // only if more than four fifths of them do: of 100 voices, 81 give 505, but 80 give exactly
    // 500 and fail.
    ASSERT_GT(theirs.size(), plain * 5);
    // This must come before the sorting below, which loses the service's order. Female
    // combinations may stand only at index plain or later, and nothing else may stand there.
    for (std::size_t i = 0; i < voices.size(); ++i) {
        const bool isFemale = voices[i].identifier.find("+f") != std::string::npos;
        EXPECT_EQ(isFemale, i >= plain) << i << " " << voices[i].identifier;
    }
    // Both lists are sorted because the order within each group is not compared. Duplicates stay
    // in, so a voice listed twice on one side only is still a difference.
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    EXPECT_EQ(ours, theirs);

    // The search takes the first voice of this language. Its female variants come later in the
    // list, so the name and identifier expected here are the plain ones.
    const auto american = std::find_if(voices.begin(), voices.end(),
                                       [](const SynthVoice &v) { return v.language == "en-us"; });
    ASSERT_NE(american, voices.end());
    EXPECT_EQ(american->name, "English (America)");
    EXPECT_EQ(american->identifier, "gmw/en-US");
    const auto british = std::find_if(voices.begin(), voices.end(), [](const SynthVoice &v) {
        return v.name == "English (Great Britain) female 2";
    });
    ASSERT_NE(british, voices.end());
    EXPECT_EQ(british->identifier, "gmw/en+f2");
    EXPECT_EQ(british->language, "en-gb");
}

// Speaks each text with the command and with the service and requires identical samples, not
// merely similar ones.
TEST(EspeakService, SamplesEqualTheCommandsEveryTime) {
    struct Case {
        const char *commandVoice;
        const char *identifier;
        int rate, pitch;
        const char *text;
    };
    // The command's voice may be a language name while the service takes the identifier, so both
    // are given. The ampersand and "<b>" would show a difference if one side read the text as
    // markup. The German literal is split after \x9F because the following "e" is a hex digit and
    // would become part of the escape.
    const Case cases[] = {
        {"en-us", "gmw/en-US", 175, 50, "Tom & Jerry <b>"},
        {"en-us", "gmw/en-US", 87, 50, "Tom & Jerry <b>"},
        {"en-gb", "gmw/en", 300, 20, "Hello, world. It is 5 o'clock; isn't it?"},
        {"gmw/en+f2", "gmw/en+f2", 175, 50, "Hello, world. It is 5 o'clock; isn't it?"},
        {"de", "gmw/de", 140, 75,
         "Gr\xC3\xBC\xC3\x9F"
         "e aus K\xC3\xB6ln."},
    };
    EspeakService &service = EspeakService::Instance();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.identifier) + " " + c.text);
        unsigned rate = 0;
        const std::vector<std::int16_t> reference =
            qorvtest::EspeakCommandSamples(c.commandVoice, c.rate, c.pitch, c.text, &rate);
        // A minimum length keeps an empty or nearly empty reference from passing as a match; at
        // 22050 samples a second, 1000 are about 45 ms.
        ASSERT_GT(reference.size(), 1000u);
        EXPECT_EQ(rate, service.SampleRate());
        // Twice: what was spoken before never changes the samples.
        for (int round = 0; round < 2; ++round) {
            PcmBytes pcm;
            ASSERT_TRUE(
                service.Synthesize(Request(c.identifier, c.rate, c.pitch, c.text), pcm, nullptr));
            EXPECT_EQ(pcm.size() % 2, 0u);
            const std::vector<std::int16_t> samples = Samples(pcm);
            // The vectors are compared inside EXPECT_TRUE so that a mismatch prints the two
            // lengths and not a dump of the samples.
            EXPECT_TRUE(samples == reference) << "round " << round << ": " << samples.size()
                                              << " samples, the command's " << reference.size();
        }
    }
}

TEST(EspeakService, ABreathingVoiceLeavesTheProcesssRandomNumbersAlone) {
    // The breathing of "+f2" draws on rand(); the sequence of the process goes on unbroken.
    std::srand(7);
    // The three values after seed 7 are recorded, then the sequence is started again and speech is
    // placed after its first value. Numbers drawn by the synthesis would shift the second value,
    // and a reseeding with 7 would bring back the first.
    const int first = std::rand();
    const int second = std::rand();
    const int third = std::rand();
    std::srand(7);
    EXPECT_EQ(std::rand(), first);
    PcmBytes pcm;
    ASSERT_TRUE(EspeakService::Instance().Synthesize(
        Request("gmw/en+f2", 175, 50, "Breathe in, breathe out."), pcm, nullptr));
    EXPECT_EQ(std::rand(), second);
    EXPECT_EQ(std::rand(), third);
}

TEST(EspeakService, FailuresGiveNoSamples) {
    EspeakService &service = EspeakService::Instance();
    // The buffer starts filled so that finding it empty proves the failed call cleared it.
    PcmBytes samples{1, 2, 3};
    EXPECT_FALSE(service.Synthesize(Request("no/such-voice", 175, 50, "Hello"), samples, nullptr));
    EXPECT_TRUE(samples.empty());
    EXPECT_FALSE(service.Synthesize(Request("", 175, 50, "Hello"), samples, nullptr));

    // The flag is set before the call, so the cancellation does not depend on the timing of
    // another thread.
    const std::atomic<bool> cancelled{true};
    samples = {1};
    EXPECT_FALSE(
        service.Synthesize(Request("gmw/en-US", 175, 50, "Hello there"), samples, &cancelled));
    EXPECT_TRUE(samples.empty());

    // Still usable afterwards.
    EXPECT_TRUE(service.Synthesize(Request("gmw/en-US", 175, 50, "Hello"), samples, nullptr));
    EXPECT_FALSE(samples.empty());
}

TEST(EspeakService, WithoutItsDataNothingIsAvailable) {
    qorvtest::TempDir empty;
    // This is a separate object beside the shared instance, pointed at a folder without any voice
    // data.
    EspeakService service(empty.path());
    EXPECT_FALSE(service.Available());
    EXPECT_TRUE(service.Voices().empty());
    EXPECT_EQ(service.SampleRate(), 0u);
    PcmBytes samples;
    EXPECT_FALSE(service.Synthesize(Request("gmw/en-US", 175, 50, "Hello"), samples, nullptr));
    // The process's own service is not touched by it.
    EXPECT_TRUE(EspeakService::Instance().Available());
}

// The library's state is one per process: a service that keeps its listing's load while another
// service starts on data that is missing leaves neither the other available nor itself changed.
TEST(EspeakService, AKeptLoadNeitherServesNorSuffersAnotherServicesData) {
    EspeakService first;
    ASSERT_TRUE(first.Available()); // listed, and its load kept for the first text
    qorvtest::TempDir empty;
    EspeakService missing(empty.path());
    EXPECT_FALSE(missing.Available());
    EXPECT_EQ(missing.SampleRate(), 0u);

    unsigned rate = 0;
    const std::vector<std::int16_t> reference =
        qorvtest::EspeakCommandSamples("en-us", 175, 50, "Hello there.", &rate);
    ASSERT_GT(reference.size(), 1000u);
    PcmBytes pcm;
    // The order matters: the first service speaks only after the other one has failed to start, so
    // any damage to the shared library state would show in these samples.
    ASSERT_TRUE(first.Synthesize(Request("gmw/en-US", 175, 50, "Hello there."), pcm, nullptr));
    EXPECT_TRUE(Samples(pcm) == reference)
        << Samples(pcm).size() << " samples, the command's " << reference.size();
}

TEST(EspeakServiceStress, ThreadsGetTheirSingleThreadSamples) {
    EspeakService &service = EspeakService::Instance();
    const SynthRequest requests[] = {
        Request("gmw/en-US", 175, 50, "The first thread speaks American English."),
        Request("gmw/en", 220, 35, "The second one speaks British English, faster."),
        Request("gmw/de", 150, 60, "Und der dritte spricht Deutsch."),
    };
    // These are made one after another before any thread starts, as the reference for the
    // concurrent rounds.
    PcmBytes alone[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(service.Synthesize(requests[i], alone[i], nullptr));
    }
    // Each thread writes only its own row, so no lock is needed, and the results are read after
    // the joins. A failed synthesis leaves false, just as differing samples do.
    bool equal[3][4] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
        // The index is captured by value because the loop changes it while the threads are already
        // running.
        threads.emplace_back([&, i]() {
            for (int round = 0; round < 4; ++round) {
                PcmBytes samples;
                equal[i][round] =
                    service.Synthesize(requests[i], samples, nullptr) && samples == alone[i];
            }
        });
    }
    for (std::thread &t : threads) {
        t.join();
    }
    for (int i = 0; i < 3; ++i) {
        for (int round = 0; round < 4; ++round) {
            EXPECT_TRUE(equal[i][round]) << "thread " << i << " round " << round;
        }
    }
}
