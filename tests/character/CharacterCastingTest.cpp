// Casting a model on a character: the life cycle (casting, recasting, destruction, the frame
// driver), the separates body and its rest skeleton, the body measures, and placing. Small
// models written by the tests, NULL driver.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BinDir.h"
#include "CharacterTestAccess.h"
#include "ModelTestSupport.h"
#include "character/BodyMeasures.h"
#include "character/Model.h"
#include "qorv_castdump_format.h"

using qorvtest::BoxObj;
using qorvtest::CastCharacter;
using qorvtest::ModelLog;
using qorvtest::NullDevice;
using qorvtest::RecordingVoice;
using qorvtest::TempDir;

namespace {

// The pivots of the sample body (left +x, toes at y 0).
const char *const kPivots = "pivot_hip 0 0.98 0\n"
                            "pivot_l_hip 0.1 0.93 0\n"
                            "pivot_l_knee 0.1 0.48 0\n"
                            "pivot_l_ankle 0.1 0.08 0\n"
                            "pivot_r_hip -0.1 0.93 0\n"
                            "pivot_r_knee -0.1 0.48 0\n"
                            "pivot_r_ankle -0.1 0.08 0\n"
                            "pivot_chest 0 1.18 0\n"
                            "pivot_l_collar 0.05 1.43 0\n"
                            "pivot_l_shoulder 0.17 1.43 0\n"
                            "pivot_l_elbow 0.17 1.15 0\n"
                            "pivot_l_wrist 0.17 0.9 0\n"
                            "pivot_r_collar -0.05 1.43 0\n"
                            "pivot_r_shoulder -0.17 1.43 0\n"
                            "pivot_r_elbow -0.17 1.15 0\n"
                            "pivot_r_wrist -0.17 0.9 0\n"
                            "pivot_neck 0 1.43 0\n"
                            "pivot_head 0 1.53 0\n"
                            "pivot_l_eye 0.04 1.675 0.1\n"
                            "pivot_r_eye -0.04 1.675 0.1\n";

// The fifteen parts that get a box in Write30. The two collars are left out because their nodes
// carry no mesh, and the head is written separately.
const char *const kBodyParts[] = {"hip",     "l_hip",      "l_knee",  "l_ankle",    "r_hip",
                                  "r_knee",  "r_ankle",    "chest",   "l_shoulder", "l_elbow",
                                  "l_wrist", "r_shoulder", "r_elbow", "r_wrist",    "neck"};

// Compares with an absolute tolerance, for values that went through a sine or a subtraction of
// rounded pivots. Values that must come through unchanged are checked with EXPECT_EQ instead. A
// NaN on either side gives false.
bool Near(float a, float b) {
    return std::fabs(a - b) < 1e-5f;
}

// Shared fixture: a NULL device, a folder for model files, a log and the lists that own models and
// characters. The test groups below are aliases of it, so each test starts with its own scene and
// empty lists. Tests work with raw pointers and references into the lists, which stay valid while
// the lists grow because the elements are unique pointers.
class CastingTest : public ::testing::Test {
protected:
    CastingTest() {
        argument_.device = device_.get();
        sceneRoot_ = device_.get()->getSceneManager()->getRootSceneNode();
        // One small cube of side 0.1 serves as the mesh of nearly every part. The tests compare
        // mesh pointers and node places, so its shape hardly matters.
        dir_.write("box.obj", BoxObj(-0.05f, -0.05f, -0.05f, 0.05f, 0.05f, 0.05f));
    }
    ~CastingTest() override {
        // Characters go first, because a cast character still points to its model and its nodes
        // use the model's meshes. The device is a member declared before both lists, so it
        // outlives them.
        characters_.clear();
        models_.clear();
    }

    // A 3.0 model of the given type: the sample pivots, a box for each body part and the
    // head, plus `more` at the end of the MODEL section.
    std::string Write30(const std::string &name, const std::string &type,
                        const std::string &more = "", const std::string &animation = "",
                        const std::string &bone = kPivots) {
        std::string text = "Version 3.0\nBONE\n" + bone + "MODEL\nchracter_type " + type + "\n";
        // A skinned model gets no part lines at all, so OpenKind(4) gives a body without meshes or
        // joints. The other types get a box for each body part and one for the head.
        if (type != "skinned_mesh") {
            for (const char *part : kBodyParts)
                text += std::string("model_") + part + " box.obj\n";
            text += "model_head box.obj\n";
        }
        // The extra part lines must come before the ANIMATION line to be read as model entries,
        // while voice and measure settings go after it.
        text += more + "ANIMATION\n" + animation;
        return dir_.write(name, text);
    }
    qorv::Model *Open(const std::string &path) {
        models_.push_back(device_.NewModel());
        // A failed open is reported but does not end the test, so the caller still gets a model.
        EXPECT_EQ(models_.back()->Open(path.c_str()), 0) << path;
        // Names follow the order of opening: the first model in a test is M1, the second M2. The
        // log test relies on this when it expects 'M1.' in the message.
        models_.back()->SetName(("M" + std::to_string(models_.size())).c_str());
        return models_.back().get();
    }
    qorv::Model *OpenKind(int kind) {
        // Maps the kind number a test asks for to the type text in the file. The number 3 has no
        // entry, so at() would throw for it; the test that needs that kind sets it by hand after
        // opening.
        static const std::map<int, std::string> types = {{0, "separates"},
                                                         {1, "separates_with_origin_shifted_parts"},
                                                         {2, "separates_attached_to_pivots"},
                                                         {4, "skinned_mesh"}};
        return Open(Write30("kind" + std::to_string(kind) + ".bm", types.at(kind)));
    }
    // A voice logs its start-up and its end; the log checks are about what comes after.
    CastCharacter &NewCharacter() {
        characters_.emplace_back(new CastCharacter(argument_));
        log_.Clear();
        return *characters_.back();
    }
    RecordingVoice *Record(CastCharacter &c) {
        // Gives the character a voice that notes its calls instead of acting on them. Call it
        // before casting, since a first casting is when the default voice is set and a later swap
        // would miss it. The log is cleared again because exchanging the voices writes to it.
        RecordingVoice *voice = qorv::CharacterTestAccess(c).RecordVoice();
        log_.Clear();
        return voice;
    }
    // Whether `node` is `ancestor` or hangs below it.
    static bool IsUnder(irr::scene::ISceneNode *node, irr::scene::ISceneNode *ancestor) {
        // Climbs from the node through its parents. A null node gives false, so checks built on
        // this also fail for an entry that holds no node.
        for (; node; node = node->getParent()) {
            if (node == ancestor)
                return true;
        }
        return false;
    }
    static std::vector<irr::scene::ISceneNode *> Children(irr::scene::ISceneNode *node) {
        std::vector<irr::scene::ISceneNode *> children;
        // Copies the child list in scene order, so that a test can check the count and compare by
        // index.
        for (irr::scene::ISceneNode *child : node->getChildren())
            children.push_back(child);
        return children;
    }
    static irr::scene::IAnimatedMesh *MeshOf(irr::scene::ISceneNode *node) {
        // The cast is unchecked: pass only nodes made as animated mesh nodes. An empty node such
        // as "skullbase" must not come here.
        return static_cast<irr::scene::IAnimatedMeshSceneNode *>(node)->getMesh();
    }

