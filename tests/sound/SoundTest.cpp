// Sound objects over a pumped device: ranges, repeats, skipped lines, stop/pause/resume/goto,
// fades at different frame rates, levels, the master volume, the statics without a device and
// the reuse of buffer numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "SoundTestSupport.h"
#include "sound/QorvDirectSound.h"

using qorv::E_SOUND_COMMAND_KIND;
using qorv::E_SOUND_STATUS;
using qorv::ValueSoundFade;
using qorv::ValueSoundLevel;

namespace {

// 44100 Hz, 16 bits, mono: 88200 bytes a second.
const unsigned kRate = 44100;
const unsigned kBytesPerSecond = 88200;

// Each test gets a SoundWorld of its own, which makes the sounds and pumps the output one video
// frame at a time. Nothing is heard and no position moves unless a test calls Frame.
class Sound : public ::testing::Test {
protected:
    // Uses EXPECT because ASSERT returns without a value and does not compile in a function that
    // returns one. The default of 16384 is about half of full scale.
    std::unique_ptr<qorv::Sound> Loaded(std::size_t samples, int value = 16384) {
        std::unique_ptr<qorv::Sound> sound = world.Make();
        std::vector<unsigned char> pcm = audiotest::Constant16(samples, value);
        EXPECT_TRUE(sound->Open(pcm.data(), static_cast<qorv::uINT32>(pcm.size()), kRate, 16, 1));
        return sound;
    }
    qorv::QorvDirectSound *Device() const { return qorv::Sound::GetSoundController(); }
    // Reads what the device holds for the sound's buffer number, in hundredths of a decibel: 0 is
    // full level and -10000 the lowest.
    long VolumeOf(const qorv::Sound &sound) const {
        return Device()->GetVolume(sound.GetBufferNumber());
    }

    audiotest::SoundWorld world;
};

ValueSoundLevel LevelOf(int kind, float value = 0.0f) {
    ValueSoundLevel level;
    level.kind = kind;
    level.value = value;
    return level;
}

// Kind 0 takes a speed, where 1 means 3 seconds, and kind 1 takes the time in seconds.
ValueSoundFade FadeOf(int kind, float value) {
    ValueSoundFade fade;
    fade.kind = kind;
    fade.value = value;
    return fade;
}

} // namespace

// The buffer number is taken when the object is made, not when data is opened. A new sound
// therefore has a number and a stopped status but nothing to play.
TEST_F(Sound, StartsStoppedWithANumberAndRepeatOnce) {
    std::unique_ptr<qorv::Sound> sound = world.Make();
    EXPECT_EQ(sound->GetQorvObjectClass(), qorv::E_QORVOBJECT_CLASS_SOUND);
    EXPECT_TRUE(sound->HasBufferNumber());
    EXPECT_EQ(sound->GetStatus(), qorv::E_SOUND_STATUS_STOP);
    EXPECT_EQ(sound->GetRepeatCount(), 1);
    EXPECT_TRUE(sound->GetSoundCommandUpdate());
    EXPECT_FALSE(sound->IsDataLoaded());
    EXPECT_FALSE(sound->SetStatus(qorv::E_SOUND_STATUS_NONE)); // 4 is never stored
    EXPECT_FALSE(sound->Play(0, 0, 1, false));                 // nothing loaded
}

// Seconds become byte offsets at 88200 bytes each, held between 0 and the data size of 352800. An
// end offset of 0 means that no end is set, and an end before the start is dropped to that. When
// clamping brings both to the same offset, as in the last row, the end is kept.
TEST_F(Sound, RangesClampToTheDataAndIgnoreAnEndBeforeTheStart) {
    const std::size_t samples = 4 * kRate; // 4 s = 352800 bytes
    const struct {
        float from, to;
        unsigned start, end;
    } cases[] = {
        {0.0f, 0.0f, 0, 0},
        {2.0f, 0.0f, 2 * kBytesPerSecond, 0},
        {3.0f, 1.0f, 3 * kBytesPerSecond, 0},
        {1.0f, 2.0f, kBytesPerSecond, 2 * kBytesPerSecond},
        {5.0f, 0.0f, 4 * kBytesPerSecond, 0},
        {1.0f, 9.0f, kBytesPerSecond, 4 * kBytesPerSecond},
        {-1.0f, 1.0f, 0, kBytesPerSecond},     // a negative time counts as 0
        {1e12f, 0.0f, 4 * kBytesPerSecond, 0}, // beyond 32 bits: the data size
        {1e12f, 2e12f, 4 * kBytesPerSecond, 4 * kBytesPerSecond},
    };
    for (const auto &c : cases) {
        // A new sound for each row, since Play on a sound that is already playing does not start
        // it again.
        std::unique_ptr<qorv::Sound> sound = Loaded(samples);
        ASSERT_TRUE(sound->Play(c.from, c.to, 1, false)) << c.from << " " << c.to;
        EXPECT_EQ(sound->GetStartOffset(), c.start) << c.from << " " << c.to;
        EXPECT_EQ(sound->GetEndOffset(), c.end) << c.from << " " << c.to;
        EXPECT_EQ(sound->GetStatus(), qorv::E_SOUND_STATUS_PLAY);
    }
}

