// The cast samples' bodies on the screen: their standing height as the camera projects it, a
// right-hand wave, a red box exchanged for the left upper arm and put back, and the camera's
// closeup on the head. The player in the test process on the program's Xvfb (640x480),
// Burning's renderer and OpenGL. The bodies are drawn unlit, so that their parts show their own
// colours on the light background; body parts follow the configuration's character lighting,
// which is off here.
#include <gtest/gtest.h>

#include <irrlicht.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "CharacterTestAccess.h"
#include "Image.h"
#include "LiveScene.h"
#include "ShotTestSupport.h"
#include "PartsTestSupport.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "TempDir.h"
#include "XvfbServer.h"
#include "character/Character.h"
#include "character/Parts.h"
#include "scene/Camera.h"

namespace {

using charactershot::Lighting;

::testing::Environment *const kXvfb =
    ::testing::AddGlobalTestEnvironment(new qorvtest::XvfbEnvironment);

using scenetest::Image;
using scenetest::PixelBox;
using scenetest::Rgb;

const Rgb kBackground{230, 230, 230};
const Rgb kRed{255, 0, 0};
const double kPi = 3.14159265358979323846;
//! Half of the 50 degrees the tests' camera sees vertically.
const double kTanHalfView = std::tan(25.0 * kPi / 180.0);
//! The body's height in the samples' README: the top of the head.
const double kBodyHeight = 1.75;

//! The pixels a unit covers at distance d: 240 rows over d tan 25.
double PixelsPerUnit(double d) {
    return 240.0 / (d * kTanHalfView);
}

//! The column of script x and the row of height y at distance d from a level camera on the
//! z axis at height h. The camera looks along -z: the script's +x is the screen's right.
double Column(double x, double d) {
    return 319.5 + x * PixelsPerUnit(d);
}
double Row(double y, double h, double d) {
    return 239.5 - (y - h) * PixelsPerUnit(d);
}

scenetest::LiveSceneSetup UnlitParts() {
    scenetest::LiveSceneSetup setup;
    setup.configItems = "  <Group name=\"Lighting\">\n"
                        "    <Item name=\"CharacterLighting\" type=\"bool\">false</Item>\n"
                        "  </Group>\n";
    return setup;
}

// A light background and the sample cast standing at the origin facing the camera, unlit.
// skin30's hat is hidden: the checks are about the body, whose top is the head's.
qorv::Character *Cast(scenetest::LiveScene &scene, const std::string &sample) {
    if (!charactershot::StartLightBackground(scene))
        return nullptr;
    const std::string file = charactershot::SampleModelFile(sample);
    qorv::Model *model = scene.Access().AddModel(file.c_str());
    qorv::Character *character = scene.Access().AddCharacter();
    if (model == nullptr || character == nullptr)
        return nullptr;
    character->casting(model);
    Lighting(scene.Access().Device()->getSceneManager()->getRootSceneNode(), false);
    if (irr::scene::ISceneNode *hat = character->getPartsNodesByName("hat"))
        hat->setVisible(false);
    return character;
}

//! Pixels off the background inside a box (clipped to the image).
int CountOff(const Image &image, const PixelBox &box) {
    int count = 0;
    for (int y = std::max(box.top, 0); y <= std::min(box.bottom, image.height() - 1); ++y) {
        for (int x = std::max(box.left, 0); x <= std::min(box.right, image.width() - 1); ++x)
            count += image.IsColour(x, y, kBackground, 40) ? 0 : 1;
    }
    return count;
}

//! Pixels of one colour and their extent.
struct ColourPatch {
    int pixels = 0;
    PixelBox box;
};

ColourPatch Find(const Image &image, const Rgb &colour, int tolerance) {
    ColourPatch patch;
    patch.box = PixelBox{image.width(), image.height(), -1, -1};
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!image.IsColour(x, y, colour, tolerance))
                continue;
            ++patch.pixels;
            patch.box.left = std::min(patch.box.left, x);
            patch.box.right = std::max(patch.box.right, x);
            patch.box.top = std::min(patch.box.top, y);
            patch.box.bottom = std::max(patch.box.bottom, y);
        }
    }
    return patch;
}

