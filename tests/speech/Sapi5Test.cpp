// The SAPI 5 engine on its emulation: the voices from eSpeak NG (or a fake source), selection,
// speaking through its own sound with events, pause and stop, the values it gives the voice,
// the log rows of failed calls, and samples equal to the espeak-ng command's.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "EspeakReference.h"
#include "FakeVoiceSource.h"
#include "SpeechEngineSupport.h"
#include "speech/QorvSAPI5.h"
#include "sound/Sound.h"
#include "platform/tts/Sapi5Voice.h"
#include "platform/tts/SpeechWorker.h"

using audiotest::FakeVoiceSource;
using qorv::QorvSAPI5;
using qorv::platform::Sapi5Voice;

namespace {

// The description of the American voice: the eSpeak NG name with "eSpeak NG " in front. The SAPI 4
// engine uses the same name without it, and neither engine finds the other's form.
const wchar_t kAmerican[] = L"eSpeak NG English (America)";
// An old name kept as the second name of the American entry, so a request for this voice opens the
// eSpeak NG one.
const wchar_t kAnna[] = L"Microsoft Anna - English (United States)";

//! A pumped sound world and an engine over the given source (null: eSpeak NG).
class Sapi5Test : public ::testing::Test {
protected:
    void TearDown() override {
        engine.reset();
        // The failures belong to the class and not to one voice, so destroying the engine does not
        // remove them. Clearing them here covers a test that an ASSERT ended early.
        Sapi5Voice::ClearFailures();
    }
    void Make(qorv::platform::VoiceSource *source = nullptr) {
        // Without a source the engine takes eSpeak NG's voices; with one it lists and speaks
        // through that source.
        engine = source != nullptr
                     ? std::make_unique<QorvSAPI5>(qorv::QorvObjectArgument(), *source)
                     : std::make_unique<QorvSAPI5>();
    }
    // The tests read the result as the number of frames with sound: below 0 the run failed, 0
    // means it ended unheard. `levels`, when given, receives the audio levels seen on the way.
    int PlayOut(std::vector<double> *levels = nullptr) {
        return audiotest::PlayOut(world, engine->GetSpeechSound(), *engine, levels);
    }
    // An index without an entry gives an empty name, so the result of a search can be passed
    // straight in and a miss shows up as a failed comparison, not as a read through null.
    std::wstring EntryName(int index) const {
        const qorv::VoiceNameEntry *entry = engine->GetVoiceNameEntry(index);
        return entry != nullptr ? entry->name : L"";
    }

