// The cast samples on the screen with their faces: the player in the test process on the
// program's Xvfb (640x480), Burning's renderer and OpenGL. The body is drawn unlit, so that
// its parts show their own colours (the samples' materials have no ambient part) on the light
// background.
#include <gtest/gtest.h>

#include <irrlicht.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "CharacterTestAccess.h"
#include "Image.h"
#include "LiveScene.h"
#include "ShotTestSupport.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "XvfbServer.h"
#include "character/Character.h"
#include "character/Model.h"
#include "scene/Camera.h"

namespace {

using charactershot::Lighting;

::testing::Environment *const kXvfb =
    ::testing::AddGlobalTestEnvironment(new qorvtest::XvfbEnvironment);

using scenetest::Image;
using scenetest::PixelBox;
using scenetest::Rgb;

const Rgb kBackground{230, 230, 230};
const double kTan25 = std::tan(25.0 * M_PI / 180.0);

struct Cast {
    qorv::Character *character = nullptr;
    bool ok = false;
};

// A light background and the sample cast standing at the origin, unlit.
Cast Setup(scenetest::LiveScene &scene, const std::string &sample) {
    Cast cast;
    if (!charactershot::StartLightBackground(scene))
        return cast;
    const std::string file = charactershot::SampleModelFile(sample);
    qorv::Model *model = scene.Access().AddModel(file.c_str());
    cast.character = scene.Access().AddCharacter();
    if (!model || !cast.character)
        return cast;
    // The open mouth command opens the mouth shape only: no jaw drop, no skull turn.
    model->description.parameters["openmouth_degree"] = 1.0f;
    model->description.parameters["talk_lipsync_jaw"] = 0.0f;
    model->description.parameters["talk_lipsync_skull_rotation"] = 0.0f;
    cast.character->casting(model);
    Lighting(scene.Access().Device()->getSceneManager()->getRootSceneNode(), false);
    cast.ok = true;
    return cast;
}

bool Near(const Rgb &a, const Rgb &b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// The rows where two pictures differ, and how many pixels do.
struct Change {
    int top = -1, bottom = -1, pixels = 0;
};

Change Compare(const Image &a, const Image &b) {
    Change change;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (Near(a.Pixel(x, y), b.Pixel(x, y), 24))
                continue;
            ++change.pixels;
            if (change.top < 0)
                change.top = y;
            change.bottom = y;
        }
    }
    return change;
}

// The row of height y at distance d from a level camera at height h (50 degrees over 480 rows).
int Row(double y, double h, double d) {
    return static_cast<int>(std::lround(239.5 - (y - h) / (d * kTan25) * 240.0));
}

// Standing at the origin: the silhouette reaches from the feet at 0 to the top the samples'
// README gives (sep30's head at 1.75, skin30's hat at 1.87), where markers put them.
void Standing(const char *driver, const std::string &sample, float top, float topFront,
              float toeFront) {
    SCOPED_TRACE(std::string(driver) + " " + sample);
    scenetest::LiveScene scene(driver, 640, 480);
    ASSERT_TRUE(scene.ok());
    const Cast cast = Setup(scene, sample);
    ASSERT_TRUE(cast.ok);
    scene.Acam()->Position(0.0f, 0.9f, 9.0f, 0.0f, 0.0f, 0.0f, 50.0f);
    scene.Step(3);
    const Image body = scene.Shot(sample + "-standing");
    const PixelBox box = body.Bounds(kBackground, 40);
    ASSERT_FALSE(box.empty());

    cast.character->Visible(false);
    const irr::video::SColor red(255, 255, 0, 0);
    scene.AddMarker(0.0f, top, topFront, 0.03f, red);
    scene.AddMarker(0.0f, 0.0f, toeFront, 0.03f, red);
    scene.Step(2);
    const Image markers = scene.Shot(sample + "-markers");
    const PixelBox marked = markers.Bounds(kBackground, 40);
    ASSERT_FALSE(marked.empty());
    // Each marker is a cube 0.03 across, about two rows: its middle is the point.
    EXPECT_NEAR(box.top, marked.top + 1, 2);
    EXPECT_NEAR(box.bottom, marked.bottom - 1, 2);
}

