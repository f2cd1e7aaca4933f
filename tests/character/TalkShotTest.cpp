// The talk motion, bows and looks of sep30 on the screen: the player in the test process on the
// program's Xvfb (640x480), Burning's renderer and OpenGL. The body is drawn unlit, so its parts
// show their own colours on the light background. Shots are compared with ImageMagick's
// `compare -metric AE`, which counts the pixels that differ and marks them in a picture.
#include <gtest/gtest.h>

#include <irrlicht.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "BinDir.h"
#include "CharacterTestAccess.h"
#include "FakeVoice.h"
#include "Image.h"
#include "LiveScene.h"
#include "ShotTestSupport.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "RunProcess.h"
#include "ShotFolder.h"
#include "XvfbServer.h"
#include "character/Character.h"
#include "character/Model.h"
#include "scene/Camera.h"
#include "scene/Prop.h"

namespace {

using charactershot::Lighting;

::testing::Environment *const kXvfb =
    ::testing::AddGlobalTestEnvironment(new qorvtest::XvfbEnvironment);

using scenetest::Image;
using scenetest::PixelBox;
using scenetest::Rgb;

const Rgb kBackground{230, 230, 230};
const char kCompare[] = "/usr/bin/compare";
const double kPi = 3.14159265358979323846;
//! Rows per unit at distance 1 with the camera's 50 degrees over 480 rows.
const double kPixelsPerUnit = 240.0 / std::tan(25.0 * kPi / 180.0);

//! A light background and sep30 cast at the origin, unlit, facing +z (the camera's way).
qorv::Character *CastSep30(scenetest::LiveScene &scene) {
    if (!charactershot::StartLightBackground(scene))
        return nullptr;
    const std::string file = charactershot::SampleModelFile("sep30");
    qorv::Model *model = scene.Access().AddModel(file.c_str());
    qorv::Character *character = scene.Access().AddCharacter();
    if (!model || !character)
        return nullptr;
    character->casting(model);
    // Only the commands of a test move the body: no talk gestures, no blinking.
    character->Gesture(false, "", 1.0f, 1.0f);
    character->Blink(false, 3.0f);
    Lighting(scene.Access().Device()->getSceneManager()->getRootSceneNode(), false);
    return character;
}

//! A script-space point (x mirrored into the engine) as the active camera projects it.
irr::core::position2di Project(scenetest::LiveScene &scene, const irr::core::vector3df &engine) {
    irr::scene::ISceneManager *manager = scene.Access().Device()->getSceneManager();
    return manager->getSceneCollisionManager()->getScreenCoordinatesFrom3DPosition(
        engine, manager->getActiveCamera());
}

//! The head markers in engine space: bottom, two sides, front, back, top.
struct HeadMarkers {
    irr::core::vector3df at[6];
};

HeadMarkers Markers(qorv::Character &character) {
    float p[6][3];
    float heading = 0.0f;
    character.getHeadAlignment2(p[0], p[1], p[2], p[3], p[4], p[5], heading);
    HeadMarkers markers;
    for (int i = 0; i < 6; ++i)
        markers.at[i] = irr::core::vector3df(-p[i][0], p[i][1], p[i][2]);
    return markers;
}

//! The head's box on the screen: the eight corners of the head mesh's box, rebuilt from the
//! markers around the head node o (bottom o + B y, sides o -R x + H y and o + L x + H y, front
//! o + H y + F z, back o + H y - N z, top o + T y, with H = T / 2), projected.
PixelBox HeadBox(scenetest::LiveScene &scene, qorv::Character &character) {
    const HeadMarkers m = Markers(character);
    irr::scene::ISceneNode *head = character.getPartsNodesByName("head");
    if (head == nullptr)
        return PixelBox();
    head->updateAbsolutePosition();
    const irr::core::vector3df o = head->getAbsolutePosition();
    const irr::core::vector3df halfUp = (m.at[5] - o) * 0.5f;
    const irr::core::vector3df xs[2] = {m.at[1] - o - halfUp, m.at[2] - o - halfUp};
    const irr::core::vector3df ys[2] = {m.at[0] - o, m.at[5] - o};
    const irr::core::vector3df zs[2] = {m.at[3] - o - halfUp, m.at[4] - o - halfUp};
    PixelBox box;
    bool first = true;
    for (const auto &x : xs) {
        for (const auto &y : ys) {
            for (const auto &z : zs) {
                const irr::core::position2di s = Project(scene, o + x + y + z);
                box.left = first ? s.X : std::min(box.left, s.X);
                box.right = first ? s.X : std::max(box.right, s.X);
                box.top = first ? s.Y : std::min(box.top, s.Y);
                box.bottom = first ? s.Y : std::max(box.bottom, s.Y);
                first = false;
            }
        }
    }
    return box;
}

PixelBox Union(const PixelBox &a, const PixelBox &b) {
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

//! A shot as a binary PPM in the test's shot folder, for ImageMagick.
std::string Save(const Image &image, const std::string &name) {
    const std::string path = scenetest::ShotFolder() + "/" + name + ".ppm";
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << image.width() << " " << image.height() << "\n255\n";
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const Rgb c = image.Pixel(x, y);
            out.put(static_cast<char>(c.r)).put(static_cast<char>(c.g)).put(static_cast<char>(c.b));
        }
    }
    return out ? path : std::string();
}

