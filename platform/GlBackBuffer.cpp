#include "platform/GlBackBuffer.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

namespace qorv {
namespace platform {

bool ReadGlBackBuffer(int width, int height, std::vector<std::uint8_t> &rgb) {
    rgb.clear();
    if (width <= 0 || height <= 0 || glXGetCurrentContext() == nullptr) {
        return false;
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    // The renderer keeps its own idea of these states: they go back as they were.
    GLint readBuffer = GL_BACK;
    GLint alignment = 4;
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // BGRA is the window's own layout: read without a conversion by the driver.
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    const std::size_t sourceRow = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> bottomUp(sourceRow * static_cast<std::size_t>(height));
    // A double-buffered context reads the back buffer already; the switch is made only when
    // it does not (Mesa keeps a little memory for each switch).
    const bool switchBuffer = readBuffer != GL_BACK;
    if (switchBuffer) {
        glReadBuffer(GL_BACK);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, bottomUp.data());
    const bool ok = glGetError() == GL_NO_ERROR;
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    if (switchBuffer) {
        glReadBuffer(static_cast<GLenum>(readBuffer));
    }
    if (!ok) {
        return false;
    }
    rgb.resize(row * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *from =
            bottomUp.data() + static_cast<std::size_t>(height - 1 - y) * sourceRow;
        std::uint8_t *to = rgb.data() + static_cast<std::size_t>(y) * row;
        for (int x = 0; x < width; ++x, from += 4, to += 3) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    }
    return true;
}

} // namespace platform
} // namespace qorv
