// STUB: the head-part casts and the frame's computations that come with the face,
// the walk, the talk and motion capture. Each is replaced, one by one, by its own code.
#include "character/Character.h"
#include "character/Model.h"

namespace qorv {

namespace {

const irr::core::vector3df kZero(0.0f, 0.0f, 0.0f);
const irr::core::vector3df kOne(1.0f, 1.0f, 1.0f);

} // namespace

// STUB: the static head of either version, so that the head parts and the alignment nodes
// have their parent.
void Character::castingHeadOfSeparatesModel30() {
    const auto found = model->meshes.find("head");
    irr::scene::IAnimatedMesh *mesh = found == model->meshes.end() ? nullptr : found->second;
    partsNodes["head"] = sceneManager->addAnimatedMeshSceneNode(mesh, partsNodes["skullbase"], -1,
                                                                kZero, kZero, kOne, true);
}

void Character::castingHeadOfSeparatesModel() {
    castingHeadOfSeparatesModel30();
}

void Character::castingMouthOfSeparatesModel30() {}
void Character::castingEyeOfSeparatesModel30() {}
void Character::castingEyelidOfSeparatesModel30() {}
void Character::castingGeneralHeadPartsOfSeparatesModel30(CSTRING) {}
void Character::castingMouthOfSeparatesModel() {}
void Character::castingEyeOfSeparatesModel() {}
void Character::castingEyelidOfSeparatesModel() {}
void Character::castingGeneralHeadPartsOfSeparatesModel(CSTRING) {}

void Character::calcarm() {}
void Character::calcbody() {}
void Character::calchead() {}
void Character::calcexpression() {}

} // namespace qorv