    // Declared before the engine, so the engine goes first when the members are destroyed in
    // reverse order.
    audiotest::SoundWorld world;
    std::unique_ptr<QorvSAPI5> engine;
};

// The engine lists these with "eSpeak NG " in front, in this order: "Alpha" is entry 0 and also
// the default, the two "Twin" voices are entries 1 and 2 and differ in their identifiers alone.
std::vector<qorv::platform::SynthVoice> FakeVoices() {
    return {FakeVoiceSource::Voice("Alpha", "fake/alpha"),
            FakeVoiceSource::Voice("Twin", "fake/twin-1"),
            FakeVoiceSource::Voice("Twin", "fake/twin-2")};
}

//! The fake source whose synthesis waits until the test lets it go, as a slow synthesiser
//! on a loaded machine does.
class HeldVoiceSource : public FakeVoiceSource {
public:
    using FakeVoiceSource::FakeVoiceSource;
    // Runs the base's synthesis only after Release. The wait does not look at `cancel`; it is just
    // passed on to the base.
    bool Synthesize(const qorv::platform::SynthRequest &request, qorv::platform::PcmBytes &pcm,
                    const std::atomic<bool> *cancel) override {
        {
            // The inner block ends the lock before the synthesis starts, so the mutex is held for
            // the wait only. The condition on `released_` lets a Release that came first pass at
            // once and ignores wake-ups without a cause.
            std::unique_lock<std::mutex> lock(mutex_);
            // The deadline only ends a hung run.
            changed_.wait_for(lock, std::chrono::seconds(60), [this]() { return released_; });
        }
        return FakeVoiceSource::Synthesize(request, pcm, cancel);
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Set under the mutex, so that it can't fall between the waiter's check and its sleep,
            // where the notification would be lost.
            released_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Never set back: after the first Release, later syntheses run without a wait, and the second
    // Speak of the test relies on that.
    bool released_ = false;
};

} // namespace

// The talk is as long as its sound in the mix, frame by frame, whatever the synthesis and the
// voice's thread take in wall time: no frame is rendered while a test sleeps here.
TEST_F(Sapi5Test, SpeakingLastsWhileTheTextIsMadeAndThenExactlyWhileItsSoundPlays) {
    HeldVoiceSource held(FakeVoices());
    Make(&held);
    ASSERT_TRUE(engine->SetVoice(L"eSpeak NG Alpha"));
    // "abcd": 4 x 0.1 s, 24 frames at 60 Hz.
    ASSERT_TRUE(engine->Speak("abcd", 1, 1, 1, 1));
    qorv::Sound *sound = engine->GetSpeechSound();
    // Being made: speaking, nothing heard, and a stepped clock would be held.
    EXPECT_FALSE(qorv::platform::SpeechWorker::WaitForPrepared(std::chrono::milliseconds(20)));
    // These frames pass while there is no sound yet. They must not be counted against the length
    // of the talk, which would otherwise end early on a slow machine.
    for (int frame = 0; frame < 10; ++frame) {
        EXPECT_EQ(world.Frame({sound}), 0);
        EXPECT_TRUE(engine->GetStatusSpeaking()) << "frame " << frame << " while being made";
    }
    held.Release();
    // The same call that ran out after 20 ms above now succeeds, because the synthesis was let go.
    // The minute is only a limit for a hung run.
    ASSERT_TRUE(qorv::platform::SpeechWorker::WaitForPrepared(std::chrono::seconds(60)));
    ASSERT_TRUE(sound->IsPlaying());

    int frames = 0;
    bool levelAtFirstFrame = false;
    // The sound needs 24 frames, so the limit of 200 is reached only when the speaking status
    // never ends, and then the frame count below fails the test instead of hanging it.
    while (engine->GetStatusSpeaking() && frames < 200) {
        const int loud = world.Frame({sound});
        if (frames == 0) {
            // The level follows the mix at once, not a later level event.
            levelAtFirstFrame = engine->GetAudioLevel() > 0.0;
            EXPECT_GT(loud, 0);
        }
        ++frames;
    }
    EXPECT_TRUE(levelAtFirstFrame);
    // 24 frames of sound; the frame after them finds it ended.
    EXPECT_EQ(frames, 25);
    EXPECT_FALSE(sound->IsPlaying());
    EXPECT_EQ(engine->GetAudioLevel(), 0.0);

    // Paused, the talk goes on and nothing is heard; resumed, it plays out.
    ASSERT_TRUE(engine->Speak("abcd", 1, 1, 1, 1));
    ASSERT_TRUE(qorv::platform::SpeechWorker::WaitForPrepared(std::chrono::seconds(60)));
    // Five of the 24 frames are played before the pause, which leaves 19 for after the resume.
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_GT(world.Frame({sound}), 0);
    }
    ASSERT_TRUE(engine->Pause());
    // Thirty frames are more than the whole sound has, so a pause that let the sound's time run on
    // would end the talk inside this loop.
    for (int frame = 0; frame < 30; ++frame) {
        EXPECT_EQ(world.Frame({sound}), 0);
        EXPECT_TRUE(engine->GetStatusSpeaking()) << "paused frame " << frame;
    }
    ASSERT_TRUE(engine->Resume());
    frames = 0;
    while (engine->GetStatusSpeaking() && frames < 200) {
        world.Frame({sound});
        ++frames;
    }
    // Tells a talk that ended from a loop that stopped at its limit.
    EXPECT_FALSE(engine->GetStatusSpeaking());
    // 24 - 5 = 19 frames are still to come. A smaller number would mean that the pause had used up
    // part of the sound.
    EXPECT_GE(frames, 19) << "the rest of the sound after the pause";
}

