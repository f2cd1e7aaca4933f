// The SAPI 4 engine on its emulation: the modes from eSpeak NG (or a fake source), the ranges
// it probes, the values it sets, the notify sink, pause and stop, the "(Toshiba)" rule, the
// log rows of failed calls, and samples equal to the espeak-ng command's.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "EspeakReference.h"
#include "FakeVoiceSource.h"
#include "SpeechEngineSupport.h"
#include "TempDir.h"
#include "speech/QorvSAPI4.h"
#include "speech/SoundSpeechOutput.h"
#include "sound/Sound.h"
#include "platform/tts/EspeakService.h"

using audiotest::FakeVoiceSource;
using qorv::QorvSAPI4;
using qorv::platform::Sapi4Call;

namespace {

// The plain eSpeak NG name of the American voice. Here it is both the name and the second name of
// its entry, and it has no "eSpeak NG " in front, which the SAPI 5 engine puts there.
const wchar_t kAmerican[] = L"English (America)";

// Holds the sound world and the engine under test. No engine exists until a test calls Make, so a
// test picks its voice source first and then usually opens a voice with SetVoice.
class Sapi4Test : public ::testing::Test {
protected:
    void TearDown() override {
        engine.reset();
        // Injected failures are kept outside the engine, so they would outlast a test that an
        // ASSERT ended between the injection and its own clearing. Clearing them here keeps them
        // out of the next test.
        qorv::platform::Sapi4ClearFailures();
    }
    void Make(qorv::platform::VoiceSource *source = nullptr) {
        // Without a source the default constructor is used and the voices are eSpeak NG's own.
        // With one, the engine lists and speaks through that source instead.
        engine = source != nullptr
                     ? std::make_unique<QorvSAPI4>(qorv::QorvObjectArgument(), *source)
                     : std::make_unique<QorvSAPI4>();
    }
    // Plays the speech to its end in the mix. The tests read the result as a count: negative is a
    // failed run, 0 means nothing was heard, above 0 means sound was heard. `levels`, when given,
    // collects the engine's audio levels on the way.
    int PlayOut(std::vector<double> *levels = nullptr) {
        return audiotest::PlayOut(world, engine->GetSpeechSound(), *engine, levels);
    }
    //! Speaks and waits until the audio started.
    void SpeakAndStart(const char *text, float volume = 1.0f) {
        // A fatal assertion in a helper leaves only the helper. After a failure here the calling
        // test still runs on.
        ASSERT_TRUE(engine->Speak(text, 1, 1, 1, volume));
        // Speak returns before the audio starts, and the status turns to speaking only with that
        // start, so a test that went on at once could see a silent engine.
        ASSERT_TRUE(audiotest::WaitUntil([&]() { return engine->GetStatusSpeaking(); }));
    }
    // Reads the speed back from the mode's attributes object, not from the engine, so it shows
    // what was really set. A voice must be open: GetAttributes is null after CloseVoice.
    std::uint32_t Speed() const {
        std::uint32_t speed = 0;
        engine->GetAttributes()->SpeedGet(&speed);
        return speed;
    }
    // The value holds one channel in each 16-bit half, so 0xFFFFFFFF is full volume on both sides.
    std::uint32_t Volume() const {
        std::uint32_t volume = 0;
        engine->GetAttributes()->VolumeGet(&volume);
        return volume;
    }

