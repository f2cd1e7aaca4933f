// The dispatcher's character commands through the real parser, on a player with the NULL driver
// and the sample characters: lookups and creation, the word tables with their fallbacks, the
// body-part words, every wait word and the sequencer's hold on the character waits. The
// records are read through the character's test seam.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "BinDir.h"
#include "CharacterTestAccess.h"
#include "DispatchTestSupport.h"
#include "FakeClock.h"
#include "FakeVoice.h"
#include "HttpTestServer.h"
#include "PartsTestSupport.h"
#include "character/Character.h"
#include "character/Model.h"
#include "character/MotionCapture.h"
#include "character/Parts.h"
#include "scene/Camera.h"
#include "scene/Prop.h"
#include "script/Doit.h"
#include "qorv_castdump_format.h"

namespace {

using qorv::Character;
using qorv::CharacterTestAccess;
using qorv::MotionState;

// The path is only put together here, under the directory of the test binary. Nothing checks that
// the file exists, so a missing sample shows up later as a null model or motion in the test that
// opens it.
std::string Sample(const std::string &file) {
    return qorvtest::BinDir() + "/Datafiles/samples/" + file;
}

// The base fixture supplies the player, the access seam, the temporary folder and Run, which
// passes a statement through the real parser. This class adds two small part files and shortcuts
// to a cast character and its motion records.
class DispatchCharacter : public playertest::DispatchPlayer {
protected:
    // Both part files are written into the fixture's own folder, and their paths are kept for the
    // tests to put into script lines. The two boxes differ in size, and the arm is 0.3 high, a
    // number the download test measures again on the loaded mesh.
    void MakeFiles() override {
        arm_ = qorvtest::BoxsmithPart(folder_.dir().path(), "arm",
                                      "0.1 0.3 0.1 0 -0.3 0 0 0 0 1 ff0000");
        box_ =
            qorvtest::BoxsmithPart(folder_.dir().path(), "box", "0.2 0.2 0.2 0 0 0 0 0 0 1 00ff00");
    }
    //! Opens the sample separates model as "sep30" and casts it on `name`.
    Character *CastSep30(const std::string &name) {
        // Opening a second model under the same name does not replace the first, it loads another
        // one. The check keeps a test that casts both A and B down to one "sep30", so that
        // getModelByname and casting mean the same model.
        if (player_->getModelByname("sep30") == nullptr)
            Run("character:openmodel(model=sep30, filename=" + Sample("characters/sep30/char.bm") +
                ")");
        Run("character:casting(name=" + name + ", model=sep30)");
        // This lookup returns only cast characters, so a null result covers a model that failed to
        // open as well as a casting that did not take. That is why callers assert on the pointer
        // before they use it.
        return player_->getCharacterByname(name.c_str());
    }
    // Returns the character's live records by reference, not a copy. A test can therefore hold on
    // to the reference across several Run calls and see each new value, or write a field such as
    // request back to 0 between cases.
    MotionState &Actions(Character *c) { return CharacterTestAccess(*c).Actions(); }

    // Paths of the part files, filled in by MakeFiles; they must be set before a test builds a
    // statement from them.
    std::string arm_;
    std::string box_;
};

// ---- Lookups and creation ----

TEST_F(DispatchCharacter, CastingCastsANarratorInPlaceAndMakesAMissingCharacter) {
    // The model is opened before the character exists, so the first casting below can succeed. It
    // is setvoice, not casting, that creates N here, which leaves N a narrator without a body.
    Run("character:openmodel(model=sep30, filename=" + Sample("characters/sep30/char.bm") + ")");
    Run("character:setvoice(name=N, voicetype=man_en)");
    ASSERT_EQ(access_->Characters().size(), 1u);
    Character *narrator = access_->NarratorByName("N");
    ASSERT_NE(narrator, nullptr);
    // The player's own lookup hides a character that has no cast, so the narrator has to be
    // reached through the access seam.
    EXPECT_EQ(player_->getCharacterByname("N"), nullptr);
    // An uncast character takes no body commands.
    Run("character:bow(name=N, wait=yes)");
    // Neither the motion request nor the wait flag may be touched. If the flag alone were stored,
    // a line with wait=yes would leave a handshake on a body that does not exist.
    EXPECT_EQ(Actions(narrator).bow.request, 0);
    EXPECT_EQ(narrator->getBowAsync(), 0);

    Run("character:casting(name=N, model=sep30)");
    ASSERT_EQ(access_->Characters().size(), 1u);
    // The same pointer comes back, so casting gave the existing narrator a body instead of making
    // a second character named N. Its voice settings and any pointer held to it depend on this.
    EXPECT_EQ(player_->getCharacterByname("N"), narrator);
    // Casting a character that is already cast must not add another one either.
    Run("character:casting(name=N, model=sep30)");
    EXPECT_EQ(access_->Characters().size(), 1u);

    // A model that was never opened: the character is made, but stays uncast.
    Run("character:casting(name=C, model=nothing)");
    ASSERT_EQ(access_->Characters().size(), 2u);
    EXPECT_NE(access_->NarratorByName("C"), nullptr);
    EXPECT_EQ(player_->getCharacterByname("C"), nullptr);
    // setvoice finds the existing character, cast or not.
    Run("character:setvoice(name=C, voicetype=woman_en)");
    // C is uncast and N is cast, so the two lines cover both states. The count stays at 2 if
    // setvoice searches all characters, and would grow if it searched only the cast ones or only
    // the uncast ones.
    Run("character:setvoice(name=N, voicetype=woman_en)");
    EXPECT_EQ(access_->Characters().size(), 2u);
}

// Two different files are opened under the one name "m", so the kind of the model tells which of
// them a lookup returned. The third line names a file that was never written, which must leave no
// model under its name.
TEST_F(DispatchCharacter, OpenmodelTwiceLoadsTwoModelsAndCastingTakesTheFirst) {
    Run("character:openmodel(model=m, filename=" + Sample("characters/sep30/char.bm") + ")");
    Run("character:openmodel(model=m, filename=" + Sample("characters/skin30/char.bm") + ")");
    Run("character:openmodel(model=gone, filename=" + folder_.dir().file("none.bm") + ")");
    EXPECT_EQ(player_->getModelByname("gone"), nullptr);
    qorv::Model *first = player_->getModelByname("m");
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first->GetKind(), 4); // the separates model, not the one-skin one
    Run("character:casting(name=A, model=m)");
    Character *a = player_->getCharacterByname("A");
    ASSERT_NE(a, nullptr);
    // Casting has to resolve the name the same way as getModelByname. Comparing pointers rather
    // than names matters here, since both models are called "m".
    EXPECT_EQ(CharacterTestAccess(*a).Model(), first);
}

