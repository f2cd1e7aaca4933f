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
    m_path.clear();
    m_index = 0;
}

bool CGUITTFace::openFile(const char *path, u32 index) {
    release();
    if (path == nullptr) {
        return false;
    }
    // FreeType opens the file itself, so it gets the system's own form of the engine path.
    return openSystemFile(qorv::platform::SystemPathNarrow(path), index);
}

bool CGUITTFace::openSystemFile(const std::string &native, u32 index) {
    release();
    if (FT_Init_FreeType(&m_library) != 0) {
        m_library = nullptr;
        return false;
    }
    if (native.empty() ||
        FT_New_Face(m_library, native.c_str(), static_cast<FT_Long>(index), &m_face) != 0) {
        m_face = nullptr;
        release();
        return false;
    }
    m_loaded = true;
    m_path = native;
    m_index = index;
    return true;
}

u32 CGUITTFace::getGlyphCount() const {
    return m_face != nullptr ? static_cast<u32>(m_face->num_glyphs) : 0;
}

} // namespace gui
} // namespace irr
