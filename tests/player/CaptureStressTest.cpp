// Captures started on the host's thread, drawn and stopped on a drawing thread, cancelled from
// the panel now and then, while another thread polls the capture status: 20 rounds on the NULL
// driver. Also built with -DQORV_TSAN=ON; a watchdog fails a hang.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "CaptureTestSupport.h"
#include "PlayerLogSupport.h"
#include "ProgressWatchdog.h"
#include "QorvPlayer.h"
#include "TempDir.h"

namespace {

using qorv::QorvPlayer;

TEST(CaptureStress, CapturesStoppedFromTheDrawingThreadWhileTheStatusIsPolled) {
    const char *display = std::getenv("DISPLAY");
    const std::string savedDisplay = display != nullptr ? display : "";
    unsetenv("DISPLAY");
    playertest::FixtureFolder folder;
    ASSERT_TRUE(folder.Enter("english"));
    qorvtest::TempDir work;
    qorvtest::TempDir out;
    playertest::ScriptedDialogs dialogs;
    std::unique_ptr<QorvPlayer> player(qorv::createQorvplayer(160, 120, false));

    // A hang fails the test: no round ends for 120 s. A slow round (a loaded machine, an
    // instrumented build) does not.
    std::atomic<std::uint64_t> rounds{0};
    playertest::ProgressWatchdog watchdog("CaptureStress", rounds, std::chrono::seconds(120));
    std::atomic<bool> polling{true};
    std::atomic<int> polls{0};
    std::thread poller([&] {
        while (polling) {
            QorvPlayer::QORVPLAYERCAPTURESTATUS status = {};
            status.size = 24;
            player->getCaptureStatus(&status);
            player->didPlayEnd();
            ++polls;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // Stopped on every way out, a failed assertion's too: a thread left running would end the
    // whole program instead of failing this test.
    struct StopPoller {
        std::atomic<bool> &polling;
        std::thread &thread;
        ~StopPoller() {
            polling = false;
            if (thread.joinable()) {
                thread.join();
            }
        }
    } stopPoller{polling, poller};

    const std::wstring work16(work.path().begin(), work.path().end());
    const std::wstring out16(out.path().begin(), out.path().end());
    for (int round = 0; round < 20; ++round) {
        if (round % 2 == 0) {
            player->setCaptureParameter(work16.c_str(), out16.c_str(), L"stress.wmv", 1, 3, 1, 1, 1,
                                        1, false);
        }
        player->setCaptureOptions(round % 3 == 0);
        std::wstring text =
            L"//! QORV Version 3.0\ncaptionout()\ncapture()\ncaptionout()\ncaptionout()\n";
        for (int i = 0; i < 40; ++i) {
            text += L"cgenv:bgcolor(r=0.5, g=0.5, b=0.5)\n";
        }
        ASSERT_TRUE(player->playScript(&text[0], nullptr, true)) << round;
        std::atomic<bool> drawn{false};
        std::thread drawing([&] {
            player->DrawThreadStart();
            for (int i = 0; i < 30; ++i) {
                player->Draw();
                if (i == 10) {
                    drawn = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            player->stop();
            player->DrawThreadEnd();
        });
        while (!drawn) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (round % 4 == 1) {
            dialogs.Choose(2); // the panel's cancel, from this (the UI) thread
        }
        drawing.join();
        ++rounds;
    }
    polling = false;
    poller.join();
    watchdog.Done();
    EXPECT_GT(polls, 0);
    EXPECT_EQ(dialogs.settingsAsked, 10);
    // Each stop hides the panel: the drawing thread's in every round, and the cancel's own in
    // the five rounds that press it, unless it came while the other stop ran (one stop then).
    EXPECT_GE(dialogs.hidden, 20);
    EXPECT_LE(dialogs.hidden, 25);
    player.reset();
    EXPECT_EQ(dialogs.closed, 1);
    if (display != nullptr) {
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    }
}

} // namespace
