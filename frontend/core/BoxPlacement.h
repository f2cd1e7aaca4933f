#pragma once
// Where a message box stands: a box that waits for an answer while the show plays is not to
// stand over the characters' faces for the whole show, so it goes beside the player's window
// rather than over its middle.
#include <vector>

namespace qorvpl {

//! A rectangle of the screen in pixels.
struct ScreenBox {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

//! The top-left corner for a box of `width` x `height` that belongs to the window `owner` on a
//! screen whose usable area is `screen`: below the window, centred under it, when there is room;
//! else above it; else inside the window's lowest part, where the captions are and no face is.
//! Always inside the usable area as far as the box fits in it. The boxes already `shown` are
//! kept clear of: the box goes below (or above) them all, or, with no room left, stands a step
//! down and right of the last, so that no box hides another whole.
ScreenBox PlaceBoxOffThePicture(const ScreenBox &owner, int width, int height,
                                const ScreenBox &screen, const std::vector<ScreenBox> &shown = {});

} // namespace qorvpl
