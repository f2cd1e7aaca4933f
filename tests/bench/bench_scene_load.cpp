// Loading meshes for props and sets against Irrlicht's own paths, each from a fresh NULL device
// (made and dropped outside the timing, so no mesh cache is warm): set:openmodel's Set::openObj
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

#include "foundation/Log.h"
#include "scene/Prop.h"
#include "scene/QorvObject.h"
#include "scene/SceneArchiveMount.h"
#include "scene/ScenePathArchive.h"
#include "scene/Set.h"

namespace {

const std::string kMedia = "/usr/share/doc/libirrlicht-dev/media/";
const std::string kModels = "/usr/share/assimp/models/";

//! The private folder with room.3ds unpacked and Wuson.ply zipped, made once.
const std::string &Folder() {
    static const std::string folder = [] {
        char name[] = "/tmp/bench-scene-load-XXXXXX";
        if (mkdtemp(name) == nullptr)
            return std::string();
        const std::string dir = name;
        const std::string room = "gzip -dc " + kMedia + "room.3ds.gz > " + dir + "/room.3ds";
        const std::string zip = "cd " + dir + " && cp " + kModels + "PLY/Wuson.ply . && zip -q " +
                                "wuson.zip Wuson.ply && rm Wuson.ply";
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

// Each iteration times one load on a device made before it and dropped after it.
template <class Load> void OnFreshDevices(benchmark::State &state, Load load) {
    for (auto _ : state) {
        state.PauseTiming();
        FreshDevice *fresh = new FreshDevice;
        state.ResumeTiming();
        if (!load(*fresh)) {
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
    OnFreshDevices(state, [&file](FreshDevice &fresh) {
        qorv::Set set(fresh.argument);
        return set.openObj(file.c_str()) == 0;
    });
}
BENCHMARK(BM_SetOpenmodelRoom)->Unit(benchmark::kMillisecond);

void BM_IrrlichtRoom(benchmark::State &state) {
    if (!Ready(state))
        return;
    const std::string file = Folder() + "/room.3ds";
    OnFreshDevices(state, [&file](FreshDevice &fresh) {
        irr::scene::ISceneManager *scene = fresh.device->getSceneManager();
        irr::scene::IAnimatedMesh *mesh = scene->getMesh(file.c_str());
        return mesh != nullptr && scene->addAnimatedMeshSceneNode(mesh) != nullptr;
    });
}
BENCHMARK(BM_IrrlichtRoom)->Unit(benchmark::kMillisecond);

void BM_PropPlyFile(benchmark::State &state) {
    if (!Ready(state))
        return;
    const std::string file = kModels + "PLY/Wuson.ply";
    OnFreshDevices(state, [&file](FreshDevice &fresh) {
        qorv::Prop prop(fresh.argument);
        return prop.openObj(file.c_str()) == 0;
    });
}
BENCHMARK(BM_PropPlyFile)->Unit(benchmark::kMillisecond);

// Archives do not offer .ply members to props (not a model kind of theirs), so both readers are
// timed mounting the archive and loading the member by name.
void BM_OurArchivePly(benchmark::State &state) {
    if (!Ready(state))
        return;
    const std::string file = Folder() + "/wuson.zip";
    OnFreshDevices(state, [&file](FreshDevice &fresh) {
        const std::shared_ptr<qorv::SceneArchiveMount> mount =
            qorv::SceneArchiveMount::Open(fresh.device->getFileSystem(), file.c_str());
        if (mount == nullptr)
            return false;
        irr::scene::ISceneManager *scene = fresh.device->getSceneManager();
        irr::scene::IAnimatedMesh *mesh = scene->getMesh(mount->MemberPath(L"Wuson.ply"));
        return mesh != nullptr && scene->addAnimatedMeshSceneNode(mesh) != nullptr;
    });
}
BENCHMARK(BM_OurArchivePly)->Unit(benchmark::kMillisecond);

void BM_IrrlichtPlyZipReader(benchmark::State &state) {
    if (!Ready(state))
        return;
    const std::string file = Folder() + "/wuson.zip";
    OnFreshDevices(state, [&file](FreshDevice &fresh) {
        irr::io::IFileSystem *fs = fresh.device->getFileSystem();
        if (!fs->addFileArchive(file.c_str(), true, true, irr::io::EFAT_ZIP))
            return false;
        irr::scene::ISceneManager *scene = fresh.device->getSceneManager();
        irr::scene::IAnimatedMesh *mesh = scene->getMesh("Wuson.ply");
        return mesh != nullptr && scene->addAnimatedMeshSceneNode(mesh) != nullptr;
    });
}
BENCHMARK(BM_IrrlichtPlyZipReader)->Unit(benchmark::kMillisecond);

void SpiderOnDevice(benchmark::State &state, bool pathArchive) {
    if (!Ready(state))
        return;
    const std::string file = kModels + "OBJ/spider.obj";
    OnFreshDevices(state, [&file, pathArchive](FreshDevice &fresh) {
        if (pathArchive && !qorv::ScenePathArchive::Mount(fresh.device->getFileSystem()))
            return false;
        qorv::Prop prop(fresh.argument);
        return prop.openObj(file.c_str()) == 0;
    });
}

void BM_PropSpiderWithPathArchive(benchmark::State &state) {
    SpiderOnDevice(state, true);
}
BENCHMARK(BM_PropSpiderWithPathArchive)->Unit(benchmark::kMillisecond);

void BM_PropSpiderWithoutPathArchive(benchmark::State &state) {
    SpiderOnDevice(state, false);
}
BENCHMARK(BM_PropSpiderWithoutPathArchive)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
