// The head parts of a cast character: head and mouth, eye and eyelid, then the eyebrows and
// ears. Each part is static (one plain node, or a left and a right one) or ready for the face's
// morphing: a visible node and hidden working copies, each showing a private copy of a neutral
// shape, and one hidden node per expression that shows the model's own target mesh.
#include <utility>

#include "character/Character.h"
#include "character/FaceShapes.h"
#include "character/Model.h"
#include "foundation/Log.h"

namespace qorv {

namespace {

const irr::core::vector3df kZero(0.0f, 0.0f, 0.0f);
const irr::core::vector3df kOne(1.0f, 1.0f, 1.0f);
// Morphing head and mouth nodes of version 3.0 are turned half about y.
const irr::core::vector3df kTurn(0.0f, 180.0f, 0.0f);
const int kDebug = 5;

// What a cast does with a part: nothing, a static node, look at the animation type, morph.
enum CastStep { kNothing, kStatic, kByType, kMorph };

// Kinds of part the tables below distinguish.
enum PartKind { kHead30, kHead1x, kEye30, kEye1x, kGeneral, kKindCount };

struct ModeRow {
    const CHAR8 *word;
    CastStep steps[kKindCount];
};

// The facial expression mode word: what each kind of part does with it. Any other word casts
// nothing.
const ModeRow kModes[] = {
    {"", {kStatic, kStatic, kStatic, kStatic, kStatic}},
    {"none", {kStatic, kNothing, kNothing, kNothing, kNothing}},
    {"onin", {kNothing, kStatic, kNothing, kStatic, kStatic}},
    {"expression", {kByType, kByType, kByType, kByType, kByType}},
    {"expression_onin", {kNothing, kByType, kNothing, kByType, kByType}},
};

// The animation type word, for a mode that asks for it. Any other word casts nothing.
const ModeRow kTypes[] = {
    {"none", {kStatic, kStatic, kStatic, kStatic, kStatic}},
    {"morph", {kMorph, kNothing, kMorph, kMorph, kMorph}},
    {"morph_mouth", {kNothing, kMorph, kNothing, kNothing, kNothing}},
    {"switch", {kNothing, kNothing, kMorph, kMorph, kNothing}},
};

CastStep Lookup(const ModeRow *rows, std::size_t count, const CSTRING &word, PartKind kind) {
    for (std::size_t i = 0; i < count; ++i) {
        if (word == rows[i].word)
            return rows[i].steps[kind];
    }
    return kNothing;
}

CSTRING TypeWord(const ModelDescription &description, const CSTRING &key) {
    const auto found = description.animationTypes.find(key);
    return found == description.animationTypes.end() ? CSTRING() : found->second;
}

// The step for a part: its mode, then (when the mode says so) its animation type.
CastStep StepFor(const ModelDescription &description, const CSTRING &part, PartKind kind,
                 bool v30) {
    const CastStep step =
        Lookup(kModes, sizeof kModes / sizeof kModes[0], description.faceAnimation, kind);
    if (step != kByType)
        return step;
    const CSTRING key = (v30 ? "animation_type_" : "type_") + part;
    // A version 3.0 eye also counts as "none" under the plural key (animation_type_eyes).
    if (kind == kEye30 && TypeWord(description, key + "s") == "none")
        return kStatic;
    return Lookup(kTypes, sizeof kTypes / sizeof kTypes[0], TypeWord(description, key), kind);
}

irr::scene::IAnimatedMesh *FindMesh(const Model &model, const CSTRING &name, bool *present) {
    const auto found = model.meshes.find(name);
    if (present)
        *present = found != model.meshes.end();
    return found == model.meshes.end() ? nullptr : found->second;
}

const VECTOR<irr::scene::IAnimatedMesh *> *FindGroup(const Model &model, const CSTRING &name) {
    const auto found = model.meshGroups.find(name);
    return found == model.meshGroups.end() ? nullptr : &found->second;
}

// The morph target index of a row's column: 0 for a row the description does not give, -1 for
// a column the row does not give.
std::int32_t Column(const ModelDescription &description, const CHAR8 *key, const CSTRING &column) {
    const auto row = description.expressions.find(key);
    if (row == description.expressions.end())
        return 0;
    const auto cell = row->second.find(column);
    return cell == row->second.end() ? -1 : cell->second;
}

// The group's mesh at `index`; null for an index outside the group or a file that did not load.
irr::scene::IAnimatedMesh *Target(const VECTOR<irr::scene::IAnimatedMesh *> *group,
                                  std::int32_t index) {
    if (!group || index < 0 || static_cast<std::size_t>(index) >= group->size())
        return nullptr;
    return (*group)[static_cast<std::size_t>(index)];
}

// One side of a morphing part: its group and its neutral shapes by column. The face walks all
// of them in step, so they must all be usable variants of one mesh.
struct ShapeSet {
    irr::scene::IAnimatedMesh *neutral[2] = {};
    const CHAR8 *columns[2] = {};
    int count = 0;

