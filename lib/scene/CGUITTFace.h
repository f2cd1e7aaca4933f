#pragma once
// One font file opened with FreeType, shared (reference counted) by fonts of several sizes.
#include <string>

#include "scene/IrrlichtHeaders.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace irr {
namespace gui {

class CGUITTFace : public virtual IReferenceCounted {
public:
    CGUITTFace() = default;
    ~CGUITTFace() override;
    CGUITTFace(const CGUITTFace &) = delete;
    CGUITTFace &operator=(const CGUITTFace &) = delete;

    //! Opens face `index` of the font file (a Shift-JIS engine path) with a FreeType library of
    //! this face's own; a face already open is released first. False when FreeType fails.
    bool openFile(const char *path, u32 index);
    //! The same for a path in the system's own form (as fontconfig gives it).
    bool openSystemFile(const std::string &path, u32 index);

    //! True once a file is open.
    bool isLoaded() const { return m_loaded; }
    //! The FreeType face; null until a file is open.
    FT_FaceRec_ *getFace() const { return m_face; }
    //! Number of glyphs in the face; 0 until a file is open.
    u32 getGlyphCount() const;
    //! Why the face's tables cannot be trusted to draw a letter at a cost in proportion to its
    //! size (units per em outside the format's range, no or too many glyphs, a glyph box beyond
    //! CGUITTGlyph::kMostEms ems); empty when they can, or no file is open.
    std::string distrust() const;
    //! The file as the system names it, and the face in it; empty until a file is open.
    const std::string &getPath() const { return m_path; }
    u32 getIndex() const { return m_index; }

private:
    void release();

    bool m_loaded = false;
    FT_LibraryRec_ *m_library = nullptr;
    FT_FaceRec_ *m_face = nullptr;
    std::string m_path;
    u32 m_index = 0;
};

} // namespace gui
} // namespace irr
