#include "audio/CToWMV.h"

namespace qorv {

CToWMV::~CToWMV() = default;

} // namespace qorv
