// bench_character_frame: one frame of talking skin30 characters (the expression step, node
// application, the face update and drawing with Burning's renderer) against two references in
// the same run. Needs a display; run by hand, never by ctest:
//
//   scripts/with-xvfb build/bin/bench_character_frame [--benchmark_...]
//
// Characters/N: N skin30 characters with the mouth swinging and an expression change always
// running. BareNodes/N: N nodes of the same body.x whose joints the benchmark turns itself.
// Ninja/N: N nodes of Irrlicht's ninja.b3d (its media, gunzipped) playing their own animation.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <irrlicht.h>

#include "BinDir.h"
#include "TempDir.h"
#include "character/Model.h"
#include "qorv_castdump_format.h"

namespace {

// Makes calcexpression callable from the timed loop, which runs the expression step itself.
class TalkingCharacter : public qorvtest::CastCharacter {
public:
    using CastCharacter::CastCharacter;
    using qorv::Character::calcexpression;
};

// When no device can be made, device and scene stay null, so each benchmark tests device before it
// uses anything else here. The scene outlives the single benchmark: nodes that one leaves behind
// would be drawn and timed in the next.
struct Stage {
    Stage() {
        irr::SIrrlichtCreationParameters parameters;
        parameters.DriverType = irr::video::EDT_BURNINGSVIDEO;
        parameters.WindowSize = irr::core::dimension2du(640, 480);
        parameters.LoggingLevel = irr::ELL_NONE;
        device = irr::createDeviceEx(parameters);
        if (!device)
            return;
        argument.device = device;
        scene = device->getSceneManager();
        irr::scene::ICameraSceneNode *camera =
            scene->addCameraSceneNode(nullptr, irr::core::vector3df(0, 1, 12));
        camera->setTarget(irr::core::vector3df(0, 1, 0));
    }
    ~Stage() {
        if (device)
            device->drop();
    }
    void Draw() {
        irr::video::IVideoDriver *driver = device->getVideoDriver();
        // run() also moves Irrlicht's timer on, from which drawAll() takes the time for node
        // animation; without it the ninjas would stand still.
        device->run();
        driver->beginScene(true, true, irr::video::SColor(255, 200, 200, 200));
        scene->drawAll();
        driver->endScene();
    }
    irr::IrrlichtDevice *device = nullptr;
    irr::scene::ISceneManager *scene = nullptr;
    qorv::QorvObjectArgument argument;
};

// One device for the whole run: the X device is not made again reliably in one process.
Stage &TheStage() {
    // Built on the first call and kept until the program ends, also when the device failed, so the
    // later benchmarks then skip as well.
    static Stage stage;
    return stage;
}

// Place i of n in a row 0.6 apart, centred on 0: n = 5 gives -1.2, -0.6, 0, 0.6 and 1.2, n = 1
// gives 0.
float Across(int i, int n) {
    return (static_cast<float>(i) - 0.5f * static_cast<float>(n - 1)) * 0.6f;
}

// Only the loop over state is timed, so opening the model and casting are left out. The library
// may call this several times with more iterations; each call casts anew and starts again at frame
// 0.
void Characters(benchmark::State &state) {
    Stage &stage = TheStage();
    if (!stage.device) {
        state.SkipWithError("no Burning's device (no display?)");
        return;
    }
    qorv::Model model(stage.argument);
    const std::string path = qorvtest::BinDir() + "/Datafiles/samples/characters/skin30/char.bm";
    if (model.Open(path.c_str()) != 0) {
        state.SkipWithError("skin30 did not open");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<TalkingCharacter>> cast;
    for (int i = 0; i < n; ++i) {
        cast.emplace_back(new TalkingCharacter(stage.argument));
        cast.back()->casting(&model);
        cast.back()->Position(Across(i, n), 0, 0, 0, 0, 0, 1,
                              qorv::E_CHARACTER_LOCATE_POSTURE_STANDING);
        cast.back()->frameTime = 1.0f;
    }
    int frame = 0;
    for (auto _ : state) {
        for (auto &c : cast) {
            // A new expression every 40 frames keeps a change running all the time.
            if (frame % 40 == 0) {
                // Happy starts at frames 0, 80 and 160, neutral at 40 and 120, so each call asks
                // for another expression than the one before.
                c->Expression(frame % 80 == 0 ? qorv::E_CHARACTER_EXPRESSION_TYPE_HAPPY
                                              : qorv::E_CHARACTER_EXPRESSION_TYPE_NEUTRAL,
                              1.0f, 0.5f, false);
            }
            // Swings between 0 and 1, starting at 0.5, with one round in about 21 frames (2 pi /
            // 0.3).
            c->manData.mouthOpen = 0.5f + 0.5f * std::sin(0.3f * static_cast<float>(frame));
            // The step comes before Setgraphics, so that the nodes are set from this frame's
            // expression weight.
            c->calcexpression();
            c->Setgraphics();
        }
        stage.Draw();
        ++frame;
    }
    cast.clear();
    // Reported beside the time, which is for a whole frame with all n characters, not for one.
    state.counters["characters"] = n;
}

// The reference for the cost of skinning and drawing the body alone: the same mesh, count and
// spacing, without character code or head parts. Turning the joints is inside the timed loop.
void BareNodes(benchmark::State &state) {
    Stage &stage = TheStage();
    if (!stage.device) {
        state.SkipWithError("no Burning's device (no display?)");
        return;
    }
    qorv::Model model(stage.argument);
    const std::string path = qorvtest::BinDir() + "/Datafiles/samples/characters/skin30/char.bm";
    // The lookup gives null when the model has no body, and that must not reach the scene nodes.
    if (model.Open(path.c_str()) != 0 || !model.meshes["body"]) {
        state.SkipWithError("skin30 did not open");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    std::vector<irr::scene::IAnimatedMeshSceneNode *> nodes;
    for (int i = 0; i < n; ++i) {
        // Negating x only reverses the order in the row, as Across is symmetric about 0.
        irr::scene::IAnimatedMeshSceneNode *node = stage.scene->addAnimatedMeshSceneNode(
            model.meshes["body"], nullptr, -1, irr::core::vector3df(-Across(i, n), 0.98f, 0),
            irr::core::vector3df(0, 180, 0));
        // In this mode the mesh is posed from the joint nodes, so the rotations set in the loop
        // reach the skin.
        node->setJointMode(irr::scene::EJUOR_CONTROL);
        nodes.push_back(node);
    }
    int frame = 0;
    for (auto _ : state) {
        const float angle = 10.0f * std::sin(0.1f * static_cast<float>(frame));
        for (irr::scene::IAnimatedMeshSceneNode *node : nodes) {
            for (irr::u32 j = 0; j < node->getJointCount(); ++j)
                node->getJointNode(j)->setRotation(irr::core::vector3df(angle, 0, 0));
        }
        stage.Draw();
        ++frame;
    }
    // The nodes hang in the shared scene, so they must go before the next benchmark draws.
    for (irr::scene::IAnimatedMeshSceneNode *node : nodes)
        node->remove();
    state.counters["characters"] = n;
}

// Irrlicht's own ninja, gunzipped from its media into a folder of the run.
std::string NinjaFile(const qorvtest::TempDir &dir) {
    gzFile in = gzopen("/usr/share/doc/libirrlicht-dev/media/ninja.b3d.gz", "rb");
    if (!in)
        return std::string();
    std::string bytes;
    char buffer[65536];
    int got = 0;
    // gzread gives 0 at the end and a negative number on an error; both end the loop.
    while ((got = gzread(in, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<std::size_t>(got));
    gzclose(in);
    return bytes.empty() ? std::string() : dir.write("ninja.b3d", bytes);
}

void Ninja(benchmark::State &state) {
    Stage &stage = TheStage();
    if (!stage.device) {
        state.SkipWithError("no Burning's device (no display?)");
        return;
    }
    qorvtest::TempDir dir;
    const std::string file = NinjaFile(dir);
    // The scene's mesh cache owns the mesh, so it is not dropped here.
    irr::scene::IAnimatedMesh *mesh = file.empty() ? nullptr : stage.scene->getMesh(file.c_str());
    if (!mesh) {
        state.SkipWithError("ninja.b3d not found (libirrlicht-dev media)");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    std::vector<irr::scene::IAnimatedMeshSceneNode *> nodes;
    for (int i = 0; i < n; ++i) {
        irr::scene::IAnimatedMeshSceneNode *node = stage.scene->addAnimatedMeshSceneNode(
            mesh, nullptr, -1, irr::core::vector3df(-Across(i, n), 0, 0),
            irr::core::vector3df(0, 0, 0), irr::core::vector3df(0.2f, 0.2f, 0.2f));
        // Animation frames per second of the device's timer, so the pose follows real time and not
        // the count of drawn frames.
        node->setAnimationSpeed(15.0f);
        nodes.push_back(node);
    }
    for (auto _ : state)
        stage.Draw(); // drawing animates the nodes first

    for (irr::scene::IAnimatedMeshSceneNode *node : nodes)
        node->remove();
    state.counters["characters"] = n;
}

// All three take the same counts, so that their rows can be compared at 1, 5 and 20.
BENCHMARK(Characters)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BareNodes)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(Ninja)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMicrosecond);

} // namespace

// Defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
