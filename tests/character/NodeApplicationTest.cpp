// Node application: the frame's joints onto the body's nodes, for a skinned body and for
// separate parts, on nodes the tests make themselves. NULL driver.
#include <gtest/gtest.h>

#include <cmath>

#include "FaceTestSupport.h"
#include "scene/TransformHelpers.h"

using irr::core::vector3df;
using qorvtest::FaceCharacter;

namespace {

const char *const kBody[] = {"l_hip",   "l_knee",   "l_ankle",    "r_hip",      "r_knee",
                             "r_ankle", "chest",    "l_collar",   "l_shoulder", "l_elbow",
                             "l_wrist", "r_collar", "r_shoulder", "r_elbow",    "r_wrist",
                             "neck",    "head",     "skullbase",  "jaw",        "eye",
                             "eyelid",  "eyebrow",  "l_eye",      "r_eye"};

irr::core::quaternion R(float x, float y, float z) {
    irr::core::quaternion q;
    qorv::MakeQuaternionYXZ(q, x, y, z);
    return q;
}

// Where the node's own transform takes a direction.
vector3df Turned(irr::scene::ISceneNode *node, const vector3df &v) {
    irr::core::matrix4 m;
    m.setRotationDegrees(node->getRotation());
    vector3df out = v;
    m.rotateVect(out);
    return out;
}

void ExpectNear(const vector3df &a, const vector3df &b, const char *what) {
    EXPECT_NEAR(a.X, b.X, 1e-4f) << what;
    EXPECT_NEAR(a.Y, b.Y, 1e-4f) << what;
    EXPECT_NEAR(a.Z, b.Z, 1e-4f) << what;
}

// The same turn: two nodes take the three axes to the same places.
void ExpectSameTurn(irr::scene::ISceneNode *a, irr::scene::ISceneNode *b, const char *what) {
    for (const vector3df &axis : {vector3df(1, 0, 0), vector3df(0, 1, 0), vector3df(0, 0, 1)})
        ExpectNear(Turned(a, axis), Turned(b, axis), what);
}

class NodeApplication : public ::testing::Test {
protected:
    NodeApplication() {
        model_ = device_.NewModel();
        qorv::QorvObjectArgument argument;
        argument.device = device_.get();
        c_.reset(new FaceCharacter(argument));
        c_->model = model_.get();
        irr::scene::ISceneManager *scene = device_.get()->getSceneManager();
        c_->rootNode = scene->addEmptySceneNode(nullptr, -1);
        for (const char *name : kBody)
            c_->partsNodes[name] = scene->addEmptySceneNode(c_->rootNode, -1);
        c_->skinPivotNodes[0] = scene->addEmptySceneNode(c_->rootNode, -1);
        c_->skinPivotNodes[1] = scene->addEmptySceneNode(c_->rootNode, -1);
        c_->headAlignmentNodes[0] = scene->addEmptySceneNode(c_->rootNode, -1);
        // Every node starts turned and away, so that what the step writes shows.
        for (const auto &entry : c_->partsNodes) {
            entry.second->setPosition(vector3df(9, 9, 9));
            entry.second->setRotation(vector3df(10, 20, 30));
        }
        reference_ = scene->addEmptySceneNode(nullptr, -1);
    }
    ~NodeApplication() override {
        c_->model = nullptr;
        c_->rootNode = nullptr; // the scene goes with the device
        c_.reset();
    }
    irr::scene::ISceneNode *Node(const char *name) { return c_->partsNodes.at(name); }
    qorv::JointData &Joint(int i) { return c_->manData.joints[i]; }

