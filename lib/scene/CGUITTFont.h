#pragma once
// The engine's TrueType font: a face (CGUITTFace) at one pixel size with a glyph cache filled
// on first use. Besides the engine's GUI font interface it lays text out in a rectangle: line
// ends, wrapping under the drawing's overflow modes with hanging punctuation, reference
// positions, per-character colours, an outline or a shaded box, and a word wrap for ASCII texts.
//
// Texts are wide: one wchar_t is one character, one glyph and one colour position (a CR LF
// line end covers two positions). Reference positions: center 0, topleft 1, top 2, topright 3,
// left 4, right 5, bottomright 6, bottom 7, bottomleft 8. Overflow modes: clip 0, clipreturn 1,
// flow 2, flowreturn 3, fit 4, fitreturn 5 (fit modes behave as the clip modes).
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "scene/IrrlichtHeaders.h"

namespace irr {
namespace video {
class IVideoDriver;
class ITexture;
} // namespace video
namespace gui {

class IGUIEnvironment;
class CGUITTFace;
class CGUITTGlyph;

class CGUITTFont : public IGUIFont {
public:
    //! Takes (and grabs) the environment's video driver; nothing is attached.
    explicit CGUITTFont(IGUIEnvironment *environment);
    ~CGUITTFont() override;
    CGUITTFont(const CGUITTFont &) = delete;
    CGUITTFont &operator=(const CGUITTFont &) = delete;

    // The engine's font interface.
    void draw(const core::stringw &text, const core::rect<s32> &position, video::SColor color,
              bool hcenter = false, bool vcenter = false,
              const core::rect<s32> *clip = nullptr) override;
    //! (Largest line width, lines × size) without wrapping; (0, 0) without a face.
    core::dimension2d<u32> getDimension(const wchar_t *text) const override;
    //! Index of the first character where the summed widths reach `x`; -1 when none does.
    s32 getCharacterFromPos(const wchar_t *text, s32 x) const override;
    EGUI_FONT_TYPE getType() const override { return EGFT_CUSTOM; }
    void setKerningWidth(s32 kerning) override { m_kerningWidth = kerning; }
    void setKerningHeight(s32 kerning) override { m_kerningHeight = kerning; }
    //! The kerning width whatever the characters.
    s32 getKerningWidth(const wchar_t *thisLetter = nullptr,
                        const wchar_t *previousLetter = nullptr) const override;
    //! Stored only; it takes no part in the layout.
    s32 getKerningHeight() const override { return m_kerningHeight; }
    void setInvisibleCharacters(const wchar_t *) override {}

    //! The same as the engine's form, for a null-terminated text.
    virtual void draw(const wchar_t *text, const core::rect<s32> &position, video::SColor color,
                      bool hcenter = false, bool vcenter = false,
                      const core::rect<s32> *clip = nullptr);
    //! Draws the text laid out in `rect` at a reference position under an overflow mode; the
    //! border (a box grown by `borderMargin` when `borderWidth` is 0, else an outline of that
    //! width) goes first, unclipped.
    virtual void drawWrapped(const wchar_t *text, const core::rect<s32> &rect, video::SColor color,
                             s32 position, s32 mode, const core::rect<s32> *clip, bool border,
                             u32 borderWidth, video::SColor borderColor, u32 borderMargin);
    //! drawWrapped with colour i for the character at position i (the last colour past the end
    //! of the list); an empty list draws nothing.
    virtual void drawWrappedStyled(const wchar_t *text, const core::rect<s32> &rect,
                                   const std::vector<u32> &colors, s32 position, s32 mode,
                                   const core::rect<s32> *clip, bool border, u32 borderWidth,
                                   video::SColor borderColor, u32 borderMargin);
    //! Stores each line's width in widths[line] while line < capacity; returns (largest line
    //! width, lines × size); an empty text gives (0, size), no face (0, 0).
    virtual core::dimension2d<u32> getLineBreaks(const wchar_t *text, const core::rect<s32> &rect,
                                                 s32 mode, s32 *widths, u32 capacity) const;
    //! Number of lines; 0 for a null or empty text and without a face.
    virtual u32 getLineCount(const wchar_t *text, const core::rect<s32> &rect, s32 mode) const;

