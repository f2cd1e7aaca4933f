#pragma once
// A NULL-driver device for camera tests and the helpers they share.
#include <gtest/gtest.h>

#include <irrlicht.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "CameraTestAccess.h"
#include "TempDir.h"
#include "character/Character.h"
#include "character/Model.h"
#include "scene/QorvObject.h"
#include "scene/Camera.h"
#include "scene/Prop.h"

namespace cameratest {

//! A character with a head and nothing else: the head node at (x, y - 0.1, z) in script
//! space with the head alignment nodes under it, and a head mesh whose box is 0.2 wide, deep
//! and high from the node up, so that the head markers sit 0.1 around (x, y, z).
class HeadCharacter : public qorv::Character {
public:
    HeadCharacter(const qorv::QorvObjectArgument &argument, float x, float y, float z,
                  float heading)
        : qorv::Character(argument), ownModel_(new qorv::Model(argument)) {
        irr::scene::SMesh *mesh = new irr::scene::SMesh;
        mesh->BoundingBox = irr::core::aabbox3df(-0.1f, 0.0f, -0.1f, 0.1f, 0.2f, 0.1f);
        irr::scene::SAnimatedMesh *animated = new irr::scene::SAnimatedMesh(mesh);
        mesh->drop();
        ownModel_->meshes["head"] = animated;
        model = ownModel_.get();
        rootNode = sceneManager->addEmptySceneNode(nullptr, -1);
        irr::scene::ISceneNode *head = sceneManager->addEmptySceneNode(rootNode, -1);
        head->setPosition(irr::core::vector3df(-x, y - 0.1f, z));
        partsNodes["head"] = head;
        for (irr::scene::ISceneNode *&node : headAlignmentNodes)
            node = sceneManager->addEmptySceneNode(head, -1);
        manData.joints[qorv::E_JOINT_ROOT].ry = heading;
    }
    ~HeadCharacter() override { model = nullptr; }

private:
    std::unique_ptr<qorv::Model> ownModel_; //!< the character only points at its model
};

struct Pose {
    float x, y, z, rx, ry, rz, angle;
};

inline Pose PoseOf(const qorv::Camera &camera) {
    Pose p{};
    camera.getPosition(p.x, p.y, p.z, p.rx, p.ry, p.rz, p.angle);
    return p;
}

inline bool Finite(const Pose &p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.rx) &&
           std::isfinite(p.ry) && std::isfinite(p.rz) && std::isfinite(p.angle);
}

inline void ExpectPose(const Pose &got, const Pose &want, float tolerance, const char *what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what << " x";
    EXPECT_NEAR(got.y, want.y, tolerance) << what << " y";
    EXPECT_NEAR(got.z, want.z, tolerance) << what << " z";
    EXPECT_NEAR(got.rx, want.rx, tolerance) << what << " rx";
    EXPECT_NEAR(got.ry, want.ry, tolerance) << what << " ry";
    EXPECT_NEAR(got.rz, want.rz, tolerance) << what << " rz";
    EXPECT_NEAR(got.angle, want.angle, tolerance) << what << " angle";
}

//! The time-base ratio 60 / fps for the next frames (the median of five samples).
inline void SetRatioFps(std::int32_t fps) {
    for (int i = 0; i < 5; ++i) {
        qorv::QorvObject::SetVrate(fps);
    }
}

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        device_ = irr::createDevice(irr::video::EDT_NULL);
        ASSERT_NE(device_, nullptr);
        qorv::QorvObject::InitVrate();
        camera_ = std::make_unique<qorv::Camera>(Argument());
        access_ = std::make_unique<qorv::CameraTestAccess>(*camera_);
    }
    void TearDown() override {
        access_.reset();
        camera_.reset();
        props_.clear();
        characters_.clear();
        qorv::QorvObject::InitVrate();
        if (device_ != nullptr) {
            device_->drop();
        }
    }
    qorv::QorvObjectArgument Argument() const {
        qorv::QorvObjectArgument argument;
        argument.device = device_;
        return argument;
    }
    //! A prop showing a box mesh with half sizes (hx, hy, hz), its world box centred on
    //! (x, y, z).
    qorv::Prop *BoxProp(float x, float y, float z, float hx = 0.1f, float hy = 0.1f,
                        float hz = 0.1f, float ry = 0.0f) {
        props_.push_back(std::make_unique<qorv::Prop>(Argument()));
        qorv::Prop *prop = props_.back().get();
        const std::string file =
            meshes_.write("box" + std::to_string(props_.size()) + ".obj", BoxObj(hx, hy, hz));
        EXPECT_EQ(prop->openObj(file.c_str()), 0) << file;
        MoveBox(prop, x, y, z, hx, hy, hz, ry);
        return prop;
    }
    //! Places the box's centre at (x, y, z); the half sizes are the mesh's own.
    static void MoveBox(qorv::Prop *prop, float x, float y, float z, float = 0.1f, float = 0.1f,
                        float = 0.1f, float ry = 0.0f) {
        prop->Position(x, y, z, 0.0f, ry, 0.0f, 1.0f);
        prop->Setgraphics();
    }
    //! An OBJ box centred on the origin.
    static std::string BoxObj(float hx, float hy, float hz) {
        std::ostringstream out;
        for (int i = 0; i < 8; ++i) {
            out << "v " << ((i & 1) ? hx : -hx) << " " << ((i & 2) ? hy : -hy) << " "
                << ((i & 4) ? hz : -hz) << "\n";
        }
        out << "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
        return out.str();
    }
    //! A character with only a head whose markers sit around (x, y, z), 0.1 from its centre.
    qorv::Character *Head(float x, float y, float z, float heading) {
        characters_.push_back(std::make_unique<HeadCharacter>(Argument(), x, y, z, heading));
        return characters_.back().get();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            camera_->Animation();
            camera_->Setgraphics();
        }
    }
    Pose Now() const { return PoseOf(*camera_); }

    qorvtest::TempDir meshes_;
    irr::IrrlichtDevice *device_ = nullptr;
    std::unique_ptr<qorv::Camera> camera_;
    std::unique_ptr<qorv::CameraTestAccess> access_;
    std::vector<std::unique_ptr<qorv::Prop>> props_;
    std::vector<std::unique_ptr<qorv::Character>> characters_;
};

} // namespace cameratest
