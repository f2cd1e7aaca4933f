// A character's voice: the mouth level's gate, scale and filter over fake engines; choosing an
// engine and a voice for a voice type with the real engines (eSpeak NG behind the two SAPI
// ones, a fake open_jtalk behind the Japanese one); talk files and the statuses.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "FakeVoiceSource.h"
#include "SoundTestSupport.h"
#include "SpeechEngineSupport.h"
#include "SpeechTestSupport.h"
#include "sound/Sound.h"
#include "speech/SapiSpeech.h"
#include "speech/Voice.h"

using audiotest::FakeOpenJTalk;
using qorv::Voice;

namespace {

//! An engine of one kind that has no voices, speaks nothing and reports the level it is given.
class FakeEngine : public qorv::QorvSpeech {
public:
    explicit FakeEngine(int type) { SetVoiceEngineType(type); }
    bool MakeVoiceNameList() override { return true; }
    bool VariousInitialize() override { return true; }
    bool VariousTerminate() override { return true; }
    bool OpenVoice() override { return false; }
    bool CloseVoice() override { return true; }
    bool PlayVoice(qorv::FLOAT32, qorv::FLOAT32, qorv::FLOAT32, qorv::FLOAT32) override {
        return false;
    }
    bool PauseVoice() override { return false; }
    bool ResumeVoice() override { return false; }
    bool StopVoice() override { return false; }
    bool SetVoice(const qorv::WCS16 *) override { return false; }
    bool SetVoice(const qorv::WCS16 *, const qorv::WCS16 *) override { return false; }
    bool Speak(const qorv::CHAR8 *, qorv::FLOAT32, qorv::FLOAT32, qorv::FLOAT32,
               qorv::FLOAT32) override {
        ++speaks;
        return true;
    }
    bool Pause() override { return ++pauses > 0; }
    bool Resume() override { return ++resumes > 0; }
    bool Stop() override { return ++stops > 0; }

    int speaks = 0, pauses = 0, resumes = 0, stops = 0;
};

const char kEnglish[] = "<Item name=\"Language\" type=\"char\">English</Item>";

//! A pumped sound world and a configuration whose open_jtalk is a fake one.
class VoiceTestBase : public ::testing::Test {
protected:
    //! A voice made with the configuration as it stands.
    std::unique_ptr<Voice> Make() { return std::make_unique<Voice>(qorv::QorvObjectArgument()); }
    //! The configuration again, with `extra` and the fake's voice file or a missing one.
    void Configure(const std::string &extra, bool japaneseVoice = true) {
        fake.Configure(fake.Command(), fake.Dictionary(),
                       japaneseVoice ? fake.VoiceFile() : fake.VoiceFile() + ".missing", extra);
    }

    audiotest::SoundWorld world;
    FakeOpenJTalk fake;
};

// --- the mouth level ---------------------------------------------------------------------------

class VoiceLevel : public VoiceTestBase {
protected:
    void SetUp() override {
        Configure(kEnglish);
        voice = Make();
        voice->ReplaceEnginesForTesting(&sapi4, &sapi5, &japanese);
    }
    //! The adjustments (through a voice type no engine knows, which keeps the engine) and the
    //! selected engine.
    void Use(int type, float adjustLevel = 1.0f, float adjustLowPass = 0.75f) {
        voice->SetVoice(qorv::VoiceRequest{"unknown", adjustLevel, adjustLowPass});
        voice->SetSelectedVoiceEngineType(type);
    }

