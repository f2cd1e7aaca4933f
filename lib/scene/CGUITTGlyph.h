#pragma once
// One glyph of one TrueType font at one pixel size: its anti-aliased (32-bit) and monochrome
// (16-bit) textures, their metrics and a copy of the grey bitmap for the software driver.
// A glyph has one owner (its font) and cannot be copied: its textures are removed once.
#include <vector>

#include "scene/IrrlichtHeaders.h"

struct FT_FaceRec_;
struct FT_Outline_;

namespace irr {
namespace video {
class IVideoDriver;
class ITexture;
} // namespace video
namespace gui {

class CGUITTGlyph : public virtual IReferenceCounted {
public:
    //! Metrics and texture of one rendering.
    struct Rendering {
        s32 top = 0;  //!< bitmap top (from the baseline up)
        s32 left = 0; //!< bitmap left bearing
        u32 width = 0;
        u32 rows = 0;
        u32 textureWidth = 0;
        u32 textureHeight = 0;
        video::ITexture *texture = nullptr;
    };

    //! A fresh glyph: not cached, no textures.
    CGUITTGlyph(video::IVideoDriver *driver, FT_FaceRec_ *face, u32 size);
    //! Removes both textures from the driver.
    ~CGUITTGlyph() override;
    CGUITTGlyph(const CGUITTGlyph &) = delete;
    CGUITTGlyph &operator=(const CGUITTGlyph &) = delete;

    //! Renders FreeType glyph `index` at the size and makes both textures (the monochrome one
    //! also when the anti-aliased rendering fails).
    void renderTextures(u32 index);
    //! Removes both textures and forgets the bitmaps.
    void resetTextures();

    //! True when the anti-aliased texture exists.
    bool isCached() const { return m_cached; }
    //! True when the glyph was rendered and is too large for a texture: it draws nothing.
    bool isRefused() const { return m_refused; }
    //! True when the face could not load the glyph (its tables are damaged): it draws nothing.
    bool isDamaged() const { return m_damaged; }
    //! True when the glyph loaded with no outline at all (a blank, or a table cut short).
    bool isEmpty() const { return m_empty; }
    const Rendering &antiAliased() const { return m_antiAliased; }
    const Rendering &monochrome() const { return m_monochrome; }
    //! The anti-aliased bitmap, width × rows grey values.
    const std::vector<u8> &grey() const { return m_grey; }

    //! The largest side of a glyph texture, and so the largest size a font takes: a square of
    //! 4096 32-bit texels is 64 MB, and the drivers count an image's bytes in 32 bits.
    static constexpr u32 kLargestSide = 4096;
    //! Ems from its origin a sound glyph reaches at most; one beyond is not rendered.
    static constexpr u32 kMostEms = 8;

    //! Smallest power of two greater than `side` (anti-aliased textures: 16 gives 32); 0 when
    //! no u32 holds it.
    static u32 powerAbove(u32 side);
    //! Smallest power of two not less than `side` (monochrome textures: 16 gives 16); 0 when
    //! no u32 holds it.
    static u32 powerNotBelow(u32 side);
    //! A 32-bit texture of `texels` (width × height, copied) without mip maps, under `name`;
    //! null when the driver cannot make it. The driver's creation flags are left as they were.
    static video::ITexture *makeTexture32(video::IVideoDriver *driver, u32 width, u32 height,
                                          u32 *texels, const char *name);

private:
    void renderAntiAliased(u32 index);
    void renderMonochrome(u32 index);
    //! Whether the loaded outline lies within kMostEms ems of its origin at this size.
    bool outlineFits(const FT_Outline_ &outline) const;
    void removeTexture(video::ITexture *&texture);

    //! Whether a texture side of `side` (a power of two, 0 for none) can be made.
    static bool sideFits(u32 side) { return side != 0 && side <= kLargestSide; }

    bool m_cached = false;
    bool m_damaged = false;
    bool m_empty = false;
    //! The size makes a bitmap too large for a texture: rendered once, never drawn.
    bool m_refused = false;
    video::IVideoDriver *m_driver;
    FT_FaceRec_ *m_face;
    u32 m_size;
    Rendering m_antiAliased;
    Rendering m_monochrome;
    std::vector<u8> m_grey;
};

} // namespace gui
} // namespace irr