// Counts what is heard, not just the status: three plays of 4410 samples must give exactly 13230
// loud frames, so nothing is lost or doubled where one play meets the next.
TEST_F(Sound, RepeatsPlayTheRangeThatManyTimesAndZeroLoops) {
    const std::size_t samples = 4410; // 0.1 s
    const struct {
        unsigned repeat;
        int frames;
        bool playingAfter;
        // -1 marks the endless row, which has no exact count and is only compared with a lower
        // bound.
        int loudFrames; // output frames heard
    } cases[] = {
        {1, 30, false, 4410},
        {3, 60, false, 3 * 4410},
        {0, 60, true, -1},
    };
    for (const auto &c : cases) {
        std::unique_ptr<qorv::Sound> sound = Loaded(samples);
        ASSERT_TRUE(sound->Play(0, 0, c.repeat, false));
        sound->SetPlayAsync(true);
        int loud = 0;
        for (int i = 0; i < c.frames; ++i) {
            // Frame answers how many output frames were audible. At 60 video frames a second each
            // one covers 735, so three plays end after 18 of the 60 frames.
            loud += world.Frame({sound.get()});
        }
        EXPECT_EQ(sound->IsPlaying(), c.playingAfter) << c.repeat;
        EXPECT_EQ(sound->IsWaitingStatePlay(), c.playingAfter) << c.repeat;
        if (c.loudFrames >= 0) {
            EXPECT_EQ(loud, c.loudFrames) << c.repeat;
            // Nothing has called Stop yet. The end of the last repeat is recorded as a stop and
            // clears the wait as well.
            EXPECT_EQ(sound->GetCommandKind(), qorv::E_SOUND_COMMAND_STOP);
        } else {
            EXPECT_GT(loud, 4 * 4410); // still looping after many plays
        }
        sound->Stop();
    }
}

// The end offset is looked at once per video frame, not per sample. 0.05 s is 2205 samples, and
// the cut may come up to one frame of 735 later, so between 2205 and 2940 are heard.
TEST_F(Sound, AnEndOffsetCutsThePlayAtTheNextFrame) {
    std::unique_ptr<qorv::Sound> sound = Loaded(kRate);
    ASSERT_TRUE(sound->Play(0.0f, 0.05f, 1, false));
    int loud = 0;
    for (int i = 0; i < 30; ++i) {
        loud += world.Frame({sound.get()});
    }
    EXPECT_FALSE(sound->IsPlaying());
    EXPECT_GE(loud, 2205);
    EXPECT_LE(loud, 2205 + 735);
}

// The last argument says that lines are being skipped. Play then answers true so the script goes
// on, but status, wait and recorded command stay as Open left them.
TEST_F(Sound, SkippedPlayLoadsNothingAudibleAndRecordsNothing) {
    std::unique_ptr<qorv::Sound> sound = Loaded(kRate);
    EXPECT_TRUE(sound->Play(0, 0, 1, true));
    EXPECT_EQ(sound->GetStatus(), qorv::E_SOUND_STATUS_STOP);
    EXPECT_EQ(sound->GetCommandKind(), qorv::E_SOUND_COMMAND_OPEN);
    EXPECT_FALSE(sound->IsWaitingStatePlay());
    EXPECT_EQ(world.Frame({sound.get()}), 0);
}

