/*
 * Keeps two sets of text attributes, the defaults and the ones in force, and turns the ones in
 * force into a loaded TrueType font that draws text. A name is looked up in the configuration to
 * give a file, face index and ID, and a size is worked out in pixels, partly from the screen.
 * SetFont then loads or reuses the face and attaches it to the font object at that pixel size.
 * Setters come first, then SetFont, then Draw or GetLaidOut, since the font object is created in
 * SetFont.
 */
#include "scene/Font.h"

#include <algorithm>

#include "scene/IrrlichtHeaders.h"

#include "foundation/DataFileOpen.h"
#include "foundation/ConfigData.h"
#include "foundation/FileHelpers.h"
#include "foundation/Log.h"
#include "foundation/ScriptNumbers.h"
#include "foundation/TextEncoding.h"
#include "platform/FontResolver.h"
#include "platform/PathLayer.h"
#include "scene/CGUITTFace.h"
#include "scene/CGUITTFont.h"

namespace qorv {
namespace {

// "ＭＳ ゴシック": full-width M and S, a space, then katakana.
const WCS16 *const kJapaneseFontName = L"\xFF2D\xFF33 \x30B4\x30B7\x30C3\x30AF";
const WCS16 *const kEnglishFontName = L"Tahoma";
const WCS16 *const kOtherFontName = L"Arial";

//! The drawing text's kerning, both ways.
constexpr std::int32_t kKerning = 2;

//! Divisors of the screen's smaller side by size class: 375 / 20, / 24, / 40, / 40.
constexpr double kSizeDivisors[] = {18.75, 15.625, 9.375, 9.375};
//! The shaded box's margin: 375 / 5.
constexpr double kMarginDivisor = 75.0;

//! The installed file a default font file name stands for, as a narrow path (the file's own UTF-8
//! name), and its face.
bool ResolveDefault(const CHAR8 *name, CSTRING &path, std::int32_t &faceIndex) {
    platform::ResolvedFont font;
    if (!platform::FontResolver::Resolve(name, std::string(), font)) {
        return false;
    }
    // A resolved font without a path counts as not found. The output arguments are written only on
    // success.
    if (font.path.empty()) {
        return false;
    }
    path = font.path;
    faceIndex = font.faceIndex;
    return true;
}

} // namespace

// Picks the starting name by language; without a configuration both names keep their initial
// values. No file lookup runs here, only the pixel size is worked out.
Font::Font() {
    ConfigData *config = ConfigData::GetInstance();
    if (config != nullptr) {
        switch (config->GetLanguage()) {
        case E_LANGUAGE_JAPANESE:
            m_fontName = kJapaneseFontName;
            break;
        case E_LANGUAGE_ENGLISH:
            m_fontName = kEnglishFontName;
            break;
        default:
            m_fontName = kOtherFontName;
            break;
        }
        m_defaultFontName = m_fontName;
    }
    SetFontSize(m_defaultSize);
}

Font::~Font() {
    // The font object goes first because it draws with the face.
    if (m_font != nullptr) {
        m_font->drop();
    }
    if (m_face != nullptr) {
        m_face->drop();
    }
}

void Font::SetFontColorOriginal(uCHAR8 a, uCHAR8 r, uCHAR8 g, uCHAR8 b) {
    m_defaultColor[0] = a;
    m_defaultColor[1] = r;
    m_defaultColor[2] = g;
    m_defaultColor[3] = b;
}

void Font::SetFontBorderOriginal(bool border, uINT32 width, uINT32 color) {
    m_defaultBorder = border;
    m_defaultBorderWidth = width;
    m_defaultBorderColor = color;
}

void Font::SetFontNameOriginal(const CHAR8 *name) {
    WSTRING wide;
    // A null name or a failed conversion leaves the previous default name in force.
    if (name != nullptr && ConvertSjisToWide(name, wide)) {
        m_defaultFontName = wide;
    }
}

void Font::SetFontNameOriginalW(const WCS16 *name) {
    if (name != nullptr) {
        m_defaultFontName = name;
    }
}

// Copies attributes only. The font file, face index, ID and pixel size stay as they were until
// SetFontName and SetFontSize are called.
void Font::SetAttributeFromOriginal() {
    m_fontName = m_defaultFontName;
    m_size = m_defaultSize;
    std::copy(std::begin(m_defaultColor), std::end(m_defaultColor), std::begin(m_color));
    m_border = m_defaultBorder;
    m_borderWidth = m_defaultBorderWidth;
    m_borderColor = m_defaultBorderColor;
}

void Font::SetFontColor(uCHAR8 a, uCHAR8 r, uCHAR8 g, uCHAR8 b) {
    m_color[0] = a;
    m_color[1] = r;
    m_color[2] = g;
    m_color[3] = b;
}

void Font::SetFontBorder(bool border, uINT32 width, uINT32 color) {
    m_border = border;
    m_borderWidth = width;
    m_borderColor = color;
}

// Index 0 is alpha, then red, green and blue; an index outside 0 to 3 gives 0.
uCHAR8 Font::GetFontColor(std::int32_t index) const {
    return index >= 0 && index < 4 ? m_color[index] : 0;
}

void Font::SetFontName(const WCS16 *name) {
    if (name == nullptr) {
        return;
    }
    // The name is kept even when the lookup finds no entry for it.
    m_fontName = name;
    GetFontFile(name);
}

bool Font::GetFontFile(const WCS16 *name) {
    if (name == nullptr) {
        return false;
    }
    // The ID in force moves aside before the lookup, so SetFont can compare it with the new one
    // and see whether the face must be loaded again.
    m_loadedFontID = m_fontID;
    ConfigData *config = ConfigData::GetInstance();
    if (config != nullptr) {
        for (const FontDetailData &entry : config->GetFontDetailData()) {
            if (entry.name == name) {
                // Folder and file are joined with nothing between them, so the folder path must
                // bring its own separator. The first entry with an equal name wins.
                m_fontFile = CSTRING(config->GetFontsFolderPathA()) + entry.file;
                m_faceIndex = entry.page;
                m_fontID = entry.ID;
                return true;
            }
        }
    }
    // With an empty file name, LoadFontFile goes straight to its default fonts.
    m_fontFile.clear();
    m_faceIndex = 0;
    m_fontID = 0;
    return false;
}

void Font::SetFontSize(const FontSize &size) {
    m_size = size;
    // The old pixel size is kept for SetFont to compare. Going from 20 to 30 leaves 20 here and 30
    // in m_pixelSize, so the face is attached again without reloading its file.
    m_attachedPixelSize = m_pixelSize;
    m_pixelSize = CalculateFontSizeReal(size);
}

std::int32_t Font::CalculateFontSizeReal(const FontSize &size) {
    std::int32_t pixels = 0;
    switch (size.kind) {
    case 0:
        pixels = GetSystemFontSize();
        break;
    case 2:
        // The value is a percentage of the base, reduced to 85 percent: base 40 and value 50 give
        // 20, then 17.
        pixels = SaturatedInt32(size.base * size.value / 100 * 0.85);
        break;
    default:
        pixels = SaturatedInt32(size.value);
        break;
    }
    // A zero size becomes one pixel.
    return pixels == 0 ? 1 : pixels;
}

std::int32_t Font::ScreenSide() {
    return static_cast<std::int32_t>(
        std::min(m_draw2D.GetScreenSizeWidth(), m_draw2D.GetScreenSizeHeight()));
}

std::int32_t Font::GetSystemFontSize() {
    const double divisor =
        m_division >= 0 && m_division < 4 ? kSizeDivisors[m_division] : kSizeDivisors[0];
    // The fraction is cut off and the result is at least 1. On a 1280 by 720 screen, division 0
    // gives 720 / 18.75 = 38.4, so 38. A division outside the table uses the first divisor.
    return std::max(static_cast<std::int32_t>(ScreenSide() / divisor), 1);
}

std::int32_t Font::GetSystemBoardMargin() {
    return std::max(static_cast<std::int32_t>(ScreenSide() / kMarginDivisor), 1);
}

bool Font::LoadFontFile(irr::gui::CGUITTFace *face, const CHAR8 *file, uINT32 faceIndex) {
    if (face == nullptr) {
        return false;
    }
    // A missing or refused file skips to the defaults without the damage report, which is only for
    // a file that was opened to load and failed.
    if (file != nullptr && file[0] != 0 &&
        DataFileRefusal(file, "Font") == platform::ReadRefusal::None) {
        if (m_draw2D.LoadFont(face, file, faceIndex)) {
            return true;
        }
        // A file that is no font FreeType reads (cut short, noise) is told, and the default
        // font draws the text in its place.
        irr::gui::CGUITTFont::tellDamaged(platform::SystemPathNarrow(file));
    }
    // The default file: the Japanese one, for English Tahoma in its place, then Arial.
    ConfigData *config = ConfigData::GetInstance();
    std::vector<const CHAR8 *> chain = {"msgothic.ttc"};
    if (config != nullptr && config->GetLanguage() == E_LANGUAGE_ENGLISH) {
        chain.push_back("tahoma.ttf");
    }
    chain.push_back("arial.ttf");
    const CSTRING folder = config != nullptr ? config->GetFontsFolderPathA() : "";
    CSTRING tried;
    for (const CHAR8 *name : chain) {
        // This name serves only the log message; the path to load comes from the resolver. After a
        // full pass it holds the last name in the chain.
        tried = folder + name;
        CSTRING path;
        std::int32_t index = 0;
        // The first default that resolves and is readable decides the result, even if loading it
        // then fails.
        if (ResolveDefault(name, path, index) && IsFileReadableA(path.c_str())) {
            return m_draw2D.LoadFont(face, path.c_str(), static_cast<uINT32>(index));
        }
    }
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_FONT, 0),
                            Log::GetMessageString(E_VYN_CLASS_FONT, 0), tried.c_str());
    return false;
}

