#include "character/PoseC.h"

namespace qorv {

PoseC::PoseC() = default;

PoseC::~PoseC() = default;

} // namespace qorv
