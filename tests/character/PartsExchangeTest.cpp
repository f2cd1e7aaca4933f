// Exchanging body parts on a cast character: the joint words, refusals, the node swap in the
// tree and the parts-node table, resets of one joint and of all, props hanging on an exchanged
// joint, the one-skin body, and the head box query. The sample characters, NULL driver; part
// meshes made by boxsmith.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BinDir.h"
#include "ModelTestSupport.h"
#include "PartsTestSupport.h"
#include "TempDir.h"
#include "character/Model.h"
#include "character/Parts.h"
#include "qorv_castdump_format.h"
#include "scene/Prop.h"

using qorvtest::BoxsmithPart;
using qorvtest::CastCharacter;
using qorvtest::NullDevice;
using qorvtest::TempDir;

namespace {

using Node = irr::scene::ISceneNode;
using NodeList = std::vector<Node *>;

// The joint words of a script and the node names they stand for.
const struct {
    // The pairs are kept in the order the swap test runs them, so LeftUpperArm comes before
    // LeftLowerArm. That test also expects 15 handed-out copies, one for each pair, so a pair
    // added here means changing that number too.
    const char *word;
    const char *node;
} kJoints[] = {
    {"LeftThigh", "l_hip"},         {"LeftShin", "l_knee"},       {"LeftFoot", "l_ankle"},
    {"RightThigh", "r_hip"},        {"RightShin", "r_knee"},      {"RightFoot", "r_ankle"},
    {"Hip", "hip"},                 {"Chest", "chest"},           {"LeftUpperArm", "l_shoulder"},
    {"LeftLowerArm", "l_elbow"},    {"LeftHand", "l_wrist"},      {"RightUpperArm", "r_shoulder"},
    {"RightLowerArm", "r_elbow"},   {"RightHand", "r_wrist"},     {"Neck", "neck"},
};

// Copies the child list as it is now, so a later swap that moves the children does not alter the
// copy. Two such lists are equal only when they hold the same pointers in the same order.
NodeList Children(Node *node) {
    NodeList children;
    for (Node *child : node->getChildren())
        children.push_back(child);
    return children;
}

class PartsExchange : public ::testing::Test {
protected:
    // Both parts are built from boxsmith meshes with different names, so the second run leaves the
    // first OBJ in place. The arm's box is 0.3 high and shifted by -0.3, so it spans y from -0.3
    // to 0 and hangs down from the joint.
    PartsExchange() {
        argument_.device = device_.get();
        part_.reset(new qorv::Parts(argument_));
        EXPECT_EQ(part_->openObj(BoxsmithPart(dir_.path(), "arm", "0.1 0.3 0.1 0 -0.3 0 0 0 0 1 "
                                                                  "ff0000")
                                     .c_str()),
                  0);
        other_.reset(new qorv::Parts(argument_));
        EXPECT_EQ(other_->openObj(
                      BoxsmithPart(dir_.path(), "wide", "0.4 0.4 0.4 0 0 0 0 0 0 1 0000ff").c_str()),
                  0);
    }
    // The characters go first, since casting gave them bare pointers to the models, and the parts
    // go before the models. Left to the members' reverse order of declaration, the parts would be
    // destroyed ahead of the characters. The device and the folder are members declared earlier,
    // so they outlive all of these.
    ~PartsExchange() override {
        characters_.clear();
        part_.reset();
        other_.reset();
        models_.clear();
    }
    // The reference stays valid when more characters are cast, since the vector holds pointers and
    // only those move when it grows. A model that fails to open marks the test as failed but does
    // not stop it here.
    CastCharacter &Cast(const std::string &sample, const char *name = "A") {
        models_.push_back(device_.NewModel());
        const std::string file =
            qorvtest::BinDir() + "/Datafiles/samples/characters/" + sample + "/char.bm";
        EXPECT_EQ(models_.back()->Open(file.c_str()), 0) << file;
        characters_.emplace_back(new CastCharacter(argument_));
        characters_.back()->SetName(name);
        characters_.back()->casting(models_.back().get());
        return *characters_.back();
    }
    //! Each node of the table with its parent, visibility and children.
    struct Snapshot {
        std::map<std::string, Node *> table;
        std::map<Node *, Node *> parents;
        std::map<Node *, bool> visible;
        std::map<Node *, NodeList> children;
        // Compares node pointers, and children in their order, so a node that came back at another
        // place among its siblings counts as a change.
        bool operator==(const Snapshot &o) const {
            return table == o.table && parents == o.parents && visible == o.visible &&
                   children == o.children;
        }
    };
    // Walks only the nodes in the table at this moment. A copy that a reset took out of the table
    // can therefore appear only as a child of some other node.
    static Snapshot Take(CastCharacter &c) {
        Snapshot s;
        s.table.insert(c.partsNodes.begin(), c.partsNodes.end());
        for (const auto &entry : c.partsNodes) {
            // An entry with a null node is still recorded in the table but has no state of its
            // own.
            if (Node *node = entry.second) {
                s.parents[node] = node->getParent();
                s.visible[node] = node->isVisible();
                s.children[node] = Children(node);
            }
        }
        return s;
    }