TEST_F(Sapi5Test, WithoutVoicesNothingSpeaks) {
    FakeVoiceSource empty({}, false);
    Make(&empty);
    EXPECT_EQ(engine->GetVoiceEngineType(), qorv::E_VOICE_ENGINE_SAPI5);
    EXPECT_STREQ(engine->GetEngineName(), L"sapi5");
    EXPECT_EQ(engine->GetVoiceNameCount(), 0);
    // The default name is an empty string and not null, so it can be handed on to SetVoice, which
    // refuses it below.
    EXPECT_STREQ(engine->GetDefaultVoiceName(), L"");
    EXPECT_FALSE(engine->SetVoice(kAmerican));
    EXPECT_FALSE(engine->SetVoice(L"sapi5", engine->GetDefaultVoiceName()));
    EXPECT_FALSE(engine->Speak("Hello", 1, 1, 1, 1));
    // Stop and Resume have nothing to undo and succeed, while Pause needs a voice and fails.
    EXPECT_TRUE(engine->Stop());
    EXPECT_TRUE(engine->Resume());
    EXPECT_FALSE(engine->Pause());
    EXPECT_FALSE(engine->GetStatusPause());
    EXPECT_EQ(empty.Syntheses(), 0);
    // Having no voices is not an error for this engine, so no row is expected. The SAPI 4 engine
    // does log one when it finds no eSpeak NG data.
    EXPECT_EQ(world.log.CountAt("ERROR", "SAPI5"), 0);
}

TEST_F(Sapi5Test, TheVoicesOfESpeakWithTheDefaultAmerican) {
    Make();
    // A loose lower bound, since the number of voices depends on the installed eSpeak NG data.
    ASSERT_GT(engine->GetVoiceNameCount(), 50);
    // Anna names American English, Sam British English; Anna is preferred.
    EXPECT_STREQ(engine->GetDefaultVoiceName(), kAnna);
    const int american = engine->SearchVoiceNameList(kAnna);
    ASSERT_GE(american, 0);
    // The entry found by the old name is called by its description; the old name is its second
    // name. Both names must lead to the same index, as the next check shows.
    EXPECT_EQ(EntryName(american), kAmerican);
    EXPECT_EQ(engine->SearchVoiceNameList(kAmerican), american);
    EXPECT_EQ(EntryName(engine->SearchVoiceNameList(L"Microsoft Sam")),
              L"eSpeak NG English (Great Britain)");
    // Other voices are found under their description only.
    const int german = engine->SearchVoiceNameList(L"eSpeak NG German");
    ASSERT_GE(german, 0);
    // A voice without an old name has its description in both fields, so code that reads the
    // second name finds a usable one here too.
    EXPECT_EQ(engine->GetVoiceNameEntry(german)->secondName, L"eSpeak NG German");
    // The female variants of a language are voices of their own; the old names stay with the
    // language's own voice.
    const int britishWoman =
        engine->SearchVoiceNameList(L"eSpeak NG English (Great Britain) female 2");
    // A failed search gives -1, which is no index, so the test ends here before the entry is read.
    ASSERT_GE(britishWoman, 0);
    EXPECT_EQ(engine->GetVoiceNameEntry(britishWoman)->secondName,
              L"eSpeak NG English (Great Britain) female 2");
    const int americanWoman = engine->SearchVoiceNameList(L"eSpeak NG English (America) female 5");
    ASSERT_GE(americanWoman, 0);
    EXPECT_EQ(engine->GetVoiceNameEntry(americanWoman)->secondName,
              L"eSpeak NG English (America) female 5");
    // Letter case counts; the SAPI 4 names are not these.
    EXPECT_EQ(engine->SearchVoiceNameList(L"espeak ng english (america)"), -1);
    EXPECT_EQ(engine->SearchVoiceNameList(L"English (America)"), -1);
    EXPECT_FALSE(engine->SetVoice(L"eSpeak NG ENGLISH (America)"));

    ASSERT_TRUE(engine->SetVoice(engine->GetDefaultVoiceName()));
    // Three values describe one choice: the number is the entry's index, the opened name is the
    // name that was asked for, and the speaking name is the description.
    EXPECT_EQ(engine->GetVoiceNumber(), american);
    EXPECT_STREQ(engine->GetOpenedVoiceName(), kAnna);
    // The log names the voice that speaks, not the second name it was asked by.
    EXPECT_STREQ(engine->GetSpeakingVoiceName(), L"eSpeak NG English (America)");
    // The voice's own values; rate -10..10, pitch markup -10..10, volume 0..100.
    EXPECT_EQ(engine->GetSpeedDefault(), 0.0);
    EXPECT_EQ(engine->GetSpeedMin(), -10.0);
    EXPECT_EQ(engine->GetSpeedMax(), 10.0);
    EXPECT_EQ(engine->GetPitchMin(), -10.0);
    EXPECT_EQ(engine->GetVolumeDefault(), 100.0);
    EXPECT_EQ(engine->GetVolumeMax(), 100.0);
    // The engine name is checked too: the voice is known here, but "sapi4" is not this engine.
    EXPECT_FALSE(engine->SetVoice(L"sapi4", kAnna));
    EXPECT_TRUE(engine->SetVoice(L"sapi5", kAmerican));
    EXPECT_STREQ(engine->GetSpeakingVoiceName(), L"eSpeak NG English (America)");
    // A failed choice leaves no voice to name.
    EXPECT_FALSE(engine->SetVoice(L"nosuch"));
    EXPECT_STREQ(engine->GetSpeakingVoiceName(), L"");
}

