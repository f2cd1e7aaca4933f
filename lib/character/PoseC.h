#pragma once
// STUB: a named pose with nothing defined yet; the poses and pose sequences replace this file
// with the joints a pose defines and the steps that move a body towards it.
#include "foundation/QorvBase.h"

namespace qorv {

class PoseC : public QorvBase {
public:
    PoseC();
    ~PoseC() override;
};

} // namespace qorv
