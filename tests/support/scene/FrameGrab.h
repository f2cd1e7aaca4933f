#pragma once
// Frames of an engine driver for tests and their tools, in two moments:
// - the frame being drawn (between beginScene and endScene): Burning's renderer keeps it in
//   memory (createScreenShot); for OpenGL the back buffer is read, since the front buffer reads
//   black under Mesa on Xvfb;
// - the frame just presented: OpenGL's back buffer is undefined after the swap, so its window is
//   read back from the X server; the software renderers' frame is what they keep in memory.
#include <irrlicht.h>

#include <cstdint>
#include <string>
#include <vector>

namespace scenetest {

//! A frame as RGB bytes.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb; //!< top row first, three bytes a pixel

    bool empty() const { return rgb.empty(); }
    int red(int x, int y) const { return rgb[Index(x, y)]; }
    int green(int x, int y) const { return rgb[Index(x, y) + 1]; }
    int blue(int x, int y) const { return rgb[Index(x, y) + 2]; }

private:
    size_t Index(int x, int y) const { return (static_cast<size_t>(y) * width + x) * 3; }
};

//! A new image of the presented frame (the caller drops it); null when nothing can be read.
irr::video::IImage *GrabFrame(irr::video::IVideoDriver *driver);
//! The presented frame written as a picture of the file name's kind; false when either step
//! fails.
bool WriteFrame(irr::video::IVideoDriver *driver, const char *path);

//! The frame drawn so far (call between beginScene and endScene); empty when it cannot be read.
Frame GrabDrawnFrame(irr::video::IVideoDriver *driver);
//! Writes `frame` as a picture of the file name's kind (PNG, BMP, ...).
bool WriteFrame(irr::video::IVideoDriver *driver, const Frame &frame, const std::string &path);

} // namespace scenetest