TEST(Face, Sep30StandsWithItsFeetOnTheFloorBurnings) {
    Standing("burning", "sep30", 1.75f, 0.10f, 0.10f);
}
TEST(Face, Sep30StandsWithItsFeetOnTheFloorOpenGL) {
    Standing("opengl", "sep30", 1.75f, 0.10f, 0.10f);
}
TEST(Face, Skin30StandsWithItsFeetOnTheFloorBurnings) {
    Standing("burning", "skin30", 1.87f, 0.10f, 0.16f);
}
TEST(Face, Skin30StandsWithItsFeetOnTheFloorOpenGL) {
    Standing("opengl", "skin30", 1.87f, 0.10f, 0.16f);
}

// The camera a metre in front of sep30's face at 1.64: the mouth, the eyes and the eyebrows
// change only where they are.
void FaceChanges(const char *driver) {
    SCOPED_TRACE(driver);
    scenetest::LiveScene scene(driver, 640, 480);
    ASSERT_TRUE(scene.ok());
    const Cast cast = Setup(scene, "sep30");
    ASSERT_TRUE(cast.ok);
    const double h = 1.64, d = 0.89; // the face's front is .10 to .12 before the head joint
    scene.Acam()->Position(0.0f, static_cast<float>(h), 1.0f, 0.0f, 0.0f, 0.0f, 50.0f);
    qorv::ManData &man = qorv::CharacterTestAccess(*cast.character).Man();
    scene.Step(3);
    const Image closed = scene.Shot("mouth-closed");
    // The head's box, 1.53 to 1.75, its front .10 before the joint.
    const int headTop = Row(1.75, h, 0.9), headBottom = Row(1.53, h, 0.9);
    ASSERT_FALSE(closed.IsColour(320, (headTop + headBottom) / 2, kBackground, 40));
    ASSERT_TRUE(closed.IsColour(320, headTop - 20, kBackground, 40));

    cast.character->Openmouth(true, 1.0f, 1.0f, true);
    scene.Step(2);
    ASSERT_EQ(man.mouthOpen, 1.0f);
    const Change mouth = Compare(closed, scene.Shot("mouth-open"));
    EXPECT_GT(mouth.pixels, 100);
    EXPECT_GE(mouth.top, (headTop + headBottom) / 2);
    EXPECT_LE(mouth.bottom, headBottom);
    EXPECT_GE(mouth.top, Row(1.61, h, d) - 3);
    EXPECT_LE(mouth.bottom, Row(1.56, h, d) + 3);

    cast.character->Openmouth(false, 0.0f, 1.0f, true);
    man.eyesClosed = 1;
    scene.Step(2);
    const Change eyes = Compare(closed, scene.Shot("eyes-closed"));
    EXPECT_GT(eyes.pixels, 50);
    EXPECT_GE(eyes.top, Row(1.70, h, d) - 3);
    EXPECT_LE(eyes.bottom, Row(1.65, h, d) + 3);

    man.eyesClosed = 0;
    cast.character->Expression(qorv::E_CHARACTER_EXPRESSION_TYPE_HAPPY, 1.0f, 1.0f, true);
    scene.Step(3);
    const Image happy = scene.Shot("happy");
    const Change all = Compare(closed, happy);
    // The happy eyebrows sit a centimetre higher; the eyes keep their shapes.
    int browPixels = 0, eyePixels = 0;
    for (int y = Row(1.725, h, d) - 2; y <= Row(1.70, h, d) + 2; ++y) {
        for (int x = 0; x < happy.width(); ++x)
            browPixels += Near(closed.Pixel(x, y), happy.Pixel(x, y), 24) ? 0 : 1;
    }
    for (int y = Row(1.69, h, d) + 2; y <= Row(1.66, h, d) - 2; ++y) {
        for (int x = 0; x < happy.width(); ++x)
            eyePixels += Near(closed.Pixel(x, y), happy.Pixel(x, y), 24) ? 0 : 1;
    }
    EXPECT_GT(browPixels, 30);
    EXPECT_EQ(eyePixels, 0);
    EXPECT_GE(all.top, Row(1.725, h, d) - 3);
}

TEST(Face, MouthEyesAndBrowsChangeWhereTheyAreBurnings) {
    FaceChanges("burning");
}
TEST(Face, MouthEyesAndBrowsChangeWhereTheyAreOpenGL) {
    FaceChanges("opengl");
}

} // namespace
