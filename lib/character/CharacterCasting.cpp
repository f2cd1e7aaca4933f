// Casting: the character gets its body from a model, as one skinned mesh or as separate part
// meshes chained into a joint hierarchy; recasting between separates models; taking the body
// out of the scene again; and the per-frame driver.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>

#include "speech/Voice.h"
#include "character/BodyMeasures.h"
#include "character/Character.h"
#include "character/Model.h"
#include "foundation/Log.h"
#include "scene/Prop.h"

namespace qorv {

namespace {

bool IsSeparatesKind(std::int32_t kind) {
    return kind == 0 || kind == 1 || kind == 2;
}

const irr::core::vector3df kZero(0.0f, 0.0f, 0.0f);
const irr::core::vector3df kOne(1.0f, 1.0f, 1.0f);

// The twenty joint words of a skinned body, in the order they are looked up.
const CHAR8 *const kSkinJointWords[] = {
    "hip",      "l_hip",      "l_knee",  "l_ankle",  "l_toe",      "r_hip",   "r_knee",
    "r_ankle",  "r_toe",      "chest",   "l_collar", "l_shoulder", "l_elbow", "l_wrist",
    "r_collar", "r_shoulder", "r_elbow", "r_wrist",  "neck",       "head"};

struct ChainLink {
    const CHAR8 *joint;
    const CHAR8 *parent;
};

// The pivot chain of a skinned body: each parent comes before its children, and the neck and
// head come right after the chest.
const ChainLink kSkinChain[] = {
    {"l_hip", "hip"},          {"l_knee", "l_hip"},        {"l_ankle", "l_knee"},
    {"r_hip", "hip"},          {"r_knee", "r_hip"},        {"r_ankle", "r_knee"},
    {"chest", "hip"},          {"neck", "chest"},          {"head", "neck"},
    {"l_collar", "chest"},     {"l_shoulder", "l_collar"}, {"l_elbow", "l_shoulder"},
    {"l_wrist", "l_elbow"},    {"r_collar", "chest"},      {"r_shoulder", "r_collar"},
    {"r_elbow", "r_shoulder"}, {"r_wrist", "r_elbow"},
};

struct BodyNode {
    const CHAR8 *name;
    const CHAR8 *parent; //!< null: the root node
    bool mesh;           //!< false: made without a mesh whatever the model holds
};

// The nodes of a separates body, in the order they are made ("skullbase" is an empty node).
const BodyNode kBodyNodes[] = {
    {"hip", nullptr, true},          {"l_hip", "hip", true},
    {"l_knee", "l_hip", true},       {"l_ankle", "l_knee", true},
    {"r_hip", "hip", true},          {"r_knee", "r_hip", true},
    {"r_ankle", "r_knee", true},     {"chest", "hip", true},
    {"l_collar", "chest", false},    {"l_shoulder", "l_collar", true},
    {"l_elbow", "l_shoulder", true}, {"l_wrist", "l_elbow", true},
    {"r_collar", "chest", false},    {"r_shoulder", "r_collar", true},
    {"r_elbow", "r_shoulder", true}, {"r_wrist", "r_elbow", true},
    {"neck", "chest", true},
};

irr::core::vector3df PositionOf(const JointData &joint) {
    return irr::core::vector3df(joint.mx, joint.my, joint.mz);
}

void SetPosition(JointData &joint, const irr::core::vector3df &position) {
    joint.mx = position.X;
    joint.my = position.Y;
    joint.mz = position.Z;
}

} // namespace

void Character::casting(Model *newModel) {
    if (model && !newModel) {
        const CHAR8 *name = model->GetNameC();
        Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_CHARACTER, 1),
                                Log::GetMessageString(E_VYN_CLASS_CHARACTER, 1),
                                name && *name ? name : "NULL");
        return;
    }
    if (model) {
        // Only a separates body takes another separates model; the place, the voice and the
        // gait stay as they are.
        if (!sceneManager || !IsSeparatesKind(model->GetKind()) ||
            !IsSeparatesKind(newModel->GetKind()))
            return;
        const JointData root = manData.joints[E_JOINT_ROOT];
        const irr::core::vector3df scale = rootNode ? rootNode->getScale() : kOne;
        removeBody();
        clearBodyTables();
        model = newModel;
        castingSeparatesModel();
        readFrameParameters();
        // The new skeleton writes its own hip record into the root: the place is kept.
        manData.joints[E_JOINT_ROOT] = root;
        if (rootNode)
            rootNode->setScale(scale);
        return;
    }
    model = newModel;
    if (model) {
        // A character made without a device has no scene to build a body in.
        const std::int32_t kind = sceneManager ? model->GetKind() : -1;
        if (IsSeparatesKind(kind))
            castingSeparatesModel();
        else if (kind == 4)
            castingOneSkinModel();
        model->description.justCast = 1;
    }
    readFrameParameters();
    actions.gait.gaitState = 3;
    if (model && voice && !model->description.defaultVoice.empty()) {
        // The model's voice with the voice's own adjustments, not the type's.
        VoiceRequest request;
        request.voiceType = model->description.defaultVoice.c_str();
        request.adjustLevel = Voice::kAdjustLevel;
        request.adjustLowPass = Voice::kAdjustLowPass;
        voice->SetVoice(request);
    }
    Position(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, E_CHARACTER_LOCATE_POSTURE_STANDING);
}