    // Declared before the engine, so that the engine is destroyed first even without TearDown.
    audiotest::SoundWorld world;
    std::unique_ptr<QorvSAPI4> engine;
};

// The order matters: the first "Alpha" must be entry 0, and its twin differs in the identifier
// alone, which is how a test can tell which one spoke. The second voice carries "(Toshiba)" in its
// name to bring on the special release rule.
std::vector<qorv::platform::SynthVoice> FakeVoices() {
    return {FakeVoiceSource::Voice("Alpha", "fake/alpha"),
            FakeVoiceSource::Voice("Talker (Toshiba)", "fake/toshiba"),
            FakeVoiceSource::Voice("Alpha", "fake/alpha-2")};
}

//! Records what the central object tells it.
class RecordingSink : public qorv::platform::Sapi4NotifySink {
public:
    qorv::platform::SpResult AttribChanged(unsigned) override { return Add("attrib"); }
    qorv::platform::SpResult AudioStart(std::uint64_t) override { return Add("start"); }
    qorv::platform::SpResult AudioStop(std::uint64_t) override { return Add("stop"); }
    qorv::platform::SpResult Visual(std::uint64_t, char, wchar_t, unsigned,
                                    const qorv::platform::Sapi4Mouth *mouth) override {
        std::lock_guard<std::mutex> lock(mutex);
        // A missing mouth is noted as -1, which can't be mistaken for a closed one of height 0.
        heights.push_back(mouth != nullptr ? mouth->mouthHeight : -1);
        // The number of visual calls depends on timing, so a run of them becomes one entry and the
        // order of calls can be compared exactly. The heights above are still kept one by one.
        if (calls.empty() || calls.back() != "visual") {
            calls.push_back("visual");
        }
        return qorv::platform::kSpOk;
    }
    qorv::platform::SpResult Add(const char *call) {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
        return qorv::platform::kSpOk;
    }
    // Returns a copy made under the lock, so the test can poll it while notifications are still
    // being added.
    std::vector<std::string> Calls() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }

    std::mutex mutex;
    std::vector<std::string> calls; //!< visual runs folded into one
    std::vector<int> heights;
};

} // namespace

TEST_F(Sapi4Test, TheModesOfESpeakAndTheProbedRanges) {
    Make();
    EXPECT_EQ(engine->GetVoiceEngineType(), qorv::E_VOICE_ENGINE_SAPI4);
    EXPECT_STREQ(engine->GetEngineName(), L"sapi4");
    // The voices come from the installed eSpeak NG data, so this is a loose lower bound and not an
    // exact count.
    ASSERT_GT(engine->GetVoiceNameCount(), 50);
    // The default is simply the first mode; the SAPI 5 engine prefers a certain voice instead.
    EXPECT_STREQ(engine->GetDefaultVoiceName(), engine->GetVoiceNameEntry(0)->name.c_str());
    const int american = engine->SearchVoiceNameList(kAmerican);
    ASSERT_GE(american, 0);
    EXPECT_EQ(engine->GetVoiceNameEntry(american)->secondName, kAmerican);
    // The SAPI 5 names select nothing here; letter case counts.
    EXPECT_EQ(engine->SearchVoiceNameList(L"eSpeak NG English (America)"), -1);
    EXPECT_EQ(engine->SearchVoiceNameList(L"Microsoft Sam"), -1);
    EXPECT_EQ(engine->SearchVoiceNameList(L"english (america)"), -1);
    // The female variants are modes of their own, after the language voices.
    EXPECT_GT(engine->SearchVoiceNameList(L"English (Great Britain) female 2"), american);

    ASSERT_TRUE(engine->SetVoice(L"sapi4", kAmerican));
    EXPECT_STREQ(engine->GetOpenedVoiceName(), kAmerican);
    // Speeds are words a minute. The volume's upper end, 4294967295, is 0xFFFFFFFF, that is 0xFFFF
    // in both channel halves.
    EXPECT_EQ(engine->GetSpeedMin(), 80.0);
    EXPECT_EQ(engine->GetSpeedMax(), 450.0);
    EXPECT_EQ(engine->GetSpeedDefault(), 175.0);
    EXPECT_EQ(engine->GetPitchMin(), 0.0);
    EXPECT_EQ(engine->GetPitchMax(), 100.0);
    EXPECT_EQ(engine->GetPitchDefault(), 50.0);
    EXPECT_EQ(engine->GetVolumeMin(), 0.0);
    EXPECT_EQ(engine->GetVolumeMax(), 4294967295.0);
    EXPECT_EQ(engine->GetVolumeDefault(), 4294967295.0);
    // The engine name must fit as well: the voice exists, yet a request for "sapi5" is refused.
    EXPECT_FALSE(engine->SetVoice(L"sapi5", kAmerican));
}

