#pragma once
// TEMPORARY: the set kind (a prop of class 6) for the object registry; the set object replaces
// this file.
#include "scene/Prop.h"

namespace qorv {

class Set : public Prop {
public:
    explicit Set(const QorvObjectArgument &argument);
    ~Set() override;
};

} // namespace qorv