// ---- Body parts ----

TEST_F(DispatchCharacter, OpenpartsLoadsOnceAndChangepartsNeedsBothObjects) {
    Character *a = CastSep30("A");
    ASSERT_NE(a, nullptr);
    Run("character:openparts(part=arm, filename=" + arm_ + ")");
    qorv::Parts *arm = player_->getPartsByname("arm");
    ASSERT_NE(arm, nullptr);
    Run("character:openparts(part=arm, filename=" + box_ + ")");
    // The second line names another file but the same part. The pointer must not change, because
    // characters may already wear nodes handed out by the first part.
    EXPECT_EQ(player_->getPartsByname("arm"), arm);
    Run("character:openparts(part=ghost, filename=" + folder_.dir().file("none.obj") + ")");
    EXPECT_EQ(player_->getPartsByname("ghost"), nullptr);

    // The character's own shoulder node is remembered before any change. It serves twice: to show
    // that a failed changeparts left the body alone, and that resetparts puts back this very node
    // and not a copy.
    irr::scene::ISceneNode *own = a->getPartsNodesByName("l_shoulder");
    // Each of these lines lacks one of the two objects: the part in the first, the character in
    // the second. No node may be handed out in either case, so the list of the arm part stays
    // empty.
    Run("character:changeparts(name=A, joint=LeftUpperArm, part=ghost)");
    Run("character:changeparts(name=nobody, joint=LeftUpperArm, part=arm)");
    EXPECT_TRUE(arm->GetHandedOutNodes().empty());
    EXPECT_EQ(a->getPartsNodesByName("l_shoulder"), own);

    Run("character:changeparts(name=A, joint=LeftUpperArm, part=arm)");
    ASSERT_EQ(arm->GetHandedOutNodes().size(), 1u);
    // The script word LeftUpperArm stands for the node l_shoulder, and the node now in that place
    // is the one the part handed out. RightHand below leads to r_wrist in the same way.
    EXPECT_EQ(a->getPartsNodesByName("l_shoulder"), arm->GetHandedOutNodes()[0]);
    // A second joint takes a second node from the same part, at index 1. Resetting only the upper
    // arm must then leave the wrist with its changed node, which shows that resetparts works joint
    // by joint.
    Run("character:changeparts(name=A, joint=RightHand, part=arm)");
    Run("character:resetparts(name=A, joint=LeftUpperArm)");
    EXPECT_EQ(a->getPartsNodesByName("l_shoulder"), own);
    EXPECT_EQ(a->getPartsNodesByName("r_wrist"), arm->GetHandedOutNodes()[1]);
    // The template's joint is All.
    Run("character:resetparts(name=A)");
    // With no joint written, every joint is reset, so the wrist is back as well: the node saved
    // for it and the node now in place are the same.
    EXPECT_EQ(a->getpartsNodesSavedAfterChangeparts("r_wrist"), a->getPartsNodesByName("r_wrist"));
}

// The order of the steps is what is tested. The arm node is on the body when the character is cast
// again on another model, then the script reset removes the character, and last the player goes.
// Each step may release nodes that an earlier one still refers to, so changing the order would
// test something else.
TEST_F(DispatchCharacter, ChangepartsRecastAndResetLeaveNoDanglingCopy) {
    Character *a = CastSep30("A");
    ASSERT_NE(a, nullptr);
    Run("character:openmodel(model=pivots, filename=" + Sample("characters/sep30/char_pivots.bm") +
        ")");
    Run("character:openparts(part=arm, filename=" + arm_ + ")");
    Run("character:changeparts(name=A, joint=LeftUpperArm, part=arm)");
    Run("character:casting(name=A, model=pivots)");
    Run("reset()");
    EXPECT_TRUE(access_->Characters().empty());
    player_.reset(); // the sanitizer build reports any use of a freed copy
}

TEST_F(DispatchCharacter, AModelAndAPartOpenedByUrlAreTheOnesOfTheirFiles) {
    // The folder is declared before the server that reads from it. Locals are destroyed in reverse
    // order, so the server is gone before its files are.
    qorvtest::TempDir served;
    served.write("sep30.zip", qorvtest::TempDir::read(Sample("characters/sep30.zip")));
    // The material file is packed along with the mesh, so the part loaded from the archive has the
    // same two files to draw on as the one loaded from disk.
    qorvtest::ZipFiles(folder_.dir().path(), served.file("arm.zip"), {"arm.obj", "arm.mtl"});
    qorvtest::HttpTestServer server(qorvtest::HttpTestServer::Serving(served.path()));
    // A URL is quoted: "//" outside quotes begins a comment.
    Run("character:openmodel(model=web, filename=\"" + server.url("files/sep30.zip") + "\")");
    Run("character:openmodel(model=disk, filename=" + Sample("characters/sep30.zip") + ")");
    Run("character:openparts(part=web, filename=\"" + server.url("files/arm.zip") + "\")");
    Run("character:openparts(part=disk, filename=" + arm_ + ")");
    // One request for each of the two URLs. The disk lines must cause none, and a download made
    // twice would raise the count.
    EXPECT_EQ(server.requests(), 2);
    qorv::Model *web = player_->getModelByname("web");
    qorv::Model *disk = player_->getModelByname("disk");
    ASSERT_NE(web, nullptr);
    ASSERT_NE(disk, nullptr);
    // The two casts dump alike, node for node.
    qorv::QorvObjectArgument argument;
    argument.device = access_->Device();
    // These two characters are made directly on the player's device, outside its list, so each can
    // be cast on one of the models and dumped without any script motion changing the nodes.
    qorvtest::CastCharacter fromWeb(argument), fromDisk(argument);
    fromWeb.casting(web);
    fromDisk.casting(disk);
    std::ostringstream webDump, diskDump;
    qorvtest::DumpCast(fromWeb, webDump);
    qorvtest::DumpCast(fromDisk, diskDump);
    // Two empty dumps would also compare equal. Looking for a known node and its parent first
    // makes sure that the comparison below is about real skeletons.
    EXPECT_NE(webDump.str().find("node l_shoulder parent l_collar"), std::string::npos);
    EXPECT_EQ(webDump.str(), diskDump.str());

    qorv::Parts *webPart = player_->getPartsByname("web");
    qorv::Parts *diskPart = player_->getPartsByname("disk");
    ASSERT_NE(webPart, nullptr);
    ASSERT_NE(diskPart, nullptr);
    const irr::core::aabbox3df webBox = webPart->GetMeshNode()->getMesh()->getBoundingBox();
    const irr::core::aabbox3df diskBox = diskPart->GetMeshNode()->getMesh()->getBoundingBox();
    EXPECT_EQ(webBox.MinEdge, diskBox.MinEdge);
    EXPECT_EQ(webBox.MaxEdge, diskBox.MaxEdge);
    // Equal boxes alone could both be empty. The height must also be the 0.3 written for the arm
    // in MakeFiles, with a small tolerance because it is a difference of two floats.
    EXPECT_NEAR(webBox.MaxEdge.Y - webBox.MinEdge.Y, 0.3f, 1e-5f);
}

