#pragma once
// Reads the back buffer of the OpenGL context current on the calling thread, so a frame can be
// kept before the swap (the front buffer reads black under some servers).
#include <cstdint>
#include <vector>

namespace qorv {
namespace platform {

//! The `width` x `height` pixels at the lower left of the back buffer as RGB bytes, top row
//! first. False without a current context, for an empty size, or on a GL error.
bool ReadGlBackBuffer(int width, int height, std::vector<std::uint8_t> &rgb);

} // namespace platform
} // namespace qorv