    TempDir dir_;
    // Declared before the models and characters, so it is destroyed after them.
    NullDevice device_;
    ModelLog log_;
    qorv::QorvObjectArgument argument_;
    irr::scene::ISceneNode *sceneRoot_ = nullptr;
    std::vector<std::unique_ptr<qorv::Model>> models_;
    std::vector<std::unique_ptr<CastCharacter>> characters_;
};

// ---- Life cycle ----

using Lifecycle = CastingTest;

TEST_F(Lifecycle, CastingASeparatesModelBuildsOnlyTheSeparatesBody) {
    qorv::Model *model = Open(Write30("sep.bm", "separates", "", "talk_default_voice man_en\n"));
    CastCharacter &c = NewCharacter();
    RecordingVoice *voice = Record(c);
    c.casting(model);
    ASSERT_NE(c.rootNode, nullptr);
    EXPECT_EQ(c.rootNode->getParent(), sceneRoot_);
    // The two body types exclude each other: a separates model fills the part table and leaves the
    // skin node null.
    EXPECT_EQ(c.skinNode, nullptr);
    EXPECT_NE(c.partsNodes.at("hip"), nullptr);
    EXPECT_EQ(c.partsNodes.at("hip")->getParent(), c.rootNode);
    EXPECT_EQ(model->description.justCast, 1);
    EXPECT_EQ(c.actions.gait.gaitState, 3);
    // The voice is set exactly once, with the name from the ANIMATION section.
    EXPECT_EQ(voice->setVoiceCalls, std::vector<std::string>{"man_en 1.000000 0.750000"});
    // Placed standing at the origin with scale 1.
    const qorv::JointData &root = c.manData.joints[0];
    EXPECT_EQ(root.mx, 0.0f);
    // The height is the hip pivot's 0.98, which became the root level. At scale 1 and ground
    // height 0 nothing is added, so the exact float is expected.
    EXPECT_EQ(root.my, 0.98f);
    EXPECT_EQ(root.mz, 0.0f);
    EXPECT_EQ(root.sx, 1.0f);
    EXPECT_EQ(c.rootNode->getScale(), irr::core::vector3df(1, 1, 1));
    EXPECT_EQ(c.bodyDimensions.rootLevel, 0.98f);
    EXPECT_TRUE(log_.Messages().empty());
}

TEST_F(Lifecycle, CastingAOneSkinModelBuildsOnlyTheSkinnedBody) {
    qorv::Model *model = OpenKind(4);
    CastCharacter &c = NewCharacter();
    RecordingVoice *voice = Record(c);
    c.casting(model);
    ASSERT_NE(c.skinNode, nullptr);
    EXPECT_EQ(c.skinNode->getParent(), c.rootNode);
    // The key has to exist although its node is null. Checking the count first keeps this apart
    // from a missing key, for which at() would throw.
    EXPECT_EQ(c.partsNodes.count("l_collar"), 1u);
    EXPECT_EQ(c.partsNodes.at("l_collar"), nullptr); // no skeleton: no joints
    EXPECT_EQ(model->description.justCast, 1);
    EXPECT_EQ(c.actions.gait.gaitState, 3);
    EXPECT_TRUE(voice->setVoiceCalls.empty()); // no default voice
}

TEST_F(Lifecycle, AKindOfNoBodyIsStillMarkedCastStoodVoicedAndPlaced) {
    qorv::Model *model = Open(Write30("odd.bm", "separates", "", "talk_default_voice woman_en\n"));
    // The file is opened as kind 0 and then changed, since no file type in OpenKind's table gives
    // kind 3. With it casting builds neither body but must still do its other steps.
    model->SetKind(3);
    CastCharacter &c = NewCharacter();
    RecordingVoice *voice = Record(c);
    // Moves, turns and scales the character beforehand, so that the zeros and the scale of 1
    // checked below can only come from casting placing it anew.
    c.Position(1, 2, 3, 0, 90, 0, 2, qorv::E_CHARACTER_LOCATE_POSTURE_STANDING);
    c.casting(model);
    EXPECT_EQ(c.rootNode, nullptr);
    EXPECT_TRUE(c.partsNodes.empty());
    EXPECT_EQ(model->description.justCast, 1);
    EXPECT_EQ(c.actions.gait.gaitState, 3);
    EXPECT_EQ(voice->setVoiceCalls, std::vector<std::string>{"woman_en 1.000000 0.750000"});
    EXPECT_EQ(c.manData.joints[0].mx, 0.0f);
    EXPECT_EQ(c.manData.joints[0].ry, 0.0f);
    EXPECT_EQ(c.manData.joints[0].sx, 1.0f);
    EXPECT_EQ(c.baseHeight, 0.0f);
}

TEST_F(Lifecycle, ANullModelOnAnUncastCharacterStandsItAtTheOriginOnly) {
    CastCharacter &c = NewCharacter();
    RecordingVoice *voice = Record(c);
    // Every value here differs from the standing place at the origin, so a casting(nullptr) that
    // did nothing would fail the checks.
    c.Position(1, 2, 3, 10, 20, 30, 3, qorv::E_CHARACTER_LOCATE_POSTURE_SITTING);
    c.casting(nullptr);
    EXPECT_FALSE(c.IsCasting());
    EXPECT_EQ(c.rootNode, nullptr);
    EXPECT_EQ(c.actions.gait.gaitState, 3);
    EXPECT_TRUE(voice->setVoiceCalls.empty());
    const qorv::JointData &root = c.manData.joints[0];
    EXPECT_EQ(root.mx + root.mz + root.rx + root.ry + root.rz + c.baseHeight, 0.0f);
    EXPECT_EQ(root.sx, 1.0f);
    EXPECT_TRUE(log_.Messages().empty());
}

TEST_F(Lifecycle, ANullModelOnACastCharacterLogsTheCurrentModelAndChangesNothing) {
    qorv::Model *model = OpenKind(0);
    CastCharacter &c = NewCharacter();
    c.casting(model);
    // Kept to show that the refused call leaves the very same body in place, not an equal one
    // built again.
    irr::scene::ISceneNode *root = c.rootNode;
    log_.Clear();
    c.casting(nullptr);
    EXPECT_EQ(c.model, model);
    EXPECT_EQ(c.rootNode, root);
    EXPECT_EQ(log_.Messages(),
              std::vector<std::string>{"Character: Modelname has been already set to 'M1.'"});
    // A model without a name is named "NULL".
    models_.push_back(device_.NewModel());
    // This model was never opened or named, yet casting accepts it. That makes it the current
    // model, so the later null call has a name to report.
    CastCharacter &other = NewCharacter();
    other.casting(models_.back().get());
    log_.Clear();
    other.casting(nullptr);
    EXPECT_EQ(log_.Messages(),
              std::vector<std::string>{"Character: Modelname has been already set to 'NULL.'"});
}

TEST_F(Lifecycle, AnimationRunsOnlyForACastCharacter) {
    CastCharacter &c = NewCharacter();
    RecordingVoice *voice = Record(c);
    // A value that the frame driver would not set itself, so an unchanged -1 proves that the
    // animation step was skipped. The voice is still polled in that case, once per call, with or
    // without a model.
    c.frameTime = -1.0f;
    c.Animation();
    EXPECT_EQ(voice->polls, 1);
    EXPECT_EQ(c.frameTime, -1.0f);
    c.casting(OpenKind(0));
    c.Animation();
    EXPECT_EQ(voice->polls, 2);
    EXPECT_EQ(c.frameTime, c.GetVrate());
}

TEST_F(Lifecycle, MakingCastingAndDeletingLeavesNoNodeBehind) {
    qorv::Model *first = OpenKind(1);
    qorv::Model *second = OpenKind(2);
    qorv::Model *skin = OpenKind(4);
    const irr::u32 before = sceneRoot_->getChildren().getSize();
    for (int i = 0; i < 10; ++i) {
        CastCharacter &c = NewCharacter();
        // Even rounds cast a separates body and odd rounds a skinned one. Round 4 also recasts
        // from kind 1 to kind 2, so the nodes of a replaced body are counted too.
        c.casting(i % 2 ? skin : first);
        if (i == 4)
            c.casting(second);
        EXPECT_GT(sceneRoot_->getChildren().getSize(), before);
        characters_.clear();
        // The count is checked after each round, not only at the end, so the trace names the first
        // round that left a node.
        EXPECT_EQ(sceneRoot_->getChildren().getSize(), before) << i;
    }
}

TEST_F(Lifecycle, NodesHungAtTheSceneRootGoWithTheBody) {
    // Without a head the alignment nodes have no parent.
    qorv::Model *model = OpenKind(0);
    // With this version casting builds no head. The alignment nodes are then made with a null
    // parent, which Irrlicht takes as the scene root. Removing the body's root does not reach them
    // there, so the character has to remove them itself.
    model->description.version = 7;
    const irr::u32 before = sceneRoot_->getChildren().getSize();
    CastCharacter &c = NewCharacter();
    c.casting(model);
    EXPECT_EQ(c.headAlignmentNodes[0]->getParent(), sceneRoot_);
    characters_.clear();
    EXPECT_EQ(sceneRoot_->getChildren().getSize(), before);
}

TEST_F(Lifecycle, ACharacterWithoutADeviceCastsWithoutABody) {
    qorv::Model *model = OpenKind(0);
    // A default argument carries no device, so there is no scene to build in. The character still
    // takes the model and stands, but rootNode stays null.
    CastCharacter c{qorv::QorvObjectArgument()};
    c.casting(model);
    EXPECT_TRUE(c.IsCasting());
    EXPECT_EQ(c.rootNode, nullptr);
    EXPECT_EQ(c.actions.gait.gaitState, 3);
    c.casting(OpenKind(2)); // no recast without a scene
    // The second model is of a kind that could replace the first, so the only thing that stops the
    // recast here is the absent scene.
    EXPECT_EQ(c.model, model);
}

// ---- Recasting ----

using Recast = CastingTest;

TEST_F(Recast, OnlySeparatesBodiesTakeAnotherSeparatesModel) {
    const int kinds[] = {0, 1, 2, 4};
    std::map<int, qorv::Model *> models;
    // Each model is opened once and shared by many characters, one after another. Casting must
    // therefore leave a model fit for the next character.
    for (int kind : kinds)
        models[kind] = OpenKind(kind);
    for (int from : kinds) {
        for (int to : kinds) {
            SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
            CastCharacter &c = NewCharacter();
            c.casting(models[from]);
            irr::scene::ISceneNode *hip = c.partsNodes["hip"];
            log_.Clear();
            c.casting(models[to]);
            // Recasting needs a separates kind on both sides. Of the sixteen pairs nine rebuild
            // the body; the seven with kind 4 on either side, 4 to 4 included, keep the old model
            // and nodes without a log message.
            const bool rebuilt = from != 4 && to != 4;
            EXPECT_EQ(c.model, rebuilt ? models[to] : models[from]);
            if (rebuilt) {
                // The new hip is checked by where it hangs, not by a changed address, because a
                // new node may get the memory of the freed one.
                EXPECT_TRUE(IsUnder(c.partsNodes["hip"], c.rootNode));
            } else {
                EXPECT_EQ(c.partsNodes["hip"], hip);
            }
            EXPECT_TRUE(log_.Messages().empty());
            characters_.clear();
        }
    }
}

TEST_F(Recast, ThePlaceTheVoiceAndTheGaitStay) {
    qorv::Model *first = Open(Write30("a.bm", "separates", "", "talk_default_voice man_en\n"));
    // Differs from the first model in voice and root level, so that anything taken over from it
    // during the recast would show in the checks.
    qorv::Model *second = Open(Write30("b.bm", "separates_attached_to_pivots", "",
                                       "talk_default_voice woman_en\nroot_level 2\n"));
    CastCharacter &c = NewCharacter();
    RecordingVoice *voice = Record(c);
    c.casting(first);
    c.Position(1, 0.5f, -2, 5, 45, -5, 2, qorv::E_CHARACTER_LOCATE_POSTURE_SITTING);
    // Both are copies. A reference would follow the recast and compare the values with themselves.
    const qorv::JointData root = c.manData.joints[0];
    const qorv::BodyDimensions body = c.bodyDimensions;
    c.casting(second);
    ASSERT_EQ(c.model, second);
    const qorv::JointData &now = c.manData.joints[0];
    EXPECT_EQ(now.mx, root.mx);
    EXPECT_EQ(now.my, root.my);
    EXPECT_EQ(now.mz, root.mz);
    EXPECT_EQ(now.rx, 5.0f);
    EXPECT_EQ(now.ry, 45.0f);
    EXPECT_EQ(now.rz, -5.0f);
    EXPECT_EQ(now.sx, 2.0f);
    EXPECT_EQ(now.sz, 2.0f);
    EXPECT_EQ(c.rootNode->getScale(), irr::core::vector3df(2, 2, 2));
    EXPECT_EQ(voice->setVoiceCalls, std::vector<std::string>{"man_en 1.000000 0.750000"});
    // State 8 comes from the sitting Position above; a first casting would have set 3. The recast
    // also leaves justCast at 0 on the new model, so it does not count as a first cast.
    EXPECT_EQ(c.actions.gait.gaitState, 8);
    EXPECT_EQ(second->description.justCast, 0);
    EXPECT_EQ(c.bodyDimensions.rootLevel, body.rootLevel); // as the last Position left it
}

TEST_F(Recast, NoTableKeepsANodeOfTheOldBody) {
    const std::string hat = "model_hat box.obj\n";
    qorv::Model *first = Open(Write30("hat.bm", "separates", hat));
    qorv::Model *second =
        Open(qorvtest::BinDir() + "/Datafiles/samples/characters/sep30/char_pivots.bm");
    ASSERT_EQ(second->GetKind(), 2);
    CastCharacter &c = NewCharacter();
    c.casting(first);
    ASSERT_NE(c.partsNodes.at("hat"), nullptr);
    // Puts state of the old body everywhere a recast has to clean: flags, a part name and two node
    // tables that point to the hat's node. An entry that survived would point to a node that went
    // with the old body.
    c.expressionChanging = true;
    c.eyesPaired = true;
    c.mouthPartName = "mouth";
    c.headPartNodes["mouthC"] = c.partsNodes.at("hat");
    c.expressionPartNodes["expression_happy"]["mouth_close"] = c.partsNodes.at("hat");
    c.casting(second);
    EXPECT_EQ(c.partsNodes.count("hat"), 0u);
    // A part may be listed without a node, so null passes here. The face tables below get no such
    // exception: IsUnder is false for null, so each of their entries needs a live node.
    for (const auto &entry : c.partsNodes)
        EXPECT_TRUE(!entry.second || IsUnder(entry.second, c.rootNode)) << entry.first;
    for (irr::scene::ISceneNode *node : c.headAlignmentNodes)
        EXPECT_TRUE(IsUnder(node, c.rootNode));
    // The face tables hold the new body's nodes only (sep30 morphs its mouth and single eyes).
    EXPECT_FALSE(c.headPartNodes.empty());
    for (const auto &entry : c.headPartNodes)
        EXPECT_TRUE(IsUnder(entry.second, c.rootNode)) << entry.first;
    EXPECT_EQ(c.expressionPartNodes.size(), 13u);
    for (const auto &expression : c.expressionPartNodes) {
        for (const auto &entry : expression.second)
            EXPECT_TRUE(IsUnder(entry.second, c.rootNode)) << expression.first << entry.first;
    }
    EXPECT_EQ(c.mouthPartName, "mouth");
    EXPECT_TRUE(IsUnder(c.mouthCloseNode, c.rootNode));
    EXPECT_FALSE(c.eyesPaired);
    EXPECT_FALSE(c.expressionChanging);
}

// ---- The separates body ----

using Separates = CastingTest;

TEST_F(Separates, TheBodyNodesHangInTheirChainWithTheirMeshes) {
    qorv::Model *model = OpenKind(0);
    CastCharacter &c = NewCharacter();
    c.casting(model);
    // Lists the parent of each part except the hip, which hangs at the character's root node. The
    // collars sit between chest and shoulder, and "skullbase" between neck and head.
    const std::map<std::string, std::string> parents = {
        {"l_hip", "hip"},           {"l_knee", "l_hip"},       {"l_ankle", "l_knee"},
        {"r_hip", "hip"},           {"r_knee", "r_hip"},       {"r_ankle", "r_knee"},
        {"chest", "hip"},           {"l_collar", "chest"},     {"l_shoulder", "l_collar"},
        {"l_elbow", "l_shoulder"},  {"l_wrist", "l_elbow"},    {"r_collar", "chest"},
        {"r_shoulder", "r_collar"}, {"r_elbow", "r_shoulder"}, {"r_wrist", "r_elbow"},
        {"neck", "chest"},          {"skullbase", "neck"},     {"head", "skullbase"}};
    for (const auto &entry : parents) {
        SCOPED_TRACE(entry.first);
        irr::scene::ISceneNode *node = c.partsNodes.at(entry.first);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getParent(), c.partsNodes.at(entry.second));
        // Casting leaves the part nodes untransformed relative to their parents. The distances
        // between joints are kept in manData.joints, which the skeleton tests check.
        EXPECT_EQ(node->getPosition(), irr::core::vector3df(0, 0, 0));
        EXPECT_EQ(node->getRotation(), irr::core::vector3df(0, 0, 0));
        EXPECT_EQ(node->getScale(), irr::core::vector3df(1, 1, 1));
    }
    // Pointer equality shows that the nodes use the model's own meshes, not copies.
    for (const char *part : kBodyParts)
        EXPECT_EQ(MeshOf(c.partsNodes.at(part)), model->meshes.at(part)) << part;
    EXPECT_EQ(c.partsNodes.at("skullbase")->getType(), irr::scene::ESNT_EMPTY);
    // The body, "skullbase", the head and the head parts mouth, eye, eyelid and eyebrow.
    EXPECT_EQ(c.partsNodes.size(), 23u);
    for (irr::scene::ISceneNode *node : c.headAlignmentNodes) {
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getParent(), c.partsNodes.at("head"));
        EXPECT_EQ(node->getType(), irr::scene::ESNT_EMPTY);
    }
}

