#pragma once
// The text settings of one drawing and the TrueType font that draws its text: the font name
// and the file the font list gives for it, the size (automatic by a size class, pixels, or a
// percentage of a reference height), colour, border and the per-character style runs of the
// drawing's markup. Defaults (set by the system drawings and setcaption) and current settings
// (each text starts from the defaults). A face is loaded only when the font (by its ID in the
// font list) changes and attached again only when the pixel size changes.
#include <cstdint>
#include <vector>

#include "foundation/QorvTypes.h"
#include "scene/Draw2D.h"

namespace irr {
namespace gui {
class CGUITTFace;
class CGUITTFont;
} // namespace gui
} // namespace irr

namespace qorv {

//! A text size: kind 0 automatic (the font's size class), 1 pixels (value), 2 percent (base ×
//! value / 100 × 0.85).
struct FontSize {
    FLOAT32 base = 0.0f; //!< reference height in pixels
    FLOAT32 value = 0.0f;
    std::int32_t kind = 0;
};

//! The style run of one character of a drawing's plain text.
struct FontUnit {
    WCS16 character = 0;
    WSTRING fontName;
    WSTRING size;     //!< always "*"
    uINT32 color = 0; //!< ARGB
    bool border = false;
    uINT32 borderWidth = 0;
    uINT32 borderColor = 0; //!< ARGB
    bool bold = false;
    bool italic = false;
};

//! One character of a text as a drawing lays it out: its line and its glyph's pixels on the
//! screen (an empty box for a blank or a line end).
struct LaidOutLetter {
    WCS16 character = 0;
    std::int32_t line = 0;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class Font {
public:
    Font();
    virtual ~Font();
    Font(const Font &) = delete;
    Font &operator=(const Font &) = delete;

    //! Selects the automatic size: 0 script drawings, 1 caption, 2 super, 3 title.
    void SetFontDivision(std::int32_t division) { m_division = division; }

    // Defaults.
    void SetFontColorOriginal(uCHAR8 a, uCHAR8 r, uCHAR8 g, uCHAR8 b);
    void SetFontBorderOriginal(bool border, uINT32 width, uINT32 color);
    void SetFontSizeOriginal(const FontSize &size) { m_defaultSize = size; }
    //! A Shift-JIS name that converts becomes the default name; anything else changes nothing.
    void SetFontNameOriginal(const CHAR8 *name);
    //! A wide name becomes the default name; null changes nothing.
    void SetFontNameOriginalW(const WCS16 *name);
    //! The current name, size, colour and border take the defaults.
    void SetAttributeFromOriginal();

    // Current settings.
    void SetFontColor(uCHAR8 a, uCHAR8 r, uCHAR8 g, uCHAR8 b);
    void SetFontBorder(bool border, uINT32 width, uINT32 color);
    //! 0 alpha, 1 red, 2 green, 3 blue; 0 for anything else.
    uCHAR8 GetFontColor(std::int32_t index) const;
    const WSTRING &GetFontName() const { return m_fontName; }
    bool GetFontBorder() const { return m_border; }
    uINT32 GetFontBorderWidth() const { return m_borderWidth; }
    uINT32 GetFontBorderColor() const { return m_borderColor; }
    const FontSize &GetFontSize() const { return m_size; }
    irr::gui::CGUITTFont *GetFontLibrary() const { return m_font; }
    irr::gui::CGUITTFace *GetFontFace() const { return m_face; }
    //! The font file the name gave (Shift-JIS); empty: the default file.
    const CSTRING &GetFontFilePath() const { return m_fontFile; }
    std::int32_t GetFaceIndex() const { return m_faceIndex; }
    std::int32_t GetFontID() const { return m_fontID; }
    std::int32_t GetPixelSize() const { return m_pixelSize; }

    //! A null name is ignored; else the name becomes current and is looked up.
    void SetFontName(const WCS16 *name);
    //! Looks the name up in the font list: found, its file, face index and ID become current
    //! (true); else the default file, face 0 and ID 0 (false).
    bool GetFontFile(const WCS16 *name);
    //! The size becomes current; the old pixel size counts as the attached one.
    void SetFontSize(const FontSize &size);
    //! Pixels of a size (at least 1).
    std::int32_t CalculateFontSizeReal(const FontSize &size);
    //! The automatic size of the size class on this screen (at least 1).
    std::int32_t GetSystemFontSize();
    //! The margin of the shaded box on this screen (at least 1).
    std::int32_t GetSystemBoardMargin();

    //! Opens the file, or the first default file that resolves; logs the Font message and
    //! fails when none does.
    bool LoadFontFile(irr::gui::CGUITTFace *face, const CHAR8 *file, uINT32 faceIndex);
    bool AttachFontFace(irr::gui::CGUITTFont *font, irr::gui::CGUITTFace *face, uINT32 size);
    //! Makes the TrueType font ready for the current name and size. On failure the face goes
    //! and the font is left without one, so texts do not show.
    bool SetFont();

    //! The style runs of the current text (one a character); their colours colour the text.
    void SetFontUnits(const std::vector<FontUnit> &units) { m_units = units; }
    const std::vector<FontUnit> &GetFontUnits() const { return m_units; }

    //! Draws the text in the rectangle (roll, rx and ry are not used). The text may be
    //! word-wrapped in place.
    bool Draw(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, uCHAR8 a, uCHAR8 r,
              uCHAR8 g, uCHAR8 b, std::int32_t roll, std::int32_t rx, std::int32_t ry, WCS16 *text,
              std::int32_t align, std::int32_t overtext, bool border, uINT32 borderWidth,
              uINT32 borderColor);

    //! The characters of `text` as Draw with the same arguments lays them out, each with the
    //! character of `text` it stands for (a blank the word wrap ends a line at stays a blank);
    //! empty without a font.
    std::vector<LaidOutLetter> GetLaidOut(std::int32_t x, std::int32_t y, std::int32_t w,
                                          std::int32_t h, const WCS16 *text, std::int32_t align,
                                          std::int32_t overtext) const;

private:
    //! The screen's smaller side.
    std::int32_t ScreenSide();
    //! Forgets the face and leaves the font without one.
    void DropFace();

    Draw2D m_draw2D;
    std::int32_t m_division = 0;
    WSTRING m_fontName;
    CSTRING m_fontFile;
    std::int32_t m_faceIndex = 0;
    FontSize m_size;
    std::int32_t m_fontID = 0;
    std::int32_t m_loadedFontID = 0;
    std::int32_t m_pixelSize = 0;
    std::int32_t m_attachedPixelSize = 0;
    uCHAR8 m_color[4] = {255, 0, 0, 0};
    bool m_border = false;
    uINT32 m_borderWidth = 0;
    uINT32 m_borderColor = 0xFF000000;
    uINT32 m_borderMargin = 5;
    WSTRING m_defaultFontName;
    FontSize m_defaultSize;
    uCHAR8 m_defaultColor[4] = {255, 0, 0, 0};
    bool m_defaultBorder = false;
    uINT32 m_defaultBorderWidth = 0;
    uINT32 m_defaultBorderColor = 0xFF000000;
    irr::gui::CGUITTFont *m_font = nullptr;
    irr::gui::CGUITTFace *m_face = nullptr;
    std::vector<FontUnit> m_units;
};

} // namespace qorv