//! What `compare -metric AE` says of two shots: the count of differing pixels and where its
//! marking picture (white on black) has them.
struct Difference {
    bool ok = false;
    long pixels = -1;
    PixelBox where;
    std::string error;
};

Difference Compare(const Image &a, const Image &b, const std::string &name) {
    Difference d;
    const std::string first = Save(a, name + "-a");
    const std::string second = Save(b, name + "-b");
    const std::string marks = scenetest::ShotFolder() + "/" + name + "-diff.png";
    if (first.empty() || second.empty()) {
        d.error = "shots not written";
        return d;
    }
    // Exit 0: alike, 1: different, anything else: an error.
    const qorvtest::ProcessResult r = qorvtest::RunProcess(
        kCompare, {"-metric", "AE", "-highlight-color", "white", "-lowlight-color", "black",
                   "-compose", "src", first, second, marks});
    if (r.exitCode != 0 && r.exitCode != 1) {
        d.error = "compare: exit " + std::to_string(r.exitCode) + ": " + r.err;
        return d;
    }
    d.pixels = std::strtol(r.err.c_str(), nullptr, 10);
    const Image marked = Image::Load(marks);
    if (!marked.ok()) {
        d.error = "compare wrote no picture";
        return d;
    }
    d.where = marked.Bounds(Rgb{0, 0, 0}, 127);
    d.ok = true;
    return d;
}

void ExpectInside(const PixelBox &inner, const PixelBox &outer, int margin) {
    EXPECT_GE(inner.left, outer.left - margin);
    EXPECT_LE(inner.right, outer.right + margin);
    EXPECT_GE(inner.top, outer.top - margin);
    EXPECT_LE(inner.bottom, outer.bottom + margin);
}

// The camera a metre in front of sep30's face (the head 1.53 to 1.75, its middle 1.64).
const float kFaceHeight = 1.64f;

