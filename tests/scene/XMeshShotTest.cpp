// DirectX meshes on the screen: each file opened by prop:openmodel in a player in the test
// process (the program's Xvfb, OpenGL), lit by a flat light and seen by a camera set before its
// box, then drawn again in the same scene by a node of the mesh Irrlicht loads from the same file
// itself, at the same place and animation frame. The two pictures must be the same but for a
// pixel in a thousand of the model's. The files: the hand-written ones of xfiles/ and assimp's
// sample X files.
#include <gtest/gtest.h>

#include <irrlicht.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

#include "Image.h"
#include "LiveScene.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "XvfbServer.h"
#include "foundation/TextEncoding.h"
#include "scene/Prop.h"

namespace {

::testing::Environment *const kXvfb =
    ::testing::AddGlobalTestEnvironment(new qorvtest::XvfbEnvironment);

using scenetest::Image;
using scenetest::Rgb;

const Rgb kBackground{51, 102, 153};

// A file by its folder and name. Irrlicht's own mesh is loaded under the name spelled through
// "../<folder>/", so that the scene's mesh cache does not hand back the player's mesh, and its
// textures are found beside it all the same.
struct XFile {
    std::string folder;
    std::string subfolder;
    std::string name;

    std::string Path() const { return folder + subfolder + "/" + name; }
    std::string OwnPath() const { return folder + subfolder + "/../" + subfolder + "/" + name; }
};

const std::string kSource = std::string(QORV_SOURCE_DIR) + "/tests/scene/";
const std::string kAssimp = "/usr/share/assimp/models/";

struct Comparison {
    int modelPixels = 0;     //!< pixels off the background in the player's picture
    int differentPixels = 0; //!< pixels where a channel differs by more than 2
    int largestDifference = 0;
};

Comparison Compare(const Image &player, const Image &own) {
    Comparison result;
    for (int y = 0; y < player.height(); ++y) {
        for (int x = 0; x < player.width(); ++x) {
            const Rgb a = player.Pixel(x, y);
            const Rgb b = own.Pixel(x, y);
            const int difference =
                std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
            result.largestDifference = std::max(result.largestDifference, difference);
            result.differentPixels += difference > 2;
            result.modelPixels += !player.IsColour(x, y, kBackground, 8);
        }
    }
    return result;
}

void PrintTo(const XFile &file, std::ostream *out) {
    *out << file.Path();
}

//! Plays the lines (the scene kept when `keep`) to their end; false when they do not end.
bool Play(scenetest::LiveScene &scene, const std::string &lines, bool keep) {
    std::wstring text;
    qorv::ConvertMultiByteToWide("//! QORV Version 3.0, encoding=\"utf-8\"\n" + lines, text,
                                 qorv::CODE_KIND_UTF8);
    if (!(keep ? scene.Player().playScriptNoReset(&text[0], nullptr, false)
               : scene.Player().playScript(&text[0], nullptr, false)))
        return false;
    for (int i = 0; i < 200 && !scene.Player().didPlayEnd(); ++i)
        scene.Step(1);
    return scene.Player().didPlayEnd();
}

class XMeshShot : public ::testing::TestWithParam<XFile> {};

TEST_P(XMeshShot, ThePlayerDrawsTheMeshAsIrrlichtDrawsItsOwn) {
    const XFile &file = GetParam();
    scenetest::LiveScene scene("opengl", 640, 480);
    ASSERT_TRUE(scene.ok());
    ASSERT_TRUE(Play(scene,
                     "cgenv:bgcolor(r=0.2, g=0.4, b=0.6)\n"
                     "light:flat(name=key, r=1, g=1, b=1, vx=-0.3, vy=-0.6, vz=1)\n"
                     "light:ambient(name=key, r=0.3, g=0.3, b=0.3)\n"
                     "prop:openmodel(name=model, filename=" +
                         file.Path() + ")\nprop:position(name=model, ry=30)\n",
                     false));
    qorv::Prop *prop = scene.Player().getPropByname("model");
    ASSERT_NE(prop, nullptr) << file.Path() << " does not load";
    auto *node = static_cast<irr::scene::IAnimatedMeshSceneNode *>(prop->GetNode());
    ASSERT_NE(node, nullptr);
    // The camera in front of the model's box, at its middle's height, far enough for its
    // larger side to fill three quarters of the picture's height (a view of 50 degrees).
    float x1 = 0, y1 = 0, z1 = 0, x2 = 0, y2 = 0, z2 = 0, ry = 0;
    prop->getAlignment(x1, y1, z1, x2, y2, z2, ry);
    const float size = std::max({std::fabs(x2 - x1), std::fabs(y2 - y1), std::fabs(z2 - z1)});
    ASSERT_GT(size, 0.0f);
    const float distance =
        size / 0.75f / (2 * std::tan(25.0f * 3.14159265f / 180)) + std::fabs(z2 - z1) / 2;
    ASSERT_TRUE(Play(scene,
                     "cgenv:bgcolor(r=0.2, g=0.4, b=0.6)\ncamera:position(name=Acam, x=" +
                         std::to_string((x1 + x2) / 2) + ", y=" + std::to_string((y1 + y2) / 2) +
                         ", z=" + std::to_string((z1 + z2) / 2 + distance) + ", vangle=50)\n",
                     true));

    // One frame of the animation a third of the way in, held.
    irr::scene::IAnimatedMesh *mesh = node->getMesh();
    const irr::f32 frame = static_cast<irr::f32>(mesh->getFrameCount() / 3);
    node->setAnimationSpeed(0);
    node->setCurrentFrame(frame);
    scene.Step(2);
    const Image player = scene.Shot(file.name + "-player");

    irr::scene::ISceneManager *manager = scene.Access().Device()->getSceneManager();
    irr::scene::IAnimatedMesh *own = manager->getMesh(file.OwnPath().c_str());
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own, mesh);
    irr::scene::IAnimatedMeshSceneNode *ownNode = manager->addAnimatedMeshSceneNode(
        own, node->getParent(), -1, node->getPosition(), node->getRotation(), node->getScale());
    ASSERT_NE(ownNode, nullptr);
    ownNode->setMaterialFlag(irr::video::EMF_LIGHTING, node->getMaterial(0).Lighting);
    ownNode->setAnimationSpeed(0);
    ownNode->setCurrentFrame(frame);
    node->setVisible(false);
    scene.Step(2);
    const Image irrlicht = scene.Shot(file.name + "-irrlicht");

