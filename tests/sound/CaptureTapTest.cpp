// The ring between the mixer's render pass and the capture thread: order across the wrap,
// overflow, the wake rule and the tap inside the mixer after the master gain.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ThreadStates.h"
#include "platform/audio/CaptureTap.h"
#include "platform/audio/Mixer.h"

using qorv::platform::CaptureTap;
using qorv::platform::Mixer;
using std::chrono::milliseconds;

namespace {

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

TEST(CaptureTap, AFullRingDropsTheNewestFrames) {
    CaptureTap tap(4, 2);
    tap.Push(Frames(1, 6).data(), 6);
    EXPECT_EQ(tap.Available(), 4u);
    EXPECT_EQ(tap.Dropped(), 2u);
    std::vector<float> out(8);
    ASSERT_EQ(tap.Pop(out.data(), 10), 4u);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[6], 4.0f);
    EXPECT_EQ(tap.Pop(out.data(), 10), 0u);
}

TEST(CaptureTap, WaitHoldsUntilANotificationsWorth) {
    CaptureTap tap(100, 10);
    tap.Push(Frames(0, 9).data(), 9);
    EXPECT_FALSE(tap.Wait(milliseconds(30)));
    tap.Push(Frames(9, 1).data(), 1);
    EXPECT_TRUE(tap.Wait(milliseconds(0)));
}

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
    // Shared with the reader, which a failing wake would leave behind.
    struct Reader {
        CaptureTap tap{100, 10};
        std::promise<bool> woke;
    };
    auto reader = std::make_shared<Reader>();
    std::future<bool> woke = reader->woke.get_future();
    const std::set<std::string> before = qorvtest::ThreadIds();
    std::thread([reader] { reader->woke.set_value(reader->tap.Wait(milliseconds(-1))); }).detach();
    // The end is requested only once the reader sleeps in its wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool waiting = false;
    while (!waiting && std::chrono::steady_clock::now() < deadline) {
        for (const std::string &id : qorvtest::ThreadIds())
            waiting = waiting || (before.count(id) == 0 && qorvtest::ThreadState(id) == 'S');
        std::this_thread::sleep_for(milliseconds(1));
    }
    ASSERT_TRUE(waiting);
    reader->tap.RequestEnd();
    ASSERT_EQ(woke.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(woke.get());
    EXPECT_TRUE(reader->tap.EndRequested());
}

TEST(CaptureTap, TheMixerCopiesItsOutputAfterTheMasterGain) {
    Mixer mixer(8000);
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
    mixer.Render(out.data(), 6); // not copied any more
    ASSERT_EQ(tap.Available(), 6u);
    std::vector<float> copied(12);
    tap.Pop(copied.data(), 6);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(copied[i], 0.25f) << i;
    }
    for (std::size_t i = 8; i < 12; ++i) {
        EXPECT_FLOAT_EQ(copied[i], 0.0f) << i;
    }
}

