// Loading meshes for props and sets against Irrlicht's own paths, each from a fresh NULL device
// and a fresh copy of the file (made and dropped outside the timing, so that neither a mesh cache
// nor the mesh loader helper's outcomes are warm): set:openmodel's Set::openObj
// of room.3ds beside getMesh + addAnimatedMeshSceneNode; Wuson.ply by a prop from a file, and
// from a zip through our content archive and through Irrlicht's zip reader; spider.obj with and
// without the case-insensitive path archive. Run by hand (needs zip, gzip and the Irrlicht and
// assimp sample files); never a timed test.
#include <benchmark/benchmark.h>

#include <irrlicht.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <unistd.h>

#include "FreshCopies.h"
#include "foundation/Log.h"
#include "scene/Prop.h"
#include "scene/QorvObject.h"
#include "scene/SceneArchiveMount.h"
#include "scene/ScenePathArchive.h"
#include "scene/Set.h"

namespace {

const std::string kMedia = "/usr/share/doc/libirrlicht-dev/media/";
const std::string kModels = "/usr/share/assimp/models/";

//! The private folder with room.3ds unpacked and Wuson.ply as it is and zipped, made once.
const std::string &Folder() {
    static const std::string folder = [] {
        char name[] = "/tmp/bench-scene-load-XXXXXX";
        if (mkdtemp(name) == nullptr)
            return std::string();
        const std::string dir = name;
        const std::string room = "gzip -dc " + kMedia + "room.3ds.gz > " + dir + "/room.3ds";
        const std::string zip = "cd " + dir + " && cp " + kModels + "PLY/Wuson.ply . && zip -q " +
                                "wuson.zip Wuson.ply";
        if (std::system(room.c_str()) != 0 || std::system(zip.c_str()) != 0)
            return std::string();
        return dir;
    }();
    return folder;
}

struct FreshDevice {
    FreshDevice() {
        device = irr::createDevice(irr::video::EDT_NULL);
        device->getLogger()->setLogLevel(irr::ELL_NONE);
        argument.device = device;
    }
    ~FreshDevice() { device->drop(); }
    irr::IrrlichtDevice *device = nullptr;
    qorv::QorvObjectArgument argument;
};

bool Ready(benchmark::State &state) {
    if (Folder().empty()) {
        state.SkipWithError("the sample files cannot be prepared");
        return false;
    }
    qorv::Log::SetLevel(0);
    qorv::QorvObject::InitVrate();
    return true;
}

// As many loads each way: every fresh load leaves its outcome in the helper's cache, which an
// open-ended count would grow without need.
constexpr int kLoads = 50;

// Each iteration times one load of a fresh copy of `file` on a device made before it and dropped
// after it.
template <class Load>
void OnFreshDevices(benchmark::State &state, const std::string &file, Load load) {
    qorvbench::FreshCopies copies;
    for (auto _ : state) {
        state.PauseTiming();
        copies.Clear();
        const std::string copy = copies.Copy(file);
        FreshDevice *fresh = new FreshDevice;
        state.ResumeTiming();
        if (!load(*fresh, copy)) {
            state.SkipWithError("the mesh did not load");
            delete fresh;
            break;
        }
        state.PauseTiming();
        delete fresh;
        state.ResumeTiming();
    }
}

void BM_SetOpenmodelRoom(benchmark::State &state) {
    if (!Ready(state))
        return;
    const std::string file = Folder() + "/room.3ds";
    OnFreshDevices(state, file, [](FreshDevice &fresh, const std::string &copy) {
        qorv::Set set(fresh.argument);
        return set.openObj(copy.c_str()) == 0;
    });
}
BENCHMARK(BM_SetOpenmodelRoom)->Unit(benchmark::kMillisecond)->Iterations(kLoads);

void BM_IrrlichtRoom(benchmark::State &state) {
    if (!Ready(state))
        return;
    const std::string file = Folder() + "/room.3ds";
    OnFreshDevices(state, file, [](FreshDevice &fresh, const std::string &copy) {
        irr::scene::ISceneManager *scene = fresh.device->getSceneManager();
        irr::scene::IAnimatedMesh *mesh = scene->getMesh(copy.c_str());
        return mesh != nullptr && scene->addAnimatedMeshSceneNode(mesh) != nullptr;
    });
}
BENCHMARK(BM_IrrlichtRoom)->Unit(benchmark::kMillisecond)->Iterations(kLoads);

void BM_PropPlyFile(benchmark::State &state) {
    if (!Ready(state))
        return;
    const std::string file = Folder() + "/Wuson.ply";
    OnFreshDevices(state, file, [](FreshDevice &fresh, const std::string &copy) {
        qorv::Prop prop(fresh.argument);
        return prop.openObj(copy.c_str()) == 0;
    });
}
BENCHMARK(BM_PropPlyFile)->Unit(benchmark::kMillisecond)->Iterations(kLoads);

// Archives do not offer .ply members to props (not a model kind of theirs), so both readers are
// timed mounting the archive and loading the member by name.
void BM_OurArchivePly(benchmark::State &state) {
    if (!Ready(state))
        return;
    const std::string file = Folder() + "/wuson.zip";
    OnFreshDevices(state, file, [](FreshDevice &fresh, const std::string &copy) {
        const std::shared_ptr<qorv::SceneArchiveMount> mount =
            qorv::SceneArchiveMount::Open(fresh.device->getFileSystem(), copy.c_str());
        if (mount == nullptr)
            return false;
        irr::scene::ISceneManager *scene = fresh.device->getSceneManager();
        irr::scene::IAnimatedMesh *mesh = scene->getMesh(mount->MemberPath(L"Wuson.ply"));
        return mesh != nullptr && scene->addAnimatedMeshSceneNode(mesh) != nullptr;
    });
}
BENCHMARK(BM_OurArchivePly)->Unit(benchmark::kMillisecond)->Iterations(kLoads);

void BM_IrrlichtPlyZipReader(benchmark::State &state) {
    if (!Ready(state))
        return;
    const std::string file = Folder() + "/wuson.zip";
    OnFreshDevices(state, file, [](FreshDevice &fresh, const std::string &copy) {
        irr::io::IFileSystem *fs = fresh.device->getFileSystem();
        if (!fs->addFileArchive(copy.c_str(), true, true, irr::io::EFAT_ZIP))
            return false;
        irr::scene::ISceneManager *scene = fresh.device->getSceneManager();
        irr::scene::IAnimatedMesh *mesh = scene->getMesh("Wuson.ply");
        return mesh != nullptr && scene->addAnimatedMeshSceneNode(mesh) != nullptr;
    });
}
BENCHMARK(BM_IrrlichtPlyZipReader)->Unit(benchmark::kMillisecond)->Iterations(kLoads);

void SpiderOnDevice(benchmark::State &state, bool pathArchive) {
    if (!Ready(state))
        return;
    const std::string file = kModels + "OBJ/spider.obj";
    OnFreshDevices(state, file, [pathArchive](FreshDevice &fresh, const std::string &copy) {
        if (pathArchive && !qorv::ScenePathArchive::Mount(fresh.device->getFileSystem()))
            return false;
        qorv::Prop prop(fresh.argument);
        return prop.openObj(copy.c_str()) == 0;
    });
}

void BM_PropSpiderWithPathArchive(benchmark::State &state) {
    SpiderOnDevice(state, true);
}
BENCHMARK(BM_PropSpiderWithPathArchive)->Unit(benchmark::kMillisecond)->Iterations(kLoads);

void BM_PropSpiderWithoutPathArchive(benchmark::State &state) {
    SpiderOnDevice(state, false);
}
BENCHMARK(BM_PropSpiderWithoutPathArchive)->Unit(benchmark::kMillisecond)->Iterations(kLoads);

} // namespace

BENCHMARK_MAIN();