    FakeEngine sapi4{qorv::E_VOICE_ENGINE_SAPI4};
    FakeEngine sapi5{qorv::E_VOICE_ENGINE_SAPI5};
    FakeEngine japanese{qorv::E_VOICE_ENGINE_OPENJTALK};
    std::unique_ptr<Voice> voice;
};

TEST_F(VoiceLevel, AConstantLevelIsApproachedWithGainOne) {
    Use(qorv::E_VOICE_ENGINE_SAPI5);
    sapi5.SetAudioLevel(50); // 0.5
    EXPECT_FLOAT_EQ(voice->GetLevelVoice(), 0.125f);
    EXPECT_FLOAT_EQ(voice->GetLevelVoice(), 0.21875f);
    EXPECT_FLOAT_EQ(voice->GetLevelVoice(), 0.2890625f);
    float level = 0.0f;
    for (int i = 0; i < 100; ++i) {
        level = voice->GetLevelVoice();
    }
    EXPECT_NEAR(level, 0.5f, 1e-6);
}

TEST_F(VoiceLevel, BelowTheGateTheMouthClosesByAQuarterACall) {
    Use(qorv::E_VOICE_ENGINE_SAPI5);
    sapi5.SetAudioLevel(4); // 0.04: silence
    EXPECT_EQ(voice->GetLevelVoice(), 0.0f);
    sapi5.SetAudioLevel(100);
    EXPECT_FLOAT_EQ(voice->GetLevelVoice(), 0.25f); // smoothed 1.0
    sapi5.SetAudioLevel(4);
    EXPECT_FLOAT_EQ(voice->GetLevelVoice(), 0.1875f);
    EXPECT_FLOAT_EQ(voice->GetLevelVoice(), 0.140625f);
    EXPECT_FLOAT_EQ(voice->GetLevelVoice(), 0.10546875f);
    // Never reset: a new voice type leaves the filter where it was.
    Use(qorv::E_VOICE_ENGINE_SAPI5);
    EXPECT_FLOAT_EQ(voice->GetLevelVoice(), 0.0791015625f);
}

TEST_F(VoiceLevel, EachEngineKindHasItsScale) {
    // With no smoothing the answer is the adjustment times the raw level.
    struct Case {
        int type;
        double engineLevel;
        float adjust;
        float expected;
    };
    const Case cases[] = {
        {qorv::E_VOICE_ENGINE_SAPI4, 255, 1.0f, 0.6666667f}, // mouth height 255 / 255 / 1.5
        {qorv::E_VOICE_ENGINE_SAPI5, 100, 1.0f, 1.0f},
        {qorv::E_VOICE_ENGINE_OPENJTALK, 16384, 1.0f, 0.5f},
        {qorv::E_VOICE_ENGINE_SAPI5, 5, 1.0f, 0.05f}, // exactly the gate passes
        {qorv::E_VOICE_ENGINE_SAPI5, 4.99, 1.0f, 0.0f},
        {qorv::E_VOICE_ENGINE_SAPI5, 100, 2.0f, 2.0f}, // no upper bound
        {qorv::E_VOICE_ENGINE_OPENJTALK, 16384, 2.0f, 1.0f},
        {qorv::E_VOICE_ENGINE_SAPI4, 127.5, 0.5f, 0.1666667f},
        {qorv::E_VOICE_ENGINE_FINESPEECH, 100, 1.0f, 0.0f}, // kinds not built here say nothing
        {qorv::E_VOICE_ENGINE_AITALK, 100, 1.0f, 0.0f},
        {qorv::E_VOICE_ENGINE_NONE, 100, 1.0f, 0.0f}, // the talk-file sound, silent
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " level " + std::to_string(c.engineLevel));
        sapi4.SetAudioLevel(0);
        sapi5.SetAudioLevel(0);
        japanese.SetAudioLevel(0);
        Use(c.type, c.adjust, 0.0f);
        FakeEngine *engines[] = {&sapi4, &sapi5, &japanese};
        for (FakeEngine *engine : engines) {
            if (engine->GetVoiceEngineType() == c.type) {
                engine->SetAudioLevel(c.engineLevel);
            }
        }
        EXPECT_FLOAT_EQ(voice->GetLevelVoice(), c.expected);
        EXPECT_FLOAT_EQ(voice->GetLevelVoice(), c.expected);
    }
}

TEST_F(VoiceLevel, CommandsGoToTheSelectedEngine) {
    Use(qorv::E_VOICE_ENGINE_SAPI4);
    EXPECT_TRUE(voice->Speak("a", 1, 1, 1, 1));
    EXPECT_TRUE(voice->PauseVoice());
    EXPECT_TRUE(voice->ResumeVoice());
    EXPECT_TRUE(voice->StopVoice());
    EXPECT_EQ(sapi4.speaks + sapi4.pauses + sapi4.resumes + sapi4.stops, 4);
    Use(qorv::E_VOICE_ENGINE_OPENJTALK);
    EXPECT_TRUE(voice->Speak("a", 1, 1, 1, 1));
    EXPECT_EQ(japanese.speaks, 1);
    // A kind not built here does nothing.
    Use(qorv::E_VOICE_ENGINE_VOICETEXT);
    EXPECT_FALSE(voice->Speak("a", 1, 1, 1, 1));
    EXPECT_FALSE(voice->PauseVoice());
    EXPECT_FALSE(voice->ResumeVoice());
    EXPECT_FALSE(voice->StopVoice());
    EXPECT_EQ(sapi5.speaks + sapi5.stops, 0);
    // Speaking engines: the statuses follow the engine's.
    Use(qorv::E_VOICE_ENGINE_SAPI5);
    sapi5.SetStatusSpeaking(true);
    EXPECT_TRUE(voice->GetStatusSpeak());
    EXPECT_TRUE(voice->GetStatus());
    EXPECT_FALSE(voice->GetStatusSpeakfile());
    sapi5.SetStatusSpeaking(false);
    EXPECT_FALSE(voice->GetStatus());
}