const char *const kSamples[] = {"sep30", "skin30"};

// ---- Standing ----

// The camera 9 in front at half the body's height, level: the body's 1.75 covers 1.75 times
// the pixels per unit at 9, 240 / (9 tan 25) = 57.19, that is 100.1 rows. The head's front and
// the toes stand .10 nearer; that adds about one row.
void Standing(const char *driver) {
    for (const char *sample : kSamples) {
        SCOPED_TRACE(std::string(driver) + " " + sample);
        scenetest::LiveScene scene(driver, 640, 480);
        ASSERT_TRUE(scene.ok());
        ASSERT_NE(Cast(scene, sample), nullptr);
        const double d = 9.0, h = kBodyHeight / 2;
        scene.Acam()->Position(0.0f, static_cast<float>(h), static_cast<float>(d), 0.0f, 0.0f,
                               0.0f, 50.0f);
        scene.Step(3);
        const Image shot = scene.Shot(std::string(sample) + "-standing");
        ASSERT_TRUE(shot.ok());
        const PixelBox body = shot.Bounds(kBackground, 40);
        ASSERT_FALSE(body.empty());
        EXPECT_NEAR(body.bottom - body.top + 1, kBodyHeight * PixelsPerUnit(d), 3.0);
        // Standing on the floor, in the middle.
        EXPECT_NEAR(body.bottom, Row(0.0, h, d), 3.0);
        EXPECT_NEAR((body.left + body.right) / 2.0, 319.5, 3.0);
    }
}

TEST(Body, BothSamplesStandOneSeventyFiveHighBurnings) {
    Standing("burning");
}
TEST(Body, BothSamplesStandOneSeventyFiveHighOpenGL) {
    Standing("opengl");
}

// ---- Waving ----

// The camera 4 in front at 1.2, level. Above the right shoulder (1.43 high, at x -.17; the
// right side is the screen's left) and beside the head (.09 to each side) nothing is drawn while
// the character stands. The wave's first pose turns the upper arm 30 degrees out and bends the
// forearm up: the hand rises over the shoulder's top, and nothing shows above the left one.
void Wave(const char *driver) {
    for (const char *sample : kSamples) {
        SCOPED_TRACE(std::string(driver) + " " + sample);
        scenetest::LiveScene scene(driver, 640, 480);
        ASSERT_TRUE(scene.ok());
        qorv::Character *character = Cast(scene, sample);
        ASSERT_NE(character, nullptr);
        const double d = 4.0, h = 1.2;
        scene.Acam()->Position(0.0f, static_cast<float>(h), static_cast<float>(d), 0.0f, 0.0f,
                               0.0f, 50.0f);
        // From 2 cm over the shoulder's top, for the perspective of its front.
        const int shoulderRow = static_cast<int>(std::floor(Row(1.45, h, d)));
        const PixelBox aboveRight{static_cast<int>(Column(-0.80, d)), 0,
                                  static_cast<int>(Column(-0.12, d)), shoulderRow};
        const PixelBox aboveLeft{static_cast<int>(std::ceil(Column(0.12, d))), 0,
                                 static_cast<int>(Column(0.80, d)), shoulderRow};
        scene.Step(3);
        const Image standing = scene.Shot(std::string(sample) + "-before-wave");
        ASSERT_FALSE(standing.Bounds(kBackground, 40).empty());
        EXPECT_EQ(CountOff(standing, aboveRight), 0);
        EXPECT_EQ(CountOff(standing, aboveLeft), 0);

        character->Byebye(qorv::E_CHARACTER_BYEBYE_HAND_RIGHT, 1.0f, 1.0f, false);
        // Up: the first step brings the arm to the wave's first pose.
        qorv::CharacterTestAccess access(*character);
        int frames = 0;
        while (access.Actions().byebye.step < 1 && frames < 300) {
            scene.Step(1);
            ++frames;
        }
        ASSERT_EQ(character->GetStatusByebye(), 1);
        const Image waving = scene.Shot(std::string(sample) + "-waving");
        EXPECT_GT(CountOff(waving, aboveRight), 30);
        // The hand reaches at least 4 cm over the shoulder.
        PixelBox over = aboveRight;
        over.bottom = static_cast<int>(std::floor(Row(1.47, h, d)));
        EXPECT_GT(CountOff(waving, over), 0);
        EXPECT_EQ(CountOff(waving, aboveLeft), 0);

        while (character->GetStatusByebye() == 1 && frames < 600) {
            scene.Step(1);
            ++frames;
        }
        ASSERT_EQ(character->GetStatusByebye(), 0);
        scene.Step(2);
        const Image after = scene.Shot(std::string(sample) + "-after-wave");
        EXPECT_EQ(CountOff(after, aboveRight), 0);
    }
}