// Pausing is the stronger state: in these rows a paused sound stays paused through stop, goto and
// play, and resume sets it playing again. A refused command leaves the recorded kind alone, so
// goto on a loaded sound still shows the open.
TEST_F(Sound, CommandsByStatus) {
    // Each row: from the status reached by `setup`, the command, its answer, the status after,
    // and the kind recorded.
    enum Setup { LOADED, PLAYING, PAUSED };
    enum Command { STOP, PAUSE, RESUME, GOTO, PLAY };
    const struct {
        Setup setup;
        Command command;
        bool answer;
        E_SOUND_STATUS after;
        E_SOUND_COMMAND_KIND kind;
    } cases[] = {
        {PAUSED, STOP, true, qorv::E_SOUND_STATUS_PAUSE, qorv::E_SOUND_COMMAND_STOP},
        {PLAYING, STOP, true, qorv::E_SOUND_STATUS_STOP, qorv::E_SOUND_COMMAND_STOP},
        {LOADED, PAUSE, true, qorv::E_SOUND_STATUS_LOADED, qorv::E_SOUND_COMMAND_PAUSE},
        {PLAYING, PAUSE, true, qorv::E_SOUND_STATUS_PAUSE, qorv::E_SOUND_COMMAND_PAUSE},
        {PAUSED, RESUME, true, qorv::E_SOUND_STATUS_PLAY, qorv::E_SOUND_COMMAND_RESUME},
        {LOADED, GOTO, false, qorv::E_SOUND_STATUS_LOADED, qorv::E_SOUND_COMMAND_OPEN},
        {PAUSED, GOTO, true, qorv::E_SOUND_STATUS_PAUSE, qorv::E_SOUND_COMMAND_GOTO},
        {PLAYING, PLAY, true, qorv::E_SOUND_STATUS_PLAY, qorv::E_SOUND_COMMAND_PLAY},
        {PAUSED, PLAY, true, qorv::E_SOUND_STATUS_PAUSE, qorv::E_SOUND_COMMAND_PLAY},
    };
    for (const auto &c : cases) {
        std::unique_ptr<qorv::Sound> sound = Loaded(kRate);
        if (c.setup != LOADED) {
            ASSERT_TRUE(sound->Play(0, 0, 1, false));
            sound->SetPlayAsync(true);
            // This frame moves the position off 0. Without it the PLAY rows could not tell a sound
            // that went on from one that was restarted.
            world.Frame({sound.get()});
        }
        if (c.setup == PAUSED) {
            ASSERT_TRUE(sound->Pause());
        }
        // No frame is pumped between here and the checks, so a change of position can come only
        // from the command itself.
        const qorv::uLONG32 before = Device()->GetPosition(sound->GetBufferNumber());
        bool answer = false;
        switch (c.command) {
        case STOP:
            answer = sound->Stop();
            break;
        case PAUSE:
            answer = sound->Pause();
            break;
        case RESUME:
            answer = sound->Resume();
            break;
        case GOTO:
            answer = sound->Goto(0.5f);
            break;
        case PLAY:
            answer = sound->Play(0, 0, 1, false);
            break;
        }
        EXPECT_EQ(answer, c.answer) << c.setup << " " << c.command;
        EXPECT_EQ(sound->GetStatus(), c.after) << c.setup << " " << c.command;
        EXPECT_EQ(sound->GetCommandKind(), c.kind) << c.setup << " " << c.command;
        if (c.command == STOP) {
            EXPECT_FALSE(sound->IsWaitingStatePlay());
        }
        if (c.command == PLAY) {
            // Not restarted: the position did not go back to 0.
            EXPECT_EQ(Device()->GetPosition(sound->GetBufferNumber()), before);
            EXPECT_GT(before, 0u);
        }
        if (c.command == GOTO && c.answer) {
            // Half a second is 44100 bytes. The paused sound takes the new position without
            // starting to play.
            EXPECT_EQ(Device()->GetPosition(sound->GetBufferNumber()), kBytesPerSecond / 2);
        }
    }
}

