// TEMPORARY: the two character members the camera director calls, until the facial part and
// the built-in actions replace them.
#include "audio/Voice.h"
#include "character/Character.h"

namespace qorv {

bool Character::GetStatusSpeaking() const {
    return voice != nullptr && voice->GetStatus();
}

std::int32_t Character::Action(const CHAR8 *, float speed, float, bool skip) {
    if (skip) {
        return 0;
    }
    ActionData &action = actions.action;
    action.request = 1;
    action.running = 1;
    action.speed = Speed(speed, false);
    return 0;
}

} // namespace qorv
