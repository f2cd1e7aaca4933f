/*
 * Renders one FreeType glyph twice, as a grey picture and as a one-bit picture, and uploads each
 * to the driver as a square power-of-two texture. The grey pass goes first and also judges the
 * glyph: when it finds the glyph damaged or too large, the one-bit pass is left out. Both passes
 * read the face's shared glyph slot, so they copy what they need before the next load overwrites
 * it. Driver settings are changed just for the moment a texture is made, and a reset returns the
 * glyph to its fresh state.
 */
#include "scene/CGUITTGlyph.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstdio>

#include "scene/IrrlichtHeaders.h"

namespace irr {
namespace gui {
namespace {

// FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING: the outline, unhinted, for the grey rendering.
constexpr FT_Int32 kLoadAntiAliased = 0xA;
// FT_LOAD_RENDER | FT_LOAD_NO_HINTING | FT_LOAD_MONOCHROME: a one-bit bitmap.
constexpr FT_Int32 kLoadMonochrome = 0x1006;

//! Sets the three texture-creation flags a glyph texture needs and restores the driver's own
//! values when it goes.
class CreationFlags {
public:
    // The old values are read in the initialiser list, before the body overwrites them. The driver
    // is not grabbed, so it must outlive this object.
    CreationFlags(video::IVideoDriver *driver, bool always16, bool always32, bool mipMaps)
        : m_driver(driver), m_always16(driver->getTextureCreationFlag(video::ETCF_ALWAYS_16_BIT)),
          m_always32(driver->getTextureCreationFlag(video::ETCF_ALWAYS_32_BIT)),
          m_mipMaps(driver->getTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS)) {
        driver->setTextureCreationFlag(video::ETCF_ALWAYS_16_BIT, always16);
        driver->setTextureCreationFlag(video::ETCF_ALWAYS_32_BIT, always32);
        driver->setTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS, mipMaps);
    }
    // Runs at the end of the scope, so the texture must be made while the object still lives.
    ~CreationFlags() {
        m_driver->setTextureCreationFlag(video::ETCF_ALWAYS_16_BIT, m_always16);
        m_driver->setTextureCreationFlag(video::ETCF_ALWAYS_32_BIT, m_always32);
        m_driver->setTextureCreationFlag(video::ETCF_CREATE_MIP_MAPS, m_mipMaps);
    }
    // A copy would restore the saved values a second time, perhaps over settings made since.
    CreationFlags(const CreationFlags &) = delete;
    CreationFlags &operator=(const CreationFlags &) = delete;

private:
    video::IVideoDriver *m_driver;
    bool m_always16;
    bool m_always32;
    bool m_mipMaps;
};

//! Makes a texture of `data` (copied) under `name`; null when the driver cannot.
video::ITexture *MakeTexture(video::IVideoDriver *driver, video::ECOLOR_FORMAT format, u32 width,
                             u32 height, void *data, const char *name) {
    // The final false makes the image copy `data`, so the caller's vector may go as soon as this
    // returns.
    video::IImage *image =
        driver->createImageFromData(format, core::dimension2d<u32>(width, height), data, false);
    if (image == nullptr) {
        return nullptr;
    }
    video::ITexture *texture = driver->addTexture(name, image);
    // Gives back the reference that creating the image gave us. The returned texture is not
    // grabbed: the driver keeps it until removeTexture.
    image->drop();
    return texture;
}

} // namespace

CGUITTGlyph::CGUITTGlyph(video::IVideoDriver *driver, FT_FaceRec_ *face, u32 size)
    : m_driver(driver), m_face(face), m_size(size) {}

CGUITTGlyph::~CGUITTGlyph() {
    resetTextures();
}

// A side of 0 gives 1, and 31 gives 32. From 0x80000000 on, the shift would wrap to 0 and the loop
// would never end, hence the early return.
u32 CGUITTGlyph::powerAbove(u32 side) {
    const u32 highest = 0x80000000u;
    if (side >= highest) {
        return 0;
    }
    u32 power = 1;
    while (power <= side) {
        power <<= 1;
    }
    return power;
}

