// One-skin casting: the skinned body node and its joints, the pivots measured from the
// skeleton, the rest pose of the upper body, the head support chain, further meshes, and a
// body that did not load. Character files written by the tests around the sample skeleton
// (body.x, copied into the test's folder), NULL driver.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BinDir.h"
#include "ModelTestSupport.h"
#include "character/Model.h"
#include "qorv_castdump_format.h"

using qorvtest::BinDir;
using qorvtest::BoxObj;
using qorvtest::CastCharacter;
using qorvtest::NullDevice;
using qorvtest::TempDir;

namespace {

// Open turns each word into a line such as "node_hip bn_hip", and after casting the joint's node
// is found under the bare word in partsNodes. The words must therefore stay in step with the bone
// names of body.x, which has exactly these twenty joints.
const char *const kJointWords[] = {"hip",        "l_hip",      "l_knee",  "l_ankle", "l_toe",
                                   "r_hip",      "r_knee",     "r_ankle", "r_toe",   "chest",
                                   "l_collar",   "l_shoulder", "l_elbow", "l_wrist", "r_collar",
                                   "r_shoulder", "r_elbow",    "r_wrist", "neck",    "head"};

// The tolerance is absolute, which suits coordinates around one unit. A NaN on either side makes
// the comparison false, so it fails the expectation.
bool Near(float a, float b) {
    return std::fabs(a - b) < 1e-5f;
}

class OneSkin : public ::testing::Test {
protected:
    // body.x and box.obj have to lie in dir_ before Open is called, because the model files
    // written there name them without a folder.
    OneSkin() {
        argument_.device = device_.get();
        const std::string samples = BinDir() + "/Datafiles/samples/characters/skin30/";
        dir_.write("body.x", TempDir::read(samples + "body.x"));
        dir_.write("box.obj", BoxObj(-0.1f, 0, -0.1f, 0.1f, 0.2f, 0.1f));
    }
    // Characters go first because they were cast from the models, and both go while device_ is
    // still alive. Clearing explicitly keeps that order even if the members below are rearranged.
    ~OneSkin() override {
        characters_.clear();
        models_.clear();
    }
    // A skinned model with "node_" lines for every joint word except those in `skip`, the
    // extra BONE lines `bone` and the extra MODEL lines `more`.
    qorv::Model *Open(const std::vector<std::string> &skip = {}, const std::string &bone = "",
                      const std::string &more = "", const std::string &body = "body.x") {
        std::string text = "Version 3.0\nBONE\n";
        for (const char *word : kJointWords) {
            bool skipped = false;
            for (const std::string &s : skip)
                skipped = skipped || s == word;
            if (!skipped)
                text += std::string("node_") + word + " bn_" + word + "\n";
        }
        // The extra BONE lines land before the MODEL heading, so they belong to that section. Both
        // `bone` and `more` must bring their own line ends: without one, "MODEL" would be glued to
        // the last bone line.
        text += bone + "MODEL\nchracter_type skinned_mesh\nmodel_body " + body +
                "\nmodel_head box.obj\n" + more;
        // The name is taken before the model is added, so the first file is c0.bm and the second
        // c1.bm, and models opened in one test never overwrite each other's file.
        const std::string path = dir_.write("c" + std::to_string(models_.size()) + ".bm", text);
        models_.push_back(device_.NewModel());
        // An ASSERT cannot be used in a function that returns a value, so after a failed Open the
        // test goes on with the model as it is.
        EXPECT_EQ(models_.back()->Open(path.c_str()), 0);
        // models_ keeps the ownership. The pointer stays valid when the vector grows, since only
        // the unique_ptrs move.
        return models_.back().get();
    }
    CastCharacter &Cast(qorv::Model *model) {
        characters_.emplace_back(new CastCharacter(argument_));
        characters_.back()->casting(model);
        return *characters_.back();
    }
    // A word without a pivot makes at() throw, which fails the test instead of quietly comparing a
    // zero joint. The result is a copy, so a later cast cannot change it.
    static qorv::JointData Pivot(qorv::Model *model, const std::string &word) {
        return model->description.pivots.at(word);
    }
    // Only the translation is compared. The three axes share one expectation so that a failure
    // prints the whole position.
    static void ExpectAt(const qorv::JointData &joint, float x, float y, float z) {
        EXPECT_TRUE(Near(joint.mx, x) && Near(joint.my, y) && Near(joint.mz, z))
            << joint.mx << " " << joint.my << " " << joint.mz << " != " << x << " " << y << " "
            << z;
    }

