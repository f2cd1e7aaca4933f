// A character's voice: the mouth level's gate, scale and filter over fake engines; choosing an
// engine and a voice for a voice type with the real engines (eSpeak NG behind the two SAPI
// ones, a fake open_jtalk behind the Japanese one); talk files and the statuses.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "FakeVoiceSource.h"
#include "SoundTestSupport.h"
#include "SpeechEngineSupport.h"
#include "SpeechTestSupport.h"
#include "audio/Sound.h"
#include "audio/Voice.h"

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
    std::unique_ptr<Voice> Make() {
        return std::make_unique<Voice>(qorv::QorvObjectArgument());
    }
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
        voice->SetVoice("unknown", adjustLevel, adjustLowPass, false, false);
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
    EXPECT_EQ(world.log.CountAt("WARNING", "Voice: Voice Type is unspecification. Voice synthesis "
                                           "engine name = [openjtalk], Voice name = [OpenJTalk1]"),
              1);
    EXPECT_EQ(world.log.CountAt("ERROR", "Voice Type"), 0);
    EXPECT_FLOAT_EQ(voice->GetAdjustLevel(), 1.0f);
    EXPECT_FLOAT_EQ(voice->GetAdjustLPF(), 0.75f);
}

TEST_F(VoiceSelection, AnEnglishVoiceStartsWithTheSapi5Default) {
    Configure(kEnglish);
    std::unique_ptr<Voice> voice = Make();
    EXPECT_EQ(voice->GetLanguage(), qorv::E_LANGUAGE_ENGLISH);
    EXPECT_EQ(voice->GetSelectedVoiceEngineType(), qorv::E_VOICE_ENGINE_SAPI5);
    EXPECT_EQ(world.log.CountAt("WARNING", "Voice: Voice Type is unspecification. Voice synthesis "
                                           "engine name = [sapi5], Voice name = [Microsoft Anna - "
                                           "English (United States)]"),
              1);
}

TEST_F(VoiceSelection, WithoutAJapaneseVoiceTheVoiceStaysSilent) {
    Configure("", false);
    std::unique_ptr<Voice> voice = Make();
    EXPECT_EQ(voice->GetSelectedVoiceEngineType(), qorv::E_VOICE_ENGINE_NONE);
    EXPECT_EQ(world.log.CountAt("ERROR", "Voice: Voice Type '' was not found."), 1);
    EXPECT_FALSE(voice->Speak("konnichiwa", 1, 1, 1, 1));
    EXPECT_FALSE(voice->SetVoice("girl", 1.0f, 0.75f, false, false));
    EXPECT_EQ(world.log.CountAt("ERROR", "Voice: Voice Type 'girl' was not found."), 1);
    EXPECT_EQ(voice->GetSelectedVoiceEngineType(), qorv::E_VOICE_ENGINE_NONE);
    EXPECT_FALSE(voice->GetStatus());
    EXPECT_EQ(voice->GetLevelVoice(), 0.0f);
}

} // namespace
