#pragma once
// The canonical dump of a cast character, for qorv_castdump and the casting tests: its node
// tree with each node's role, parent, visibility, pose and mesh, its node tables and face
// fields, the rest skeleton, the model's parameters, the body measures and the gait state.
#include <ostream>

#include "character/Character.h"

namespace qorvtest {

//! A character whose casting state the tools and tests may read and set.
class CastCharacter : public qorv::Character {
public:
    using qorv::Character::Character;

    using qorv::Character::actions;
    using qorv::Character::baseHeight;
    using qorv::Character::bodyDimensions;
    using qorv::Character::expressionChanging;
    using qorv::Character::expressionPartNodes;
    using qorv::Character::eyeCloseNodes;
    using qorv::Character::eyeOpenNodes;
    using qorv::Character::eyePartName;
    using qorv::Character::eyesPaired;
    using qorv::Character::frameTime;
    using qorv::Character::headAlignmentNodes;
    using qorv::Character::headPartNodes;
    using qorv::Character::manData;
    using qorv::Character::model;
    using qorv::Character::mouthCloseKey;
    using qorv::Character::mouthCloseNode;
    using qorv::Character::mouthOpenKey;
    using qorv::Character::mouthOpenNode;
    using qorv::Character::mouthPartName;
    using qorv::Character::partsNodes;
    using qorv::Character::rootNode;
    using qorv::Character::sceneManager;
    using qorv::Character::skinNode;
    using qorv::Character::skinPivotNodes;
    using qorv::Character::voice;
};

//! Writes the dump of `character` (cast or not) to `out`.
void DumpCast(CastCharacter &character, std::ostream &out);

} // namespace qorvtest
