// The speech engine base: value conversion, the voice-name list, the text, the statuses, and
// playing synthesised data through a sound on the speaking thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <string>
#include <thread>

#include "SoundTestSupport.h"
#include "SpeechEngineSupport.h"
#include "ThreadStates.h"
#include "speech/QorvSpeech.h"
#include "sound/Sound.h"

using qorv::DOUBLE64;
using qorv::FLOAT32;
using qorv::QorvSpeech;

namespace {

//! An engine whose data is whatever the test gives it.
class TestSpeech : public QorvSpeech {
public:
    // The speaking thread calls this class's overrides and reads its data, so it must have ended
    // before they are destroyed. The base destructor would run too late for that.
    ~TestSpeech() override {
        CancelUtterance();
        WaitForThreadToSpeakToEnd();
    }

    // Hands the engine a pointer into the data vector, so the vector must not be changed while
    // that data is in use. Empty data gives false, which stands for a synthesis that failed.
    bool CreateDataForPlaySoundData() override {
        FreeDataForPlaySoundData();
        if (data.empty()) {
            return false;
        }
        SetSoundDataType(dataType);
        SetSoundData(data.data());
        SetSoundDataSize(static_cast<qorv::uINT32>(data.size()));
        SetSamplingRate(44100);
        SetQuantizationBitRate(16);
        SetChannels(1);
        return true;
    }
    // Counts the call and then lets the base do the work. The counter is atomic because the
    // speaking thread can free data while the test reads the count.
    bool FreeDataForPlaySoundData() override {
        ++frees;
        return QorvSpeech::FreeDataForPlaySoundData();
    }
    bool MakeVoiceNameList() override { return true; }
    bool VariousInitialize() override { return true; }
    bool VariousTerminate() override { return true; }
    bool OpenVoice() override { return false; }
    bool CloseVoice() override { return false; }
    bool PlayVoice(FLOAT32, FLOAT32, FLOAT32, FLOAT32) override { return false; }
    bool PauseVoice() override { return false; }
    bool ResumeVoice() override { return false; }
    bool StopVoice() override { return false; }
    bool SetVoice(const qorv::WCS16 *) override { return false; }
    bool SetVoice(const qorv::WCS16 *, const qorv::WCS16 *) override { return false; }
    bool Speak(const qorv::CHAR8 *, FLOAT32, FLOAT32, FLOAT32, FLOAT32) override { return false; }
    bool Pause() override { return false; }
    bool Resume() override { return false; }
    bool Stop() override { return false; }

    // Has the plain function shape that BeginThreadToSpeak takes, so the engine travels as the
    // argument, which must point to a TestSpeech.
    static qorv::uINT32 Routine(void *arg) {
        static_cast<TestSpeech *>(arg)->PlaySoundDataInThreadToSpeak();
        return 0;
    }

    int dataType = qorv::E_SOUND_DATA_TYPE_PCM;
    std::vector<qorv::uCHAR8> data;
    std::atomic<int> frees{0};
};

// Each entry gets the same speed range, 1 to 9. Only the default speed differs, so a test can tell
// from it which entry was taken.
qorv::VoiceNameEntry Entry(const wchar_t *name, const wchar_t *second, DOUBLE64 speedDefault) {
    qorv::VoiceNameEntry entry;
    entry.name = name;
    entry.secondName = second;
    entry.speedDefault = speedDefault;
    entry.speedMin = 1;
    entry.speedMax = 9;
    return entry;
}

} // namespace

TEST(Speech, ConvertParameterTable) {
    struct Case {
        DOUBLE64 minimum, maximum, defaultValue;
        FLOAT32 factor;
        DOUBLE64 expected;
    };
    // Where the default lies above a minimum below zero, the result is minimum + (default -
    // minimum) * factor: for -24, 24, 16 and 0.5 that is -24 + 40 * 0.5 = -4. The zero-default
    // rule applies at a minimum of 0, so the last row gives 1, while the row before it has the
    // same 1 clamped to its maximum of 0.
    const Case cases[] = {
        {0, 100, 50, 0.5f, 25},   // the factor scales the default
        {0, 9, 0, 0.3f, 0.3},     // a zero default passes the factor through
        {-10, 10, 0, 1.5f, 5},    // from the minimum at 0 to the default at 1 and on
        {-24, 24, 16, 0.5f, -4},  //
        {-24, 24, 16, 0.0f, -24}, //
        {-5, 5, -5, 3.0f, -3},    // a default at the minimum: minimum + factor - 1
        {1, 160, 80, 3.0f, 160},  // clamped to the maximum
        {0, 100, 50, -1.0f, 0},   // clamped to the minimum
        {0, 0, 0, 1.0f, 0},       //
        {0, 5, 0, 1.0f, 1},       //
    };
    for (const Case &c : cases) {
        // The factor is a float, and 0.3f widened to double is not exactly 0.3, so the comparison
        // needs a tolerance.
        EXPECT_NEAR(QorvSpeech::ConvertParameter(c.minimum, c.maximum, c.defaultValue, c.factor),
                    c.expected, 1e-6)
            << c.minimum << " " << c.maximum << " " << c.defaultValue << " " << c.factor;
    }
}