// ---- Word tables ----

TEST_F(DispatchCharacter, WordsTakeTheirValuesAndOtherWordsTheFallback) {
    Character *a = CastSep30("A");
    ASSERT_NE(a, nullptr);
    // The sample gives rows for neutral and happy only, and an expression the model lacks is
    // not started: here the model gives a row for every expression, so that each word's value
    // reaches the character.
    qorv::Model *model = player_->getModelByname("sep30");
    ASSERT_NE(model, nullptr);
    // Every key gets a copy of the neutral row. The rows need not look different, since the test
    // reads only the stored type number and not the face.
    for (const char *key : Character::EXPRESSION_TYPE_KEYS)
        model->description.expressions[key] = model->description.expressions["expression_neutral"];
    // A reference to the live records, which the lambdas below capture. Each of them therefore
    // reads the value as it is after its own statement has run, not as it was when the table was
    // built.
    const MotionState &s = Actions(a);
    // The rows run in order on one character, and many of the fallback rows follow a row that
    // stored another value. For example, gaze witheye stores 3 and the unknown word sideways must
    // bring it back to 0. The fallback is not 0 everywhere: an unknown move type gives 1, after
    // gravity has stored 2. Keep this order when adding rows.
    const struct {
        std::string statement;
        // All readers return an integer so that one table can hold them. The autogesture flag
        // becomes 1 or 0, and the mouth degree is multiplied by ten before the cast: 0.5 is read
        // as 5, where a plain cast would give 0.
        std::function<std::int32_t()> read;
        std::int32_t expected;
    } cases[] = {
        {"turn(name=A, type=spin)", [&] { return s.turn.type; }, 0},
        {"turn(name=A, type=stump)", [&] { return s.turn.type; }, 1},
        {"turn(name=A, type=walk)", [&] { return s.turn.type; }, 2},
        {"turn(name=A, type=Spin)", [&] { return s.turn.type; }, 0},
        {"turn(name=A, mode=relative)", [&] { return s.turn.mode; }, 1},
        {"turn(name=A, mode=absolute)", [&] { return s.turn.mode; }, 0},
        {"turn(name=A, mode=other)", [&] { return s.turn.mode; }, 0},
        {"bow(name=A, type=casual)", [&] { return s.bow.type; }, 1},
        {"bow(name=A, type=normal)", [&] { return s.bow.type; }, 0},
        {"bow(name=A, type=deep)", [&] { return s.bow.type; }, 0},
        {"gaze(name=A, type=faceonly)", [&] { return s.gaze.type; }, 1},
        {"gaze(name=A, type=eyeonly)", [&] { return s.gaze.type; }, 2},
        {"gaze(name=A, type=witheye)", [&] { return s.gaze.type; }, 3},
        {"gaze(name=A, type=sideways)", [&] { return s.gaze.type; }, 0},
        {"look(name=A, target=lookforward, type=witheye)", [&] { return s.look.type; }, 3},
        {"look(name=A, target=lookforward, type=odd)", [&] { return s.look.type; }, 0},
        {"look(name=A, target=lookforward, track=off)", [&] { return s.look.track; }, 0},
        {"look(name=A, target=lookforward, track=odd)", [&] { return s.look.track; }, 1},
        {"pose(name=A, pose=default, type=uniform)", [&] { return s.pose.type; }, 1},
        {"pose(name=A, pose=default, type=gravity)", [&] { return s.pose.type; }, 2},
        {"pose(name=A, pose=default, type=odd)", [&] { return s.pose.type; }, 0},
        {"swing(name=A, type=dance)", [&] { return s.swing.type; }, 1},
        {"swing(name=A, type=salsa)", [&] { return s.swing.type; }, 0},
        {"move(name=A, x=1, type=servo)", [&] { return s.move.type; }, 0},
        {"move(name=A, x=1, type=gravity)", [&] { return s.move.type; }, 2},
        {"move(name=A, x=1, type=odd)", [&] { return s.move.type; }, 1},
        {"move(name=A, type=throw)", [&] { return s.move.type; }, 3},
        {"expression(name=A, type=neutral)", [&] { return s.expression.type; }, 0},
        {"expression(name=A, type=happy)", [&] { return s.expression.type; }, 1},
        {"expression(name=A, type=fear)", [&] { return s.expression.type; }, 2},
        {"expression(name=A, type=angry)", [&] { return s.expression.type; }, 3},
        {"expression(name=A, type=sad)", [&] { return s.expression.type; }, 4},
        {"expression(name=A, type=surprise)", [&] { return s.expression.type; }, 5},
        {"expression(name=A, type=disgust)", [&] { return s.expression.type; }, 6},
        {"expression(name=A, type=hatena)", [&] { return s.expression.type; }, 7},
        {"expression(name=A, type=komatta)", [&] { return s.expression.type; }, 8},
        {"expression(name=A, type=maitta)", [&] { return s.expression.type; }, 9},
        {"expression(name=A, type=laugh)", [&] { return s.expression.type; }, 10},
        {"expression(name=A, type=cool)", [&] { return s.expression.type; }, 11},
        {"expression(name=A, type=kiai)", [&] { return s.expression.type; }, 12},
        {"expression(name=A, type=bored)", [&] { return s.expression.type; }, 0},
        // Switches: on, off, and any other word as the template's "on".
        {"gesture(name=A, switch=off)", [&] { return s.gesture.switchOn; }, 0},
        {"gesture(name=A, switch=maybe)", [&] { return s.gesture.switchOn; }, 1},
        {"blink(name=A, switch=off)", [&] { return s.blink.switchOn; }, 0},
        {"blink(name=A, switch=maybe)", [&] { return s.blink.switchOn; }, 1},
        {"shake(name=A, switch=off)", [&] { return s.shake.switchOn; }, 0},
        {"shake(name=A, switch=maybe)", [&] { return s.shake.switchOn; }, 1},
        {"swing(name=A, switch=off)", [&] { return s.swing.switchOn; }, 0},
        {"swing(name=A, switch=maybe)", [&] { return s.swing.switchOn; }, 1},
        {"autogesture(name=A, switch=off)", [&] { return a->GetAutogestureSwitch() ? 1 : 0; }, 0},
        {"autogesture(name=A, switch=maybe)", [&] { return a->GetAutogestureSwitch() ? 1 : 0; }, 1},
        // openmouth off stores the degree 0.
        {"openmouth(name=A, switch=off, degree=0.5)",
         [&] { return static_cast<std::int32_t>(s.openmouth.degree * 10); }, 0},
        {"openmouth(name=A, switch=maybe, degree=0.5)",
         [&] { return static_cast<std::int32_t>(s.openmouth.degree * 10); }, 5},
    };
    for (const auto &c : cases) {
        Run("character:" + c.statement);
        EXPECT_EQ(c.read(), c.expected) << c.statement;
    }
}

