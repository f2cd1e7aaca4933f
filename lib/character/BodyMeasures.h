#pragma once
// The body measures of a model and the defaults derived from them, computed from the pivot
// table of its description (the pivots a one-skin casting measures, or a 3.0 file's own).
#include "character/ModelDescription.h"

namespace qorv {

//! Rewrites the ten length measures of `description` from its pivots, then writes each derived
//! default ("root_level", "initpose_hiplevel", the sitting and walking defaults, the lip-sync
//! defaults and "ypos_eye") that the parameters do not hold yet. Pivots read before they exist
//! are added as zero records.
void MeasureBody(ModelDescription &description);

} // namespace qorv
