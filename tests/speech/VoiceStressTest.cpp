// Eight voices on one script thread that runs frames: each frame it polls the sounds and every
// voice and reads its mouth level, and now and then a voice speaks (Open JTalk over the fake
// command, SAPI 4 and SAPI 5 over eSpeak NG), stops, or plays a talk file; meanwhile the engines'
// threads synthesise and report, and another thread pumps the output as the device does. Also
// built with -DQORV_TSAN=ON by scripts/test.sh.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "SoundTestSupport.h"
#include "SpeechEngineSupport.h"
#include "SpeechTestSupport.h"
#include "TempDir.h"
#include "sound/Sound.h"
#include "speech/Voice.h"

TEST(VoiceStress, FramesPollEightVoicesWhileTheirEnginesSpeakStopAndPlayTalkFiles) {
    audiotest::FakeOpenJTalk fake; // Japanese: the voices start with the fake's voice
    audiotest::SoundWorld world;
    qorvtest::TempDir files;
    std::string pcm;
    for (int i = 0; i < 8 * 735; ++i) { // 8 frames of a loud square wave
        const int value = (i / 20) % 2 == 0 ? 12000 : -12000;
        pcm.push_back(static_cast<char>(value & 0xFF));
        pcm.push_back(static_cast<char>((value >> 8) & 0xFF));
    }
    const std::string talkFile = files.write(
        "talk.wav",
        audiotest::WaveImage({{"fmt ", audiotest::FmtBody(1, 44100, 16)}, {"data", pcm}}));

    // Three kinds of engine among the eight.
    const char *const types[] = {"", "English (America)", "eSpeak NG English (America)"};
    const int kinds[] = {qorv::E_VOICE_ENGINE_OPENJTALK, qorv::E_VOICE_ENGINE_SAPI4,
                         qorv::E_VOICE_ENGINE_SAPI5};
    std::vector<std::unique_ptr<qorv::Voice>> voices;
    for (int i = 0; i < 8; ++i) {
        voices.push_back(std::make_unique<qorv::Voice>(qorv::QorvObjectArgument()));
        if (i % 3 != 0) {
            ASSERT_TRUE(voices.back()->SetVoice(qorv::VoiceRequest{types[i % 3], 1.0f, 0.75f}));
        }
        ASSERT_EQ(voices.back()->GetSelectedVoiceEngineType(), kinds[i % 3]);
    }

    std::atomic<bool> done{false};
    std::thread output([&] {
        while (!done) {
            world.Output()->Pump(735);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    int speaking = 0, talking = 0, started = 0, files_ = 0;
    float loudest = 0.0f;
    std::thread frames([&] {
        std::mt19937 random(4711);
        std::uniform_int_distribution<int> dice(0, 99);
        for (int frame = 0; frame < 600; ++frame) {
            qorv::Sound::Polling();
            for (std::unique_ptr<qorv::Voice> &voice : voices) {
                voice->Polling();
                loudest = std::max(loudest, voice->GetLevelVoice());
                speaking += voice->GetStatusSpeak() ? 1 : 0;
                talking += voice->GetStatusSpeakfile() ? 1 : 0;
                const int roll = dice(random);
                if (roll < 2) {
                    started += voice->Speak("\xE3\x81\x82 Hello.", 1, 1, 1, 1) ? 1 : 0;
                } else if (roll < 4) {
                    voice->StopVoice();
                } else if (roll < 5) {
                    files_ += voice->Speakfile(talkFile.c_str()) ? 1 : 0;
                } else if (roll < 6) {
                    voice->PauseVoice();
                    voice->ResumeVoice();
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (std::unique_ptr<qorv::Voice> &voice : voices) {
            voice->StopVoice();
        }
    });
    frames.join();
    done = true;
    output.join();
    voices.clear();

    EXPECT_GT(started, 20);
    EXPECT_GT(files_, 10);
    EXPECT_GT(speaking, 0);
    EXPECT_GT(talking, 0);
    EXPECT_GT(loudest, 0.05f);
    EXPECT_TRUE(audiotest::SpeechTemporaryFiles().empty());
    EXPECT_EQ(audiotest::ZombieChildren(), 0);
}
