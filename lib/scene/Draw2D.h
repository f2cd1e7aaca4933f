#pragma once
// The one-texture 2-D draw helper: draws its texture over the screen or as the corner picture,
// a black fade, or the top-left part of a movie's frame texture; it also opens TrueType faces,
// attaches them to fonts and draws styled text for the caption fonts. It takes the driver and
// the GUI environment from the configuration store when made; without a driver it draws
// nothing. Owned by the cover screen, the watermark, the camera overlay, movies and fonts.
#include <vector>

#include "foundation/QorvTypes.h"

namespace irr {
namespace video {
class IVideoDriver;
class ITexture;
} // namespace video
namespace gui {
class IGUIEnvironment;
class CGUITTFace;
class CGUITTFont;
} // namespace gui
} // namespace irr

namespace qorv {

class Draw2D {
public:
    //! Driver and environment from the configuration store; logs "Draw2D: The driver is NULL."
    //! when there is no driver.
    Draw2D();
    //! The texture stays in the driver's cache.
    virtual ~Draw2D();
    Draw2D(const Draw2D &) = delete;
    Draw2D &operator=(const Draw2D &) = delete;

    irr::video::ITexture *GetTexture() const { return m_texture; }
    irr::gui::IGUIEnvironment *GetEnvironment() const { return m_environment; }
    //! The driver's screen size; 0 without a driver.
    uINT32 GetScreenSizeWidth();
    uINT32 GetScreenSizeHeight();

    //! Makes an empty 32-bit texture (the driver then keeps "always 32 bit" on and mip maps
    //! off) and takes it in place of the current one, which is not released (a plate may still
    //! show it). False, changing nothing, for a 0 side or a null name.
    bool CreateTexture(uINT32 width, uINT32 height, const CHAR8 *textureName);
    //! Loads the texture from a file of the execution folder; refused while a texture exists.
    //! With `colorKey` black becomes transparent.
    bool SetTextureFromFile(const CHAR8 *fileName, bool colorKey);
    //! Loads the texture from an image file held in memory, under `fileName` (the driver's
    //! cache answers a name it already holds with its picture); refused while a texture exists.
    bool SetTextureFromData(void *dataPointer, uLONG32 dataSize, const CHAR8 *fileName,
                            bool colorKey);
    //! The texture over the screen or as the corner picture, or (without a texture or when
    //! `useTexture` is false) a black rectangle of that alpha over the screen.
    bool Draw(bool fullScreen, bool useTexture, uINT32 alpha, uINT32 sourceWidth,
              uINT32 sourceHeight, uINT32 drawWidth, uINT32 drawHeight);
    //! The texture's top-left imageWidth × imageHeight stretched over the screen.
    bool Draw(uINT32 imageWidth, uINT32 imageHeight);

    //! Opens face `index` of a font file.
    bool LoadFont(irr::gui::CGUITTFace *face, const CHAR8 *file, uINT32 index);
    //! Attaches a loaded face to the font at the pixel size; the font then draws anti-aliased.
    bool AttachFont(irr::gui::CGUITTFont *font, irr::gui::CGUITTFace *face, uINT32 size);
    //! Draws `text` in the rectangle with one colour a character (see CGUITTFont); an ASCII
    //! text is word-wrapped in place first. Out-of-range align and overtext become 0.
    bool DrawFont(irr::gui::CGUITTFont *font, std::int32_t x, std::int32_t y, std::int32_t w,
                  std::int32_t h, const std::vector<uINT32> &colors, std::int32_t kerningW,
                  std::int32_t kerningH, bool transParency, WCS16 *text, std::int32_t align,
                  std::int32_t overtext, bool border, uINT32 borderWidth, uINT32 borderColor,
                  uINT32 borderMargin);

private:
    irr::video::IVideoDriver *m_driver = nullptr;
    irr::video::ITexture *m_texture = nullptr;
    irr::gui::IGUIEnvironment *m_environment = nullptr;
};

} // namespace qorv
