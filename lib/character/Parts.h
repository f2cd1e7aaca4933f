#pragma once
// TEMPORARY: the body-part kind (a prop of class 10) for the object registry; the body-part
// object replaces this file.
#include "scene/Prop.h"

namespace qorv {

class Parts : public Prop {
public:
    explicit Parts(const QorvObjectArgument &argument);
    ~Parts() override;
};

} // namespace qorv
