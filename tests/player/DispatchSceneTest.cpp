// The dispatcher's camera, prop, set and light commands through the real parser, on a player
// with the NULL driver: which objects are made, what they are told, and the wait handshakes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <irrlicht.h>

#include "DispatchTestSupport.h"
#include "scene/Camera.h"
#include "scene/Light.h"
#include "scene/Prop.h"
#include "scene/Set.h"

namespace {

// Each test runs its script lines one after another on a single player, so later lines work on the
// objects earlier ones made, and the order of the Run calls matters. After a line, the test looks
// an object up by name through player_, or reads whole lists and the current set through access_,
// and checks its state. The props and sets are loaded from the mesh below: the eight corners of a
// unit cube and six four-sided faces, whose corner numbers count from 1.
const char kBox[] = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
                    "f 1 2 3 4\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";

class DispatchScene : public playertest::DispatchPlayer {
protected:
    // Keeps the path of the written mesh, because the tests paste it into the filename argument of
    // their openmodel lines.
    void MakeFiles() override { box_ = folder_.dir().write("box.obj", kBox); }

    std::string box_;
};

// A second prop line with a loaded name leaves one prop, and a file that does not exist registers
// none. Sets differ: three lines give three entries, although two share the name studio.
TEST_F(DispatchScene, PropOpenmodelLoadsOnceAndSetOpenmodelAlwaysAdds) {
    Run("prop:openmodel(name=box, filename=" + box_ + ")");
    Run("prop:openmodel(name=box, filename=" + box_ + ")");
    ASSERT_EQ(access_->Props().size(), 1u);
    EXPECT_NE(player_->getPropByname("box"), nullptr);
    Run("prop:openmodel(name=ghost, filename=" + folder_.dir().file("none.obj") + ")");
    EXPECT_EQ(player_->getPropByname("ghost"), nullptr);

    Run("set:openmodel(name=studio, filename=" + box_ + ")");
    Run("set:openmodel(name=studio, filename=" + box_ + ")");
    Run("set:openmodel(name=garden, filename=" + box_ + ")");
    ASSERT_EQ(access_->Sets().size(), 3u);
    // Sets are stored in the order of their lines: 0 and 1 are both studio, 2 is garden. The first
    // one opened becomes the current set and stays visible; garden, opened later, starts hidden.
    qorv::Set *first = access_->Sets()[0];
    qorv::Set *garden = access_->Sets()[2];
    EXPECT_EQ(access_->CurrentSet(), first);
    EXPECT_TRUE(first->GetNode()->isVisible());
    EXPECT_FALSE(garden->GetNode()->isVisible());
    Run("set:change(name=garden)");
    EXPECT_TRUE(garden->GetNode()->isVisible());
    EXPECT_FALSE(first->GetNode()->isVisible());
    // An unknown name keeps the current set, while the word NULL on the next change hides it.
    Run("set:change(name=nowhere)");
    EXPECT_EQ(access_->CurrentSet(), garden);
    Run("set:change(name=NULL)");
    EXPECT_FALSE(garden->GetNode()->isVisible());
}

TEST_F(DispatchScene, PropMovesStartOnlyTheirWrittenPartsAndWaitMoveSetsAllThree) {
    Run("prop:openmodel(name=box, filename=" + box_ + ")");
    qorv::Prop *box = player_->getPropByname("box");
    ASSERT_NE(box, nullptr);
    // Only the scale is written, so only its status and its wait flag become 1; position and
    // rotation stay at 0.
    Run("prop:move(name=box, scale=2, sspeed=1, wait=yes)");
    EXPECT_EQ(box->GetStatusMovescale(), 1);
    EXPECT_EQ(box->GetStatusMovepos(), 0);
    EXPECT_EQ(box->GetStatusMoverot(), 0);
    EXPECT_EQ(box->getMovescaleAsync(), 1);
    EXPECT_EQ(box->getMoveposAsync(), 0);
    // Raises the wait flags of all three parts, including position and rotation, which are not
    // moving.
    Run("prop:wait_move(name=box)");
    EXPECT_EQ(box->getMoveposAsync(), 1);
    EXPECT_EQ(box->getMoverotAsync(), 1);
    EXPECT_EQ(box->getMovescaleAsync(), 1);
    // The wait flag for position is 1 from the line before, so wait=no has to clear it. A speed of
    // 0 still starts the move.
    Run("prop:move(name=box, y=3, tspeed=0, wait=no)");
    EXPECT_EQ(box->GetStatusMovepos(), 1);
    EXPECT_EQ(box->getMoveposAsync(), 0);
    Run("prop:visible(name=box, switch=off)");
    EXPECT_FALSE(box->GetNode()->isVisible());
    // The box is already hidden here; a word that is neither on nor off must not show it again.
    Run("prop:visible(name=box, switch=maybe)");
    EXPECT_FALSE(box->GetNode()->isVisible());
    Run("prop:position(name=box, x=1, y=2, z=3, scale=1)");
    float x, y, z, rx, ry, rz, s;
    box->getPosition(x, y, z, rx, ry, rz, s);
    EXPECT_FLOAT_EQ(x, 1.0f);
    EXPECT_FLOAT_EQ(z, 3.0f);
}

// The closeup line creates C1 even though its target is unknown, but no closeup starts and no wait
// is stored, as there would be no move to end that wait.
TEST_F(DispatchScene, CameraLinesMakeTheirCameraButUnknownTargetsStoreNoWait) {
    Run("camera:closeup(name=C1, target=nobody, wait=yes)");
    qorv::Camera *camera = player_->getCameraByname("C1");
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->getCloseupAsync(), 0);
    EXPECT_EQ(camera->GetStatusCloseup(), 0);