TEST(Speech, VoiceNameListSearch) {
    TestSpeech speech;
    speech.AddVoiceNameEntry(Entry(L"Alpha", L"first", 2));
    speech.AddVoiceNameEntry(Entry(L"Beta", L"shared", 3));
    speech.AddVoiceNameEntry(Entry(L"Gamma", L"shared", 4));

    EXPECT_EQ(speech.SearchVoiceNameList(L"Alpha"), 0);
    EXPECT_EQ(speech.SearchVoiceNameList(L"first"), 0);  // by the second name
    EXPECT_EQ(speech.SearchVoiceNameList(L"shared"), 1); // the lower index wins
    EXPECT_EQ(speech.SearchVoiceNameList(L"Gamma"), 2);
    EXPECT_EQ(speech.SearchVoiceNameList(L"alpha"), -1); // letter case counts
    EXPECT_EQ(speech.SearchVoiceNameList(nullptr), -1);
    EXPECT_FALSE(speech.FindVoiceNameList(L"SHARED"));

    // Finding a voice type also selects it: the calls below work on entry 2 until the next search.
    EXPECT_TRUE(speech.FindVoiceType(L"Gamma"));
    EXPECT_EQ(speech.GetVoiceNumber(), 2);
    // Either name of the selected entry matches. Beta shares this second name, but its own first
    // name does not match because Beta is not selected.
    EXPECT_TRUE(speech.IsSetVoiceName(L"shared"));
    EXPECT_FALSE(speech.IsSetVoiceName(L"Beta"));
    // Copies the selected entry's figures into the engine. The default speed of 4 is Gamma's,
    // which shows that entry 2 was used and not the first one named "shared".
    EXPECT_TRUE(speech.TransferAttributesFromList(nullptr, nullptr, nullptr));
    EXPECT_EQ(speech.GetSpeedDefault(), 4);
    EXPECT_EQ(speech.GetSpeedMax(), 9);

    // A failed search drops the earlier selection instead of keeping it, so Gamma no longer counts
    // as set and there is nothing left to transfer.
    EXPECT_FALSE(speech.FindVoiceType(L"Delta"));
    EXPECT_EQ(speech.GetVoiceNumber(), -1);
    EXPECT_FALSE(speech.IsSetVoiceName(L"Gamma"));
    EXPECT_FALSE(speech.TransferAttributesFromList(nullptr, nullptr, nullptr));
}

TEST(Speech, VoiceTypeRecordOverridesDefaults) {
    TestSpeech speech;
    speech.SetSpeedDefault(80);
    speech.SetPitchDefault(16);
    qorv::VoiceTypeInfo info;
    info.speed = 120.0f;
    info.hasSpeed = true;
    speech.SetVoiceTypeInfo(&info);
    EXPECT_EQ(speech.GetSpeedDefault(), 80); // the record is not valid
    // This changes the record after it was handed over, and the next read sees it. The engine
    // reads through the pointer, so the record must stay alive for as long as the defaults are
    // asked for.
    info.valid = true;
    EXPECT_EQ(speech.GetSpeedDefault(), 120);
    // Each value has its own flag. With only hasSpeed set, the pitch falls back to the engine's
    // own default even though the record is valid.
    EXPECT_EQ(speech.GetPitchDefault(), 16); // not given
}