TEST_F(Sapi5Test, TwoEqualDescriptionsTheFirstWins) {
    FakeVoiceSource fake(FakeVoices());
    Make(&fake);
    // Equal descriptions are not merged: both twins stay in the list and keep their own index.
    ASSERT_EQ(engine->GetVoiceNameCount(), 3);
    EXPECT_STREQ(engine->GetDefaultVoiceName(), L"eSpeak NG Alpha");
    ASSERT_TRUE(engine->SetVoice(L"eSpeak NG Twin"));
    // The search stops at the first match, entry 1. The identifier in the request below confirms
    // that this twin is also the one that speaks.
    EXPECT_EQ(engine->GetVoiceNumber(), 1);
    ASSERT_TRUE(engine->Speak("ab", 1, 1, 1, 1));
    ASSERT_GE(PlayOut(), 0);
    ASSERT_EQ(fake.Requests().size(), 1u);
    EXPECT_EQ(fake.Requests()[0].identifier, "fake/twin-1");
}

TEST_F(Sapi5Test, SpeaksThroughItsSoundWithEvents) {
    FakeVoiceSource fake(FakeVoices());
    Make(&fake);
    ASSERT_TRUE(engine->SetVoice(L"eSpeak NG Alpha"));
    ASSERT_TRUE(engine->Speak("abcd", 1, 1, 1, 1));
    // Speaking is reported as soon as Speak returns, before a sound exists. The SAPI 4 engine
    // reports it only once the audio has started, so its tests wait first.
    EXPECT_TRUE(engine->GetStatusSpeaking());
    EXPECT_FALSE(engine->GetStatusSilent());
    std::vector<double> levels;
    const int loud = PlayOut(&levels);
    ASSERT_GT(loud, 0);
    EXPECT_GT(*std::max_element(levels.begin(), levels.end()), 0.0);
    // The level of this engine goes up to 100; the SAPI 4 engine's goes up to 255.
    EXPECT_LE(*std::max_element(levels.begin(), levels.end()), 100.0);
    // After the end event: not speaking, level 0, and the sound held the text's samples.
    EXPECT_FALSE(engine->GetStatusSpeaking());
    EXPECT_EQ(engine->GetAudioLevel(), 0.0);
    // The fake source makes 2205 samples for each character, 0.1 s at 22050 samples a second, so
    // "abcd" gives 8820.
    EXPECT_EQ(audiotest::SoundSamples(engine->GetSpeechSound()).size(), 4u * 2205u);
    // The base's sound stays unset.
    EXPECT_EQ(engine->GetSoundObject(), nullptr);
}

TEST_F(Sapi5Test, ALevelEventAfterTheEndLeavesZero) {
    FakeVoiceSource fake(FakeVoices());
    Make(&fake);
    ASSERT_TRUE(engine->SetVoice(L"eSpeak NG Alpha"));
    ASSERT_TRUE(engine->Speak("ab", 1, 1, 1, 1));
    ASSERT_GE(PlayOut(), 0);
    // A level event made by hand and queued after the speech has ended. If the engine took it, the
    // level would stay at 77 with no later end event to set it back to 0.
    qorv::platform::Sapi5Event late;
    late.eventId = qorv::platform::SPEI_TTS_AUDIO_LEVEL;
    late.lParam = 77;
    engine->GetVoiceObject()->QueueEvent(late);
    EXPECT_EQ(engine->GetAudioLevel(), 0.0);
    EXPECT_FALSE(engine->GetStatusSpeaking());
    QorvSAPI5::NotifyCallback(0, 0); // no engine: nothing happens
}