TEST_F(Sapi4Test, SpeedAndVolumeOfTheFactors) {
    FakeVoiceSource fake(FakeVoices());
    Make(&fake);
    ASSERT_TRUE(engine->SetVoice(L"Alpha"));
    struct Case {
        float speed, volume;
        std::uint32_t wordsPerMinute, volumeValue;
        double level;
    };
    // Speed is 175 times the factor, cut to a whole number and held to the range: 87.5 gives 87,
    // and 525 gives 450. Volume scales each half: 65535 x 0.5 = 32767.5 gives 0x7FFF.
    const Case cases[] = {
        {1.0f, 1.0f, 175, 0xFFFFFFFFu, 1.0},
        {0.5f, 0.5f, 87, 0x7FFF7FFFu, 0x7FFF / 65535.0},
        {3.0f, 0.0f, 450, 0, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.speed);
        ASSERT_TRUE(engine->Speak("ab", c.speed, 1, 1, c.volume));
        EXPECT_EQ(engine->GetStatusSilent(), c.volume <= 0.0f);
        EXPECT_EQ(Speed(), c.wordsPerMinute);
        EXPECT_EQ(Volume(), c.volumeValue);
        ASSERT_TRUE(audiotest::WaitUntil([&]() { return engine->GetStatusSpeaking(); }));
        // At least 0, not above 0, because the case with volume 0 plays to its end without a
        // sound.
        ASSERT_GE(PlayOut(), 0);
        ASSERT_FALSE(fake.Requests().empty());
        // The attribute alone would not prove that the speed is used, so the latest request at the
        // source must carry it too.
        EXPECT_EQ(fake.Requests().back().rate, static_cast<int>(c.wordsPerMinute));
    }
    // Each channel scaled on its own: 3 and 3 halved are 1 and 1 (the whole number would
    // give 0x00018001).
    qorv::VoiceTypeInfo type;
    type.valid = true;
    // 0x00030003 is 196611, below 2^24, so a float holds it exactly and both halves arrive as 3.
    type.volume = static_cast<float>(0x00030003);
    type.hasVolume = true;
    engine->SetVoiceTypeInfo(&type);
    ASSERT_TRUE(engine->Speak("ab", 1, 1, 1, 0.5f));
    EXPECT_EQ(Volume(), 0x00010001u);
    ASSERT_TRUE(audiotest::WaitUntil([&]() { return engine->GetStatusSpeaking(); }));
    ASSERT_GE(PlayOut(), 0);
    // The engine lives on until TearDown, after `type` is gone, so the pointer is withdrawn first.
    engine->SetVoiceTypeInfo(nullptr);
}

