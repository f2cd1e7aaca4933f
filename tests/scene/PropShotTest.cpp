// Props, plates, lights and sets on the screen: scripts played by a player in the test process
// on the program's Xvfb (640x480), OpenGL (Mesa), plates also with Burning's renderer. The
// background is (51, 102, 153) so that unlit black meshes show.
#include <gtest/gtest.h>

#include <irrlicht.h>

#include <cmath>
#include <sstream>
#include <string>

#include "BinDir.h"
#include "Image.h"
#include "LiveScene.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "XvfbServer.h"
#include "foundation/TextEncoding.h"
#include "scene/GuardedMeshLoad.h"
#include "scene/Prop.h"

namespace {

::testing::Environment *const kXvfb =
    ::testing::AddGlobalTestEnvironment(new qorvtest::XvfbEnvironment);

using scenetest::Image;
using scenetest::PixelBox;
using scenetest::Rgb;

const Rgb kBackground{51, 102, 153};
const Rgb kRed{255, 0, 0};
const Rgb kGreen{0, 255, 0};
const Rgb kBlue{0, 0, 255};

//! Plays a script (UTF-8 text) and steps `frames` frames.
void RunScript(scenetest::LiveScene &scene, const std::string &body, int frames) {
    const std::string utf8 = "//! QORV Version 3.0, encoding=\"utf-8\"\n"
                             "cgenv:bgcolor(r=0.2, g=0.4, b=0.6)\n" +
                             body;
    std::wstring text;
    qorv::ConvertMultiByteToWide(utf8, text, qorv::CODE_KIND_UTF8);
    ASSERT_TRUE(scene.Player().playScript(&text[0], nullptr, false));
    scene.Step(frames);
}

//! Steps until the play has run its last line, then two more frames so that it is drawn.
void StepToEnd(scenetest::LiveScene &scene) {
    for (int i = 0; i < 2000 && !scene.Player().didPlayEnd(); ++i)
        scene.Step(1);
    ASSERT_TRUE(scene.Player().didPlayEnd());
    scene.Step(2);
}

//! Steps until the script reaches its statement `line` (the colour line is 1), then two more
//! frames so that what it did is drawn.
void StepToLine(scenetest::LiveScene &scene, int line) {
    for (int i = 0; i < 2000 && scene.Player().getLinenumber() < line; ++i)
        scene.Step(1);
    ASSERT_GE(scene.Player().getLinenumber(), line);
    scene.Step(2);
}

//! A PNG written by python3 from rows of "RRGGBBAA" runs: each run is "count:hex".
void WritePng(const std::string &path, int width, int height, const std::string &row) {
    const std::string program = R"(
import struct, sys, zlib
path, w, h, spec = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
line = b''
for run in spec.split(','):
    count, colour = run.split(':')
    line += bytes.fromhex(colour) * int(count)
assert len(line) == 4 * w
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
png += chunk(b'IDAT', zlib.compress((b'\x00' + line) * h)) + chunk(b'IEND', b'')
open(path, 'wb').write(png)
)";
    const qorvtest::ProcessResult made =
        qorvtest::RunProcess(qorvtest::Python(), {"-c", program, path, std::to_string(width),
                                                  std::to_string(height), row});
    ASSERT_EQ(made.exitCode, 0) << made.err;
}

//! A flat square of `cells` x `cells` quads, `size` wide, centred on the origin at y = 0,
//! facing up.
std::string FloorObj(int cells, float size) {
    std::ostringstream out;
    const float step = size / static_cast<float>(cells);
    for (int i = 0; i <= cells; ++i)
        for (int j = 0; j <= cells; ++j)
            out << "v " << (-size / 2 + step * static_cast<float>(j)) << " 0 "
                << (-size / 2 + step * static_cast<float>(i)) << "\n";
    out << "vn 0 1 0\n";
    const int row = cells + 1;
    for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j) {
            const int a = i * row + j + 1;
            out << "f " << a << "//1 " << a + row << "//1 " << a + row + 1 << "//1 " << a + 1
                << "//1\n";
        }
    return out.str();
}