TEST_F(Sapi5Test, SpeakWhileSpeakingPurgesFirst) {
    FakeVoiceSource fake(FakeVoices());
    Make(&fake);
    ASSERT_TRUE(engine->SetVoice(L"eSpeak NG Alpha"));
    ASSERT_TRUE(engine->Speak("a long first line", 1, 1, 1, 1));
    qorv::Sound *sound = engine->GetSpeechSound();
    // The first line must be in the sound already, so that the second Speak really interrupts
    // something and does not just replace a text still being made.
    ASSERT_TRUE(audiotest::WaitUntil([&]() { return sound->IsPlaying(); }));
    world.Frame({sound});
    ASSERT_TRUE(engine->Speak("xy", 1, 1, 1, 1));
    ASSERT_GE(PlayOut(), 0);
    // Both texts were synthesised: the first was already playing when the second came.
    EXPECT_EQ(fake.Syntheses(), 2);
    // "xy" is 2 x 2205 = 4410 samples. Anything left over from the first line would make the sound
    // longer.
    EXPECT_EQ(audiotest::SoundSamples(sound).size(), 2u * 2205u);
}

TEST_F(Sapi5Test, VolumeZeroIsSilentButSpeaks) {
    FakeVoiceSource fake(FakeVoices());
    Make(&fake);
    ASSERT_TRUE(engine->SetVoice(L"eSpeak NG Alpha"));
    ASSERT_TRUE(engine->Speak("abc", 1, 1, 1, 0));
    EXPECT_TRUE(engine->GetStatusSilent());
    // Starts at a value other than the expected 0, so a GetVolume that wrote nothing would be
    // noticed.
    unsigned short volume = 99;
    ASSERT_EQ(engine->GetVoiceObject()->GetVolume(&volume), qorv::platform::kSpOk);
    EXPECT_EQ(volume, 0);
    std::vector<double> levels;
    // Exactly 0: the sound ran to its end, which a negative result would deny, and no frame of it
    // was heard.
    EXPECT_EQ(PlayOut(&levels), 0);
    // The events still came: the level moved while it spoke, and the end stopped it.
    EXPECT_GT(*std::max_element(levels.begin(), levels.end()), 0.0);
    EXPECT_FALSE(engine->GetStatusSpeaking());
    EXPECT_EQ(engine->GetAudioLevel(), 0.0);
}

TEST_F(Sapi5Test, PauseTwicePausesOnceAndStopWhilePausedLeavesItUsable) {
    FakeVoiceSource fake(FakeVoices());
    Make(&fake);
    ASSERT_TRUE(engine->SetVoice(L"eSpeak NG Alpha"));
    EXPECT_TRUE(engine->Resume()); // not paused: nothing to do
    ASSERT_TRUE(engine->Speak("a long first line", 1, 1, 1, 1));
    qorv::Sound *sound = engine->GetSpeechSound();
    // Waits for the sound to run, since the checks below need one that the pause can stop and the
    // resume can start again.
    ASSERT_TRUE(audiotest::WaitUntil([&]() { return sound->IsPlaying(); }));
    ASSERT_TRUE(engine->Pause());
    EXPECT_TRUE(engine->GetStatusPause());
    EXPECT_FALSE(sound->IsPlaying());
    // The second Pause does not reach the voice: a failing one would say so.
    Sapi5Voice::InjectFailure(Sapi5Voice::Call::Pause, qorv::platform::kSpFail);
    EXPECT_TRUE(engine->Pause());
    EXPECT_TRUE(engine->GetStatusPause());
    // Must be cleared here, or the injected failure would hit the real Pause further down.
    Sapi5Voice::ClearFailures();
    // A paused text still counts as being spoken; only its end or a Stop changes that.
    EXPECT_TRUE(engine->GetStatusSpeaking());

    ASSERT_TRUE(engine->Resume());
    EXPECT_FALSE(engine->GetStatusPause());
    EXPECT_TRUE(sound->IsPlaying());
    // Pausing again leads to the harder case: Stop has to end the speech and the pause together,
    // or the status would stay paused with nothing left to resume.
    ASSERT_TRUE(engine->Pause());
    ASSERT_TRUE(engine->Stop());
    EXPECT_FALSE(engine->GetStatusPause());
    EXPECT_FALSE(engine->GetStatusSpeaking());
    EXPECT_FALSE(sound->IsPlaying());
    // The next line plays: the stop also ended the voice's pause.
    ASSERT_TRUE(engine->Speak("ab", 1, 1, 1, 1));
    EXPECT_GT(PlayOut(), 0);
}