// --- choosing a voice --------------------------------------------------------------------------

class VoiceSelection : public VoiceTestBase {};

TEST_F(VoiceSelection, AJapaneseVoiceStartsWithTheJapaneseEngine) {
    Configure("");
    std::unique_ptr<Voice> voice = Make();
    EXPECT_EQ(voice->GetSelectedVoiceEngineType(), qorv::E_VOICE_ENGINE_OPENJTALK);
    // The default voice of a casting without a voice type is information, not a warning.
    EXPECT_EQ(world.log.CountAt("INFO", "Voice: Voice Type is unspecification. Voice synthesis "
                                        "engine name = [openjtalk], Voice name = [OpenJTalk1]"),
              1);
    EXPECT_EQ(world.log.CountAt("WARNING", "Voice Type"), 0);
    EXPECT_EQ(world.log.CountAt("ERROR", "Voice Type"), 0);
    EXPECT_FLOAT_EQ(voice->GetAdjustLevel(), 1.0f);
    EXPECT_FLOAT_EQ(voice->GetAdjustLPF(), 0.75f);
}

TEST_F(VoiceSelection, AnEnglishVoiceStartsWithTheSapi5Default) {
    Configure(kEnglish);
    std::unique_ptr<Voice> voice = Make();
    EXPECT_EQ(voice->GetLanguage(), qorv::E_LANGUAGE_ENGLISH);
    EXPECT_EQ(voice->GetSelectedVoiceEngineType(), qorv::E_VOICE_ENGINE_SAPI5);
    // The default is asked for by its second name; the log names the voice that speaks.
    EXPECT_EQ(world.log.CountAt("INFO", "Voice: Voice Type is unspecification. Voice synthesis "
                                        "engine name = [sapi5], Voice name = [eSpeak NG English "
                                        "(America)]"),
              1);
    EXPECT_EQ(world.log.CountAt("WARNING", "Voice Type"), 0);
}

TEST_F(VoiceSelection, WithoutAJapaneseVoiceTheVoiceStaysSilent) {
    Configure("", false);
    std::unique_ptr<Voice> voice = Make();
    std::unique_ptr<Voice> another = Make();
    EXPECT_EQ(voice->GetSelectedVoiceEngineType(), qorv::E_VOICE_ENGINE_NONE);
    // A missing optional voice is told once, as a warning naming it; no errors.
    EXPECT_EQ(world.log.CountAt("WARNING", "QorvOpenJTalk: No Japanese voice: [" +
                                               fake.VoiceFile() + ".missing] cannot be used"),
              1);
    EXPECT_EQ(world.log.CountAt("ERROR", ""), 0);
    EXPECT_FALSE(voice->Speak("konnichiwa", 1, 1, 1, 1));
    EXPECT_FALSE(another->SetVoice(qorv::VoiceRequest{"", 1.0f, 0.75f}));
    EXPECT_EQ(world.log.CountAt("ERROR", ""), 0);
    EXPECT_EQ(world.log.CountAt("WARNING", "No Japanese voice"), 1);
    EXPECT_FALSE(voice->SetVoice(qorv::VoiceRequest{"girl", 1.0f, 0.75f}));
    EXPECT_EQ(world.log.CountAt("ERROR", "Voice: Voice Type 'girl' was not found."), 1);
    EXPECT_EQ(voice->GetSelectedVoiceEngineType(), qorv::E_VOICE_ENGINE_NONE);
    EXPECT_FALSE(voice->GetStatus());
    EXPECT_EQ(voice->GetLevelVoice(), 0.0f);
}