TEST_F(DispatchCharacter, JumpModeAndPostureWordsFallBackToTheFirstWord) {
    Character *a = CastSep30("A");
    ASSERT_NE(a, nullptr);
    const MotionState &s = Actions(a);
    // Starts the character away from the origin, because at 0 a relative and an absolute target
    // would be equal. The relative jump adds its values to the position along the world axes: 1 +
    // 2 = 3, 2 + 1 = 3, and the heading 10 + 5 = 15.
    Run("character:position(name=A, x=1, z=2, ry=10)");
    Run("character:jump(name=A, x=2, z=1, d=5, mode=relative)");
    EXPECT_FLOAT_EQ(s.jump.targetX, 3.0f);
    EXPECT_FLOAT_EQ(s.jump.targetZ, 3.0f);
    EXPECT_FLOAT_EQ(s.jump.targetHeading, 15.0f);
    // The unknown word is taken as absolute, so the target is the written 2 and 5 and not the sums
    // 3 and 15 from before.
    Run("character:jump(name=A, x=2, z=1, d=5, mode=sideways)");
    EXPECT_FLOAT_EQ(s.jump.targetX, 2.0f);
    EXPECT_FLOAT_EQ(s.jump.targetHeading, 5.0f);

    // Sitting places the hips lower than standing; another word stands.
    Run("character:position(name=A, posture=sitting)");
    // The sitting height is measured first and the unknown word comes directly after it. A word
    // that was merely ignored would leave the hips low, and the comparison with standing at the
    // end would fail.
    const float sitting = CharacterTestAccess(*a).Man().joints[0].my;
    Run("character:position(name=A, posture=lying)");
    const float other = CharacterTestAccess(*a).Man().joints[0].my;
    Run("character:position(name=A, posture=standing)");
    const float standing = CharacterTestAccess(*a).Man().joints[0].my;
    EXPECT_LT(sitting, standing);
    EXPECT_EQ(other, standing);
}

TEST_F(DispatchCharacter, SitHipsNotWrittenTakeTheBodyMeasures) {
    Character *a = CastSep30("A");
    ASSERT_NE(a, nullptr);
    const MotionState &s = Actions(a);
    const qorv::BodyDimensions &body = CharacterTestAccess(*a).Body();
    // Written values are stored first, so that the next line has something to replace. There the
    // hip level is "*" and the hip position is left out, and both must change to the body's
    // measures.
    Run("character:sit(name=A, hiplevel=0.3, hipposition=0.1)");
    EXPECT_FLOAT_EQ(s.sit.hipLevel, 0.3f);
    EXPECT_FLOAT_EQ(s.sit.hipPosition, 0.1f);
    Run("character:sit(name=A, hiplevel=*)");
    EXPECT_FLOAT_EQ(s.sit.hipLevel, body.sitHipLevel);
    EXPECT_FLOAT_EQ(s.sit.hipPosition, body.sitHipPosition);
    // An empty value counts as not written too. It must not be read as the number 0, which would
    // put the hips on the floor.
    Run("character:sit(name=A, hiplevel=)");
    EXPECT_FLOAT_EQ(s.sit.hipLevel, body.sitHipLevel);
}

// ---- Look, move, mocap, grab ----

TEST_F(DispatchCharacter, LookTargetsAreTriedInOrderAndTheWaitIsAlwaysStored) {
    Character *a = CastSep30("A");
    Character *b = CastSep30("B");
    ASSERT_NE(b, nullptr);
    Run("camera:position(name=cam, x=0, y=1, z=5)");
    Run("camera:switch(name=cam)");
    // The name "twin" belongs to a camera and to a prop. The table expects the prop, which shows
    // that props are searched before cameras, while "far" exists only as a camera and is reached
    // last.
    Run("camera:position(name=twin, x=0, y=1, z=6)");
    Run("prop:openmodel(name=twin, filename=" + box_ + ")");
    Run("camera:position(name=far, x=0, y=1, z=9)");
    const qorv::LookData &look = Actions(a).look;
    const struct {
        const char *target;
        void *object;
        std::int32_t kind;
    } cases[] = {
        {"camera", player_->getCameraByname("cam"), qorv::E_LOOK_TARGET_CAMERA},
        {"lookforward", nullptr, qorv::E_LOOK_TARGET_WORD},
        {"B", b, qorv::E_LOOK_TARGET_CHARACTER},
        {"twin", player_->getPropByname("twin"), qorv::E_LOOK_TARGET_PROP},
        {"far", player_->getCameraByname("far"), qorv::E_LOOK_TARGET_CAMERA},
    };
    for (const auto &c : cases) {
        // The request and the wait flag are cleared before each row. Otherwise the 1 left by the
        // row before would let a row pass that stored nothing.
        Actions(a).look.request = 0;
        a->setLookAsync(0);
        Run(std::string("character:look(name=A, target=") + c.target + ", wait=yes)");
        EXPECT_EQ(look.request, 1) << c.target;
        EXPECT_EQ(look.target, c.object) << c.target;
        EXPECT_EQ(look.targetKind, c.kind) << c.target;
        EXPECT_EQ(a->getLookAsync(), 1) << c.target;
    }
    // The last row looked at a camera, so no target word may be left in the record next to the
    // object pointer.
    EXPECT_EQ(look.targetWord, "");
    Actions(a).look.request = 0;
    // A target that nothing answers to starts no look, yet the wait flag is stored both as 1 and
    // as 0. This differs from mocap, where a missing motion leaves the flag alone.
    Run("character:look(name=A, target=nobody, wait=yes)");
    EXPECT_EQ(look.request, 0);
    EXPECT_EQ(a->getLookAsync(), 1);
    Run("character:look(name=A, target=nobody, wait=no)");
    EXPECT_EQ(a->getLookAsync(), 0);
}

