// Players made and deleted one after another in one process, as a long-running host remakes
// them: each delete gives back what its player made (device, GL driver, X connection, speech
// threads), so threads, descriptors and memory stay where they were after the first player.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <malloc.h>
#include <string>
#include <thread>

#include "AddressChecked.h"
#include "BinDir.h"
#include "PlayerLogSupport.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "X11HostWindow.h"
#include "XvfbServer.h"

namespace {

using playertest::CountContaining;

int g_token; // any non-null module instance token

//! What the process holds at one moment.
struct Usage {
    int threads = 0;
    int descriptors = 0;
    long residentKb = 0;
};

int CountEntries(const char *folder) {
    DIR *dir = opendir(folder);
    if (dir == nullptr) {
        return -1;
    }
    int count = 0;
    while (const dirent *entry = readdir(dir)) {
        if (entry->d_name[0] != '.') {
            ++count;
        }
    }
    closedir(dir);
    return count;
}

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

Usage Measure() {
    // What the allocator keeps for reuse is not what a player holds: handed back first.
    malloc_trim(0);
    Usage usage;
    usage.threads = CountEntries("/proc/self/task");
    // The listing's own descriptor is open while it counts.
    usage.descriptors = CountEntries("/proc/self/fd") - 1;
    usage.residentKb = ResidentKb();
    return usage;
}

//! The usage once the threads that a delete ended have left (a thread that is told to stop
//! takes a moment to go); the deadline only ends a hung run.
Usage MeasureSettled(int threadsExpected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    Usage usage = Measure();
    while (usage.threads > threadsExpected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        usage = Measure();
    }
    return usage;
}


// Two cast characters that speak, one through each kind of speech engine the configuration
// names: the player makes its device, driver, voices and their speaking and reaper threads.
const wchar_t kScript[] =
    L"//! QORV Version 3.0, encoding = \"utf-8\"\n"
    L"character:openmodel(model=sep30, filename=samples/characters/sep30/char.bm)\n"
    L"character:casting(name=A, model=sep30)\n"
    L"character:casting(name=B, model=sep30)\n"
    L"character:setvoice(name=A, voicetype=man_en)\n"
    L"character:setvoice(name=B, voicetype=man_ja)\n"
    L"camera:position(name=cam, x=0, y=1.4, z=3, rx=5, ry=0, vangle=45)\n"
    L"character:talk(name=A, text=\"Hello.\")\n"
    L"character:talk(name=B, text=\"\u3053\u3093\u306B\u3061\u306F\u3002\")\n";
const int kSecondTalkLine = 8;

std::string Config(int driverType) {
    return "<?xml version=\"1.0\"?><VynCoreConfig>"
           "<Item name=\"DriverType\" type=\"int\">" +
           std::to_string(driverType) +
           "</Item>"
           "<Item name=\"Language\" type=\"char\">English</Item>"
           "<Item name=\"VSync\" type=\"bool\">false</Item>"
           "<Group name=\"Log\"><Item name=\"LogLevel\" type=\"int\">2</Item></Group>"
           "<Group name=\"OpenJTalk\">"
           "<Item name=\"Command\" type=\"path\">/usr/bin/open_jtalk</Item>"
           "<Item name=\"Dictionary\" type=\"path\">/var/lib/mecab/dic/open-jtalk/naist-jdic</Item>"
           "<Item name=\"VoiceFile\" type=\"path\">" +
           qorvtest::BinDir() +
           "/voice/default.htsvoice</Item></Group>"
           "<Group name=\"Voice\"><Group name=\"man_en\">"
           "<Item name=\"engineName\" type=\"char\">sapi5</Item>"
           "<Item name=\"voiceName\" type=\"char\">eSpeak NG English (America)</Item>"
           "<Item name=\"adjustLevel\" type=\"float\">1.0</Item>"
           "<Item name=\"adjustLpf\" type=\"float\">0.75</Item></Group>"
           "<Group name=\"man_ja\">"
           "<Item name=\"engineName\" type=\"char\">openjtalk</Item>"
           "<Item name=\"voiceName\" type=\"char\">OpenJTalk1</Item>"
           "<Item name=\"adjustLevel\" type=\"float\">1.0</Item>"
           "<Item name=\"adjustLpf\" type=\"float\">0.5</Item></Group>"
           "</Group></VynCoreConfig>";
}

//! One host's whole use of a player: made in the host window, the script played from a
//! drawing thread framed by the drawing-thread calls, the player deleted. Played to its end,
//! or closed while the second character is still speaking.
void PlayOnce(const playertest::X11HostWindow &host, int round, bool toTheEnd) {
    qorv::QorvPlayer *player = qorv::createQorvplayerEx(host.window(), &g_token, 320, 240, false);
    ASSERT_NE(player, nullptr) << "round " << round;
    ASSERT_TRUE(qorv::QorvPlayerTestAccess(*player).CanVideoEngineBeUsed()) << "round " << round;
    std::wstring script = kScript;
    ASSERT_TRUE(player->playScript(&script[0], nullptr, false)) << "round " << round;
    bool reached = false;
    std::thread drawing([&] {
        player->DrawThreadStart();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int after = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            // A frame every 10 ms, as a host's timer draws: drawn flat out, the software GL
            // driver's threads kept every core busy for the whole test (what is measured here is
            // what the players leave, not how fast they draw).
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            player->Draw();
            if (toTheEnd ? player->didPlayEnd()
                         : player->getLinenumber() >= kSecondTalkLine && ++after > 5) {
                reached = true;
                break;
            }
        }
        player->DrawThreadEnd();
    });
    drawing.join();
    EXPECT_TRUE(reached) << "round " << round;
    player->stop();
    qorv::deleteQorvplayer(player);
}

