#include "scene/CGUITTFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <vector>

#include <mutex>
#include <set>
#include <string>

#include "scene/IrrlichtHeaders.h"

#include "foundation/Log.h"
#include "platform/FontResolver.h"
#include "scene/CGUITTFace.h"
#include "scene/CGUITTGlyph.h"
#include "scene/LineBreak.h"

namespace irr {
namespace gui {
namespace {

//! Characters below this take half an em when they have no pixels, the others a full em.
constexpr u32 kFullWidthStart = 0x2000;
//! The shaded box behind a text keeps this alpha of the border colour.
constexpr u32 kBoxAlpha = 63;
//! Centred and bottom blocks, and right-aligned lines, sit this far inside the rectangle.
constexpr s32 kLift = 2;

bool VerticalCentre(s32 p) {
    return p == 0 || p == 4 || p == 5;
}
bool VerticalBottom(s32 p) {
    return p == 6 || p == 7 || p == 8;
}
bool HorizontalCentre(s32 p) {
    return p == 0 || p == 2 || p == 7;
}
bool HorizontalRight(s32 p) {
    return p == 3 || p == 5 || p == 6;
}

//! Calls stamp(dx, dy) for every offset of an outline `rings` wide: square rings without their
//! corners.
template <class Stamp> void ForEachOutlineStamp(s32 rings, Stamp stamp) {
    for (s32 k = 1; k <= rings; ++k) {
        stamp(-k, 0);
        stamp(0, -k);
        stamp(k, 0);
        stamp(0, k);
        for (s32 j = 1; j < k; ++j) {
            stamp(-k, j);
            stamp(j, -k);
            stamp(k, j);
            stamp(j, k);
            stamp(-k, -j);
            stamp(-j, -k);
            stamp(k, -j);
            stamp(-j, k);
        }
    }
}

//! One glyph bitmap placed in a composed layer.
struct Placed {
    const std::vector<u8> *grey;
    s32 x;
    s32 y;
    s32 width;
    s32 rows;
    u32 color; //!< ARGB, the alpha scaling the coverage
};

//! Texels of the glyphs laid over each other in order, as the driver would blend them one by
//! one but rounded once: white with the joint coverage when `tinted` (the draw gives the
//! colour), else each glyph's own colour. `stamps` (empty: the glyph alone) repeat each glyph at
//! those offsets. The layer covers `box`; a row is `pitch` texels.
void ComposeLayer(const std::vector<Placed> &glyphs,
                  const std::vector<core::position2d<s32>> &stamps, const core::rect<s32> &box,
                  bool tinted, u32 pitch, std::vector<u32> &texels) {
    const s32 width = box.getWidth();
    const s32 height = box.getHeight();
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<float> keep(count, 1.0f); // what shows through from behind
    std::vector<float> premultiplied(tinted ? 0 : count * 3, 0.0f);
    const std::vector<core::position2d<s32>> alone(1, core::position2d<s32>(0, 0));
    const std::vector<core::position2d<s32>> &offsets = stamps.empty() ? alone : stamps;
    for (const Placed &g : glyphs) {
        const float scale = static_cast<float>(g.color >> 24) / (255.0f * 255.0f);
        const float red = static_cast<float>((g.color >> 16) & 0xFF);
        const float green = static_cast<float>((g.color >> 8) & 0xFF);
        const float blue = static_cast<float>(g.color & 0xFF);
        for (const core::position2d<s32> &offset : offsets) {
            const s32 left = g.x + offset.X - box.UpperLeftCorner.X;
            const s32 top = g.y + offset.Y - box.UpperLeftCorner.Y;
            for (s32 row = 0; row < g.rows; ++row) {
                const u8 *coverage = g.grey->data() + static_cast<size_t>(row) * g.width;
                const size_t line = static_cast<size_t>(top + row) * width + left;
                for (s32 column = 0; column < g.width; ++column) {
                    const u32 v = coverage[column];
                    if (v == 0) {
                        continue;
                    }
                    const float a = static_cast<float>(v) * scale;
                    const size_t at = line + column;
                    keep[at] *= 1.0f - a;
                    if (!tinted) {
                        float *p = &premultiplied[at * 3];
                        p[0] = red * a + p[0] * (1.0f - a);
                        p[1] = green * a + p[1] * (1.0f - a);
                        p[2] = blue * a + p[2] * (1.0f - a);
                    }
                }
            }
        }
    }
    for (s32 y = 0; y < height; ++y) {
        for (s32 x = 0; x < width; ++x) {
            const size_t at = static_cast<size_t>(y) * width + x;
            const float cover = 1.0f - keep[at];
            const u32 alpha = static_cast<u32>(std::lround(cover * 255.0f));
            if (alpha == 0) {
                continue;
            }
            u32 rgb = 0x00FFFFFFu;
            if (!tinted) {
                const float *p = &premultiplied[at * 3];
                rgb = 0;
                for (int channel = 0; channel < 3; ++channel) {
                    const long c = std::lround(p[channel] / cover);
                    rgb = rgb << 8 | static_cast<u32>(std::min(std::max(c, 0L), 255L));
                }
            }
            texels[static_cast<size_t>(y) * pitch + x] = alpha << 24 | rgb;
        }
    }
}

//! Tells `what` once a process for each `key`: a caption redrawn every frame tells it once.
bool FirstTime(const std::string &key) {
    static std::mutex mutex;
    static std::set<std::string> told;
    std::lock_guard<std::mutex> lock(mutex);
    return told.insert(key).second;
}

//! Tells a letter no font has once for each script line that draws it (the log names the line
//! of the scope it is drawn in: a caption's talk, a title's line); outside a line, once a
//! process. A caption redrawn every frame tells it once.
void TellMissingLetter(u32 code) {
    const std::string line = std::to_string(qorv::Log::ScriptLineScope::Line()) + ":" +
                             std::to_string(qorv::Log::ScriptLineScope::FilLine()) +
                             (qorv::Log::InterruptScope::Active() ? ":interrupt" : "");
    if (FirstTime("missing " + std::to_string(code) + " at " + line)) {
        qorv::Log(__FILE__, __LINE__)(
            3, "Font: no font of the system has the letter U+%04X; it is not drawn.", code);
    }
}


//! Characters that draw nothing of their own and ask no other font: controls and the
//! invisible format characters.
bool DrawsNothing(u32 code) {
    return code < 0x20 || (code >= 0x7F && code < 0xA0) || (code >= 0x200B && code <= 0x200F) ||
           (code >= 0x2028 && code <= 0x202E) || (code >= 0x2060 && code <= 0x206F) ||
           code == 0xFEFF || (code >= 0xFE00 && code <= 0xFE0F);
}

//! The blanks: letters whose glyph has no outline.
bool IsBlank(u32 code) {
    return code == 0x20 || code == 0xA0 || code == 0x1680 || (code >= 0x2000 && code <= 0x200A) ||
           code == 0x202F || code == 0x205F || code == 0x3000 || code == 0x3164 || code == 0xFFA0 ||
           code == 0x115F || code == 0x1160 || code == 0x2800;
}

} // namespace

struct CGUITTFont::Fallback {
    CGUITTFace *face = nullptr;
    CGUITTFont *font = nullptr;
    ~Fallback() {
        if (font != nullptr) {
            font->drop();
        }
        if (face != nullptr) {
            face->drop();
        }
    }
};

void CGUITTFont::tellDamaged(const std::string &path) {
    if (FirstTime("damaged " + path)) {
        qorv::Log(__FILE__, __LINE__)(
            3, "Font: %s draws no glyph (the font file is damaged); another font draws the text.",
            path.c_str());
    }
}

bool CGUITTFont::isCombiningMark(wchar_t c) {
    static const u32 ranges[][2] = {
        {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
        {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
        {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0E31, 0x0E31},
        {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF},
        {0x302A, 0x302F}, {0x3099, 0x309A}, {0xFE20, 0xFE2F},
    };
    const u32 code = static_cast<u32>(c);
    for (const auto &range : ranges) {
        if (code >= range[0] && code <= range[1]) {
            return true;
        }
    }
    return false;
}

void CGUITTFont::GlyphDrop::operator()(CGUITTGlyph *glyph) const {
    glyph->drop();
}

CGUITTFont::CGUITTFont(IGUIEnvironment *environment) {
    std::fill(std::begin(m_asciiIndex), std::end(m_asciiIndex), kUnknown);
    if (environment != nullptr) {
        m_driver = environment->getVideoDriver();
        if (m_driver != nullptr) {
            m_driver->grab();
        }
    }
}

CGUITTFont::~CGUITTFont() {
    detach();
    if (m_driver != nullptr) {
        m_driver->drop();
    }
}

bool CGUITTFont::bindFace(CGUITTFace *face, u32 size) {
    if (m_driver == nullptr || face == nullptr || !face->isLoaded() || face->getGlyphCount() == 0) {
        return false;
    }
    // At 0 pixels no glyph has a picture; above the largest texture side none fits one.
    if (size == 0 || size > CGUITTGlyph::kLargestSide) {
        return false;
    }
    const std::string distrust = face->distrust();
    if (!distrust.empty()) {
        if (FirstTime("distrusted " + face->getPath())) {
            qorv::Log(__FILE__, __LINE__)(
                3, "Font: %s is not used: its tables give %s; another font draws the text.",
                face->getPath().c_str(), distrust.c_str());
        }
        return false;
    }
    face->grab(); // before the old one goes: it may be the same face
    detach();
    m_face = face;
    m_size = size;
    // Glyph index i + 1 lives at element i; the elements are made on first use.
    m_glyphs.resize(face->getGlyphCount());
    m_attached = true;
    return true;
}

void CGUITTFont::detach() {
    dropComposed();
    std::vector<std::unique_ptr<CGUITTGlyph, GlyphDrop>>().swap(m_glyphs);
    std::fill(std::begin(m_asciiIndex), std::end(m_asciiIndex), kUnknown);
    m_fallbacks.clear();
    m_fallbackGlyphs.clear();
    if (m_face != nullptr) {
        m_face->drop();
        m_face = nullptr;
    }
    m_attached = false;
}

const CGUITTGlyph *CGUITTFont::glyph(u32 index) const {
    if (const u32 fallback = index >> kFallbackShift) {
        return fallback <= m_fallbacks.size()
                   ? m_fallbacks[fallback - 1]->font->glyph(index & ((1u << kFallbackShift) - 1))
                   : nullptr;
    }
    if (index == 0 || index > m_glyphs.size() || m_face == nullptr) {
        return nullptr;
    }
    auto &slot = m_glyphs[index - 1];
    if (!slot) {
        slot.reset(new CGUITTGlyph(m_driver, m_face->getFace(), m_size));
    }
    return slot.get();
}

namespace {

// The picture a font draws of a glyph (anti-aliased or monochrome); null without a glyph.
const CGUITTGlyph::Rendering *RenderingOf(const CGUITTGlyph *entry, bool antiAlias) {
    if (entry == nullptr) {
        return nullptr;
    }
    return antiAlias ? &entry->antiAliased() : &entry->monochrome();
}

// The top-left corner of a glyph picture drawn with the pen at `pen` on a line `size` high.
core::position2d<s32> CornerOf(core::position2d<s32> pen, const CGUITTGlyph::Rendering &r,
                               u32 size) {
    return core::position2d<s32>(pen.X + r.left, pen.Y + static_cast<s32>(size) - r.top);
}

} // namespace

core::position2d<s32> CGUITTFont::penOf(const Item &item, const Placement &placement) const {
    return core::position2d<s32>(placement.x[item.line] + item.x,
                                 placement.top +
                                     static_cast<s32>(item.line) * static_cast<s32>(m_size));
}

u32 CGUITTFont::glyphIndexFor(wchar_t c) const {
    if (!m_attached) {
        return 0;
    }
    const u32 code = static_cast<u32>(c);
    u32 index = 0;
    if (code < kAsciiCache && m_asciiIndex[code] != kUnknown) {
        index = m_asciiIndex[code];
    } else {
        index = FT_Get_Char_Index(m_face->getFace(), static_cast<FT_ULong>(code));
        if (code < kAsciiCache) {
            m_asciiIndex[code] = index;
        }
    }
    if (const u32 own = ownGlyph(c, index)) {
        return own;
    }
    if (m_isFallback || DrawsNothing(code)) {
        return 0;
    }
    const u32 found = fallbackGlyph(c);
    if (found == 0) {
        TellMissingLetter(code);
    }
    return found;
}

u32 CGUITTFont::ownGlyph(wchar_t c, u32 index) const {
    if (glyph(index) == nullptr) {
        return 0;
    }
    CGUITTGlyph *entry = m_glyphs[index - 1].get();
    if (!entry->isCached() && !entry->isRefused() && !entry->isDamaged()) {
        entry->renderTextures(index);
    }
    // A letter that is no blank has an outline: a face that loads none for it (or cannot load
    // it at all) has damaged tables.
    if (!entry->isDamaged() &&
        (!entry->isEmpty() || IsBlank(static_cast<u32>(c)) || DrawsNothing(static_cast<u32>(c)))) {
        return index;
    }
    tellDamaged(m_face->getPath());
    return 0;
}

u32 CGUITTFont::fallbackGlyph(wchar_t c) const {
    const u32 code = static_cast<u32>(c);
    const auto known = m_fallbackGlyphs.find(code);
    if (known != m_fallbackGlyphs.end()) {
        return known->second;
    }
    u32 found = 0;
    for (const qorv::platform::ResolvedFont &face : qorv::platform::FontResolver::ForCharacter(
             code,
             m_face->getFace()->family_name != nullptr ? m_face->getFace()->family_name : "")) {
        if (face.path == m_face->getPath() &&
            static_cast<u32>(face.faceIndex) == m_face->getIndex()) {
            continue; // this font's own face, which could not draw it
        }
        std::size_t slot = 0;
        while (slot < m_fallbacks.size() &&
               (m_fallbacks[slot]->face->getPath() != face.path ||
                m_fallbacks[slot]->face->getIndex() != static_cast<u32>(face.faceIndex))) {
            ++slot;
        }
        if (slot == m_fallbacks.size()) {
            if (m_fallbacks.size() + 1 >= (1u << (32 - kFallbackShift))) {
                break;
            }
            auto fallback = std::make_unique<Fallback>();
            fallback->face = new CGUITTFace();
            fallback->font = new CGUITTFont(nullptr);
            fallback->font->m_driver = m_driver;
            m_driver->grab();
            fallback->font->m_isFallback = true;
            if (!fallback->face->openSystemFile(face.path, static_cast<u32>(face.faceIndex))) {
                tellDamaged(face.path);
                continue;
            }
            // A face that cannot be bound stays, unbound (it has no letters), so that it is not
            // opened again for the next letter.
            fallback->font->bindFace(fallback->face, m_size);
            m_fallbacks.push_back(std::move(fallback));
        }
        if (const u32 index = m_fallbacks[slot]->font->glyphIndexFor(c)) {
            found = static_cast<u32>(slot + 1) << kFallbackShift | index;
            break;
        }
    }
    m_fallbackGlyphs.emplace(code, found);
    return found;
}

s32 CGUITTFont::stepOf(wchar_t c, u32 index) const {
    return isCombiningMark(c) ? 0 : advanceFor(c, index) + m_kerningWidth;
}

s32 CGUITTFont::advanceOf(wchar_t c) const {
    return advanceFor(c, glyphIndexFor(c));
}

s32 CGUITTFont::advanceFor(wchar_t c, u32 index) const {
    const CGUITTGlyph *entry = glyph(index);
    if (entry != nullptr) {
        const s32 width = static_cast<s32>(entry->antiAliased().width) + entry->antiAliased().left;
        if (width > 0) {
            return width;
        }
    }
    const s32 size = static_cast<s32>(m_size);
    return static_cast<u32>(c) < kFullWidthStart ? size / 2 : size;
}

s32 CGUITTFont::getKerningWidth(const wchar_t *, const wchar_t *) const {
    return m_kerningWidth;
}

bool CGUITTFont::mayHangAtLineEnd(wchar_t c, wchar_t next) {
    return qorv::MayHangAtLineEnd(c, next);
}

bool CGUITTFont::isAllAscii(const wchar_t *text) {
    for (; *text != 0; ++text) {
        if (static_cast<u32>(*text) >= 128) {
            return false;
        }
    }
    return true;
}

s32 CGUITTFont::breakAtLastSpace(const wchar_t *text, s32 from, s32 first) {
    for (s32 i = from; i >= first; --i) {
        if (isWordBoundary(text[i])) {
            return i;
        }
    }
    return -1;
}

void CGUITTFont::layOut(const wchar_t *text, s32 width, bool wrap, Layout &layout) const {
    layout.items.clear();
    layout.widths.clear();
    std::vector<u32> glyphs;
    std::vector<s32> advances;
    u32 line = 0;
    u32 i = 0;
    for (;;) {
        // One paragraph: the characters up to a line end or the text's end.
        const u32 start = i;
        while (text[i] != 0 && !isLineEnd(text[i])) {
            ++i;
        }
        const u32 count = i - start;
        glyphs.resize(count);
        advances.resize(count);
        for (u32 k = 0; k < count; ++k) {
            glyphs[k] = glyphIndexFor(text[start + k]);
            advances[k] = stepOf(text[start + k], glyphs[k]);
        }
        const std::vector<std::size_t> starts =
            wrap ? qorv::WrapParagraph(text + start, count, advances, width)
                 : std::vector<std::size_t>{0};
        std::size_t next = 1;
        s32 pen = 0;
        for (u32 k = 0; k < count; ++k) {
            if (next < starts.size() && starts[next] == k) {
                layout.widths.push_back(pen);
                ++line;
                pen = 0;
                ++next;
            }
            layout.items.push_back({start + k, text[start + k], glyphs[k], line, pen, false});
            pen += advances[k];
        }
        if (text[i] == 0) {
            layout.widths.push_back(pen);
            return;
        }
        layout.items.push_back({i, text[i], 0, line, pen, true});
        layout.widths.push_back(pen);
        if (text[i] == L'\r' && text[i + 1] == L'\n') {
            ++i; // CR LF ends one line
        }
        ++i;
        ++line;
    }
}

CGUITTFont::Placement CGUITTFont::place(const Layout &layout, const core::rect<s32> &rect,
                                        s32 position) const {
    Placement placement;
    const s32 height = static_cast<s32>(layout.widths.size() * m_size);
    placement.top = rect.UpperLeftCorner.Y;
    if (VerticalCentre(position)) {
        placement.top += (rect.getHeight() - height) / 2 - kLift;
    } else if (VerticalBottom(position)) {
        placement.top += rect.getHeight() - height - kLift;
    }
    placement.x.reserve(layout.widths.size());
    for (const s32 width : layout.widths) {
        s32 x = rect.UpperLeftCorner.X;
        if (HorizontalCentre(position)) {
            x += (rect.getWidth() - width) / 2;
        } else if (HorizontalRight(position)) {
            // A line as wide as the box starts at its left edge: the lift never pushes its first
            // letter out, so a right-aligned text fits its box at the size a left-aligned one does.
            x += std::max(0, rect.getWidth() - width - kLift);
        }
        placement.x.push_back(x);
    }
    return placement;
}

u32 CGUITTFont::getLineCount(const wchar_t *text, const core::rect<s32> &rect, s32 mode) const {
    if (!m_attached || text == nullptr || text[0] == 0) {
        return 0;
    }
    Layout layout;
    layOut(text, rect.getWidth(), modeWraps(mode), layout);
    return static_cast<u32>(layout.widths.size());
}

core::dimension2d<u32> CGUITTFont::getLineBreaks(const wchar_t *text, const core::rect<s32> &rect,
                                                 s32 mode, s32 *widths, u32 capacity) const {
    if (!m_attached) {
        return core::dimension2d<u32>(0, 0);
    }
    if (text == nullptr || text[0] == 0) {
        return core::dimension2d<u32>(0, m_size);
    }
    Layout layout;
    layOut(text, rect.getWidth(), modeWraps(mode), layout);
    s32 largest = 0;
    for (size_t line = 0; line < layout.widths.size(); ++line) {
        if (widths != nullptr && line < capacity) {
            widths[line] = layout.widths[line];
        }
        largest = std::max(largest, layout.widths[line]);
    }
    return core::dimension2d<u32>(static_cast<u32>(largest),
                                  static_cast<u32>(layout.widths.size()) * m_size);
}

core::dimension2d<u32> CGUITTFont::getDimension(const wchar_t *text) const {
    if (!m_attached || text == nullptr) {
        return core::dimension2d<u32>(0, 0);
    }
    Layout layout;
    layOut(text, 0, false, layout);
    const s32 largest = *std::max_element(layout.widths.begin(), layout.widths.end());
    return core::dimension2d<u32>(static_cast<u32>(std::max(largest, 0)),
                                  static_cast<u32>(layout.widths.size()) * m_size);
}

s32 CGUITTFont::getCharacterFromPos(const wchar_t *text, s32 x) const {
    if (!m_attached || text == nullptr) {
        return -1;
    }
    s32 sum = 0;
    for (s32 i = 0; text[i] != 0; ++i) {
        sum += advanceOf(text[i]);
        if (sum >= x) {
            return i;
        }
    }
    return -1;
}

void CGUITTFont::drawGlyph(u32 index, s32 x, s32 y, video::SColor color,
                           const core::rect<s32> *clip) const {
    const CGUITTGlyph *entry = glyph(index);
    const CGUITTGlyph::Rendering *rendering = RenderingOf(entry, AntiAlias);
    if (rendering == nullptr || rendering->texture == nullptr) {
        return;
    }
    const CGUITTGlyph::Rendering &r = *rendering;
    const core::position2d<s32> corner = CornerOf(core::position2d<s32>(x, y), r, m_size);
    const s32 left = corner.X;
    const s32 top = corner.Y;
    if (AntiAlias && m_driver->getDriverType() == video::EDT_SOFTWARE) {
        // The software driver blends no textures: one rectangle a covered pixel.
        const u32 alpha = Transparency ? color.getAlpha() : 255;
        const std::vector<u8> &grey = entry->grey();
        for (u32 row = 0; row < r.rows; ++row) {
            for (u32 column = 0; column < r.width; ++column) {
                const u32 v = grey[row * r.width + column];
                const s32 px = left + static_cast<s32>(column);
                const s32 py = top + static_cast<s32>(row);
                if (v == 0 || (clip != nullptr &&
                               (px < clip->UpperLeftCorner.X || px >= clip->LowerRightCorner.X ||
                                py < clip->UpperLeftCorner.Y || py >= clip->LowerRightCorner.Y))) {
                    continue;
                }
                m_driver->draw2DRectangle(video::SColor(v * alpha / 255, color.getRed(),
                                                        color.getGreen(), color.getBlue()),
                                          core::rect<s32>(px, py, px + 1, py + 1));
            }
        }
        return;
    }
    if (!Transparency) {
        color.setAlpha(255);
    }
    m_driver->draw2DImage(r.texture, core::position2d<s32>(left, top),
                          core::rect<s32>(0, 0, static_cast<s32>(r.textureWidth) - 1,
                                          static_cast<s32>(r.textureHeight) - 1),
                          clip, color, true);
}

void CGUITTFont::draw(const core::stringw &text, const core::rect<s32> &position,
                      video::SColor color, bool hcenter, bool vcenter,
                      const core::rect<s32> *clip) {
    draw(text.c_str(), position, color, hcenter, vcenter, clip);
}

void CGUITTFont::draw(const wchar_t *text, const core::rect<s32> &position, video::SColor color,
                      bool hcenter, bool vcenter, const core::rect<s32> *clip) {
    if (m_driver == nullptr || text == nullptr || !m_attached) {
        return;
    }
    s32 x = position.UpperLeftCorner.X;
    s32 y = position.UpperLeftCorner.Y;
    if (hcenter || vcenter) {
        const core::dimension2d<u32> size = getDimension(text);
        if (hcenter) {
            x += (position.getWidth() - static_cast<s32>(size.Width)) >> 1;
        }
        if (vcenter) {
            y += (position.getHeight() - static_cast<s32>(size.Height)) >> 1;
        }
    }
    for (; *text != 0; ++text) {
        const u32 index = glyphIndexFor(*text);
        if (index != 0) {
            drawGlyph(index, x, y, color, clip);
        }
        x += stepOf(*text, index);
    }
}

core::rect<s32> CGUITTFont::bounds(const Layout &layout, const Placement &placement) const {
    const s32 size = static_cast<s32>(m_size);
    core::rect<s32> box(placement.x[0], placement.top, placement.x[0], placement.top);
    for (const Item &item : layout.items) {
        const core::position2d<s32> pen = penOf(item, placement);
        if (item.end) {
            const s32 x = placement.x[item.line + 1];
            box.addInternalPoint(x, pen.Y + size);
            box.addInternalPoint(x, pen.Y + 2 * size);
            continue;
        }
        const CGUITTGlyph::Rendering *r = RenderingOf(glyph(item.glyph), AntiAlias);
        if (r == nullptr) {
            box.addInternalPoint(pen);
            continue;
        }
        const core::position2d<s32> corner = CornerOf(pen, *r, m_size);
        box.addInternalPoint(corner);
        box.addInternalPoint(corner.X + static_cast<s32>(r->width),
                             corner.Y + static_cast<s32>(r->rows));
    }
    return box;
}

core::rect<s32> CGUITTFont::getTextBounds(const wchar_t *text, const core::rect<s32> &rect,
                                          s32 position, s32 mode) const {
    if (!m_attached || text == nullptr || text[0] == 0) {
        return core::rect<s32>(0, 0, 0, 0);
    }
    Layout layout;
    layOut(text, rect.getWidth(), modeWraps(mode), layout);
    return bounds(layout, place(layout, rect, position));
}

std::vector<CGUITTFont::LaidOutCharacter> CGUITTFont::getLaidOut(const wchar_t *text,
                                                                 const core::rect<s32> &rect,
                                                                 s32 position, s32 mode) const {
    std::vector<LaidOutCharacter> laidOut;
    if (!m_attached || text == nullptr || text[0] == 0) {
        return laidOut;
    }
    Layout layout;
    layOut(text, rect.getWidth(), modeWraps(mode), layout);
    const Placement placement = place(layout, rect, position);
    laidOut.reserve(layout.items.size());
    for (const Item &item : layout.items) {
        core::rect<s32> box(0, 0, 0, 0);
        const CGUITTGlyph::Rendering *r =
            item.end ? nullptr : RenderingOf(glyph(item.glyph), AntiAlias);
        if (r != nullptr && r->width > 0 && r->rows > 0) {
            const core::position2d<s32> corner = CornerOf(penOf(item, placement), *r, m_size);
            box = core::rect<s32>(corner.X, corner.Y, corner.X + static_cast<s32>(r->width),
                                  corner.Y + static_cast<s32>(r->rows));
        }
        laidOut.push_back({item.index, item.c, item.line, box});
    }
    return laidOut;
}

void CGUITTFont::drawOutline(const Layout &layout, const Placement &placement, u32 borderWidth,
                             video::SColor borderColor) const {
    if (AntiAlias && m_driver->getDriverType() == video::EDT_SOFTWARE) {
        return;
    }
    const s32 rings = static_cast<s32>(borderWidth);
    core::array<core::position2d<s32>> positions;
    core::array<core::rect<s32>> sources;
    for (const Item &item : layout.items) {
        if (item.end) {
            continue;
        }
        const CGUITTGlyph::Rendering *r = RenderingOf(glyph(item.glyph), AntiAlias);
        if (r == nullptr || r->texture == nullptr) {
            continue;
        }
        const core::position2d<s32> corner = CornerOf(penOf(item, placement), *r, m_size);
        const core::rect<s32> source(0, 0, static_cast<s32>(r->textureWidth) - 1,
                                     static_cast<s32>(r->textureHeight) - 1);
        // Every stamp of a glyph in one batch: one state change for the ring, not one a stamp.
        positions.set_used(0);
        ForEachOutlineStamp(rings, [&](s32 dx, s32 dy) {
            positions.push_back(corner + core::position2d<s32>(dx, dy));
        });
        sources.set_used(0);
        for (u32 i = 0; i < positions.size(); ++i) {
            sources.push_back(source);
        }
        m_driver->draw2DImageBatch(r->texture, positions, sources, nullptr, borderColor, true);
    }
}

void CGUITTFont::dropComposed() {
    dropPictures();
    m_composed.valid = false;
}

void CGUITTFont::dropPictures() {
    for (Picture *picture : {&m_composed.outline, &m_composed.glyphs}) {
        if (picture->texture != nullptr && m_driver != nullptr) {
            m_driver->removeTexture(picture->texture);
        }
        *picture = Picture();
    }
}

bool CGUITTFont::compose(const wchar_t *text, const core::rect<s32> &rect, const u32 *colors,
                         size_t colorCount, s32 position, s32 mode) {
    Layout layout;
    const core::rect<s32> local(0, 0, rect.getWidth(), rect.getHeight());
    layOut(text, local.getWidth(), modeWraps(mode), layout);
    const Placement placement = place(layout, local, position);
    m_composed.bounds = bounds(layout, placement);
    const bool tinted = m_composed.colors.empty();
    std::vector<Placed> glyphs;
    core::rect<s32> glyphBox;
    for (const Item &item : layout.items) {
        const CGUITTGlyph *entry = item.end ? nullptr : glyph(item.glyph);
        if (entry == nullptr || entry->antiAliased().texture == nullptr) {
            continue;
        }
        const CGUITTGlyph::Rendering &r = entry->antiAliased();
        const u32 color =
            tinted ? 0xFF000000u : colors[std::min<size_t>(item.index, colorCount - 1)];
        const core::position2d<s32> corner = CornerOf(penOf(item, placement), r, m_size);
        const Placed placed{&entry->grey(),
                            corner.X,
                            corner.Y,
                            static_cast<s32>(r.width),
                            static_cast<s32>(r.rows),
                            Transparency || tinted ? color : (color | 0xFF000000u)};
        if (placed.width <= 0 || placed.rows <= 0) {
            continue;
        }
        const core::rect<s32> box(placed.x, placed.y, placed.x + placed.width,
                                  placed.y + placed.rows);
        if (glyphs.empty()) {
            glyphBox = box;
        } else {
            glyphBox.addInternalPoint(box.UpperLeftCorner);
            glyphBox.addInternalPoint(box.LowerRightCorner);
        }
        glyphs.push_back(placed);
    }
    if (glyphs.empty()) {
        return true; // nothing to draw but a box
    }
    const core::dimension2d<u32> largest = m_driver->getMaxTextureSize();
    const s32 rings = m_composed.border ? static_cast<s32>(m_composed.borderWidth) : 0;
    const core::rect<s32> outlineBox(glyphBox.UpperLeftCorner - core::position2d<s32>(rings, rings),
                                     glyphBox.LowerRightCorner +
                                         core::position2d<s32>(rings, rings));
    auto make = [&](const core::rect<s32> &box, bool outline, Picture &picture) {
        const u32 width = CGUITTGlyph::powerNotBelow(static_cast<u32>(box.getWidth()));
        const u32 height = CGUITTGlyph::powerNotBelow(static_cast<u32>(box.getHeight()));
        if (width == 0 || height == 0 || (largest.Width != 0 && width > largest.Width) ||
            (largest.Height != 0 && height > largest.Height)) {
            return false;
        }
        std::vector<u32> texels(static_cast<size_t>(width) * height, 0);
        std::vector<core::position2d<s32>> stamps;
        if (outline) {
            ForEachOutlineStamp(
                rings, [&](s32 dx, s32 dy) { stamps.push_back(core::position2d<s32>(dx, dy)); });
            std::vector<Placed> shapes = glyphs;
            for (Placed &shape : shapes) {
                shape.color = m_composed.borderAlpha << 24;
            }
            ComposeLayer(shapes, stamps, box, true, width, texels);
        } else {
            ComposeLayer(glyphs, stamps, box, tinted, width, texels);
        }
        char name[64];
        std::snprintf(name, sizeof name, "TTFontText%p_%u", static_cast<void *>(this),
                      ++m_composedCount);
        picture.texture = CGUITTGlyph::makeTexture32(m_driver, width, height, texels.data(), name);
        picture.x = box.UpperLeftCorner.X;
        picture.y = box.UpperLeftCorner.Y;
        picture.width = box.getWidth();
        picture.height = box.getHeight();
        return picture.texture != nullptr;
    };
    return (rings == 0 || make(outlineBox, true, m_composed.outline)) &&
           make(glyphBox, false, m_composed.glyphs);
}

bool CGUITTFont::drawComposed(const wchar_t *text, const core::rect<s32> &rect, const u32 *colors,
                              size_t colorCount, s32 position, s32 mode,
                              const core::rect<s32> *clip, bool border, u32 borderWidth,
                              video::SColor borderColor, u32 borderMargin) {
    const video::E_DRIVER_TYPE type = m_driver->getDriverType();
    if (!AntiAlias || (type != video::EDT_OPENGL && type != video::EDT_BURNINGSVIDEO)) {
        return false;
    }
    const size_t length = std::wcslen(text);
    const size_t used = std::min(length, colorCount);
    const bool tinted = std::all_of(colors, colors + used, [&](u32 c) { return c == colors[0]; });
    const bool outlined = border && borderWidth != 0;
    const u32 borderAlpha = outlined ? borderColor.getAlpha() : 0;
    Composed &c = m_composed;
    const bool same =
        c.valid && c.width == rect.getWidth() && c.height == rect.getHeight() &&
        c.position == position && c.mode == mode && c.kerning == m_kerningWidth &&
        c.border == outlined && c.borderWidth == (outlined ? borderWidth : 0) &&
        c.borderAlpha == borderAlpha && c.transparency == Transparency &&
        c.colors.empty() == tinted &&
        (tinted || std::equal(colors, colors + used, c.colors.begin(), c.colors.end())) &&
        c.text.size() == length && c.text.compare(0, length, text, length) == 0;
    if (!same) {
        dropComposed();
        c.text.assign(text, length);
        c.width = rect.getWidth();
        c.height = rect.getHeight();
        c.position = position;
        c.mode = mode;
        c.kerning = m_kerningWidth;
        c.border = outlined;
        c.borderWidth = outlined ? borderWidth : 0;
        c.borderAlpha = borderAlpha;
        c.transparency = Transparency;
        c.colors.clear();
        if (!tinted) {
            c.colors.assign(colors, colors + used);
        }
        // A text the driver cannot hold as textures is remembered as such and drawn glyph by
        // glyph, without trying again every frame.
        c.usable = compose(text, rect, colors, colorCount, position, mode);
        if (!c.usable) {
            dropPictures();
        }
        c.valid = true;
    }
    if (!c.usable) {
        return false;
    }
    const core::position2d<s32> corner = rect.UpperLeftCorner;
    if (border && borderWidth == 0) {
        core::rect<s32> box = c.bounds + corner;
        const s32 margin = static_cast<s32>(borderMargin);
        box.UpperLeftCorner -= core::position2d<s32>(margin, margin);
        box.LowerRightCorner += core::position2d<s32>(margin, margin);
        m_driver->draw2DRectangle(video::SColor(kBoxAlpha, borderColor.getRed(),
                                                borderColor.getGreen(), borderColor.getBlue()),
                                  box);
    }
    if (c.outline.texture != nullptr) {
        m_driver->draw2DImage(
            c.outline.texture, corner + core::position2d<s32>(c.outline.x, c.outline.y),
            core::rect<s32>(0, 0, c.outline.width, c.outline.height), nullptr,
            video::SColor(255, borderColor.getRed(), borderColor.getGreen(), borderColor.getBlue()),
            true);
    }
    if (c.glyphs.texture != nullptr) {
        video::SColor tint(0xFFFFFFFFu);
        if (tinted) {
            tint = video::SColor(colors[0]);
            if (!Transparency) {
                tint.setAlpha(255);
            }
        }
        // The flow modes spill over the rectangle.
        const core::rect<s32> *drawClip = (mode == 2 || mode == 3) ? nullptr : clip;
        m_driver->draw2DImage(
            c.glyphs.texture, corner + core::position2d<s32>(c.glyphs.x, c.glyphs.y),
            core::rect<s32>(0, 0, c.glyphs.width, c.glyphs.height), drawClip, tint, true);
    }
    return true;
}

void CGUITTFont::drawLaidOut(const wchar_t *text, const core::rect<s32> &rect, const u32 *colors,
                             size_t colorCount, s32 position, s32 mode, const core::rect<s32> *clip,
                             bool border, u32 borderWidth, video::SColor borderColor,
                             u32 borderMargin) {
    if (text == nullptr || text[0] == 0 || m_driver == nullptr || !m_attached || colorCount == 0) {
        return;
    }
    if (drawComposed(text, rect, colors, colorCount, position, mode, clip, border, borderWidth,
                     borderColor, borderMargin)) {
        return;
    }
    Layout layout;
    layOut(text, rect.getWidth(), modeWraps(mode), layout);
    const Placement placement = place(layout, rect, position);
    if (border) {
        if (borderWidth == 0) {
            core::rect<s32> box = bounds(layout, placement);
            const s32 margin = static_cast<s32>(borderMargin);
            box.UpperLeftCorner -= core::position2d<s32>(margin, margin);
            box.LowerRightCorner += core::position2d<s32>(margin, margin);
            m_driver->draw2DRectangle(video::SColor(kBoxAlpha, borderColor.getRed(),
                                                    borderColor.getGreen(), borderColor.getBlue()),
                                      box);
        } else {
            drawOutline(layout, placement, borderWidth, borderColor);
        }
    }
    // The flow modes spill over the rectangle.
    const core::rect<s32> *drawClip = (mode == 2 || mode == 3) ? nullptr : clip;
    for (const Item &item : layout.items) {
        if (item.end) {
            continue;
        }
        const u32 index = item.glyph;
        if (index == 0) {
            continue;
        }
        const u32 color = colors[std::min<size_t>(item.index, colorCount - 1)];
        const core::position2d<s32> pen = penOf(item, placement);
        drawGlyph(index, pen.X, pen.Y, video::SColor(color), drawClip);
    }
}

void CGUITTFont::drawWrapped(const wchar_t *text, const core::rect<s32> &rect, video::SColor color,
                             s32 position, s32 mode, const core::rect<s32> *clip, bool border,
                             u32 borderWidth, video::SColor borderColor, u32 borderMargin) {
    const u32 single = color.color;
    drawLaidOut(text, rect, &single, 1, position, mode, clip, border, borderWidth, borderColor,
                borderMargin);
}

void CGUITTFont::drawWrappedStyled(const wchar_t *text, const core::rect<s32> &rect,
                                   const std::vector<u32> &colors, s32 position, s32 mode,
                                   const core::rect<s32> *clip, bool border, u32 borderWidth,
                                   video::SColor borderColor, u32 borderMargin) {
    drawLaidOut(text, rect, colors.data(), colors.size(), position, mode, clip, border, borderWidth,
                borderColor, borderMargin);
}

void CGUITTFont::wrapAsciiWords(wchar_t *text, const core::rect<s32> &rect, s32 mode) const {
    if (!modeWraps(mode) || text == nullptr || text[0] == 0 || !isAllAscii(text) || !m_attached) {
        return;
    }
    const s32 width = rect.getWidth();
    s32 lineStart = 0;
    s32 pen = 0;
    for (s32 i = 0; text[i] != 0; ++i) {
        const wchar_t c = text[i];
        if (isLineEnd(c)) {
            if (c == L'\r' && text[i + 1] == L'\n') {
                ++i;
            }
            lineStart = i + 1;
            pen = 0;
            continue;
        }
        const s32 advance = advanceOf(c);
        if (i != lineStart && width < pen + advance + m_kerningWidth && !isWordBoundary(c)) {
            const s32 space = breakAtLastSpace(text, i - 1, lineStart);
            pen = 0;
            if (space >= 0) {
                text[space] = L'\n';
                lineStart = space + 1;
                i = space; // the walk goes on after the new line feed
                continue;
            }
            lineStart = i;
        }
        pen += advance + m_kerningWidth;
    }
}

} // namespace gui
} // namespace irr
