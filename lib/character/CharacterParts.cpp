// Body-part exchange: a body part's copy takes the place of a joint's node in the parts-node
// table and in the node tree; the character's own node is kept, hidden, to be put back.
#include <cstring>
#include <map>
#include <vector>

#include "character/Character.h"
#include "character/Parts.h"

namespace qorv {

namespace {

// Script joint words and the node names they stand for, compared case-sensitively. Parts
// exchange at the first fifteen; a prop also attaches to the root, the jaw and the head. "All"
// is the reset's own word and is not a joint.
const struct {
    const CHAR8 *word;
    const CHAR8 *node;
    bool parts;
} kJoints[] = {
    {"LeftThigh", "l_hip", true},
    {"LeftShin", "l_knee", true},
    {"LeftFoot", "l_ankle", true},
    {"RightThigh", "r_hip", true},
    {"RightShin", "r_knee", true},
    {"RightFoot", "r_ankle", true},
    {"Hip", "hip", true},
    {"Chest", "chest", true},
    {"LeftUpperArm", "l_shoulder", true},
    {"LeftLowerArm", "l_elbow", true},
    {"LeftHand", "l_wrist", true},
    {"RightUpperArm", "r_shoulder", true},
    {"RightLowerArm", "r_elbow", true},
    {"RightHand", "r_wrist", true},
    {"Neck", "neck", true},
    {"Root", "Root", false},
    {"Jaw", "jaw", false},
    {"Head", "head", false},
};

// The node name of a joint word; null for another word, or one parts do not exchange at
// unless `attach`.
const CHAR8 *NodeNameOf(const CHAR8 *word, bool attach = false) {
    for (const auto &row : kJoints) {
        if ((row.parts || attach) && std::strcmp(row.word, word) == 0)
            return row.node;
    }
    return nullptr;
}

// The node swap of both directions: `replacement` takes `old`'s parent, children and table
// entry; `old` keeps its own parent and transform and is hidden.
void SwapNode(std::map<CSTRING, irr::scene::ISceneNode *> &table, const CSTRING &name,
              irr::scene::ISceneNode *old, irr::scene::ISceneNode *replacement) {
    // The child list changes while the children move: walk a copy of it.
    std::vector<irr::scene::ISceneNode *> children;
    for (irr::scene::ISceneNode *child : old->getChildren())
        children.push_back(child);
    replacement->setParent(old->getParent());
    for (irr::scene::ISceneNode *child : children)
        child->setParent(replacement);
    old->setVisible(false);
    table[name] = replacement;
    replacement->setVisible(true);
}

} // namespace

std::int32_t Character::setPartsNodes(const CHAR8 *name, irr::scene::ISceneNode *node) {
    if (name != nullptr)
        partsNodes[name] = node;
    return 0;
}

irr::scene::ISceneNode *Character::GetAttachNode(const CHAR8 *joint) const {
    const CHAR8 *node = joint != nullptr ? NodeNameOf(joint, true) : nullptr;
    return node != nullptr ? getPartsNodesByName(node) : nullptr;
}

irr::scene::ISceneNode *Character::getPartsNodesByName(const CHAR8 *name) const {
    if (name == nullptr)
        return nullptr;
    if (std::strcmp(name, "Root") == 0)
        return rootNode;
    const auto found = partsNodes.find(name);
    return found == partsNodes.end() ? nullptr : found->second;
}

std::int32_t Character::setpartsNodesSavedAfterChangeparts(const CHAR8 *name) {
    if (name == nullptr || getpartsNodesSavedAfterChangeparts(name) != nullptr)
        return 0;
    const auto own = partsNodes.find(name);
    if (own != partsNodes.end() && own->second != nullptr)
        partsNodesSavedAfterChangeparts[name] = own->second;
    return 0;
}

irr::scene::ISceneNode *Character::getpartsNodesSavedAfterChangeparts(const CHAR8 *name) const {
    if (name == nullptr)
        return nullptr;
    const auto found = partsNodesSavedAfterChangeparts.find(name);
    return found == partsNodesSavedAfterChangeparts.end() ? nullptr : found->second;
}

std::int32_t Character::Changeparts(const CHAR8 *joint, Parts *part) {
    if (joint == nullptr || part == nullptr)
        return -1;
    const CHAR8 *name = NodeNameOf(joint);
    if (name == nullptr)
        return -1;
    // The copy is taken only once the joint's node is known, so a refusal leaves the body part
    // as it was.
    irr::scene::ISceneNode *old = getPartsNodesByName(name);
    if (old == nullptr)
        return -1;
    irr::scene::ISceneNode *copy = part->getNode();
    if (copy == nullptr)
        return -1;
    setpartsNodesSavedAfterChangeparts(name);
    SwapNode(partsNodes, name, old, copy);
    return 0;
}

std::int32_t Character::Resetparts(const CHAR8 *joint) {
    if (joint == nullptr)
        return -1;
    if (std::strcmp(joint, "All") == 0) {
        // The saved table is ordered by name; joints that lost their node are passed over.
        for (const auto &entry : partsNodesSavedAfterChangeparts) {
            if (entry.second == nullptr)
                continue;
            irr::scene::ISceneNode *old = getPartsNodesByName(entry.first.c_str());
            if (old == nullptr || old == entry.second)
                continue;
            SwapNode(partsNodes, entry.first, old, entry.second);
        }
        return 0;
    }
    const CHAR8 *name = NodeNameOf(joint);
    if (name == nullptr)
        return -1;
    irr::scene::ISceneNode *old = getPartsNodesByName(name);
    irr::scene::ISceneNode *saved = getpartsNodesSavedAfterChangeparts(name);
    if (old == nullptr || saved == nullptr)
        return -1;
    if (old != saved)
        SwapNode(partsNodes, name, old, saved);
    return 0;
}

void Character::getHeadAlignment(float &x1, float &y1, float &z1, float &x2, float &y2, float &z2,
                                 float &heading) {
    const auto head = partsNodes.find("head");
    if (head != partsNodes.end() && head->second != nullptr) {
        irr::scene::ISceneNode *node = head->second;
        node->updateAbsolutePosition();
        const irr::core::aabbox3df box = node->getTransformedBoundingBox();
        // x mirrored into the character's coordinates.
        x1 = -box.MinEdge.X;
        y1 = box.MinEdge.Y;
        z1 = box.MinEdge.Z;
        x2 = -box.MaxEdge.X;
        y2 = box.MaxEdge.Y;
        z2 = box.MaxEdge.Z;
    }
    heading = manData.joints[E_JOINT_ROOT].ry;
}

} // namespace qorv