TEST_F(DispatchCharacter, MoveStartsOnlyWithAWrittenTargetAndThrowIgnoresTheTarget) {
    Character *a = CastSep30("A");
    ASSERT_NE(a, nullptr);
    MotionState &s = Actions(a);
    // Only a speed is written, which is not a target. No move is requested, but the wait flag is
    // stored all the same.
    Run("character:move(name=A, speed=2, wait=yes)");
    EXPECT_EQ(s.move.request, 0);
    EXPECT_EQ(a->getMoveAsync(), 1);
    Run("character:move(name=A, ry=90, speed=2, wait=no)");
    EXPECT_EQ(s.move.request, 1);
    EXPECT_FLOAT_EQ(s.move.ry, 90.0f);
    // The given array records which target values were written, with x at index 0 and ry at index
    // 4. It lets the move tell an x that was written as 0 from one that was left out.
    EXPECT_EQ(s.move.given[4], 1);
    EXPECT_EQ(s.move.given[0], 0); // x left to the template: not written
    EXPECT_EQ(a->getMoveAsync(), 0);
    // Throw: the velocity and the floor, not affected by skipping.
    s.move.request = 0;
    // Skipping is switched on for this single line and off again at once, so only the throw is
    // dispatched under it. The values checked below must be the written ones.
    access_->SetSkipNow(true);
    Run("character:move(name=A, type=throw, x=5, vx=1, vy=2, vz=3, v0=4, ylevel=0.5, wait=yes)");
    access_->SetSkipNow(false);
    EXPECT_EQ(s.move.request, 1);
    EXPECT_FLOAT_EQ(s.move.vy, 2.0f);
    EXPECT_FLOAT_EQ(s.move.v0, 4.0f);
    EXPECT_FLOAT_EQ(s.move.ylevel, 0.5f);
    // The line wrote x=5. A throw does not take the target, so x is still 0 and the motion is
    // described by the velocity and floor level alone.
    EXPECT_FLOAT_EQ(s.move.x, 0.0f);
    EXPECT_EQ(a->getMoveAsync(), 1);
}

TEST_F(DispatchCharacter, MocapNeedsTheMotionAndTruncatesItsFrameNumbers) {
    Character *a = CastSep30("A");
    ASSERT_NE(a, nullptr);
    const qorv::MocapData &mocap = Actions(a).mocap;
    // The motion has not been opened yet. Neither the request nor the wait flag is stored, so the
    // script has nothing to wait for.
    Run("character:mocap(name=A, motion=wave, wait=yes)");
    EXPECT_EQ(mocap.request, 0);
    EXPECT_EQ(a->getMocapAsync(), 0);
    Run("character:openmocap(motion=wave, filename=" + Sample("motions/wave.bvh") + ")");
    qorv::MotionCapture *wave = player_->getMocapByname("wave");
    ASSERT_NE(wave, nullptr);
    // The fractions are chosen so that truncating and rounding give different numbers: 2.7, 1.9
    // and 3.7 must become 2, 1 and 3, while rounding would give 3, 2 and 4.
    Run("character:mocap(name=A, motion=wave, repeat=2.7, from=1.9, to=3.7, stopmode=remain, "
        "ydiff=on, wait=yes)");
    EXPECT_EQ(mocap.request, 1);
    EXPECT_EQ(mocap.motion, wave);
    EXPECT_EQ(mocap.repeat, 2);
    EXPECT_EQ(mocap.fromFrame, 1);
    EXPECT_EQ(mocap.toFrame, 3);
    EXPECT_EQ(mocap.stopMode, 1);
    EXPECT_EQ(mocap.yDiff, 1);
    EXPECT_EQ(a->getMocapAsync(), 1);
    // Both words were stored as 1 by the line above, so falling back to 0 is a visible change. The
    // wait flag drops from 1 to 0 in the same way.
    Run("character:mocap(name=A, motion=wave, stopmode=odd, ydiff=odd, wait=no)");
    EXPECT_EQ(mocap.stopMode, 0);
    EXPECT_EQ(mocap.yDiff, 0);
    EXPECT_EQ(a->getMocapAsync(), 0);
}

TEST_F(DispatchCharacter, GrabNeedsTheProp) {
    Character *a = CastSep30("A");
    ASSERT_NE(a, nullptr);
    const qorv::GrabData &grab = Actions(a).grab;
    // The word has no template, so the parser never hands it on: the line is made here, its
    // two values after the record as a parse lays them.
    char nameKey[] = "name", targetKey[] = "target";
    qorv::ParameterSpec keys[3]; // two keys and the null-keyed end
    // The keys are writable arrays rather than string literals, since a literal does not convert
    // to a plain char pointer in C++. They must outlive the line that refers to them.
    keys[0].keyC = nameKey;
    keys[1].keyC = targetKey;
    qorv::CommandWords words;
    words.objectC = "character";
    words.commandC = "grab";
    words.parameters = keys;
    words.count = 2;
    // The values have to lie in memory directly behind the record, because that is where the
    // dispatcher looks for them. Holding both in one struct in this order gives that layout;
    // separate variables or swapped members would not.
    struct {
        qorv::Doit record;
        qorv::GivenValue given[2];
    } line;
    line.record.command = &words;
    line.record.givenCount = 2;
    line.given[0].text.c = "A";
    // The index ties a value to its key: 0 is the entry for name in the key table, 1 the entry for
    // target. Both must stay in step with the order of keys.
    line.given[0].index = 0;
    line.given[1].text.c = "cup";
    line.given[1].index = 1;
    // Triggered before the prop "cup" exists, so nothing may be requested. The same line is
    // triggered again after the prop is opened, which leaves the prop as the only difference.
    access_->Trigger(&line.record);
    EXPECT_EQ(grab.request, 0);
    Run("prop:openmodel(name=cup, filename=" + box_ + ")");
    access_->Trigger(&line.record);
    EXPECT_EQ(grab.request, 1);
    EXPECT_EQ(grab.prop, player_->getPropByname("cup"));
    // Without its keys the line finds no character.
    Actions(a).grab.request = 0;
    // These words keep their default parameter list and the record carries no values. The
    // dispatcher must cope with a line that names no character, and the request cleared above must
    // stay 0.
    qorv::CommandWords bareWords;
    bareWords.objectC = "character";
    bareWords.commandC = "grab";
    qorv::Doit bare;
    bare.command = &bareWords;
    access_->Trigger(&bare);
    EXPECT_EQ(grab.request, 0);
}