bool Near(const Rgb &a, const Rgb &b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

//! How many pixels are near a colour.
int CountOf(const Image &shot, const Rgb &colour, int tolerance) {
    int count = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (Near(shot.Pixel(x, y), colour, tolerance))
                ++count;
    return count;
}

PixelBox Around(int x, int y, int half) {
    PixelBox box;
    box.left = x - half;
    box.top = y - half;
    box.right = x + half;
    box.bottom = y + half;
    return box;
}

// ---- Camera framing ----

// A closeup without dolly turns the camera, 10 units away, onto the model where it stands (zoomed
// out twice, so that the model's long side fits too); a revolve of 90 degrees then orbits the
// model's centre, still looking at it.
TEST(CameraFraming, ACloseupKeepsWusonCentredThroughARevolveOpenGL) {
    scenetest::LiveScene scene("opengl", 640, 480);
    ASSERT_TRUE(scene.ok());
    RunScript(scene,
              "camera:position(name=Acam, x=0, y=1, z=10, rx=0, ry=0, rz=0, vangle=50)\n"
              "prop:openmodel(name=wuson, filename=/usr/share/assimp/models/OBJ/WusonOBJ.obj)\n"
              "prop:position(name=wuson, x=1, y=0, z=0)\n"
              "camera:closeup(name=Acam, target=wuson, dolly=off, speed=5, adjzoom=0.5, wait=yes)\n"
              "wait(time=0.2)\n"
              "camera:move(name=Acam, ry=90, style=revolve, speed=5, wait=yes)\n"
              "wait(time=0.2)\n",
              1);
    StepToLine(scene, 6);
    Image shot = scene.Shot("closeup");
    double x = 0.0, y = 0.0;
    ASSERT_TRUE(shot.Centroid(kBackground, 30, x, y));
    EXPECT_NEAR(x, 320.0, 8.0);
    EXPECT_NEAR(y, 240.0, 8.0);
    const PixelBox seen = shot.Bounds(kBackground, 30);
    EXPECT_GT(seen.bottom - seen.top, 150) << "the closeup frames the model";

    // From the side the mass lies off the middle (the tail is long and thin): the middle of
    // the model's extent is what stays centred.
    StepToLine(scene, 8);
    shot = scene.Shot("revolved");
    const PixelBox side = shot.Bounds(kBackground, 30);
    ASSERT_FALSE(side.empty());
    EXPECT_TRUE(side.left > 0 && side.right < 639) << "the long side fits";
    EXPECT_GT(side.right - side.left, 1.5 * (seen.right - seen.left)) << "seen from the side";
    EXPECT_NEAR((side.left + side.right) / 2.0, 320.0, 8.0);
    EXPECT_NEAR((side.top + side.bottom) / 2.0, 240.0, 8.0);
}

// ---- Plates ----

// A 400x200 picture in four upright quarters, red, green, green, blue, on a 1x1 plate 3 units
// before "Acam": about 172 pixels a unit. `scale` times as wide and high, a picture past 8 MiB
// of pixels is read ahead and shown in tiles, which must show the same.
void PlateAspects(const char *driver, int scale = 1) {
    qorvtest::TempDir dir;
    const std::string picture = dir.file("quarters.png");
    const std::string quarter = std::to_string(100 * scale), half = std::to_string(200 * scale);
    WritePng(picture, 400 * scale, 200 * scale,
             quarter + ":ff0000ff," + half + ":00ff00ff," + quarter + ":0000ffff");
    struct Case {
        const char *aspect;
        bool red, green, blue;
        double ratio; // width / height of the plate on the screen
    };
    const Case cases[] = {
        {"free", true, true, true, 1.0},
        {"fit", true, true, true, 2.0},
        {"trim", false, true, false, 1.0},
    };
    for (const Case &c : cases) {
        scenetest::LiveScene scene(driver, 640, 480);
        ASSERT_TRUE(scene.ok()) << driver;
        RunScript(scene,
                  "prop:openimageplate(name=plate, filename=" + picture +
                      ", hsize=1, vsize=1, aspect=" + c.aspect +
                      ")\nprop:position(name=plate, x=0, y=1, z=0)\n",
                  3);
        StepToEnd(scene);
        const Image shot = scene.Shot(c.aspect);
        const std::string what =
            std::string(driver) + " " + c.aspect + " x" + std::to_string(scale);
        EXPECT_EQ(CountOf(shot, kRed, 40) > 200, c.red) << what;
        EXPECT_EQ(CountOf(shot, kGreen, 40) > 200, c.green) << what;
        EXPECT_EQ(CountOf(shot, kBlue, 40) > 200, c.blue) << what;
        const PixelBox box = shot.Bounds(kBackground, 30);
        ASSERT_FALSE(box.empty()) << what;
        const double width = box.right - box.left + 1;
        const double height = box.bottom - box.top + 1;
        EXPECT_NEAR(width / height, c.ratio, 0.05) << what << " " << width << "x" << height;
        EXPECT_NEAR(std::max(width, height), 172.0, 6.0) << what;
        EXPECT_NEAR((box.left + box.right) / 2.0, 320.0, 3.0) << what;
        // The picture covers its plate: no background shows through, where tiles meet either.
        int gaps = 0;
        for (int y = box.top + 2; y <= box.bottom - 2; ++y) {
            for (int x = box.left + 2; x <= box.right - 2; ++x)
                gaps += shot.IsColour(x, y, kBackground, 30) ? 1 : 0;
        }
        EXPECT_EQ(gaps, 0) << what;
    }
}

TEST(Plate, FreeFitAndTrimOpenGL) {
    PlateAspects("opengl");
}

TEST(Plate, FreeFitAndTrimBurning) {
    PlateAspects("burning");
}

// 4000x2000: four columns of tiles, two rows; a trimmed plate shows parts of three columns.
TEST(Plate, APictureInTilesFreeFitAndTrimOpenGL) {
    PlateAspects("opengl", 10);
}

TEST(Plate, APictureInTilesFreeFitAndTrimBurning) {
    PlateAspects("burning", 10);
}

// The right half of the picture is fully transparent green: OpenGL blends it away, Burning's
// renderer draws plates without alpha.
void PlateAlpha(const char *driver, bool blended) {
    qorvtest::TempDir dir;
    const std::string picture = dir.file("half.png");
    WritePng(picture, 64, 64, "32:ff0000ff,32:00ff0000");
    scenetest::LiveScene scene(driver, 640, 480);
    ASSERT_TRUE(scene.ok()) << driver;
    RunScript(scene,
              "prop:openimageplate(name=plate, filename=" + picture +
                  ", hsize=1, vsize=1)\nprop:position(name=plate, x=0, y=1, z=0)\n",
              3);
    StepToEnd(scene);
    const Image shot = scene.Shot("alpha");
    EXPECT_TRUE(shot.IsColour(280, 240, kRed, 40)) << driver;
    if (blended) {
        EXPECT_TRUE(shot.IsColour(360, 240, kBackground, 12)) << driver;
        EXPECT_EQ(CountOf(shot, kGreen, 40), 0) << driver;
    } else {
        EXPECT_TRUE(shot.IsColour(360, 240, kGreen, 40)) << driver;
    }
}

TEST(Plate, AnAlphaPictureShowsTheBackgroundOpenGL) {
    PlateAlpha("opengl", true);
}

TEST(Plate, AnAlphaPictureIsOpaqueBurning) {
    PlateAlpha("burning", false);
}

// ---- Pictures a mesh names ----

//! A 1x1 square about the origin in the plane z = 0, its picture named by its material `name`,
//! drawn from both sides.
std::string TexturedSquareObj(const std::string &material) {
    return "mtllib " + material +
           ".mtl\nusemtl m\n"
           "v -0.5 -0.5 0\nv 0.5 -0.5 0\nv 0.5 0.5 0\nv -0.5 0.5 0\n"
           "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
           "f 1/1 2/2 3/3 4/4\nf 4/4 3/3 2/2 1/1\n";
}

//! The size of the first texture a mesh draws with; 0 x 0 for none.
irr::core::dimension2du FirstTextureSize(irr::scene::IMesh *mesh) {
    if (mesh == nullptr || mesh->getMeshBufferCount() == 0 ||
        mesh->getMeshBuffer(0)->getMaterial().getTexture(0) == nullptr)
        return {0, 0};
    return mesh->getMeshBuffer(0)->getMaterial().getTexture(0)->getOriginalSize();
}

// A mesh draws its picture as one texture: one of 4096x2048 (32 MiB of pixels) is shrunk to
// 2048x1024 whether its line reads it ahead or the mesh is loaded in the frame, and still shows
// red on one half and blue on the other.
TEST(MeshPicture, ABigPictureIsShrunkToOneTextureOnEveryRoadOpenGL) {
    qorvtest::TempDir dir;
    for (const char *name : {"played", "direct"}) {
        WritePng(dir.file(std::string(name) + ".png"), 4096, 2048, "2048:ff0000ff,2048:0000ffff");
        dir.write(std::string(name) + ".mtl",
                  "newmtl m\nKa 1 1 1\nKd 1 1 1\nmap_Kd " + std::string(name) + ".png\n");
        dir.write(std::string(name) + ".obj", TexturedSquareObj(name));
    }
    // Unlit, the square shows its picture's own colours.
    scenetest::LiveSceneSetup setup;
    setup.configItems = "  <Group name=\"Lighting\">\n"
                        "    <Item name=\"PropLighting\" type=\"bool\">false</Item>\n"
                        "  </Group>\n";
    scenetest::LiveScene scene("opengl", 640, 480, setup);
    ASSERT_TRUE(scene.ok());
    RunScript(scene,
              "prop:openmodel(name=square, filename=" + dir.file("played.obj") +
                  ")\nprop:position(name=square, x=0, y=1, z=0)\n",
              3);
    StepToEnd(scene);
    qorv::Prop *prop = scene.Player().getPropByname("square");
    ASSERT_NE(prop, nullptr);
    auto *node = static_cast<irr::scene::IAnimatedMeshSceneNode *>(prop->GetNode());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(FirstTextureSize(node->getMesh()->getMesh(0)), irr::core::dimension2du(2048, 1024));

    // About 172 pixels a side (as a 1x1 plate there): a half of each colour, side by side.
    const Image shot = scene.Shot("mesh picture");
    int red = 0, blue = 0;
    double redX = 0, blueX = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (shot.IsColour(x, y, kRed, 40)) {
                ++red;
                redX += x;
            } else if (shot.IsColour(x, y, kBlue, 40)) {
                ++blue;
                blueX += x;
            }
        }
    }
    ASSERT_GT(red, 10000);
    ASSERT_GT(blue, 10000);
    EXPECT_NEAR(static_cast<double>(red) / blue, 1.0, 0.1);
    EXPECT_NEAR(std::fabs(redX / red - blueX / blue), 86.0, 6.0) << "a half each";

    // Loaded in the frame, not read ahead: the same size.
    irr::scene::IAnimatedMesh *direct = qorv::LoadGuardedMesh(
        scene.Access().Device()->getSceneManager(), dir.file("direct.obj").c_str());
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(FirstTextureSize(direct->getMesh(0)), irr::core::dimension2du(2048, 1024));
}