// A fade counts steps of a time base of 60 a second, so its length in seconds does not depend on
// the frame rate. Speed 1 lasts 3 s: 180 frames at 60 a second, or 90 frames at 30 with two steps
// in each.
TEST_F(Sound, FadesTakeTheirFramesAtTheTimeBaseRate) {
    const struct {
        int vrate; // 0: the default time base (60 frames a second)
        ValueSoundFade fade;
        int frames;
    } cases[] = {
        {0, FadeOf(0, 1.0f), 180}, // speed 1: 3 s
        {30, FadeOf(0, 1.0f), 90}, // two steps a frame
        {0, FadeOf(1, 2.0f), 120}, // 2 s
    };
    for (const auto &c : cases) {
        // The frame rate is static and would carry over from the row before, so each row starts
        // from the default.
        qorv::QorvObject::InitVrate();
        for (int i = 0; c.vrate != 0 && i < 3; ++i) {
            qorv::QorvObject::SetVrate(c.vrate);
        }
        // Ten seconds of data, so the sound cannot end by itself before the longest fade of 3
        // seconds is over.
        std::unique_ptr<qorv::Sound> sound = Loaded(10 * kRate);
        ASSERT_EQ(sound->GetFPS(qorv::E_KIND_OF_FPS_VRATE), c.vrate == 0 ? 60 : c.vrate);
        ASSERT_TRUE(sound->Play(0, 0, 1, false));
        ASSERT_TRUE(sound->Fade(LevelOf(1), c.fade, false));
        EXPECT_TRUE(sound->IsWaitingStateFade());
        int frames = 0;
        // The bound of 1000 frames lets a fade that never finishes fail the checks below instead
        // of looping here.
        while (sound->IsWaitingStateFade() && frames < 1000) {
            world.Frame({sound.get()});
            ++frames;
            // The fade is linear in amplitude: half of it is 20 * log10(0.5) = -6.02 dB, or -602.
            // A fade linear in decibels would stand at -5000 here.
            if (frames == c.frames / 2) {
                // Halfway in amplitude: -6 dB.
                EXPECT_NEAR(VolumeOf(*sound), -602, 3) << c.frames;
            }
        }
        // The last step may land one frame late through rounding.
        EXPECT_GE(frames, c.frames) << c.vrate;
        EXPECT_LE(frames, c.frames + 1) << c.vrate;
        EXPECT_EQ(VolumeOf(*sound), -10000);
        EXPECT_EQ(world.Frame({sound.get()}), 0);
    }
}

// A fade needs a playing sound, a length above zero and a target that differs from the present
// level. With the lines being skipped no fade runs at all, and the target is set at once.
TEST_F(Sound, FadesRefusedWhenTheyCannotRun) {
    std::unique_ptr<qorv::Sound> sound = Loaded(kRate);
    EXPECT_FALSE(sound->Fade(LevelOf(1), FadeOf(0, 1.0f), false)); // not playing
    ASSERT_TRUE(sound->Play(0, 0, 1, false));
    EXPECT_FALSE(sound->Fade(LevelOf(1), FadeOf(0, 0.0f), false));  // speed 0
    EXPECT_FALSE(sound->Fade(LevelOf(1), FadeOf(1, -2.0f), false)); // negative time
    EXPECT_FALSE(sound->Fade(LevelOf(0), FadeOf(1, 2.0f), false));  // already there
    // A refused fade must not leave its wait set, because no running fade would be there to clear
    // it.
    EXPECT_FALSE(sound->IsWaitingStateFade());
    EXPECT_EQ(VolumeOf(*sound), 0);
    ASSERT_TRUE(sound->Pause());
    EXPECT_FALSE(sound->Fade(LevelOf(1), FadeOf(1, 2.0f), false)); // paused
    // Skipping lines sets the target at once (only a playing buffer is touched).
    ASSERT_TRUE(sound->Resume());
    EXPECT_TRUE(sound->Fade(LevelOf(2), FadeOf(1, 2.0f), true));
    EXPECT_EQ(VolumeOf(*sound), -600);
    EXPECT_FALSE(sound->IsWaitingStateFade());
}