TEST_F(Sapi5Test, AFailedSelectionKeepsTheOpenVoice) {
    FakeVoiceSource fake(FakeVoices());
    Make(&fake);
    ASSERT_TRUE(engine->SetVoice(L"eSpeak NG Alpha"));
    // Kept to show below that the very same voice object survives the failed choice.
    Sapi5Voice *open = engine->GetVoiceObject();
    ASSERT_NE(open, nullptr);
    EXPECT_FALSE(engine->SetVoice(L"eSpeak NG Beta"));
    // The name and number of the choice are cleared, but the voice object stays. The two can
    // differ, so an empty opened name does not mean that the engine can't speak.
    EXPECT_STREQ(engine->GetOpenedVoiceName(), L"");
    EXPECT_EQ(engine->GetVoiceNumber(), -1);
    EXPECT_EQ(engine->GetVoiceObject(), open);
    ASSERT_TRUE(engine->Speak("ab", 1, 1, 1, 1));
    EXPECT_GT(PlayOut(), 0);
    // The text was spoken by the voice opened before the failed choice.
    EXPECT_EQ(fake.Requests().back().identifier, "fake/alpha");
}

TEST_F(Sapi5Test, FactorsBecomeRatePitchAndVolume) {
    struct Case {
        float speed, pitch, volume;
        long rate;
        int wordsPerMinute, espeakPitch;
        unsigned short voiceVolume;
        double level; //!< of the sound, linear
    };
    // The rate is (factor - 1) x 10, held to -10..10: 0.5 gives -5 and 3 gives 20, so 10. The
    // words a minute fit 175 x 3^(rate / 10), held to 80..450: -5 gives 101, 10 gives 525 and so
    // 450, -10 gives 58 and so 80. Pitch is 50 times the factor within 0..100, so -1 gives 0;
    // volume is 100 times the factor, at most 100.
    const Case cases[] = {
        {1.0f, 1.0f, 1.0f, 0, 175, 50, 100, 1.0},   {0.5f, 0.5f, 0.5f, -5, 101, 25, 50, 0.5},
        {2.0f, 2.0f, 2.0f, 10, 450, 100, 100, 1.0}, {0.0f, 0.0f, 0.25f, -10, 80, 0, 25, 0.25},
        {3.0f, -1.0f, 1.0f, 10, 450, 0, 100, 1.0},
    };
    FakeVoiceSource fake(FakeVoices());
    Make(&fake);
    ASSERT_TRUE(engine->SetVoice(L"eSpeak NG Alpha"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.speed);
        ASSERT_TRUE(engine->Speak("ab", c.speed, c.pitch, 1, c.volume));
        ASSERT_GE(PlayOut(), 0);
        // Both start outside their ranges, so a getter that wrote nothing could not pass by
        // chance.
        long rate = 99;
        unsigned short volume = 999;
        engine->GetVoiceObject()->GetRate(&rate);
        engine->GetVoiceObject()->GetVolume(&volume);
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(volume, c.voiceVolume);
        // The conversion is checked by itself first and then, in the request, as what the source
        // was really asked for. This tells a wrong formula from a value lost on the way.
        EXPECT_EQ(Sapi5Voice::WordsPerMinute(rate), c.wordsPerMinute);
        EXPECT_EQ(fake.Requests().back().rate, c.wordsPerMinute);
        EXPECT_EQ(fake.Requests().back().pitch, c.espeakPitch);
    }
}

