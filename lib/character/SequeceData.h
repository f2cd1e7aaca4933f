#pragma once
// qorv::SequeceData: one step of a pose sequence. Its name is the step's pose name (or
// "default"); the speed is a servo rate or a duration in seconds, by the motion type.
#include <cstdint>

#include "character/CharacterTypes.h"
#include "foundation/QorvBase.h"

namespace qorv {

class SequeceData : public QorvBase {
public:
    //! Speed 1.0, servo.
    SequeceData();
    ~SequeceData() override;

    float GetSpeed() const { return speed; }
    void SetSpeed(float value) { speed = value; }
    std::int32_t GetType() const { return type; }
    void SetType(std::int32_t value) { type = value; }

private:
    float speed = 1.0f;
    std::int32_t type = E_CHARACTER_POSE_TYPE_SERVO;
};

} // namespace qorv