// The configured voice types of the selection tests: "man_en" names the SAPI 5 voice, "girl" a
// voice no engine has, "woman_en" is not usable (no low-pass adjustment).
const char kVoiceTypes[] =
    "<Item name=\"Language\" type=\"char\">English</Item>"
    "<Group name=\"Voice\">"
    "<Group name=\"man_en\">"
    "<Item name=\"engineName\" type=\"char\">sapi5</Item>"
    "<Item name=\"voiceName\" type=\"char\">eSpeak NG English (America)</Item>"
    "<Item name=\"adjustLevel\" type=\"float\">1.5</Item>"
    "<Item name=\"adjustLpf\" type=\"float\">0.5</Item>"
    "</Group>"
    "<Group name=\"girl\">"
    "<Item name=\"engineName\" type=\"char\">sapi4</Item>"
    "<Item name=\"voiceName\" type=\"char\">Nobody</Item>"
    "<Item name=\"adjustLevel\" type=\"float\">3</Item>"
    "<Item name=\"adjustLpf\" type=\"float\">0.25</Item>"
    "</Group>"
    "<Group name=\"woman_en\">"
    "<Item name=\"engineName\" type=\"char\">sapi4</Item>"
    "<Item name=\"voiceName\" type=\"char\">English (America)</Item>"
    "<Item name=\"adjustLevel\" type=\"float\">2</Item>"
    "</Group>"
    "</Group>";

TEST_F(VoiceSelection, AConfiguredSapi5VoiceWinsOverASapi4ModeOfTheSameName) {
    Configure(kVoiceTypes);
    // SAPI 4 offers a mode named as SAPI 5's American voice.
    audiotest::FakeVoiceSource modes(
        {audiotest::FakeVoiceSource::Voice("eSpeak NG English (America)", "fake/american")});
    Voice voice(qorv::QorvObjectArgument(), &modes, nullptr);

    ASSERT_TRUE(voice.SetVoice(qorv::VoiceRequest{"man_en", std::nullopt, 0.75f}));
    EXPECT_EQ(voice.GetSelectedVoiceEngineType(), qorv::E_VOICE_ENGINE_SAPI5);
    EXPECT_FLOAT_EQ(voice.GetAdjustLevel(), 1.5f); // the record's
    EXPECT_FLOAT_EQ(voice.GetAdjustLPF(), 0.75f);  // the caller's
    EXPECT_EQ(world.log.CountAt("INFO", "Voice: Voice Type = [man_en], Voice synthesis engine "
                                        "name = [sapi5], Voice name = [eSpeak NG English "
                                        "(America)]"),
              1);
    // Every engine was handed the record.
    for (int type : {3, 4, 7}) {
        ASSERT_NE(voice.GetEngine(type)->GetVoiceTypeInfo(), nullptr);
        EXPECT_EQ(voice.GetEngine(type)->GetVoiceTypeInfo()->voiceType, L"man_en");
    }

    // The same name as a plain text goes to the first engine that has it: SAPI 4.
    ASSERT_TRUE(voice.SetVoice(
        qorv::VoiceRequest{"eSpeak NG English (America)", std::nullopt, std::nullopt}));
    EXPECT_EQ(voice.GetSelectedVoiceEngineType(), qorv::E_VOICE_ENGINE_SAPI4);
    EXPECT_FLOAT_EQ(voice.GetAdjustLevel(), 1.0f);
    for (int type : {3, 4, 7}) {
        EXPECT_EQ(voice.GetEngine(type)->GetVoiceTypeInfo(), nullptr);
    }
    EXPECT_EQ(modes.Syntheses(), 0);
}

TEST_F(VoiceSelection, TheExactSapi4ModeNameAndOtherLetterCase) {
    Configure(kVoiceTypes);
    std::unique_ptr<Voice> voice = Make();
    ASSERT_TRUE(voice->SetVoice(qorv::VoiceRequest{"English (America)", 2.0f, 0.5f}));
    EXPECT_EQ(voice->GetSelectedVoiceEngineType(), qorv::E_VOICE_ENGINE_SAPI4);
    EXPECT_EQ(world.log.CountAt("INFO", "Voice Type = [English (America)], Voice synthesis engine "
                                        "name = [sapi4], Voice name = [English (America)]"),
              1);
    ASSERT_TRUE(voice->SetVoice(qorv::VoiceRequest{"english (america)", 1.0f, 0.75f}));
    EXPECT_EQ(voice->GetSelectedVoiceEngineType(), qorv::E_VOICE_ENGINE_SAPI5);
    EXPECT_EQ(world.log.CountAt("WARNING", "Voice: Voice Type 'english (america)' was not found. "
                                           "Voice synthesis engine name = [sapi5], Voice name = "
                                           "[eSpeak NG English (America)]"),
              1);
}