// ---- Lights ----

// "Acam" 8 units above the centre of a 20x20 floor of 40x40 quads, looking down: 320 pixels
// cover 8 tan 25 x 4/3 = 4.97 units across.
const char kLookDown[] =
    "camera:position(name=Acam, x=0, y=8, z=0, rx=90, ry=0, rz=0, vangle=50)\n";

TEST(Light, APointLightBrightensTheFloorAndItsSwitchDarkensItOpenGL) {
    qorvtest::TempDir dir;
    const std::string floor = dir.write("floor.obj", FloorObj(40, 20.0f));
    scenetest::LiveScene scene("opengl", 640, 480);
    ASSERT_TRUE(scene.ok());
    RunScript(scene,
              std::string(kLookDown) + "prop:openmodel(name=floor, filename=" + floor +
                  ")\nwait(time=0.1)\nlight:point(name=lamp, x=0, y=3, z=0)\nwait(time=0.1)\n"
                  "light:switch(name=lamp, switch=off)\nwait(time=0.1)\n",
              1);
    StepToLine(scene, 4);
    const double unlit = scene.Shot("dark").MeanBrightness(Around(320, 240, 40));
    StepToLine(scene, 6);
    const double lit = scene.Shot("lit").MeanBrightness(Around(320, 240, 40));
    StepToLine(scene, 8);
    const double off = scene.Shot("off").MeanBrightness(Around(320, 240, 40));
    EXPECT_GT(lit, unlit + 100.0);
    EXPECT_LT(off, lit - 100.0);
    EXPECT_NEAR(off, unlit, 5.0);
}