    void Add(const ModelDescription &description, const VECTOR<irr::scene::IAnimatedMesh *> *g,
             const CHAR8 *column) {
        columns[count] = column;
        neutral[count] = Target(g, Column(description, Character::EXPRESSION_TYPE_KEYS[0], column));
        ++count;
    }

    bool Fits() const {
        for (int i = 0; i < count; ++i) {
            if (!FaceShapes::Usable(neutral[i]) || !FaceShapes::Agree(neutral[i], neutral[0]))
                return false;
        }
        return true;
    }

    // The target of column `c` for an expression; the neutral shape when the row's target
    // cannot be walked with the others.
    irr::scene::IAnimatedMesh *RowTarget(const ModelDescription &description,
                                         const VECTOR<irr::scene::IAnimatedMesh *> *g,
                                         const CHAR8 *key, int c) const {
        irr::scene::IAnimatedMesh *target = Target(g, Column(description, key, columns[c]));
        if (FaceShapes::Usable(target) && FaceShapes::Agree(target, neutral[0]))
            return target;
        return neutral[c];
    }
};

void LogStaticFallback(const Model &model, const CSTRING &part) {
    const CHAR8 *name = model.GetNameC();
    Log(__FILE__, __LINE__)(kDebug,
                            "Character: the part %s of model %s cannot morph (a morph target is "
                            "missing, or its shapes differ); it is cast static.",
                            part.c_str(), name && *name ? name : "NULL");
}

} // namespace

irr::scene::IAnimatedMeshSceneNode *Character::headPartNode(irr::scene::IAnimatedMesh *mesh,
                                                            const CSTRING &parent,
                                                            const irr::core::vector3df &rotation,
                                                            bool visible) {
    irr::scene::IAnimatedMeshSceneNode *node = sceneManager->addAnimatedMeshSceneNode(
        mesh, partsNodes[parent], -1, kZero, rotation, kOne, true);
    if (node && !visible)
        node->setVisible(false);
    return node;
}

irr::scene::IAnimatedMeshSceneNode *Character::headPartClone(irr::scene::IAnimatedMesh *mesh,
                                                             const CSTRING &parent,
                                                             const irr::core::vector3df &rotation,
                                                             bool visible) {
    irr::scene::IAnimatedMesh *copy = CloneAnimatedMesh(mesh);
    irr::scene::IAnimatedMeshSceneNode *node = headPartNode(copy, parent, rotation, visible);
    // The node holds the copy now.
    if (copy)
        copy->drop();
    return node;
}

// ---- Head and mouth ----

void Character::castingHeadOfSeparatesModel30() {
    castingHeadAndMouthOfSeparatesModel30("head", "skullbase");
}

void Character::castingMouthOfSeparatesModel30() {
    castingHeadAndMouthOfSeparatesModel30("mouth", "head");
}

void Character::castingHeadOfSeparatesModel() {
    castingHeadAndMouthOfSeparatesModel("head", "skullbase");
}

void Character::castingMouthOfSeparatesModel() {
    castingHeadAndMouthOfSeparatesModel("mouth", "head");
}

void Character::castingHeadAndMouthOfSeparatesModel30(CSTRING part, CSTRING parent) {
    castHeadOrMouth(part, parent, true);
}

void Character::castingHeadAndMouthOfSeparatesModel(CSTRING part, CSTRING parent) {
    castHeadOrMouth(part, parent, false);
}

void Character::castHeadOrMouth(const CSTRING &part, const CSTRING &parent, bool v30) {
    if (!model || !sceneManager)
        return;
    const ModelDescription &description = model->description;
    const CastStep step = StepFor(description, part, v30 ? kHead30 : kHead1x, v30);
    if (step == kStatic) {
        partsNodes[part] = headPartNode(FindMesh(*model, part, nullptr), parent, kZero, true);
        return;
    }
    if (step != kMorph)
        return;
    const auto *closedGroup = FindGroup(*model, v30 ? part : part + "C");
    const auto *openGroup = FindGroup(*model, v30 ? part : part + "O");
    ShapeSet shapes;
    shapes.Add(description, closedGroup, "mouth_close");
    shapes.Add(description, openGroup, "mouth_open");
    const irr::core::vector3df rotation = v30 ? kTurn : kZero;
    if (!shapes.Fits()) {
        // The group's first mesh, turned as its morphing nodes would be: its files are drawn
        // for that turn.
        LogStaticFallback(*model, part);
        partsNodes[part] = headPartNode(Target(closedGroup, 0), parent, rotation, true);
        return;
    }
    irr::scene::IAnimatedMesh *closed = shapes.neutral[0];
    irr::scene::IAnimatedMesh *open = shapes.neutral[1];
    mouthPartName = part;
    mouthCloseKey = part + "C";
    mouthOpenKey = part + "O";
    partsNodes[part] = headPartClone(closed, parent, rotation, true);
    mouthCloseNode = headPartClone(closed, parent, rotation, false);
    mouthOpenNode = headPartClone(open, parent, rotation, false);
    headPartNodes[mouthCloseKey] = headPartClone(closed, parent, rotation, false);
    headPartNodes[mouthOpenKey] = headPartClone(open, parent, rotation, false);
    const VECTOR<irr::scene::IAnimatedMesh *> *groups[2] = {closedGroup, openGroup};
    for (int c = 0; c < 2; ++c) {
        for (const CHAR8 *key : EXPRESSION_TYPE_KEYS) {
            expressionPartNodes[key][shapes.columns[c]] = headPartNode(
                shapes.RowTarget(description, groups[c], key, c), parent, rotation, false);
        }
    }
}

// ---- Eye and eyelid ----

void Character::castingEyeOfSeparatesModel30() {
    castingEyeAndEyelidOfSeparatesModel30("eye");
}

void Character::castingEyelidOfSeparatesModel30() {
    castingEyeAndEyelidOfSeparatesModel30("eyelid");
}

void Character::castingEyeOfSeparatesModel() {
    castingEyeAndEyelidOfSeparatesModel("eye");
}

void Character::castingEyelidOfSeparatesModel() {
    castingEyeAndEyelidOfSeparatesModel("eyelid");
}

void Character::castingEyeAndEyelidOfSeparatesModel30(CSTRING part) {
    castEyeOrEyelid(part, true);
}

void Character::castingEyeAndEyelidOfSeparatesModel(CSTRING part) {
    castEyeOrEyelid(part, false);
}

void Character::castEyeOrEyelid(const CSTRING &part, bool v30) {
    if (!model || !sceneManager)
        return;
    const CastStep step = StepFor(model->description, part, v30 ? kEye30 : kEye1x, v30);
    if (step == kStatic)
        castStaticEyes(part, v30);
    else if (step == kMorph)
        castMorphEyes(part, v30);
}

void Character::storeEyePair(const CSTRING &part, bool v30, irr::scene::ISceneNode *left,
                             irr::scene::ISceneNode *right) {
    partsNodes[v30 ? "l_" + part : part + "L"] = left;
    partsNodes[v30 ? "r_" + part : part + "R"] = right;
    // A pair of the older files is found under the newer names too, by the node application
    // and the face; the nodes are the same.
    if (!v30) {
        partsNodes["l_" + part] = left;
        partsNodes["r_" + part] = right;
    }
}

void Character::castStaticEyes(const CSTRING &part, bool v30) {
    bool single = false, hasLeft = false, hasRight = false;
    irr::scene::IAnimatedMesh *mesh = FindMesh(*model, part, &single);
    irr::scene::IAnimatedMesh *leftMesh =
        FindMesh(*model, v30 ? "l_" + part : part + "L", &hasLeft);
    irr::scene::IAnimatedMesh *rightMesh =
        FindMesh(*model, v30 ? "r_" + part : part + "R", &hasRight);
    if (!single && hasLeft && hasRight) {
        eyesPaired = true;
        irr::scene::ISceneNode *l = headPartNode(leftMesh, "head", kZero, true);
        storeEyePair(part, v30, l, headPartNode(rightMesh, "head", kZero, true));
    } else {
        eyesPaired = false;
        partsNodes[part] = headPartNode(single ? mesh : nullptr, "head", kZero, true);
    }
}

void Character::castMorphEyes(const CSTRING &part, bool v30) {
    const ModelDescription &description = model->description;
    const auto *group = FindGroup(*model, part);
    const auto *leftGroup = FindGroup(*model, v30 ? "l_" + part : part + "L");
    const auto *rightGroup = FindGroup(*model, v30 ? "r_" + part : part + "R");
    const bool paired = !group && leftGroup && rightGroup;
    if (!group && !paired)
        return;
    ShapeSet sides[2];
    const VECTOR<irr::scene::IAnimatedMesh *> *groups[2] = {paired ? leftGroup : group, rightGroup};
    const int sideCount = paired ? 2 : 1;
    bool fits = true;
    for (int s = 0; s < sideCount; ++s) {
        sides[s].Add(description, groups[s], "eye_close");
        sides[s].Add(description, groups[s], "eye_open");
        fits = fits && sides[s].Fits();
    }
    eyesPaired = paired;
    if (!fits) {
        LogStaticFallback(*model, part);
        if (paired) {
            irr::scene::ISceneNode *l = headPartNode(Target(leftGroup, 0), "head", kZero, true);
            storeEyePair(part, v30, l, headPartNode(Target(rightGroup, 0), "head", kZero, true));
        } else {
            partsNodes[part] = headPartNode(Target(group, 0), "head", kZero, true);
        }
        return;
    }
    eyePartName = part;
    eyeCloseKey = part + "C";
    eyeOpenKey = part + "O";
    irr::scene::IAnimatedMesh *const neutral[2][2] = {{sides[0].neutral[0], sides[0].neutral[1]},
                                                      {sides[1].neutral[0], sides[1].neutral[1]}};
    cloneEyeNodes(part, v30, paired, neutral);
    const CSTRING letters[2] = {paired ? "L" : "", "R"};
    const CHAR8 *suffixes[2] = {"_close", "_open"};
    for (int c = 0; c < 2; ++c) {
        for (const CHAR8 *key : EXPRESSION_TYPE_KEYS) {
            for (int s = 0; s < sideCount; ++s) {
                expressionPartNodes[key][part + letters[s] + suffixes[c]] = headPartNode(
                    sides[s].RowTarget(description, groups[s], key, c), "head", kZero, false);
            }
        }
    }
}

void Character::cloneEyeNodes(const CSTRING &part, bool v30, bool paired,
                              irr::scene::IAnimatedMesh *const (&neutral)[2][2]) {
    // Single part: slot 0 and no side letter; a pair: slots 1 and 2, letters L and R.
    const int sideCount = paired ? 2 : 1;
    const int firstSlot = paired ? 1 : 0;
    const CSTRING letters[2] = {paired ? "L" : "", "R"};
    irr::scene::ISceneNode *visible[2] = {};
    for (int s = 0; s < sideCount; ++s)
        visible[s] = headPartClone(neutral[s][1], "head", kZero, true);
    if (paired)
        storeEyePair(part, v30, visible[0], visible[1]);
    else
        partsNodes[part] = visible[0];
    for (int s = 0; s < sideCount; ++s)
        eyeCloseNodes[firstSlot + s] = headPartClone(neutral[s][0], "head", kZero, false);
    for (int s = 0; s < sideCount; ++s)
        eyeOpenNodes[firstSlot + s] = headPartClone(neutral[s][1], "head", kZero, false);
    for (int s = 0; s < sideCount; ++s)
        headPartNodes[part + letters[s] + "C"] = headPartClone(neutral[s][0], "head", kZero, false);
    for (int s = 0; s < sideCount; ++s)
        headPartNodes[part + letters[s] + "O"] = headPartClone(neutral[s][1], "head", kZero, false);
}

// ---- Eyebrows and ears ----

void Character::castingGeneralHeadPartsOfSeparatesModel30(CSTRING part) {
    castGeneralHeadPart(part, true);
}

void Character::castingGeneralHeadPartsOfSeparatesModel(CSTRING part) {
    castGeneralHeadPart(part, false);
}

void Character::castGeneralHeadPart(const CSTRING &part, bool v30) {
    if (!model || !sceneManager)
        return;
    const ModelDescription &description = model->description;
    const CastStep step = StepFor(description, part, kGeneral, v30);
    const CSTRING names[2] = {v30 ? "l_" + part : part + "L", v30 ? "r_" + part : part + "R"};
    if (step == kStatic) {
        bool single = false, hasLeft = false, hasRight = false;
        irr::scene::IAnimatedMesh *mesh = FindMesh(*model, part, &single);
        irr::scene::IAnimatedMesh *leftMesh = FindMesh(*model, names[0], &hasLeft);
        irr::scene::IAnimatedMesh *rightMesh = FindMesh(*model, names[1], &hasRight);
        if (!single && hasLeft && hasRight) {
            partsNodes[names[0]] = headPartNode(leftMesh, "head", kZero, true);
            partsNodes[names[1]] = headPartNode(rightMesh, "head", kZero, true);
        } else {
            partsNodes[part] = headPartNode(single ? mesh : nullptr, "head", kZero, true);
        }
        return;
    }
    if (step != kMorph)
        return;
    const auto *group = FindGroup(*model, part);
    const auto *leftGroup = FindGroup(*model, names[0]);
    const auto *rightGroup = FindGroup(*model, names[1]);
    const bool paired = !group && leftGroup && rightGroup;
    if (!group && !paired)
        return;
    const VECTOR<irr::scene::IAnimatedMesh *> *groups[2] = {paired ? leftGroup : group, rightGroup};
    const CSTRING sideNames[2] = {paired ? names[0] : part, names[1]};
    const int sideCount = paired ? 2 : 1;
    ShapeSet sides[2];
    bool fits = true;
    for (int s = 0; s < sideCount; ++s) {
        sides[s].Add(description, groups[s], part.c_str());
        fits = fits && sides[s].Fits();
    }
    if (!fits) {
        LogStaticFallback(*model, part);
        for (int s = 0; s < sideCount; ++s)
            partsNodes[sideNames[s]] = headPartNode(Target(groups[s], 0), "head", kZero, true);
        return;
    }
    for (int s = 0; s < sideCount; ++s)
        partsNodes[sideNames[s]] = headPartClone(sides[s].neutral[0], "head", kZero, true);
    for (int s = 0; s < sideCount; ++s)
        headPartNodes[sideNames[s]] = headPartClone(sides[s].neutral[0], "head", kZero, false);
    for (const CHAR8 *key : EXPRESSION_TYPE_KEYS) {
        for (int s = 0; s < sideCount; ++s) {
            expressionPartNodes[key][sideNames[s]] = headPartNode(
                sides[s].RowTarget(description, groups[s], key, 0), "head", kZero, false);
        }
    }
}

} // namespace qorv