TEST_F(VoiceSelection, AFailedChoiceKeepsTheEngineButNotTheAdjustments) {
    // Japanese without a Japanese voice: nothing to fall back to.
    Configure(std::string(kVoiceTypes).replace(0, std::string(kEnglish).size(), ""), false);
    std::unique_ptr<Voice> voice = Make();
    ASSERT_EQ(voice->GetLanguage(), qorv::E_LANGUAGE_JAPANESE);
    ASSERT_TRUE(voice->SetVoice(qorv::VoiceRequest{"man_en", 1.0f, std::nullopt}));
    EXPECT_EQ(voice->GetSelectedVoiceEngineType(), qorv::E_VOICE_ENGINE_SAPI5);
    EXPECT_FLOAT_EQ(voice->GetAdjustLPF(), 0.5f);

    // A valid record whose voice no engine has; the configured adjustments are taken all the
    // same, the engine stays.
    EXPECT_FALSE(voice->SetVoice(qorv::VoiceRequest{"girl", std::nullopt, std::nullopt}));
    EXPECT_EQ(world.log.CountAt("ERROR", "Voice: Voice Type 'girl' was not found."), 1);
    EXPECT_EQ(voice->GetSelectedVoiceEngineType(), qorv::E_VOICE_ENGINE_SAPI5);
    EXPECT_FLOAT_EQ(voice->GetAdjustLevel(), 3.0f);
    EXPECT_FLOAT_EQ(voice->GetAdjustLPF(), 0.25f);
    EXPECT_EQ(voice->GetEngine(4)->GetVoiceTypeInfo()->voiceType, L"girl");

    // A record that is not usable counts as no record: its name is offered as a text.
    // An adjustment left out is then the voice's own, not the record's 2.
    EXPECT_FALSE(voice->SetVoice(qorv::VoiceRequest{"woman_en", std::nullopt, std::nullopt}));
    EXPECT_FLOAT_EQ(voice->GetAdjustLevel(), 1.0f);
    EXPECT_EQ(world.log.CountAt("ERROR", "Voice: Voice Type 'woman_en' was not found."), 1);
    EXPECT_EQ(voice->GetSelectedVoiceEngineType(), qorv::E_VOICE_ENGINE_SAPI5);
}

// --- talk files --------------------------------------------------------------------------------

//! A 44100 Hz mono 16-bit WAVE of `frames` 60 Hz frames: alternating +-8000.
std::string TalkFile(int frames) {
    std::string pcm;
    for (int i = 0; i < frames * 735; ++i) {
        const int value = i % 2 == 0 ? 8000 : -8000;
        pcm.push_back(static_cast<char>(value & 0xFF));
        pcm.push_back(static_cast<char>((value >> 8) & 0xFF));
    }
    return audiotest::WaveImage({{"fmt ", audiotest::FmtBody(1, 44100, 16)}, {"data", pcm}});
}

class VoiceTalkFile : public VoiceTestBase {
protected:
    //! A talk file of `frames` frames in the test folder; its path.
    std::string File(const std::string &name, int frames) {
        files.write(name, TalkFile(frames));
        return files.file(name);
    }
    //! One frame as the player runs it: the sounds, then the voice's poll.
    void Frame(Voice &voice) {
        world.Frame({voice.GetTalkFileSound()});
        voice.Polling();
    }

    qorvtest::TempDir files;
};