// The timeline at 1000 frames a second (a frame a millisecond) from the clock's 5000 ms: 40
// frames play at 5000 ms, then 30 more at another time. A lag or lead of up to 20 ms is left
// alone; beyond it a gap stands before the 30 (read as silence), or those that overlap the 40
// are left out.
TEST(CaptureTap, TimedFramesArePlacedOnTheClock) {
    const struct {
        const char *label;
        std::uint64_t secondMs;
        std::uint64_t silence; //!< silent frames read between the 40 and the rest
        std::size_t kept;      //!< of the 30
        float firstKept;
    } cases[] = {
        {"on time", 5040, 0, 30, 100.0f},     {"20 ms late", 5060, 0, 30, 100.0f},
        {"21 ms late", 5061, 21, 30, 100.0f}, {"a stall of half a second", 5540, 500, 30, 100.0f},
        {"20 ms early", 5020, 0, 30, 100.0f}, {"21 ms early", 5019, 0, 9, 121.0f},
        {"with the 40", 5000, 0, 0, 0.0f},    {"before the timeline's start", 4000, 0, 0, 0.0f},
    };
    for (const auto &c : cases) {
        CaptureTap tap(100, 1);
        tap.SetTimeline(5000, 1000);
        tap.Push(Frames(0, 40).data(), 40, 5000);
        tap.Push(Frames(100, 30).data(), 30, c.secondMs);
        std::vector<float> out(140);
        EXPECT_EQ(tap.TakeSilence(), 0u) << c.label;
        // Frames stop short of a gap.
        ASSERT_EQ(tap.Pop(out.data(), 70), c.silence > 0 ? 40u : 40u + c.kept) << c.label;
        EXPECT_EQ(out[78], 39.0f) << c.label;
        std::size_t at = 40;
        if (c.silence > 0) {
            EXPECT_EQ(tap.TakeSilence(), c.silence) << c.label;
            EXPECT_EQ(tap.TakeSilence(), 0u) << c.label;
            ASSERT_EQ(tap.Pop(out.data(), 70), c.kept) << c.label;
            at = 0;
        }
        if (c.kept > 0) {
            EXPECT_EQ(out[at * 2], c.firstKept) << c.label;
            EXPECT_EQ(out[(at + c.kept - 1) * 2], 129.0f) << c.label;
        }
        EXPECT_EQ(tap.Dropped(), 0u) << c.label;
    }
}

TEST(CaptureTap, UntimedFramesAndATapWithoutTimelineJustFollow) {
    CaptureTap timed(100, 1);
    timed.SetTimeline(5000, 1000);
    timed.Push(Frames(0, 10).data(), 10);
    timed.Push(Frames(10, 10).data(), 10); // untimed: no clock, no gap
    CaptureTap plain(100, 1);
    plain.Push(Frames(0, 10).data(), 10, 5000);
    plain.Push(Frames(10, 10).data(), 10, 9000); // no timeline
    for (CaptureTap *tap : {&timed, &plain}) {
        std::vector<float> out(40);
        EXPECT_EQ(tap->TakeSilence(), 0u);
        ASSERT_EQ(tap->Pop(out.data(), 20), 20u);
        EXPECT_EQ(out[38], 19.0f);
    }
}

TEST(CaptureTap, FramesWithoutRoomAreMissingAndTheNextTimedOnesFillTheirPlace) {
    CaptureTap tap(10, 1);
    tap.SetTimeline(0, 1000);
    tap.Push(Frames(0, 40).data(), 40, 0); // 30 find no room
    EXPECT_EQ(tap.Dropped(), 30u);
    std::vector<float> out(80);
    ASSERT_EQ(tap.Pop(out.data(), 40), 10u);
    tap.Push(Frames(100, 5).data(), 5, 40);
    EXPECT_EQ(tap.TakeSilence(), 30u);
    ASSERT_EQ(tap.Pop(out.data(), 40), 5u);
    EXPECT_EQ(out[0], 100.0f);
}

TEST(CaptureTap, FramesThatPlayedBeforeTheRecordingBeganAreLeftOut) {
    // The tap came 25 ms into a push that began at 4975 (1 frame a millisecond): the
    // recording begins with the frame that played at 5000, and a push wholly before it adds
    // nothing.
    CaptureTap tap(100, 1);
    tap.SetTimeline(5000, 1000);
    tap.Push(Frames(0, 20).data(), 20, 4960);
    tap.Push(Frames(100, 40).data(), 40, 4975);
    tap.Push(Frames(200, 10).data(), 10, 5015);
    std::vector<float> out(100);
    EXPECT_EQ(tap.TakeSilence(), 0u);
    ASSERT_EQ(tap.Pop(out.data(), 50), 25u);
    EXPECT_EQ(out[0], 125.0f);
    EXPECT_EQ(out[28], 139.0f);
    EXPECT_EQ(out[30], 200.0f);
    EXPECT_EQ(tap.Dropped(), 0u);
}
