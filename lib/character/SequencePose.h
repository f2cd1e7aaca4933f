#pragma once
// STUB: a named pose sequence without steps; the poses and pose sequences replace this file.
#include "foundation/QorvBase.h"

namespace qorv {

class SequencePose : public QorvBase {
public:
    SequencePose();
    ~SequencePose() override;
};

} // namespace qorv