TEST_F(VoiceTalkFile, AFileConcernsStatusAndLevelUntilTheFirstPollAfterItsEnd) {
    Configure(kEnglish);
    FakeEngine sapi4(qorv::E_VOICE_ENGINE_SAPI4); // outlive the voice
    FakeEngine sapi5(qorv::E_VOICE_ENGINE_SAPI5);
    FakeEngine japanese(qorv::E_VOICE_ENGINE_OPENJTALK);
    std::unique_ptr<Voice> voice = Make();
    voice->ReplaceEnginesForTesting(&sapi4, &sapi5, &japanese);
    sapi5.SetStatusSpeaking(true);
    sapi5.SetAudioLevel(100);

    ASSERT_TRUE(voice->Speakfile(File("talk.wav", 5).c_str()));
    EXPECT_TRUE(voice->GetStatusUseSoundFile());
    EXPECT_TRUE(voice->GetStatusSpeakfile());
    EXPECT_FALSE(voice->GetStatusSpeak()); // the engine speaks, but the file is what counts
    EXPECT_TRUE(voice->GetStatus());
    // While the file plays, pause and stop go to it, not to the engine.
    EXPECT_TRUE(voice->PauseVoice());
    EXPECT_EQ(voice->GetTalkFileSound()->GetStatus(), qorv::E_SOUND_STATUS_PAUSE);
    EXPECT_FALSE(voice->GetStatusSpeakfile()); // paused: not playing, and the file is over
    EXPECT_FALSE(voice->GetStatusUseSoundFile());
    EXPECT_EQ(sapi5.pauses, 0);
    EXPECT_TRUE(voice->GetStatusSpeak()); // the engine's status counts again

    // No smoothing: the answer is the file's raw level. The file's bytes 40 1F C0 E0 read as
    // high-byte-first pairs change by 32575 and 16256 in turn; at the start one step is taken.
    voice->SetVoice(qorv::VoiceRequest{"unknown", 1.0f, 0.0f});
    ASSERT_EQ(voice->GetSelectedVoiceEngineType(), qorv::E_VOICE_ENGINE_SAPI5);
    ASSERT_TRUE(voice->Speakfile(File("talk2.wav", 5).c_str()));
    int frames = 0;
    std::vector<float> levels;
    while (voice->GetStatusUseSoundFile() && frames < 100) {
        levels.push_back(voice->GetLevelVoice());
        Frame(*voice);
        ++frames;
    }
    // Five frames of sound; the sounds' poll of the sixth frame sees it ended.
    EXPECT_EQ(frames, 6);
    ASSERT_EQ(levels.size(), 6u);
    EXPECT_FLOAT_EQ(levels[0], 32575.0f / 32768.0f);
    for (int i = 1; i < 5; ++i) {
        EXPECT_FLOAT_EQ(levels[i], 24415.0f / 32768.0f) << "frame " << i;
    }
    EXPECT_FLOAT_EQ(voice->GetLevelVoice(), 1.0f); // the engine's level again
    EXPECT_EQ(sapi5.stops, 0);
    EXPECT_TRUE(voice->GetStatusSpeak());
}

TEST_F(VoiceTalkFile, ANewFileStopsTheEarlierOne) {
    Configure(kEnglish);
    std::unique_ptr<Voice> voice = Make();
    ASSERT_TRUE(voice->Speakfile(File("long.wav", 120).c_str()));
    Frame(*voice);
    Frame(*voice);
    ASSERT_TRUE(voice->Speakfile(File("short.wav", 3).c_str()));
    int frames = 0;
    while (voice->GetStatusSpeakfile() && frames < 200) {
        Frame(*voice);
        ++frames;
    }
    // The short file from its start (three frames, and the frame whose sound poll sees the
    // end), and nothing of the long one after it.
    EXPECT_EQ(frames, 4);
    EXPECT_FALSE(voice->GetStatus());
}

TEST_F(VoiceTalkFile, AMissingFileLogsRow63AndEndsTheTalkFile) {
    Configure(kEnglish);
    std::unique_ptr<Voice> voice = Make();
    ASSERT_TRUE(voice->Speakfile(File("talk.wav", 60).c_str()));
    EXPECT_FALSE(voice->Speakfile(files.file("missing.wav").c_str()));
    EXPECT_EQ(world.log.CountAt("ERROR",
                                "Voice: Failed to output voice data in execution of talkfile()."),
              1);
    EXPECT_FALSE(voice->GetStatusUseSoundFile());
    EXPECT_FALSE(voice->GetTalkFileSound()->IsPlaying()); // the earlier file was stopped
}

