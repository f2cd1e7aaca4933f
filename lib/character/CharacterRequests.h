#pragma once
// The requests of the character commands whose script values may be left out: a value not
// given is an empty optional, and the command then takes the model's or the body's own. The
// voice's request (speech/VoiceRequest.h) goes on to the voice as it is.
#include <optional>

#include "character/CharacterTypes.h"
#include "speech/VoiceRequest.h"

namespace qorv {

//! The gait values a walk or a step may leave out; each one not given takes the model's.
struct GaitValues {
    std::optional<float> raise;
    std::optional<float> updown;
    std::optional<float> chestSwing; //!< "bodyswing"
    std::optional<float> armSwing;
    std::optional<float> hipSwing;
    std::optional<float> headSwing;
    std::optional<float> waistLevel;
};

//! A walk of `steps` steps when given (truncated; a negative count walks backward), else a
//! walk to the point x, z (y is kept, not used).
struct WalkRequest {
    std::optional<float> steps;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float speed = 1.0f;
    std::optional<float> stride;
    GaitValues gait;
    bool skip = false;
};

//! One step to the point x, z.
struct StepRequest {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float speed = 1.0f;
    E_CHARACTER_STEP_TYPE type = E_CHARACTER_STEP_TYPE_NORMAL;
    GaitValues gait;
    bool skip = false;
};

//! Sitting down; a hip value not given takes the body measure.
struct SitRequest {
    float speed = 1.0f;
    std::optional<float> hipLevel;
    std::optional<float> hipPosition;
    bool skip = false;
};

//! A straight move of the root; a value not given stays as it is.
struct MoveRequest {
    std::optional<float> x, y, z;
    std::optional<float> rx, ry, rz;
    float speed = 1.0f;
    E_CHARACTER_MOVE_TYPE type = E_CHARACTER_MOVE_TYPE_UNIFORM;
    bool skip = false;
};

} // namespace qorv
