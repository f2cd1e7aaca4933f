// What "Acam" sees: markers at known script positions land where the view angle and the pose
// put them, with OpenGL (Mesa) and with Burning's renderer, on the program's Xvfb.
#include <gtest/gtest.h>

#include <irrlicht.h>

#include "Image.h"
#include "LiveScene.h"
#include "XvfbServer.h"
#include "scene/Camera.h"

namespace {

::testing::Environment *const kXvfb =
    ::testing::AddGlobalTestEnvironment(new qorvtest::XvfbEnvironment);

const irr::video::SColor kRed(255, 255, 0, 0);
const irr::video::SColor kGreen(255, 0, 255, 0);
const scenetest::Rgb kRedRgb{255, 0, 0};
const scenetest::Rgb kGreenRgb{0, 255, 0};

struct Seen {
    bool found = false;
    double x = 0.0;
    double y = 0.0;
};

Seen Where(const scenetest::Image &shot, const scenetest::Rgb &colour) {
    Seen seen;
    seen.found = shot.CentroidOf(colour, 60, seen.x, seen.y);
    return seen;
}

// Red 1 to the right at the camera's height, green 0.5 above the look-at line, both 3 ahead:
// with 50 degrees vertically on 640 x 480, 320 + 320 x (1/3) / (tan 25 x 4/3) and
// 240 - 240 x (0.5/3) / tan 25.
void MarkersFollowThePose(const char *driver) {
    scenetest::LiveScene scene(driver, 640, 480);
    ASSERT_TRUE(scene.ok()) << driver;
    qorv::Camera *acam = scene.Acam();
    ASSERT_NE(acam, nullptr);
    ASSERT_NE(scene.AddMarker(1.0f, 1.0f, 0.0f, 0.1f, kRed), nullptr);
    ASSERT_NE(scene.AddMarker(0.0f, 1.5f, 0.0f, 0.1f, kGreen), nullptr);
    scene.Step(2);
    scenetest::Image shot = scene.Shot("acam");
    ASSERT_TRUE(shot.ok());
    ASSERT_EQ(shot.width(), 640);
    ASSERT_EQ(shot.height(), 480);
    Seen red = Where(shot, kRedRgb);
    Seen green = Where(shot, kGreenRgb);
    ASSERT_TRUE(red.found && green.found) << driver;
    EXPECT_NEAR(red.x, 492.0, 2.0) << driver;
    EXPECT_NEAR(red.y, 240.0, 2.0) << driver;
    EXPECT_NEAR(green.x, 320.0, 2.0) << driver;
    EXPECT_NEAR(green.y, 154.0, 2.0) << driver;

    struct Case {
        const char *name; // also the shot's name
        float rx, ry, rz, angle;
        bool red; // which marker is measured
        double x, y;
    };
    // Pan right by 10: 18.43 - 10 degrees off centre; tilt down by 5: 9.46 + 5 above; 25
    // degrees: the same slope on a narrower view; roll 180: mirrored through the centre.
    const Case cases[] = {
        {"pan-10", 0, -10, 0, 50, true, 396, 240},
        {"tilt5", 5, 0, 0, 50, false, 320, 107},
        {"angle25", 0, 0, 0, 25, false, 320, 60},
        {"roll180", 0, 0, 180, 50, true, 148, 240},
    };
    for (const Case &c : cases) {
        acam->Position(0.0f, 1.0f, 3.0f, c.rx, c.ry, c.rz, c.angle);
        scene.Step(1);
        shot = scene.Shot(c.name);
        const Seen seen = Where(shot, c.red ? kRedRgb : kGreenRgb);
        ASSERT_TRUE(seen.found) << driver << " " << c.name;
        EXPECT_NEAR(seen.x, c.x, 2.0) << driver << " " << c.name;
        EXPECT_NEAR(seen.y, c.y, 2.0) << driver << " " << c.name;
    }
}

TEST(Camera, MarkersFollowThePoseOpenGL) {
    MarkersFollowThePose("opengl");
}

TEST(Camera, MarkersFollowThePoseBurning) {
    MarkersFollowThePose("burning");
}

} // namespace