// One second is 60 steps, of which 30 run before the pause. The 40 paused frames outnumber the 30
// that are left, so a fade that went on during the pause would have finished.
TEST_F(Sound, APausedFadeWaitsAndGoesOnAfterResume) {
    std::unique_ptr<qorv::Sound> sound = Loaded(10 * kRate);
    ASSERT_TRUE(sound->Play(0, 0, 1, false));
    ASSERT_TRUE(sound->Fade(LevelOf(1), FadeOf(1, 1.0f), false)); // 60 frames
    for (int i = 0; i < 30; ++i) {
        world.Frame({sound.get()});
    }
    const long halfway = VolumeOf(*sound);
    EXPECT_NEAR(halfway, -602, 3);
    ASSERT_TRUE(sound->Pause());
    for (int i = 0; i < 40; ++i) {
        world.Frame({sound.get()});
    }
    EXPECT_TRUE(sound->IsWaitingStateFade());
    EXPECT_EQ(VolumeOf(*sound), halfway);
    ASSERT_TRUE(sound->Resume());
    int frames = 0;
    while (sound->IsWaitingStateFade() && frames < 100) {
        world.Frame({sound.get()});
        ++frames;
    }
    // The 30 remaining frames, with one more allowed for rounding. A fade that began again would
    // need 60.
    EXPECT_GE(frames, 30);
    EXPECT_LE(frames, 31);
    EXPECT_EQ(VolumeOf(*sound), -10000);
}

// Kind 0 is full level, 1 the lowest and 2 a fixed -6 dB. Kind 3 takes decibels, so -12.5 becomes
// -1250; kind 4 takes an amplitude ratio, so 0.5 becomes -602; kind 7 takes the device's
// hundredths directly. Results are held between -10000 and 0, which is why +6 dB and a ratio of 2
// both give 0.
TEST_F(Sound, LevelKindsGiveDeviceVolumes) {
    const struct {
        int kind;
        float value;
        long volume;
    } cases[] = {
        {0, 0.0f, 0},       {1, 0.0f, -10000},      {2, 0.0f, -600}, {3, -12.5f, -1250},
        {3, 6.0f, 0},       {4, 0.5f, -602},        {4, 2.0f, 0},    {4, 0.0f, -10000},
        {7, -300.0f, -300}, {7, -20000.0f, -10000},
    };
    // Loaded but never played: a level reaches the device without a running sound.
    std::unique_ptr<qorv::Sound> sound = Loaded(kRate);
    for (const auto &c : cases) {
        EXPECT_TRUE(sound->Level(LevelOf(c.kind, c.value)));
        EXPECT_EQ(VolumeOf(*sound), c.volume) << c.kind << " " << c.value;
        EXPECT_EQ(sound->GetCommandKind(), qorv::E_SOUND_COMMAND_LEVEL);
    }
}

TEST_F(Sound, ALevelBeforePlayIsHeardInTheMix) {
    // The same sound at full level and at -6 dB: the amplitude halves.
    std::vector<float> heard;
    for (float decibel : {0.0f, -6.0f}) {
        std::unique_ptr<qorv::Sound> sound = Loaded(kRate);
        ASSERT_TRUE(sound->Level(LevelOf(3, decibel)));
        ASSERT_TRUE(sound->Play(0, 0, 1, false));
        world.Frame({sound.get()});
        world.Frame({sound.get()});
        // The input is constant and the same place in the same frame is read both times, so the
        // two samples differ by the volume alone.
        heard.push_back(world.Last()[100]);
        // Stopped before the next round, or its signal would be added to the second measurement.
        sound->Stop();
    }
    // Shows that the reference was audible and keeps the division below away from zero.
    ASSERT_GT(heard[0], 0.1f);
    EXPECT_NEAR(heard[1] / heard[0], std::pow(10.0, -6.0 / 20.0), 0.01);
}

// The ratio (value - min) / (max - min) becomes hundredths of a decibel: 50 of 100 gives -602 and
// 1 of 100 gives -4000. The static value changes at once, while the device follows at the next
// polling.
TEST_F(Sound, MasterVolumeScalesAndReachesTheDeviceAtPolling) {
    EXPECT_EQ(qorv::Sound::GetMasterVolumeDecibel(), 0); // 100 of 0..100
    const struct {
        long value, min, max;
        bool mute;
        bool answer;
        long decibel;
    } cases[] = {
        {5000, 0, 10000, true, true, -10000}, // muted: the minimum
        {50, 0, 100, false, true, -602},
        {1, 0, 100, false, true, -4000},
        {0, 0, 100, false, true, -10000},
        {150, 0, 100, false, false, -10000}, // refused: the last values stay
        {100, 0, 100, false, true, 0},
        {7, 7, 7, false, true, -10000}, // an empty range: ratio 0
    };
    // The rows build on each other. The refused 150 expects -10000 because that is what the row
    // before it left behind.
    for (const auto &c : cases) {
        EXPECT_EQ(qorv::Sound::SetMasterVolume(c.value, c.min, c.max, c.mute), c.answer) << c.value;
        EXPECT_EQ(qorv::Sound::GetMasterVolumeDecibel(), c.decibel) << c.value;
        // No sounds are passed, so this frame is here for its polling, which hands the volume to
        // the device.
        world.Frame({});
        EXPECT_EQ(Device()->GetMasterVolume(), c.decibel) << c.value;
    }
}

