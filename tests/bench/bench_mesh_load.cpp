// Loads mesh files on a NULL device and exits: with "guarded" through the mesh loader helper (the
// player's road), with "own" through Irrlicht's getMesh in this process (the road before the
// helper), each file once; timed from outside, whole process against whole process (two runs of
// this program side by side); never a timed test. Either also prints the milliseconds of the
// loads alone; with QORV_BENCH_READY=FILE a guarded run first waits for the helper to be ready
// (a load of FILE, not timed); without it the helper's start-up, which the player's first mesh
// pays too, is in the time.
//
// "vs ROUNDS" loads the files both ways in one process, ROUNDS times in turn, each round from
// fresh copies (new names and folders, so neither Irrlicht's mesh cache nor the helper's results
// by content serve a round from an earlier one); the first round of each is not counted (the
// helper's start-up). It prints the median milliseconds of a round each way and their ratio.
//
//   bench_mesh_load guarded|own FILE...
//   bench_mesh_load vs ROUNDS FILE...

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <irrlicht.h>

#include "FreshCopies.h"
#include "scene/GuardedMeshLoad.h"
#include "scene/ScenePathArchive.h"

namespace {

using Clock = std::chrono::steady_clock;

int Load(irr::scene::ISceneManager *scene, bool guarded, const std::vector<std::string> &files) {
    int failed = 0;
    for (const std::string &file : files) {
        irr::scene::IAnimatedMesh *mesh =
            guarded ? qorv::LoadGuardedMesh(scene, file.c_str()) : scene->getMesh(file.c_str());
        if (mesh == nullptr) {
            std::fprintf(stderr, "%s did not load\n", file.c_str());
            ++failed;
        }
    }
    return failed;
}

double Milliseconds(Clock::duration took) {
    return std::chrono::duration<double, std::milli>(took).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    const bool vs = argc >= 4 && std::strcmp(argv[1], "vs") == 0;
    if (!vs &&
        (argc < 3 || (std::strcmp(argv[1], "guarded") != 0 && std::strcmp(argv[1], "own") != 0))) {
        std::fprintf(stderr, "usage: bench_mesh_load guarded|own FILE...\n"
                             "       bench_mesh_load vs ROUNDS FILE...\n");
        return 2;
    }
    const bool guarded = std::strcmp(argv[1], "guarded") == 0;
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = irr::video::EDT_NULL;
    parameters.LoggingLevel = irr::ELL_NONE;
    irr::IrrlichtDevice *device = irr::createDeviceEx(parameters);
    if (device == nullptr)
        return 1;
    qorv::ScenePathArchive::Mount(device->getFileSystem());
    irr::scene::ISceneManager *scene = device->getSceneManager();
    int failed = 0;
    if (!vs) {
        std::vector<std::string> files(argv + 2, argv + argc);
        const char *ready = std::getenv("QORV_BENCH_READY");
        if (guarded && ready != nullptr && *ready != '\0')
            qorv::LoadGuardedMesh(scene, ready);
        const auto start = Clock::now();
        failed = Load(scene, guarded, files);
        std::printf("%.3f ms\n", Milliseconds(Clock::now() - start));
    } else {
        const int rounds = std::max(2, std::atoi(argv[2]));
        std::vector<std::string> files(argv + 3, argv + argc);
        qorvbench::FreshCopies fresh;
        if (fresh.Root().empty())
            return 1;
        std::vector<double> helper, own;
        for (int round = 0; round < rounds; ++round) {
            for (int way = 0; way < 2; ++way) {
                const std::vector<std::string> copies = fresh.Copy(files);
                const auto start = Clock::now();
                failed += Load(scene, way == 0, copies);
                (way == 0 ? helper : own).push_back(Milliseconds(Clock::now() - start));
                // A cache grown by earlier rounds would slow the later ones.
                scene->getMeshCache()->clear();
            }
        }
        helper.erase(helper.begin());
        own.erase(own.begin());
        std::printf("helper %.3f ms, in process %.3f ms a round (median of %d): %.2fx\n",
                    Median(helper), Median(own), rounds - 1, Median(helper) / Median(own));
    }
    device->drop();
    return failed == 0 ? 0 : 1;
}
