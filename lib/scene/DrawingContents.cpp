// What a drawing shows: base rectangles, texts with the caption markup, images from files and
// content archives, and the system title, super and caption with the caption style.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>

#include "scene/IrrlichtHeaders.h"

#include "UnZip.h"
#include "foundation/DataFileOpen.h"
#include "foundation/FileHelpers.h"
#include "foundation/Log.h"
#include "foundation/PathHelpers.h"
#include "foundation/StringHelpers.h"
#include "foundation/TextEncoding.h"
#include "foundation/XMLParser.h"
#include "platform/PathLayer.h"
#include "scene/Drawing.h"
#include "scene/SceneTargets.h"
#include "scene/GuardedImageLoader.h"
#include "scene/SceneArchiveMount.h"
#include "script/ScriptPlace.h"

namespace qorv {

namespace {

constexpr int kLevelError = 1;

// The sizes of the caption markup and their ranges, as the script's own numbers have them: a
// letter's height in % of its box or in pixels, an edge's width in pixels. Colour parts are
// held to 0 to 1 as they are read.
const struct {
    const WCS16 *tag;
    const WCS16 *attribute;
    double low;
    double high;
    const CHAR8 *text;
} kMarkupRanges[] = {
    {L"font", L"size", 1.0, 100.0, "1 to 100"},
    {L"border", L"width", 0.0, 8.0, "0 to 8"},
};

// Messages of the font's class.
const unsigned int kMarkupOutOfRange = 1;
const unsigned int kMarkupNotANumber = 2;

//! Whether a markup value is written as a number: a sign, digits with a point, and a unit ("%"
//! or "pix") at most, blanks around. "nan" and "inf" count, for the range to refuse them.
bool WrittenAsNumber(const WCS16 *text) {
    const WCS16 *p = text;
    while (*p == L' ' || *p == L'\t')
        ++p;
    if (*p == L'+' || *p == L'-')
        ++p;
    if (std::wcsncmp(p, L"nan", 3) == 0 || std::wcsncmp(p, L"inf", 3) == 0)
        return true;
    int digits = 0;
    for (; (*p >= L'0' && *p <= L'9') || *p == L'.'; ++p)
        digits += *p != L'.' ? 1 : 0;
    if (digits == 0)
        return false;
    if (*p == L'%')
        ++p;
    else if (std::wcsncmp(p, L"pix", 3) == 0)
        p += 3;
    while (*p == L' ' || *p == L'\t')
        ++p;
    return *p == 0;
}

//! The number of `attribute` of the `tag` element the parser stands on: true when it is
//! written and lies in its range. A number outside it (or one that is not finite) is told
//! when `tell`, and the text keeps what it had.
bool MarkupNumber(XMLParser &parser, const WCS16 *tag, const WCS16 *attribute, bool tell,
                  double &value) {
    const WCS16 *written = parser.GetAttributeValue(attribute);
    if (written == nullptr || written[0] == 0) {
        return false;
    }
    value = parser.GetAttributeValueNumeric(attribute);
    const bool number = WrittenAsNumber(written);
    for (const auto &row : kMarkupRanges) {
        if (std::wcscmp(row.tag, tag) != 0 || std::wcscmp(row.attribute, attribute) != 0) {
            continue;
        }
        // A word would read as 0, a size or a width of its own: it is told instead.
        if (number && std::isfinite(value) && value >= row.low && value <= row.high) {
            return true;
        }
        if (tell) {
            CSTRING tagText, attributeText, valueText;
            ConvertWideToMultiByte(tag, tagText, CODE_KIND_UTF8);
            ConvertWideToMultiByte(attribute, attributeText, CODE_KIND_UTF8);
            ConvertWideToMultiByte(written, valueText, CODE_KIND_UTF8);
            const int line = Log::ScriptLineScope::Line();
            const CSTRING place = line > 0 ? ScriptLinePlace(line, 0) : CSTRING("Drawing");
            const unsigned int message = number ? kMarkupOutOfRange : kMarkupNotANumber;
            Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_FONT, message),
                                    Log::GetMessageString(E_VYN_CLASS_FONT, message), place.c_str(),
                                    tagText.c_str(), attributeText.c_str(), valueText.c_str(),
                                    row.text);
        }
        return false;
    }
    return true;
}

