// Ends during a big mesh read: a player on the NULL driver plays a script whose line opens the
// OBJ file given, and `COUNT` times, MS milliseconds into the read, the host ends it: "stop"
// (stop, then play again), "load" (another script, the same line) or "delete" (the player
// deleted and made anew). MS below 0: as soon as the read begins to build the mesh from the
// helper's form. Not run by ctest.
//
//   bench_ends OBJ|MP3 stop|load|delete|full COUNT [MS] [SETTLE_SECONDS]
//
// Prints each call's time, then the threads, descriptors and resident memory before the first
// player, after the last call, and SETTLE_SECONDS (30) after it.
#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "ProcessMemory.h"
#include "QorvPlayer.h"
#include "foundation/LoadAhead.h"
#include "platform/Folders.h"

namespace {

int Entries(const char *folder) {
    int count = 0;
    if (DIR *dir = opendir(folder)) {
        while (dirent *entry = readdir(dir))
            count += entry->d_name[0] != '.';
        closedir(dir);
    }
    return count;
}

void Report(const char *when) {
    std::printf("%s: threads %d fds %d rss %.0f MB\n", when, Entries("/proc/self/task"),
                Entries("/proc/self/fd"), qorvbench::ResidentMB());
    std::fflush(stdout);
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// How many reads have come to the build of their mesh (MS below 0).
std::atomic<int> g_atBuild{0};
void CountBuilds(const char *point, const std::atomic<bool> &) {
    if (std::strcmp(point, "mesh-build") == 0)
        ++g_atBuild;
}

// Frames for `ms` milliseconds of the wall clock.
void Frames(qorv::QorvPlayer &player, int ms) {
    const auto start = std::chrono::steady_clock::now();
    while (Seconds(start) * 1000 < ms) {
        player.Draw();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_ends OBJ stop|load|delete COUNT [MS] [SETTLE]\n");
        return 2;
    }
    const std::string obj = std::filesystem::absolute(argv[1]).string();
    const std::string mode = argv[2];
    const int count = std::atoi(argv[3]);
    const int ms = argc > 4 ? std::atoi(argv[4]) : 80;
    const int settle = argc > 5 ? std::atoi(argv[5]) : 30;
    const std::string bin = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    const std::string folder = qorv::platform::TemporaryFolder() + "ends-bench";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(bin + "/player-fixtures/english/VynConfig.xml",
                               folder + "/VynConfig.xml",
                               std::filesystem::copy_options::overwrite_existing);
    setenv("QORV_EXECUTION_FOLDER", folder.c_str(), 1);
    unsetenv("DISPLAY");
    // An MP3 is opened as a sound; anything else as a prop's mesh.
    const bool mp3 = obj.size() > 4 && obj.compare(obj.size() - 4, 4, ".mp3") == 0;
    std::wstring script = std::wstring(L"//! QORV Version 3.0\n") +
                          (mp3 ? L"sound:open(name=p, filename=\"" : L"prop:openmodel(name=p, filename=\"") +
                          std::wstring(obj.begin(), obj.end()) + L"\")\nwait(time=0.05)\n";

    qorv::LoadAhead::SetPointHook(&CountBuilds);
    Report("before");
    std::unique_ptr<qorv::QorvPlayer> player(qorv::createQorvplayer(160, 120, false));
    if (mode == "full") {
        // The whole read, for how long it takes and whether the mesh comes.
        const auto start = std::chrono::steady_clock::now();
        player->playScript(&script[0], nullptr, false);
        while (!player->didPlayEnd() && Seconds(start) < 300)
            Frames(*player, 16);
        std::printf("full: %.1f s, mesh %s\n", Seconds(start),
                    player->getPropByname("p") != nullptr ? "shown" : "missing");
        return 0;
    }
    double longest = 0, total = 0;
    for (int i = 0; i < count; ++i) {
        if (!player->playScript(&script[0], nullptr, false))
            return 1;
        if (ms >= 0) {
            Frames(*player, ms);
        } else {
            // Until the read has its mesh's form and begins to build the mesh from it.
            const int before = g_atBuild;
            while (g_atBuild == before)
                Frames(*player, 16);
        }
        const auto start = std::chrono::steady_clock::now();
        if (mode == "stop") {
            player->stop();
        } else if (mode == "load") {
            player->playScript(&script[0], nullptr, false);
        } else {
            player.reset();
        }
        const double took = Seconds(start);
        if (mode == "delete")
            player.reset(qorv::createQorvplayer(160, 120, false));
        longest = std::max(longest, took);
        total += took;
        std::printf("%s %d: %.3f s\n", mode.c_str(), i + 1, took);
    }
    std::printf("%s: mean %.3f s, longest %.3f s\n", mode.c_str(), total / count, longest);
    if (mode == "delete")
        player.reset();
    Report("after the last");
    std::this_thread::sleep_for(std::chrono::seconds(settle));
    Report("settled");
    player.reset();
    return 0;
}
