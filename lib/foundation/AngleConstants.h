#pragma once
// The engine's two radians-to-degrees factors. The scene code and the character code were
// written with different ones, and camera and joint angles are compared and stored to the last
// bit (poses, framing, traces), so each keeps its own: use the one the code beside you uses.

#include <cmath>

namespace qorv {

//! The scene code's factor: 180 / pi written out to seven figures, 57.29579, as a float.
constexpr float kRadToDegSevenFigures = 57.29579162597656f;

//! The character code's factor: 180 divided by pi rounded to float, in single precision.
constexpr float kRadToDegFloatPi = 57.2957763671875f;

//! An angle in degrees folded into [-180, 180]: the short way round to turn by it.
inline float FoldDegrees(float degrees) {
    float folded = std::fmod(degrees, 360.0f);
    if (folded > 180.0f)
        folded -= 360.0f;
    else if (folded < -180.0f)
        folded += 360.0f;
    return folded;
}

} // namespace qorv
