#include "scene/Light.h"

namespace qorv {

Light::Light(const QorvObjectArgument &argument) : QorvObject(argument) {
    SetQorvObjectClass(E_QORVOBJECT_CLASS_LIGHT);
}

Light::~Light() = default;

} // namespace qorv