TEST_F(Separates, AModelWithoutMeshesStillGetsEveryNode) {
    models_.push_back(device_.NewModel());
    // Written by hand because Write30 would add a box for each part. The MODEL section here has a
    // type and no part, so every mesh is missing.
    ASSERT_EQ(
        models_.back()->Open(
            dir_.write("bare.bm", "Version 3.0\nBONE\nMODEL\nchracter_type separates\n").c_str()),
        0);
    CastCharacter &c = NewCharacter();
    c.casting(models_.back().get());
    for (const char *part : kBodyParts) {
        ASSERT_NE(c.partsNodes.at(part), nullptr) << part;
        // The node exists with a null mesh. Leaving it out would break the chain, since the parts
        // below it need a parent.
        EXPECT_EQ(MeshOf(c.partsNodes.at(part)), nullptr) << part;
    }
    EXPECT_EQ(c.partsNodes.at("neck")->getParent(), c.partsNodes.at("chest"));
    ASSERT_NE(c.partsNodes.at("head"), nullptr);
}

TEST_F(Separates, CollarsNeverCarryAMeshAndFurtherPartsComeInKeyOrder) {
    dir_.write("hat.obj", BoxObj(0, 0, 0, 1, 1, 1));
    // The lines cover the special cases together: collars with a mesh that must be ignored, a
    // "body" that a separates model does not use, a part whose file is absent, and hat before
    // glasses to show that file order does not count.
    qorv::Model *model = Open(Write30("more.bm", "separates",
                                      "model_l_collar box.obj\nmodel_r_collar box.obj\n"
                                      "model_hat hat.obj\nmodel_glasses box.obj\n"
                                      "model_body box.obj\nmodel_gone missing.obj\n"
                                      "model_eyebrow box.obj\n"));
    CastCharacter &c = NewCharacter();
    c.casting(model);
    EXPECT_EQ(MeshOf(c.partsNodes.at("l_collar")), nullptr);
    EXPECT_EQ(MeshOf(c.partsNodes.at("r_collar")), nullptr);
    EXPECT_EQ(c.partsNodes.count("body"), 0u);
    // The file of this part does not exist, so there is no mesh, and a further part without a mesh
    // gets no entry. The built-in parts differ: they get a node even then.
    EXPECT_EQ(c.partsNodes.count("gone"), 0u);
    irr::scene::ISceneNode *head = c.partsNodes.at("head");
    // The head parts in their casting order (static: the file gives no face mode; mouth,
    // eye and eyelid without a mesh), then glasses and hat (key order), then the alignment
    // nodes.
    const std::vector<irr::scene::ISceneNode *> children = Children(head);
    // Six head parts and seven alignment nodes. The size is asserted because the loop below
    // indexes the first six children.
    ASSERT_EQ(children.size(), 6u + 7u);
    const char *const order[] = {"mouth", "eye", "eyelid", "eyebrow", "glasses", "hat"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(children[i], c.partsNodes.at(order[i])) << order[i];
    EXPECT_EQ(MeshOf(children[0]), nullptr);
    EXPECT_EQ(MeshOf(children[3]), model->meshes.at("eyebrow"));
    EXPECT_EQ(MeshOf(children[5]), model->meshes.at("hat"));
    EXPECT_EQ(children[6], c.headAlignmentNodes[0]);
}

TEST_F(Separates, OlderModelsGetJawNoseAndHairUnderTheHead) {
    // In the older format the parts come from a separate file. It names only head, nose and chest,
    // which lets the test tell nodes with a mesh from nodes without one.
    dir_.write("m.bmo", "head box.obj\nnose box.obj\nchest box.obj\n");
    qorv::Model *model = Open(dir_.write("old.bm", "Version 1.1\nModelFile m.bmo\n"));
    ASSERT_EQ(model->description.version, 1);
    CastCharacter &c = NewCharacter();
    c.casting(model);
    irr::scene::ISceneNode *head = c.partsNodes.at("head");
    // The static head parts of the older files (mouth, eye, eyelid, eyebrow, ear: no mesh),
    // then jaw, nose and hair.
    const std::vector<irr::scene::ISceneNode *> children = Children(head);
    // Eight head parts, two more than above, followed by the seven alignment nodes.
    ASSERT_EQ(children.size(), 8u + 7u);
    const char *const order[] = {"mouth", "eye", "eyelid", "eyebrow", "ear", "jaw", "nose", "hair"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(children[i], c.partsNodes.at(order[i])) << order[i];
    EXPECT_EQ(MeshOf(c.partsNodes.at("ear")), nullptr);
    EXPECT_EQ(MeshOf(c.partsNodes.at("jaw")), nullptr);
    EXPECT_EQ(MeshOf(c.partsNodes.at("nose")), model->meshes.at("nose"));
    EXPECT_EQ(MeshOf(c.partsNodes.at("chest")), model->meshes.at("chest"));
}

TEST_F(Separates, AnUnknownVersionGetsNoHeadAndNoSkeleton) {
    qorv::Model *model = OpenKind(0);
    // Changed after opening, so the meshes are loaded and only the version keeps casting from
    // building the head.
    model->description.version = 4;
    CastCharacter &c = NewCharacter();
    c.casting(model);
    EXPECT_EQ(c.partsNodes.size(), 18u + 1u); // the body, "skullbase" and the empty "head"
    // The key "head" is there with a null node, which is why the table has 19 entries: 17 body
    // parts, "skullbase" and "head".
    EXPECT_EQ(c.partsNodes.at("head"), nullptr);
    for (irr::scene::ISceneNode *node : c.headAlignmentNodes)
        EXPECT_EQ(node->getParent(), sceneRoot_);
    EXPECT_EQ(c.manData.joints[1].mx, 0.0f); // no skeleton
    // Measuring the body is skipped together with the skeleton, so no length was added to the
    // parameters.
    EXPECT_EQ(model->description.parameters.count("length_thigh"), 0u);
}

TEST_F(Separates, MaterialsOfThePartNodes) {
    for (bool alpha : {false, true}) {
        SCOPED_TRACE(alpha);
        qorv::Model *model = Open(Write30(alpha ? "alpha.bm" : "solid.bm", "separates",
                                          alpha ? "transparent_alpha_channel true\n" : ""));
        CastCharacter &c = NewCharacter();
        c.casting(model);
        for (const char *part : kBodyParts) {
            irr::scene::ISceneNode *node = c.partsNodes.at(part);
            // Asserted first, because getMaterial(0) needs at least one material.
            ASSERT_GT(node->getMaterialCount(), 0u);
            const irr::video::SMaterial &material = node->getMaterial(0);
            EXPECT_TRUE(material.getFlag(irr::video::EMF_NORMALIZE_NORMALS)) << part;
            EXPECT_EQ(material.MaterialType, alpha ? irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL_REF
                                                   : irr::video::EMT_SOLID);
            // The alpha setting changes two things at once: the material type and the lighting,
            // which is on for solid parts and off for transparent ones.
            EXPECT_EQ(material.getFlag(irr::video::EMF_LIGHTING), !alpha) << part;
        }
        // The model's own meshes keep their materials.
        EXPECT_FALSE(model->meshes.at("hip")->getMeshBuffer(0)->getMaterial().getFlag(
            irr::video::EMF_NORMALIZE_NORMALS));
    }
}

// ---- The rest skeleton ----

using Skeleton = CastingTest;

TEST_F(Skeleton, PivotDifferencesGiveTheJointOffsets) {
    // The given pivots replace the sample's whole set, so every pivot not named here is zero. The
    // heights are whole numbers, which keeps the differences exact.
    qorv::Model *model = Open(Write30("p.bm", "separates", "", "",
                                      "pivot_hip 0 95 0\npivot_l_hip 9 90 0\npivot_l_knee 9 50 1\n"
                                      "translate_chest 5 5 5\npivot_l_eye 1 2 3\n"));
    CastCharacter &c = NewCharacter();
    c.casting(model);
    const qorv::JointData *j = c.manData.joints;
    // A joint's offset is its pivot minus the pivot of its parent. For joint 1 that is (9, 90, 0)
    // - (0, 95, 0) = (9, -5, 0), and for joint 2 it is (9, 50, 1) - (9, 90, 0) = (0, -40, 1).
    EXPECT_EQ(j[1].mx, 9.0f);
    EXPECT_EQ(j[1].my, -5.0f);
    EXPECT_EQ(j[1].mz, 0.0f);
    EXPECT_EQ(j[2].mx, 0.0f);
    EXPECT_EQ(j[2].my, -40.0f);
    EXPECT_EQ(j[2].mz, 1.0f);
    // Without a "chest" pivot the chest joint is minus the hip and the collars and the neck
    // sit at their own pivots (zero here); the translate line moves nothing.
    EXPECT_EQ(j[7].my, -95.0f);
    EXPECT_EQ(j[7].mx, 0.0f);
    EXPECT_EQ(j[16].my, 0.0f);
    EXPECT_EQ(c.manData.named.at("l_eye").my, 2.0f);
    // No line gives this eye, yet the name is in the table with a zero offset; at() would throw
    // otherwise.
    EXPECT_EQ(c.manData.named.at("r_eye").my, 0.0f);
    EXPECT_EQ(model->description.pivots.count("chest"), 1u); // read, hence added
    // The placed root: the hip record's position (y by "root_level", the hip's height).
    EXPECT_EQ(j[0].my, 95.0f);
}

TEST_F(Skeleton, OlderModelsBuildTheSkeletonFromTheirMeasures) {
    // Translations move single joints on top of the lengths given in the other file. Each uses its
    // own axis or amount, so a value that lands on the wrong joint shows up.
    dir_.write("m.bmo", "legLU_translate 0 2 0\narmLU_translate 1 0 0\n"
                        "shoulderL_translate 0 0 3\neyeL_translate 0 0 1\nhip_translate 0 0 0\n");
    qorv::Model *model = Open(dir_.write("old.bm", "Version 1.1\nModelFile m.bmo\n"
                                                   "length_thigh 10\nlength_shoulder 20\n"
                                                   "length_legUpper 40\nlength_legLower 30\n"
                                                   "length_hip 5\nlength_chest 25\n"
                                                   "length_armUpper 28\nlength_armLower 26\n"
                                                   "length_neck 7\nhiplevel_stand 70\n"
                                                   "thickness_foot 8\nroot_level 99\n"));
    CastCharacter &c = NewCharacter();
    c.casting(model);
    const qorv::JointData *j = c.manData.joints;
    struct Expect {
        int joint;
        float x, y, z;
    } expected[] = {
        {1, 10, 2, 0},   {2, 0, -40, 0},   {3, 0, -30, 0}, {4, -10, 0, 0},  {5, 0, -40, 0},
        {6, 0, -30, 0},  {7, 0, 5, 0},     {8, 21, 25, 0}, {9, 0, 0, 3},    {10, 0, -28, 0},
        {11, 0, -26, 0}, {12, -20, 25, 0}, {13, 0, 0, 0},  {14, 0, -28, 0}, {15, 0, -26, 0},
        {16, 0, 25, 0},  {17, 0, 7, 0},    {19, 0, 0, 0},  {20, 0, 0, 1},
    };
    for (const Expect &e : expected) {
        SCOPED_TRACE(e.joint);
        EXPECT_EQ(j[e.joint].mx, e.x);
        EXPECT_EQ(j[e.joint].my, e.y);
        EXPECT_EQ(j[e.joint].mz, e.z);
    }
    // The name table follows the translations by joint word; a zero translation adds nothing.
    EXPECT_EQ(c.manData.named.at("lhip").my, 2.0f);
    EXPECT_EQ(c.manData.named.at("lcollar").mx, 1.0f);
    EXPECT_EQ(c.manData.named.at("leye").mz, 1.0f);
    EXPECT_EQ(c.manData.named.count("hip"), 0u);
    EXPECT_EQ(c.manData.named.count("l_hip"), 0u);
    // The names with and without an underscore are separate entries: "leye" holds the translation
    // of 1, while "l_eye" stays at zero.
    EXPECT_EQ(c.manData.named.at("l_eye").mz, 0.0f);
    // "root_level" is the standing hip level (with the foot).
    EXPECT_EQ(model->description.parameters.at("root_level"), 78.0f);
    EXPECT_EQ(j[0].my, 78.0f);
    EXPECT_EQ(model->description.parameters.count("ypos_eye"), 0u); // no measuring
}

// ---- Body measures ----

float Parameter(const qorv::ModelDescription &d, const std::string &key) {
    // A missing key gives NaN, which equals nothing, so any EXPECT_EQ on it fails instead of
    // mistaking "absent" for zero. The lookup does not add the key.
    const auto found = d.parameters.find(key);
    return found == d.parameters.end() ? NAN : found->second;
}

void SetPivot(qorv::ModelDescription &d, const std::string &word, float x, float y) {
    // Adds the pivot if it is new and sets x and y only.
    d.pivots[word].mx = x;
    d.pivots[word].my = y;
}

TEST(BodyMeasures, MeasuresFromThePivotsAndDefaultsFromTheMeasures) {
    qorv::ModelDescription d;
    // The coordinates are multiples of 1/8, which floats hold exactly. The measured lengths are
    // then exact too, and the whole parameter table can be compared with EXPECT_EQ.
    SetPivot(d, "hip", 0, 1);
    SetPivot(d, "l_hip", 0.25f, 0.875f);
    SetPivot(d, "l_knee", 0.25f, 0.5f);
    SetPivot(d, "l_ankle", 0.25f, 0.125f);
    SetPivot(d, "chest", 0, 1.25f);
    SetPivot(d, "l_collar", 0.125f, 1.5f);
    SetPivot(d, "l_shoulder", 0.375f, 1.5f);
    SetPivot(d, "l_elbow", 0.375f, 1.25f);
    SetPivot(d, "l_wrist", 0.375f, 1.0f);
    SetPivot(d, "neck", 0, 1.5f);
    SetPivot(d, "head", 0, 1.625f);
    // Two values given beforehand show the two rules. The foot length is always measured, so the 9
    // becomes the ankle height 0.125. The stride is only a default, so the given 3 stays.
    d.parameters["length_foot"] = 9;
    d.parameters["walk_stride"] = 3;
    MeasureBody(d);
    // Upper and lower leg are 0.875 - 0.5 and 0.5 - 0.125, together 0.75. The walk values build on
    // that sum: the raise is 0.05 of it, and the waist level is the foot's 0.125 plus 0.95 of it.
    // The long decimals are those float factors written as doubles, so the product is rounded to a
    // float once.
    const std::map<std::string, float> expected = {
        {"length_foot", 0.125f},
        {"length_thigh", 0.25f},
        {"length_legUpper", 0.375f},
        {"length_legLower", 0.375f},
        {"length_hip", 0.25f},
        {"length_chest", 0.25f},
        {"length_shoulder", 0.125f},
        {"length_armUpper", 0.25f},
        {"length_armLower", 0.25f},
        {"length_neck", 0.125f},
        {"root_level", 1.0f},
        {"initpose_hiplevel", 0.875f},
        {"sit_hiplevel", 0.375f},
        {"sit_hipposition", -0.375f},
        {"walk_stride", 3.0f}, // given
        {"walk_raise", static_cast<float>(0.75 * 0.05000000074505806)},
        {"walk_waistlevel", static_cast<float>(0.125 + 0.75 * 0.949999988079071)},
        {"talk_lipsync_jaw", -0.05f},
        {"talk_lipsync_skull_rotation", 15.0f},
        {"ypos_eye", 0.25f}, // no "pivot_top" translate: the upper arm
    };
    EXPECT_EQ(d.parameters, expected);
}

TEST(BodyMeasures, AllPivotsAtZero) {
    qorv::ModelDescription d;
    MeasureBody(d);
    for (const char *key :
         {"length_foot", "length_thigh", "length_legUpper", "initpose_hiplevel", "sit_hiplevel",
          "walk_stride", "walk_raise", "walk_waistlevel", "ypos_eye", "root_level"}) {
        EXPECT_EQ(Parameter(d, key), 0.0f) << key;
        // Zero and minus zero compare equal, so the sign is checked on its own.
        EXPECT_FALSE(std::signbit(Parameter(d, key))) << key;
    }
    EXPECT_EQ(Parameter(d, "sit_hipposition"), 0.0f);
    // The sitting hip position is a negated length, so a length of zero gives minus zero.
    EXPECT_TRUE(std::signbit(Parameter(d, "sit_hipposition")));
    EXPECT_EQ(d.pivots.size(), 11u); // every pivot read is added
}

TEST(BodyMeasures, TheSampleLegs) {
    qorv::ModelDescription d;
    SetPivot(d, "l_hip", 0.1f, 0.93f);
    SetPivot(d, "l_knee", 0.1f, 0.48f);
    SetPivot(d, "l_ankle", 0.1f, 0.08f);
    MeasureBody(d);
    // The legs are 0.93 - 0.48 = 0.45 and 0.48 - 0.08 = 0.4, so the stride is 0.85 and the raise
    // 0.05 * 0.85 = 0.0425. The waist level is 0.08 + 0.95 * 0.85 = 0.8875. These decimals are not
    // exact in binary, hence the float comparison with a small tolerance.
    EXPECT_FLOAT_EQ(Parameter(d, "initpose_hiplevel"), 0.93f);
    EXPECT_FLOAT_EQ(Parameter(d, "walk_stride"), 0.85f);
    EXPECT_FLOAT_EQ(Parameter(d, "walk_raise"), 0.0425f);
    EXPECT_FLOAT_EQ(Parameter(d, "walk_waistlevel"), 0.8875f);
}

TEST(BodyMeasures, TheEyeHeightComesFromTheTopOnlyWithAPivotTopTranslate) {
    for (bool translate : {false, true}) {
        qorv::ModelDescription d;
        SetPivot(d, "head", 0, 1.5f);
        SetPivot(d, "top", 0, 1.75f);
        SetPivot(d, "l_shoulder", 0, 1.5f);
        SetPivot(d, "l_elbow", 0, 1.0f);
        // The entry's presence decides, not its content: a translate of zero is enough to switch
        // the source.
        if (translate)
            d.translates["pivot_top"] = qorv::JointData();
        MeasureBody(d);
        EXPECT_EQ(Parameter(d, "ypos_eye"),
                  translate ? static_cast<float>(0.25 * 0.6600000262260437) : 0.5f);
    }
    qorv::ModelDescription given;
    given.parameters["ypos_eye"] = 7;
    MeasureBody(given);
    // A given eye height is kept, as with the stride above.
    EXPECT_EQ(Parameter(given, "ypos_eye"), 7.0f);
}

// ---- Placing ----

using Position = CastingTest;

TEST_F(Position, WithoutAModelOnlyThePlaceIsKept) {
    CastCharacter &c = NewCharacter();
    c.actions.head.tracking = 1;
    // Non-zero values in the previous tilt make its reset visible. The tracking set above must
    // survive, because without a model no posture is taken up.
    c.actions.tumble.previousTilt.rx = 4;
    c.actions.tumble.previousTilt.my = 4;
    EXPECT_EQ(c.Position(1, 2, 3, 10, 20, 30, 2, qorv::E_CHARACTER_LOCATE_POSTURE_SITTING), 0);
    const qorv::JointData &root = c.manData.joints[0];
    EXPECT_EQ(root.mx, 1.0f);
    // The requested height of 2 does not reach the root, as there are no body measures to place it
    // with. It is kept in baseHeight, where a later placing can be told from it.
    EXPECT_EQ(root.my, 0.0f);
    EXPECT_EQ(root.mz, 3.0f);
    EXPECT_EQ(root.rx, 10.0f);
    EXPECT_EQ(root.ry, 20.0f);
    EXPECT_EQ(root.rz, 30.0f);
    EXPECT_EQ(root.sy, 2.0f);
    EXPECT_EQ(c.baseHeight, 2.0f);
    EXPECT_EQ(c.actions.tumble.tilt.rx, 10.0f);
    EXPECT_EQ(c.actions.tumble.tilt.rz, 30.0f);
    EXPECT_EQ(c.actions.tumble.previousTilt.rx, 0.0f);
    EXPECT_EQ(c.actions.tumble.previousTilt.my, 0.0f);
    EXPECT_EQ(c.actions.gait.gaitState, 0);
    EXPECT_EQ(c.actions.head.tracking, 1);
    EXPECT_EQ(c.bodyDimensions.rootLevel, 0.0f);
}

TEST_F(Position, StandingAndSitting) {
    CastCharacter &c = NewCharacter();
    c.casting(OpenKind(0));
    // A pending gait request and head tracking are set first, so that the checks show both being
    // cancelled by the new posture.
    c.actions.gait.gaitRequest = 2;
    c.actions.head.tracking = 1;
    c.Position(1, 0.5f, 2, 0, 90, 0, 1, qorv::E_CHARACTER_LOCATE_POSTURE_SITTING);
    // This and the root below are references, so they show the result of whichever Position call
    // came last.
    const qorv::BodyDimensions &b = c.bodyDimensions;
    EXPECT_TRUE(Near(b.sitHipPosition, -0.45f));
    const qorv::JointData &root = c.manData.joints[0];
    // Heading 90: the seat offset moves x by sin 90 times it.
    EXPECT_TRUE(Near(root.mx, 1.0f - 0.45f));
    EXPECT_TRUE(Near(root.mz, 2.0f));
    // The seat level and the foot give the hip joint's height above the ground. The root sits
    // higher than that joint by rootLevel - initposeHipLevel, here 0.98 - 0.93 = 0.05, and the
    // requested 0.5 comes on top.
    EXPECT_EQ(root.my, b.sitHipLevel + b.lengthFoot + b.rootLevel - b.initposeHipLevel + 0.5f);
    EXPECT_EQ(c.actions.gait.gaitState, 8);
    EXPECT_EQ(c.actions.gait.gaitRequest, 0);
    EXPECT_EQ(c.actions.sit.hipLevel, b.sitHipLevel);
    EXPECT_EQ(c.actions.sit.hipPosition, b.sitHipPosition);
    EXPECT_EQ(c.actions.head.tracking, 0);

    c.actions.gait.gaitRequest = 2;
    c.Position(-1, 0.25f, 0, 0, 30, 0, 1, qorv::E_CHARACTER_LOCATE_POSTURE_STANDING);
    // Standing has no seat offset, so x is the requested value whatever the heading. The height is
    // 0.98 + 0.25 = 1.23.
    EXPECT_EQ(root.mx, -1.0f);
    EXPECT_EQ(root.my, b.rootLevel + 0.25f);
    EXPECT_EQ(c.actions.gait.gaitState, 3);
    EXPECT_EQ(c.actions.gait.gaitRequest, 0);

    // Another posture keeps the gait and the height.
    c.actions.gait.gaitState = 5;
    // The value 2 is neither of the two postures. The requested 9 is stored as the base height
    // only, while the root stays at the 1.23 of the standing call before.
    c.Position(0, 9, 0, 0, 0, 0, 1, static_cast<qorv::E_CHARACTER_LOCATE_POSTURE>(2));
    EXPECT_EQ(c.actions.gait.gaitState, 5);
    EXPECT_EQ(root.my, b.rootLevel + 0.25f);
    EXPECT_EQ(c.baseHeight, 9.0f);
}

TEST_F(Position, AScaleOfTwoDoublesEveryMeasure) {
    // The up and down measure is not among those MeasureBody fills in, so it is given here. At
    // zero, doubling it would prove nothing.
    qorv::Model *model = Open(Write30("s.bm", "separates", "", "walk_updown 0.03\n"));
    CastCharacter &c = NewCharacter();
    c.casting(model);
    // A copy of the scale 1 measures, taken before the next Position call overwrites them.
    const qorv::BodyDimensions one = c.bodyDimensions;
    c.Position(0, 0, 0, 0, 0, 0, 2, qorv::E_CHARACTER_LOCATE_POSTURE_STANDING);
    const qorv::BodyDimensions &two = c.bodyDimensions;
    const float *a = &one.sitHipLevel;
    const float *b = &two.sitHipLevel;
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(b[i], 2 * a[i]) << i;
    EXPECT_EQ(one.walkUpdown, 0.03f);
    EXPECT_EQ(c.rootNode->getScale(), irr::core::vector3df(2, 2, 2));
    EXPECT_EQ(c.manData.joints[0].my, 2 * 0.98f);
}

TEST_F(Position, AScaleThatTakesAMeasurePastAFloatKeepsItsLastValue) {
    // A hip level of 3e38 fits; scaled by 2 it does not, and it stays at its scale-1 value,
    // while the other measures double.
    qorv::Model *model =
        Open(Write30("far.bm", "separates", "", "walk_updown 0.03\ninitpose_hiplevel 3e38\n"));
    CastCharacter &c = NewCharacter();
    c.casting(model);
    const qorv::BodyDimensions one = c.bodyDimensions;
    // Makes sure the file's value arrived as it is, before the test relies on its doubling going
    // past the float range.
    ASSERT_EQ(one.initposeHipLevel, 3e38f);
    // Both postures are tried because they compute the root's height differently: only sitting
    // subtracts the hip level from it.
    for (auto posture :
         {qorv::E_CHARACTER_LOCATE_POSTURE_STANDING, qorv::E_CHARACTER_LOCATE_POSTURE_SITTING}) {
        SCOPED_TRACE(posture);
        c.Position(0, 0, 0, 0, 0, 0, 2, posture);
        const qorv::BodyDimensions &two = c.bodyDimensions;
        // Twice 3e38 is 6e38, above the largest float of about 3.4e38. Storing it would give
        // infinity and spread into the root's position, so this one measure keeps its old value
        // while the others are scaled.
        EXPECT_EQ(two.initposeHipLevel, 3e38f);
        EXPECT_EQ(two.walkUpdown, 2 * one.walkUpdown);
        EXPECT_EQ(two.rootLevel, 2 * one.rootLevel);
        const qorv::JointData &root = c.manData.joints[0];
        for (float v : {root.mx, root.my, root.mz})
            EXPECT_TRUE(std::isfinite(v)) << v;
        // The height in script terms: the root less a hip level of 3e38, as a float holds it.
        float x, y, z, rx, ry, rz, scale;
        // Reads the place back through the reverse calculation, which uses the same hip level and
        // so must stay finite as well.
        c.getPosition(x, y, z, rx, ry, rz, scale);
        if (posture == qorv::E_CHARACTER_LOCATE_POSTURE_STANDING) {
            EXPECT_EQ(y, root.my - 3e38f);
        }
        EXPECT_TRUE(std::isfinite(y)) << y;
    }
}

} // namespace