const CHAR8 *const kTitleName = "TITLE";
const CHAR8 *const kSuperName = "SUPER";
const CHAR8 *const kCaptionName = "SuperCaption";
// Seconds a caption stays after its speech: setcaption's displaytime when it is left out.
constexpr FLOAT32 kCaptionDisplayTime = 1.0f;
// The super's box: this share of the picture's width, centred.
constexpr FLOAT32 kSuperWidthShare = 0.94f;
// A super gets smaller to stay on one line down to letters this share of the picture's height
// (about 17 pixels of 480); a longer one wraps at that size.
constexpr FLOAT32 kLeastSuperShare = 0.035f;
// The room a super keeps above a caption's letters, a share of the picture's height.
constexpr FLOAT32 kSuperCaptionGap = 0.0125f;

//! Title backgrounds by colour word (case-sensitive).
const struct {
    const CHAR8 *word;
    uINT32 colour;
} kTitleColours[] = {
    {"black", 0x000000},  {"white", 0xFFFFFF}, {"gray", 0x808080},
    {"red", 0xFF0000},    {"green", 0x00FF00}, {"blue", 0x0000FF},
    {"yellow", 0xFFFF00}, {"cyan", 0x00FFFF},  {"magenta", 0xFF00FF},
};

ValueWithUnit Percent(FLOAT32 value) {
    ValueWithUnit v;
    v.value = value;
    v.unit = E_DRAWING_PARAMETER_VALUE_UNIT_PERCENT;
    return v;
}

//! A colour word or six hexadecimal digits with or without "#".
bool TitleColour(const CHAR8 *bg, uINT32 &colour) {
    for (const auto &entry : kTitleColours) {
        if (std::strcmp(bg, entry.word) == 0) {
            colour = entry.colour;
            return true;
        }
    }
    const CHAR8 *digits = bg[0] == '#' ? bg + 1 : bg;
    if (!IsColorCode(digits)) {
        return false;
    }
    colour = static_cast<uINT32>(std::strtoul(digits, nullptr, 16));
    return true;
}

uINT32 Argb(uCHAR8 r, uCHAR8 g, uCHAR8 b) {
    return 0xFF000000u | static_cast<uINT32>(r) << 16 | static_cast<uINT32>(g) << 8 | b;
}

} // namespace

// --- Contents ----------------------------------------------------------------------------------

bool Drawing::OpenBase(const ValueWithUnit &x, const ValueWithUnit &y, E_DRAWING_REFMODE mode,
                       const ValueWithUnit &height, const ValueWithUnit &width, std::int32_t layer,
                       uINT32 colour, std::int32_t alpha) {
    CutOffMove();
    m_kindBits = E_DRAWING_KIND_BASE;
    m_parent = this;
    SetLayer(layer);
    m_refMode = mode;
    m_x = x;
    m_y = y;
    m_height = height;
    m_width = width;
    m_colour = colour & 0xFFFFFF;
    m_alpha = alpha > 255 ? 255 : (alpha < 0 ? -1 : alpha);
    return true;
}

void Drawing::PlaceContent(const CHAR8 *parent) {
    Drawing *candidate = GetParentByName(parent);
    const bool taken = SetParent(candidate);
    m_parentTaken = candidate == nullptr ? ParentTaken::kMissing
                    : candidate == this  ? ParentTaken::kItself
                    : taken              ? ParentTaken::kTaken
                                         : ParentTaken::kRefused;
    // Only a new script drawing takes a group (on top); one that has a layer keeps it and
    // moves no other group, and the system drawings keep theirs.
    if (GetRelationship(this) != E_DRAWING_RELATIONSHIP_CHILD &&
        GetAuthor() == E_QORVOBJECT_AUTHOR_SCRIPT && m_layer == 0) {
        SetLayer(0);
    }
}

void Drawing::GetDriverScreenSize(std::int32_t &width, std::int32_t &height) const {
    irr::IrrlichtDevice *device = GetDevice();
    irr::video::IVideoDriver *driver = device != nullptr ? device->getVideoDriver() : nullptr;
    if (driver == nullptr) {
        width = 500;
        height = 375;
        return;
    }
    width = static_cast<std::int32_t>(driver->getScreenSize().Width);
    height = static_cast<std::int32_t>(driver->getScreenSize().Height);
}

FLOAT32 Drawing::GetBaseSizeForFont() const {
    std::int32_t reference = GetBaseXYWH().h;
    if (GetRelationship(this) == E_DRAWING_RELATIONSHIP_CHILD) {
        const ScreenXYWH base = GetBaseXYWH();
        const Drawing &p = *m_parent;
        reference = GetScreenXYWH(p.m_refMode, p.m_x, p.m_y, p.m_width, p.m_height, base.x, base.y,
                                  base.w, base.h)
                        .h;
    }
    return static_cast<FLOAT32>(GetValueWithUnit(m_height, reference));
}

