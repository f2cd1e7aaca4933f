#include "frontend/core/BoxPlacement.h"

#include <algorithm>

namespace qorvpl {

namespace {

// The room left between the window and the box.
constexpr int kGap = 8;

int Within(int at, int length, int from, int room) {
    return std::max(from, std::min(at, from + room - length));
}

} // namespace

ScreenBox PlaceBoxOffThePicture(const ScreenBox &owner, int width, int height,
                                const ScreenBox &screen) {
    ScreenBox box;
    box.width = width;
    box.height = height;
    box.x = Within(owner.x + (owner.width - width) / 2, width, screen.x, screen.width);
    const int below = owner.y + owner.height + kGap;
    const int above = owner.y - kGap - height;
    if (below + height <= screen.y + screen.height) {
        box.y = below;
    } else if (above >= screen.y) {
        box.y = above;
    } else {
        box.y = Within(owner.y + owner.height - height - kGap, height, screen.y, screen.height);
    }
    return box;
}

} // namespace qorvpl