    Run("prop:openmodel(name=box, filename=" + box_ + ")");
    // The same line with a target that now exists sets both the status and the wait flag.
    Run("camera:closeup(name=C1, target=box, wait=yes)");
    EXPECT_EQ(camera->getCloseupAsync(), 1);
    EXPECT_EQ(camera->GetStatusCloseup(), 1);

    // "*" as the speed starts no move but the wait is stored (and ends at once); a percentage
    // is a unit the speed does not take, told, and counts as its number: the move starts.
    Run("camera:move(name=C2, x=1, speed=*, wait=yes)");
    qorv::Camera *second = player_->getCameraByname("C2");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getMoveAsync(), 1);
    EXPECT_EQ(second->GetStatusMove(), 0);
    Run("camera:move(name=C2, x=1, speed=50%, wait=yes)");
    EXPECT_EQ(second->GetStatusMove(), 1);
    // Unlike closeup and move, a wait line does not create the camera it names.
    Run("camera:wait_catch(name=C3)");
    EXPECT_EQ(player_->getCameraByname("C3"), nullptr);
}

// A view angle outside 1 to 170 takes the default, 50 degrees: the camera's pose and its
// projection stay finite, and the other values of the line stand.
TEST_F(DispatchScene, ACameraAngleOutOfRangeTakesTheDefault) {
    // Both edges just past the range, a negative angle, and a number of about forty digits, the
    // scale at which a float overflows (about 3.4e38).
    const char *const angles[] = {"0", "180", "-30", "1000000000000000000000000000000000000000"};
    for (const char *angle : angles) {
        SCOPED_TRACE(angle);
        Run(std::string("camera:position(name=narrow, x=0.5, y=1.2, z=3, vangle=") + angle + ")");
        // The camera is switched in and a frame drawn before its scene node's view angle and
        // projection are read.
        Run("camera:switch(name=narrow)");
        player_->Draw();
        qorv::Camera *camera = player_->getCameraByname("narrow");
        ASSERT_NE(camera, nullptr);
        qorv::FLOAT32 x = 0, y = 0, z = 0, rx = 0, ry = 0, rz = 0, vangle = 0;
        camera->getPosition(x, y, z, rx, ry, rz, vangle);
        EXPECT_FLOAT_EQ(vangle, 50.0f);
        EXPECT_FLOAT_EQ(x, 0.5f);
        EXPECT_FLOAT_EQ(y, 1.2f);
        EXPECT_FLOAT_EQ(z, 3.0f);
        irr::scene::ICameraSceneNode *node = camera->GetSceneNode();
        ASSERT_NE(node, nullptr);
        // Irrlicht keeps the view angle in radians: 50 degrees is about 0.8727.
        EXPECT_NEAR(node->getFOV(), 50.0f * 3.14159265f / 180.0f, 1e-4f);
        // A perspective matrix scales by 1 / tan(angle / 2), which has no finite value at 0
        // degrees, so each of the 16 entries is checked.
        const irr::core::matrix4 &projection = node->getProjectionMatrix();
        for (int i = 0; i < 16; ++i)
            EXPECT_TRUE(std::isfinite(projection[i])) << i;
    }
    // In range, the angle stands.
    Run("camera:position(name=narrow, x=0, y=1, z=3, vangle=1)");
    // 1 is the lowest angle in range and must come back as 1, not as the default 50.
    qorv::FLOAT32 x = 0, y = 0, z = 0, rx = 0, ry = 0, rz = 0, vangle = 0;
    player_->getCameraByname("narrow")->getPosition(x, y, z, rx, ry, rz, vangle);
    EXPECT_FLOAT_EQ(vangle, 1.0f);
}