bool Drawing::SetText(const CHAR8 *parent, const CHAR8 *text, const ValueWithUnit &x,
                      const ValueWithUnit &y, E_DRAWING_REFMODE mode, const ValueWithUnit &height,
                      const ValueWithUnit &width, E_DRAWING_TEXT_ALIGN align,
                      E_DRAWING_TEXT_OVERTEXT overtext, E_DRAWING_TEXT_LANGUAGE language,
                      uINT32 baseColour, std::int32_t halftone, bool markup) {
    CutOffMove();
    m_kindBits |= E_DRAWING_KIND_TEXT;
    if (m_textShown == 0) {
        m_textShown = 1;
    }
    PlaceContent(parent);
    // Copies first: the measures may be this drawing's own.
    const ValueWithUnit newX = x, newY = y, newHeight = height, newWidth = width;
    m_refMode = mode;
    m_x = newX;
    m_y = newY;
    m_height = newHeight;
    m_width = newWidth;
    m_colour = baseColour & 0xFFFFFF;
    m_alpha = halftone > 255 ? 255 : (halftone < 0 ? -1 : halftone);
    m_textAlign = align;
    m_overText = overtext;
    m_language = language;

    m_captionVisible = true;
    if (m_displayTime > -1.0f) {
        m_remainingTime = m_displayTime * 60.0f;
    }

    m_textLine = Log::ScriptLineScope::Line();
    m_textFilLine = Log::ScriptLineScope::FilLine();
    m_textInterrupt = Log::InterruptScope::Active();
    m_sourceText.clear();
    if (text != nullptr && !ConvertString(CSTRING(text), m_sourceText)) {
        m_sourceText.clear();
    }

    m_font.SetAttributeFromOriginal();
    WSTRING fontName = m_font.GetFontName();
    FontSize size = m_font.GetFontSize();
    uCHAR8 r = m_font.GetFontColor(1), g = m_font.GetFontColor(2), b = m_font.GetFontColor(3);
    bool border = m_font.GetFontBorder();
    uINT32 borderWidth = m_font.GetFontBorderWidth();
    const uINT32 borderColour = m_font.GetFontBorderColor();
    uCHAR8 borderR = (borderColour >> 16) & 0xFF;
    uCHAR8 borderG = (borderColour >> 8) & 0xFF;
    uCHAR8 borderB = borderColour & 0xFF;

    std::vector<FontUnit> runs;
    if (markup) {
        GetXMLParseResult(m_sourceText.c_str(), m_plainTextW, fontName, size, r, g, b, border,
                          borderWidth, borderR, borderG, borderB, runs);
        m_font.SetFontColor(m_font.GetFontColor(0), r, g, b);
        m_font.SetFontBorder(border, borderWidth, Argb(borderR, borderG, borderB));
    } else {
        m_plainTextW = m_sourceText;
    }
    m_font.SetFontUnits(runs);

    if (!ConvertString(m_plainTextW, m_plainTextA)) {
        m_plainTextA = text != nullptr ? text : "";
    }
    m_shownText = m_captionSwitch ? m_plainTextW : WSTRING();

    m_font.SetFontName(fontName.c_str());

    std::int32_t s = m_font.CalculateFontSizeReal(size);
    m_askedPixels = s;
    std::int32_t screenW = 0, screenH = 0;
    GetDriverScreenSize(screenW, screenH);
    const std::int32_t n = static_cast<std::int32_t>(m_shownText.size());
    if (overtext == E_DRAWING_TEXT_OVERTEXT_FIT && n > 0) {
        const std::int32_t count = n + static_cast<std::int32_t>(n * 0.2);
        const std::int32_t wpx = GetValueWithUnit(m_width, screenW);
        if (wpx < count * s) {
            std::int32_t fitted = wpx / count;
            if (fitted < 1) {
                fitted = 1;
            }
            if (fitted < s) {
                s = fitted;
            }
        }
    } else if (overtext == E_DRAWING_TEXT_OVERTEXT_FITRETURN && n > 0) {
        const std::int32_t count = n + static_cast<std::int32_t>(n * 0.4);
        const std::int64_t area = static_cast<std::int64_t>(GetValueWithUnit(m_width, screenW)) *
                                  GetValueWithUnit(m_height, screenH);
        // An area of 0 or less gives 1.
        const std::int32_t fitted =
            static_cast<std::int32_t>(std::max(1.0, std::sqrt(static_cast<double>(area / count))));
        if (fitted < s) {
            s = fitted;
        }
    }
    if (s != m_font.CalculateFontSizeReal(size)) {
        size.base = 0.0f;
        size.value = static_cast<FLOAT32>(s);
        size.kind = 1;
    }
    m_font.SetFontSize(size);
    m_font.SetFont();
    if (overtext == E_DRAWING_TEXT_OVERTEXT_FITRETURN && n > 0) {
        FitInBox(true);
    }
    return true;
}