// Works on the emulation directly, without QorvSAPI4: the enumerator gives a mode, Select ties it
// to an output and hands back the central object, and the sink is registered there before the text
// is sent so that it can't miss the start.
TEST_F(Sapi4Test, TheSinkHearsStartMouthAndStop) {
    FakeVoiceSource fake(FakeVoices());
    qorv::SoundSpeechOutput output{qorv::QorvObjectArgument()};
    std::unique_ptr<qorv::platform::Sapi4Enum> modes = qorv::platform::Sapi4Enum::Create(fake);
    ASSERT_TRUE(modes);
    qorv::platform::Sapi4ModeInfo mode;
    ASSERT_EQ(modes->Next(&mode), qorv::platform::kSpOk);
    qorv::platform::Sapi4Central *central = nullptr;
    ASSERT_EQ(modes->Select(mode.modeId, &output, &central), qorv::platform::kSpOk);
    RecordingSink sink;
    std::uint32_t key = 0;
    ASSERT_EQ(central->Register(&sink, &key), qorv::platform::kSpOk);
    const wchar_t text[] = L"abcd";
    // The size is in bytes and takes in the closing zero: 5 wide characters, 20 bytes where
    // wchar_t has 4. `sizeof` works only because `text` is an array and not a pointer.
    ASSERT_EQ(central->TextData(text, sizeof text), qorv::platform::kSpOk);
    ASSERT_TRUE(audiotest::WaitUntil([&]() { return output.IsPlaying(); }));
    ASSERT_TRUE(audiotest::WaitUntil([&]() {
        // The sound moves on only as frames are mixed, while the mouth calls need wall time, so
        // the loop supplies both: a frame, then a short sleep.
        world.Frame({output.GetSound()});
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const std::vector<std::string> calls = sink.Calls();
        return !calls.empty() && calls.back() == "stop";
    }));
    EXPECT_EQ(sink.Calls(), (std::vector<std::string>{"start", "visual", "stop"}));
    EXPECT_GT(*std::max_element(sink.heights.begin(), sink.heights.end()), 0);
    EXPECT_EQ(central->UnRegister(key), qorv::platform::kSpOk);
    // Gives back the pointer that Select handed out, after the sink has been unregistered by its
    // key.
    central->Release();
}

TEST_F(Sapi4Test, SpeaksWithMouthHeightsAndStopsWhilePaused) {
    FakeVoiceSource fake(FakeVoices());
    Make(&fake);
    ASSERT_TRUE(engine->SetVoice(L"Alpha"));
    SpeakAndStart("abc");
    // The mouth heights come every 10 ms of wall time; the frames wait for the first one.
    ASSERT_TRUE(audiotest::WaitUntil([&]() { return engine->GetAudioLevel() > 0.0; }));
    std::vector<double> levels;
    ASSERT_GT(PlayOut(&levels), 0);
    EXPECT_GT(*std::max_element(levels.begin(), levels.end()), 0.0);
    // The level is a mouth height here and may reach 255; the SAPI 5 engine's level ends at 100.
    EXPECT_LE(*std::max_element(levels.begin(), levels.end()), 255.0);
    EXPECT_EQ(engine->GetAudioLevel(), 0.0);

    SpeakAndStart("a long line to stop");
    qorv::Sound *sound = engine->GetSpeechSound();
    ASSERT_TRUE(engine->Pause());
    EXPECT_TRUE(engine->GetStatusPause());
    EXPECT_FALSE(sound->IsPlaying());
    // A second Pause is no error: it reports success and the engine stays paused.
    EXPECT_TRUE(engine->Pause());
    ASSERT_TRUE(engine->Stop());
    EXPECT_FALSE(engine->GetStatusPause());
    EXPECT_FALSE(engine->GetStatusSpeaking());
    EXPECT_EQ(engine->GetAudioLevel(), 0.0);
    EXPECT_FALSE(sound->IsPlaying());
    // Not speaking: Stop makes no call (a failing reset would say so).
    qorv::platform::Sapi4InjectFailure(Sapi4Call::AudioReset, qorv::platform::kSpFail);
    EXPECT_TRUE(engine->Stop());
    qorv::platform::Sapi4ClearFailures();
    SpeakAndStart("ab");
    EXPECT_GT(PlayOut(), 0);
}

TEST_F(Sapi4Test, WithoutAnOpenVoice) {
    FakeVoiceSource fake(FakeVoices());
    Make(&fake);
    // With no voice open, Pause and Speak fail because they need one, while Resume and Stop
    // succeed because there is nothing to undo.
    EXPECT_FALSE(engine->Pause());
    EXPECT_FALSE(engine->GetStatusPause());
    EXPECT_TRUE(engine->Resume());
    EXPECT_TRUE(engine->Stop());
    EXPECT_FALSE(engine->Speak("ab", 1, 1, 1, 1));
    EXPECT_FALSE(engine->SetVoice(L"alpha"));
    EXPECT_EQ(fake.Syntheses(), 0);
}