namespace {

bool IsFiniteJoint(const JointData &j) {
    const float values[] = {j.rx, j.ry, j.rz,  j.mx,  j.my,  j.mz, j.sx,
                            j.sy, j.sz, j.q.X, j.q.Y, j.q.Z, j.q.W};
    for (float v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

} // namespace

void Character::Animation() {
    if (voice)
        voice->Polling();
    if (!model)
        return;
    // A frame whose sums or scales take a joint past a float leaves that joint as the last
    // frame left it, so that no infinity or NaN reaches the nodes.
    JointData last[E_JOINT_COUNT];
    std::copy(std::begin(manData.joints), std::end(manData.joints), std::begin(last));
    animateFrame();
    for (std::int32_t j = 0; j < E_JOINT_COUNT; ++j)
        if (!IsFiniteJoint(manData.joints[j]))
            manData.joints[j] = last[j];
}

void Character::animateFrame() {
    frameTime = GetVrate();
    calctalk();
    calcarm();
    calcbody();
    calchead();
    calcwalk();
    calcpose();
    calcaction();
    calcbyebye();
    calcmocap();
    calcexpression();
    composemove();
}

irr::scene::IAnimatedMeshSceneNode *Character::addPartNode(const CSTRING &name,
                                                           irr::scene::IAnimatedMesh *mesh,
                                                           const CSTRING &parent) {
    irr::scene::IAnimatedMeshSceneNode *node = sceneManager->addAnimatedMeshSceneNode(
        mesh, partsNodes[parent], -1, kZero, kZero, kOne, true);
    partsNodes[name] = node;
    return node;
}

// The head parts of a 3.0 model, separates or one skin alike: head, mouth, eyes, eyelids,
// eyebrows, then every other mesh but the body under the head.
void Character::castingHeadPartsOfModel30() {
    castingHeadOfSeparatesModel30();
    castingMouthOfSeparatesModel30();
    castingEyeOfSeparatesModel30();
    castingEyelidOfSeparatesModel30();
    castingGeneralHeadPartsOfSeparatesModel30("eyebrow");
    for (const auto &entry : model->meshes) {
        if (entry.first != "body" && entry.second && partsNodes.count(entry.first) == 0)
            addPartNode(entry.first, entry.second, "head");
    }
}

void Character::addHeadAlignmentNodes() {
    irr::scene::ISceneNode *head = partsNodes["head"];
    for (irr::scene::ISceneNode *&node : headAlignmentNodes)
        node = sceneManager->addEmptySceneNode(head, -1);
}

void Character::castingSeparatesModel() {
    rootNode = sceneManager->addEmptySceneNode(nullptr, -1);
    const auto meshOf = [&](const CSTRING &part) -> irr::scene::IAnimatedMesh * {
        const auto found = model->meshes.find(part);
        return found == model->meshes.end() ? nullptr : found->second;
    };
    for (const BodyNode &row : kBodyNodes) {
        irr::scene::IAnimatedMesh *mesh = row.mesh ? meshOf(row.name) : nullptr;
        if (row.parent) {
            addPartNode(row.name, mesh, row.parent);
        } else {
            partsNodes[row.name] = sceneManager->addAnimatedMeshSceneNode(mesh, rootNode, -1, kZero,
                                                                          kZero, kOne, true);
        }
    }
    partsNodes["skullbase"] = sceneManager->addEmptySceneNode(partsNodes["neck"], -1);

    const std::int32_t version = model->description.version;
    if (version == 3) {
        castingHeadPartsOfModel30();
    } else if (version >= 0 && version <= 2) {
        castingHeadOfSeparatesModel();
        castingMouthOfSeparatesModel();
        castingEyeOfSeparatesModel();
        castingEyelidOfSeparatesModel();
        castingGeneralHeadPartsOfSeparatesModel("eyebrow");
        castingGeneralHeadPartsOfSeparatesModel("ear");
        for (const CHAR8 *part : {"jaw", "nose", "hair"})
            addPartNode(part, meshOf(part), "head");
    }
    addHeadAlignmentNodes();

    for (const auto &entry : partsNodes) {
        if (entry.second)
            entry.second->setMaterialFlag(irr::video::EMF_NORMALIZE_NORMALS, true);
    }
    if (model->transparentAlphaChannel) {
        for (const auto &entry : partsNodes) {
            if (!entry.second)
                continue;
            entry.second->setMaterialType(irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL_REF);
            entry.second->setMaterialFlag(irr::video::EMF_LIGHTING, false);
        }
    }
    castingSeparatesSkeleton();
}

void Character::castingOneSkinModel() {
    rootNode = sceneManager->addEmptySceneNode(nullptr, -1);
    const auto body = model->meshes.find("body");
    irr::scene::IAnimatedMesh *bodyMesh = body == model->meshes.end() ? nullptr : body->second;
    // A model without a loaded body still casts: an empty body node, no joints, zero measures.
    if (bodyMesh)
        bodyMesh->setMaterialFlag(irr::video::EMF_LIGHTING, true);
    skinNode = sceneManager->addAnimatedMeshSceneNode(
        bodyMesh, rootNode, -1, kZero, irr::core::vector3df(0.0f, 180.0f, 0.0f), kOne, true);
    skinNode->setJointMode(irr::scene::EJUOR_CONTROL);
    for (const CHAR8 *word : kSkinJointWords) {
        const CSTRING &jointName = model->nodeNames[word];
        partsNodes[word] = jointName.empty() ? nullptr : skinNode->getJointNode(jointName.c_str());
    }

    measureOneSkinPivots();

    skinPivotNodes[0] = sceneManager->addEmptySceneNode(rootNode, -1);
    skinPivotNodes[1] = sceneManager->addEmptySceneNode(skinPivotNodes[0], -1);
    partsNodes["skullbase"] = sceneManager->addEmptySceneNode(skinPivotNodes[1], -1);

    castingHeadPartsOfModel30();
    addHeadAlignmentNodes();

    skinNode->setMaterialFlag(irr::video::EMF_NORMALIZE_NORMALS, true);
    for (const auto &entry : partsNodes) {
        if (entry.second)
            entry.second->setMaterialFlag(irr::video::EMF_NORMALIZE_NORMALS, true);
    }
}

void Character::measureOneSkinPivots() {
    // Pivots measured from the skeleton as the mesh file stores it, the left toe at height 0.
    std::map<CSTRING, JointData> &pivots = model->description.pivots;
    JointData &hip = pivots["hip"];
    if (partsNodes["hip"]) {
        float y = 0.0f;
        for (const CHAR8 *word : {"l_hip", "l_knee", "l_ankle", "l_toe"}) {
            if (irr::scene::ISceneNode *node = partsNodes[word])
                y -= node->getPosition().Y;
        }
        hip.my = y;
        hip.mx = 0.0f;
        hip.mz = 0.0f;
    } else {
        SetPosition(hip, kZero);
    }
    for (const ChainLink &link : kSkinChain) {
        irr::scene::ISceneNode *node = partsNodes[link.joint];
        const irr::core::vector3df offset = node ? node->getPosition() : kZero;
        const irr::core::vector3df parent = PositionOf(pivots[link.parent]);
        SetPosition(pivots[link.joint], parent + offset);
    }
    manData.joints[E_JOINT_ROOT] = pivots["hip"];
    MeasureBody(model->description);
    SetPosition(manData.joints[E_JOINT_CHEST],
                PositionOf(pivots["chest"]) - PositionOf(pivots["hip"]));
    SetPosition(manData.joints[E_JOINT_NECK],
                PositionOf(pivots["neck"]) - PositionOf(pivots["chest"]));
    SetPosition(manData.joints[E_JOINT_HEAD],
                PositionOf(pivots["head"]) - PositionOf(pivots["neck"]) +
                    PositionOf(model->description.translates["head"]));
    SetPosition(manData.named["l_eye"], PositionOf(pivots["l_eye"]));
    SetPosition(manData.named["r_eye"], PositionOf(pivots["r_eye"]));
}

void Character::removeBody() {
    if (!rootNode)
        return;
    // Exchanged parts and props keep pointers into the body: they let go before it goes.
    Resetparts("All");
    Prop::DetachAllUnder(rootNode);
    // Nodes a cast hung at the scene root for want of a parent go with the body.
    irr::scene::ISceneNode *sceneRoot = sceneManager ? sceneManager->getRootSceneNode() : nullptr;
    std::set<irr::scene::ISceneNode *> strays;
    const auto collect = [&](irr::scene::ISceneNode *node) {
        if (node && node != rootNode && node->getParent() == sceneRoot)
            strays.insert(node);
    };
    for (const auto &entry : partsNodes)
        collect(entry.second);
    for (irr::scene::ISceneNode *node : headAlignmentNodes)
        collect(node);
    for (irr::scene::ISceneNode *node : strays) {
        Prop::DetachAllUnder(node);
        node->remove();
    }
    Remove();
    rootNode->remove();
    rootNode = nullptr;
}

void Character::clearBodyTables() {
    partsNodes.clear();
    // The own nodes saved by an exchange went with the body.
    partsNodesSavedAfterChangeparts.clear();
    headPartNodes.clear();
    expressionPartNodes.clear();
    skinNode = nullptr;
    skinPivotNodes[0] = skinPivotNodes[1] = nullptr;
    for (irr::scene::ISceneNode *&node : headAlignmentNodes)
        node = nullptr;
    mouthPartName.clear();
    mouthCloseKey.clear();
    mouthOpenKey.clear();
    mouthCloseNode = mouthOpenNode = nullptr;
    eyePartName.clear();
    eyeCloseKey.clear();
    eyeOpenKey.clear();
    for (int i = 0; i < 3; ++i)
        eyeCloseNodes[i] = eyeOpenNodes[i] = nullptr;
    eyesPaired = false;
    expressionChanging = false;
}

} // namespace qorv
