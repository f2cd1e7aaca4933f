#pragma once
// The engine's two radians-to-degrees factors. The scene code and the character code were
// written with different ones, and camera and joint angles are compared and stored to the last
// bit (poses, framing, traces), so each keeps its own: use the one the code beside you uses.

namespace qorv {

//! The scene code's factor: 180 / pi written out to seven figures, 57.29579, as a float.
constexpr float kRadToDegSevenFigures = 57.29579162597656f;

//! The character code's factor: 180 divided by pi rounded to float, in single precision.
constexpr float kRadToDegFloatPi = 57.2957763671875f;

} // namespace qorv