TEST(Speech, SetText) {
    TestSpeech speech;
    // Some text is set first, so that the null call below has something to clear.
    EXPECT_TRUE(speech.SetText("old"));
    EXPECT_FALSE(speech.SetText(nullptr));
    // After null the wide size is 0, without even a terminating zero, while the narrow text still
    // reads as an empty string and not as a null pointer.
    EXPECT_EQ(speech.GetSizeTextW(), 0u);
    EXPECT_STREQ(speech.GetTextA(), "");

    EXPECT_TRUE(speech.SetText("abc"));
    EXPECT_EQ(speech.GetSizeTextW(), 4u); // the terminating zero counts
    EXPECT_STREQ(speech.GetTextA(), "abc");
    EXPECT_STREQ(speech.GetTextW(), L"abc");

    // A UTF-8 script: the engine hands on Shift-JIS, except the SAPI kinds.
    speech.SetTypeEncode(qorv::E_TYPE_ENCODE_UTF8);
    // The encoding and the engine type are set before the text, and the text is set anew after the
    // type changes, so each conversion runs with the settings it is meant to test.
    speech.SetVoiceEngineType(qorv::E_VOICE_ENGINE_OPENJTALK);
    // Two characters of three UTF-8 bytes each become two wide characters, and two bytes each in
    // Shift-JIS.
    EXPECT_TRUE(speech.SetText("\xE6\x97\xA5\xE6\x9C\xAC"));
    EXPECT_STREQ(speech.GetTextW(), L"\u65E5\u672C");
    EXPECT_STREQ(speech.GetTextA(), "\x93\xFA\x96\x7B");
    speech.SetVoiceEngineType(qorv::E_VOICE_ENGINE_SAPI5);
    EXPECT_TRUE(speech.SetText("\xE6\x97\xA5\xE6\x9C\xAC"));
    EXPECT_STREQ(speech.GetTextA(), "\xE6\x97\xA5\xE6\x9C\xAC");
}

TEST(Speech, EngineTypeNamesTheEngine) {
    TestSpeech speech;
    EXPECT_EQ(speech.GetVoiceEngineType(), -1);
    EXPECT_STREQ(speech.GetEngineName(), L"");
    const struct {
        int type;
        const wchar_t *name;
    } cases[] = {{0, L"finespeech"},     {3, L"sapi4"},  {4, L"sapi5"},
                 {5, L"voicesommelier"}, {6, L"aitalk"}, {7, L"openjtalk"}};
    for (const auto &c : cases) {
        speech.SetVoiceEngineType(c.type);
        EXPECT_STREQ(speech.GetEngineName(), c.name) << c.type;
    }
    // No name in the table belongs to 9. The number is stored all the same, but the name stays the
    // one set by the last known type, here 7.
    speech.SetVoiceEngineType(9);
    EXPECT_EQ(speech.GetVoiceEngineType(), 9);
    EXPECT_STREQ(speech.GetEngineName(), L"openjtalk");
    EXPECT_TRUE(speech.CompareEngineName(L"openjtalk"));
    EXPECT_FALSE(speech.CompareEngineName(L"OpenJTalk"));
    EXPECT_FALSE(speech.CompareEngineName(nullptr));
}

TEST(Speech, StatusSpeakingTable) {
    audiotest::SoundWorld world;
    std::unique_ptr<qorv::Sound> sound = world.Make();
    std::vector<qorv::uCHAR8> pcm = audiotest::Constant16(44100, 1000);
    struct Case {
        bool withSound, playing, anotherThread, speaking, expected;
    };
    // Without a sound the speaking flag alone decides. With one, the engine speaks while the sound
    // plays, or while both the thread flag and the speaking flag are set. So the speaking flag
    // alone gives true in the second row but false in the fourth, where a sound is attached.
    const Case cases[] = {
        {false, false, false, false, false}, {false, false, false, true, true},
        {false, false, true, true, true},    {true, false, false, true, false},
        {true, true, false, false, true},    {true, false, true, true, true},
        {true, false, true, false, false},   {true, true, true, false, true},
    };
    for (const Case &c : cases) {
        // A new engine for each row keeps flags from carrying over. The sound is shared, so it is
        // stopped before each row.
        TestSpeech speech;
        if (c.withSound) {
            speech.SetSoundObject(sound.get());
        }
        sound->Stop();
        if (c.playing) {
            // One second of data, and no frame is run before the check, so the sound cannot play
            // to its end in between.
            ASSERT_TRUE(sound->PlayPcmData(pcm.data(), static_cast<qorv::uINT32>(pcm.size()), 44100,
                                           16, 1));
        }
        speech.SetStatusAnotherThread(c.anotherThread);
        speech.SetStatusSpeaking(c.speaking);
        EXPECT_EQ(speech.GetStatusSpeaking(), c.expected)
            << c.withSound << c.playing << c.anotherThread << c.speaking;
    }
    sound->Stop();
}

TEST(Speech, DataOfAnotherTypePlaysNothing) {
    audiotest::SoundWorld world;
    std::unique_ptr<qorv::Sound> sound = world.Make();
    TestSpeech speech;
    speech.SetSoundObject(sound.get());
    speech.data = audiotest::Constant16(4410, 1000);
    // Making the data still succeeds with this type, so it is the playing step that has to turn it
    // down.
    speech.dataType = 2;
    // Set by hand because the method runs on the test's own thread, without BeginThreadToSpeak.
    // The failed play has to clear it again.
    speech.SetStatusSpeaking(true);
    EXPECT_FALSE(speech.PlaySoundDataInThreadToSpeak());
    EXPECT_FALSE(sound->IsPlaying());
    EXPECT_GE(speech.frees.load(), 2); // before making it, and after
    EXPECT_EQ(speech.GetSoundData(), nullptr);
    EXPECT_FALSE(speech.GetStatusSpeaking());
}

