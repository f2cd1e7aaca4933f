// A host as one outside the project writes it: the installed headers (the player's, the dialogs'
// and a FIL plug-in's entry) and the engine library. Plays the script named on its command line in
// a window of its own and prints what the player reports at the end.
#include <chrono>
#include <cstdio>
#include <string>

#include "FilProcess.h"
#include "QorvDialogs.h"
#include "QorvPlayer.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tinyhost SCRIPT\n");
        return 2;
    }
    qorv::QorvPlayer *player = qorv::createQorvplayer(320, 240, false);
    if (player == nullptr) {
        std::fprintf(stderr, "no player\n");
        return 1;
    }
    player->DrawThreadStart();
    // The script's path is ASCII: widened byte by byte.
    const std::string narrow = argv[1];
    const std::wstring path(narrow.begin(), narrow.end());
    const bool started = player->playScriptFile(path.c_str(), nullptr, false);
    std::printf("started %d\n", started ? 1 : 0);
    // Frames until the play ends; the deadline only ends a hung run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (started && !player->didPlayEnd() && std::chrono::steady_clock::now() < deadline) {
        player->Draw();
    }
    std::printf("ended %d progress %.2f\n", player->didPlayEnd() ? 1 : 0, player->getProgress());
    float x = 0, y = 0, z = 0, rx = 0, ry = 0, rz = 0, angle = 0;
    if (player->getCameraPosition(x, y, z, rx, ry, rz, angle)) {
        std::printf("camera %g %g %g %g %g %g %g\n", x, y, z, rx, ry, rz, angle);
    }
    player->DrawThreadEnd();
    qorv::deleteQorvplayer(player);
    return 0;
}
