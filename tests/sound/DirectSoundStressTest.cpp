// Threads hand out, load and free numbers, play, poll and read levels while the output pumps
// the mix; run under ThreadSanitizer by scripts/test.sh.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "AudioTestSupport.h"
#include "sound/QorvDirectSound.h"

using qorv::QorvDirectSound;
using qorv::uCHAR8;
using qorv::uINT32;

// Three kinds of thread share one device for 1.5 seconds: three that load and play, one that polls
// and one that pumps. The pollers' findings go into atomic counters, checked after the joins, so a
// bad value does not stop the run.
TEST(DirectSoundStress, NumbersPlaysAndThePumpRunTogether) {
    audiotest::ManualDeviceSeam seam;
    QorvDirectSound *device = QorvDirectSound::GetInstance();
    ASSERT_NE(seam.Output(), nullptr);
    const auto tone = audiotest::Pcm16(std::vector<int>(4000, 3000));
    std::atomic<bool> stop{false};
    std::atomic<int> loads{0};
    std::atomic<int> badStatus{0};
    std::atomic<int> badLevel{0};
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);

    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&, t]() {
            std::vector<uINT32> mine;
            int round = 0;
            while (!stop) {
                const uINT32 num = device->GetUsefulSecondaryBuffer();
                // Each thread has its own rate (22050, 23050 or 24050), and rounds alternate
                // between mono and stereo, so a reused number can come back with another format.
                if (device->LoadPcmData(num, const_cast<uCHAR8 *>(tone.data()),
                                        static_cast<uINT32>(tone.size()), 22050 + 1000 * t, 16,
                                        1 + (round % 2))) {
                    ++loads;
                }
                device->SetVolume(num, -100 * (round % 50));
                // Offsets run from 0 to 396 in steps of 4, the size of one 16-bit stereo frame.
                device->Play(num, static_cast<qorv::uLONG32>(round % 100) * 4);
                mine.push_back(num);
                // The seventh number pushes out the oldest, so a thread keeps at most six between
                // rounds while numbers keep going back for reuse.
                if (mine.size() > 6) {
                    device->NotUseSecondaryBuffer(mine.front());
                    mine.erase(mine.begin());
                }
                ++round;
            }
            // Hands back what the thread still holds once the loop ends.
            for (uINT32 num : mine) {
                device->NotUseSecondaryBuffer(num);
            }
        });
    }
    threads.emplace_back([&]() {
        while (!stop) {
            const uINT32 count = device->GetMaxNumberOfBuffer();
            // Sweeps every number below the count, including ones the loading threads are filling
            // or freeing at that moment.
            for (uINT32 num = 0; num < count; ++num) {
                const int status = device->GetPlayStatus(num);
                if (status < 0 || status > 2) {
                    ++badStatus;
                }
                if (device->GetSignalLevel(num) < 0) {
                    ++badLevel;
                }
                if (status == 0 && num % 3 == 0) {
                    device->Pause(num);
                    device->Resume(num);
                }
                device->GetPosition(num);
            }
            // Stays between 0 and -900: a count of 23 gives -300.
            device->SetMasterVolume(-(static_cast<int>(count) % 10) * 100);
        }
    });
    threads.emplace_back([&]() {
        while (!stop) {
            seam.Output()->Pump(512);
        }
    });
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop = true;
    for (std::thread &thread : threads) {
        thread.join();
    }
    // Guards against a run that passes because hardly anything was loaded.
    EXPECT_GT(loads.load(), 10);
    EXPECT_EQ(badStatus.load(), 0);
    EXPECT_EQ(badLevel.load(), 0);
    // Comes after the joins, since the threads use the device and its output to the end.
    QorvDirectSound::DeleteInstance();
}
