#include "scene/Drawing.h"

namespace qorv {

Drawing::Drawing(const QorvObjectArgument &argument) : QorvObject(argument) {
    SetQorvObjectClass(E_QORVOBJECT_CLASS_DRAWING);
}

Drawing::~Drawing() = default;

void Drawing::InitSuperCaption() {
    SetAuthor(E_QORVOBJECT_AUTHOR_SYSTEM);
    m_layer = 200000;
}

} // namespace qorv
