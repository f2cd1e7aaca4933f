/*
 * Fills a fixed array of steps from the front and reads them back by index.
 */
#include "character/SequencePose.h"

namespace qorv {

SequencePose::SequencePose() = default;

SequencePose::~SequencePose() = default;

void SequencePose::Add(const CHAR8 *pose, float speed, std::int32_t type) {
    if (count >= kCapacity)
        return;
    SequeceData &step = steps[count];
    // A null name is stored as empty text, not as "default".
    step.SetName(pose ? pose : "");
    step.SetSpeed(speed);
    step.SetType(type);
    ++count;
}

const CHAR8 *SequencePose::GetPoseName(std::int32_t index) const {
    return Inside(index) ? steps[index].GetNameC() : "default";
}

float SequencePose::GetSpeed(std::int32_t index) const {
    // The bound is the capacity, not the count: after 3 steps, index 5 reads an unfilled step's
    // initial 1.0.
    return Inside(index) ? steps[index].GetSpeed() : 1.0f;
}

std::int32_t SequencePose::GetType(std::int32_t index) const {
    return Inside(index) ? steps[index].GetType() : E_CHARACTER_POSE_TYPE_SERVO;
}

} // namespace qorv
