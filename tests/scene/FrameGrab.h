#pragma once
// Reads the frame being drawn, before the scene ends. Irrlicht's screenshot reads the GL front
// buffer, which reads black under Mesa on Xvfb; for OpenGL the back buffer is read instead.
#include <cstdint>
#include <string>
#include <vector>

namespace irr {
namespace video {
class IVideoDriver;
}
} // namespace irr

namespace qorvtest {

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

//! The frame drawn so far (call between beginScene and endScene); empty when it cannot be read.
Frame GrabFrame(irr::video::IVideoDriver *driver);
//! Writes the frame as a picture of the file name's kind (PNG, BMP, ...).
bool WriteFrame(irr::video::IVideoDriver *driver, const Frame &frame, const std::string &path);

} // namespace qorvtest
