#include "scene/CGUITTFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <string>

#include "foundation/DataFileOpen.h"
#include "platform/PathLayer.h"
#include "scene/CGUITTGlyph.h"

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
    // FreeType opens a name itself: it is given the checked file's descriptor name, which
    // cannot be a FIFO or a folder put at the font's name since.
    const qorv::platform::ReadDescriptor file =
        native.empty() ? qorv::platform::ReadDescriptor() : qorv::OpenDataFile(native, "Font");
    if (!file.IsOpen() ||
        FT_New_Face(m_library, file.Path().c_str(), static_cast<FT_Long>(index), &m_face) != 0) {
        m_face = nullptr;
        release();
        return false;
    }
    m_loaded = true;
    m_path = native;
    m_index = index;
    return true;
}

std::string CGUITTFace::distrust() const {
    if (m_face == nullptr || !FT_IS_SCALABLE(m_face)) {
        return std::string(); // bitmap strikes come at the sizes the file holds
    }
    const long em = m_face->units_per_EM;
    if (em < 16 || em > 16384) {
        return "units per em of " + std::to_string(em) + " (the format allows 16 to 16384)";
    }
    if (m_face->num_glyphs <= 0 || m_face->num_glyphs > 65535) {
        return std::to_string(m_face->num_glyphs) + " glyphs (the format allows 1 to 65535)";
    }
    const FT_BBox &box = m_face->bbox;
    const long reach = std::max(std::max(-box.xMin, box.xMax), std::max(-box.yMin, box.yMax));
    if (box.xMin > box.xMax || box.yMin > box.yMax ||
        reach > static_cast<long>(CGUITTGlyph::kMostEms) * em) {
        return "a glyph box of " + std::to_string(box.xMin) + "," + std::to_string(box.yMin) +
               " to " + std::to_string(box.xMax) + "," + std::to_string(box.yMax) +
               " for an em of " + std::to_string(em) + " (at most " +
               std::to_string(CGUITTGlyph::kMostEms) + " ems out)";
    }
    return std::string();
}

u32 CGUITTFace::getGlyphCount() const {
    return m_face != nullptr ? static_cast<u32>(m_face->num_glyphs) : 0;
}

} // namespace gui
} // namespace irr
