// The longest Draw while a script loads big data files: a player on the NULL driver plays the
// script given, a frame every 16 ms of the wall clock, until the play ends. Not run by ctest.
//
//   bench_load_frames SCRIPT [SECONDS] [display|null] [PLAYS]
//
// With "display" the player draws on the X display DISPLAY names (OpenGL, under a private Xvfb
// with scripts/with-xvfb) instead of the NULL driver, so that texture uploads count as well.
//
// Prints the longest Draw, the frames drawn, the seconds the play took and the process's peak
// resident memory (the mesh loader helper is a process of its own). With PLAYS the script is
// played that many times by the same player, each play on its own line: what a play costs
// once its files were loaded before.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "QorvPlayer.h"
#include "platform/Folders.h"

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_load_frames SCRIPT [SECONDS] [display]\n");
        return 2;
    }
    const std::string script = std::filesystem::absolute(argv[1]).string();
    const double limit = argc > 2 ? std::atof(argv[2]) : 120.0;
    const std::string bin = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    const std::string folder = qorv::platform::TemporaryFolder() + "load-frames-bench";
    std::filesystem::create_directories(folder);
    const bool display = argc > 3 && std::string(argv[3]) == "display";
    std::filesystem::copy_file(
        bin + "/player-fixtures/" + (display ? "opengl" : "english") + "/VynConfig.xml",
        folder + "/VynConfig.xml", std::filesystem::copy_options::overwrite_existing);
    setenv("QORV_EXECUTION_FOLDER", folder.c_str(), 1);
    if (!display)
        unsetenv("DISPLAY");

    qorv::QorvPlayer *player = qorv::createQorvplayer(320, 240, false);
    if (player == nullptr) {
        std::fprintf(stderr, "no player\n");
        return 1;
    }
    const std::wstring wide(script.begin(), script.end());
    const int plays = argc > 4 ? std::max(1, std::atoi(argv[4])) : 1;
    for (int play = 0; play < plays; ++play) {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point begun = Clock::now();
        double longest = 0.0;
        int frames = 0;
        {
            const Clock::time_point start = Clock::now();
            if (!player->playScriptFile(wide.c_str(), nullptr, false)) {
                std::fprintf(stderr, "the script does not load\n");
                return 1;
            }
            longest = std::chrono::duration<double>(Clock::now() - start).count();
        }
        while (!player->didPlayEnd() &&
               std::chrono::duration<double>(Clock::now() - begun).count() < limit) {
            const Clock::time_point start = Clock::now();
            player->Draw();
            longest =
                std::max(longest, std::chrono::duration<double>(Clock::now() - start).count());
            ++frames;
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - begun).count();
        rusage usage = {};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("longest Draw %.3f s, %d frames, play %.1f s, ended %d, peak RSS %.0f MB\n",
                    longest, frames, seconds, player->didPlayEnd() ? 1 : 0,
                    static_cast<double>(usage.ru_maxrss) / 1024.0);
    }
    qorv::deleteQorvplayer(player);
    return 0;
}
