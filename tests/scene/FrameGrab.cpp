/*
 * Copies the driver's current picture into a Frame and writes a Frame out as an image file. Under
 * OpenGL the pixels are read from the back buffer and turned the right way up; other drivers go
 * through Irrlicht's screenshot. Both roads fill the same layout, top row first with three bytes a
 * pixel, which WriteFrame reads back.
 */
#include "FrameGrab.h"

#include <GL/gl.h>
#include <irrlicht.h>

namespace qorvtest {

Frame GrabFrame(irr::video::IVideoDriver *driver) {
    Frame frame;
    const irr::core::dimension2d<irr::u32> size = driver->getScreenSize();
    frame.width = static_cast<int>(size.Width);
    frame.height = static_cast<int>(size.Height);
    frame.rgb.resize(static_cast<size_t>(frame.width) * frame.height * 3);
    if (driver->getDriverType() == irr::video::EDT_OPENGL) {
        std::vector<std::uint8_t> rgba(static_cast<size_t>(frame.width) * frame.height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        for (int y = 0; y < frame.height; ++y) {
            // OpenGL returns the bottom row first, so rows are taken in reverse: with a height of
            // 4, y = 0 reads row 3.
            const std::uint8_t *row =
                &rgba[static_cast<size_t>(frame.height - 1 - y) * frame.width * 4];
            for (int x = 0; x < frame.width; ++x) {
                for (int c = 0; c < 3; ++c) {
                    // Four bytes in, three out, alpha dropped: at width 10, pixel (2, 1) goes from
                    // row[8] to rgb[36].
                    frame.rgb[(static_cast<size_t>(y) * frame.width + x) * 3 + c] = row[x * 4 + c];
                }
            }
        }
        return frame;
    }
    irr::video::IImage *image = driver->createScreenShot();
    if (image == nullptr) {
        // A new Frame, because the local one already has its rgb sized and its empty() would be
        // false.
        return Frame();
    }
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const irr::video::SColor c =
                image->getPixel(static_cast<irr::u32>(x), static_cast<irr::u32>(y));
            const size_t at = (static_cast<size_t>(y) * frame.width + x) * 3;
            frame.rgb[at] = static_cast<std::uint8_t>(c.getRed());
            frame.rgb[at + 1] = static_cast<std::uint8_t>(c.getGreen());
            frame.rgb[at + 2] = static_cast<std::uint8_t>(c.getBlue());
        }
    }
    image->drop();
    return frame;
}

bool WriteFrame(irr::video::IVideoDriver *driver, const Frame &frame, const std::string &path) {
    if (frame.empty()) {
        return false;
    }
    irr::video::IImage *image =
        driver->createImage(irr::video::ECF_R8G8B8,
                            irr::core::dimension2d<irr::u32>(static_cast<irr::u32>(frame.width),
                                                             static_cast<irr::u32>(frame.height)));
    if (image == nullptr) {
        return false;
    }
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            image->setPixel(
                static_cast<irr::u32>(x), static_cast<irr::u32>(y),
                irr::video::SColor(255, frame.red(x, y), frame.green(x, y), frame.blue(x, y)));
        }
    }
    // The result is kept so that the image can be dropped whether or not the write worked.
    const bool written = driver->writeImageToFile(image, path.c_str());
    image->drop();
    return written;
}

} // namespace qorvtest
