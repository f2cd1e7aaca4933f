#include "scene/Movie.h"

namespace qorv {

Movie::Movie(const QorvObjectArgument &argument) : QorvObject(argument) {
    SetQorvObjectClass(E_QORVOBJECT_CLASS_MOVIE);
}

Movie::~Movie() = default;

} // namespace qorv