    ASSERT_TRUE(player.ok() && irrlicht.ok());
    const Comparison c = Compare(player, irrlicht);
    std::printf("%s: frame %g of %u, %d model pixels, %d differ, largest difference %d\n",
                file.name.c_str(), static_cast<double>(frame), mesh->getFrameCount(), c.modelPixels,
                c.differentPixels, c.largestDifference);
    EXPECT_GT(c.modelPixels, 640 * 480 / 50) << "the closeup shows the model";
    // Skinned models may differ in a pixel along a seam (rounding in the skinning).
    EXPECT_LE(c.differentPixels, c.modelPixels / 1000);
}

INSTANTIATE_TEST_SUITE_P(
    , XMeshShot,
    ::testing::Values(XFile{kSource, "xfiles", "skinned_ticks.x"},
                      XFile{kSource, "xfiles", "keyvalue_comment.x"},
                      XFile{kSource, "xfiles", "header.x"}, XFile{kAssimp, "X", "anim_test.x"},
                      XFile{kAssimp, "X", "BCN_Epileptic.X"}, XFile{kAssimp, "X", "Testwuson.X"},
                      XFile{kAssimp, "X", "fromtruespace_bin32.x"},
                      XFile{kAssimp, "X", "kwxport_test_cubewithvcolors.x"},
                      XFile{kAssimp, "X", "test.x"}, XFile{kAssimp, "X", "test_cube_text.x"},
                      XFile{kAssimp, "X", "test_cube_binary.x"}),
    [](const ::testing::TestParamInfo<XFile> &info) {
        std::string name = info.param.name;
        for (char &c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

} // namespace