// ---- Waits ----

// The wait words of the cast character, the handshake each reads back and the record whose
// running flag holds the script.
const struct {
    const char *word;
    std::int32_t (Character::*get)() const;
    void (Character::*set)(std::int32_t);
    // Returns a reference so that the sequencer test can set the flag as well as read it. The
    // lambdas below spell out their return type for this reason: a deduced one would be a plain
    // integer copy, which does not bind to the reference.
    std::function<std::int32_t &(MotionState &)> running;
} kWaits[] = {
    {"wait_walk", &Character::getWalkAsync, &Character::setWalkAsync,
     [](MotionState &s) -> std::int32_t & { return s.walk.running; }},
    {"wait_step", &Character::getStepAsync, &Character::setStepAsync,
     [](MotionState &s) -> std::int32_t & { return s.step.running; }},
    {"wait_look", &Character::getLookAsync, &Character::setLookAsync,
     [](MotionState &s) -> std::int32_t & { return s.look.running; }},
    {"wait_gaze", &Character::getGazeAsync, &Character::setGazeAsync,
     [](MotionState &s) -> std::int32_t & { return s.gaze.running; }},
    {"wait_stop", &Character::getStopAsync, &Character::setStopAsync,
     [](MotionState &s) -> std::int32_t & { return s.stop.running; }},
    {"wait_stand", &Character::getStandAsync, &Character::setStandAsync,
     [](MotionState &s) -> std::int32_t & { return s.stand.running; }},
    {"wait_sit", &Character::getSitAsync, &Character::setSitAsync,
     [](MotionState &s) -> std::int32_t & { return s.sit.running; }},
    {"wait_jump", &Character::getJumpAsync, &Character::setJumpAsync,
     [](MotionState &s) -> std::int32_t & { return s.jump.running; }},
    {"wait_turn", &Character::getTurnAsync, &Character::setTurnAsync,
     [](MotionState &s) -> std::int32_t & { return s.turn.running; }},
    {"wait_bow", &Character::getBowAsync, &Character::setBowAsync,
     [](MotionState &s) -> std::int32_t & { return s.bow.running; }},
    {"wait_tumble", &Character::getTumbleAsync, &Character::setTumbleAsync,
     [](MotionState &s) -> std::int32_t & { return s.tumble.running; }},
    {"wait_byebye", &Character::getByebyeAsync, &Character::setByebyeAsync,
     [](MotionState &s) -> std::int32_t & { return s.byebye.running; }},
    {"wait_pose", &Character::getPoseAsync, &Character::setPoseAsync,
     [](MotionState &s) -> std::int32_t & { return s.pose.running; }},
    {"wait_action", &Character::getActionAsync, &Character::setActionAsync,
     [](MotionState &s) -> std::int32_t & { return s.action.running; }},
    {"wait_sequencepose", &Character::getSequenceposeAsync, &Character::setSequenceposeAsync,
     [](MotionState &s) -> std::int32_t & { return s.sequencepose.running; }},
    {"wait_expression", &Character::getExpressionAsync, &Character::setExpressionAsync,
     [](MotionState &s) -> std::int32_t & { return s.expression.running; }},
    {"wait_openmouth", &Character::getOpenmouthAsync, &Character::setOpenmouthAsync,
     [](MotionState &s) -> std::int32_t & { return s.openmouth.running; }},
    {"wait_mocap", &Character::getMocapAsync, &Character::setMocapAsync,
     [](MotionState &s) -> std::int32_t & { return s.mocap.running; }},
    {"wait_move", &Character::getMoveAsync, &Character::setMoveAsync,
     [](MotionState &s) -> std::int32_t & { return s.move.running; }},
};

TEST_F(DispatchCharacter, EveryWaitWordSetsItsHandshakeOnACastCharacterOnly) {
    Character *a = CastSep30("A");
    ASSERT_NE(a, nullptr);
    Run("character:setvoice(name=N, voicetype=man_en)");
    Character *narrator = access_->NarratorByName("N");
    ASSERT_NE(narrator, nullptr);
    // Each word is run three times: on the cast character, where the flag becomes 1; on the
    // narrator, where it stays 0; and on an unknown name, where the line only has to pass without
    // harm.
    for (const auto &row : kWaits) {
        Run(std::string("character:") + row.word + "(name=A)");
        EXPECT_EQ((a->*row.get)(), 1) << row.word;
        Run(std::string("character:") + row.word + "(name=N)");
        EXPECT_EQ((narrator->*row.get)(), 0) << row.word;
        Run(std::string("character:") + row.word + "(name=nobody)");
    }
    // The speech waits take any character.
    Run("character:wait_talk(name=N)");
    Run("character:wait_talkfile(name=N)");
    EXPECT_EQ(narrator->getTalkAsync(), 1);
    EXPECT_EQ(narrator->getTalkfileAsync(), 1);
}

TEST_F(DispatchCharacter, ActionLinesStoreTheLinesWaitFlag) {
    Character *a = CastSep30("A");
    ASSERT_NE(a, nullptr);
    // The statements are left without a closing bracket so that the loop can add the wait value to
    // each. Names such as pose=unknown are not opened anywhere in the test: the wait flag is
    // stored even when the motion itself is not found.
    const struct {
        const char *statement;
        std::int32_t (Character::*get)() const;
    } cases[] = {
        {"sit(name=A", &Character::getSitAsync},
        {"stand(name=A", &Character::getStandAsync},
        {"jump(name=A", &Character::getJumpAsync},
        {"gaze(name=A", &Character::getGazeAsync},
        {"turn(name=A", &Character::getTurnAsync},
        {"bow(name=A", &Character::getBowAsync},
        {"tumble(name=A", &Character::getTumbleAsync},
        {"byebye(name=A", &Character::getByebyeAsync},
        {"pose(name=A, pose=unknown", &Character::getPoseAsync},
        {"sequencepose(name=A, sequencepose=unknown", &Character::getSequenceposeAsync},
        {"action(name=A, action=unknown", &Character::getActionAsync},
        {"openmouth(name=A", &Character::getOpenmouthAsync},
        {"expression(name=A", &Character::getExpressionAsync},
    };
    for (const auto &c : cases) {
        Run(std::string("character:") + c.statement + ", wait=yes)");
        EXPECT_EQ((a->*c.get)(), 1) << c.statement;
        // Run after wait=yes, so the flag has to be cleared and not merely left at its starting
        // value.
        Run(std::string("character:") + c.statement + ", wait=no)");
        EXPECT_EQ((a->*c.get)(), 0) << c.statement;
    }
}

