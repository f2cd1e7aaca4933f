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

void Prop::getAlignment(float &x1, float &y1, float &z1, float &x2, float &y2, float &z2,
                        float &ry) const {
    x1 = m_alignment[0];
    y1 = m_alignment[1];
    z1 = m_alignment[2];
    x2 = m_alignment[3];
    y2 = m_alignment[4];
    z2 = m_alignment[5];
    ry = m_alignment[6];
}

void Prop::SetAlignment(float x1, float y1, float z1, float x2, float y2, float z2, float ry) {
    const float values[7] = {x1, y1, z1, x2, y2, z2, ry};
    for (int i = 0; i < 7; ++i) {
        m_alignment[i] = values[i];
    }
}

} // namespace qorv
