#include "foundation/QorvTimer.h"
#include "FakeClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using qorv::QorvTimer;
using qorv::uINT32;
using qorvtest::FakeClock;

namespace {

// Every test starts with an empty pause list on a clock at 0 and leaves none behind.
class Stopwatch : public ::testing::Test {
protected:
    void SetUp() override { QorvTimer::ClearTimer(); }
    void TearDown() override { QorvTimer::ClearTimer(); }

    FakeClock clock_;
};

// A closed pause from one clock reading to another.
void PauseBetween(std::uint64_t from, std::uint64_t to) {
    FakeClock::Set(from);
    QorvTimer::SetPause();
    FakeClock::Set(to);
    QorvTimer::SetResume();
}

struct OverlapCase {
    uINT32 start, end, pauseStart, pauseEnd, expected;
};

} // namespace

TEST_F(Stopwatch, PauseIsLeftOutOfTheReading) {
    QorvTimer timer;
    PauseBetween(1000, 3000);
    FakeClock::Set(5000);
    EXPECT_EQ(3.0f, timer.GetTime());
}

TEST_F(Stopwatch, ReadingStandsStillDuringAPauseAndGoesOnAfter) {
    QorvTimer timer;
    FakeClock::Set(1000);
    EXPECT_EQ(1.0f, timer.GetTime());
    QorvTimer::SetPause();
    FakeClock::Set(1500);
    EXPECT_EQ(1.0f, timer.GetTime());
    FakeClock::Set(2750);
    EXPECT_EQ(1.0f, timer.GetTime());
    QorvTimer::SetResume();
    EXPECT_EQ(1.0f, timer.GetTime());
    FakeClock::Set(3250);
    EXPECT_EQ(1.5f, timer.GetTime());
}

TEST_F(Stopwatch, StartedOrResetDuringAPauseCountsFromTheResume) {
    QorvTimer reset;
    FakeClock::Set(1000);
    QorvTimer::SetPause();
    FakeClock::Set(2000);
    reset.Reset();
    QorvTimer made; // started during the pause
    FakeClock::Set(2500);
    EXPECT_EQ(0.0f, reset.GetTime());
    EXPECT_EQ(0.0f, made.GetTime());
    FakeClock::Set(3000);
    QorvTimer::SetResume();
    FakeClock::Set(3250);
    EXPECT_EQ(0.25f, reset.GetTime());
    EXPECT_EQ(0.25f, made.GetTime());
}

TEST_F(Stopwatch, PauseAndResumeInOneMillisecondLeaveNoInterval) {
    QorvTimer timer;
    FakeClock::Set(1000);
    QorvTimer::SetPause();
    QorvTimer::SetResume();
    // An interval {1000, 1000} left behind would read as a pause still in force.
    FakeClock::Set(2000);
    EXPECT_EQ(2.0f, timer.GetTime());
    EXPECT_EQ(2000u, QorvTimer::GetEffectiveTime(0, 2000));
    EXPECT_EQ(1000u, QorvTimer::GetEffectiveTime(1000, 2000));
    // Later pauses work as before.
    QorvTimer::SetPause();
    FakeClock::Set(2500);
    QorvTimer::SetResume();
    FakeClock::Set(3000);
    EXPECT_EQ(2.5f, timer.GetTime());
}

TEST_F(Stopwatch, SecondPauseAndResumeWithoutPauseChangeNothing) {
    QorvTimer timer;
    FakeClock::Set(500);
    QorvTimer::SetResume(); // not paused
    FakeClock::Set(1000);
    EXPECT_EQ(1.0f, timer.GetTime());
    QorvTimer::SetPause();
    FakeClock::Set(1500);
    QorvTimer::SetPause(); // already paused: no second interval
    FakeClock::Set(2000);
    QorvTimer::SetResume();
    FakeClock::Set(3000);
    EXPECT_EQ(2.0f, timer.GetTime());
    QorvTimer::SetResume(); // not paused any more
    FakeClock::Set(4000);
    EXPECT_EQ(3.0f, timer.GetTime());
}

