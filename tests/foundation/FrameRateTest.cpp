#include "foundation/FrameRate.h"
#include "FakeClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using qorv::FrameRate;
using qorvtest::FakeClock;

namespace {

// Samples one frame that took milliseconds on the fake clock.
void Frame(FrameRate &meter, std::uint64_t milliseconds) {
    FakeClock::Advance(milliseconds);
    meter.SetFrameRate();
}

} // namespace

TEST(FrameRate, StartsAtTheDefaultFrameTime) {
    FakeClock clock(10000);
    FrameRate meter;
    EXPECT_EQ(62u, meter.GetFrameRate()); // 1 x 1000 / 16
}

TEST(FrameRate, RateOfTheLastTwoIntervals) {
    FakeClock clock(10000);
    FrameRate meter;
    Frame(meter, 20);
    EXPECT_EQ(55u, meter.GetFrameRate()); // [16, 20]: 2000 / 36
    Frame(meter, 25);
    EXPECT_EQ(44u, meter.GetFrameRate()); // [20, 25]: 2000 / 45
    Frame(meter, 40);
    EXPECT_EQ(30u, meter.GetFrameRate()); // [25, 40]: 2000 / 65
}

TEST(FrameRate, SamplesInOneMillisecondCountAsNoTime) {
    FakeClock clock(10000);
    FrameRate meter;
    Frame(meter, 0);
    EXPECT_EQ(125u, meter.GetFrameRate()); // [16, 0]: 2000 / 16
    Frame(meter, 0);
    EXPECT_EQ(2000u, meter.GetFrameRate()); // [0, 0]: a zero sum counts as 1
}

TEST(FrameRate, ClockGoingBackCountsAsNoTime) {
    FakeClock clock(0x1FFFFFFF0ull); // 0xFFFFFFF0 on the 32-bit clock
    FrameRate meter;
    Frame(meter, 0x20);                    // the clock wraps to 0x10
    EXPECT_EQ(125u, meter.GetFrameRate()); // [16, 0]
}

TEST(FrameRate, SampleAfterInitializeMeasuresNothing) {
    FakeClock clock(10000);
    FrameRate meter;
    Frame(meter, 20);
    Frame(meter, 25);
    meter.Initialize();
    EXPECT_EQ(44u, meter.GetFrameRate()); // pending until the next sample
    Frame(meter, 300);                    // restarts instead of measuring 300 ms
    EXPECT_EQ(62u, meter.GetFrameRate());
    Frame(meter, 20);
    EXPECT_EQ(55u, meter.GetFrameRate()); // measured from the restart
}

TEST(FrameRate, LongGapThenRecoveryAfterTwoFrames) {
    FakeClock clock(10000);
    FrameRate meter;
    Frame(meter, 16);
    EXPECT_EQ(62u, meter.GetFrameRate()); // [16, 16]
    Frame(meter, 500);
    EXPECT_EQ(3u, meter.GetFrameRate()); // [16, 500]: 2000 / 516
    Frame(meter, 16);
    EXPECT_EQ(3u, meter.GetFrameRate()); // [500, 16]
    Frame(meter, 16);
    EXPECT_EQ(62u, meter.GetFrameRate()); // [16, 16]
}

TEST(FrameRate, InitializeFromAnotherThreadWhileDrawing) {
    FakeClock clock(10000);
    FrameRate meter;
    Frame(meter, 100);
    std::atomic<bool> drawing{true};
    std::thread starter([&] {
        while (drawing)
            meter.Initialize();
    });
    for (int i = 0; i < 1000; ++i)
        Frame(meter, 16);
    drawing = false;
    starter.join();
    // Whether the last samples restarted or measured, every kept interval is 16 ms.
    EXPECT_EQ(62u, meter.GetFrameRate());
    meter.Initialize();
    Frame(meter, 100);
    EXPECT_EQ(62u, meter.GetFrameRate());
}
