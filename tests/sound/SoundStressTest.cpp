// Sound objects from three threads while the output pumps: the frame path (Animation, Polling,
// the pump), the player's controls (pause, resume, stop all, master volume) and a speaking
// thread on its own sound. Seeded; a watchdog fails a hang; run under ThreadSanitizer by
// scripts/test.sh.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "SoundTestSupport.h"

namespace {

//! Aborts the process when not done within the limit: a hang fails the test.
class Watchdog {
public:
    // The thread starts in the body and not in the initialiser list. thread_ is declared before
    // the mutex, the condition and the flag, so starting it there would let it use members that do
    // not exist yet.
    explicit Watchdog(std::chrono::seconds limit) {
        thread_ = std::thread([this, limit] {
            std::unique_lock<std::mutex> lock(m_);
            // The predicate covers spurious wake-ups and a destructor that ran before the wait
            // began. The answer is false only when the limit has passed and done_ is still unset.
            if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
                std::fprintf(stderr, "SoundStress: no progress for %d s, a hang\n",
                             static_cast<int>(limit.count()));
                // A test thread stuck in a lock or a join cannot report a failure itself, so the
                // whole process ends here.
                std::abort();
            }
        });
    }
    // The flag is set under the lock, so the thread either sees it or is woken by the
    // notification. The inner scope gives the lock up before the join, because the thread needs
    // the mutex to leave its wait; joining with it held would never return.
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(m_);
            done_ = true;
            cv_.notify_all();
        }
        thread_.join();
    }

private:
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    // Read and written under m_.
    bool done_ = false;
};

} // namespace

// Three threads use one device for 1.5 seconds. The order of their calls differs from run to run,
// so no exact result is compared: each thread has to make progress, nothing may hang, and the
// sounds must agree with themselves afterwards.
TEST(SoundStress, FrameControlAndSpeakingThreadsTogether) {
    // Declared first and so destroyed last, which puts the joins and the teardown of the sounds
    // and the world under the same limit.
    Watchdog watchdog(std::chrono::seconds(120));
    audiotest::SoundWorld world;
    std::vector<std::unique_ptr<qorv::Sound>> sounds;
    // Borrowed pointers for the frame thread; sounds owns the objects and lives until that thread
    // has been joined.
    std::vector<qorv::Sound *> frameList;
    const std::vector<unsigned char> tone = audiotest::Constant16(2205, 4000);
    for (int i = 0; i < 4; ++i) {
        sounds.push_back(world.Make());
        std::vector<unsigned char> pcm = tone;
        ASSERT_TRUE(
            sounds.back()->Open(pcm.data(), static_cast<qorv::uINT32>(pcm.size()), 44100, 16, 1));
        // Repeat 0 loops without end, while the others play their 50 ms tone twice. The threads
        // thus meet sounds that keep running and sounds that end by themselves.
        ASSERT_TRUE(sounds.back()->Play(0, 0, i == 0 ? 0 : 2, false));
        frameList.push_back(sounds.back().get());
    }
    std::unique_ptr<qorv::Sound> voice = world.Make(); // the speaking thread's own

    std::atomic<bool> stop{false};
    std::atomic<int> frames{0}, controls{0}, utterances{0};
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);

    std::thread frame([&] {
        qorv::ValueSoundLevel off;
        // Level kind 1 is the lowest volume, and fade kind 1 takes its value in seconds, so each
        // fade runs to silence in 0.2 s.
        off.kind = 1;
        qorv::ValueSoundFade quick;
        quick.kind = 1;
        quick.value = 0.2f;
        while (!stop) {
            // Sounds end, fade out or get stopped by the control thread, so they are started again
            // every 20 frames, the first time before frame 0. The answers are ignored because a
            // pause or stop from the other thread may rightly make a call refuse.
            if (frames % 20 == 0) {
                for (qorv::Sound *s : frameList) {
                    s->Play(0, 0, 1, false);
                    s->Fade(off, quick, false);
                }
            }
            world.Frame(frameList);
            ++frames;
        }
    });
    std::thread control([&] {
        // With a fixed seed the sequence of commands is the same in each run, even though its
        // timing against the other threads is not.
        std::mt19937 random(25);
        while (!stop) {
            switch (random() % 4) {
            case 0:
                qorv::Sound::PauseAll();
                break;
            case 1:
                qorv::Sound::ResumeAll();
                break;
            case 2:
                qorv::Sound::StopAll();
                break;
            default:
                // A volume from 0 to 100, muted about one time in five.
                qorv::Sound::SetMasterVolume(static_cast<long>(random() % 101), 0, 100,
                                             random() % 5 == 0);
                break;
            }
            ++controls;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::thread speaking([&] {
        std::mt19937 random(7);
        qorv::ValueSoundLevel off;
        off.kind = 1;
        while (!stop) {
            // 441 to 881 samples at 22050 Hz, so 20 to 40 ms. Each round loads new data into the
            // same sound while the frame thread pumps the output.
            std::vector<unsigned char> pcm = audiotest::Constant16(441 + random() % 441, 2000);
            voice->PlayPcmData(pcm.data(), static_cast<qorv::uINT32>(pcm.size()), 22050, 16, 1);
            if (random() % 3 == 0) {
                voice->Level(off);
            }
            // The loop gives up after five looks, so the next clip may replace one that is still
            // playing.
            for (int i = 0; i < 5 && voice->IsPlaying(); ++i) {
                voice->GetSignalLevel();
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
            ++utterances;
        }
    });
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Each loop ends only when it sees this flag, so it is set before the joins. The checks come
    // after them, when no thread changes the counters or the sounds any more.
    stop = true;
    frame.join();
    control.join();
    speaking.join();
    // Ten rounds is a low bar that a slow run under the sanitizer can clear, while a thread stuck
    // near its start cannot.
    EXPECT_GT(frames.load(), 10);
    EXPECT_GT(controls.load(), 10);
    EXPECT_GT(utterances.load(), 10);
    // Still consistent afterwards: a stop clears every wait.
    qorv::Sound::StopAll();
    for (qorv::Sound *s : frameList) {
        // Playing is ruled out, but stopped is not demanded: the control thread may have left a
        // sound paused, and a paused sound can keep that status through a stop.
        EXPECT_NE(s->GetStatus(), qorv::E_SOUND_STATUS_PLAY);
        if (s->GetStatus() == qorv::E_SOUND_STATUS_STOP) {
            EXPECT_FALSE(s->IsWaitingStatePlay());
        }
    }
}