bool Font::AttachFontFace(irr::gui::CGUITTFont *font, irr::gui::CGUITTFace *face, uINT32 size) {
    return m_draw2D.AttachFont(font, face, size);
}

void Font::DropFace() {
    // The TrueType font must not keep drawing with a face that is gone.
    if (m_font != nullptr) {
        m_font->detach();
    }
    if (m_face != nullptr) {
        m_face->drop();
        // Null makes the next SetFont create a new face, and keeps the destructor from dropping
        // this one twice.
        m_face = nullptr;
    }
}

// Returns true when the font is ready at the current size. An unchanged ID keeps the face,
// attaching it again only if the size differs; otherwise the file is loaded first.
bool Font::SetFont() {
    if (m_font == nullptr && m_draw2D.GetEnvironment() != nullptr) {
        m_font = new irr::gui::CGUITTFont(m_draw2D.GetEnvironment());
    }
    if (m_font == nullptr) {
        return false;
    }
    const uINT32 pixels = static_cast<uINT32>(m_pixelSize);
    if (m_face != nullptr && m_loadedFontID == m_fontID) {
        if (m_attachedPixelSize == m_pixelSize) {
            return true;
        }
        if (AttachFontFace(m_font, m_face, pixels)) {
            m_attachedPixelSize = m_pixelSize;
            return true;
        }
        DropFace();
        return false;
    }
    if (m_face == nullptr) {
        m_face = new irr::gui::CGUITTFace();
    }
    if (LoadFontFile(m_face, m_fontFile.c_str(), static_cast<uINT32>(m_faceIndex)) &&
        AttachFontFace(m_font, m_face, pixels)) {
        // Recorded only once both loading and attaching have succeeded.
        m_loadedFontID = m_fontID;
        m_attachedPixelSize = m_pixelSize;
        return true;
    }
    // With the face gone, the next call takes the loading path again.
    DropFace();
    return false;
}