TEST(Speech, SilentDataPlaysMutedAndStillGivesALevel) {
    audiotest::SoundWorld world;
    std::unique_ptr<qorv::Sound> sound = world.Make();
    TestSpeech speech;
    speech.SetSoundObject(sound.get());
    // Lip sync reads how much the samples change.
    std::vector<int> samples(44100, 16384);
    // The samples alternate between 16384 and -16384, a change of 32768 at every step. A constant
    // signal would be loud but would not change at all.
    for (std::size_t i = 1; i < samples.size(); i += 2) {
        samples[i] = -16384;
    }
    std::vector<qorv::uCHAR8> pcm = audiotest::Pcm16(samples);
    for (bool silent : {true, false}) {
        // The flag is set before the data is played, so that each pass starts in the mode it
        // tests.
        speech.SetStatusSilent(silent);
        ASSERT_TRUE(
            speech.PlaySoundData(pcm.data(), static_cast<qorv::uINT32>(pcm.size()), 44100, 16, 1));
        const int loud = world.Frame({sound.get()});
        // Loud samples must be absent when silent and present otherwise, so the second pass proves
        // that the data itself can be heard.
        EXPECT_EQ(loud == 0, silent);
        EXPECT_GT(speech.GetAudioLevel(), 0.0) << silent;
    }
    EXPECT_TRUE(speech.StopSoundData());
    speech.SetSoundObject(nullptr);
    // With no sound attached, the level is simply the value last stored, and playing and stopping
    // both report failure.
    speech.SetAudioLevel(42.0);
    EXPECT_EQ(speech.GetAudioLevel(), 42.0);
    EXPECT_FALSE(speech.PlaySoundData(pcm.data(), 2, 44100, 16, 1));
    EXPECT_FALSE(speech.StopSoundData());
}

TEST(Speech, StopWithNoThreadAnswersAtOnce) {
    TestSpeech speech;
    // Both flags are set with no thread behind them. The wait must still return true and clear
    // them, not wait for something to end.
    speech.SetStatusSpeaking(true);
    speech.SetStatusAnotherThread(true);
    EXPECT_TRUE(speech.WaitForThreadToSpeakToEnd());
    EXPECT_FALSE(speech.GetStatusSpeaking());
    EXPECT_FALSE(speech.GetStatusAnotherThread());
}