TEST_F(Sapi5Test, MarkupIsOnlyThePitchTagAndTheEntities) {
    struct Case {
        const wchar_t *text;
        int absMiddle;
        const wchar_t *plain;
    };
    // The pitch tag counts only at the very start, with either kind of quote and a number, which
    // is held to -10..10, so 40 becomes 10. A tag further on, one without a number, other tags, an
    // unknown entity such as &nbsp; and a lone ampersand all stay in the text as they are. In the
    // first case the tag gives -5 and is removed, and the entities turn into "Tom & Jerry <b>".
    const Case cases[] = {
        {L"<pitch absmiddle='-5'/>Tom &amp; Jerry &lt;b&gt;", -5, L"Tom & Jerry <b>"},
        {L"<pitch absmiddle=\"3\"/>&apos;a&quot;", 3, L"'a\""},
        {L"<pitch absmiddle='40'/>x", 10, L"x"},
        {L"<silence msec='5000'/>x &nbsp; &", 0, L"<silence msec='5000'/>x &nbsp; &"},
        {L"<pitch absmiddle='x'/>y", 0, L"<pitch absmiddle='x'/>y"},
        {L"a <pitch absmiddle='2'/>", 0, L"a <pitch absmiddle='2'/>"},
    };
    for (const Case &c : cases) {
        // Starts at 99, so the cases without a valid tag show that ReadMarkup itself writes the 0.
        int absMiddle = 99;
        EXPECT_EQ(Sapi5Voice::ReadMarkup(c.text, absMiddle), c.plain);
        EXPECT_EQ(absMiddle, c.absMiddle);
    }
    // The opposite direction: the five characters with a meaning in markup become the five
    // entities that ReadMarkup turns back, so escaped text comes out as it went in.
    EXPECT_EQ(QorvSAPI5::EscapeXml(L"Tom & Jerry <silence msec='5000'/> \"x\""),
              L"Tom &amp; Jerry &lt;silence msec=&apos;5000&apos;/&gt; &quot;x&quot;");
}

TEST_F(Sapi5Test, FailedSetUpCallsWriteTheirRows) {
    struct Case {
        Sapi5Voice::Call call;
        const char *row; //!< empty: only the set-up row
    };
    // One failing call for each case. SetVoice has no row of its own, so its text is empty and the
    // set-up row alone is expected.
    const Case cases[] = {
        {Sapi5Voice::Call::Create, "Voice: Failed to create object in SAPI5 voice synthesis."},
        {Sapi5Voice::Call::SetVoice, ""},
        {Sapi5Voice::Call::SetInterest,
         "Voice: Failed to set notify event in SAPI5 voice synthesis."},
        {Sapi5Voice::Call::SetNotifyCallback,
         "Voice: Failed to set callback function in SAPI5 voice synthesis."},
        {Sapi5Voice::Call::SetPriority,
         "Voice: Failed to invoke SetPriority function in SAPI5 voice synthesis."},
        {Sapi5Voice::Call::SetAlertBoundary,
         "Voice: Failed to invoke SetAlertBoundary function in SAPI5 voice synthesis."},
        {Sapi5Voice::Call::SetOutput,
         "Voice: Failed to invoke SetOutput function in SAPI5 voice synthesis."},
    };
    const std::string setUp = "Voice: Failed to set up TTS engine in SAPI5 voice synthesis.";
    FakeVoiceSource fake(FakeVoices());
    // One engine goes through all the cases, so each failed set-up must also leave it able to try
    // again.
    Make(&fake);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        audiotest::LogCapture log;
        Sapi5Voice::InjectFailure(c.call, qorv::platform::kSpFail);
        EXPECT_FALSE(engine->SetVoice(L"eSpeak NG Alpha"));
        EXPECT_STREQ(engine->GetOpenedVoiceName(), L"");
        Sapi5Voice::ClearFailures();
        EXPECT_EQ(log.CountAt("ERROR", setUp), 1);
        // Counts the rows of any kind that name SAPI5: the call's own and the set-up row, or the
        // latter alone. A further row, such as one from a later step that should not have run,
        // fails here.
        EXPECT_EQ(log.Count("SAPI5"), *c.row != '\0' ? 2 : 1);
        if (*c.row != '\0') {
            EXPECT_EQ(log.CountAt("ERROR", c.row), 1);
            // The cause comes first and the general set-up row after it.
            EXPECT_EQ(log.InOrder({c.row, setUp}), (std::vector<int>{0, 1}));
        }
    }
    // After all the failures the same choice succeeds and writes nothing, so no failed attempt
    // left a trace behind.
    audiotest::LogCapture log;
    EXPECT_TRUE(engine->SetVoice(L"eSpeak NG Alpha"));
    EXPECT_EQ(log.Count("SAPI5"), 0);
}

