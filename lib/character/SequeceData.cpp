/*
 * Defines a step's construction and destruction out of line; the header initialises its fields.
 */
#include "character/SequeceData.h"

namespace qorv {

SequeceData::SequeceData() = default;

SequeceData::~SequeceData() = default;

} // namespace qorv
