#include "character/Character.h"

namespace qorv {

Character::Character(const QorvObjectArgument &argument) : QorvObject(argument) {
    SetQorvObjectClass(E_QORVOBJECT_CLASS_CHARACTER);
}

Character::~Character() = default;

} // namespace qorv
