#include "scene/Set.h"

namespace qorv {

Set::Set(const QorvObjectArgument &argument) : Prop(argument) {
    SetQorvObjectClass(E_QORVOBJECT_CLASS_SET);
}

Set::~Set() = default;

} // namespace qorv