TEST_F(Sapi4Test, TwoModesOfOneNameTheFirstIsChosen) {
    FakeVoiceSource fake(FakeVoices());
    Make(&fake);
    ASSERT_TRUE(engine->SetVoice(L"Alpha"));
    EXPECT_EQ(engine->GetVoiceNumber(), 0);
    SpeakAndStart("ab");
    ASSERT_GE(PlayOut(), 0);
    // Both modes are called "Alpha", so only the identifier shows that the first one spoke.
    EXPECT_EQ(fake.Requests().back().identifier, "fake/alpha");
}

TEST_F(Sapi4Test, AToshibaModesAttributesAreDroppedNotReleased) {
    FakeVoiceSource fake(FakeVoices());
    Make(&fake);
    // The count is shared by the whole process, so the test compares against its starting value.
    // It also ends one higher than it began, so no other test may rely on a count of zero.
    const int before = qorv::platform::Sapi4Attributes::Outstanding();
    ASSERT_TRUE(engine->SetVoice(L"Alpha"));
    EXPECT_EQ(qorv::platform::Sapi4Attributes::Outstanding(), before + 1);
    ASSERT_TRUE(engine->SetVoice(L"Talker (Toshiba)"));
    EXPECT_EQ(qorv::platform::Sapi4Attributes::Outstanding(), before + 1); // Alpha's released
    ASSERT_TRUE(engine->CloseVoice());
    EXPECT_EQ(engine->GetAttributes(), nullptr);
    EXPECT_EQ(engine->GetCentral(), nullptr);
    // The Toshiba mode's attributes were only dropped: still counted.
    EXPECT_EQ(qorv::platform::Sapi4Attributes::Outstanding(), before + 1);
}

TEST_F(Sapi4Test, WithoutESpeakDataRowThree) {
    qorvtest::TempDir empty;
    // An empty directory stands in for the eSpeak NG data. The engine is still created, but it
    // logs one error and lists no voices.
    qorv::platform::EspeakService service(empty.path());
    Make(&service);
    EXPECT_EQ(
        world.log.CountAt(
            "ERROR",
            "Voice: Failed to initialize SAPI4. Please make sure SAPI4 runtime is installed."),
        1);
    EXPECT_EQ(engine->GetVoiceNameCount(), 0);
    EXPECT_FALSE(engine->SetVoice(kAmerican));
    EXPECT_FALSE(engine->Speak("Hello", 1, 1, 1, 1));
}

