#include "platform/GlBackBuffer.h"

#include <GL/gl.h>
#include <GL/glx.h>

#include <cstring>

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
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> bottomUp(row * static_cast<std::size_t>(height));
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    const bool ok = glGetError() == GL_NO_ERROR;
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    glReadBuffer(static_cast<GLenum>(readBuffer));
    if (!ok) {
        return false;
    }
    rgb.resize(bottomUp.size());
    for (int y = 0; y < height; ++y) {
        std::memcpy(rgb.data() + static_cast<std::size_t>(y) * row,
                    bottomUp.data() + static_cast<std::size_t>(height - 1 - y) * row, row);
    }
    return true;
}

} // namespace platform
} // namespace qorv