// Here 0x80000000 itself is still allowed, since the loop stops on reaching it. 0 gives 1, 16
// stays 16 and 17 gives 32.
u32 CGUITTGlyph::powerNotBelow(u32 side) {
    const u32 highest = 0x80000000u;
    if (side > highest) {
        return 0;
    }
    u32 power = 1;
    while (power < side) {
        power <<= 1;
    }
    return power;
}

video::ITexture *CGUITTGlyph::makeTexture32(video::IVideoDriver *driver, u32 width, u32 height,
                                            u32 *texels, const char *name) {
    CreationFlags flags(driver, false, true, false);
    return MakeTexture(driver, video::ECF_A8R8G8B8, width, height, texels, name);
}

// Takes the member by reference and nulls it, so a second call on the same texture does nothing.
void CGUITTGlyph::removeTexture(video::ITexture *&texture) {
    if (texture != nullptr && m_driver != nullptr) {
        m_driver->removeTexture(texture);
    }
    texture = nullptr;
}

// The textures go before their Rendering records are overwritten, or the pointers needed to remove
// them would be lost.
void CGUITTGlyph::resetTextures() {
    removeTexture(m_antiAliased.texture);
    removeTexture(m_monochrome.texture);
    m_antiAliased = Rendering();
    m_monochrome = Rendering();
    m_grey.clear();
    m_grey.shrink_to_fit();
    m_cached = false;
    m_refused = false;
    m_damaged = false;
    m_empty = false;
}

// The damaged and refused flags are set on the way but cleared in resetTextures alone, so a mark
// from an earlier call still holds back the monochrome pass.
void CGUITTGlyph::renderTextures(u32 index) {
    if (m_driver == nullptr || m_face == nullptr) {
        return;
    }
    // The face is shared with fonts of other sizes.
    FT_Set_Pixel_Sizes(m_face, 0, m_size);
    renderAntiAliased(index);
    // The monochrome picture is rendered as it loads: only a glyph found sound is loaded so.
    if (!m_damaged && !m_refused) {
        renderMonochrome(index);
    }
}

void CGUITTGlyph::renderAntiAliased(u32 index) {
    if (FT_Load_Glyph(m_face, index, kLoadAntiAliased) != 0) {
        m_damaged = true;
        return;
    }
    FT_GlyphSlot slot = m_face->glyph;
    // Read before rendering, which turns the slot from an outline into a bitmap. An empty outline
    // is not an error: a bitmap of no width and no rows still leads to a 1 × 1 clear texture.
    m_empty = slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points == 0;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) {
        return;
    }
    if (!outlineFits(slot->outline)) {
        // Far beyond its em: the tables lie, and rendering it would cost what they say.
        m_damaged = true;
        return;
    }
    // No flag is set on this failure, so the monochrome pass still gets its turn.
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
        return;
    }
    const FT_Bitmap &bitmap = slot->bitmap;
    const u32 width = bitmap.width;
    const u32 rows = bitmap.rows;
    // Checked before any allocation. A width of 4095 gives a side of 4096 and fits; 4096 gives
    // 8192 and is refused.
    if (!sideFits(powerAbove(width)) || !sideFits(powerAbove(rows))) {
        // Too large for a texture: no picture, and the glyph is not rendered again.
        m_refused = true;
        return;
    }
    const u32 side = std::max(powerAbove(width), powerAbove(rows));
    m_grey.assign(static_cast<size_t>(width) * rows, 0);
    for (u32 y = 0; y < rows; ++y) {
        // The pitch may exceed the width. The cast comes first so that the product is signed and
        // wide enough.
        const unsigned char *row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
        for (u32 x = 0; x < width; ++x) {
            m_grey[static_cast<size_t>(y) * width + x] = row[x];
        }
    }
    m_antiAliased.top = slot->bitmap_top;
    m_antiAliased.left = slot->bitmap_left;
    m_antiAliased.width = width;
    m_antiAliased.rows = rows;
    m_antiAliased.textureWidth = side;
    m_antiAliased.textureHeight = side;

    const bool allChannels = m_driver->getDriverType() == video::EDT_DIRECT3D8;
    std::vector<u32> texels(static_cast<size_t>(side) * side, 0);
    for (u32 y = 0; y < rows; ++y) {
        for (u32 x = 0; x < width; ++x) {
            const u32 v = m_grey[static_cast<size_t>(y) * width + x];
            if (v != 0) {
                // A grey value of 0x80 becomes 0x80808080 for Direct3D 8 and half-transparent
                // white, 0x80FFFFFF, elsewhere. Texels without coverage stay 0.
                texels[static_cast<size_t>(y) * side + x] =
                    allChannels ? (v << 24 | v << 16 | v << 8 | v) : (v << 24 | 0x00FFFFFFu);
            }
        }
    }
    char name[32];
    std::snprintf(name, sizeof name, "TTFontGlyph%u", index);
    CreationFlags flags(m_driver, false, true, false);
    // Rendering again replaces the earlier texture instead of leaving it in the driver.
    removeTexture(m_antiAliased.texture);
    m_antiAliased.texture =
        MakeTexture(m_driver, video::ECF_A8R8G8B8, side, side, texels.data(), name);
    m_cached = m_antiAliased.texture != nullptr;
}

