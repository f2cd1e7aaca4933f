/*
 * Writes a cast character as plain text, one line per fact, so that two casts can be compared by
 * their output. Since node pointers mean nothing outside one run, scene nodes first get names from
 * the character's tables. The scene tree is then walked and printed under those names, and the
 * tables, skeleton and body sizes follow. The naming pass has to come first, and the tree walk
 * settles the names of the remaining nodes before the later sections refer to them.
 */
#include "qorv_castdump_format.h"

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <irrlicht.h>

#include "character/Model.h"

namespace qorvtest {

namespace {

// Nine significant digits are enough to tell any two different floats apart, so 0.1f prints as
// 0.100000001 while 1.0f stays 1. The longest such text fits well within the buffer.
std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

std::string Triple(const irr::core::vector3df &v) {
    return Number(v.X) + " " + Number(v.Y) + " " + Number(v.Z);
}

std::string Position(const qorv::JointData &joint) {
    return Number(joint.mx) + " " + Number(joint.my) + " " + Number(joint.mz);
}

// Holds the state of one dump: the names given so far, the nodes already printed and the counter
// for nameless nodes. It keeps references to the character and the stream, so both must outlive
// it.
class Dumper {
public:
    Dumper(CastCharacter &c, std::ostream &out) : c_(c), out_(out) {}

    void Run() {
        NameTables();
        out_ << "cast " << (c_.model ? 1 : 0) << "\n";
        if (c_.model) {
            out_ << "model kind " << c_.model->GetKind() << " version "
                 << c_.model->description.version << " justCast " << c_.model->description.justCast
                 << "\n";
        }
        // The tree comes before the tables because NameOf hands out numbers on first sight;
        // swapping the two could change which node becomes #1.
        Tree();
        Tables();
        Skeleton();
        if (c_.model) {
            for (const auto &entry : c_.model->description.parameters)
                out_ << "parameter " << entry.first << " " << Number(entry.second) << "\n";
        }
        Body();
        out_ << "gait state " << c_.actions.gait.gaitState << " request "
             << c_.actions.gait.gaitRequest << "\n";
    }

private:
    // The first name wins, so a node held by several tables keeps the name from the earliest one
    // in NameTables. Null pointers are dropped here, which keeps them out of the later walk over
    // names_.
    void Name(irr::scene::ISceneNode *node, const std::string &name) {
        if (node && names_.find(node) == names_.end())
            names_[node] = name;
    }

    void NameTables() {
        Name(c_.rootNode, "root");
        Name(c_.skinNode, "skin");
        Name(c_.skinPivotNodes[0], "skinPivot0");
        Name(c_.skinPivotNodes[1], "skinPivot1");
        for (const auto &entry : c_.partsNodes)
            Name(entry.second, entry.first);
        for (int i = 0; i < 7; ++i)
            Name(c_.headAlignmentNodes[i], "alignment" + std::to_string(i));
        Name(c_.mouthCloseNode, "mouthCloseNode");
        Name(c_.mouthOpenNode, "mouthOpenNode");
        for (int i = 0; i < 3; ++i) {
            Name(c_.eyeCloseNodes[i], "eyeCloseNode" + std::to_string(i));
            Name(c_.eyeOpenNodes[i], "eyeOpenNode" + std::to_string(i));
        }
        // The prefixes keep a head part or an expression part apart from a body part with the same
        // key, as partsNodes entries go in without one.
        for (const auto &entry : c_.headPartNodes)
            Name(entry.second, "headPart:" + entry.first);
        for (const auto &expression : c_.expressionPartNodes) {
            for (const auto &entry : expression.second)
                Name(entry.second, "expression:" + expression.first + ":" + entry.first);
        }
    }

    // Gives a name for any pointer, null included, and remembers a new one so that later mentions
    // of the node match. The scene manager's own root is checked first and is never stored, so
    // Tree does not pick it up as a leftover and print the whole scene.
    std::string NameOf(irr::scene::ISceneNode *node) {
        if (!node)
            return "null";
        if (c_.sceneManager && node == c_.sceneManager->getRootSceneNode())
            return "scene";
        const auto found = names_.find(node);
        if (found != names_.end())
            return found->second;
        // Nodes no table holds: the skeleton's joints by their own names, others numbered.
        const std::string own = node->getName();
        // The counter rises before use: the first nameless node is #1, the second #2.
        const std::string name = own.empty() ? "#" + std::to_string(++unnamed_) : "joint:" + own;
        names_[node] = name;
        return name;
    }

    // Tells which mesh a node shows by comparing pointers with the model's own, not by content. A
    // mesh equal in shape but held in another object therefore counts as a copy, as does every
    // mesh when there is no model. The type checks above the cast make it valid.
    std::string MeshOf(irr::scene::ISceneNode *node) {
        if (node->getType() == irr::scene::ESNT_EMPTY)
            return "empty";
        if (node->getType() != irr::scene::ESNT_ANIMATED_MESH)
            return "bone";
        irr::scene::IAnimatedMesh *mesh =
            static_cast<irr::scene::IAnimatedMeshSceneNode *>(node)->getMesh();
        if (!mesh)
            return "mesh none";
        if (c_.model) {
            for (const auto &entry : c_.model->meshes) {
                if (entry.second == mesh)
                    return "mesh part " + entry.first;
            }
            for (const auto &group : c_.model->meshGroups) {
                for (std::size_t i = 0; i < group.second.size(); ++i) {
                    if (group.second[i] == mesh)
                        return "mesh part " + group.first + "[" + std::to_string(i) + "]";
                }
            }
            if (c_.model->skinnedMesh == mesh)
                return "mesh skinned";
        }
        return "mesh copy";
    }

