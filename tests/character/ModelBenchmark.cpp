// bm_model_open: the cost of opening a character model against Irrlicht loading the same mesh
// files itself. Every open is of a fresh copy of the sample (made outside the timing), as every
// getMesh round starts from an empty mesh cache: neither the mesh cache nor the mesh loader
// helper's outcomes serve a timed open from an earlier one. Run by hand from bin/, never by ctest:
//
//   bin/bm_model_open [--benchmark_...]
//
// Model/Plain opens the sample sep30 from its folder, Model/Zip from sep30.zip (the files are
// inflated from the archive); RawGetMesh/Plain and RawGetMesh/Zip load the 26 OBJ files of the
// same model with ISceneManager::getMesh (the archive added to Irrlicht's file system as is).
// The last lines give Model/Zip over Model/Plain and over RawGetMesh/Zip (medians of the
// repetitions: give --benchmark_repetitions=N).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <irrlicht.h>

#include "BinDir.h"
#include "FreshCopies.h"
#include "RatioReporter.h"
#include "character/Model.h"

namespace {

std::string Samples() {
    return qorvtest::BinDir() + "/Datafiles/samples/characters/";
}

irr::IrrlichtDevice *NewDevice() {
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = irr::video::EDT_NULL;
    parameters.LoggingLevel = irr::ELL_NONE;
    return irr::createDeviceEx(parameters);
}

// The OBJ files that the sample's character file names (every OBJ of its folder).
std::vector<std::string> MeshNames() {
    std::vector<std::string> names;
    for (const auto &item : std::filesystem::directory_iterator(Samples() + "sep30")) {
        if (item.path().extension() == ".obj")
            names.push_back(item.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void OpenModel(benchmark::State &state, const std::string &path) {
    irr::IrrlichtDevice *device = NewDevice();
    qorv::QorvObjectArgument argument;
    argument.device = device;
    qorvbench::FreshCopies fresh;
    for (auto _ : state) {
        state.PauseTiming();
        fresh.Clear();
        const std::string copy = fresh.Copy(path);
        state.ResumeTiming();
        qorv::Model model(argument);
        if (model.Open(copy.c_str()) != 0)
            state.SkipWithError("Open failed");
        benchmark::DoNotOptimize(model.meshes.size());
    }
    device->drop();
}

void RawGetMesh(benchmark::State &state, bool zipped) {
    irr::IrrlichtDevice *device = NewDevice();
    irr::scene::ISceneManager *scene = device->getSceneManager();
    const std::vector<std::string> names = MeshNames();
    std::string folder = Samples() + "sep30/";
    if (zipped) {
        device->getFileSystem()->addFileArchive((Samples() + "sep30.zip").c_str(), true, false,
                                                irr::io::EFAT_ZIP);
        folder = "chara/";
    }
    for (auto _ : state) {
        for (const std::string &name : names) {
            if (!scene->getMesh((folder + name).c_str()))
                state.SkipWithError("a mesh did not load");
        }
        scene->getMeshCache()->clear();
    }
    device->drop();
}

void BM_ModelPlain(benchmark::State &state) {
    OpenModel(state, Samples() + "sep30/char.bm");
}
void BM_ModelZip(benchmark::State &state) {
    OpenModel(state, Samples() + "sep30.zip");
}
void BM_RawGetMeshPlain(benchmark::State &state) {
    RawGetMesh(state, false);
}
void BM_RawGetMeshZip(benchmark::State &state) {
    RawGetMesh(state, true);
}

// As many opens each way: every fresh open leaves its outcomes in the helper's cache, which an
// open-ended count would grow without need.
constexpr int kOpens = 100;
BENCHMARK(BM_ModelPlain)->Name("Model/Plain")->Unit(benchmark::kMillisecond)->Iterations(kOpens);
BENCHMARK(BM_RawGetMeshPlain)
    ->Name("RawGetMesh/Plain")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kOpens);
BENCHMARK(BM_ModelZip)->Name("Model/Zip")->Unit(benchmark::kMillisecond)->Iterations(kOpens);
BENCHMARK(BM_RawGetMeshZip)
    ->Name("RawGetMesh/Zip")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kOpens);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    qorvtest::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("model from a zip: %.2fx the same model from files\n",
                reporter.TimeRatio("Model/Zip", "Model/Plain"));
    std::printf("model from a zip: %.2fx Irrlicht's getMesh of the zip\n",
                reporter.TimeRatio("Model/Zip", "RawGetMesh/Zip"));
    benchmark::Shutdown();
    return 0;
}
