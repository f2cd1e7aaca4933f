#include "character/Character.h"

namespace qorv {

Character::Character(const QorvObjectArgument &argument) : QorvObject(argument) {
    SetQorvObjectClass(E_QORVOBJECT_CLASS_CHARACTER);
}

Character::~Character() = default;

void Character::getHeadAlignment2(float bottom[3], float side1[3], float side2[3], float front[3],
                                  float back[3], float top[3], float &heading) const {
    float *out[6] = {bottom, side1, side2, front, back, top};
    for (int i = 0; i < 6; ++i) {
        for (int k = 0; k < 3; ++k) {
            out[i][k] = m_headMarkers[i][k];
        }
    }
    heading = m_heading;
}

void Character::SetHeadAlignment(const float markers[6][3], float heading) {
    for (int i = 0; i < 6; ++i) {
        for (int k = 0; k < 3; ++k) {
            m_headMarkers[i][k] = markers[i][k];
        }
    }
    m_heading = heading;
}

} // namespace qorv