// The open mouth at degree 1: with sep30's openmouth_degree 1 the mouth shape opens and the skull
// turns by talk_lipsync_skull_rotation, 15 degrees about the head joint (sep30 has no jaw part).
// Pixels change, and only inside the head's box (closed and open together).
void OpenMouth(const char *driver) {
    SCOPED_TRACE(driver);
    ASSERT_TRUE(qorvtest::HaveProgram(kCompare));
    scenetest::LiveScene scene(driver, 640, 480);
    ASSERT_TRUE(scene.ok());
    qorv::Character *character = CastSep30(scene);
    ASSERT_NE(character, nullptr);
    scene.Acam()->Position(0.0f, kFaceHeight, 1.0f, 0.0f, 0.0f, 0.0f, 50.0f);
    scene.Step(3);
    const Image closed = scene.Shot("openmouth-0");
    const PixelBox closedBox = HeadBox(scene, *character);

    // Speed 10: k = 10 x 0.4 = 4, capped at 1: there in one frame.
    character->Openmouth(true, 1.0f, 10.0f, false);
    scene.Step(3);
    qorv::ManData &man = qorv::CharacterTestAccess(*character).Man();
    ASSERT_FLOAT_EQ(man.mouthOpen, 1.0f);
    const Image open = scene.Shot("openmouth-1");
    const PixelBox box = Union(closedBox, HeadBox(scene, *character));

    const Difference d = Compare(closed, open, std::string(driver) + "-openmouth");
    ASSERT_TRUE(d.ok) << d.error;
    EXPECT_GT(d.pixels, 200);
    ExpectInside(d.where, box, 2);
    // The closed head's box by hand: its nearest face (the nose's, .13 before the joint) at .87
    // from the camera spans x +-.09 and y 1.53 to 1.75: columns 320 -+ 53.2, rows 239.5 -+ 65.1.
    const double half = 0.11 / 0.87 * kPixelsPerUnit;
    EXPECT_NEAR(closedBox.left, 320 - 0.09 / 0.87 * kPixelsPerUnit, 2.0);
    EXPECT_NEAR(closedBox.right, 320 + 0.09 / 0.87 * kPixelsPerUnit, 2.0);
    EXPECT_NEAR(closedBox.top, 239.5 - half, 2.0);
    EXPECT_NEAR(closedBox.bottom, 239.5 + half, 2.0);
}

TEST(Talk, OpenMouthChangesPixelsOnlyInsideTheHeadBoxBurnings) {
    OpenMouth("burning");
}
TEST(Talk, OpenMouthChangesPixelsOnlyInsideTheHeadBoxOpenGL) {
    OpenMouth("opengl");
}

// Talking: the fake voice's level 0, then 1, at lipsync 1. At level 1 the talk motion gives the
// open mouth's pose (mouth 1, head rx 15: talk_lipsync 1 x the skull rotation 15), so the shot
// equals the open mouth's, and it differs from the quiet one only inside the head's box.
void Talking(const char *driver) {
    SCOPED_TRACE(driver);
    ASSERT_TRUE(qorvtest::HaveProgram(kCompare));
    scenetest::LiveScene scene(driver, 640, 480);
    ASSERT_TRUE(scene.ok());
    qorv::Character *character = CastSep30(scene);
    ASSERT_NE(character, nullptr);
    qorv::CharacterTestAccess access(*character);
    qorvtest::FakeVoice *voice = new qorvtest::FakeVoice;
    access.SetVoice(voice);
    voice->SetStatusSpeak(true);
    access.Actions().talk.lipsync = 1.0f;
    scene.Acam()->Position(0.0f, kFaceHeight, 1.0f, 0.0f, 0.0f, 0.0f, 50.0f);
    scene.Step(3);
    const Image quiet = scene.Shot("level-0");
    const PixelBox quietBox = HeadBox(scene, *character);

    voice->SetLevel(1.0f);
    scene.Step(1);
    EXPECT_FLOAT_EQ(access.Man().mouthOpen, 1.0f);
    EXPECT_FLOAT_EQ(access.Man().joints[qorv::E_JOINT_HEAD].rx, 15.0f);
    const Image loud = scene.Shot("level-1");
    const PixelBox box = Union(quietBox, HeadBox(scene, *character));
    const Difference talking = Compare(quiet, loud, std::string(driver) + "-talk");
    ASSERT_TRUE(talking.ok) << talking.error;
    EXPECT_GT(talking.pixels, 200);
    ExpectInside(talking.where, box, 2);

    voice->SetLevel(0.0f);
    character->Openmouth(true, 1.0f, 10.0f, false);
    scene.Step(3);
    const Difference same = Compare(loud, scene.Shot("openmouth-1"), std::string(driver) + "-same");
    ASSERT_TRUE(same.ok) << same.error;
    EXPECT_EQ(same.pixels, 0);
}

