#include "character/Parts.h"

namespace qorv {

Parts::Parts(const QorvObjectArgument &argument) : Prop(argument) {
    SetQorvObjectClass(E_QORVOBJECT_CLASS_PARTS);
}

Parts::~Parts() = default;

} // namespace qorv