bool Drawing::TextInBox(bool byLetters) const {
    const ScreenXYWH own = GetScreenRect();
    const std::vector<LaidOutLetter> letters =
        m_font.GetLaidOut(own.x, own.y, own.w, own.h, m_shownText.c_str(), m_textAlign, m_overText);
    if (letters.empty()) {
        return true;
    }
    if ((letters.back().line + 1) * m_font.GetPixelSize() > own.h) {
        return false;
    }
    if (!byLetters) {
        return true;
    }
    for (const LaidOutLetter &letter : letters) {
        if (letter.right > letter.left && (letter.left < own.x || letter.right > own.x + own.w ||
                                           letter.top < own.y || letter.bottom > own.y + own.h)) {
            return false;
        }
    }
    return true;
}

void Drawing::FitInBox(bool byLetters) {
    // The size by the count of letters is a guess: letters of full width and long words take
    // more lines than it allows for, and a fitted text is cut at its box.
    const std::int32_t asked = m_font.GetPixelSize();
    if (m_shownText.empty() || TextInBox(byLetters)) {
        return;
    }
    // The largest size below the asked one whose lines stand inside the box; 1 at the least.
    std::int32_t low = 1, high = asked - 1, found = 1;
    while (low <= high) {
        const std::int32_t middle = low + (high - low) / 2;
        SetPixelSize(middle);
        if (TextInBox(byLetters)) {
            found = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    SetPixelSize(found);
}

bool Drawing::LoadImageTexture(const CHAR8 *file) {
    irr::IrrlichtDevice *device = GetDevice();
    irr::video::IVideoDriver *driver = device != nullptr ? device->getVideoDriver() : nullptr;
    if (driver == nullptr) {
        return false;
    }
    irr::io::IFileSystem *fileSystem = device->getFileSystem();
    irr::io::path path;
    std::shared_ptr<SceneArchiveMount> mount;
    if (IsArchiveFileA(file)) {
        // Each archive has a prefix of its own: two archives with the same member name give
        // two textures.
        UnZip reader;
        CSTRING member;
        if (reader.AnalyzeImageInZipFile(file, member, E_PATH_TYPE_STORED_NAME)) {
            mount = SceneArchiveMount::Open(fileSystem, file);
        }
        if (mount == nullptr) {
            Log(__FILE__, __LINE__)(kLevelError, "Drawing: No image in the archive. [%s]", file);
            return false;
        }
        path = mount->MemberPath(member.c_str());
    } else {
        path = irr::io::path(platform::SystemPathNarrow(file).c_str());
    }

    bool refused = false;
    // The picture may have been read ahead of the line, and a big one made into tiles.
    const ShownPicture picture = mount != nullptr
                                     ? LoadGuardedPicture(driver, mount->Archive(), path, &refused)
                                     : LoadGuardedPicture(driver, path, &refused);
    if (picture.Empty()) {
        // A refused file has its line from the loader already; an archive's member is named
        // there by its mount path, so the archive gets this line too.
        if (!refused || mount != nullptr) {
            Log(__FILE__, __LINE__)(kLevelError, "Drawing: The image cannot be loaded. [%s]", file);
        }
        return false;
    }
    m_picture = picture;
    m_archiveMount = mount;
    const irr::core::dimension2d<irr::u32> size = picture.Size();
    m_imageWidth = static_cast<FLOAT32>(size.Width);
    m_imageHeight = static_cast<FLOAT32>(size.Height);
    return true;
}

bool Drawing::SetImage(const CHAR8 *parent, const CHAR8 *file, const ValueWithUnit &x,
                       const ValueWithUnit &y, E_DRAWING_REFMODE mode, const ValueWithUnit &height,
                       const ValueWithUnit &width, E_DRAWING_IMAGE_ALIGN align,
                       E_DRAWING_IMAGE_ASPECT aspect) {
    CutOffMove();
    m_kindBits |= E_DRAWING_KIND_IMAGE;
    PlaceContent(parent);
    const ValueWithUnit newX = x, newY = y, newHeight = height, newWidth = width;
    m_refMode = mode;
    m_x = newX;
    m_y = newY;
    m_height = newHeight;
    m_width = newWidth;
    m_imageAlign = align;
    m_imageAspect = aspect;

    m_imageFileName = file != nullptr ? file : "";
    bool loaded = false;
    if (file != nullptr && file[0] != 0 &&
        DataFileRefusal(file, "Drawing") == platform::ReadRefusal::None) {
        loaded = LoadImageTexture(file);
    }
    m_pictureMissing = !loaded;
    if (!loaded) {
        m_kindBits &= ~E_DRAWING_KIND_IMAGE;
        m_picture = ShownPicture();
        m_archiveMount.reset();
        m_imageWidth = 0.0f;
        m_imageHeight = 0.0f;
    }
    return loaded;
}

// --- System drawings ---------------------------------------------------------------------------

bool Drawing::InitSystem(const CHAR8 *name, std::int32_t layer, const ValueWithUnit &y,
                         const ValueWithUnit &height, const ValueWithUnit &width,
                         std::int32_t division, uCHAR8 r, uCHAR8 g, uCHAR8 b) {
    SetAuthor(E_QORVOBJECT_AUTHOR_SYSTEM);
    SetName(name);
    m_layer = layer;
    m_x = Percent(0.0f);
    m_y = y;
    m_height = height;
    m_width = width;
    m_refMode = E_DRAWING_REFMODE_CENTER;
    m_font.SetFontDivision(division);
    m_font.SetFontColorOriginal(255, r, g, b);
    m_font.SetFontBorderOriginal(false, 0, 0xFF000000);
    m_font.SetFontSizeOriginal(FontSize());
    m_font.SetAttributeFromOriginal();
    m_display = E_DRAWING_DISPLAY_SWITCH_ON;
    return true;
}

bool Drawing::InitTitle() {
    return InitSystem(kTitleName, 250000, Percent(0.0f), Percent(100.0f), Percent(100.0f), 3, 0, 0,
                      0);
}

bool Drawing::InitSuper() {
    return InitSystem(kSuperName, 150000, Percent(0.0f), Percent(100.0f), Percent(100.0f), 2, 0, 0,
                      0);
}

bool Drawing::InitSuperCaption() {
    // A script without setcaption gets setcaption's default display time: a caption that
    // outlived its speech would stay over every later shot to the end of the show.
    m_displayTime = kCaptionDisplayTime;
    m_remainingTime = kCaptionDisplayTime * 60.0f;
    return InitSystem(kCaptionName, 200000, Percent(-20.0f), Percent(50.0f), Percent(95.0f), 1, 255,
                      255, 255);
}

namespace {

Drawing *SystemDrawing(QorvObject *any, const CHAR8 *name) {
    if (any == nullptr) {
        return nullptr;
    }
    return static_cast<Drawing *>(
        any->GetQorvObjectByName(name, E_QORVOBJECT_CLASS_DRAWING, E_QORVOBJECT_AUTHOR_SYSTEM));
}

} // namespace

Drawing *Drawing::GetInstanceTitle(QorvObject *any) {
    return SystemDrawing(any, kTitleName);
}

Drawing *Drawing::GetInstanceSuper(QorvObject *any) {
    return SystemDrawing(any, kSuperName);
}

Drawing *Drawing::GetInstanceSuperCaption(QorvObject *any) {
    return SystemDrawing(any, kCaptionName);
}

bool Drawing::TitleOn(const CHAR8 *bg, const CHAR8 *text, bool markup) {
    const ValueWithUnit zero = Percent(0.0f);
    const ValueWithUnit whole = Percent(100.0f);
    uINT32 colour = 0xFFFFFF;
    std::int32_t alpha = 255;
    uINT32 named = 0;
    if (bg != nullptr && std::strcmp(bg, "colorbar") == 0) {
        m_kindBits = E_DRAWING_KIND_COLORBAR;
        alpha = -1;
    } else if (bg != nullptr && TitleColour(bg, named)) {
        colour = named;
    } else if (bg != nullptr && bg[0] != 0 &&
               DataFileRefusal(bg, "Title") == platform::ReadRefusal::None &&
               SetImage(nullptr, bg, zero, zero, E_DRAWING_REFMODE_CENTER, whole, whole,
                        E_DRAWING_REFMODE_CENTER, E_DRAWING_IMAGE_ASPECT_FREE)) {
        alpha = -1;
    } else {
        // An unusable background gives a white title.
        m_kindBits = 0;
    }
    const bool shown = SetText(nullptr, text, zero, zero, E_DRAWING_REFMODE_CENTER, whole, whole,
                               E_DRAWING_REFMODE_CENTER, E_DRAWING_TEXT_OVERTEXT_FLOWRETURN,
                               E_DRAWING_TEXT_LANGUAGE_JP, colour, alpha, markup);
    Display(E_DRAWING_DISPLAY_SWITCH_ON);
    return shown;
}

bool Drawing::TitleOff() {
    return Display(E_DRAWING_DISPLAY_SWITCH_OFF);
}

bool Drawing::SuperOn(const CHAR8 *text, const ValueWithUnit &x, const ValueWithUnit &y,
                      bool markup) {
    // Inside the picture with a margin on either side, so that no letter touches its edge.
    const bool shown =
        SetText(nullptr, text, x, y, E_DRAWING_REFMODE_CENTER, Percent(100.0f),
                Percent(kSuperWidthShare * 100.0f), E_DRAWING_REFMODE_CENTER,
                E_DRAWING_TEXT_OVERTEXT_FLOWRETURN, E_DRAWING_TEXT_LANGUAGE_JP, 0, -1, markup);
    std::int32_t screenW = 0, screenH = 0;
    GetDriverScreenSize(screenW, screenH);
    FitOnOneLine(std::max(1, static_cast<std::int32_t>(screenH * kLeastSuperShare)));
    Display(E_DRAWING_DISPLAY_SWITCH_ON);
    return shown;
}

void Drawing::SetPixelSize(std::int32_t pixels) {
    FontSize size;
    size.kind = 1;
    size.value = static_cast<FLOAT32>(pixels);
    m_font.SetFontSize(size);
    m_font.SetFont();
}

std::int32_t Drawing::WrappedLines() const {
    const std::vector<LaidOutLetter> letters = GetLaidOutText();
    if (letters.empty()) {
        return 0;
    }
    std::int32_t written = 1;
    for (const LaidOutLetter &letter : letters) {
        written += letter.character == L'\n' || letter.character == L'\r' ? 1 : 0;
    }
    return letters.back().line + 1 - written;
}

void Drawing::FitOnOneLine(std::int32_t least) {
    const std::int32_t asked = m_font.GetPixelSize();
    if (asked <= least || WrappedLines() == 0) {
        return;
    }
    // The largest size between the least and the asked one at which nothing wraps; none
    // there, the least, where the text wraps.
    std::int32_t low = least, high = asked - 1;
    std::int32_t found = least;
    while (low <= high) {
        const std::int32_t middle = low + (high - low) / 2;
        SetPixelSize(middle);
        if (WrappedLines() == 0) {
            found = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    SetPixelSize(found);
}

ScreenXYWH Drawing::GetTextRect() const {
    ScreenXYWH own = GetScreenRect();
    if (GetAuthor() != E_QORVOBJECT_AUTHOR_SYSTEM ||
        GetQorvObjectByName(kSuperName, E_QORVOBJECT_CLASS_DRAWING, E_QORVOBJECT_AUTHOR_SYSTEM) !=
            this) {
        return own;
    }
    const auto *caption = static_cast<const Drawing *>(
        GetQorvObjectByName(kCaptionName, E_QORVOBJECT_CLASS_DRAWING, E_QORVOBJECT_AUTHOR_SYSTEM));
    if (caption == nullptr || caption->GetDisplay() != E_DRAWING_DISPLAY_SWITCH_ON) {
        return own;
    }
    // The super yields: it stands higher while a caption of more lines would reach it.
    std::int32_t top = INT32_MAX, bottom = INT32_MIN;
    for (const LaidOutLetter &letter : caption->GetLaidOutText()) {
        top = letter.bottom > letter.top ? std::min(top, letter.top) : top;
    }
    const WSTRING &shown = GetShownText();
    for (const LaidOutLetter &letter :
         m_font.GetLaidOut(own.x, own.y, own.w, own.h, shown.c_str(), m_textAlign, m_overText)) {
        bottom = letter.bottom > letter.top ? std::max(bottom, letter.bottom) : bottom;
    }
    std::int32_t screenW = 0, screenH = 0;
    GetDriverScreenSize(screenW, screenH);
    const std::int32_t gap = static_cast<std::int32_t>(screenH * kSuperCaptionGap) + 1;
    if (top != INT32_MAX && bottom != INT32_MIN && bottom + gap > top) {
        own.y -= bottom + gap - top;
    }
    return own;
}

bool Drawing::SuperOff() {
    return Display(E_DRAWING_DISPLAY_SWITCH_OFF);
}

bool Drawing::SuperCaption(const CHAR8 *text, CaptionVoice *voice, bool markup) {
    m_voice = voice;
    SetText(nullptr, text, m_x, m_y, E_DRAWING_REFMODE_CENTER, m_height, m_width,
            E_DRAWING_REFMODE_BOTTOM, E_DRAWING_TEXT_OVERTEXT_FLOWRETURN,
            E_DRAWING_TEXT_LANGUAGE_JP, 0, -1, markup);
    // A caption stays in its box (the lower half of the picture by default): a very long one
    // gets smaller instead of climbing over the whole picture. Only its lines are counted: the
    // last line's descenders stand a little below the box, as they always have.
    FitInBox(false);
    return true;
}

bool Drawing::SetCaption(bool onOff, FLOAT32 displayTime, uINT32 colour, const CHAR8 *font,
                         const ValueWithUnit &fontSize, const ValueWithUnit &x,
                         const ValueWithUnit &y, const ValueWithUnit &height,
                         const ValueWithUnit &width, bool border, uINT32 borderWidth,
                         uINT32 borderColour, bool automaticSize) {
    m_captionSwitch = onOff;
    if (displayTime <= -1.0f) {
        m_displayTime = -1.0f;
        m_remainingTime = 0.0f;
    } else {
        m_displayTime = displayTime;
        m_remainingTime = displayTime * 60.0f;
    }
    m_x = x;
    m_y = y;
    m_height = height;
    m_width = width;

    m_font.SetFontColorOriginal(255, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
    m_font.SetFontBorderOriginal(border, borderWidth, borderColour | 0xFF000000);
    // The name is script text: it is read in the script's encoding like every other text. An
    // empty name (setcaption without font) keeps the default, as a missing one does.
    WSTRING name;
    if (font != nullptr && font[0] != 0 && ConvertString(CSTRING(font), name)) {
        m_font.SetFontNameOriginalW(name.c_str());
    }
    FontSize size;
    if (automaticSize) {
        size.kind = 0;
    } else if (fontSize.unit == E_DRAWING_PARAMETER_VALUE_UNIT_PERCENT) {
        size.base = GetBaseSizeForFont();
        size.value = fontSize.value;
        size.kind = 2;
    } else {
        size.value = fontSize.value;
        size.kind = 1;
    }
    m_font.SetFontSizeOriginal(size);

    m_font.SetAttributeFromOriginal();
    const WSTRING current = m_font.GetFontName();
    m_font.SetFontName(current.c_str());
    const FontSize currentSize = m_font.GetFontSize();
    m_font.SetFontSize(currentSize);
    m_font.SetFont();
    return true;
}

bool Drawing::CaptionOut() {
    m_textShown = 0;
    return true;
}

bool Drawing::CaptionHeard() const {
    return m_captionVisible && (m_voice == nullptr || !m_voice->IsPreparing());
}

const WSTRING &Drawing::GetShownText() const {
    static const WSTRING kNothing;
    return m_textShown != 0 && CaptionHeard() ? m_shownText : kNothing;
}

// --- Markup ------------------------------------------------------------------------------------

uCHAR8 Drawing::ConvertFontColorValue(double fraction) {
    // Not a number counts as 0, as a word does.
    if (!(fraction >= 0.0)) {
        return 0;
    }
    if (fraction > 1.0) {
        return 255;
    }
    return static_cast<uCHAR8>(255.0 * fraction);
}

void Drawing::ReadMarkupSize(XMLParser &parser, bool tell, FontSize &size) const {
    const WCS16 *written = parser.GetAttributeValue(L"size");
    if (written == nullptr || written[0] == 0) {
        return;
    }
    const WSTRING value = written;
    FontSize read;
    if (value == L"*") {
        read.kind = 0;
        size = read;
        return;
    }
    double number = 0.0;
    if (!MarkupNumber(parser, L"font", L"size", tell, number)) {
        return;
    }
    read.value = static_cast<FLOAT32>(number);
    if (value.size() >= 2 && value.back() == L'%') {
        read.kind = 2;
        read.base = GetBaseSizeForFont();
    } else {
        read.kind = 1;
    }
    size = read;
}

void Drawing::ReadMarkupColour(XMLParser &parser, const WCS16 *attribute, uCHAR8 &part) {
    const WCS16 *written = parser.GetAttributeValue(attribute);
    if (written != nullptr && written[0] != 0) {
        part = ConvertFontColorValue(parser.GetAttributeValueNumeric(attribute));
    }
}

bool Drawing::GetXMLParseResult(const WCS16 *text, WSTRING &plain, WSTRING &fontName,
                                FontSize &size, uCHAR8 &r, uCHAR8 &g, uCHAR8 &b, bool &border,
                                uINT32 &borderWidth, uCHAR8 &borderR, uCHAR8 &borderG,
                                uCHAR8 &borderB, std::vector<FontUnit> &runs, bool tell) {
    runs.clear();
    if (text == nullptr) {
        return false;
    }
    plain = text;
    if (text[0] == 0) {
        return true;
    }
    CSTRING narrow;
    if (!ConvertString(WSTRING(text), narrow)) {
        narrow.clear();
    }
    const CSTRING document =
        std::string(GetTypeEncode() == E_TYPE_ENCODE_UTF8
                        ? "<?xml version='1.0' encoding='utf-8' standalone='yes'?>"
                        : "<?xml version='1.0' encoding='shift_jis' standalone='yes'?>") +
        "<QorvXmlParseTemporaryTextRoot>" + narrow + "</QorvXmlParseTemporaryTextRoot>";
    XMLParser parser;
    try {
        if (!parser.Parse(document.data(), static_cast<unsigned int>(document.size()))) {
            return false;
        }
    } catch (...) {
        // Markup that is not well-formed; anything else is no answer of the reader's.
        if (!XMLParser::IsXmlLibraryError(std::current_exception())) {
            throw;
        }
        return false;
    }

    plain.clear();
    FontUnit w;
    auto refresh = [&]() {
        w.fontName = fontName;
        w.color = Argb(r, g, b);
        w.border = border;
        w.borderWidth = borderWidth;
        w.borderColor = Argb(borderR, borderG, borderB);
    };
    refresh();
    w.size = L"*";
    std::vector<FontUnit> stack(1, w);
    int depth = 0;
    while (parser.Read()) {
        const int level = parser.GetNodeLevel();
        while (depth != level) {
            if (depth < level) {
                ++depth;
            } else {
                --depth;
                if (stack.size() > 1) {
                    stack.pop_back();
                }
            }
        }
        const int type = parser.GetNodeType();
        if (type == XMLParser::NODE_ELEMENT) {
            const WCS16 *tag = parser.GetTagName(0);
            const WSTRING name = tag != nullptr ? tag : L"";
            auto attribute = [&parser](const WCS16 *key) {
                const WCS16 *value = parser.GetAttributeValue(key);
                return value != nullptr && value[0] != 0;
            };
            if (name == L"font") {
                if (attribute(L"name")) {
                    fontName = parser.GetAttributeValue(L"name");
                }
                ReadMarkupSize(parser, tell, size);
                ReadMarkupColour(parser, L"r", r);
                ReadMarkupColour(parser, L"g", g);
                ReadMarkupColour(parser, L"b", b);
            } else if (name == L"border") {
                border = true;
                double width = 0.0;
                if (MarkupNumber(parser, L"border", L"width", tell, width)) {
                    borderWidth = static_cast<uINT32>(width);
                }
                ReadMarkupColour(parser, L"r", borderR);
                ReadMarkupColour(parser, L"g", borderG);
                ReadMarkupColour(parser, L"b", borderB);
            } else if (name == L"b") {
                w.bold = true;
            } else if (name == L"i") {
                w.italic = true;
            } else if (name == L"br") {
                plain += L'\n';
                w.character = L'\n';
                runs.push_back(w);
            }
        } else if (type == XMLParser::NODE_TEXT || type == XMLParser::NODE_CDATA) {
            // Every letter of the text, blanks beside the tags too, and a CDATA section's as
            // written: markup changes the look of letters, never which letters there are.
            const WCS16 *data =
                type == XMLParser::NODE_TEXT ? parser.GetTextData() : parser.GetCdataText();
            const WSTRING piece = data != nullptr ? data : L"";
            plain += piece;
            w = stack.back();
            for (WCS16 c : piece) {
                w.character = c;
                runs.push_back(w);
            }
        }
        refresh();
        if (type == XMLParser::NODE_ELEMENT) {
            stack.push_back(w);
        }
    }
    return true;
}

bool Drawing::GetTextAnalyzedByXmlW(const WCS16 *text, WSTRING &plain) {
    if (text == nullptr) {
        return false;
    }
    WSTRING fontName = m_font.GetFontName();
    FontSize size = m_font.GetFontSize();
    uCHAR8 r = 0, g = 0, b = 0, borderR = 0, borderG = 0, borderB = 0;
    bool border = false;
    uINT32 borderWidth = 0;
    std::vector<FontUnit> runs;
    WSTRING result;
    // Only the text is wanted: what its markup sets was told when the text was set.
    if (!GetXMLParseResult(text, result, fontName, size, r, g, b, border, borderWidth, borderR,
                           borderG, borderB, runs, false)) {
        return false;
    }
    plain = result;
    return true;
}

bool Drawing::GetTextAnalyzedByXmlA(const CHAR8 *text, CSTRING &plain) {
    WSTRING wide;
    if (text == nullptr || !ConvertString(CSTRING(text), wide)) {
        return false;
    }
    WSTRING result;
    if (!GetTextAnalyzedByXmlW(wide.c_str(), result)) {
        return false;
    }
    CSTRING narrow;
    if (!ConvertString(result, narrow)) {
        return false;
    }
    plain = narrow;
    return true;
}

} // namespace qorv