TEST_F(DispatchCharacter, TheSequencerHoldsOnEachCharacterWaitWhileItsMotionRuns) {
    const std::string model = Sample("characters/sep30/char.bm");
    for (const auto &row : kWaits) {
        // Each row plays its own script, in which the wait word stands alone on the fourth line.
        // The path and the word are widened character by character, which is enough for plain
        // ASCII text.
        std::wstring text = L"//! QORV Version 3.0\n"
                            L"character:openmodel(model=sep30, filename=" +
                            std::wstring(model.begin(), model.end()) +
                            L")\ncharacter:casting(name=A, model=sep30)\ncharacter:" +
                            std::wstring(row.word, row.word + std::strlen(row.word)) +
                            L"(name=A)\ncaptionout()\n";
        ASSERT_TRUE(player_->playScript(&text[0], nullptr, false));
        player_->Draw(); // openmodel
        player_->Draw(); // casting
        Character *a = player_->getCharacterByname("A");
        ASSERT_NE(a, nullptr) << row.word;
        std::int32_t &running = row.running(CharacterTestAccess(*a).Actions());
        // Set before the wait line is taken. If the motion were not running at that moment, the
        // wait would have nothing to hold on, and the script would move on.
        running = 1;
        player_->Draw(); // the wait line
        // The address of the line is kept and compared in the frames below. As long as it is the
        // same, the sequencer has not moved on.
        const qorv::Doit *waitLine = access_->CurrentLine();
        for (int frame = 0; frame < 3; ++frame) {
            running = 1; // the stand-in frame computations may end a motion at once
            player_->Draw();
            EXPECT_EQ(access_->CurrentLine(), waitLine) << row.word;
        }
        // The frame that sees the motion ended lets the next frame take the next line.
        running = 0;
        player_->Draw();
        EXPECT_EQ(access_->CurrentLine(), waitLine) << row.word;
        player_->Draw();
        EXPECT_NE(access_->CurrentLine(), waitLine) << row.word;
        // The script must go exactly one line further. Merely leaving the wait line would also be
        // true if captionout had been jumped over.
        EXPECT_TRUE(std::strcmp(access_->CurrentLine()->CommandC(), "captionout") == 0) << row.word;
    }
}

// ---- Walk, step, stop and talk ----

TEST_F(DispatchCharacter, WalkTakesTheStepFormWheneverStepIsWritten) {
    Character *a = CastSep30("A");
    ASSERT_NE(a, nullptr);
    // Not const, unlike the records in most of the tests, because the loop overwrites the whole
    // record before each row.
    qorv::WalkData &walk = Actions(a).walk;
    const struct {
        const char *statement;
        std::int32_t bySteps;
        std::int32_t stepCount;
        float targetX, targetZ;
    } cases[] = {
        {"walk(name=A, x=1, z=2)", 0, 0, 1.0f, 2.0f},
        {"walk(name=A, x=1, z=2, step=3)", 1, 3, 0.0f, 0.0f},
        {"walk(name=A, x=1, z=2, step=2.7)", 1, 2, 0.0f, 0.0f},
        {"walk(name=A, x=1, z=2, step=*)", 1, 0, 0.0f, 0.0f},
        // Left empty, the template's text (1) stays, but the step form is still chosen.
        {"walk(name=A, x=1, z=2, step=)", 1, 1, 0.0f, 0.0f},
    };
    for (const auto &c : cases) {
        // A fresh record for every row. The step rows expect a target of 0, and this shows that
        // x=1 and z=2 were not stored only if no earlier row has left its target behind.
        walk = qorv::WalkData();
        Run(std::string("character:") + c.statement);
        EXPECT_EQ(walk.request, 1) << c.statement;
        EXPECT_EQ(walk.bySteps, c.bySteps) << c.statement;
        EXPECT_EQ(walk.stepCount, c.stepCount) << c.statement;
        EXPECT_FLOAT_EQ(walk.targetX, c.targetX) << c.statement;
        EXPECT_FLOAT_EQ(walk.targetZ, c.targetZ) << c.statement;
    }
}

TEST_F(DispatchCharacter, GaitValuesNotWrittenTakeTheModelsDefaults) {
    Character *a = CastSep30("A");
    ASSERT_NE(a, nullptr);
    const MotionState &s = Actions(a);
    const qorv::BodyDimensions &body = CharacterTestAccess(*a).Body();
    // Stores values of its own first, so that the loop below has to bring back the model's
    // defaults and cannot pass on values that were there from the start.
    Run("character:walk(name=A, x=1, stride=0.55, updown=0.02)");
    EXPECT_FLOAT_EQ(s.walk.stride, 0.55f);
    EXPECT_FLOAT_EQ(s.walk.updown, 0.02f);
    // "*", empty and the template's value all count as not written.
    for (const char *statement : {"walk(name=A, x=1, stride=*, updown=*)",
                                  "walk(name=A, x=1, stride=, updown=)", "walk(name=A, x=1)"}) {
        Run(std::string("character:") + statement);
        EXPECT_FLOAT_EQ(s.walk.stride, body.walkStride) << statement;
        EXPECT_FLOAT_EQ(s.walk.updown, body.walkUpdown) << statement;
    }
    Run("character:step(name=A, x=0.3, raise=0.2, type=cross)");
    EXPECT_FLOAT_EQ(s.step.raise, 0.2f);
    EXPECT_EQ(s.step.type, 1);
    Run("character:step(name=A, x=0.3, type=normal)");
    // The raise of a step is not written on this line, and its default is the walking raise of the
    // body. It replaces the 0.2 stored just before, as the type goes from 1 back to 0.
    EXPECT_FLOAT_EQ(s.step.raise, body.walkRaise);
    EXPECT_EQ(s.step.type, 0);
    Run("character:step(name=A, x=0.3, type=hop)");
    EXPECT_EQ(s.step.type, 0);
    EXPECT_FLOAT_EQ(s.step.targetX, 0.3f);
}