// The volume is read back as min + ratio * (max - min), truncated, in whatever range the caller
// names. Half of 0..255 is 127.5 and answers 127, half of -100..100 is 0, and a third of 0..100 is
// 33.
TEST_F(Sound, MasterVolumeInTheCallersScale) {
    ASSERT_TRUE(qorv::Sound::SetMasterVolume(50, 0, 100, false));
    EXPECT_EQ(qorv::Sound::GetMasterVolume(static_cast<unsigned short>(0),
                                           static_cast<unsigned short>(255)),
              127);
    EXPECT_EQ(qorv::Sound::GetMasterVolume(0L, 100L), 50L);
    EXPECT_EQ(qorv::Sound::GetMasterVolume(-100L, 100L), 0L);
    // 2147483647 needs 31 significant bits, more than a single-precision float holds, so the
    // calculation has to keep double precision.
    EXPECT_EQ(qorv::Sound::GetMasterVolume(0UL, 4294967295UL), 2147483647UL);
    ASSERT_TRUE(qorv::Sound::SetMasterVolume(1, 0, 3, false));
    EXPECT_EQ(qorv::Sound::GetMasterVolume(0L, 100L), 33L); // truncated
}

TEST_F(Sound, MasterVolumeSilencesTheMix) {
    std::unique_ptr<qorv::Sound> sound = Loaded(kRate);
    ASSERT_TRUE(sound->Play(0, 0, 1, false));
    EXPECT_GT(world.Frame({sound.get()}), 0);
    ASSERT_TRUE(qorv::Sound::SetMasterVolume(0, 0, 100, true));
    world.Frame({sound.get()}); // the device follows at this polling
    EXPECT_EQ(world.Frame({sound.get()}), 0);
}

// Pausing and resuming leave waits and fades in place, so a script held by a sound stays held
// meanwhile. Stopping ends both, since nothing would be left to finish them.
TEST_F(Sound, StopAllClearsWaitsAndFadesPauseAndResumeKeepThem) {
    std::unique_ptr<qorv::Sound> a = Loaded(10 * kRate);
    std::unique_ptr<qorv::Sound> b = Loaded(10 * kRate);
    ASSERT_TRUE(a->Play(0, 0, 1, false));
    ASSERT_TRUE(a->Fade(LevelOf(1), FadeOf(1, 2.0f), false));
    ASSERT_TRUE(b->Play(0, 0, 1, false));
    qorv::Sound::PauseAll();
    EXPECT_EQ(a->GetStatus(), qorv::E_SOUND_STATUS_PAUSE);
    EXPECT_TRUE(a->IsWaitingStatePlay());
    EXPECT_TRUE(a->IsWaitingStateFade());
    qorv::Sound::ResumeAll();
    EXPECT_EQ(b->GetStatus(), qorv::E_SOUND_STATUS_PLAY);
    EXPECT_TRUE(a->IsWaitingStateFade());
    qorv::Sound::StopAll();
    for (qorv::Sound *s : {a.get(), b.get()}) {
        EXPECT_EQ(s->GetStatus(), qorv::E_SOUND_STATUS_STOP);
        EXPECT_FALSE(s->IsWaitingStatePlay());
        EXPECT_FALSE(s->IsWaitingStateFade());
    }
    // Nothing recorded: the last commands stand.
    EXPECT_EQ(a->GetCommandKind(), qorv::E_SOUND_COMMAND_FADE);
    EXPECT_EQ(b->GetCommandKind(), qorv::E_SOUND_COMMAND_PLAY);
    EXPECT_EQ(world.Frame({a.get(), b.get()}), 0);
}