TEST(Talk, TalkingChangesPixelsOnlyInsideTheHeadBoxBurnings) {
    Talking("burning");
}
TEST(Talk, TalkingChangesPixelsOnlyInsideTheHeadBoxOpenGL) {
    Talking("opengl");
}

//! Mean position of the pupils' dark blue (sep30's eye_open, 0.1255 0.1255 0.3765).
bool Pupils(const Image &image, double &x, double &y) {
    return image.CentroidOf(Rgb{32, 32, 96}, 12, x, y);
}

// A bow at its peak, seen from the front a metre away (level 30, speed 10: phase 30 in the third
// frame). The head box's top and bottom markers and the eyes go down. Worked by hand from the
// head (1.53 to 1.75; the pupils' fronts .145 up and .116 before the joint) pitched by `head`
// about its joint and by `chest` about the chest joint at 1.18, with 514.7 rows per unit at
// distance 1 (the camera at 1.64, 1 in front):
// - normal, head 17.1, chest 12.825 (29.925 in all): the head joint goes to 1.521, .078 forward:
//   the bottom marker 9.6 rows lower; the top marker to 1.712, .187 forward: 11 rows lower; the
//   pupils from 1.675 at .884 to 1.589 at .749: 55.3 rows lower.
// - casual (a nod), head 30: the bottom marker stays; the top marker 1.7205, .11 forward: 10 rows
//   lower; the pupils 1.5976 at .827: 46.8 rows lower.
struct BowCase {
    qorv::E_CHARACTER_BOW_TYPE type;
    float head, chest;
    double topRows, bottomRows, eyeRows;
};

void BowPeak(const char *driver, const BowCase &c) {
    SCOPED_TRACE(std::string(driver) + (c.type == qorv::E_CHARACTER_BOW_TYPE_CASUAL ? " nod" : " bow"));
    scenetest::LiveScene scene(driver, 640, 480);
    ASSERT_TRUE(scene.ok());
    qorv::Character *character = CastSep30(scene);
    ASSERT_NE(character, nullptr);
    qorv::CharacterTestAccess access(*character);
    scene.Acam()->Position(0.0f, kFaceHeight, 1.0f, 0.0f, 0.0f, 0.0f, 50.0f);
    scene.Step(3);
    const HeadMarkers rest = Markers(*character);
    const irr::core::position2di restTop = Project(scene, rest.at[5]);
    const irr::core::position2di restBottom = Project(scene, rest.at[0]);
    double x0 = 0, y0 = 0;
    ASSERT_TRUE(Pupils(scene.Shot("rest"), x0, y0));

    character->Bow(10.0f, 30.0f, c.type, false);
    scene.Step(3);
    ASSERT_NEAR(access.Actions().bow.head.rx, c.head, 0.01f);
    ASSERT_NEAR(access.Actions().bow.chest.rx, c.chest, 0.01f);
    const HeadMarkers peak = Markers(*character);
    const irr::core::position2di peakTop = Project(scene, peak.at[5]);
    const irr::core::position2di peakBottom = Project(scene, peak.at[0]);
    double x1 = 0, y1 = 0;
    ASSERT_TRUE(Pupils(scene.Shot("peak"), x1, y1));

    EXPECT_NEAR(peakTop.Y - restTop.Y, c.topRows, 2.0);
    EXPECT_NEAR(peakBottom.Y - restBottom.Y, c.bottomRows, 2.0);
    EXPECT_NEAR(y1 - y0, c.eyeRows, 3.0);
    EXPECT_NEAR(x1, x0, 1.0);
}

const BowCase kBow{qorv::E_CHARACTER_BOW_TYPE_NORMAL, 17.1f, 12.825f, 11.0, 9.6, 55.3};
const BowCase kNod{qorv::E_CHARACTER_BOW_TYPE_CASUAL, 30.0f, 0.0f, 10.0, 0.0, 46.8};

