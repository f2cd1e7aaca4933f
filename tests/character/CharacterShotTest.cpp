// A cast character on the screen: the skin30 sample cast through the player's registry, in the
// test process on the program's Xvfb (640x480), Burning's renderer and OpenGL. Nothing turns
// the joints, so the body shows its bind pose, standing where it was placed; it is lit and the
// scene has no light, so it is dark on the light background.
#include <gtest/gtest.h>

#include <irrlicht.h>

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
using scenetest::PixelBox;
using scenetest::Rgb;

const Rgb kBackground{230, 230, 230};

void Background(scenetest::LiveScene &scene) {
    ASSERT_TRUE(charactershot::StartLightBackground(scene));
}

// The camera 9 in front of the character at the height of its feet, looking level at it with
// 50 degrees vertically: the feet stay on the middle row at any scale, and the body, 1.75 (3.5
// at scale 2) high, fits above it.
void CastAndMeasure(const char *driver) {
    scenetest::LiveScene scene(driver, 640, 480);
    ASSERT_TRUE(scene.ok()) << driver;
    Background(scene);
    qorv::Camera *acam = scene.Acam();
    ASSERT_NE(acam, nullptr);
    acam->Position(0.0f, 0.0f, 9.0f, 0.0f, 0.0f, 0.0f, 50.0f);

    const std::string file = charactershot::SampleModelFile("skin30");
    qorv::Model *model = scene.Access().AddModel(file.c_str());
    ASSERT_NE(model, nullptr);
    qorv::Character *character = scene.Access().AddCharacter();
    ASSERT_NE(character, nullptr);
    character->casting(model);
    scene.Step(3);

    const Image one = scene.Shot("skin30");
    ASSERT_TRUE(one.ok());
    ASSERT_TRUE(one.IsColour(5, 5, kBackground, 8)) << driver;
    const PixelBox body = one.Bounds(kBackground, 40);
    ASSERT_FALSE(body.empty()) << driver;
    // Whole on the screen, standing on the middle row.
    EXPECT_GT(body.top, 0) << driver;
    EXPECT_NEAR(body.bottom, 240, 2) << driver;
    // 1.75 high at 9: 240 x 1.75 / (9 tan 25) = 100 rows, give or take the depth of the body.
    EXPECT_NEAR(body.bottom - body.top + 1, 100, 8) << driver;
    // Dark: the body is lit and nothing lights it.
    EXPECT_LT(one.MeanBrightness(PixelBox{body.left + (body.right - body.left) / 3,
                                          body.top + (body.bottom - body.top) / 3,
                                          body.right - (body.right - body.left) / 3,
                                          body.bottom - (body.bottom - body.top) / 3}),
              60.0)
        << driver;

    character->Position(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f,
                        qorv::E_CHARACTER_LOCATE_POSTURE_STANDING);
    scene.Step(2);
    const Image two = scene.Shot("skin30-scale2");
    const PixelBox big = two.Bounds(kBackground, 40);
    ASSERT_FALSE(big.empty()) << driver;
    EXPECT_GT(big.top, 0) << driver;
    // Twice as high, but for the perspective of the hat's brim, which reaches .14 (.28) to the
    // front: about 3.5 rows more.
    EXPECT_NEAR(big.bottom - big.top + 1, 2 * (body.bottom - body.top + 1) + 3, 3) << driver;
    EXPECT_NEAR(big.bottom, body.bottom, 1) << driver; // the middle row, as rasterised
}

TEST(Cast, SkinInItsBindPoseBurnings) {
    CastAndMeasure("burning");
}

TEST(Cast, SkinInItsBindPoseOpenGL) {
    CastAndMeasure("opengl");
}

} // namespace
