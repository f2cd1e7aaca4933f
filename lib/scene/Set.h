#pragma once
// qorv::Set: the backdrop model of a scene (a studio, a room, a landscape), a prop of class 6
// whose mesh is lit or not by the configuration's set-lighting setting. The player shows one set
// at a time and never moves them.
#include "scene/Prop.h"

namespace qorv {

class Set : public Prop {
public:
    explicit Set(const QorvObjectArgument &argument);
    ~Set() override;

    //! The prop's mesh loading with the set's own messages; 0 done, -1 failed (logged).
    std::int32_t openObj(const CHAR8 *fileName) override;
};

} // namespace qorv