    TempDir dir_;
    // Declared before everything that keeps its pointer, so it is destroyed after them.
    NullDevice device_;
    qorvtest::ModelLog log_;
    qorv::QorvObjectArgument argument_;
    std::vector<std::unique_ptr<qorv::Model>> models_;
    std::vector<std::unique_ptr<CastCharacter>> characters_;
    std::unique_ptr<qorv::Parts> part_;
    std::unique_ptr<qorv::Parts> other_;
};

TEST_F(PartsExchange, RefusedWordsChangeNothingAndTakeNoCopy) {
    CastCharacter &a = Cast("sep30");
    const Snapshot before = Take(a);
    // The words match by exact case, and a node name such as l_shoulder does not pass for a joint
    // word. "All" is in the list because only Resetparts takes it.
    const char *const refused[] = {nullptr, "Head", "Jaw",       "Root",  "LowerBody",
                                   "All",   "leftupperarm", "LEFTHAND", "l_shoulder", ""};
    for (const char *word : refused) {
        EXPECT_EQ(a.Changeparts(word, part_.get()), -1) << (word ? word : "NULL");
        // The null test comes first because a std::string cannot be made from a null pointer.
        // "All" succeeds even though nothing has been exchanged yet.
        EXPECT_EQ(a.Resetparts(word), word != nullptr && std::string(word) == "All" ? 0 : -1)
            << (word ? word : "NULL");
    }
    // A valid joint word does not help when there is no part to take a copy from.
    EXPECT_EQ(a.Changeparts("LeftUpperArm", nullptr), -1);
    EXPECT_TRUE(Take(a) == before);
    EXPECT_TRUE(part_->GetHandedOutNodes().empty());
    EXPECT_EQ(a.getpartsNodesSavedAfterChangeparts("l_shoulder"), nullptr);
}

TEST_F(PartsExchange, AJointWithoutANodeIsRefusedBeforeACopyIsTaken) {
    CastCharacter &a = Cast("sep30");
    a.partsNodes.erase("l_elbow");
    EXPECT_EQ(a.Changeparts("LeftLowerArm", part_.get()), -1);
    EXPECT_TRUE(part_->GetHandedOutNodes().empty());
    // A lookup with operator[] would have put l_elbow back as a null entry, and the count would
    // show it.
    EXPECT_EQ(a.partsNodes.count("l_elbow"), 0u);
}

TEST_F(PartsExchange, EachJointWordSwapsItsNodeForACopyThatTakesItsPlace) {
    CastCharacter &a = Cast("sep30");
    const Snapshot original = Take(a);
    for (const auto &joint : kJoints) {
        // Read from the table anew for each joint, since the swaps before this one have changed
        // it.
        Node *own = a.partsNodes.at(joint.node);
        ASSERT_NE(own, nullptr) << joint.word;
        // Taken just before the swap because it may already be a copy: once LeftUpperArm is
        // exchanged, l_elbow hangs under the copy at l_shoulder, and that copy is the parent to
        // expect for LeftLowerArm.
        Node *parent = own->getParent();
        const NodeList children = Children(own);
        ASSERT_EQ(a.Changeparts(joint.word, part_.get()), 0) << joint.word;
        Node *copy = a.partsNodes.at(joint.node);
        // Each exchange appends its copy to the part's list, so the newest one is at the back.
        EXPECT_EQ(copy, part_->GetHandedOutNodes().back()) << joint.word;
        EXPECT_EQ(copy->getParent(), parent) << joint.word;
        EXPECT_EQ(Children(copy), children) << joint.word;
        EXPECT_TRUE(copy->isVisible()) << joint.word;
        // The own node keeps its parent, loses its children, is hidden and saved.
        EXPECT_EQ(own->getParent(), parent) << joint.word;
        EXPECT_TRUE(Children(own).empty()) << joint.word;
        EXPECT_FALSE(own->isVisible()) << joint.word;
        EXPECT_EQ(a.getpartsNodesSavedAfterChangeparts(joint.node), own) << joint.word;
        EXPECT_EQ(a.getPartsNodesByName(joint.node), copy) << joint.word;
    }
    // One part serves all the joints, giving a separate copy to each.
    EXPECT_EQ(part_->GetHandedOutNodes().size(), 15u);
    // The part's own mesh node stays hidden; only its copies are shown on the character.
    EXPECT_FALSE(part_->GetMeshNode()->isVisible());

    // "All" puts every own node back where it was, with its children; the hidden copies stay
    // where the swaps left them, without children.
    EXPECT_EQ(a.Resetparts("All"), 0);
    const Snapshot after = Take(a);
    EXPECT_EQ(after.table, original.table);
    EXPECT_EQ(after.parents, original.parents);
    EXPECT_EQ(after.visible, original.visible);
    const std::set<Node *> copies(part_->GetHandedOutNodes().begin(),
                                  part_->GetHandedOutNodes().end());
    // The children are compared as sets, with the copies filtered out: the hidden copies still sit
    // beside the own nodes under the same parents, and children handed back may stand in another
    // order. The whole-snapshot comparison would fail here.
    for (const auto &entry : original.children) {
        std::set<Node *> now;
        for (Node *child : after.children.at(entry.first)) {
            if (copies.count(child) == 0)
                now.insert(child);
        }
        EXPECT_EQ(now, std::set<Node *>(entry.second.begin(), entry.second.end()));
    }
    for (Node *copy : copies) {
        EXPECT_FALSE(copy->isVisible());
        EXPECT_TRUE(Children(copy).empty());
    }
    // The own nodes stay saved for later exchanges.
    EXPECT_EQ(a.getpartsNodesSavedAfterChangeparts("neck"), original.table.at("neck"));
}

// The own node is saved at the first exchange only. If the second exchange saved the node it found
// in the table, the reset would bring back the first copy instead.
TEST_F(PartsExchange, ASecondExchangeReplacesTheFirstCopyAndOneResetBringsTheOwnNode) {
    CastCharacter &a = Cast("sep30");
    Node *own = a.partsNodes.at("l_shoulder");
    Node *elbow = a.partsNodes.at("l_elbow");
    ASSERT_EQ(a.Changeparts("LeftUpperArm", part_.get()), 0);
    Node *first = a.partsNodes.at("l_shoulder");
    ASSERT_EQ(a.Changeparts("LeftUpperArm", other_.get()), 0);
    Node *second = a.partsNodes.at("l_shoulder");
    EXPECT_NE(first, second);
    // The elbow passes straight from the first copy to the second; the own node stays without
    // children until the reset.
    EXPECT_EQ(elbow->getParent(), second);
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(Children(first).empty());
    EXPECT_EQ(a.getpartsNodesSavedAfterChangeparts("l_shoulder"), own);

    EXPECT_EQ(a.Resetparts("LeftUpperArm"), 0);
    EXPECT_EQ(a.partsNodes.at("l_shoulder"), own);
    EXPECT_TRUE(own->isVisible());
    EXPECT_EQ(elbow->getParent(), own);
    EXPECT_FALSE(first->isVisible());
    EXPECT_FALSE(second->isVisible());
    // A second reset finds the own node in place and changes nothing.
    EXPECT_EQ(a.Resetparts("LeftUpperArm"), 0);
    EXPECT_EQ(a.partsNodes.at("l_shoulder"), own);
    // Comparing the whole list shows that the repeated reset neither added the elbow twice nor
    // left a copy under the own node.
    EXPECT_EQ(Children(own), NodeList{elbow});
}

TEST_F(PartsExchange, ResetOfAJointNeverExchangedIsRefusedAndAllWithNoneIsDone) {
    CastCharacter &a = Cast("sep30");
    const Snapshot before = Take(a);
    // The refusal depends on whether an own node was ever saved for the joint. After an exchange
    // and a reset the saved node remains, so a further reset returns 0; here none was saved, so
    // the answer is -1.
    EXPECT_EQ(a.Resetparts("LeftHand"), -1);
    EXPECT_EQ(a.Resetparts("All"), 0);
    EXPECT_TRUE(Take(a) == before);
}

TEST_F(PartsExchange, RootNamesTheRootNodeAndUnknownNamesNothing) {
    CastCharacter &a = Cast("sep30");
    // "Root" is answered with the character's rootNode, and the case counts: "root" finds nothing.
    EXPECT_EQ(a.getPartsNodesByName("Root"), a.rootNode);
    EXPECT_EQ(a.getPartsNodesByName("l_wrist"), a.partsNodes.at("l_wrist"));
    EXPECT_EQ(a.getPartsNodesByName("root"), nullptr);
    EXPECT_EQ(a.getPartsNodesByName("nothing"), nullptr);
    EXPECT_EQ(a.getPartsNodesByName(nullptr), nullptr);
    // The node belongs to the scene manager, so the test does not release it.
    Node *extra = device_.get()->getSceneManager()->addEmptySceneNode();
    EXPECT_EQ(a.setPartsNodes("extra", extra), 0);
    EXPECT_EQ(a.getPartsNodesByName("extra"), extra);
}

TEST_F(PartsExchange, APropOnAnExchangedJointHangsUnderTheCopyThenUnderTheOwnNode) {
    CastCharacter &a = Cast("sep30");
    // A local object, so it is gone before the fixture's destructor takes down the character it
    // hangs on.
    qorv::Prop prop(argument_);
    ASSERT_EQ(prop.openObj(BoxsmithPart(dir_.path(), "cup", "0.05 0.05 0.05 0 0 0 0 0 0 1 ffffff")
                               .c_str()),
              0);
    Node *own = a.partsNodes.at("l_shoulder");
    // "A" is the name Cast gives by default, and the joint is given by its script word, not its
    // node name.
    ASSERT_EQ(prop.Attach("A", "LeftUpperArm", true, 0, 0, 0, 0, 0, 0, 1), 0);
    EXPECT_EQ(prop.GetNode()->getParent(), own);
    ASSERT_EQ(a.Changeparts("LeftUpperArm", part_.get()), 0);
    // The prop's node is a child of the joint's node, so the swap moves it to the copy along with
    // the elbow, and the reset moves it back the same way.
    EXPECT_EQ(prop.GetNode()->getParent(), a.partsNodes.at("l_shoulder"));
    EXPECT_EQ(prop.GetNode()->getParent(), part_->GetHandedOutNodes().back());
    ASSERT_EQ(a.Resetparts("LeftUpperArm"), 0);
    EXPECT_EQ(prop.GetNode()->getParent(), own);
}

TEST_F(PartsExchange, OneSkinBonesCanBeExchangedAndComeBack) {
    CastCharacter &a = Cast("skin30");
    Node *bone = a.partsNodes.at("l_shoulder");
    ASSERT_NE(bone, nullptr);
    const NodeList children = Children(bone);
    Node *parent = bone->getParent();
    ASSERT_EQ(a.Changeparts("LeftUpperArm", part_.get()), 0);
    Node *copy = a.partsNodes.at("l_shoulder");
    EXPECT_EQ(copy->getParent(), parent);
    EXPECT_EQ(Children(copy), children);
    // The body still animates and draws with a bone's place taken.
    for (int frame = 0; frame < 3; ++frame) {
        // These frames have no expectations of their own: they run the skin's animation and
        // drawing while the table's l_shoulder entry points to a copy that is not a bone.
        a.Animation();
        device_.get()->getSceneManager()->drawAll();
    }
    ASSERT_EQ(a.Resetparts("LeftUpperArm"), 0);
    EXPECT_EQ(a.partsNodes.at("l_shoulder"), bone);
    EXPECT_EQ(bone->getParent(), parent);
    EXPECT_EQ(Children(bone), children);
    EXPECT_TRUE(bone->isVisible());
    device_.get()->getSceneManager()->drawAll();
}

TEST_F(PartsExchange, HeadAlignmentIsTheHeadsWorldBoxMirroredAndTheHeading) {
    CastCharacter &a = Cast("sep30");
    // The 30 is the heading that getHeadAlignment must give back as its seventh value.
    a.Position(0, 0, 0, 0, 30.0f, 0, 1.0f, qorv::E_CHARACTER_LOCATE_POSTURE_STANDING);
    // A head of known place: boxsmith's 0.4 cube (x, z from -0.2 to 0.2, y from 0 to 0.4) at
    // (1, 2, 3) under the scene root.
    irr::scene::ISceneManager *scene = device_.get()->getSceneManager();
    // The null parent puts the node directly under the scene root, so its position is its world
    // position, whatever the character's pose.
    Node *head = scene->addAnimatedMeshSceneNode(other_->GetMeshNode()->getMesh(), nullptr, -1,
                                                 irr::core::vector3df(1, 2, 3));
    a.setPartsNodes("head", head);
    // The 9s mark values not written; none of the expected results equals 9.
    float v[7] = {9, 9, 9, 9, 9, 9, 9};
    a.getHeadAlignment(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
    // The cube at (1, 2, 3) spans x 0.8 to 1.2, y 2 to 2.4 and z 2.8 to 3.2. The low corner comes
    // first, then the high one, each with x negated, so the first x, -0.8, is the greater of the
    // two.
    const float expected[7] = {-0.8f, 2.0f, 2.8f, -1.2f, 2.4f, 3.2f, 30.0f};
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(v[i], expected[i], 1e-5f) << i;

    // Without a head only the heading is written.
    a.partsNodes.erase("head");
    float w[7] = {9, 9, 9, 9, 9, 9, 9};
    a.getHeadAlignment(w[0], w[1], w[2], w[3], w[4], w[5], w[6]);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(w[i], 9.0f) << i;
    EXPECT_NEAR(w[6], 30.0f, 1e-5f);
}

} // namespace
