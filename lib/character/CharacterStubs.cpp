// STUB: the head-part casts and the frame's computations that come with the face,
// the walk, the talk and motion capture. Each is replaced, one by one, by its own code.
#include "character/Character.h"

namespace qorv {

void Character::calcarm() {}
void Character::calcbody() {}
void Character::calchead() {}

} // namespace qorv
