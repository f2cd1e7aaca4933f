// One thread speaks and stops against the fake open_jtalk (sometimes slow, so that stops land
// during synthesis) with random pauses, while another polls the statuses and the level and
// drives the sound polling and the output, as the drawing thread does. Also built with
// -DQORV_TSAN=ON by scripts/test.sh.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

#include "SoundTestSupport.h"
#include "SpeechTestSupport.h"
#include "audio/QorvOpenJTalk.h"
#include "audio/Sound.h"

namespace {

//! Ends the process when the test has not finished in time: a hang is a failure, not a wait.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread_([this, limit] {
              std::unique_lock<std::mutex> lock(mutex_);
              if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
                  std::fprintf(stderr, "SpeechStress: still running after %lld s\n",
                               static_cast<long long>(limit.count()));
                  std::_Exit(1);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread thread_;
};

} // namespace

TEST(SpeechStress, SpeakStopAndSpeakWhileAnotherThreadPolls) {
    Watchdog watchdog(std::chrono::seconds(120));
    audiotest::FakeOpenJTalk fake;
    audiotest::SoundWorld world;
    std::unique_ptr<qorv::Sound> sound = world.Make();
    {
        qorv::QorvOpenJTalk engine;
        engine.SetSoundObject(sound.get());
        ASSERT_TRUE(engine.SetVoice(L"OpenJTalk1"));

        std::atomic<bool> done{false};
        std::atomic<long> polls{0};
        std::thread poller([&] {
            while (!done) {
                engine.GetStatusSpeaking();
                engine.GetAudioLevel();
                engine.GetStatusPause();
                engine.GetStatusAnotherThread();
                world.Frame({sound.get()});
                ++polls;
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });

        std::mt19937 random(12345);
        std::uniform_int_distribution<int> pause(0, 20);
        std::uniform_int_distribution<int> coin(0, 3);
        int spoken = 0;
        for (int round = 0; round < 40; ++round) {
            fake.SetSlow(coin(random) == 0);
            spoken += engine.Speak("\xE3\x81\x82", 1, 1, 1, coin(random) == 0 ? 0.0f : 1.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
            if (coin(random) != 0) {
                EXPECT_TRUE(engine.Stop());
                std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
            }
        }
        fake.SetSlow(false);
        EXPECT_TRUE(engine.Stop());
        done = true;
        poller.join();
        EXPECT_EQ(spoken, 40);
        EXPECT_GT(polls.load(), 0);
        EXPECT_FALSE(engine.GetStatusSpeaking());
        engine.SetSoundObject(nullptr);
    }
    EXPECT_TRUE(audiotest::SpeechTemporaryFiles().empty());
    EXPECT_EQ(audiotest::ZombieChildren(), 0);
}
