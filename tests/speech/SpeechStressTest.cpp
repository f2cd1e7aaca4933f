// One thread speaks and stops against the fake open_jtalk (sometimes slow, so that stops land
// during synthesis) with random pauses, while another polls the statuses and the level and
// drives the sound polling and the output, as the drawing thread does; and two SAPI 5 engines
// and a SAPI 4 one over eSpeak NG speaking from three threads at once, each giving the samples
// it gives alone. Also built with -DQORV_TSAN=ON by scripts/test.sh.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "SoundTestSupport.h"
#include "SpeechEngineSupport.h"
#include "SpeechTestSupport.h"
#include "speech/QorvOpenJTalk.h"
#include "speech/QorvSAPI4.h"
#include "speech/QorvSAPI5.h"
#include "sound/Sound.h"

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

namespace {

//! One engine's line in the three-engine test: what it says and how fast.
struct Line {
    qorv::QorvSpeech *engine;
    const char *text;
    float speed;
};

//! Speaks and waits (polling as a script thread would) until the line has played out; the
//! drawing thread's frames play it meanwhile. False past the limits.
bool SpeakAndWait(const Line &line) {
    if (!line.engine->Speak(line.text, line.speed, 1, 1, 1)) {
        return false;
    }
    // The SAPI 4 engine speaks only once its audio started; its line outlasts many 1 ms polls.
    if (!audiotest::WaitUntil([&]() { return line.engine->GetStatusSpeaking(); })) {
        return false;
    }
    return audiotest::WaitUntil([&]() {
        line.engine->GetAudioLevel();
        return !line.engine->GetStatusSpeaking();
    }, 30000);
}

} // namespace

TEST(SpeechStress, TwoSapi5EnginesAndOneSapi4SpeakFromThreeThreadsAtOnce) {
    Watchdog watchdog(std::chrono::seconds(300));
    audiotest::SoundWorld world;
    qorv::QorvSAPI5 american;
    qorv::QorvSAPI5 british;
    qorv::QorvSAPI4 central;
    ASSERT_TRUE(american.SetVoice(L"eSpeak NG English (America)"));
    ASSERT_TRUE(british.SetVoice(L"eSpeak NG English (Great Britain)"));
    ASSERT_TRUE(central.SetVoice(L"sapi4", L"English (America)"));
    const Line lines[] = {
        {&american, "Tom & Jerry <b>", 1.0f},
        {&british, "Three engines at once.", 0.5f},
        {&central, "The third one speaks too.", 1.5f},
    };
    qorv::Sound *const sounds[] = {american.GetSpeechSound(), british.GetSpeechSound(),
                                   central.GetSpeechSound()};

    // Each line alone first: the samples the threads must give again.
    std::vector<std::int16_t> alone[3];
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(lines[i].text);
        ASSERT_TRUE(lines[i].engine->Speak(lines[i].text, lines[i].speed, 1, 1, 1));
        ASSERT_TRUE(audiotest::WaitUntil([&]() { return lines[i].engine->GetStatusSpeaking(); }));
        ASSERT_GT(audiotest::PlayOut(world, sounds[i], *lines[i].engine), 0);
        alone[i] = audiotest::SoundSamples(sounds[i]);
        ASSERT_GT(alone[i].size(), 4410u);
    }
    EXPECT_NE(alone[0], alone[1]);
    EXPECT_NE(alone[0], alone[2]);
    EXPECT_NE(alone[1], alone[2]);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::atomic<int> ready{0};
        std::atomic<int> finished{0};
        bool spoken[3] = {false, false, false};
        std::vector<std::thread> speakers;
        for (int i = 0; i < 3; ++i) {
            speakers.emplace_back([&, i] {
                ++ready;
                while (ready.load() < 3) {
                    std::this_thread::yield();
                }
                spoken[i] = SpeakAndWait(lines[i]);
                ++finished;
            });
        }
        // The drawing thread: frames for all three sounds until every line has played out.
        while (finished.load() < 3) {
            world.Frame({sounds[0], sounds[1], sounds[2]});
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (std::thread &speaker : speakers) {
            speaker.join();
        }
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(lines[i].text);
            EXPECT_TRUE(spoken[i]);
            EXPECT_TRUE(audiotest::SoundSamples(sounds[i]) == alone[i]);
        }
    }
}
