// The capture under threads: the render pass pumps the mix while captures start and end and the
// status is polled (run under ThreadSanitizer by scripts/test.sh).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "AudioTestSupport.h"
#include "sound/QorvDirectSound.h"

using qorv::QorvDirectSound;
using qorv::uINT32;

// The log capture and the seam stand before GetInstance, so the device's output is a pumped one
// and its log lines land in the captured folder.
TEST(CaptureStress, RenderCaptureAndStatusRunTogether) {
    audiotest::LogCapture log;
    audiotest::ManualDeviceSeam seam;
    qorvtest::TempDir work;
    QorvDirectSound *device = QorvDirectSound::GetInstance();
    ASSERT_NE(seam.Output(), nullptr);
    std::atomic<bool> done{false};
    std::thread render([&] {
        while (!done) {
            seam.Output()->Pump(441);
            std::this_thread::yield();
        }
    });
    std::thread poll([&] {
        uINT32 elapsed = 0;
        uINT32 state = 0;
        while (!done) {
            device->getCaptureStatus(&elapsed, &state);
            EXPECT_LE(state, 2u);
        }
    });
    std::wstring folder(work.path().begin(), work.path().end());
    // Twenty short captures of 5 to 11 ms each. Even rounds pass no request flag; odd ones pass
    // true, or false when i divides by 3, as at 3, 9 and 15.
    for (int i = 0; i < 20; ++i) {
        bool request = (i % 3) != 0;
        ASSERT_EQ(device->startCapture(&folder[0], nullptr, (i % 2) != 0 ? &request : nullptr), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + i % 7));
        ASSERT_EQ(device->endCapture(), 0);
    }
    // Both threads use the device or its output, so they are joined before DeleteInstance.
    done = true;
    render.join();
    poll.join();
    QorvDirectSound::DeleteInstance();
    EXPECT_EQ(log.Count("[ERROR]"), 0);
}