TEST_F(VoiceTalkFile, BeforeAnyVoiceCommandsActOnTheTalkFileSound) {
    Configure("", false);
    std::unique_ptr<Voice> voice = Make();
    ASSERT_EQ(voice->GetSelectedVoiceEngineType(), qorv::E_VOICE_ENGINE_NONE);
    qorv::Sound *sound = voice->GetTalkFileSound();
    ASSERT_TRUE(sound->PlayFile(File("talk.wav", 60).c_str(), 0.0f, 0.0f, 1, false));
    // Not started as a talk file: only the fallback to the sound reaches it.
    EXPECT_FALSE(voice->GetStatusUseSoundFile());
    EXPECT_TRUE(voice->GetStatus());
    EXPECT_FALSE(voice->GetStatusSpeakfile());
    EXPECT_TRUE(voice->PauseVoice());
    EXPECT_EQ(sound->GetStatus(), qorv::E_SOUND_STATUS_PAUSE);
    EXPECT_TRUE(voice->ResumeVoice());
    EXPECT_TRUE(sound->IsPlaying());
    Frame(*voice);
    EXPECT_GT(voice->GetLevelVoice(), 0.0f);
    EXPECT_TRUE(voice->StopVoice());
    EXPECT_FALSE(sound->IsPlaying());
    EXPECT_FALSE(voice->GetStatus());
}

TEST_F(VoiceTalkFile, JapaneseSpeechEndsTheTalkFileSapiSpeechDoesNot) {
    Configure("");
    std::unique_ptr<Voice> voice = Make();
    ASSERT_EQ(voice->GetSelectedVoiceEngineType(), qorv::E_VOICE_ENGINE_OPENJTALK);
    ASSERT_TRUE(voice->Speakfile(File("talk.wav", 120).c_str()));
    ASSERT_TRUE(voice->GetStatusSpeakfile());
    // The Japanese engine takes the shared sound: the talk file is over at once.
    ASSERT_TRUE(voice->Speak("\xE3\x81\x82", 1, 1, 1, 1));
    EXPECT_FALSE(voice->GetStatusUseSoundFile());
    EXPECT_FALSE(voice->GetStatusSpeakfile());
    EXPECT_TRUE(voice->GetStatusSpeak());
    // It speaks the fake's 0.1 s to its end.
    int frames = 0;
    while (voice->GetStatusSpeak() && frames < 2000) {
        Frame(*voice);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++frames;
    }
    EXPECT_LT(frames, 2000);
    EXPECT_EQ(fake.Runs(), 1);

    // A SAPI voice leaves the talk file playing: the file counts until it ends.
    ASSERT_TRUE(voice->SetVoice(qorv::VoiceRequest{"English (America)", 1.0f, 0.75f}));
    ASSERT_EQ(voice->GetSelectedVoiceEngineType(), qorv::E_VOICE_ENGINE_SAPI4);
    ASSERT_TRUE(voice->Speakfile(File("talk2.wav", 120).c_str()));
    ASSERT_TRUE(voice->Speak("Hello there.", 1, 1, 1, 1));
    EXPECT_TRUE(voice->GetStatusUseSoundFile());
    qorv::QorvSpeech *sapi4 = voice->GetEngine(qorv::E_VOICE_ENGINE_SAPI4);
    ASSERT_TRUE(audiotest::WaitUntil([&] { return sapi4->GetStatusSpeaking(); }));
    EXPECT_TRUE(voice->GetStatusSpeakfile());
    EXPECT_FALSE(voice->GetStatusSpeak());
    EXPECT_TRUE(voice->StopVoice()); // the file stops; the speech goes on
    EXPECT_FALSE(voice->GetTalkFileSound()->IsPlaying());
    EXPECT_TRUE(sapi4->GetStatusSpeaking());
    // The poll that sees the file's end reports its silence; the next one the engine.
    EXPECT_FALSE(voice->GetStatusSpeak());
    EXPECT_FALSE(voice->GetStatusUseSoundFile());
    EXPECT_TRUE(voice->GetStatusSpeak());
    EXPECT_TRUE(voice->StopVoice());
    EXPECT_TRUE(audiotest::WaitUntil([&] { return !voice->GetStatus(); }));
}