TEST(Body, ARightHandWaveShowsAboveTheRightShoulderBurnings) {
    Wave("burning");
}
TEST(Body, ARightHandWaveShowsAboveTheRightShoulderOpenGL) {
    Wave("opengl");
}

// ---- Body-part exchange ----

// sep30's left upper arm (.13 to .21 beside the middle, 1.15 to 1.43 high, .045 to the front,
// colour e08040; the right one's blue differs by 16) exchanged for a red boxsmith box .12 wide
// and deep hanging .28 from the shoulder joint at (.17, 1.43): the red box covers where the arm
// was, the arm is gone; after the reset the arm is back and nothing is red. The camera 4 in
// front at 1.2, level.
void ArmExchange(const char *driver) {
    SCOPED_TRACE(driver);
    qorvtest::TempDir folder;
    const std::string box =
        qorvtest::BoxsmithPart(folder.path(), "redarm", "0.12 0.28 0.12 0 -0.28 0 0 0 0 1 ff0000");
    scenetest::LiveScene scene(driver, 640, 480, UnlitParts());
    ASSERT_TRUE(scene.ok());
    qorv::Character *character = Cast(scene, "sep30");
    ASSERT_NE(character, nullptr);
    qorv::Parts *part = scene.Access().AddParts(box.c_str());
    ASSERT_NE(part, nullptr);
    const double d = 4.0, h = 1.2;
    scene.Acam()->Position(0.0f, static_cast<float>(h), static_cast<float>(d), 0.0f, 0.0f, 0.0f,
                           50.0f);
    scene.Step(3);
    const Rgb arm{224, 128, 64};
    const Image before = scene.Shot("sep30-own-arm");
    EXPECT_EQ(Find(before, kRed, 50).pixels, 0);
    double armX = 0, armY = 0;
    ASSERT_TRUE(before.CentroidOf(arm, 6, armX, armY));
    // The chest (.16 to each side, .10 to the front) hides the arm's inner part: the middle of
    // what shows, (.185, 1.29), seen from .045 nearer.
    EXPECT_NEAR(armX, Column(0.185, d - 0.045), 2.0);
    EXPECT_NEAR(armY, Row(1.29, h, d - 0.045), 2.0);

    ASSERT_EQ(character->Changeparts("LeftUpperArm", part), 0);
    scene.Step(2);
    const Image exchanged = scene.Shot("sep30-red-arm");
    const ColourPatch red = Find(exchanged, kRed, 50);
    // The box's front face, .11 to .23 and 1.15 to 1.43 at .06 nearer; below the chest's top
    // at 1.42 only from the chest's edge at .16 on: about 9 by 36 pixels.
    const double near = d - 0.06;
    EXPECT_NEAR(red.pixels, 9 * 36, 40);
    EXPECT_NEAR(red.box.left, Column(0.11, near), 3.0);
    EXPECT_TRUE(exchanged.IsColour(static_cast<int>(Column(0.13, near)),
                                   static_cast<int>(Row(1.30, h, near)), Rgb{192, 96, 48}, 40))
        << "the chest hides the box's inner part";
    EXPECT_NEAR(red.box.right, Column(0.23, near), 3.0);
    EXPECT_NEAR(red.box.top, Row(1.43, h, near), 3.0);
    EXPECT_NEAR(red.box.bottom, Row(1.15, h, near), 3.0);
    EXPECT_TRUE(exchanged.IsColour(static_cast<int>(armX), static_cast<int>(armY), kRed, 50));
    double gone = 0;
    EXPECT_FALSE(exchanged.CentroidOf(arm, 6, gone, gone));

    ASSERT_EQ(character->Resetparts("LeftUpperArm"), 0);
    scene.Step(2);
    const Image reset = scene.Shot("sep30-arm-reset");
    EXPECT_EQ(Find(reset, kRed, 50).pixels, 0);
    double backX = 0, backY = 0;
    ASSERT_TRUE(reset.CentroidOf(arm, 6, backX, backY));
    EXPECT_NEAR(backX, armX, 0.5);
    EXPECT_NEAR(backY, armY, 0.5);
}

