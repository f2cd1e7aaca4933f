#pragma once
// One pixel read straight from an X server: a wait that polls a colour costs a request, not a
// screenshot tool's start.

#include <cstdint>
#include <string>
#include <vector>

// Xlib's own type, declared here so that this header brings none of Xlib's macros (None, Bool).
struct _XDisplay;

namespace qorvtest {

//! What DrawablePixel gives for a pixel it cannot read.
constexpr std::uint32_t kNoPixel = 0xFFFFFFFF;

//! The pixel of `drawable` at (x, y) as 0xRRGGBB, on the 24-bit true-colour screens of the
//! private servers; kNoPixel when it cannot be read (a point outside it, a window gone). The
//! server's error for such a read is taken for this call only (Xlib's own handler would end
//! the process).
std::uint32_t DrawablePixel(_XDisplay *display, unsigned long drawable, int x, int y);

//! The `width` pixels of `drawable` from (x, y) rightwards, read in one request, so that a
//! client drawing meanwhile shows either its old row or its new one, never half of each; empty
//! when they cannot be read.
std::vector<std::uint32_t> DrawableRow(_XDisplay *display, unsigned long drawable, int x, int y,
                                       int width);

//! The same pixel as ImageMagick names it ("srgb(255,0,0)"); empty when it cannot be read.
std::string PixelName(std::uint32_t pixel);

} // namespace qorvtest
