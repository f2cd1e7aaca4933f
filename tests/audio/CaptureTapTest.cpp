// The ring between the mixer's render pass and the capture thread: order across the wrap,
// overflow, the wake rule and the tap inside the mixer after the master gain.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/audio/CaptureTap.h"
#include "platform/audio/Mixer.h"

using qorv::platform::CaptureTap;
using qorv::platform::Mixer;
using std::chrono::milliseconds;

namespace {

// Interleaved stereo with the right channel negated: Frames(5, 2) is 5, -5, 6, -6. A lost frame or
// swapped channels therefore show up in the values.
std::vector<float> Frames(float first, std::size_t count) {
    std::vector<float> out;
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(first + static_cast<float>(i));
        out.push_back(-(first + static_cast<float>(i)));
    }
    return out;
}

} // namespace

TEST(CaptureTap, FramesComeOutInOrderAcrossTheWrap) {
    CaptureTap tap(8, 4);
    std::vector<float> out(16);
    tap.Push(Frames(0, 6).data(), 6);
    // Leaves one frame, number 5, in the ring of eight, so the next seven fill it exactly and none
    // is dropped.
    ASSERT_EQ(tap.Pop(out.data(), 5), 5u);
    tap.Push(Frames(6, 7).data(), 7); // wraps at the eighth frame
    ASSERT_EQ(tap.Available(), 8u);
    ASSERT_EQ(tap.Pop(out.data(), 8), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(out[i * 2], 5.0f + static_cast<float>(i)) << i;
        EXPECT_EQ(out[i * 2 + 1], -(5.0f + static_cast<float>(i))) << i;
    }
    EXPECT_EQ(tap.Dropped(), 0u);
}

// Frames 1 to 4 stay and 5 and 6 are lost, so what a reader already has waiting is never
// overwritten.
TEST(CaptureTap, AFullRingDropsTheNewestFrames) {
    CaptureTap tap(4, 2);
    tap.Push(Frames(1, 6).data(), 6);
    EXPECT_EQ(tap.Available(), 4u);
    EXPECT_EQ(tap.Dropped(), 2u);
    std::vector<float> out(8);
    // Asks for more than the buffer holds; this works because Pop writes no more than the four
    // frames available.
    ASSERT_EQ(tap.Pop(out.data(), 10), 4u);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[6], 4.0f);
    EXPECT_EQ(tap.Pop(out.data(), 10), 0u);
}

TEST(CaptureTap, WaitHoldsUntilANotificationsWorth) {
    CaptureTap tap(100, 10);
    tap.Push(Frames(0, 9).data(), 9);
    // Nine frames are one short of the ten that wake a reader, so the wait runs into its timeout.
    EXPECT_FALSE(tap.Wait(milliseconds(30)));
    tap.Push(Frames(9, 1).data(), 1);
    EXPECT_TRUE(tap.Wait(milliseconds(0)));
}

// Once feeding has stopped, the ten-frame threshold no longer applies: three frames are enough to
// wake the reader, so a short tail is not left behind. An empty ring still times out.
TEST(CaptureTap, AStoppedFeedWakesOnlyWhileFramesAreLeft) {
    CaptureTap tap(100, 10);
    tap.StopFeeding();
    EXPECT_FALSE(tap.Wait(milliseconds(20)));
    tap.Push(Frames(0, 3).data(), 3);
    EXPECT_TRUE(tap.Wait(milliseconds(0)));
    std::vector<float> out(6);
    tap.Pop(out.data(), 3);
    EXPECT_FALSE(tap.Wait(milliseconds(20)));
}

TEST(CaptureTap, TheEndRequestWakesAWaitingReader) {
    CaptureTap tap(100, 10);
    std::thread ender([&] {
        std::this_thread::sleep_for(milliseconds(30));
        tap.RequestEnd();
    });
    const auto before = std::chrono::steady_clock::now();
    // The ring stays empty, so only the end request, about 30 ms later, can make this true.
    EXPECT_TRUE(tap.Wait(milliseconds(-1)));
    EXPECT_LT(std::chrono::steady_clock::now() - before, milliseconds(1000));
    EXPECT_TRUE(tap.EndRequested());
    // Needed before the thread object goes out of scope, as destroying a joinable thread ends the
    // process.
    ender.join();
}

TEST(CaptureTap, TheMixerCopiesItsOutputAfterTheMasterGain) {
    Mixer mixer(8000);
    // Four mono samples of 0x4000, little-endian: 16384 / 32768 is 0.5, and the master gain of 0.5
    // makes 0.25 on both output channels.
    std::vector<std::uint8_t> pcm = {0x00, 0x40, 0x00, 0x40, 0x00, 0x40, 0x00, 0x40}; // 16384
    const int voice =
        mixer.AddVoice(pcm.data(), static_cast<std::uint32_t>(pcm.size()), 8000, 16, 1);
    ASSERT_GE(voice, 0);
    mixer.Play(voice);
    mixer.SetMasterGain(0.5f);
    CaptureTap tap(16, 4);
    mixer.SetCaptureTap(&tap);
    std::vector<float> out(12);
    mixer.Render(out.data(), 6);
    mixer.SetCaptureTap(nullptr);
    // The ring has room for these six frames too, so a tap still attached would raise the count to
    // 12.
    mixer.Render(out.data(), 6); // not copied any more
    ASSERT_EQ(tap.Available(), 6u);
    std::vector<float> copied(12);
    tap.Pop(copied.data(), 6);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(copied[i], 0.25f) << i;
    }
    // The voice's four frames are used up, and the last two of the six rendered are copied as
    // silence.
    for (std::size_t i = 8; i < 12; ++i) {
        EXPECT_FLOAT_EQ(copied[i], 0.0f) << i;
    }
}
