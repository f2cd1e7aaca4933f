#include "scene/CGUITTFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

#include "platform/PathLayer.h"

namespace irr {
namespace gui {

CGUITTFace::~CGUITTFace() {
    release();
}

void CGUITTFace::release() {
    if (m_face != nullptr) {
        FT_Done_Face(m_face);
        m_face = nullptr;
    }
    if (m_library != nullptr) {
        FT_Done_FreeType(m_library);
        m_library = nullptr;
    }
    m_loaded = false;
}

bool CGUITTFace::openFile(const char *path, u32 index) {
    release();
    if (path == nullptr) {
        return false;
    }
    if (FT_Init_FreeType(&m_library) != 0) {
        m_library = nullptr;
        return false;
    }
    // FreeType opens the file itself, so it gets the system's own form of the engine path.
    const std::string native = qorv::platform::SystemPathNarrow(path);
    if (native.empty() ||
        FT_New_Face(m_library, native.c_str(), static_cast<FT_Long>(index), &m_face) != 0) {
        m_face = nullptr;
        release();
        return false;
    }
    m_loaded = true;
    return true;
}

u32 CGUITTFace::getGlyphCount() const {
    return m_face != nullptr ? static_cast<u32>(m_face->num_glyphs) : 0;
}

} // namespace gui
} // namespace irr
