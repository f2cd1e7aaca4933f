// A walking character on the screen: sep30 cast through the player's registry walks four steps
// along +x, seen side-on by Acam, in the test process on the program's Xvfb (640x480) with
// Burning's renderer. The silhouette moves by the walk's length as the camera projects it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Image.h"
#include "LiveScene.h"
#include "ShotTestSupport.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "XvfbServer.h"
#include "character/Character.h"
#include "scene/Camera.h"

namespace {

::testing::Environment *const kXvfb =
    ::testing::AddGlobalTestEnvironment(new qorvtest::XvfbEnvironment);

using scenetest::Image;
using scenetest::Rgb;

const Rgb kBackground{230, 230, 230};
//! sep30's stride (the samples' README).
const double kStride = 0.85;
const double kPi = 3.14159265358979323846;

TEST(Walk, FourStepsAlongXMoveTheSilhouetteBurnings) {
    scenetest::LiveScene scene("burning", 640, 480);
    ASSERT_TRUE(scene.ok());
    ASSERT_TRUE(charactershot::StartLightBackground(scene));

    // 9 in front of the middle of the walk at hip height, 50 degrees vertically.
    const double distance = 4 * kStride / 2;
    qorv::Camera *acam = scene.Acam();
    ASSERT_NE(acam, nullptr);
    acam->Position(static_cast<float>(distance / 2), 0.9f, 9.0f, 0.0f, 0.0f, 0.0f, 50.0f);
    const std::string file = charactershot::SampleModelFile("sep30");
    qorv::Model *model = scene.Access().AddModel(file.c_str());
    ASSERT_NE(model, nullptr);
    qorv::Character *character = scene.Access().AddCharacter();
    ASSERT_NE(character, nullptr);
    character->casting(model);
    // Facing +x, side-on to the camera.
    character->Position(0.0f, 0.0f, 0.0f, 0.0f, 90.0f, 0.0f, 1.0f,
                        qorv::E_CHARACTER_LOCATE_POSTURE_STANDING);
    scene.Step(3);
    const Image before = scene.Shot("sep30-before-walk");
    ASSERT_TRUE(before.ok());
    double x0 = 0, y0 = 0;
    ASSERT_TRUE(before.Centroid(kBackground, 40, x0, y0));

    qorv::WalkRequest walk;
    walk.steps = 4;
    character->Walk(walk);
    int frames = 0;
    while (character->GetStatusWalk() == 1 && frames < 600) {
        scene.Step(1);
        ++frames;
    }
    ASSERT_EQ(character->GetStatusWalk(), 0);
    scene.Step(2);
    const Image after = scene.Shot("sep30-after-walk");
    double x1 = 0, y1 = 0;
    ASSERT_TRUE(after.Centroid(kBackground, 40, x1, y1));

    // At 9 in front, 240 rows cover 9 tan 25 upward: the walk's length in pixels.
    const double pixelsPerUnit = 240.0 / (9.0 * std::tan(25.0 * kPi / 180.0));
    EXPECT_NEAR(x1 - x0, distance * pixelsPerUnit, 3.0);
    EXPECT_NEAR(y1, y0, 2.0);
}

} // namespace