bool Font::Draw(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, uCHAR8 a, uCHAR8 r,
                uCHAR8 g, uCHAR8 b, std::int32_t, std::int32_t, std::int32_t, WCS16 *text,
                std::int32_t align, std::int32_t overtext, bool border, uINT32 borderWidth,
                uINT32 borderColor) {
    // Worked out on each draw, so the margin follows the current screen size: a smaller side of
    // 720 gives 9.
    m_borderMargin = static_cast<uINT32>(GetSystemBoardMargin());
    std::vector<uINT32> colors;
    colors.reserve(std::max<size_t>(m_units.size(), 1));
    for (const FontUnit &unit : m_units) {
        colors.push_back(unit.color);
    }
    if (colors.empty()) {
        // The colour arguments count only when there are no units. They are packed as alpha, red,
        // green, blue: 255, 16, 32, 48 become 0xFF102030.
        colors.push_back(static_cast<uINT32>(a) << 24 | static_cast<uINT32>(r) << 16 |
                         static_cast<uINT32>(g) << 8 | b);
    }
    return m_draw2D.DrawFont(m_font, x, y, w, h, colors, kKerning, kKerning, true, text, align,
                             overtext, border, borderWidth, borderColor, m_borderMargin);
}

std::vector<LaidOutLetter> Font::GetLaidOut(std::int32_t x, std::int32_t y, std::int32_t w,
                                            std::int32_t h, const WCS16 *text, std::int32_t align,
                                            std::int32_t overtext) const {
    std::vector<LaidOutLetter> letters;
    if (m_font == nullptr || text == nullptr) {
        return letters;
    }
    // As Draw2D::DrawFont has it: the same kerning, the same word wrap, on a copy.
    const irr::core::rect<irr::s32> box(x, y, x + w, y + h);
    // Values out of range fall back to 0.
    align = align < 0 || align > 8 ? 0 : align;
    overtext = overtext < 0 || overtext > 5 ? 0 : overtext;
    m_font->setKerningWidth(kKerning);
    m_font->setKerningHeight(kKerning);
    WSTRING wrapped(text);
    m_font->wrapAsciiWords(&wrapped[0], box, overtext);
    for (const auto &item : m_font->getLaidOut(wrapped.c_str(), box, align, overtext)) {
        LaidOutLetter letter;
        // The index comes from the wrapped copy but reads the caller's text, so wrapping must keep
        // every character's position. The letter reported is the original one even where the copy
        // was altered.
        letter.character = text[item.index];
        letter.line = static_cast<std::int32_t>(item.line);
        letter.left = item.box.UpperLeftCorner.X;
        letter.top = item.box.UpperLeftCorner.Y;
        letter.right = item.box.LowerRightCorner.X;
        letter.bottom = item.box.LowerRightCorner.Y;
        letters.push_back(letter);
    }
    return letters;
}

} // namespace qorv
