// bench_character_cast: the cost of casting the sample characters on fresh characters against
// Irrlicht alone building the same nodes. Run by hand from bin/, never by ctest:
//
//   bin/bench_character_cast [--benchmark_...]
//
// Cast/sep30 and Cast/skin30 cast the opened sample on a new character and delete it (the body
// leaves the scene); making the character is not timed. Irrlicht/sep30 and Irrlicht/skin30 make
// the same nodes with the scene manager alone (an animated mesh node per part, the skinned body
// with its joints handed over and looked up by name, the empty nodes) and remove them again.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include <irrlicht.h>

#include "BinDir.h"
#include "character/Character.h"
#include "character/Model.h"

namespace {

// Each row gives a part and the part it hangs from. A parent must stand above its children,
// because IrrlichtSeparates looks the parent up among the nodes made so far. A row in the wrong
// order would find a null parent and hang at the scene root, where root->remove() does not reach
// it.
const char *const kSeparates[][2] = {
    {"hip", ""},
    {"l_hip", "hip"},
    {"l_knee", "l_hip"},
    {"l_ankle", "l_knee"},
    {"r_hip", "hip"},
    {"r_knee", "r_hip"},
    {"r_ankle", "r_knee"},
    {"chest", "hip"},
    {"l_collar", "chest"},
    {"l_shoulder", "l_collar"},
    {"l_elbow", "l_shoulder"},
    {"l_wrist", "l_elbow"},
    {"r_collar", "chest"},
    {"r_shoulder", "r_collar"},
    {"r_elbow", "r_shoulder"},
    {"r_wrist", "r_elbow"},
    {"neck", "chest"},
};

// Joint names as the skinned body's mesh spells them. IrrlichtSkin asks for them one by one, so
// the cost of each lookup by name is part of the measured time.
const char *const kJoints[] = {"bn_hip",     "bn_l_hip",   "bn_l_knee",   "bn_l_ankle",
                               "bn_l_toe",   "bn_r_hip",   "bn_r_knee",   "bn_r_ankle",
                               "bn_r_toe",   "bn_chest",   "bn_l_collar", "bn_l_shoulder",
                               "bn_l_elbow", "bn_l_wrist", "bn_r_collar", "bn_r_shoulder",
                               "bn_r_elbow", "bn_r_wrist", "bn_neck",     "bn_head"};

// Owns a NULL driver device and the argument that hands it to models and characters. Declare it
// before them in a benchmark, so that they are destroyed first and the device is dropped last.
struct Stage {
    Stage() {
        irr::SIrrlichtCreationParameters parameters;
        parameters.DriverType = irr::video::EDT_NULL;
        parameters.LoggingLevel = irr::ELL_NONE;
        device = irr::createDeviceEx(parameters);
        argument.device = device;
    }
    ~Stage() { device->drop(); }
    std::unique_ptr<qorv::Model> Open(const std::string &sample) {
        std::unique_ptr<qorv::Model> model(new qorv::Model(argument));
        const std::string path =
            qorvtest::BinDir() + "/Datafiles/samples/characters/" + sample + "/char.bm";
        // A non-zero result from Open means failure. The caller then gets a null pointer and ends
        // the benchmark with an error instead of timing an empty model.
        if (model->Open(path.c_str()) != 0)
            model.reset();
        return model;
    }
    irr::IrrlichtDevice *device = nullptr;
    qorv::QorvObjectArgument argument;
};

// Uses find so that asking for an absent part adds no entry to the model's mesh table. The null
// result still yields a node, since the callers pass true for adding a node without a mesh.
irr::scene::IAnimatedMesh *MeshOf(qorv::Model &model, const std::string &part) {
    const auto found = model.meshes.find(part);
    return found == model.meshes.end() ? nullptr : found->second;
}

void Cast(benchmark::State &state, const std::string &sample) {
    Stage stage;
    std::unique_ptr<qorv::Model> model = stage.Open(sample);
    if (!model) {
        state.SkipWithError("the sample did not open");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<qorv::Character> character(new qorv::Character(stage.argument));
        state.ResumeTiming();
        character->casting(model.get());
        // The reset stays inside the timed part, so an iteration covers building the body and
        // taking it down.
        character.reset();
    }
}

void IrrlichtSeparates(benchmark::State &state) {
    Stage stage;
    std::unique_ptr<qorv::Model> model = stage.Open("sep30");
    if (!model) {
        state.SkipWithError("the sample did not open");
        return;
    }
    irr::scene::ISceneManager *scene = stage.device->getSceneManager();
    const irr::core::vector3df zero(0, 0, 0), one(1, 1, 1);
    for (auto _ : state) {
        irr::scene::ISceneNode *root = scene->addEmptySceneNode(nullptr, -1);
        std::map<std::string, irr::scene::ISceneNode *> nodes;
        for (const auto &row : kSeparates) {
            // An empty parent name puts the part directly under this iteration's root.
            irr::scene::ISceneNode *parent = row[1][0] ? nodes[row[1]] : root;
            nodes[row[0]] = scene->addAnimatedMeshSceneNode(MeshOf(*model, row[0]), parent, -1,
                                                            zero, zero, one, true);
        }
        irr::scene::ISceneNode *skullbase = scene->addEmptySceneNode(nodes["neck"], -1);
        irr::scene::ISceneNode *head = scene->addAnimatedMeshSceneNode(
            MeshOf(*model, "head"), skullbase, -1, zero, zero, one, true);
        // Seven empty nodes, the same number as the alignment nodes that the casting tests find
        // below a head.
        for (int i = 0; i < 7; ++i)
            scene->addEmptySceneNode(head, -1);
        for (const auto &entry : nodes) {
            if (entry.second)
                entry.second->setMaterialFlag(irr::video::EMF_NORMALIZE_NORMALS, true);
        }
        // Removing the root takes the whole tree out of the scene, so the next iteration starts
        // with the same scene and nodes do not pile up.
        root->remove();
    }
}

void IrrlichtSkin(benchmark::State &state) {
    Stage stage;
    std::unique_ptr<qorv::Model> model = stage.Open("skin30");
    if (!model) {
        state.SkipWithError("the sample did not open");
        return;
    }
    irr::scene::ISceneManager *scene = stage.device->getSceneManager();
    const irr::core::vector3df zero(0, 0, 0), one(1, 1, 1), turned(0, 180, 0);
    for (auto _ : state) {
        irr::scene::ISceneNode *root = scene->addEmptySceneNode(nullptr, -1);
        irr::scene::IAnimatedMeshSceneNode *skin = scene->addAnimatedMeshSceneNode(
            MeshOf(*model, "body"), root, -1, zero, turned, one, true);
        // In control mode the joint nodes drive the skin. They are fetched right after, and
        // DoNotOptimize keeps the compiler from discarding the unused results.
        skin->setJointMode(irr::scene::EJUOR_CONTROL);
        for (const char *joint : kJoints)
            benchmark::DoNotOptimize(skin->getJointNode(joint));
        irr::scene::ISceneNode *pivot = scene->addEmptySceneNode(root, -1);
        // The second empty node hangs below the first, and the variable then names the inner one,
        // which carries the head chain.
        pivot = scene->addEmptySceneNode(pivot, -1);
        irr::scene::ISceneNode *skullbase = scene->addEmptySceneNode(pivot, -1);
        irr::scene::ISceneNode *head = scene->addAnimatedMeshSceneNode(
            MeshOf(*model, "head"), skullbase, -1, zero, zero, one, true);
        for (const char *part : {"hat", "l_eye", "r_eye"})
            scene->addAnimatedMeshSceneNode(MeshOf(*model, part), head, -1, zero, zero, one, true);
        for (int i = 0; i < 7; ++i)
            scene->addEmptySceneNode(head, -1);
        skin->setMaterialFlag(irr::video::EMF_NORMALIZE_NORMALS, true);
        root->remove();
    }
}

} // namespace

BENCHMARK_CAPTURE(Cast, sep30, std::string("sep30"));
BENCHMARK_CAPTURE(Cast, skin30, std::string("skin30"));
BENCHMARK(IrrlichtSeparates)->Name("Irrlicht/sep30");
BENCHMARK(IrrlichtSkin)->Name("Irrlicht/skin30");

BENCHMARK_MAIN();