TEST_F(DispatchCharacter, SetVoiceLeavesOutOnlyTheAdjustmentsLeftToTheTemplate) {
    Character *a = CastSep30("A");
    ASSERT_NE(a, nullptr);
    // The fake voice has to be in place before the two setvoice lines, because it is what keeps
    // the list of calls.
    qorvtest::FakeVoice *voice = CharacterTestAccess(*a).RecordVoice();
    Run("character:setvoice(name=A, voicetype=woman_en, adjlevel=0.5)");
    Run("character:setvoice(name=A, voicetype=man_en, adjlpf=0.25)");
    // Each entry holds the voice type, the level and the filter value, with "-" for an adjustment
    // that was not written. The second entry has "-" for the level, so the 0.5 of the first line
    // is not carried over.
    EXPECT_EQ(voice->setVoiceCalls,
              (std::vector<std::string>{"woman_en 0.500000 -", "man_en - 0.250000"}));
}

TEST_F(DispatchCharacter, WalkStepStopAndTalkStoreTheirWaitFlags) {
    Character *a = CastSep30("A");
    ASSERT_NE(a, nullptr);
    // Walk appears twice because its target form and its step form are dispatched differently, and
    // both have to store the flag.
    const struct {
        const char *statement;
        std::int32_t (Character::*get)() const;
    } cases[] = {
        {"walk(name=A, x=1", &Character::getWalkAsync},
        {"walk(name=A, step=2", &Character::getWalkAsync},
        {"step(name=A, x=0.2", &Character::getStepAsync},
        {"stop(name=A", &Character::getStopAsync},
        {"talk(name=A, text=hello", &Character::getTalkAsync},
        {"talkfile(name=A, filename=none.wav", &Character::getTalkfileAsync},
    };
    for (const auto &c : cases) {
        Run(std::string("character:") + c.statement + ", wait=yes)");
        EXPECT_EQ((a->*c.get)(), 1) << c.statement;
        Run(std::string("character:") + c.statement + ", wait=no)");
        EXPECT_EQ((a->*c.get)(), 0) << c.statement;
    }
}

TEST_F(DispatchCharacter, WalkWithWaitHoldsTheNextLineExactlyUntilTheWalkEnds) {
    // Time moves only when the test advances it, in steps of 33 ms, or about 30 frames a second.
    // The length of the walk in frames then does not depend on the speed of the machine.
    qorvtest::FakeClock clock(1000);
    const std::string model = Sample("characters/sep30/char.bm");
    std::wstring text = L"//! QORV Version 3.0\ncharacter:openmodel(model=sep30, filename=" +
                        std::wstring(model.begin(), model.end()) +
                        L")\ncharacter:casting(name=A, model=sep30)\n"
                        L"character:walk(name=A, x=0, z=0.8, wait=yes)\ncaptionout()\n";
    ASSERT_TRUE(player_->playScript(&text[0], nullptr, false));
    // Each frame takes one line, so three frames run openmodel, casting and walk. The assertion on
    // the current line below guards this count; an added script line needs one more frame.
    for (int i = 0; i < 3; ++i) {
        clock.Advance(33);
        player_->Draw();
    }
    Character *a = player_->getCharacterByname("A");
    ASSERT_NE(a, nullptr);
    const qorv::Doit *walkLine = access_->CurrentLine();
    ASSERT_TRUE(std::strcmp(walkLine->CommandC(), "walk") == 0);
    int held = 0;
    // The bound keeps a walk that never ends from hanging the test. After 3000 frames, 99 seconds
    // of the fake clock, the loop stops and the assertion on the status fails.
    while (a->GetStatusWalk() != 0 && held < 3000) {
        EXPECT_EQ(access_->CurrentLine(), walkLine);
        clock.Advance(33);
        player_->Draw();
        ++held;
    }
    ASSERT_EQ(a->GetStatusWalk(), 0);
    EXPECT_GT(held, 10); // it walked for a while
    // The frame that took the walk's end still held; the next one takes the next line.
    EXPECT_EQ(access_->CurrentLine(), walkLine);
    // The walk is already over, but one more frame passes on the walk line before the sequencer
    // moves. Checking the line after each of the two frames pins the hold to the exact frame,
    // neither shorter nor longer.
    clock.Advance(33);
    player_->Draw();
    EXPECT_EQ(access_->CurrentLine(), walkLine);
    clock.Advance(33);
    player_->Draw();
    EXPECT_TRUE(std::strcmp(access_->CurrentLine()->CommandC(), "captionout") == 0);
}

TEST_F(DispatchCharacter, TalkOnANarratorHoldsWhileItsVoiceSpeaks) {
    qorvtest::FakeClock clock(1000);
    // Installed before the script creates N, so that the narrator gets the fake voice. The text
    // "abcd" has four characters, which makes 4 * 100 = 400 ms of speech.
    qorvtest::FakeVoice::InstallForCharacters(100); // 100 ms a character
    std::wstring text = L"//! QORV Version 3.0\ncharacter:setvoice(name=N, voicetype=man_en)\n"
                        L"character:talk(name=N, text=abcd, wait=yes)\ncaptionout()\n";
    ASSERT_TRUE(player_->playScript(&text[0], nullptr, false));
    player_->Draw(); // setvoice
    player_->Draw(); // talk, at 1000 ms: speaks until 1400 ms
    // N already has its voice and goes on speaking, as the loop below shows. The setting is put
    // back before the next assertions, since a failed ASSERT leaves the test at once and would
    // skip a reset placed at the end.
    qorvtest::FakeVoice::InstallForCharacters(0);
    Character *n = access_->NarratorByName("N");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(player_->getCharacterByname("N"), nullptr);
    const qorv::Doit *talkLine = access_->CurrentLine();
    ASSERT_TRUE(std::strcmp(talkLine->CommandC(), "talk") == 0);
    // The three passes stand at 1100, 1200 and 1300 ms, all before the end at 1400 ms. The talk
    // must still be running and the script still on its line in each of them.
    for (int i = 0; i < 3; ++i) {
        clock.Advance(100);
        player_->Draw();
        EXPECT_EQ(access_->CurrentLine(), talkLine) << i;
        EXPECT_NE(n->GetStatusTalk(), 0) << i;
    }
    clock.Advance(100); // 1400 ms: the utterance is over
    player_->Draw();
    // The second frame gives the sequencer room to move on after the frame that found the talk
    // finished. Only after both is captionout expected as the current line.
    player_->Draw();
    EXPECT_EQ(n->GetStatusTalk(), 0);
    EXPECT_TRUE(std::strcmp(access_->CurrentLine()->CommandC(), "captionout") == 0);
}

} // namespace