TEST(Body, ARedBoxTakesTheLeftUpperArmsPlaceUntilResetBurnings) {
    ArmExchange("burning");
}
TEST(Body, ARedBoxTakesTheLeftUpperArmsPlaceUntilResetOpenGL) {
    ArmExchange("opengl");
}

// ---- Closeup ----

//! The mean position of the pixels that differ between two shots.
bool ChangeCentroid(const Image &a, const Image &b, double &x, double &y, int &pixels) {
    double sx = 0, sy = 0;
    pixels = 0;
    for (int row = 0; row < a.height(); ++row) {
        for (int column = 0; column < a.width(); ++column) {
            const Rgb p = a.Pixel(column, row), q = b.Pixel(column, row);
            if (std::abs(p.r - q.r) <= 24 && std::abs(p.g - q.g) <= 24 && std::abs(p.b - q.b) <= 24)
                continue;
            sx += column;
            sy += row;
            ++pixels;
        }
    }
    if (pixels == 0)
        return false;
    x = sx / pixels;
    y = sy / pixels;
    return true;
}

// A closeup with dolly on the character: the camera 2 in front of the head's middle, at its
// height, aimed at it and then tilted down by the closeup's offset atan(.27 k), where k is the
// tangent of half the view angle. The head's middle thus shows in the middle column, .27 of the
// half height, 64.8 rows, above the middle row. The head's pixels are those that turn dark when
// the head node and the face on it are lit in the scene without a light (hiding it would not do:
// skin30's head bone shows through in the head's colour).
void Closeup(const char *driver) {
    for (const char *sample : kSamples) {
        SCOPED_TRACE(std::string(driver) + " " + sample);
        scenetest::LiveScene scene(driver, 640, 480);
        ASSERT_TRUE(scene.ok());
        qorv::Character *character = Cast(scene, sample);
        ASSERT_NE(character, nullptr);
        scene.Step(2);
        ASSERT_EQ(scene.Acam()->Closeup(character, qorv::E_CAMERA_TARGET_CHARACTER, 1.0f, true,
                                        false, qorv::E_CAMERA_TYPE_SERVO,
                                        qorv::E_CAMERA_TRANSITION_IMMEDIATE, 0.0f, 0.0f, 0.0f,
                                        0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, true),
                  0);
        scene.Step(2);
        const Image head = scene.Shot(std::string(sample) + "-closeup");
        irr::scene::ISceneNode *headNode = character->getPartsNodesByName("head");
        ASSERT_NE(headNode, nullptr);
        Lighting(headNode, true);
        scene.Step(1);
        const Image without = scene.Shot(std::string(sample) + "-closeup-dark-head");
        double x = 0, y = 0;
        int pixels = 0;
        ASSERT_TRUE(ChangeCentroid(head, without, x, y, pixels));
        // The head fills about 1 / 1.65 of the half height: tens of thousands of pixels.
        EXPECT_GT(pixels, 20000);
        EXPECT_NEAR(x, 319.5, 8.0);
        EXPECT_NEAR(y, 239.5 - 0.27 * 240.0, 8.0);
    }
}

TEST(Body, TheCloseupFramesTheHeadBurnings) {
    Closeup("burning");
}
TEST(Body, TheCloseupFramesTheHeadOpenGL) {
    Closeup("opengl");
}

} // namespace