    //! Attaches `face` at the pixel size (a face already attached is dropped with its glyphs).
    //! False without a driver, for a face that is not loaded or has no glyphs, and for one whose
    //! tables cannot be trusted (CGUITTFace::distrust; told once in the log for each file).
    bool bindFace(CGUITTFace *face, u32 size);
    //! Drops the face and the glyphs (their textures go); the font then draws nothing.
    void detach();
    bool isAttached() const { return m_attached; }
    u32 getSize() const { return m_size; }

    //! For an all-ASCII text under a wrapping mode, replaces the last space or tab before a
    //! word that would pass the right edge with a line feed, in the caller's text.
    void wrapAsciiWords(wchar_t *text, const core::rect<s32> &rect, s32 mode) const;
    //! The smallest rectangle holding every glyph box of the laid-out text (and a size-high
    //! box at the start of each line after a line end).
    core::rect<s32> getTextBounds(const wchar_t *text, const core::rect<s32> &rect, s32 position,
                                  s32 mode) const;

    //! One character of a laid-out text as it stands on the screen.
    struct LaidOutCharacter {
        u32 index;           //!< position in the text
        wchar_t c;           //!< the character (a line end for the end of a line)
        u32 line;            //!< the line it is on
        core::rect<s32> box; //!< its glyph's pixels (empty for a blank or a line end)
    };
    //! Every character of the text as the drawing lays it out in `rect`, line ends included;
    //! empty without a face.
    std::vector<LaidOutCharacter> getLaidOut(const wchar_t *text, const core::rect<s32> &rect,
                                             s32 position, s32 mode) const;

    //! The glyph of `c` (0: none), rendered on first use: its FreeType index in this font's
    //! face, or, where the face lacks the letter or cannot load its glyph, a glyph of another
    //! installed font that has it (kFallbackShift and above name that font).
    u32 glyphIndexFor(wchar_t c) const;
    //! True for the combining marks that join the letter before them (they take no width).
    static bool isCombiningMark(wchar_t c);
    //! Tells once a process that the font file at `path` (a system path) draws no glyph.
    static void tellDamaged(const std::string &path);
    //! The width a character takes (bitmap width + left, or half / a full em).
    s32 advanceOf(wchar_t c) const;
    //! The glyph `index` as glyphIndexFor gives it, made on first use; null for 0 and out of
    //! range.
    const CGUITTGlyph *glyph(u32 index) const;

    static bool isLineEnd(wchar_t c) { return c == L'\r' || c == L'\n'; }
    //! True for the punctuation that stays at a line's end when `next` is a different character.
    static bool mayHangAtLineEnd(wchar_t c, wchar_t next);
    static bool isAllAscii(const wchar_t *text);
    static bool isWordBoundary(wchar_t c) { return c == L' ' || c == L'\t'; }
    //! Index of the last space or tab in [first, from]; -1 when there is none.
    static s32 breakAtLastSpace(const wchar_t *text, s32 from, s32 first);
    //! True for the overflow modes that wrap (clipreturn, flowreturn, fitreturn).
    static bool modeWraps(s32 mode) { return mode == 1 || mode == 3 || mode == 5; }

    //! Draw with the anti-aliased textures (else the monochrome ones).
    bool AntiAlias = false;
    //! Keep the drawing colour's alpha (else it becomes 255).
    bool Transparency = false;

private:
    //! One character of a laid-out text.
    struct Item {
        u32 index; //!< position in the text
        wchar_t c; //!< the character (a CR LF pair is one item, at the CR)
        u32 glyph; //!< its glyph index (0: none)
        u32 line;  //!< line it is on (a line end: the line it ends)
        s32 x;     //!< pen offset from the line's start
        bool end;  //!< a line end
    };
    struct Layout {
        std::vector<Item> items;
        std::vector<s32> widths; //!< one per line
    };
    //! Where each line of a laid-out text starts.
    struct Placement {
        s32 top;            //!< top of the first line
        std::vector<s32> x; //!< start of each line
    };
    struct GlyphDrop {
        void operator()(CGUITTGlyph *glyph) const;
    };
    //! One layer of a composed text: a texture and where it goes from the rectangle's corner.
    struct Picture {
        video::ITexture *texture = nullptr;
        s32 x = 0;
        s32 y = 0;
        s32 width = 0;
        s32 height = 0;
    };
    //! The last text drawn, composed into at most two textures (the outline, the glyphs): the
    //! caption of a drawing stays the same for many frames, so a frame costs two draws instead
    //! of one (or, outlined, seventeen and more) a glyph. Made again when anything it was made
    //! from changes; a single colour and the border colour's own RGB only tint it.
    struct Composed {
        bool valid = false;
        bool usable = false; //!< false: drawn glyph by glyph
        std::wstring text;
        s32 width = 0;
        s32 height = 0;
        s32 position = 0;
        s32 mode = 0;
        s32 kerning = 0;
        bool border = false;
        u32 borderWidth = 0;
        u32 borderAlpha = 0;
        bool transparency = false;
        //! Empty for a text of one colour (the glyph layer is white), else one per character.
        std::vector<u32> colors;
        core::rect<s32> bounds; //!< of the glyphs, from the rectangle's corner
        Picture outline;
        Picture glyphs;
    };