// The length of synthesised speech is known once the engine has made it and it plays: the
// fake synthesiser gives 0.1 s a letter, so ten letters last one second, and each 60 Hz frame
// of the mix takes a sixtieth from it. A talk file is no speech.
TEST_F(VoiceTalkFile, SpeechTellsItsLengthOnceItIsMade) {
    Configure(kEnglish);
    audiotest::FakeVoiceSource source(
        {audiotest::FakeVoiceSource::Voice("Fake Speaker", "fake/speaker")});
    for (const int engine : {qorv::E_VOICE_ENGINE_SAPI5, qorv::E_VOICE_ENGINE_SAPI4}) {
        SCOPED_TRACE(engine);
        Voice voice(qorv::QorvObjectArgument(), &source, &source);
        if (engine == qorv::E_VOICE_ENGINE_SAPI4) {
            ASSERT_TRUE(voice.SetVoice(qorv::VoiceRequest{"Fake Speaker", 1.0f, 0.75f}));
        }
        ASSERT_EQ(voice.GetSelectedVoiceEngineType(), engine);
        EXPECT_EQ(voice.GetSpeechSecondsLeft(), 0.0); // nothing said yet
        ASSERT_TRUE(voice.Speak("0123456789", 1, 1, 1, 1));
        qorv::Sound *sound =
            static_cast<qorv::SapiSpeech *>(voice.GetEngine(engine))->GetSpeechSound();
        ASSERT_TRUE(audiotest::WaitUntil([&] { return sound->IsPlaying(); }));
        EXPECT_NEAR(voice.GetSpeechSecondsLeft(), 1.0, 1e-6);
        for (int frame = 0; frame < 6; ++frame)
            world.Frame({sound});
        EXPECT_NEAR(voice.GetSpeechSecondsLeft(), 0.9, 1e-3);
        for (int frame = 0; frame < 60 && sound->IsPlaying(); ++frame)
            world.Frame({sound});
        EXPECT_FALSE(sound->IsPlaying());
        EXPECT_EQ(voice.GetSpeechSecondsLeft(), 0.0);
        EXPECT_TRUE(voice.StopVoice());
    }

    // The Japanese engine's speech plays through the talk-file sound: counted while it speaks,
    // not while a file plays there.
    Configure("");
    std::unique_ptr<Voice> voice = Make();
    ASSERT_EQ(voice->GetSelectedVoiceEngineType(), qorv::E_VOICE_ENGINE_OPENJTALK);
    ASSERT_TRUE(voice->Speakfile(File("talk.wav", 120).c_str()));
    EXPECT_GT(voice->GetTalkFileSound()->SecondsLeft(), 1.9);
    EXPECT_EQ(voice->GetSpeechSecondsLeft(), 0.0);
    ASSERT_TRUE(voice->Speak("\xE3\x81\x82", 1, 1, 1, 1));
    ASSERT_TRUE(audiotest::WaitUntil([&] { return voice->GetTalkFileSound()->IsPlaying(); }));
    EXPECT_GT(voice->GetSpeechSecondsLeft(), 0.0);
    EXPECT_NEAR(voice->GetSpeechSecondsLeft(), voice->GetTalkFileSound()->SecondsLeft(), 1e-9);
    EXPECT_TRUE(voice->StopVoice());
}

TEST_F(VoiceTalkFile, AJapaneseSpeakingThreadEndsBeforeTheSharedSoundGoes) {
    Configure("");
    for (bool slow : {false, true}) {
        SCOPED_TRACE(slow ? "while synthesising" : "while playing");
        fake.SetSlow(slow);
        std::unique_ptr<Voice> voice = Make();
        ASSERT_EQ(voice->GetSelectedVoiceEngineType(), qorv::E_VOICE_ENGINE_OPENJTALK);
        qorv::QorvSpeech *japanese = voice->GetEngine(qorv::E_VOICE_ENGINE_OPENJTALK);
        ASSERT_TRUE(voice->Speak("\xE3\x81\x82", 1, 1, 1, 1));
        if (!slow) {
            ASSERT_TRUE(
                audiotest::WaitUntil([&] { return voice->GetTalkFileSound()->IsPlaying(); }));
        }
        // Another engine is chosen: stopping the voice no longer reaches the Japanese one.
        ASSERT_TRUE(voice->SetVoice(qorv::VoiceRequest{"English (America)", 1.0f, 0.75f}));
        EXPECT_TRUE(japanese->HasSpeakingThread());
        voice.reset();
    }
    fake.SetSlow(false);
    EXPECT_TRUE(audiotest::SpeechTemporaryFiles().empty());
    EXPECT_EQ(audiotest::ZombieChildren(), 0);
}

} // namespace