// A sound gives its number back when it is destroyed. The freed number lies between two that are
// still in use, so getting it again shows that gaps are filled before the table grows.
TEST_F(Sound, BufferNumbersAreReused) {
    std::unique_ptr<qorv::Sound> a = world.Make();
    std::unique_ptr<qorv::Sound> b = world.Make();
    std::unique_ptr<qorv::Sound> c = world.Make();
    const qorv::uINT32 freed = b->GetBufferNumber();
    EXPECT_NE(a->GetBufferNumber(), freed);
    EXPECT_NE(c->GetBufferNumber(), freed);
    b.reset();
    std::unique_ptr<qorv::Sound> d = world.Make();
    EXPECT_EQ(d->GetBufferNumber(), freed);
}

// Loads and starts the data in one call. Unlike Play, it records no command and sets no wait, so
// the script is not held by it.
TEST_F(Sound, PcmPlaysOnceWithoutRecording) {
    std::unique_ptr<qorv::Sound> sound = world.Make();
    std::vector<unsigned char> pcm = audiotest::Constant16(4410, 8000);
    ASSERT_TRUE(
        sound->PlayPcmData(pcm.data(), static_cast<qorv::uINT32>(pcm.size()), kRate, 16, 1));
    EXPECT_TRUE(sound->IsPlaying());
    EXPECT_TRUE(sound->GetSoundCommandUpdate());
    EXPECT_EQ(sound->GetCommandKind(), qorv::E_SOUND_COMMAND_NONE);
    EXPECT_FALSE(sound->IsWaitingStatePlay());
    int loud = 0;
    for (int i = 0; i < 20; ++i) {
        loud += world.Frame({sound.get()});
    }
    // Exactly the 4410 samples that went in: the data plays once, and the 20 frames pumped here
    // cover 14700, so nothing is cut off.
    EXPECT_EQ(loud, 4410);
    EXPECT_FALSE(sound->IsPlaying());
    // Missing data and a length of 0 are both refused.
    EXPECT_FALSE(sound->PlayPcmData(nullptr, 10, kRate, 16, 1));
    EXPECT_FALSE(sound->PlayPcmData(pcm.data(), 0, kRate, 16, 1));
}

TEST(SoundWithoutDevice, EveryOperationFailsBeforeInitSound) {
    audiotest::LogCapture log;
    // The device is static, so one left by an earlier test is removed first.
    qorv::Sound::EndSound();
    ASSERT_EQ(qorv::Sound::GetSoundController(), nullptr);
    // Built directly and outside the fixture, whose SoundWorld brings a device along.
    qorv::Sound sound{qorv::QorvObjectArgument()};
    std::vector<unsigned char> pcm = audiotest::Constant16(100, 1000);
    // This status is the answer for a missing device and not a stored one; SetStatus refuses it.
    EXPECT_EQ(sound.GetStatus(), qorv::E_SOUND_STATUS_NONE);
    EXPECT_FALSE(sound.Open(pcm.data(), 200, kRate, 16, 1));
    EXPECT_FALSE(sound.PlayPcmData(pcm.data(), 200, kRate, 16, 1));
    EXPECT_FALSE(sound.Open("x.wav"));
    EXPECT_FALSE(sound.Play(0, 0, 1, false));
    EXPECT_FALSE(sound.Stop());
    EXPECT_FALSE(sound.Pause());
    EXPECT_FALSE(sound.Resume());
    EXPECT_FALSE(sound.Goto(0));
    EXPECT_FALSE(sound.Level(LevelOf(0)));
    EXPECT_FALSE(sound.Fade(LevelOf(1), FadeOf(0, 1), false));
    EXPECT_FALSE(sound.IsPlaying());
    EXPECT_EQ(sound.GetSignalLevel(), 0);
    wchar_t folder[] = L"/tmp";
    qorv::uINT32 elapsed = 0, state = 0;
    // The capture calls that start and end answer -1 for failure, while the status query answers
    // false.
    EXPECT_EQ(qorv::Sound::startCapture(folder, nullptr, nullptr), -1);
    EXPECT_EQ(qorv::Sound::endCapture(), -1);
    EXPECT_FALSE(qorv::Sound::getCaptureStatus(&elapsed, &state));
    qorv::Sound::Polling(); // nothing to poll, nothing to fail
}
