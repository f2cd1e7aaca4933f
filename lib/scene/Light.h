#pragma once
// TEMPORARY: the light kind with only what the object registry calls; the light object replaces
// this file.
#include "scene/QorvObject.h"

namespace qorv {

class Light : public QorvObject {
public:
    //! A light of class 7; it lights nothing yet.
    explicit Light(const QorvObjectArgument &argument);
    ~Light() override;
};

} // namespace qorv
