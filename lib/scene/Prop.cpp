#include "scene/Prop.h"

#include "foundation/Log.h"

namespace qorv {

Prop::Prop(const QorvObjectArgument &argument) : QorvObject(argument) {
    SetQorvObjectClass(E_QORVOBJECT_CLASS_PROP);
}

Prop::~Prop() = default;

std::int32_t Prop::openObj(const CHAR8 *fileName) {
    Log(__FILE__, __LINE__)(3, "Prop: models cannot be loaded yet: '%s'",
                            fileName != nullptr ? fileName : "");
    return -1;
}

} // namespace qorv