    qorvtest::NullDevice device_;
    std::unique_ptr<qorv::Model> model_;
    std::unique_ptr<FaceCharacter> c_;
    irr::scene::ISceneNode *reference_ = nullptr;
};

TEST_F(NodeApplication, SeparatesTakePositionAndRotationWithXMirrored) {
    for (int kind : {0, 1, 2, 7, -1}) {
        SCOPED_TRACE(kind);
        model_->SetKind(kind);
        Joint(qorv::E_JOINT_LANKLE).mx = 1;
        Joint(qorv::E_JOINT_LANKLE).my = 2;
        Joint(qorv::E_JOINT_LANKLE).mz = 3;
        Joint(qorv::E_JOINT_LANKLE).q = R(0, 90, 0);
        Joint(qorv::E_JOINT_ROOT).mx = 4;
        Joint(qorv::E_JOINT_ROOT).my = 0.98f;
        Joint(qorv::E_JOINT_HEAD).my = 0.1f;
        Joint(qorv::E_JOINT_JAW).mx = 0.5f;
        Joint(qorv::E_JOINT_JAW).q = R(30, 0, 0);
        c_->Setgraphics();
        EXPECT_EQ(Node("l_ankle")->getPosition(), vector3df(-1, 2, 3));
        qorv::SetNodeRotation(R(0, 90, 0), reference_);
        ExpectSameTurn(Node("l_ankle"), reference_, "l_ankle");
        EXPECT_EQ(c_->rootNode->getPosition(), vector3df(-4, 0.98f, 0));
        EXPECT_EQ(Node("head")->getPosition(), vector3df(0, 0.1f, 0));
        // The jaw gets its position only, and loses any turn.
        EXPECT_EQ(Node("jaw")->getPosition(), vector3df(-0.5f, 0, 0));
        EXPECT_EQ(Node("jaw")->getRotation(), vector3df(0, 0, 0));
        // "skullbase" is not a separates joint.
        EXPECT_EQ(Node("skullbase")->getPosition(), vector3df(9, 9, 9));
        // The head alignment node marks the eyes' height.
        EXPECT_EQ(c_->headAlignmentNodes[0]->getPosition(), vector3df(0, 0, 0));
    }
}

TEST_F(NodeApplication, OneSkinTurnsTheJointsAndPlacesTheProxies) {
    model_->SetKind(4);
    model_->description.parameters["ypos_eye"] = 0.1452f;
    Joint(qorv::E_JOINT_LANKLE).mx = 1;
    Joint(qorv::E_JOINT_LANKLE).my = 2;
    Joint(qorv::E_JOINT_LANKLE).q = R(0, 0, 40);
    Joint(qorv::E_JOINT_CHEST).mx = 0.5f;
    Joint(qorv::E_JOINT_CHEST).my = 0.2f;
    Joint(qorv::E_JOINT_CHEST).q = R(10, 0, 0);
    Joint(qorv::E_JOINT_NECK).my = 0.25f;
    Joint(qorv::E_JOINT_HEAD).mz = 0.1f;
    c_->Setgraphics();
    // Joint nodes only turn, flipped.
    EXPECT_EQ(Node("l_ankle")->getPosition(), vector3df(9, 9, 9));
    qorv::SetNodeRotationFlipXZ(R(0, 0, 40), reference_);
    ExpectSameTurn(Node("l_ankle"), reference_, "l_ankle");
    EXPECT_EQ(Node("chest")->getPosition(), vector3df(9, 9, 9));
    // The proxies take position (x mirrored) and turn.
    EXPECT_EQ(c_->skinPivotNodes[0]->getPosition(), vector3df(-0.5f, 0.2f, 0));
    qorv::SetNodeRotation(R(10, 0, 0), reference_);
    ExpectSameTurn(c_->skinPivotNodes[0], reference_, "chest proxy");
    EXPECT_EQ(c_->skinPivotNodes[1]->getPosition(), vector3df(0, 0.25f, 0));
    // The skull base is turned half about y over the head joint's own turn (identity here):
    // the front comes to the back.
    EXPECT_EQ(Node("skullbase")->getPosition(), vector3df(0, 0, 0.1f));
    ExpectNear(Turned(Node("skullbase"), vector3df(0, 0, 1)), vector3df(0, 0, -1), "skullbase");
    ExpectNear(Turned(Node("skullbase"), vector3df(1, 0, 0)), vector3df(-1, 0, 0), "skullbase");
    // The head node of the skin is a head part: not driven.
    EXPECT_EQ(Node("head")->getPosition(), vector3df(9, 9, 9));
    EXPECT_EQ(Node("jaw")->getRotation(), vector3df(0, 0, 0));
    EXPECT_EQ(c_->headAlignmentNodes[0]->getPosition(), vector3df(0, 0.1452f, 0));
}

TEST_F(NodeApplication, TheTPoseTurnsTheShouldersDown) {
    model_->SetKind(4);
    for (bool tPose : {false, true}) {
        SCOPED_TRACE(tPose);
        model_->tPose = tPose;
        c_->Setgraphics();
        qorv::SetNodeRotationFlipXZ(tPose ? R(0, 0, -90) : irr::core::quaternion(), reference_);
        ExpectSameTurn(Node("l_shoulder"), reference_, "l_shoulder");
        qorv::SetNodeRotationFlipXZ(tPose ? R(0, 0, 90) : irr::core::quaternion(), reference_);
        ExpectSameTurn(Node("r_shoulder"), reference_, "r_shoulder");
        // Identity elbows stay unturned: (a, b, c) = 0 either way.
        ExpectNear(Turned(Node("l_elbow"), vector3df(0, 1, 0)), vector3df(0, 1, 0), "l_elbow");
    }
    // The separates body has no T-pose.
    model_->SetKind(0);
    c_->Setgraphics();
    ExpectNear(Turned(Node("l_shoulder"), vector3df(0, 1, 0)), vector3df(0, 1, 0), "separates");
}

TEST_F(NodeApplication, EyesByThePairingFlag) {
    model_->SetKind(0);
    c_->manData.named["l_eye"].mx = 0.04f;
    c_->manData.named["l_eye"].my = 0.145f;
    c_->manData.named["r_eye"].mx = -0.04f;
    c_->manData.named["eyelid"].my = 0.2f;
    Joint(qorv::E_JOINT_LEYE).q = R(0, 20, 0);
    c_->eyesPaired = true;
    c_->Setgraphics();
    EXPECT_EQ(Node("l_eye")->getPosition(), vector3df(-0.04f, 0.145f, 0));
    EXPECT_EQ(Node("r_eye")->getPosition(), vector3df(0.04f, 0, 0));
    qorv::SetNodeRotationFlipXZ(R(0, 20, 0), reference_);
    ExpectSameTurn(Node("l_eye"), reference_, "l_eye");
    for (const char *untouched : {"eye", "eyelid", "eyebrow"}) {
        EXPECT_EQ(Node(untouched)->getPosition(), vector3df(9, 9, 9)) << untouched;
        EXPECT_EQ(Node(untouched)->getRotation(), vector3df(10, 20, 30)) << untouched;
    }

    c_->eyesPaired = false;
    Node("l_eye")->setPosition(vector3df(7, 7, 7));
    c_->Setgraphics();
    EXPECT_EQ(Node("l_eye")->getPosition(), vector3df(7, 7, 7));
    EXPECT_EQ(Node("eyelid")->getPosition(), vector3df(0, 0.2f, 0));
    // A name the pose does not hold puts its node at zero, unturned.
    for (const char *placed : {"eye", "eyelid", "eyebrow"})
        EXPECT_EQ(Node(placed)->getRotation(), vector3df(0, 0, 0)) << placed;
    EXPECT_EQ(Node("eye")->getPosition(), vector3df(0, 0, 0));
    // The per-frame lookups add no entries.
    EXPECT_EQ(c_->manData.named.count("eye"), 0u);
    EXPECT_EQ(c_->manData.named.count("eyebrow"), 0u);
}

TEST_F(NodeApplication, AMissingNameLeavesTheOthers) {
    for (int kind : {0, 4}) {
        SCOPED_TRACE(kind);
        model_->SetKind(kind);
        c_->partsNodes.erase("l_knee");
        c_->partsNodes.erase("jaw");
        c_->partsNodes.erase("l_eye");
        c_->eyesPaired = true;
        c_->skinPivotNodes[1] = nullptr;
        Joint(qorv::E_JOINT_LANKLE).q = R(0, 0, 40);
        Joint(qorv::E_JOINT_RANKLE).mx = 1;
        c_->manData.named["r_eye"].my = 0.5f;
        c_->Setgraphics();
        EXPECT_EQ(c_->partsNodes.count("l_knee"), 0u);
        EXPECT_EQ(c_->partsNodes.count("jaw"), 0u);
        EXPECT_EQ(c_->partsNodes.count("l_eye"), 0u);
        if (kind == 0) {
            EXPECT_EQ(Node("r_ankle")->getPosition(), vector3df(-1, 0, 0));
        } else {
            qorv::SetNodeRotationFlipXZ(R(0, 0, 40), reference_);
            ExpectSameTurn(Node("l_ankle"), reference_, "l_ankle");
        }
        EXPECT_EQ(Node("r_eye")->getPosition(), vector3df(0, 0.5f, 0));
    }
}

TEST_F(NodeApplication, WithoutAModelNothingMoves) {
    c_->model = nullptr;
    Joint(qorv::E_JOINT_LANKLE).mx = 1;
    c_->Setgraphics();
    EXPECT_EQ(Node("l_ankle")->getPosition(), vector3df(9, 9, 9));
    EXPECT_EQ(c_->rootNode->getPosition(), vector3df(0, 0, 0));
}

// An older file's eye pair is cast under both names; node application finds it under the
// newer ones and places the nodes the cast made.
TEST(NodeApplicationPairs, OlderFilesEyePairIsPlacedUnderTheNewerNames) {
    qorvtest::FaceFixture f;
    f.model().description.version = 2;
    f.Mesh("eyeL");
    f.Mesh("eyeR");
    FaceCharacter &c = f.character();
    c.castingEyeOfSeparatesModel();
    ASSERT_TRUE(c.eyesPaired);
    ASSERT_EQ(c.partsNodes.at("l_eye"), c.partsNodes.at("eyeL"));
    ASSERT_EQ(c.partsNodes.at("r_eye"), c.partsNodes.at("eyeR"));
    f.model().SetKind(0);
    c.manData.named["l_eye"].mx = 0.04f;
    c.manData.named["r_eye"].mx = -0.04f;
    c.Setgraphics();
    EXPECT_EQ(c.partsNodes.at("eyeL")->getPosition(), vector3df(-0.04f, 0, 0));
    EXPECT_EQ(c.partsNodes.at("eyeR")->getPosition(), vector3df(0.04f, 0, 0));
}

} // namespace