    TempDir dir_;
    NullDevice device_;
    qorv::QorvObjectArgument argument_;
    std::vector<std::unique_ptr<qorv::Model>> models_;
    std::vector<std::unique_ptr<CastCharacter>> characters_;
};

TEST_F(OneSkin, TheSkinnedBodyAndItsJoints) {
    qorv::Model *model = Open();
    CastCharacter &c = Cast(model);
    ASSERT_NE(c.skinNode, nullptr);
    EXPECT_EQ(c.skinNode->getParent(), c.rootNode);
    EXPECT_EQ(c.skinNode->getMesh(), model->meshes.at("body"));
    EXPECT_EQ(c.skinNode->getRotation(), irr::core::vector3df(0, 180, 0));
    EXPECT_EQ(c.skinNode->getJointCount(), 20u);
    EXPECT_TRUE(c.skinNode->getMaterial(0).getFlag(irr::video::EMF_NORMALIZE_NORMALS));
    EXPECT_TRUE(model->meshes.at("body")->getMeshBuffer(0)->getMaterial().getFlag(
        irr::video::EMF_LIGHTING));
    for (const char *word : kJointWords) {
        if (std::string(word) == "head")
            continue; // the head part took the key
        // The key must exist and hold a node, and the node's name shows that the word led to the
        // right bone, for example "l_knee" to "bn_l_knee".
        ASSERT_NE(c.partsNodes.at(word), nullptr) << word;
        EXPECT_EQ(std::string(c.partsNodes.at(word)->getName()), std::string("bn_") + word);
    }
    EXPECT_EQ(c.partsNodes.at("l_knee")->getParent(), c.partsNodes.at("l_hip"));
}

// Heights add up from the toe: .08 to the ankle, .40 to the knee, .45 to l_hip and .05 to the hip
// give .98. The chest adds .20, the neck .25 and the head .10, which makes 1.53.
TEST_F(OneSkin, PivotsAreMeasuredFromTheSkeletonWithTheLeftToeAtZero) {
    qorv::Model *model = Open({}, "translate_head 0 0.5 0\n");
    CastCharacter &c = Cast(model);
    ExpectAt(Pivot(model, "hip"), 0, 0.98f, 0);
    ExpectAt(Pivot(model, "l_hip"), 0.1f, 0.93f, 0);
    ExpectAt(Pivot(model, "l_ankle"), 0.1f, 0.08f, 0);
    ExpectAt(Pivot(model, "chest"), 0, 1.18f, 0);
    ExpectAt(Pivot(model, "l_shoulder"), 0.17f, 1.43f, 0);
    ExpectAt(Pivot(model, "r_wrist"), -0.17f, 0.9f, 0);
    ExpectAt(Pivot(model, "head"), 0, 1.53f, 0);
    // The toes count for the hip height only.
    EXPECT_EQ(model->description.pivots.count("l_toe"), 0u);
    EXPECT_EQ(model->description.pivots.count("r_toe"), 0u);
    // Indices follow ManData::JointName: 7 is the chest, 16 the neck, 17 the head and 1 the left
    // hip. These are offsets from the parent, so the chest is 1.18 - .98 = .20, and the head is
    // .10 plus the translated .50. The head's pivot above stays at 1.53 without that translate.
    ExpectAt(c.manData.joints[7], 0, 0.2f, 0);
    ExpectAt(c.manData.joints[16], 0, 0.25f, 0);
    ExpectAt(c.manData.joints[17], 0, 0.6f, 0); // with the translate of "head"
    ExpectAt(c.manData.joints[1], 0, 0, 0);     // legs and arms are not written
    const std::map<std::string, float> &p = model->description.parameters;
    EXPECT_TRUE(Near(p.at("initpose_hiplevel"), 0.93f));
    // This equals the sideways offset of l_hip, not the .45 between l_hip and the knee.
    EXPECT_TRUE(Near(p.at("length_thigh"), 0.1f));
    EXPECT_TRUE(Near(p.at("root_level"), 0.98f));
    EXPECT_TRUE(Near(p.at("ypos_eye"), 0.28f)); // no "pivot_top" translate
}

// With no hip offset to start from, the others keep their distances to it: l_hip is .93 - .98 =
// -.05 and the chest 1.18 - .98 = .20.
TEST_F(OneSkin, WithoutAHipJointTheChainStartsAtTheOrigin) {
    qorv::Model *model = Open({"hip"});
    CastCharacter &c = Cast(model);
    EXPECT_EQ(c.partsNodes.at("hip"), nullptr);
    ExpectAt(Pivot(model, "hip"), 0, 0, 0);
    ExpectAt(Pivot(model, "l_hip"), 0.1f, -0.05f, 0);
    ExpectAt(Pivot(model, "chest"), 0, 0.2f, 0);
    EXPECT_EQ(model->nodeNames.at("hip"), ""); // the lookup added the empty name
}

TEST_F(OneSkin, AMissingMiddleJointAddsNoOffset) {
    qorv::Model *model = Open({"l_knee"});
    Cast(model);
    // The hip stands .05 + .40 + .08 over the toe; the knee sits at the l_hip pivot.
    ExpectAt(Pivot(model, "l_hip"), 0.1f, 0.48f, 0);
    ExpectAt(Pivot(model, "l_knee"), 0.1f, 0.48f, 0);
    ExpectAt(Pivot(model, "l_ankle"), 0.1f, 0.08f, 0); // its own offset only
    ExpectAt(Pivot(model, "hip"), 0, 0.53f, 0);
    const std::map<std::string, float> &p = model->description.parameters;
    // Both ends of the upper leg sit on the same pivot, so its length is exactly zero, while the
    // lower leg still measures .48 - .08 = .40.
    EXPECT_EQ(p.at("length_legUpper"), 0.0f);
    EXPECT_TRUE(Near(p.at("length_legLower"), 0.4f));
}

// The expected chain runs from rootNode through skinPivotNodes[0], skinPivotNodes[1] and
// "skullbase" to "head", with the hat below the head.
TEST_F(OneSkin, TheHeadChainAndTheFurtherMeshes) {
    qorv::Model *model = Open({}, "", "model_hat box.obj\nmodel_chest box.obj\n");
    CastCharacter &c = Cast(model);
    ASSERT_NE(c.skinPivotNodes[0], nullptr);
    EXPECT_EQ(c.skinPivotNodes[0]->getParent(), c.rootNode);
    EXPECT_EQ(c.skinPivotNodes[1]->getParent(), c.skinPivotNodes[0]);
    irr::scene::ISceneNode *skullbase = c.partsNodes.at("skullbase");
    EXPECT_EQ(skullbase->getParent(), c.skinPivotNodes[1]);
    irr::scene::ISceneNode *head = c.partsNodes.at("head");
    EXPECT_EQ(head->getParent(), skullbase);
    irr::scene::ISceneNode *hat = c.partsNodes.at("hat");
    EXPECT_EQ(hat->getParent(), head);
    EXPECT_EQ(hat->getRotation(), irr::core::vector3df(0, 0, 0));
    // "chest" is a joint word: no mesh node for it.
    EXPECT_EQ(std::string(c.partsNodes.at("chest")->getName()), "bn_chest");
    // The body mesh is reached through skinNode and gets no key of its own here.
    EXPECT_EQ(c.partsNodes.count("body"), 0u);
    for (irr::scene::ISceneNode *node : c.headAlignmentNodes)
        EXPECT_EQ(node->getParent(), head);
}

TEST_F(OneSkin, TwoCharactersShareTheModelsTables) {
    qorv::Model *model = Open();
    Cast(model);
    // A copy of the whole map, so that it still holds the first cast's values after the second
    // one.
    const std::map<std::string, float> parameters = model->description.parameters;
    const qorv::JointData chest = Pivot(model, "chest");
    model->description.parameters["walk_stride"] = 2; // a default: kept by the second cast
    CastCharacter &second = Cast(model);
    EXPECT_EQ(model->description.parameters.at("walk_stride"), 2.0f);
    // Putting the first value back leaves only changes made by the second cast to show up in the
    // comparison of the whole map.
    model->description.parameters["walk_stride"] = parameters.at("walk_stride");
    EXPECT_EQ(model->description.parameters, parameters);
    EXPECT_EQ(Pivot(model, "chest").my, chest.my);
    EXPECT_NE(second.skinNode, characters_.front()->skinNode);
}

// Open still returns 0 here, and the "body" key exists with a null mesh. The skin node, the head
// chain and the standing gait must come out all the same.
TEST_F(OneSkin, ABodyThatDidNotLoadStillCasts) {
    qorv::Model *model = Open({}, "", "", "missing.x");
    ASSERT_EQ(model->meshes.at("body"), nullptr);
    CastCharacter &c = Cast(model);
    ASSERT_NE(c.skinNode, nullptr);
    EXPECT_EQ(c.skinNode->getMesh(), nullptr);
    // The key is present with a null node, so code that walks partsNodes has to expect null
    // values.
    EXPECT_EQ(c.partsNodes.at("l_hip"), nullptr);
    irr::scene::ISceneNode *head = c.partsNodes.at("head");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->getParent(), c.partsNodes.at("skullbase"));
    // The lengths are written as zero, not left out: at() would throw on a missing key.
    for (const char *key : {"length_foot", "length_legUpper", "length_neck", "initpose_hiplevel"})
        EXPECT_EQ(model->description.parameters.at(key), 0.0f) << key;
    EXPECT_EQ(model->description.justCast, 1);
    EXPECT_EQ(c.actions.gait.gaitState, 3);
}

} // namespace
