// bench_character_walk: one frame of 1, 20 and 100 sep30 characters walking (their Animation,
// then the scene drawn), against 100 nodes of Irrlicht's own ninja.b3d playing their own
// skinned animation, drawn the same way. NULL driver; run by hand from bin/, never by ctest:
//
//   bin/bench_character_walk [--benchmark_...]
#include <benchmark/benchmark.h>

#include <irrlicht.h>

#include <memory>
#include <string>
#include <vector>

#include "BinDir.h"
#include "ModelTestSupport.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "character/Character.h"
#include "character/Model.h"
#include "scene/QorvObject.h"

namespace {

const char *const kNinja = "/usr/share/doc/libirrlicht-dev/media/ninja.b3d.gz";
//! A frame at 60 frames a second, in the engine clock's milliseconds.
const irr::u32 kFrameMs = 16;

//! A camera a few metres back, so that the drawn nodes are in view.
void AddCamera(irr::scene::ISceneManager *scene) {
    scene->addCameraSceneNode(nullptr, irr::core::vector3df(0, 2, -30),
                              irr::core::vector3df(0, 1, 0));
}

//! The frame of `count` walking characters: Animation for each, then the scene drawn unless
//! `animationOnly`.
void Walking(benchmark::State &state, bool animationOnly) {
    qorvtest::NullDevice device;
    irr::scene::ISceneManager *scene = device.get()->getSceneManager();
    AddCamera(scene);
    std::unique_ptr<qorv::Model> model = device.NewModel();
    const std::string path = qorvtest::BinDir() + "/Datafiles/samples/characters/sep30/char.bm";
    if (model->Open(path.c_str()) != 0) {
        state.SkipWithError("sep30 did not open");
        return;
    }
    qorv::QorvObjectArgument argument;
    argument.device = device.get();
    std::vector<std::unique_ptr<qorv::Character>> cast;
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        cast.emplace_back(new qorv::Character(argument));
        qorv::Character &c = *cast.back();
        c.casting(model.get());
        c.initialize();
        c.Position(static_cast<float>(i % 10) - 5.0f, 0, static_cast<float>(i / 10), 0, 0, 0, 1,
                   qorv::E_CHARACTER_LOCATE_POSTURE_STANDING);
        // Far more steps than the run takes: every frame is a walking one.
        qorv::WalkRequest walk;
        walk.steps = 1e6f;
        c.Walk(walk);
    }
    for (int i = 0; i < 5; ++i)
        qorv::QorvObject::SetVrate(60);
    irr::ITimer *timer = device.get()->getTimer();
    irr::u32 now = timer->getTime();
    for (auto _ : state) {
        timer->setTime(now += kFrameMs);
        for (auto &c : cast)
            c->Animation();
        if (!animationOnly)
            scene->drawAll();
    }
    if (cast.front()->GetStatusWalk() != 1)
        state.SkipWithError("the walk ended during the run");
    state.SetItemsProcessed(state.iterations() * count);
    cast.clear();
}

void CharactersWalking(benchmark::State &state) {
    Walking(state, false);
}

//! The characters' own part of the frame, without drawing.
void CharactersWalkingAnimationOnly(benchmark::State &state) {
    Walking(state, true);
}

void NinjasAnimating(benchmark::State &state) {
    qorvtest::NullDevice device;
    irr::scene::ISceneManager *scene = device.get()->getSceneManager();
    AddCamera(scene);
    qorvtest::TempDir dir;
    const qorvtest::ProcessResult unzipped = qorvtest::RunProcess("/bin/gunzip", {"-c", kNinja});
    if (unzipped.exitCode != 0 || unzipped.out.empty()) {
        state.SkipWithError("ninja.b3d not found: install libirrlicht-dev's media");
        return;
    }
    const std::string file = dir.write("ninja.b3d", unzipped.out);
    irr::scene::IAnimatedMesh *mesh = scene->getMesh(file.c_str());
    if (!mesh) {
        state.SkipWithError("ninja.b3d did not load");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i) {
        irr::scene::IAnimatedMeshSceneNode *node = scene->addAnimatedMeshSceneNode(
            mesh, nullptr, -1,
            irr::core::vector3df(static_cast<float>(i % 10) - 5.0f, 0, static_cast<float>(i / 10)));
        node->setAnimationSpeed(15.0f);
        const irr::s32 last = static_cast<irr::s32>(mesh->getFrameCount()) - 1;
        node->setFrameLoop(0, last);
        // Each at a frame of its own: nodes at one frame of a shared mesh are skinned once.
        node->setCurrentFrame(static_cast<irr::f32>((i * 37) % last));
    }
    // The engine's clock a frame on each time: the nodes animate and skin a new frame.
    irr::ITimer *timer = device.get()->getTimer();
    irr::u32 now = timer->getTime();
    for (auto _ : state) {
        timer->setTime(now += kFrameMs);
        scene->drawAll();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

BENCHMARK(CharactersWalking)->Arg(1)->Arg(20)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(CharactersWalkingAnimationOnly)->Arg(1)->Arg(20)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(NinjasAnimating)->Arg(100)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