// A spot 2 above the floor pointing straight down lights the floor under it and not 3 units
// away (about 193 pixels to the side).
TEST(Light, ASpotPointingDownLightsTheFloorBeneathItOpenGL) {
    qorvtest::TempDir dir;
    const std::string floor = dir.write("floor.obj", FloorObj(40, 20.0f));
    scenetest::LiveScene scene("opengl", 640, 480);
    ASSERT_TRUE(scene.ok());
    RunScript(scene,
              std::string(kLookDown) + "prop:openmodel(name=floor, filename=" + floor +
                  ")\nlight:spot(name=lamp, x=0, y=2, z=0, vx=0, vy=-1, vz=0, cutoff=30)\n",
              1);
    StepToLine(scene, 4);
    const Image shot = scene.Shot("spot");
    const double beneath = shot.MeanBrightness(Around(320, 240, 10));
    const double aside = shot.MeanBrightness(Around(513, 240, 10));
    EXPECT_GT(beneath, 100.0);
    EXPECT_LT(aside, 30.0);
}

// ---- Sets ----

// With set lighting off and prop lighting on, a set floor shows its own white without any light
// while a prop tile on it stays dark until a light comes.
TEST(Set, ASetUnlitByConfigurationShowsWithoutLightWhilePropsNeedOneOpenGL) {
    qorvtest::TempDir dir;
    const std::string floor = dir.write("floor.obj", FloorObj(4, 20.0f));
    const std::string tile = dir.write("tile.obj", FloorObj(4, 1.0f));
    scenetest::LiveSceneSetup setup;
    setup.configItems = "  <Group name=\"Lighting\">\n"
                        "    <Item name=\"SetLighting\" type=\"bool\">false</Item>\n"
                        "    <Item name=\"PropLighting\" type=\"bool\">true</Item>\n"
                        "  </Group>\n";
    scenetest::LiveScene scene("opengl", 640, 480, setup);
    ASSERT_TRUE(scene.ok());
    RunScript(scene,
              std::string(kLookDown) + "set:openmodel(name=studio, filename=" + floor +
                  ")\nprop:openmodel(name=tile, filename=" + tile +
                  ")\nprop:position(name=tile, x=2, y=0.5, z=0)\nwait(time=0.1)\n"
                  "light:point(name=lamp, x=2, y=3, z=0)\nwait(time=0.1)\n",
              1);
    StepToLine(scene, 6);
    Image shot = scene.Shot("no-light");
    // The OBJ loader's own material is a diffuse grey of 0.8.
    const Rgb grey{204, 204, 204};
    EXPECT_TRUE(shot.IsColour(320, 240, grey, 10)) << "the set shows unlit";
    // The tile at x = 2, 7.5 below the camera: 2 / (7.5 tan 25 x 4/3) x 320 = 137 pixels right.
    const double tileDark = shot.MeanBrightness(Around(320 + 137, 240, 8));
    EXPECT_LT(tileDark, 40.0);
    StepToLine(scene, 8);
    shot = scene.Shot("light");
    EXPECT_GT(shot.MeanBrightness(Around(320 + 137, 240, 8)), tileDark + 100.0);
    EXPECT_TRUE(shot.IsColour(320, 240, grey, 10)) << "the set is not lit further";
}

} // namespace
