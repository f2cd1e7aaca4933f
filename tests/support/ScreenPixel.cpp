/*
 * Reads pixels from an X drawable as one-row images, so that a single pixel is just a row of width
 * 1. A failed read gives an empty row, which DrawablePixel turns into kNoPixel.
 */
#include "ScreenPixel.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qorvtest {

std::uint32_t DrawablePixel(Display *display, unsigned long drawable, int x, int y) {
    const std::vector<std::uint32_t> row = DrawableRow(display, drawable, x, y, 1);
    return row.empty() ? kNoPixel : row.front();
}

std::vector<std::uint32_t> DrawableRow(Display *display, unsigned long drawable, int x, int y,
                                       int width) {
    std::vector<std::uint32_t> row;
    if (display == nullptr || width <= 0)
        return row;
    // Errors of earlier requests must reach the caller's handler, so they are flushed out before
    // it is swapped.
    XSync(display, False);
    XErrorHandler previous = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    XImage *image =
        XGetImage(display, drawable, x, y, static_cast<unsigned>(width), 1, AllPlanes, ZPixmap);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (image == nullptr)
        return row;
    // The mask keeps the 24 colour bits, so white (0xFFFFFF) never equals kNoPixel.
    for (int i = 0; i < width; ++i)
        row.push_back(static_cast<std::uint32_t>(XGetPixel(image, i, 0) & 0xFFFFFF));
    XDestroyImage(image);
    return row;
}

std::string PixelName(std::uint32_t pixel) {
    if (pixel == kNoPixel)
        return "";
    // For example, 0x102030 gives "srgb(16,32,48)".
    return "srgb(" + std::to_string((pixel >> 16) & 0xFF) + "," +
           std::to_string((pixel >> 8) & 0xFF) + "," + std::to_string(pixel & 0xFF) + ")";
}

} // namespace qorvtest