TEST_F(Sapi4Test, FailedCallsWriteTheirRows) {
    struct Case {
        Sapi4Call call;
        const char *row;
    };
    // The code 0x80004005 in the rows is the injected kSpFail. The rows are compared with their
    // full wording, which differs between the calls.
    const Case speaking[] = {
        {Sapi4Call::SpeedSet, "Voice: Failed to set talk speed (SpeedSet) in SAPI4 voice "
                              "synthesis. Error code = [0x80004005]"},
        {Sapi4Call::PitchSet, "Voice: Failed to set voice pitch (PitchSet) in SAPI4 voice "
                              "synthesis. Error code = [0x80004005]"},
        {Sapi4Call::VolumeSet, "Voice: Failed to set volume (VolumeSet) in SAPI4 voice synthesis. "
                               "Error code = [0x80004005]"},
        {Sapi4Call::TextData, "QorvSAPI4: ITTSCentralW::TextData failed. HRESULT = 0x80004005"},
    };
    FakeVoiceSource fake(FakeVoices());
    Make(&fake);
    ASSERT_TRUE(engine->SetVoice(L"Alpha"));
    for (const Case &c : speaking) {
        SCOPED_TRACE(c.row);
        // A fresh capture for each case, so that the single row counted belongs to this failure
        // and not to an earlier one.
        audiotest::LogCapture log;
        qorv::platform::Sapi4InjectFailure(c.call, qorv::platform::kSpFail);
        EXPECT_FALSE(engine->Speak("ab", 1, 1, 1, 1));
        qorv::platform::Sapi4ClearFailures();
        EXPECT_EQ(log.CountAt("ERROR", c.row), 1);
    }
    // None of the four failures may let the text through to the source.
    EXPECT_EQ(fake.Syntheses(), 0);

    // The line is long so that it is still being spoken through the pause, resume and stop steps
    // below, which build on each other's state.
    SpeakAndStart("a long line");
    {
        audiotest::LogCapture log;
        qorv::platform::Sapi4InjectFailure(Sapi4Call::AudioPause, qorv::platform::kSpFail);
        EXPECT_FALSE(engine->Pause());
        // A failed call must leave the status as it was: not paused here, still paused after the
        // failed Resume below.
        EXPECT_FALSE(engine->GetStatusPause());
        qorv::platform::Sapi4ClearFailures();
        EXPECT_EQ(log.CountAt("ERROR",
                              "QorvSAPI4: ITTSCentralW::AudioPause failed. HRESULT = 0x80004005"),
                  1);
    }
    // This pause must succeed, since the failing Resume next needs a pause that it can leave in
    // place.
    ASSERT_TRUE(engine->Pause());
    {
        audiotest::LogCapture log;
        qorv::platform::Sapi4InjectFailure(Sapi4Call::AudioResume, qorv::platform::kSpFail);
        EXPECT_FALSE(engine->Resume());
        EXPECT_TRUE(engine->GetStatusPause());
        qorv::platform::Sapi4ClearFailures();
        EXPECT_EQ(log.CountAt("ERROR",
                              "QorvSAPI4: ITTSCentralW::AudioResume failed. HRESULT = 0x80004005"),
                  1);
    }
    ASSERT_TRUE(engine->Resume());
    {
        audiotest::LogCapture log;
        qorv::platform::Sapi4InjectFailure(Sapi4Call::AudioReset, qorv::platform::kSpFail);
        EXPECT_FALSE(engine->Stop());
        EXPECT_TRUE(engine->GetStatusPause()); // the Part: pause = not stopped
        qorv::platform::Sapi4ClearFailures();
        EXPECT_EQ(log.CountAt("ERROR",
                              "QorvSAPI4: ITTSCentralW::AudioReset failed. HRESULT = 0x80004005"),
                  1);
    }
    // With the failure cleared, the same Stop goes through: a failed one does not block a second
    // try.
    EXPECT_TRUE(engine->Stop());
    EXPECT_FALSE(engine->GetStatusSpeaking());
}

// The speed factor 0.5 gives 175 x 0.5 = 87.5, cut to 87, and pitch 50 is the default. The
// ampersand and the tag are spoken as plain text.
TEST_F(Sapi4Test, HalfSpeedSamplesEqualTheCommandsAt87) {
    Make();
    ASSERT_TRUE(engine->SetVoice(kAmerican));
    ASSERT_TRUE(engine->Speak("Tom & Jerry <b>", 0.5f, 1, 1, 1));
    ASSERT_TRUE(audiotest::WaitUntil([&]() { return engine->GetStatusSpeaking(); }));
    ASSERT_GT(PlayOut(), 0);
    const std::vector<std::int16_t> reference =
        qorvtest::EspeakCommandSamples("en-us", 87, 50, "Tom & Jerry <b>");
    // An empty reference would prove nothing about the samples, so it ends the test before the
    // comparison.
    ASSERT_FALSE(reference.empty());
    EXPECT_TRUE(audiotest::SoundSamples(engine->GetSpeechSound()) == reference);
}