TEST(Talk, AtABowsPeakTheHeadBoxIsLowerBurnings) {
    BowPeak("burning", kBow);
}
TEST(Talk, AtABowsPeakTheHeadBoxIsLowerOpenGL) {
    BowPeak("opengl", kBow);
}
TEST(Talk, AtANodsPeakTheHeadBoxIsLowerBurnings) {
    BowPeak("burning", kNod);
}
TEST(Talk, AtANodsPeakTheHeadBoxIsLowerOpenGL) {
    BowPeak("opengl", kNod);
}

// A look at a prop on the picture's left (script x -0.8, 0.8 towards the camera, at the eye
// level node's height, so the pitch is 0): yaw atan2(-0.8, 0.8) = -45, the chest takes 0.4 of it
// and the head 0.6, both about upright axes through x 0, so the face turns by 45 towards the
// prop. Worked by hand with the camera 1 in front: the front marker (.11 up, .13 before the head
// joint) goes .092 left and .038 back: 52 columns left at .908. The pupils' fronts (x +-.04, .116
// before) go to .054 left at .890 and .110 left at .946: 31 and 60 columns left; weighted by
// their drawn sizes (1 / distance squared) the pupils' middle moves 44.6 columns left.
void LookLeft(const char *driver) {
    SCOPED_TRACE(driver);
    scenetest::LiveScene scene(driver, 640, 480);
    ASSERT_TRUE(scene.ok());
    qorv::Character *character = CastSep30(scene);
    ASSERT_NE(character, nullptr);
    const std::string file = qorvtest::BinDir() + "/Datafiles/samples/props/crate.obj";
    qorv::Prop *prop = scene.Access().AddProp(file.c_str());
    ASSERT_NE(prop, nullptr);
    scene.Acam()->Position(0.0f, kFaceHeight, 1.0f, 0.0f, 0.0f, 0.0f, 50.0f);
    scene.Step(3);
    irr::scene::ISceneNode *eyes = qorv::CharacterTestAccess(*character).HeadAlignmentNode(0);
    ASSERT_NE(eyes, nullptr);
    const float eyeLevel = eyes->getAbsolutePosition().Y;
    prop->Position(-0.8f, eyeLevel, 0.8f, 0.0f, 0.0f, 0.0f, 1.0f);
    scene.Step(1);
    const HeadMarkers rest = Markers(*character);
    const irr::core::position2di restFront = Project(scene, rest.at[3]);
    double x0 = 0, y0 = 0;
    ASSERT_TRUE(Pupils(scene.Shot("ahead"), x0, y0));
    float px = 0, py = 0, pz = 0;
    prop->getPosition(px, py, pz);
    ASSERT_LT(Project(scene, irr::core::vector3df(-px, py, pz)).X, 320);

    character->Look(prop, 1.0f, qorv::E_CHARACTER_LOOK_TYPE_NORMAL, true, false);
    // Gain 0.2 a frame: after 60 frames 0.8^60 of the turn is left.
    scene.Step(60);
    EXPECT_EQ(character->GetStatusLook(), 0);
    const HeadMarkers turned = Markers(*character);
    const irr::core::position2di turnedFront = Project(scene, turned.at[3]);
    double x1 = 0, y1 = 0;
    ASSERT_TRUE(Pupils(scene.Shot("looking"), x1, y1));

    EXPECT_NEAR(turnedFront.X - restFront.X, -52.0, 2.0);
    EXPECT_NEAR(x1 - x0, -44.6, 3.0);
    EXPECT_NEAR(y1, y0, 2.0);
}

TEST(Talk, ALookAtAPropOnTheLeftMovesTheFaceMarkersLeftBurnings) {
    LookLeft("burning");
}
TEST(Talk, ALookAtAPropOnTheLeftMovesTheFaceMarkersLeftOpenGL) {
    LookLeft("opengl");
}

} // namespace
