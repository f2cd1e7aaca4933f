#pragma once
// The choice of a voice: a voice type and the two adjustments, each of which may be left out.
#include <optional>

#include "foundation/QorvTypes.h"

namespace qorv {

//! A voice type (a configured type or an engine's voice name). An adjustment not given takes
//! the configured type's, or the voice's own default without one.
struct VoiceRequest {
    const CHAR8 *voiceType = nullptr;
    std::optional<FLOAT32> adjustLevel;
    std::optional<FLOAT32> adjustLowPass;
};

} // namespace qorv