//! Players made, played and deleted `rounds` times in one host window with the driver of that
//! type: after the last, threads and descriptors are those after the first, and resident memory
//! within the margin below.
void PlayRounds(int driverType, int rounds) {
    qorvtest::XvfbServer xvfb({"-screen", "0", "1024x768x24"});
    ASSERT_TRUE(xvfb.ok()) << xvfb.error();
    playertest::FixtureFolder folder;
    ASSERT_TRUE(folder.Enter("opengl"));
    folder.dir().write("VynConfig.xml", Config(driverType));
    playertest::X11HostWindow host(400, 300);
    ASSERT_TRUE(host.ok());

    const Usage before = Measure();
    PlayOnce(host, 1, true);
    const Usage first = MeasureSettled(before.threads);
    for (int round = 2; round <= rounds; ++round) {
        PlayOnce(host, round, round % 2 == 1);
        const Usage now = Measure();
        std::fprintf(stderr, "round %d: threads %d, descriptors %d, resident %ld kB\n", round,
                     now.threads, now.descriptors, now.residentKb);
    }
    const Usage last = MeasureSettled(first.threads);
    EXPECT_EQ(last.threads, first.threads);
    EXPECT_EQ(last.descriptors, first.descriptors);
    // A player that kept its OpenGL device kept about 0.9 MB here (17 MB for nineteen), besides
    // its X connection and the driver's 17 threads. What stays after the allocator's free memory
    // went back is its fragments, measured at about 2 MB for nineteen players: 4 MB is twice
    // that, under a quarter of nineteen kept devices. The address checker holds freed memory
    // back for a while and has an allocator of its own: there its leak check at exit stands in
    // for this measure.
#if !QORV_ADDRESS_CHECKED
    EXPECT_LE(last.residentKb, first.residentKb + 4 * 1024)
        << "first " << first.residentKb << " kB, last " << last.residentKb << " kB";
#endif
    const auto lines = folder.LogLines();
    EXPECT_EQ(CountContaining(lines, "Deleting Vyn core engine."), 1); // the log restarts
    EXPECT_EQ(CountContaining(lines, "[ERROR  ]"), 0);
    EXPECT_EQ(CountContaining(lines, "[WARNING]"), 0);
}

TEST(PlayerRelease, TwentyOpenGlPlayersLeaveWhatTheFirstLeft) {
    PlayRounds(5, 20);
}

// The software renderer names no X connection of its own; it is closed all the same.
TEST(PlayerRelease, SoftwareRendererPlayersLeaveWhatTheFirstLeft) {
    PlayRounds(2, 6);
}

} // namespace
