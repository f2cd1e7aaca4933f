// The player's camera registry over the real camera: the default "Acam", the forced user camera
// and the reported pose, with the NULL driver and no display.
#include <gtest/gtest.h>

#include <irrlicht.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "PlayerLogSupport.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "scene/Camera.h"

namespace {

// Checks which camera the player reports and which camera node the engine renders from, and that
// the two stay in step. Each test starts from a player that has already played a tiny script and
// drawn one frame without a display. The tests then change the camera through the player, or reset
// it, and compare two views: the pose in script coordinates from the player, and the active node
// in the scene manager. Pose changes show in the report at once, while the node takes its position
// during a draw.
class CameraRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        const char *display = std::getenv("DISPLAY");
        if (display != nullptr) {
            // The text is copied because the pointer from getenv may no longer be valid once
            // unsetenv changes the environment.
            savedDisplay_ = display;
            hadDisplay_ = true;
        }
        unsetenv("DISPLAY");
        ASSERT_TRUE(folder_.Enter("english"));
        player_ = std::unique_ptr<qorv::QorvPlayer>(qorv::createQorvplayer(160, 120, false));
        access_ = std::make_unique<qorv::QorvPlayerTestAccess>(*player_);
        ASSERT_TRUE(access_->CanVideoEngineBeUsed());
        std::wstring text = L"//! QORV Version 3.0\ncaptionout()\ncaptionout()\n";
        ASSERT_TRUE(player_->playScript(&text[0], nullptr, false));
        player_->Draw();
    }
    // GoogleTest runs this even when an ASSERT in SetUp failed, so either pointer may still be
    // empty; reset() accepts that. The access object was built on the player and goes first.
    void TearDown() override {
        // One player a process at a time: this one goes before the next test makes its own.
        access_.reset();
        player_.reset();
        if (hadDisplay_) {
            setenv("DISPLAY", savedDisplay_.c_str(), 1);
        }
    }
    struct Pose {
        float x, y, z, rx, ry, rz, angle;
    };
    // Uses EXPECT_TRUE because ASSERT macros need a void function; the pose starts zeroed, so a
    // failed query still returns defined values.
    Pose Reported() {
        Pose p{};
        EXPECT_TRUE(player_->getCameraPosition(p.x, p.y, p.z, p.rx, p.ry, p.rz, p.angle));
        return p;
    }
    static void ExpectPose(const Pose &got, const Pose &want, const char *what) {
        EXPECT_FLOAT_EQ(got.x, want.x) << what;
        EXPECT_FLOAT_EQ(got.y, want.y) << what;
        EXPECT_FLOAT_EQ(got.z, want.z) << what;
        EXPECT_FLOAT_EQ(got.rx, want.rx) << what;
        EXPECT_FLOAT_EQ(got.ry, want.ry) << what;
        EXPECT_FLOAT_EQ(got.rz, want.rz) << what;
        EXPECT_FLOAT_EQ(got.angle, want.angle) << what;
    }
    irr::scene::ICameraSceneNode *ActiveNode() const {
        return access_->Device()->getSceneManager()->getActiveCamera();
    }

    playertest::FixtureFolder folder_;
    std::unique_ptr<qorv::QorvPlayer> player_;
    std::unique_ptr<qorv::QorvPlayerTestAccess> access_;
    std::string savedDisplay_;
    bool hadDisplay_ = false;
};

TEST_F(CameraRegistry, AcamRendersFromTheDefaultPose) {
    qorv::Camera *acam = player_->getCameraByname("Acam");
    ASSERT_NE(acam, nullptr);
    EXPECT_EQ(ActiveNode(), acam->GetSceneNode());
    ExpectPose(Reported(), {0, 1, 3, 0, 0, 0, 50}, "Acam");
    const irr::core::vector3df position = acam->GetSceneNode()->getPosition();
    EXPECT_FLOAT_EQ(position.Y, 1.0f);
    EXPECT_FLOAT_EQ(position.Z, 3.0f);
    // The target lies one unit ahead along -z: 3 - 1 = 2.
    EXPECT_FLOAT_EQ(acam->GetSceneNode()->getTarget().Z, 2.0f);
}

TEST_F(CameraRegistry, ForcedUserCameraIsReportedAndReleased) {
    player_->forceCamera(true, 1, 2, 4, 5, 6, 7, 40);
    ExpectPose(Reported(), {1, 2, 4, 5, 6, 7, 40}, "forced");
    qorv::Camera *user = player_->getCameraOperatingNow();
    ASSERT_NE(user, nullptr);
    EXPECT_NE(user, player_->getCameraByname("Acam"));
    EXPECT_EQ(ActiveNode(), user->GetSceneNode());
    player_->Draw();
    // The engine's x axis is mirrored against the script's, so script x 1 becomes -1 on the node
    // after the draw.
    EXPECT_FLOAT_EQ(user->GetSceneNode()->getPosition().X, -1.0f);
    ExpectPose(Reported(), {1, 2, 4, 5, 6, 7, 40}, "forced, a frame later");
    // Forced again: the same user camera, placed anew.
    player_->forceCamera(true, -1, 1, 2, 0, 0, 0, 30);
    EXPECT_EQ(player_->getCameraOperatingNow(), user);
    ExpectPose(Reported(), {-1, 1, 2, 0, 0, 0, 30}, "forced again");

    // The nines must have no effect: releasing brings back the pose of "Acam", not the one passed
    // here.
    player_->forceCamera(false, 9, 9, 9, 9, 9, 9, 9);
    qorv::Camera *acam = player_->getCameraByname("Acam");
    EXPECT_EQ(player_->getCameraOperatingNow(), acam);
    EXPECT_EQ(ActiveNode(), acam->GetSceneNode());
    ExpectPose(Reported(), {0, 1, 3, 0, 0, 0, 50}, "released");
}

TEST_F(CameraRegistry, AcamIsMadeAnewAfterAReset) {
    qorv::Camera *acam = player_->getCameraByname("Acam");
    ASSERT_NE(acam, nullptr);
    acam->Position(5, 5, 5, 10, 20, 30, 20);
    ExpectPose(Reported(), {5, 5, 5, 10, 20, 30, 20}, "placed");
    access_->Reset();
    EXPECT_EQ(ActiveNode(), nullptr);
    access_->Initialize();
    // Looked up again by name, since the old pointer must not be used after the reset. The two
    // addresses are not compared, as an allocator may hand out the same one twice.
    qorv::Camera *fresh = player_->getCameraByname("Acam");
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(ActiveNode(), fresh->GetSceneNode());
    ExpectPose(Reported(), {0, 1, 3, 0, 0, 0, 50}, "after the reset");
}

} // namespace
