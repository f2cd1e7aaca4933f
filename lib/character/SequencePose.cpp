#include "character/SequencePose.h"

namespace qorv {

SequencePose::SequencePose() = default;

SequencePose::~SequencePose() = default;

} // namespace qorv