    //! The width of `c`, whose glyph index is `index`.
    s32 advanceFor(wchar_t c, u32 index) const;
    //! The one walk every measure and drawing shares, so breaks always agree.
    void layOut(const wchar_t *text, s32 width, bool wrap, Layout &layout) const;
    Placement place(const Layout &layout, const core::rect<s32> &rect, s32 position) const;
    //! Where a laid-out character's pen stands: its place on its line, at the line's top.
    core::position2d<s32> penOf(const Item &item, const Placement &placement) const;
    void drawGlyph(u32 index, s32 x, s32 y, video::SColor color, const core::rect<s32> *clip) const;
    void drawOutline(const Layout &layout, const Placement &placement, u32 borderWidth,
                     video::SColor borderColor) const;
    //! Draws the text through its composed layers; false when this driver or text cannot
    //! have them (the caller then draws glyph by glyph).
    bool drawComposed(const wchar_t *text, const core::rect<s32> &rect, const u32 *colors,
                      size_t colorCount, s32 position, s32 mode, const core::rect<s32> *clip,
                      bool border, u32 borderWidth, video::SColor borderColor, u32 borderMargin);
    //! Composes the layers of `m_composed` for the text laid out in a rectangle at (0, 0).
    bool compose(const wchar_t *text, const core::rect<s32> &rect, const u32 *colors,
                 size_t colorCount, s32 position, s32 mode);
    //! Forgets the composed text and removes its textures.
    void dropComposed();
    void dropPictures();
    void drawLaidOut(const wchar_t *text, const core::rect<s32> &rect, const u32 *colors,
                     size_t colorCount, s32 position, s32 mode, const core::rect<s32> *clip,
                     bool border, u32 borderWidth, video::SColor borderColor, u32 borderMargin);
    core::rect<s32> bounds(const Layout &layout, const Placement &placement) const;

    //! A font of another face, drawing the letters this one's face does not.
    struct Fallback;
    //! Glyphs of a fallback font carry its number (from 1) in the bits from here on.
    static constexpr u32 kFallbackShift = 24;
    //! The own glyph of `index` when the face draws it (rendered on first use), else 0.
    u32 ownGlyph(wchar_t c, u32 index) const;
    //! A glyph of another installed face for `c`, found once for each character; 0 when none.
    u32 fallbackGlyph(wchar_t c) const;
    //! The pen's step past `c`: its width and the kerning, none for a combining mark.
    s32 stepOf(wchar_t c, u32 index) const;

    u32 m_size = 0;
    bool m_attached = false;
    bool m_isFallback = false; //!< a fallback itself looks for no other font
    mutable std::vector<std::unique_ptr<Fallback>> m_fallbacks;
    mutable std::unordered_map<u32, u32> m_fallbackGlyphs; //!< character -> glyph (0: none)
    video::IVideoDriver *m_driver = nullptr;
    mutable std::vector<std::unique_ptr<CGUITTGlyph, GlyphDrop>> m_glyphs;
    //! Glyph indexes of the ASCII characters, looked up once a face (kUnknown: not yet).
    static constexpr u32 kAsciiCache = 128;
    static constexpr u32 kUnknown = 0xFFFFFFFFu;
    mutable u32 m_asciiIndex[kAsciiCache];
    CGUITTFace *m_face = nullptr;
    Composed m_composed;
    u32 m_composedCount = 0; //!< names the layers' textures apart
    s32 m_kerningWidth = 0;
    s32 m_kerningHeight = 0;
};

} // namespace gui
} // namespace irr
