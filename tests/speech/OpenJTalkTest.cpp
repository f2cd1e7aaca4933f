// The Japanese engine against a fake open_jtalk: the voice, the command it runs, the text it
// hands over, stopping during synthesis, failures, and long texts in pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "SoundTestSupport.h"
#include "SpeechTestSupport.h"
#include "speech/OpenJTalkText.h"
#include "speech/QorvOpenJTalk.h"
#include "sound/Sound.h"
#include "foundation/ConfigData.h"
#include "foundation/Log.h"
#include "foundation/TextEncoding.h"
#include "foundation/VoiceType.h"
#include "platform/Folders.h"
#include "platform/tts/SpeechWorker.h"

using audiotest::FakeOpenJTalk;
using qorv::QorvOpenJTalk;

namespace {

typedef std::chrono::steady_clock Clock;

//! Waits (in real time) until `done` holds; false after `limitMs`.
template <class Done> bool WaitFor(Done done, int limitMs = 10000) {
    const auto until = Clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (Clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

//! Runs 60 Hz frames until the engine no longer speaks; the loud output samples, or -1 when it
//! went on past the limit.
int PlayOut(audiotest::SoundWorld &world, qorv::Sound &sound, QorvOpenJTalk &engine,
            int limitMs = 10000) {
    int loud = 0;
    const auto until = Clock::now() + std::chrono::milliseconds(limitMs);
    while (engine.GetStatusSpeaking()) {
        if (Clock::now() > until) {
            return -1;
        }
        loud += world.Frame({&sound});
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return loud;
}

//! A sound, and the engine speaking through it with its voice set.
struct Speaker {
    explicit Speaker(audiotest::SoundWorld &world) : sound(world.Make()) {
        engine.SetSoundObject(sound.get());
    }
    ~Speaker() {
        engine.Stop();
        engine.SetSoundObject(nullptr);
    }
    std::unique_ptr<qorv::Sound> sound;
    QorvOpenJTalk engine;
};

//! True for "<private temporary folder>opjtmp<digits><extension>".
bool IsTemporaryName(const std::string &path, const std::string &extension) {
    const std::string stem = qorv::platform::TemporaryFolder() + "opjtmp";
    if (path.compare(0, stem.size(), stem) != 0 || path.size() <= stem.size() + extension.size() ||
        path.compare(path.size() - extension.size(), extension.size(), extension) != 0) {
        return false;
    }
    const std::string digits =
        path.substr(stem.size(), path.size() - stem.size() - extension.size());
    return digits.find_first_not_of("0123456789") == std::string::npos;
}

void ExpectNothingLeft() {
    EXPECT_TRUE(audiotest::SpeechTemporaryFiles().empty());
    EXPECT_EQ(audiotest::ZombieChildren(), 0);
}

} // namespace

TEST(OpenJTalkText, SplitPieces) {
    struct Case {
        const char *text;
        std::size_t limit;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"\xE3\x81\x82\xE3\x81\x84", 999, {"\xE3\x81\x82\xE3\x81\x84"}}, // fits: one piece
        // after the sentence end: "あいう。" | "えお"
        {"\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x80\x82\xE3\x81\x88\xE3\x81\x8A",
         12,
         {"\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x80\x82", "\xE3\x81\x88\xE3\x81\x8A"}},
        // a sentence end beats a later pause: "あ。い、" | "う"
        {"\xE3\x81\x82\xE3\x80\x82\xE3\x81\x84\xE3\x80\x81\xE3\x81\x86",
         12,
         {"\xE3\x81\x82\xE3\x80\x82", "\xE3\x81\x84\xE3\x80\x81\xE3\x81\x86"}},
        // no sentence end: after the pause: "あいう、" | "えおか"
        {"\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x80\x81\xE3\x81\x88\xE3\x81\x8A\xE3\x81\x8B",
         12,
         {"\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x80\x81",
          "\xE3\x81\x88\xE3\x81\x8A\xE3\x81\x8B"}},
        {"ab cd efgh", 6, {"ab cd ", "efgh"}},
        {"ab!cd?ef", 7, {"ab!cd?", "ef"}},
        // neither: at a character boundary: "あい" | "うえ" | "お"
        {"\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A",
         7,
         {"\xE3\x81\x82\xE3\x81\x84", "\xE3\x81\x86\xE3\x81\x88", "\xE3\x81\x8A"}},
        {"   ", 999, {}},
        {"", 999, {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(qorv::OpenJTalkText::SplitPieces(c.text, c.limit), c.pieces) << c.text;
    }
}

TEST(OpenJTalkText, PiecesOfRandomTextFitAndKeepEveryCharacter) {
    // Characters that the cutting looks for, and others; then bytes that are not UTF-8 at all.
    const std::vector<std::string> alphabet = {
        "\xE3\x81\x82", "\xE3\x80\x82", "\xE3\x80\x81", " ", "a", "!", "\xF0\x9F\x98\x80"};
    std::mt19937 random(7);
    for (int round = 0; round < 300; ++round) {
        const bool bytes = round >= 250;
        std::string text;
        const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 3000)(random);
        while (text.size() < length) {
            text += bytes ? std::string(1, static_cast<char>(random() & 0xFF))
                          : alphabet[random() % alphabet.size()];
        }
        const std::size_t limit = std::uniform_int_distribution<std::size_t>(4, 1200)(random);
        std::string joined;
        for (const std::string &piece : qorv::OpenJTalkText::SplitPieces(text, limit)) {
            EXPECT_LE(piece.size(), limit);
            EXPECT_NE(piece.find_first_not_of(' '), std::string::npos);
            if (!bytes) {
                EXPECT_NE(static_cast<unsigned char>(piece[0]) & 0xC0, 0x80)
                    << "cut in a character";
            }
            joined += piece;
        }
        // Only pieces of nothing but spaces are left out.
        std::string expected = text;
        expected.erase(std::remove(expected.begin(), expected.end(), ' '), expected.end());
        joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
        EXPECT_EQ(joined, expected) << round;
    }
}

TEST(OpenJTalkText, ControlCharactersBecomeSpaces) {
    EXPECT_EQ(qorv::OpenJTalkText::ToCommandText(std::wstring(L"a\r\nb\tc\x7F\x85"
                                                              L"d\0zz",
                                                              11)),
              "a  b c  d");
    EXPECT_EQ(qorv::OpenJTalkText::ToCommandText(L"\u65E5\u672C"), "\xE6\x97\xA5\xE6\x9C\xAC");
}

TEST(OpenJTalk, SelectsItsOneVoice) {
    FakeOpenJTalk fake;
    struct Case {
        const wchar_t *engineName; // null: the one-name form
        const wchar_t *voice;
        bool expected;
    };
    const Case cases[] = {
        {L"openjtalk", L"opjvoice1", true}, {nullptr, L"OpenJTalk1", true},
        {nullptr, L"opjvoice1", true},      {L"OpenJTalk", L"opjvoice1", false},
        {nullptr, L"openjtalk1", false},    {L"sapi5", L"OpenJTalk1", false},
    };
    for (const Case &c : cases) {
        QorvOpenJTalk engine;
        EXPECT_EQ(engine.GetVoiceNameCount(), 1);
        EXPECT_STREQ(engine.GetDefaultVoiceName(), L"OpenJTalk1");
        EXPECT_STREQ(engine.GetEngineName(), L"openjtalk");
        const bool set = c.engineName != nullptr ? engine.SetVoice(c.engineName, c.voice)
                                                 : engine.SetVoice(c.voice);
        EXPECT_EQ(set, c.expected) << c.voice;
        EXPECT_EQ(engine.GetStatusOpen(), c.expected);
        if (c.expected) {
            EXPECT_EQ(engine.GetVoiceNumber(), 0);
            EXPECT_STREQ(engine.GetOpenedVoiceName(), c.voice);
        }
    }
}

TEST(OpenJTalk, SpeakNeedsAVoiceAndAText) {
    FakeOpenJTalk fake;
    audiotest::SoundWorld world;
    Speaker s(world);
    EXPECT_FALSE(s.engine.Speak("\xE3\x81\x82", 1, 1, 1, 1)); // no voice set
    ASSERT_TRUE(s.engine.SetVoice(L"OpenJTalk1"));
    EXPECT_FALSE(s.engine.Speak(nullptr, 1, 1, 1, 1));
    EXPECT_FALSE(s.engine.Speak("", 1, 1, 1, 1));
    EXPECT_EQ(fake.Runs(), 0);
}

TEST(OpenJTalk, MissingFilesMakeTheVoiceFail) {
    struct Case {
        const char *what;
        int missing; // 0 command, 1 dictionary, 2 voice file
    };
    for (const Case &c : {Case{"command", 0}, Case{"dictionary", 1}, Case{"voice", 2}}) {
        FakeOpenJTalk fake;
        audiotest::LogCapture log;
        const std::string nowhere = fake.Dictionary() + "/nowhere";
        fake.Configure(c.missing == 0 ? nowhere : fake.Command(),
                       c.missing == 1 ? nowhere : fake.Dictionary(),
                       c.missing == 2 ? nowhere : fake.VoiceFile());
        QorvOpenJTalk engine;
        EXPECT_FALSE(engine.SetVoice(L"OpenJTalk1")) << c.what;
        EXPECT_FALSE(engine.GetStatusOpen());
        EXPECT_STREQ(engine.GetOpenedVoiceName(), L"");
        // A missing part is a warning naming it, once however often the voice is tried.
        EXPECT_FALSE(engine.SetVoice(L"OpenJTalk1")) << c.what;
        EXPECT_TRUE(engine.IsVoiceMissing());
        EXPECT_EQ(log.CountAt("WARNING", "QorvOpenJTalk: No Japanese voice: [" + nowhere +
                                             "] cannot be used (errno 2)"),
                  1)
            << c.what;
        EXPECT_EQ(log.CountAt("ERROR", ""), 0) << c.what;
        EXPECT_FALSE(engine.Speak("\xE3\x81\x82", 1, 1, 1, 1));
    }
}

TEST(OpenJTalk, FreshMachineHasNoVoice) {
    // No VynConfig.xml: the built-in settings, and no voice file beside the engine.
    qorvtest::TempDir dir;
    qorvtest::ExecutionFolder execution(dir.path());
    qorv::ConfigData::DeleteInstance();
    qorv::ConfigData *config = qorv::ConfigData::GetInstance();
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->GetOpenJTalkCommandW(), L"/usr/bin/open_jtalk");
    EXPECT_EQ(config->GetOpenJTalkDictionaryW(), L"/var/lib/mecab/dic/open-jtalk/naist-jdic");
    EXPECT_EQ(config->GetOpenJTalkVoiceFileW(),
              std::wstring(config->GetExecutionPathW()) + L"voice/default.htsvoice");
    {
        audiotest::LogCapture log;
        QorvOpenJTalk engine;
        EXPECT_FALSE(engine.SetVoice(L"OpenJTalk1"));
        // A normal state: no error; the warning comes once per missing path and process.
        EXPECT_TRUE(engine.IsVoiceMissing());
        EXPECT_EQ(log.CountAt("ERROR", ""), 0);
        EXPECT_LE(log.CountAt("WARNING", "QorvOpenJTalk: No Japanese voice: ["), 1);
    }
    qorv::ConfigData::DeleteInstance();
}

TEST(OpenJTalk, RelativeVoiceFileIsTakenFromTheExecutionFolder) {
    FakeOpenJTalk fake;
    fake.Configure(fake.Command(), fake.Dictionary(), "voice.htsvoice");
    QorvOpenJTalk engine;
    EXPECT_TRUE(engine.SetVoice(L"OpenJTalk1"));
}

TEST(OpenJTalk, CommandArguments) {
    FakeOpenJTalk fake;
    audiotest::SoundWorld world;
    Speaker s(world);
    ASSERT_TRUE(s.engine.SetVoice(L"openjtalk", L"opjvoice1"));
    struct Case {
        const char *name;
        float speed, pitch, intonation, volume;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"factors 1", 1, 1, 1, 1, {"-r", "1", "-fm", "0", "-jf", "1", "-g", "0"}},
        {"pitch 0", 1, 0, 1, 1, {"-r", "1", "-fm", "-40", "-jf", "1", "-g", "0"}},
        {"pitch 0.5", 1, 0.5f, 1, 1, {"-r", "1", "-fm", "-20", "-jf", "1", "-g", "0"}},
        {"speed 3", 3, 1, 1, 1, {"-r", "2", "-fm", "0", "-jf", "1", "-g", "0"}},
        {"speed 0.5", 0.5f, 1, 1, 1, {"-r", "0.5", "-fm", "0", "-jf", "1", "-g", "0"}},
        {"volume 0", 1, 1, 1, 0, {"-r", "1", "-fm", "0", "-jf", "1"}},
        {"volume 2", 1, 1, 1, 2, {"-r", "1", "-fm", "0", "-jf", "1", "-g", "6.0206"}},
        {"intonation 0.5", 1, 1, 0.5f, 1, {"-r", "1", "-fm", "0", "-jf", "0.5", "-g", "0"}},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(s.engine.Speak("\xE3\x81\x82", c.speed, c.pitch, c.intonation, c.volume))
            << c.name;
        EXPECT_GE(PlayOut(world, *s.sound, s.engine), 0) << c.name;
        EXPECT_EQ(s.engine.GetStatusSilent(), c.volume == 0) << c.name;
        const std::vector<std::string> args = s.engine.GetLastCommandArguments();
        ASSERT_EQ(args.size(), 8 + c.options.size()) << c.name;
        EXPECT_EQ(std::vector<std::string>(args.begin(), args.begin() + 6),
                  (std::vector<std::string>{fake.Command(), "-x", fake.Dictionary(), "-m",
                                            fake.VoiceFile(), "-ow"}))
            << c.name;
        EXPECT_TRUE(IsTemporaryName(args[6], ".wav")) << args[6];
        EXPECT_EQ(std::vector<std::string>(args.begin() + 7, args.end() - 1), c.options) << c.name;
        EXPECT_EQ(args.back(), args[6].substr(0, args[6].size() - 4) + ".txt");
        ExpectNothingLeft();
    }
    EXPECT_EQ(fake.Runs(), 8);
    // Alpha is worked out (0.15 squared) but the voice keeps its own.
    EXPECT_NEAR(s.engine.GetRecordedAlpha(), 0.0225, 1e-9);
}

// A voice type's half-tone shift adds to the pitch's and its all-pass constant becomes "-a";
// a record that is not valid, or an all-pass constant the command cannot take, changes
// nothing, and a shift beyond two octaves is held there.
TEST(OpenJTalk, TheVoiceTypeShapesTheVoice) {
    FakeOpenJTalk fake;
    audiotest::SoundWorld world;
    Speaker s(world);
    ASSERT_TRUE(s.engine.SetVoice(L"OpenJTalk1"));
    struct Case {
        const char *name;
        bool valid;
        bool hasHalfTone;
        float halfTone;
        bool hasAllPass;
        float allPass;
        float pitch;
        std::vector<std::string> options;
    };
    const Case cases[] = {
        {"both",
         true,
         true,
         -12,
         true,
         0.58f,
         1,
         {"-r", "1", "-fm", "-12", "-jf", "1", "-g", "0", "-a", "0.58"}},
        {"shift alone",
         true,
         true,
         -7,
         false,
         0,
         1,
         {"-r", "1", "-fm", "-7", "-jf", "1", "-g", "0"}},
        {"all-pass alone",
         true,
         false,
         0,
         true,
         0.6f,
         1,
         {"-r", "1", "-fm", "0", "-jf", "1", "-g", "0", "-a", "0.6"}},
        {"with the line's pitch",
         true,
         true,
         -12,
         false,
         0,
         0.5f,
         {"-r", "1", "-fm", "-32", "-jf", "1", "-g", "0"}},
        {"not valid",
         false,
         true,
         -12,
         true,
         0.58f,
         1,
         {"-r", "1", "-fm", "0", "-jf", "1", "-g", "0"}},
        {"all-pass of 1",
         true,
         false,
         0,
         true,
         1.0f,
         1,
         {"-r", "1", "-fm", "0", "-jf", "1", "-g", "0"}},
        {"all-pass below 0",
         true,
         false,
         0,
         true,
         -0.2f,
         1,
         {"-r", "1", "-fm", "0", "-jf", "1", "-g", "0"}},
        {"three octaves down",
         true,
         true,
         -36,
         false,
         0,
         1,
         {"-r", "1", "-fm", "-24", "-jf", "1", "-g", "0"}},
    };
    for (const Case &c : cases) {
        qorv::VoiceTypeInfo record;
        record.valid = c.valid;
        record.hasHalfTone = c.hasHalfTone;
        record.halfTone = c.halfTone;
        record.hasAllPass = c.hasAllPass;
        record.allPass = c.allPass;
        s.engine.SetVoiceTypeInfo(&record);
        ASSERT_TRUE(s.engine.Speak("\xE3\x81\x82", 1, c.pitch, 1, 1)) << c.name;
        EXPECT_GE(PlayOut(world, *s.sound, s.engine), 0) << c.name;
        const std::vector<std::string> args = s.engine.GetLastCommandArguments();
        ASSERT_EQ(args.size(), 8 + c.options.size()) << c.name;
        EXPECT_EQ(std::vector<std::string>(args.begin() + 7, args.end() - 1), c.options) << c.name;
        s.engine.SetVoiceTypeInfo(nullptr);
        ExpectNothingLeft();
    }
    // Without a record the voice speaks as it was made again.
    ASSERT_TRUE(s.engine.Speak("\xE3\x81\x82", 1, 1, 1, 1));
    EXPECT_GE(PlayOut(world, *s.sound, s.engine), 0);
    const std::vector<std::string> args = s.engine.GetLastCommandArguments();
    EXPECT_EQ(std::vector<std::string>(args.begin() + 7, args.end() - 1),
              (std::vector<std::string>{"-r", "1", "-fm", "0", "-jf", "1", "-g", "0"}));
}

TEST(OpenJTalk, TextIsHandedOverAsUtf8OnOneLine) {
    struct Case {
        qorv::E_TYPE_ENCODE encoding;
        const char *text;
        const char *expected;
    };
    const Case cases[] = {
        // "こんにちは\r\n世界\tです" in UTF-8
        {qorv::E_TYPE_ENCODE_UTF8,
         "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\r\n\xE4\xB8\x96\xE7\x95\x8C"
         "\t\xE3\x81\xA7\xE3\x81\x99",
         "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF  \xE4\xB8\x96\xE7\x95\x8C "
         "\xE3\x81\xA7\xE3\x81\x99"},
        // "日本\n語" in Shift-JIS
        {qorv::E_TYPE_ENCODE_SJIS, "\x93\xFA\x96\x7B\n\x8C\xEA",
         "\xE6\x97\xA5\xE6\x9C\xAC \xE8\xAA\x9E"},
    };
    for (const Case &c : cases) {
        FakeOpenJTalk fake;
        audiotest::SoundWorld world;
        Speaker s(world);
        s.engine.SetTypeEncode(c.encoding);
        ASSERT_TRUE(s.engine.SetVoice(L"OpenJTalk1"));
        ASSERT_TRUE(s.engine.Speak(c.text, 1, 1, 1, 1));
        EXPECT_GT(PlayOut(world, *s.sound, s.engine), 0);
        EXPECT_EQ(fake.Texts(), std::vector<std::string>{c.expected});
        ExpectNothingLeft();
    }
}

TEST(OpenJTalk, PlaysTheWaveAtItsOwnRate) {
    FakeOpenJTalk fake;
    audiotest::SoundWorld world;
    Speaker s(world);
    ASSERT_TRUE(s.engine.SetVoice(L"OpenJTalk1"));
    ASSERT_TRUE(s.engine.Speak("\xE3\x81\x82", 1, 1, 1, 1));
    ASSERT_TRUE(WaitFor([&] { return s.sound->IsPlaying(); }));
    EXPECT_EQ(s.sound->GetFrequency(), 48000u);
    EXPECT_EQ(s.sound->GetBits(), 16u);
    EXPECT_EQ(s.sound->GetChannels(), 1u);
    // 4800 samples at 48 kHz: 0.1 s, so about 4410 samples of the 44.1 kHz mix.
    EXPECT_NEAR(PlayOut(world, *s.sound, s.engine), 4410, 735);
    EXPECT_FALSE(s.engine.GetStatusSpeaking());
}

TEST(OpenJTalk, ATalkLastsWhileMadeAndEndsOnTheFrameThatPlaysItsSoundOut) {
    FakeOpenJTalk fake;
    audiotest::SoundWorld world;
    Speaker s(world);
    ASSERT_TRUE(s.engine.SetVoice(L"OpenJTalk1"));
    for (int round = 0; round < 3; ++round) {
        // Spoken again at once: the thread of the last one may still be on its way out.
        ASSERT_TRUE(s.engine.Speak("\xE3\x81\x82", 1, 1, 1, 1));
        // Being made: speaking with nothing heard (no frame runs, so nothing can end it).
        EXPECT_TRUE(s.engine.GetStatusSpeaking()) << round;
        ASSERT_TRUE(qorv::platform::SpeechWorker::WaitForPrepared(std::chrono::seconds(60)));
        ASSERT_TRUE(s.sound->IsPlaying());
        // Frames back to back, no time for the speaking thread to wake: the talk holds
        // through every frame that mixes some of the sound and ends on the first that finds
        // it played out.
        std::vector<int> loud;
        while (s.engine.GetStatusSpeaking() && loud.size() < 1000) {
            loud.push_back(world.Frame({s.sound.get()}));
        }
        ASSERT_GE(loud.size(), 2u) << round;
        EXPECT_EQ(loud.back(), 0) << round;
        int total = 0;
        for (std::size_t frame = 0; frame + 1 < loud.size(); ++frame) {
            EXPECT_GT(loud[frame], 0) << round << " frame " << frame;
            total += loud[frame];
        }
        // 0.1 s at 48 kHz in the 44.1 kHz mix: 6 frames of 735 samples.
        EXPECT_NEAR(total, 4410, 2) << round;
    }
    s.engine.Stop();
    ExpectNothingLeft();
}

TEST(OpenJTalk, StopDuringSynthesisKillsTheCommand) {
    FakeOpenJTalk fake;
    audiotest::SoundWorld world;
    Speaker s(world);
    ASSERT_TRUE(s.engine.SetVoice(L"OpenJTalk1"));
    fake.SetSlow(true);
    ASSERT_TRUE(s.engine.Speak("\xE3\x81\x82", 1, 1, 1, 1));
    ASSERT_TRUE(WaitFor([&] { return fake.Runs() == 1; }));
    const int group = fake.LastPid();
    // The command never ends on its own: Stop returns only by killing it.
    EXPECT_TRUE(s.engine.Stop());
    EXPECT_FALSE(s.engine.GetStatusSpeaking());
    EXPECT_FALSE(s.engine.GetStatusPause());
    EXPECT_TRUE(WaitFor([&] { return audiotest::ProcessesInGroup(group) == 0; }, 2000));
    int loud = 0;
    for (int frame = 0; frame < 30; ++frame) {
        loud += world.Frame({s.sound.get()});
    }
    EXPECT_EQ(loud, 0);
    EXPECT_FALSE(s.sound->IsPlaying());
    ExpectNothingLeft();
}

TEST(OpenJTalk, SecondSpeakDuringSynthesisTakesOver) {
    FakeOpenJTalk fake;
    audiotest::SoundWorld world;
    Speaker s(world);
    ASSERT_TRUE(s.engine.SetVoice(L"OpenJTalk1"));
    fake.SetSlow(true);
    ASSERT_TRUE(s.engine.Speak("\xE3\x81\x82", 1, 1, 1, 1));
    ASSERT_TRUE(WaitFor([&] { return fake.Runs() == 1; }));
    fake.SetSlow(false);
    // The first command never ends on its own: the second Speak returns only by killing it.
    EXPECT_TRUE(s.engine.Speak("\xE3\x81\x84", 1, 1, 1, 1));
    EXPECT_NEAR(PlayOut(world, *s.sound, s.engine), 4410, 735);
    EXPECT_EQ(fake.Runs(), 2);
    ExpectNothingLeft();
}

TEST(OpenJTalk, FailedCommandPlaysNothing) {
    FakeOpenJTalk fake(1);
    audiotest::SoundWorld world;
    Speaker s(world);
    ASSERT_TRUE(s.engine.SetVoice(L"OpenJTalk1"));
    ASSERT_TRUE(s.engine.Speak("\xE3\x81\x82", 1, 1, 1, 1)); // the failure comes later
    EXPECT_EQ(PlayOut(world, *s.sound, s.engine), 0);
    EXPECT_TRUE(WaitFor([&] {
        return world.log.CountAt("ERROR", "OpenJTalk failed to synthesize voice data.") == 1;
    }));
    EXPECT_EQ(world.log.Count("fake: speaking"), 1); // its error output, at the trace level
    ExpectNothingLeft();
}

// The failure comes from the speaking thread, after the line has run: it names the script
// line that spoke (emoji or only punctuation give the synthesiser nothing to say).
TEST(OpenJTalk, AFailureNamesTheScriptLineThatSpoke) {
    FakeOpenJTalk fake(1);
    audiotest::SoundWorld world;
    Speaker s(world);
    ASSERT_TRUE(s.engine.SetVoice(L"OpenJTalk1"));
    {
        const qorv::Log::ScriptLineScope line(12);
        ASSERT_TRUE(s.engine.Speak("\xE3\x80\x82", 1, 1, 1, 1));
    }
    EXPECT_EQ(PlayOut(world, *s.sound, s.engine), 0);
    EXPECT_TRUE(WaitFor([&] {
        return world.log.CountAt("ERROR", "Script line 12: QorvOpenJTalk: OpenJTalk failed to "
                                          "synthesize voice data.") == 1;
    }));
    ExpectNothingLeft();
}

TEST(OpenJTalk, LongTextIsSpokenInPieces) {
    FakeOpenJTalk fake;
    audiotest::SoundWorld world;
    Speaker s(world);
    s.engine.SetTypeEncode(qorv::E_TYPE_ENCODE_UTF8);
    ASSERT_TRUE(s.engine.SetVoice(L"OpenJTalk1"));
    // "これはテストの文です。": 11 characters, 33 bytes; 300 of them.
    const std::string sentence = "\xE3\x81\x93\xE3\x82\x8C\xE3\x81\xAF\xE3\x83\x86\xE3\x82\xB9"
                                 "\xE3\x83\x88\xE3\x81\xAE\xE6\x96\x87\xE3\x81\xA7\xE3\x81\x99"
                                 "\xE3\x80\x82";
    std::string text;
    for (int i = 0; i < 300; ++i) {
        text += sentence;
    }
    ASSERT_TRUE(s.engine.Speak(text.c_str(), 1, 1, 1, 1));
    const int loud = PlayOut(world, *s.sound, s.engine, 30000);
    const std::vector<std::string> texts = fake.Texts();
    ASSERT_EQ(texts.size(), 10u); // 30 sentences (990 bytes) a piece
    std::string joined;
    for (const std::string &piece : texts) {
        EXPECT_EQ(piece.size(), 990u);
        joined += piece;
    }
    EXPECT_EQ(joined, text);
    // Ten times the fake's 0.1 s, joined into one sound.
    EXPECT_NEAR(loud, 44100, 2 * 735);
    ExpectNothingLeft();
}

TEST(OpenJTalk, PauseEndsTheThreadAndResumePlaysOn) {
    FakeOpenJTalk fake;
    audiotest::SoundWorld world;
    Speaker s(world);
    ASSERT_TRUE(s.engine.SetVoice(L"OpenJTalk1"));
    ASSERT_TRUE(s.engine.Speak("\xE3\x81\x82", 1, 1, 1, 1));
    ASSERT_TRUE(WaitFor([&] { return s.sound->IsPlaying(); }));
    int loud = world.Frame({s.sound.get()}) + world.Frame({s.sound.get()});
    EXPECT_TRUE(s.engine.Pause());
    EXPECT_TRUE(s.engine.GetStatusPause());
    // The waiting thread sees the sound no longer playing, frees its data and ends.
    EXPECT_TRUE(WaitFor([&] { return !s.engine.GetStatusSpeaking(); }));
    EXPECT_EQ(world.Frame({s.sound.get()}), 0);
    EXPECT_TRUE(s.engine.Resume());
    EXPECT_FALSE(s.engine.GetStatusPause());
    // The device plays on from its own copy.
    for (int frame = 0; frame < 60 && s.sound->IsPlaying(); ++frame) {
        loud += world.Frame({s.sound.get()});
    }
    EXPECT_NEAR(loud, 4410, 735);
    ExpectNothingLeft();
}

TEST(OpenJTalk, StopWhilePlaying) {
    FakeOpenJTalk fake;
    audiotest::SoundWorld world;
    Speaker s(world);
    ASSERT_TRUE(s.engine.SetVoice(L"OpenJTalk1"));
    ASSERT_TRUE(s.engine.Speak("\xE3\x81\x82", 1, 1, 1, 1));
    ASSERT_TRUE(WaitFor([&] { return s.sound->IsPlaying(); }));
    EXPECT_GT(world.Frame({s.sound.get()}), 0);
    EXPECT_TRUE(s.engine.Stop());
    EXPECT_FALSE(s.engine.GetStatusSpeaking());
    EXPECT_FALSE(s.engine.GetStatusPause());
    EXPECT_EQ(world.Frame({s.sound.get()}), 0);
    EXPECT_TRUE(s.engine.Stop()); // nothing speaks: true at once
}