    void Node(irr::scene::ISceneNode *node) {
        // A node already printed ends the walk here, so its subtree is not repeated when Tree
        // reaches it a second time.
        if (!printed_.insert(node).second)
            return;
        const std::string name = NameOf(node);
        // Naming the parent may itself assign a new name, if the parent is in no table and has not
        // been met yet.
        out_ << "node " << name << " parent " << NameOf(node->getParent()) << " visible "
             << (node->isVisible() ? 1 : 0) << " position " << Triple(node->getPosition())
             << " rotation " << Triple(node->getRotation()) << " scale " << Triple(node->getScale())
             << " " << MeshOf(node) << "\n";
        for (irr::scene::ISceneNode *child : node->getChildren())
            Node(child);
    }

    void Tree() {
        if (c_.rootNode)
            Node(c_.rootNode);
        // Nodes of the tables that hang elsewhere (at the scene root for want of a parent).
        std::vector<irr::scene::ISceneNode *> rest;
        for (const auto &entry : names_) {
            if (printed_.count(entry.first) == 0)
                rest.push_back(entry.first);
        }
        // names_ is ordered by address, which can differ between runs; sorting the leftovers by
        // name keeps the output order stable.
        std::map<std::string, irr::scene::ISceneNode *> byName;
        for (irr::scene::ISceneNode *node : rest)
            byName[names_[node]] = node;
        for (const auto &entry : byName) {
            // Checked again because printing an earlier leftover may have covered this one as its
            // descendant.
            if (printed_.count(entry.second) == 0)
                Node(entry.second);
        }
    }

    void Tables() {
        for (const auto &entry : c_.partsNodes)
            out_ << "partsNodes " << entry.first << " " << NameOf(entry.second) << "\n";
        for (int i = 0; i < 7; ++i)
            out_ << "headAlignmentNodes " << i << " " << NameOf(c_.headAlignmentNodes[i]) << "\n";
        out_ << "skinNode " << NameOf(c_.skinNode) << "\n";
        out_ << "skinPivotNodes " << NameOf(c_.skinPivotNodes[0]) << " "
             << NameOf(c_.skinPivotNodes[1]) << "\n";
        for (const auto &entry : c_.headPartNodes)
            out_ << "headPartNodes " << entry.first << " " << NameOf(entry.second) << "\n";
        for (const auto &expression : c_.expressionPartNodes) {
            for (const auto &entry : expression.second) {
                out_ << "expressionPartNodes " << expression.first << " " << entry.first << " "
                     << NameOf(entry.second) << "\n";
            }
        }
        out_ << "mouth " << c_.mouthPartName << " " << c_.mouthCloseKey << " " << c_.mouthOpenKey
             << " " << NameOf(c_.mouthCloseNode) << " " << NameOf(c_.mouthOpenNode) << "\n";
        out_ << "eye " << c_.eyePartName << " paired " << (c_.eyesPaired ? 1 : 0);
        for (int i = 0; i < 3; ++i)
            out_ << " " << NameOf(c_.eyeCloseNodes[i]) << " " << NameOf(c_.eyeOpenNodes[i]);
        out_ << "\n";
        out_ << "expressionChanging " << (c_.expressionChanging ? 1 : 0) << "\n";
    }

    void Skeleton() {
        for (int i = 0; i < qorv::E_JOINT_COUNT; ++i) {
            const qorv::JointData &joint = c_.manData.joints[i];
            out_ << "manData " << i << " " << qorv::ManData::JointName(i) << " " << Position(joint);
            // Only the root joint prints rotation and scale; the other joints show their position
            // alone.
            if (i == qorv::E_JOINT_ROOT) {
                out_ << " rotation " << Number(joint.rx) << " " << Number(joint.ry) << " "
                     << Number(joint.rz) << " scale " << Number(joint.sx) << " " << Number(joint.sy)
                     << " " << Number(joint.sz);
            }
            out_ << "\n";
        }
        for (const auto &entry : c_.manData.named)
            out_ << "manData named " << entry.first << " " << Position(entry.second) << "\n";
    }

    void Body() {
        const qorv::BodyDimensions &b = c_.bodyDimensions;
        // The array order is the output order, and each label is the text the dump prints for that
        // field.
        const std::pair<const char *, float> fields[] = {
            {"sitHipLevel", b.sitHipLevel},       {"sitHipPosition", b.sitHipPosition},
            {"rootLevel", b.rootLevel},           {"initposeHipLevel", b.initposeHipLevel},
            {"lengthFoot", b.lengthFoot},         {"lengthLegUpper", b.lengthLegUpper},
            {"lengthLegLower", b.lengthLegLower}, {"walkStride", b.walkStride},
            {"walkRaise", b.walkRaise},           {"walkUpdown", b.walkUpdown},
            {"walkWaistLevel", b.walkWaistLevel},
        };
        for (const auto &field : fields)
            out_ << "bodyDimensions " << field.first << " " << Number(field.second) << "\n";
    }

    CastCharacter &c_;
    std::ostream &out_;
    std::map<irr::scene::ISceneNode *, std::string> names_;
    std::set<irr::scene::ISceneNode *> printed_;
    int unnamed_ = 0;
};

} // namespace

// Each call starts with a fresh Dumper, so names are rebuilt from the current tables and numbering
// begins at #1 again, also when the same character is dumped after a second cast.
void DumpCast(CastCharacter &character, std::ostream &out) {
    Dumper(character, out).Run();
}

} // namespace qorvtest
