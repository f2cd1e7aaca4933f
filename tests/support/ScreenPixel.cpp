#include "ScreenPixel.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qorvtest {

std::uint32_t DrawablePixel(Display *display, unsigned long drawable, int x, int y) {
    if (display == nullptr)
        return kNoPixel;
    XSync(display, False);
    XErrorHandler previous = XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    XImage *image = XGetImage(display, drawable, x, y, 1, 1, AllPlanes, ZPixmap);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (image == nullptr)
        return kNoPixel;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return static_cast<std::uint32_t>(pixel & 0xFFFFFF);
}

std::string PixelName(std::uint32_t pixel) {
    if (pixel == kNoPixel)
        return "";
    return "srgb(" + std::to_string((pixel >> 16) & 0xFF) + "," +
           std::to_string((pixel >> 8) & 0xFF) + "," + std::to_string(pixel & 0xFF) + ")";
}

} // namespace qorvtest
