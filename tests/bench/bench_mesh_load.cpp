// Loads the mesh files named on the command line once each, on a NULL device, and exits: with
// "guarded" through the mesh loader helper (the player's road), with "own" through Irrlicht's
// getMesh in this process (the road before the helper). Timed from outside, whole process
// against whole process, by farm-bench --vs; never a timed test. It also prints the
// milliseconds of the loads alone; with QORV_BENCH_READY=FILE a guarded run first waits for
// the helper to be ready (a load of FILE, not timed), as the player's helper is by the time a
// script opens its first model.
//
//   bench_mesh_load guarded|own FILE...
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <cstring>

#include <irrlicht.h>

#include "scene/GuardedMeshLoad.h"
#include "scene/ScenePathArchive.h"

int main(int argc, char **argv) {
    if (argc < 3 || (std::strcmp(argv[1], "guarded") != 0 && std::strcmp(argv[1], "own") != 0)) {
        std::fprintf(stderr, "usage: bench_mesh_load guarded|own FILE...\n");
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
    if (guarded)
        qorv::StartMeshHelper(); // as the player does once its device is made
    irr::scene::ISceneManager *scene = device->getSceneManager();
    const char *ready = std::getenv("QORV_BENCH_READY");
    if (guarded && ready != nullptr && *ready != '\0')
        qorv::LoadGuardedMesh(scene, ready);
    const auto start = std::chrono::steady_clock::now();
    int failed = 0;
    for (int i = 2; i < argc; ++i) {
        irr::scene::IAnimatedMesh *mesh =
            guarded ? qorv::LoadGuardedMesh(scene, argv[i]) : scene->getMesh(argv[i]);
        if (mesh == nullptr) {
            std::fprintf(stderr, "%s did not load\n", argv[i]);
            ++failed;
        }
    }
    const auto took = std::chrono::steady_clock::now() - start;
    std::printf("%.3f ms\n", std::chrono::duration<double, std::milli>(took).count());
    device->drop();
    return failed == 0 ? 0 : 1;
}
