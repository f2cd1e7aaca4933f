#pragma once
// The display-mode choices of full-screen start-up, as pure functions over what the X server
// reports, so they can be checked without a display.
#include <vector>

#include "foundation/QorvTypes.h"

namespace qorv {

//! One display mode as the server reports it.
struct DisplayModeEntry {
    int width = 0;
    int height = 0;
    int bits = 0; //!< bits per pixel
};

//! A chosen size (and colour bits for ChooseDisplayMode).
struct DisplayModeChoice {
    int width = 0;
    int height = 0;
    uCHAR8 bits = 16;
};

//! The mode full-screen start-up uses: in list order, a mode replaces the choice when its pixel
//! count and bits are at least the choice's (and, with only43, it is exactly 4:3); ties go to
//! the later mode. Without a choice, the screen size with 16 bits.
DisplayModeChoice ChooseDisplayMode(const std::vector<DisplayModeEntry> &modes, bool only43,
                                    int screenWidth, int screenHeight);

//! The screen cut to a 4:3 rectangle (bits stay 16).
DisplayModeChoice CutScreenTo43(int screenWidth, int screenHeight);

//! ChooseDisplayMode, with the choice written to the log.
DisplayModeChoice SelectDisplayMode(const std::vector<DisplayModeEntry> &modes, bool only43,
                                    int screenWidth, int screenHeight);
//! CutScreenTo43, with the size written to the log.
DisplayModeChoice SelectScreenCut(int screenWidth, int screenHeight);

} // namespace qorv
