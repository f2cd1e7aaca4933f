#include "audio/Voice.h"

namespace qorv {

bool Voice::InitVoice() {
    return true;
}

bool Voice::EndVoice() {
    return true;
}

} // namespace qorv
