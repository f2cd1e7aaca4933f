/*
 * Reads a driver's frame back into memory and writes it as a picture. GrabFrame picks the source
 * by driver type: the X window for OpenGL, the driver's own screenshot for the others.
 * GrabDrawnFrame takes the frame still being drawn and returns plain RGB bytes instead of an
 * engine image. Engine images are reference counted here: the functions that keep the image to
 * themselves drop it, while GrabFrame hands it to its caller.
 */
#include "FrameGrab.h"

#include <algorithm>
#include <cstddef>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/GlBackBuffer.h"

namespace scenetest {

namespace {

// Scales the bits under one colour mask to 0..255. With mask 0xF800 and pixel 0x8000 the shift is
// 11, bits is 31 and value is 16, so the result is 16 * 255 / 31 = 131. A zero mask has no lowest
// set bit for the loop to stop at, so it is answered first.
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
    // Waits until the server has handled the requests already sent on this connection, so that the
    // window is read after them.
    XSync(display, False);
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        return nullptr;
    }
    // ZPixmap delivers whole pixel values, which the image's three masks can then take apart.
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
    // The X image is freed whether or not createImage gave a result; a null result simply goes on
    // to the caller.
    XDestroyImage(image);
    return result;
}

// The software renderers' frame as the window shows it. Their back buffer keeps the alpha of
// translucent 2-D drawing (a title's backdrop, the watermark), which the window ignores: a shot
// with it would look washed out where the screen is dark.
irr::video::IImage *SoftwareShot(irr::video::IVideoDriver *driver) {
    irr::video::IImage *shot = driver->createScreenShot();
    // A shot without alpha needs no conversion and is passed on with its reference; a null shot
    // takes the same way out.
    if (shot == nullptr || shot->getColorFormat() == irr::video::ECF_R8G8B8) {
        return shot;
    }
    irr::video::IImage *opaque = driver->createImage(irr::video::ECF_R8G8B8, shot->getDimension());
    if (opaque != nullptr) {
        // The copy converts to the target's format, which has no room for alpha.
        shot->copyTo(opaque);
    }
    shot->drop();
    return opaque;
}

} // namespace

irr::video::IImage *GrabFrame(irr::video::IVideoDriver *driver) {
    if (driver == nullptr) {
        return nullptr;
    }
    if (driver->getDriverType() == irr::video::EDT_OPENGL) {
        return GrabWindow(driver);
    }
    return SoftwareShot(driver);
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

Frame GrabDrawnFrame(irr::video::IVideoDriver *driver) {
    Frame frame;
    if (driver == nullptr) {
        return frame;
    }
    const irr::core::dimension2d<irr::u32> size = driver->getScreenSize();
    frame.width = static_cast<int>(size.Width);
    frame.height = static_cast<int>(size.Height);
    if (driver->getDriverType() == irr::video::EDT_OPENGL) {
        // A failed read leaves the size set but clears the bytes, so empty() is what tells the
        // caller, not width or height.
        if (!qorv::platform::ReadGlBackBuffer(frame.width, frame.height, frame.rgb)) {
            frame.rgb.clear();
        }
        return frame;
    }
    irr::video::IImage *image = SoftwareShot(driver);
    if (image == nullptr) {
        return Frame();
    }
    const irr::core::dimension2du shot = image->getDimension();
    // If the shot's size differs from the screen size, the bytes stay empty and the frame counts
    // as unread.
    if (static_cast<int>(shot.Width) == frame.width &&
        static_cast<int>(shot.Height) == frame.height) {
        const auto *bytes = static_cast<const std::uint8_t *>(image->lock());
        // Image rows may be padded, so a source row starts at y * pitch, while the frame is
        // packed: at width 640, row 2 starts at byte 2 * 640 * 3 = 3840.
        const size_t pitch = image->getPitch();
        frame.rgb.resize(static_cast<size_t>(frame.width) * frame.height * 3);
        for (int y = 0; y < frame.height; ++y) {
            // ECF_R8G8B8 keeps its bytes red first.
            std::copy(bytes + y * pitch, bytes + y * pitch + static_cast<size_t>(frame.width) * 3,
                      frame.rgb.begin() + static_cast<std::ptrdiff_t>(y) * frame.width * 3);
        }
        image->unlock();
    }
    image->drop();
    return frame;
}

bool WriteFrame(irr::video::IVideoDriver *driver, const Frame &frame, const std::string &path) {
    // Tested on the bytes, since a frame that could not be read may still carry a width and
    // height.
    if (frame.empty()) {
        return false;
    }
    const irr::core::dimension2du size(static_cast<irr::u32>(frame.width),
                                       static_cast<irr::u32>(frame.height));
    irr::video::IImage *image = driver->createImage(irr::video::ECF_R8G8B8, size);
    if (image == nullptr) {
        return false;
    }
    std::copy(frame.rgb.begin(), frame.rgb.end(), static_cast<std::uint8_t *>(image->lock()));
    image->unlock();
    const bool written = driver->writeImageToFile(image, path.c_str());
    image->drop();
    return written;
}

} // namespace scenetest