// Neither an ambient line nor a switch creates a light; the spot line does. An unknown switch word
// leaves the light off.
TEST_F(DispatchScene, LightsAreMadeByShapesOnlyAndSwitchedByWord) {
    Run("light:ambient(name=lamp, r=1, g=1, b=1)");
    Run("light:switch(name=lamp, switch=off)");
    EXPECT_EQ(player_->getLightByname("lamp"), nullptr);
    Run("light:spot(name=lamp, x=0, y=2, z=0, vx=0, vy=-1, vz=0, cutoff=30)");
    qorv::Light *lamp = player_->getLightByname("lamp");
    ASSERT_NE(lamp, nullptr);
    ASSERT_NE(lamp->GetNode(), nullptr);
    EXPECT_EQ(lamp->GetLightData().Type, irr::video::ELT_SPOT);
    EXPECT_FLOAT_EQ(lamp->GetLightData().InnerCone, 30.0f);
    Run("light:switch(name=lamp, switch=off)");
    EXPECT_FALSE(lamp->GetNode()->isVisible());
    Run("light:switch(name=lamp, switch=dim)");
    EXPECT_FALSE(lamp->GetNode()->isVisible());
    // A second shape under the same name changes the existing light: the list stays at one entry
    // and the pointer fetched earlier now reports a point light instead of a spot.
    Run("light:point(name=lamp, x=1, y=2, z=3)");
    EXPECT_EQ(access_->Lights().size(), 1u);
    EXPECT_EQ(lamp->GetLightData().Type, irr::video::ELT_POINT);
}

} // namespace

namespace {

// The player mounts the case-insensitive lookup on its device: a material file and a texture
// named in another case and with "\" are found.
TEST_F(DispatchScene, APropFindsMaterialsAndTexturesNamedInAnotherCase) {
    // The names on disk are lower case, while the mesh asks for Shelf.MTL and the material for
    // TEX\Shelf.JPG. The picture comes from the media of the installed Irrlicht development
    // package.
    folder_.dir().write("Shop/tex/shelf.jpg",
                        qorvtest::TempDir::read("/usr/share/doc/libirrlicht-dev/media/wall.jpg"));
    folder_.dir().write("Shop/shelf.mtl", "newmtl wood\nmap_Kd TEX\\Shelf.JPG\n");
    // The usemtl line stands before the cube's faces, so they take the wood material and its
    // texture.
    const std::string mesh = folder_.dir().write(
        "Shop/shelf.obj", std::string("mtllib Shelf.MTL\nusemtl wood\n") + kBox);
    Run("prop:openmodel(name=shelf, filename=" + mesh + ")");
    qorv::Prop *shelf = player_->getPropByname("shelf");
    ASSERT_NE(shelf, nullptr);
    ASSERT_NE(shelf->GetNode(), nullptr);
    ASSERT_GT(shelf->GetNode()->getMaterialCount(), 0u);
    const irr::video::ITexture *texture = shelf->GetNode()->getMaterial(0).getTexture(0);
    ASSERT_NE(texture, nullptr);
    // The texture must report the path as spelled on disk, not as the material file wrote it.
    EXPECT_EQ(std::string(texture->getName().getPath().c_str()),
              folder_.dir().file("Shop/tex/shelf.jpg"));
}

} // namespace
