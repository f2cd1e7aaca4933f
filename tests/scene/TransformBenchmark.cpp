// Script angles to joint nodes: the helpers (MakeQuaternionZXY + SetNodeRotation) against the
// engine's own path (quaternion::set from Euler, toEuler, setRotation) on the same 31 joint nodes,
// and one camera's frame (Animation + Setgraphics). Run by hand; never a timed test.
#include <benchmark/benchmark.h>

#include <irrlicht.h>

#include <vector>

#include "scene/QorvObject.h"
#include "scene/Camera.h"
#include "scene/TransformHelpers.h"

namespace {

constexpr int kJoints = 31;

// Each node is parented to the one before it, so the joints form a single chain under the root.
// The manager owns the nodes; joints only borrows them, and its pointers die with the device.
struct Scene {
    Scene() {
        device = irr::createDevice(irr::video::EDT_NULL);
        irr::scene::ISceneManager *manager = device->getSceneManager();
        irr::scene::ISceneNode *parent = manager->getRootSceneNode();
        for (int i = 0; i < kJoints; ++i) {
            parent = manager->addEmptySceneNode(parent);
            joints.push_back(parent);
        }
    }
    ~Scene() { device->drop(); }
    irr::IrrlichtDevice *device = nullptr;
    std::vector<irr::scene::ISceneNode *> joints;
};

// Angles that change with the joint and the frame.
float Angle(int joint, std::int64_t frame, int axis) {
    // Whole degrees from -170 to 169, as long as no argument is negative: joint 2, axis 1, frame 3
    // gives 74 + 53 + 21 = 148, so -22. A negative sum could leave a negative remainder and an
    // angle below -170.
    return static_cast<float>((joint * 37 + axis * 53 + frame * 7) % 340) - 170.0f;
}

void BM_HelpersZXY(benchmark::State &state) {
    Scene scene;
    std::int64_t frame = 0;
    for (auto _ : state) {
        for (int j = 0; j < kJoints; ++j) {
            irr::core::quaternion q;
            qorv::MakeQuaternionZXY(q, Angle(j, frame, 0), Angle(j, frame, 1), Angle(j, frame, 2));
            qorv::SetNodeRotation(q, scene.joints[static_cast<std::size_t>(j)]);
        }
        ++frame;
    }
    // Counts joints rather than frames, so the rate reads per joint and compares directly with
    // BM_EngineEuler.
    state.SetItemsProcessed(state.iterations() * kJoints);
}
BENCHMARK(BM_HelpersZXY);

void BM_EngineEuler(benchmark::State &state) {
    Scene scene;
    std::int64_t frame = 0;
    const float toRadians = irr::core::DEGTORAD;
    for (auto _ : state) {
        for (int j = 0; j < kJoints; ++j) {
            irr::core::quaternion q;
            // The engine's quaternion works in radians while Angle and setRotation use degrees,
            // hence one conversion going in and another coming out.
            q.set(Angle(j, frame, 0) * toRadians, Angle(j, frame, 1) * toRadians,
                  Angle(j, frame, 2) * toRadians);
            irr::core::vector3df euler;
            q.toEuler(euler);
            scene.joints[static_cast<std::size_t>(j)]->setRotation(euler * irr::core::RADTODEG);
        }
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * kJoints);
}
BENCHMARK(BM_EngineEuler);

void BM_CameraFrame(benchmark::State &state) {
    Scene scene;
    qorv::QorvObject::InitVrate();
    qorv::QorvObjectArgument argument;
    argument.device = scene.device;
    {
        qorv::Camera camera(argument);
        std::int64_t frame = 0;
        for (auto _ : state) {
            // Frame 0 passes this test, so a move is set before the first Animation. Since 120 % 7
            // is 1, the first argument steps through 0, 1, 2 up to 6 and wraps, so successive
            // moves differ.
            if (frame % 120 == 0) {
                camera.Move(static_cast<float>(frame % 7), 1.0f, 3.0f, 5.0f, 20.0f, 0.0f, 40.0f,
                            1.0f, qorv::E_CAMERA_TYPE_HUMANLIKE, qorv::E_CAMERA_STYLE_NORMAL,
                            qorv::E_CAMERA_TRANSITION_CONTINUOUS, false);
            }
            camera.Animation();
            camera.Setgraphics();
            ++frame;
        }
    }
}
BENCHMARK(BM_CameraFrame);

} // namespace

BENCHMARK_MAIN();