TEST_F(Stopwatch, ClearTimerDuringAPauseCountsThePausedTime) {
    QorvTimer timer;
    FakeClock::Set(1000);
    QorvTimer::SetPause();
    FakeClock::Set(2000);
    EXPECT_EQ(1.0f, timer.GetTime());
    QorvTimer::ClearTimer();
    EXPECT_EQ(2.0f, timer.GetTime());
    FakeClock::Set(3000);
    EXPECT_EQ(3.0f, timer.GetTime());
    QorvTimer::SetResume(); // the pause has ended already
    FakeClock::Set(4000);
    EXPECT_EQ(4.0f, timer.GetTime());
}

TEST_F(Stopwatch, SpanAcrossTheClockWrapIgnoresPauses) {
    PauseBetween(1000, 3000);
    FakeClock::Set(0xFFFFF000u);
    QorvTimer timer;
    FakeClock::Set(0x100000800ull); // reads 0x00000800 on the 32-bit clock
    EXPECT_EQ(0x800u, QorvTimer::GetTickMilliSecond());
    EXPECT_EQ(6.144f, timer.GetTime());
    EXPECT_EQ(6144u, QorvTimer::GetEffectiveTime(0xFFFFF000u, 0x800u));
}

TEST_F(Stopwatch, CopyKeepsTheStart) {
    QorvTimer first;
    FakeClock::Set(1000);
    QorvTimer second;
    second = first;
    FakeClock::Set(1750);
    EXPECT_EQ(1.75f, second.GetTime());
    QorvTimer copy(second);
    EXPECT_EQ(1.75f, copy.GetTime());
}

TEST_F(Stopwatch, OverlapOfSpanAndPause) {
    const OverlapCase cases[] = {
        {0, 5000, 1000, 3000, 2000},                       // pause inside the span
        {2000, 5000, 1000, 3000, 1000},                    // span starts in the pause
        {0, 2000, 1000, 3000, 1000},                       // span ends in the pause
        {1000, 3000, 1000, 3000, 2000},                    // the same interval
        {0, 500, 1000, 3000, 0},                           // pause after the span
        {4000, 5000, 1000, 3000, 0},                       // pause before the span
        {3000, 5000, 1000, 3000, 0},                       // touching at one point
        {0, 5000, 1000, 1000, 4000},                       // pause in force runs to the span's end
        {2000, 5000, 1000, 1000, 3000},                    // ... also when it began before the span
        {0, 1000, 1000, 1000, 0},                          // ... and began at the span's end
        {0, 900, 1000, 1000, 0},                           // ... or after it
        {5000, 100, 1000, 3000, 0},                        // span across the wrap
        {0xFFFFF000u, 0x800, 0xFFFFF800u, 0xFFFFF900u, 0}, // ... even with a pause inside
        {0, 5000, 3000, 1000, 0},                          // pause ending before its start
    };
    for (const OverlapCase &c : cases) {
        EXPECT_EQ(c.expected, QorvTimer::GetTimeOverlap(c.start, c.end, c.pauseStart, c.pauseEnd))
            << "span [" << c.start << ", " << c.end << "] pause [" << c.pauseStart << ", "
            << c.pauseEnd << "]";
    }
}

TEST_F(Stopwatch, EffectiveTimeSubtractsEveryInterval) {
    PauseBetween(1000, 2000);
    PauseBetween(3000, 3500);
    EXPECT_EQ(3500u, QorvTimer::GetEffectiveTime(0, 5000));
    EXPECT_EQ(1000u, QorvTimer::GetEffectiveTime(1500, 3200)); // 1700 - 500 - 200
    EXPECT_EQ(0u, QorvTimer::GetEffectiveTime(1200, 1800));
}

TEST_F(Stopwatch, ReadingsNeverGoBackWhilePauseAndPlayComeFromAnotherThread) {
    QorvTimer timer;
    std::atomic<bool> done{false};
    std::thread player([&] {
        for (int i = 0; i < 2000; ++i) {
            FakeClock::Advance(3);
            QorvTimer::SetPause();
            FakeClock::Advance(2);
            QorvTimer::SetResume();
        }
        done = true;
    });
    float previous = 0.0f;
    bool monotonic = true;
    while (!done) {
        const float now = timer.GetTime();
        monotonic = monotonic && now >= previous;
        previous = now;
    }
    player.join();
    EXPECT_TRUE(monotonic);
    EXPECT_EQ(6.0f, timer.GetTime()); // 2000 x 3 ms of play
}
