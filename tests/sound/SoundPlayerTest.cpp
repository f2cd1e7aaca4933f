// Sounds inside a player (NULL driver, the silent output on a fake clock): a sound played with
// a wait holds the script until Polling ends it; a master volume set before any player exists
// silences what the player's sounds play.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "AudioTestSupport.h"
#include "FakeClock.h"
#include "PlayerLogSupport.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "sound/QorvDirectSound.h"
#include "sound/Sound.h"
#include "platform/audio/Mixer.h"
#include "platform/audio/NullOutput.h"
#include "platform/audio/SoundDevice.h"

namespace {

// Runs sounds inside a whole player whose audio goes to a silent output, and checks that a waited
// sound holds the script and that the master volume reaches the device. The fixture installs a
// factory before a player exists; when the output is made, the factory leaves its address in this
// pointer. Advance moves the fake clock and then waits here until the output has consumed the
// matching number of frames, after which Draw lets the player see the new time. The pointer does
// not own the output, so TearDown clears it once the player is gone.
std::atomic<qorv::platform::NullOutput *> g_output{nullptr};

// SetUp prepares the surroundings but creates no player. Each test calls MakePlayer itself, so it
// can set static state such as the master volume first.
class SoundInPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied because the pointer from getenv may not survive the unsetenv below.
        // Without DISPLAY there is no X server for the player to open a window on.
        const char *display = std::getenv("DISPLAY");
        if (display != nullptr) {
            savedDisplay_ = display;
            hadDisplay_ = true;
        }
        unsetenv("DISPLAY");
        // Has to be installed before MakePlayer, or the player's sound device would be built with
        // its usual output.
        qorv::platform::SoundDevice::SetOutputFactoryForTesting([]() {
            auto output = std::make_unique<qorv::platform::NullOutput>(44100);
            // Taken before the move, while output still holds the object. Ownership then passes to
            // the caller of the factory.
            g_output = output.get();
            return std::unique_ptr<qorv::platform::AudioOutput>(std::move(output));
        });
        ASSERT_TRUE(folder_.Enter("english"));
    }
    void MakePlayer() {
        player_.reset(qorv::createQorvplayer(160, 120, false));
        access_.reset(new qorv::QorvPlayerTestAccess(*player_));
        ASSERT_TRUE(access_->CanVideoEngineBeUsed());
        // Shows that the factory has run; Advance relies on this pointer.
        ASSERT_NE(g_output.load(), nullptr);
    }
    void TearDown() override {
        // The access object refers to the player, so it goes first. The factory and the pointer
        // are cleared after the player, which may use the output until its end.
        access_.reset();
        player_.reset();
        qorv::platform::SoundDevice::SetOutputFactoryForTesting(nullptr);
        g_output = nullptr;
        // The master volume is static and outlives the player. Without this, the muted volume of
        // one test would silence the next.
        qorv::Sound::SetMasterVolume(100, 0, 100, false);
        // The separate flag tells a variable that was empty from one that was not set, so the
        // environment ends as it began.
        if (hadDisplay_) {
            setenv("DISPLAY", savedDisplay_.c_str(), 1);
        }
    }
    // The caption lines give the line number something to move through, so a held script can be
    // told from a running one.
    bool Play(int lines) {
        std::wstring text = L"//! QORV Version 3.0\n";
        for (int i = 0; i < lines; ++i) {
            text += L"captionout()\n";
        }
        return player_->playScript(&text[0], nullptr, false);
    }
    // Lets the silent output catch up with the clock.
    void Advance(std::uint64_t ms) {
        clock_.Advance(ms);
        elapsed_ += ms;
        // The target is the total since the start, not the last step, so rounding does not add up:
        // 50 ms is 2205 frames and 250 ms is 11025. The time limit turns a stalled output into a
        // failure.
        ASSERT_TRUE(
            g_output.load()->WaitForFrames(elapsed_ * 44100 / 1000, std::chrono::seconds(10)));
    }

    qorvtest::FakeClock clock_{1000};
    // Milliseconds advanced by this fixture, counted from 0 and not from the clock's own start of
    // 1000, because the output counts its frames from 0 too.
    std::uint64_t elapsed_ = 0;
    playertest::FixtureFolder folder_;
    std::unique_ptr<qorv::QorvPlayer> player_;
    std::unique_ptr<qorv::QorvPlayerTestAccess> access_;
    std::string savedDisplay_;
    bool hadDisplay_ = false;
};

} // namespace

// Half a second of sound against a script of eight lines. Five steps of 50 ms reach 250 ms, where
// the line number must still stand; 400 ms more reach 650 ms, past the end at 500 ms.
TEST_F(SoundInPlayer, AWaitedPlayHoldsTheScriptUntilTheSoundEnds) {
    MakePlayer();
    ASSERT_TRUE(Play(8));
    player_->Draw();
    qorv::Sound *sound = access_->AddSound();
    std::vector<unsigned char> pcm = audiotest::Pcm16(std::vector<int>(22050, 3000)); // 0.5 s
    ASSERT_TRUE(sound->Open(pcm.data(), static_cast<qorv::uINT32>(pcm.size()), 44100, 16, 1));
    ASSERT_TRUE(sound->Play(0, 0, 1, false));
    sound->SetPlayAsync(true);
    // The line in progress ends; the next one waits.
    player_->Draw();
    // Read after the Draw that finishes the line in progress. Read any earlier, it could still
    // move on although the wait works.
    const std::int32_t held = player_->getLinenumber();
    for (int i = 0; i < 5; ++i) {
        Advance(50);
        player_->Draw();
    }
    EXPECT_TRUE(sound->IsPlaying());
    EXPECT_EQ(player_->getLinenumber(), held);
    Advance(400);    // past the end
    player_->Draw(); // Polling sees the end and clears the wait
    EXPECT_FALSE(sound->IsPlaying());
    EXPECT_FALSE(sound->IsWaitingStatePlay());
    player_->Draw();
    player_->Draw();
    // Asks only that the script moved on, not by how many lines, since that depends on how much
    // one Draw runs.
    EXPECT_GT(player_->getLinenumber(), held);
}

// The master volume can be set with no device, and a device created later has to take it over. A
// muted 0 of 0..100 is -10000, the lowest volume in hundredths of a decibel.
TEST_F(SoundInPlayer, AMasterVolumeSetBeforeThePlayerSilencesTheMix) {
    ASSERT_TRUE(qorv::QorvPlayer::setVolume(0, 0, 100, true));
    MakePlayer();
    ASSERT_TRUE(Play(4));
    qorv::Sound *sound = access_->AddSound();
    std::vector<unsigned char> pcm = audiotest::Pcm16(std::vector<int>(44100, 8000));
    ASSERT_TRUE(sound->Open(pcm.data(), static_cast<qorv::uINT32>(pcm.size()), 44100, 16, 1));
    ASSERT_TRUE(sound->Play(0, 0, 1, false));
    // The device picks up the master volume during a frame, so one Draw has to come before the
    // check.
    player_->Draw();
    qorv::QorvDirectSound *device = qorv::Sound::GetSoundController();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetMasterVolume(), -10000);
}
