// What a big script adds to a player: a script (10 MB unless a size in MB is given) loaded by a
// player on the NULL driver, its memory against the floor of holding the script's bytes once,
// measured in one process, side by side. Not run by ctest.
//
//   bench_script_memory [MB] [captions | waits | SCRIPT...]
//
// captions (the default): `super:on(...)` lines; waits: `wait(time=...)` lines; scripts: their
// statements over and over, each told line mended by the `// fix:` before it (or left out), up
// to their end(), after a long wait so that the first frame stages none of them.
//
// Prints the script's bytes, the floor (the resident memory that reading the file into one
// string adds), what loading and one frame add to the player (after the C library returned what
// it could), the peak over the load, and each as a multiple of the script's bytes.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ProcessMemory.h"
#include "QorvPlayer.h"
#include "platform/Folders.h"

namespace {

using qorvbench::PeakMB;
using qorvbench::ResidentMB;

//! Lines of captions with a Japanese word now and then, until `bytes` are written.
std::string Script(std::size_t bytes) {
    std::string text = "//! QORV Version 3.0, encoding = \"utf-8\"\n";
    for (int line = 1; text.size() < bytes; ++line) {
        text += "super:on(text=\"Line " + std::to_string(line) + ": ";
        text += line % 3 == 0 ? "\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf, "
                              : "hello, ";
        text +=
            "the narrator reads one more caption of the show\", x=" + std::to_string(line % 90) +
            "%, y=80%)\n";
    }
    return text;
}

//! Lines of short waits, until `bytes` are written.
std::string Waits(std::size_t bytes) {
    std::string text = "//! QORV Version 3.0, encoding = \"utf-8\"\n";
    for (int line = 1; text.size() < bytes; ++line)
        text += "wait(time=" + std::to_string(line % 10) + "." + std::to_string(line % 7) + ")\n";
    return text;
}

//! The statements of the scripts at `paths`, as they play mended, over and over until `bytes`
//! are written; empty when they have none.
std::string Mixed(const std::vector<std::string> &paths, std::size_t bytes) {
    std::string body;
    for (const std::string &path : paths) {
        std::ifstream in(path, std::ios::binary);
        std::string line;
        std::string fix;
        bool told = false;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.rfind("// told:", 0) == 0) {
                told = true;
                continue;
            }
            if (line.rfind("// fix: ", 0) == 0) {
                fix = line.substr(8);
                continue;
            }
            if (line.empty() || line.rfind("//", 0) == 0)
                continue;
            if (told)
                line = fix;
            told = false;
            fix.clear();
            if (line.empty() || line.rfind("//", 0) == 0 || line.rfind("/*", 0) == 0)
                continue;
            if (line.rfind("end()", 0) == 0)
                break;
            body += line + "\n";
        }
    }
    std::string text = "//! QORV Version 3.0, encoding = \"utf-8\"\nwait(time=100000.0)\n";
    while (!body.empty() && text.size() < bytes)
        text += body;
    return body.empty() ? std::string() : text;
}

} // namespace

int main(int argc, char **argv) {
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 10.0;
    const std::string bin = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    const std::string fixture = bin + "/player-fixtures/english/VynConfig.xml";
    const std::string folder = qorv::platform::TemporaryFolder() + "script-memory-bench";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(fixture, folder + "/VynConfig.xml",
                               std::filesystem::copy_options::overwrite_existing);
    setenv("QORV_EXECUTION_FOLDER", folder.c_str(), 1);
    unsetenv("DISPLAY");
    const std::string path = folder + "/big.qorv3";
    const std::string kind = argc > 2 ? argv[2] : "captions";
    std::size_t lines = 0;
    std::size_t bytes = 0;
    {
        const auto size = static_cast<std::size_t>(megabytes * 1024 * 1024);
        const std::string text = kind == "captions" ? Script(size)
                                 : kind == "waits"  ? Waits(size)
                                                    : Mixed({argv + 2, argv + argc}, size);
        if (text.empty()) {
            std::fprintf(stderr, "no statements in the scripts given\n");
            return 1;
        }
        std::ofstream(path, std::ios::binary) << text;
        bytes = text.size();
        for (char c : text)
            lines += c == '\n';
    }
    const double scriptMB = static_cast<double>(bytes) / (1024.0 * 1024.0);
    malloc_trim(0);

    // The floor: the script's bytes held once.
    double floorMB = 0.0;
    {
        const double before = ResidentMB();
        std::ifstream in(path, std::ios::binary);
        std::string held(bytes, '\0');
        in.read(&held[0], static_cast<std::streamsize>(bytes));
        floorMB = ResidentMB() - before;
        std::printf("floor: %zu bytes read into one string\n", held.size());
    }
    malloc_trim(0);

    qorv::QorvPlayer *player = qorv::createQorvplayer(320, 240, false);
    if (player == nullptr) {
        std::fprintf(stderr, "no player\n");
        return 1;
    }
    player->DrawThreadStart();
    player->Draw();
    malloc_trim(0);
    const double before = ResidentMB();
    const std::wstring widePath(path.begin(), path.end());
    const auto start = std::chrono::steady_clock::now();
    const bool started = player->playScriptFile(widePath.c_str(), nullptr, false);
    player->Draw();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double peakMB = PeakMB();
    malloc_trim(0);
    const double addedMB = ResidentMB() - before;

    std::printf("%s script: %.1f MB, %zu lines, started %d, load and first frame %.3f s\n",
                kind == "captions" || kind == "waits" ? kind.c_str() : "mixed", scriptMB, lines,
                started ? 1 : 0, seconds);
    std::printf("floor (the bytes once): %.1f MB = %.2f x the script\n", floorMB,
                floorMB / scriptMB);
    std::printf("player adds: %.1f MB = %.2f x the script = %.2f x the floor\n", addedMB,
                addedMB / scriptMB, addedMB / floorMB);
    std::printf("process peak over the load: %.1f MB (resident before it %.1f MB): %.2f x the "
                "script above what was there\n",
                peakMB, before, (peakMB - before) / scriptMB);
    player->DrawThreadEnd();
    qorv::deleteQorvplayer(player);
    std::filesystem::remove_all(folder);
    return started ? 0 : 1;
}
