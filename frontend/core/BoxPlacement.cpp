#include "frontend/core/BoxPlacement.h"

#include <algorithm>

namespace qorvpl {

namespace {

// The room left between the window and the box.
constexpr int kGap = 8;
// How far each later box stands from the one before when they must overlap: its title and
// its first line stay in sight.
constexpr int kStep = 32;

int Within(int at, int length, int from, int room) {
    return std::max(from, std::min(at, from + room - length));
}

} // namespace

ScreenBox PlaceBoxOffThePicture(const ScreenBox &owner, int width, int height,
                                const ScreenBox &screen, const std::vector<ScreenBox> &shown) {
    // The window and the boxes it already has, as one block the new box stands beside.
    int top = owner.y, bottom = owner.y + owner.height;
    for (const ScreenBox &other : shown) {
        top = std::min(top, other.y);
        bottom = std::max(bottom, other.y + other.height);
    }
    ScreenBox box;
    box.width = width;
    box.height = height;
    box.x = Within(owner.x + (owner.width - width) / 2, width, screen.x, screen.width);
    const int below = bottom + kGap;
    const int above = top - kGap - height;
    if (below + height <= screen.y + screen.height) {
        box.y = below;
    } else if (above >= screen.y) {
        box.y = above;
    } else {
        // No room outside: inside the window's lowest part, each later box a step further.
        const int step = kStep * static_cast<int>(shown.size());
        box.x = Within(box.x + step, width, screen.x, screen.width);
        box.y =
            Within(owner.y + owner.height - height - kGap + step, height, screen.y, screen.height);
    }
    return box;
}

} // namespace qorvpl
