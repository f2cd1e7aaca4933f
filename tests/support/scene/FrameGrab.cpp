#include "FrameGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace scenetest {

namespace {

unsigned Channel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (((mask >> shift) & 1UL) == 0) {
        ++shift;
    }
    const unsigned long bits = mask >> shift;
    const unsigned long value = (pixel & mask) >> shift;
    return static_cast<unsigned>(value * 255UL / bits);
}

irr::video::IImage *GrabWindow(irr::video::IVideoDriver *driver) {
    const irr::video::SExposedVideoData &data = driver->getExposedVideoData();
    auto *display = static_cast<Display *>(data.OpenGLLinux.X11Display);
    const auto window = static_cast<Window>(data.OpenGLLinux.X11Window);
    if (display == nullptr || window == 0) {
        return nullptr;
    }
    XWindowAttributes attributes;
    XSync(display, False);
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        return nullptr;
    }
    XImage *image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return nullptr;
    }
    const irr::core::dimension2du size(static_cast<irr::u32>(attributes.width),
                                       static_cast<irr::u32>(attributes.height));
    irr::video::IImage *result = driver->createImage(irr::video::ECF_R8G8B8, size);
    if (result != nullptr) {
        for (int y = 0; y < attributes.height; ++y) {
            for (int x = 0; x < attributes.width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                result->setPixel(static_cast<irr::u32>(x), static_cast<irr::u32>(y),
                                 irr::video::SColor(255, Channel(p, image->red_mask),
                                                    Channel(p, image->green_mask),
                                                    Channel(p, image->blue_mask)));
            }
        }
    }
    XDestroyImage(image);
    return result;
}

} // namespace

irr::video::IImage *GrabFrame(irr::video::IVideoDriver *driver) {
    if (driver == nullptr) {
        return nullptr;
    }
    if (driver->getDriverType() == irr::video::EDT_OPENGL) {
        return GrabWindow(driver);
    }
    // The software renderers' back buffer keeps the alpha of translucent 2-D drawing (a title's
    // backdrop, the watermark), which the window ignores: a shot with it would look washed out
    // where the screen is dark. The shot is what the window shows.
    irr::video::IImage *shot = driver->createScreenShot();
    if (shot == nullptr || shot->getColorFormat() == irr::video::ECF_R8G8B8) {
        return shot;
    }
    irr::video::IImage *opaque = driver->createImage(irr::video::ECF_R8G8B8, shot->getDimension());
    if (opaque != nullptr) {
        shot->copyTo(opaque);
    }
    shot->drop();
    return opaque;
}

bool WriteFrame(irr::video::IVideoDriver *driver, const char *path) {
    irr::video::IImage *image = GrabFrame(driver);
    if (image == nullptr) {
        return false;
    }
    const bool written = driver->writeImageToFile(image, path);
    image->drop();
    return written;
}

} // namespace scenetest
