// Where a message box stands beside the player's window, on screens with and without room.
#include <gtest/gtest.h>

#include "frontend/core/BoxPlacement.h"

namespace {

TEST(BoxPlacement, ABoxStandsOffThePlayersPicture) {
    const qorvpl::ScreenBox screen{0, 0, 1280, 1024};
    const struct {
        const char *what;
        qorvpl::ScreenBox owner;
        int width, height;
        int x, y; //!< expected by hand
    } cases[] = {
        // Room below: centred under the window, 8 pixels apart.
        {"below", {100, 100, 640, 480}, 300, 120, 270, 588},
        // A window low on the screen: above it.
        {"above", {100, 500, 640, 480}, 300, 120, 270, 372},
        // A window that fills the screen's height: inside its lowest part.
        {"inside", {0, 0, 1280, 1024}, 300, 120, 490, 896},
        // A window at the screen's left edge: the box keeps inside the screen.
        {"kept on the screen", {-200, 100, 400, 300}, 300, 100, 0, 408},
    };
    for (const auto &c : cases) {
        const qorvpl::ScreenBox box =
            qorvpl::PlaceBoxOffThePicture(c.owner, c.width, c.height, screen);
        EXPECT_EQ(box.x, c.x) << c.what;
        EXPECT_EQ(box.y, c.y) << c.what;
        EXPECT_EQ(box.width, c.width) << c.what;
        EXPECT_EQ(box.height, c.height) << c.what;
    }
}

} // namespace