// The control box encloses all the outline's points, so it may overstate the shape but not
// understate it. At size 16 the reach is 8 × 16 × 64 = 8192 units, or 128 pixels.
bool CGUITTGlyph::outlineFits(const FT_Outline_ &outline) const {
    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    // 26.6 pixels: a sound glyph stays within a few ems of its origin.
    const long reach = static_cast<long>(kMostEms) * static_cast<long>(m_size) * 64;
    return box.xMin >= -reach && box.xMax <= reach && box.yMin >= -reach && box.yMax <= reach;
}

void CGUITTGlyph::renderMonochrome(u32 index) {
    if (FT_Load_Glyph(m_face, index, kLoadMonochrome) != 0) {
        return;
    }
    FT_GlyphSlot slot = m_face->glyph;
    const FT_Bitmap &bitmap = slot->bitmap;
    const u32 width = bitmap.width;
    const u32 rows = bitmap.rows;
    if (!sideFits(powerNotBelow(width)) || !sideFits(powerNotBelow(rows))) {
        m_refused = true;
        return;
    }
    m_monochrome.top = slot->bitmap_top;
    m_monochrome.left = slot->bitmap_left;
    m_monochrome.width = width;
    m_monochrome.rows = rows;
    const u32 side = std::max(powerNotBelow(width), powerNotBelow(rows));
    m_monochrome.textureWidth = side;
    m_monochrome.textureHeight = side;

    std::vector<u16> texels(static_cast<size_t>(side) * side, 0);
    // With another pixel mode the texture is still made, but stays blank.
    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
        for (u32 y = 0; y < rows; ++y) {
            // Rows are padded: step by the pitch, not by the width.
            const unsigned char *row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
            for (u32 x = 0; x < width; ++x) {
                // The leftmost pixel is the highest bit: pixel 10 lies in byte 1 under the mask
                // 0x20.
                if ((row[x / 8] & (0x80 >> (x % 8))) != 0) {
                    texels[static_cast<size_t>(y) * side + x] = 0xFFFF;
                }
            }
        }
    }
    char name[32];
    std::snprintf(name, sizeof name, "TTFontGlyph%u_16", index);
    CreationFlags flags(m_driver, true, false, false);
    removeTexture(m_monochrome.texture);
    m_monochrome.texture =
        MakeTexture(m_driver, video::ECF_A1R5G5B5, side, side, texels.data(), name);
    if (m_monochrome.texture != nullptr) {
        // Texels left at 0 match this key colour and become transparent.
        m_driver->makeColorKeyTexture(m_monochrome.texture, video::SColor(0));
    }
}

} // namespace gui
} // namespace irr