TEST_F(Sapi5Test, FailedSpeakingCallsWriteTheirRows) {
    struct Case {
        Sapi5Voice::Call call;
        const char *row;
    };
    // The rows are matched with their full wording, and the endings differ: the one for SetRate
    // closes with a full stop. The code in them is the injected kSpFail.
    const Case cases[] = {
        {Sapi5Voice::Call::SetVolume,
         "Voice: Failed to set volume (SetVolume) in SAPI5 voice synthesis. Error code = "
         "[0x80004005]"},
        {Sapi5Voice::Call::SetRate,
         "Voice: Failed to set talk speed (SetRate) in SAPI5 voice synthesis. Error code = "
         "[0x80004005]."},
        {Sapi5Voice::Call::Speak,
         "Voice: Failed to speak (Speak) in SAPI5 voice synthesis. Error code = [0x80004005]"},
    };
    FakeVoiceSource fake(FakeVoices());
    Make(&fake);
    ASSERT_TRUE(engine->SetVoice(L"eSpeak NG Alpha"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        audiotest::LogCapture log;
        Sapi5Voice::InjectFailure(c.call, qorv::platform::kSpFail);
        EXPECT_FALSE(engine->Speak("ab", 1, 1, 1, 1));
        // A Speak that failed at any of these calls must not leave the engine marked as speaking,
        // since no end event would come to reset it.
        EXPECT_FALSE(engine->GetStatusSpeaking());
        Sapi5Voice::ClearFailures();
        EXPECT_EQ(log.CountAt("ERROR", c.row), 1);
    }
    // None of the failures let the text reach the source, not even the one in the voice's own
    // Speak.
    EXPECT_EQ(fake.Syntheses(), 0);
}

TEST_F(Sapi5Test, SamplesEqualTheCommandsForAmericanEnglish) {
    Make();
    // Opened by its old default name, so this also shows that the name leads to the voice the
    // command calls en-us.
    ASSERT_TRUE(engine->SetVoice(engine->GetDefaultVoiceName()));
    ASSERT_TRUE(engine->Speak("Tom & Jerry <b>", 1, 1, 1, 1));
    ASSERT_GT(PlayOut(), 0);
    const std::vector<std::int16_t> reference =
        qorvtest::EspeakCommandSamples("en-us", 175, 50, "Tom & Jerry <b>");
    // Ends the test when the command gave no samples, as a comparison with nothing would say
    // nothing about the engine.
    ASSERT_FALSE(reference.empty());
    EXPECT_TRUE(audiotest::SoundSamples(engine->GetSpeechSound()) == reference);
}

TEST_F(Sapi5Test, ScriptTextIsNeverMarkup) {
    Make();
    ASSERT_TRUE(engine->SetVoice(kAmerican));
    // The text holds a real SAPI tag. If it were obeyed, it would add five seconds of silence and
    // the samples would differ from those of the literal text.
    const char text[] = "Tom & Jerry <silence msec='5000'/>";
    audiotest::LogCapture log;
    ASSERT_TRUE(engine->Speak(text, 1, 1, 1, 1));
    ASSERT_GT(PlayOut(), 0);
    EXPECT_EQ(log.Count("SAPI5"), 0);
    const std::vector<std::int16_t> literal =
        qorvtest::EspeakCommandSamples("en-us", 175, 50, text);
    ASSERT_FALSE(literal.empty());
    EXPECT_TRUE(audiotest::SoundSamples(engine->GetSpeechSound()) == literal);
}

// The factor 0.5 becomes rate -5 and so 101 words a minute. The SAPI 4 engine scales the speed
// directly and gets 87 from the same factor, so the two references can't be exchanged.
TEST_F(Sapi5Test, HalfSpeedEqualsTheCommandAt101) {
    Make();
    ASSERT_TRUE(engine->SetVoice(kAmerican));
    ASSERT_TRUE(engine->Speak("Half as fast.", 0.5f, 1, 1, 1));
    ASSERT_GT(PlayOut(), 0);
    const std::vector<std::int16_t> reference =
        qorvtest::EspeakCommandSamples("en-us", 101, 50, "Half as fast.");
    ASSERT_FALSE(reference.empty());
    EXPECT_TRUE(audiotest::SoundSamples(engine->GetSpeechSound()) == reference);
}
