// TEMPORARY: the character member the camera director calls, until the facial part replaces it.
#include "audio/Voice.h"
#include "character/Character.h"

namespace qorv {

bool Character::GetStatusSpeaking() const {
    return voice != nullptr && voice->GetStatus();
}

} // namespace qorv