TEST(Speech, ThreadPlaysUntilTheSoundEnds) {
    audiotest::SoundWorld world;
    std::unique_ptr<qorv::Sound> sound = world.Make();
    TestSpeech speech;
    speech.SetSoundObject(sound.get());
    speech.SetStatusSilent(false);
    speech.data = audiotest::Constant16(4410, 8000); // 0.1 s
    ASSERT_TRUE(speech.BeginThreadToSpeak(&TestSpeech::Routine, &speech));
    EXPECT_TRUE(speech.GetStatusSpeaking());
    EXPECT_TRUE(speech.GetStatusAnotherThread());
    // Waits for the thread to start the sound. The speaking check ends the loop if the thread
    // gives up before playing, which would otherwise hang the test.
    while (!sound->IsPlaying() && speech.GetStatusSpeaking()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int loud = 0;
    // The sound advances only through these frames, and the thread speaks until the sound ends.
    // The cap of 600 frames, ten seconds at 60 Hz, turns a hang into a failure.
    for (int frame = 0; frame < 600 && speech.GetStatusSpeaking(); ++frame) {
        loud += world.Frame({sound.get()});
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(speech.GetStatusSpeaking());
    // The tolerance is one frame: 44100 / 60 = 735 samples.
    EXPECT_NEAR(loud, 4410, 735);
    // Ended by itself: the flag stays until the next wait.
    EXPECT_TRUE(speech.GetStatusAnotherThread());
    EXPECT_TRUE(speech.WaitForThreadToSpeakToEnd());
    EXPECT_FALSE(speech.GetStatusAnotherThread());
    EXPECT_FALSE(speech.HasSpeakingThread());
}

TEST(Speech, ThreadTheReaperJoinedIsNotWaitedOn) {
    // Taken before the engine exists, so that the threads it starts can be told apart from those
    // already running.
    const std::set<std::string> before = qorvtest::ThreadIds();
    TestSpeech speech;
    // The engine's one thread of its own is the reaper.
    std::set<std::string> made;
    for (const std::string &id : qorvtest::ThreadIds())
        if (before.count(id) == 0)
            made.insert(id);
    ASSERT_EQ(made.size(), 1u);
    const std::string reaper = *made.begin();
    std::atomic<bool> ran{false};
    // The lambda captures nothing, so it converts to a plain function pointer, and the flag is
    // passed as the argument.
    ASSERT_TRUE(speech.BeginThreadToSpeak(
        [](void *arg) -> qorv::uINT32 {
            static_cast<std::atomic<bool> *>(arg)->store(true);
            return 0;
        },
        &ran));
    // Once the speaking thread has gone, the reaper's second sleep after that ends a whole
    // sweep made since (the first may end a sweep begun before).
    ASSERT_TRUE(audiotest::WaitUntil([&] {
        // Without this check, a thread that has not started yet would look the same as one that
        // has gone.
        if (!ran)
            return false;
        for (const std::string &id : qorvtest::ThreadIds())
            if (before.count(id) == 0 && made.count(id) == 0)
                return false;
        return true;
    }));
    // Read only after the speaking thread has gone, so the two further sleeps are counted from
    // that point. A negative count means it could not be read.
    const long sleeps = qorvtest::ThreadSleeps(reaper);
    ASSERT_GE(sleeps, 0);
    ASSERT_TRUE(audiotest::WaitUntil([&] { return qorvtest::ThreadSleeps(reaper) >= sleeps + 2; }));
    EXPECT_FALSE(speech.GetStatusSpeaking());
    // A thread that has been joined still counts as held until the engine waits for it. That wait
    // must succeed without joining a second time.
    EXPECT_TRUE(speech.HasSpeakingThread());
    EXPECT_TRUE(speech.WaitForThreadToSpeakToEnd());
    EXPECT_FALSE(speech.HasSpeakingThread());
}

TEST(Speech, WaitReportsAfterTenSecondsAndGoesOn) {
    audiotest::LogCapture log;
    TestSpeech speech;
    // A routine that does not look at its cancel flag: it ends once the wait has given up.
    std::promise<void> release;
    // The routine blocks on this future until the promise is set. It is passed by address, so it
    // must outlive the thread.
    std::shared_future<void> released = release.get_future().share();
    ASSERT_TRUE(speech.BeginThreadToSpeak(
        [](void *gate) -> qorv::uINT32 {
            static_cast<std::shared_future<void> *>(gate)->wait();
            return 0;
        },
        &released));
    const std::string report = "QorvSpeech: The thread was canceled. WaitForSingleObject = "
                               "[258], TerminateThread = [0]";
    // Taken before the wait is launched, so the measured time cannot come out shorter than the
    // wait itself.
    const auto start = std::chrono::steady_clock::now();
    // The wait blocks, so it needs its own thread. Without the async policy it could be put off
    // until get(), and the report awaited below would never come.
    auto waited = std::async(std::launch::async, [&] { return speech.WaitForThreadToSpeakToEnd(); });
    ASSERT_TRUE(audiotest::WaitUntil([&] { return log.Count(report) > 0; }, 60000));
    // The time-out itself: the report never comes before ten seconds.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10000));
    // Released only after the report, so the wait is known to have timed out first. It then goes
    // on until the thread ends, and returns false although no thread is left.
    release.set_value();
    EXPECT_FALSE(waited.get());
    EXPECT_EQ(log.CountAt("ERROR", report), 1);
    EXPECT_FALSE(speech.HasSpeakingThread());
    EXPECT_FALSE(speech.GetStatusSpeaking());
}

TEST(Speech, PlayingDataIsNoScriptCommand) {
    audiotest::SoundWorld world;
    std::unique_ptr<qorv::Sound> sound = world.Make();
    TestSpeech speech;
    speech.SetSoundObject(sound.get());
    std::vector<qorv::uCHAR8> pcm = audiotest::Constant16(4410, 1000);
    for (bool silent : {false, true}) {
        speech.SetStatusSilent(silent);
        // The second pass plays over the first without a stop in between. Heard and muted data
        // must leave both command flags in the same state.
        ASSERT_TRUE(
            speech.PlaySoundData(pcm.data(), static_cast<qorv::uINT32>(pcm.size()), 44100, 16, 1));
        EXPECT_FALSE(sound->IsWaitingStatePlay()) << silent;
        EXPECT_TRUE(sound->GetSoundCommandUpdate()) << silent;
    }
    speech.StopSoundData();
}
