#pragma once
// qorv::Drawing: a 2-D item drawn over the finished 3-D scene: a base rectangle, a text with
// the caption markup, an image from a file or a content archive, colour bars, or a mix of
// them; and the system title ("TITLE"), super ("SUPER") and caption ("SuperCaption"). Script
// layers become groups of ten ordered by the kind bits; a base may carry children placed in
// its rectangle; timed moves step every frame.
#include <memory>
#include <optional>
#include <vector>

#include "scene/Font.h"
#include "scene/PictureTiles.h"
#include "scene/QorvObject.h"

namespace irr {
namespace video {
class ITexture;
}
} // namespace irr

namespace qorv {

class SceneArchiveMount;
class CaptionVoice;
class XMLParser;

enum E_DRAWING_PARAMETER_VALUE_UNIT : std::int32_t {
    E_DRAWING_PARAMETER_VALUE_UNIT_PIXEL = 0,
    E_DRAWING_PARAMETER_VALUE_UNIT_PERCENT = 1,
};

//! A drawing measure: pixels, or a percentage of a reference size.
struct ValueWithUnit {
    FLOAT32 value = 0.0f;
    std::int32_t unit = E_DRAWING_PARAMETER_VALUE_UNIT_PIXEL;
};

//! A drawing:position line: each value left out of the line stays as it is.
struct DrawingPlacement {
    std::optional<ValueWithUnit> x, y;
    std::optional<FLOAT32> roll;
    std::optional<std::int32_t> layer;
};

//! A drawing:move line: a move of `speed` seconds; each value left out stays as it is.
struct DrawingMoveRequest {
    std::optional<ValueWithUnit> x, y;
    std::optional<FLOAT32> roll;
    std::optional<ValueWithUnit> height, width;
    FLOAT32 speed = 0.0f;
    bool skip = false;
};

//! A rectangle in screen pixels, y downwards from the top-left corner.
struct ScreenXYWH {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
};

//! One entry of a keyword table; a table ends with {-1, null}.
struct ValStr {
    std::int32_t value;
    const CHAR8 *word;
};

//! Which point of the rectangle lies at (x, y); also the text and image alignments.
enum E_DRAWING_REFMODE : std::int32_t {
    E_DRAWING_REFMODE_CENTER = 0,
    E_DRAWING_REFMODE_TOPLEFT = 1,
    E_DRAWING_REFMODE_TOP = 2,
    E_DRAWING_REFMODE_TOPRIGHT = 3,
    E_DRAWING_REFMODE_LEFT = 4,
    E_DRAWING_REFMODE_RIGHT = 5,
    E_DRAWING_REFMODE_BOTTOMRIGHT = 6,
    E_DRAWING_REFMODE_BOTTOM = 7,
    E_DRAWING_REFMODE_BOTTOMLEFT = 8,
};
using E_DRAWING_TEXT_ALIGN = E_DRAWING_REFMODE;
using E_DRAWING_IMAGE_ALIGN = E_DRAWING_REFMODE;

enum E_DRAWING_TEXT_OVERTEXT : std::int32_t {
    E_DRAWING_TEXT_OVERTEXT_CLIP = 0,
    E_DRAWING_TEXT_OVERTEXT_CLIPRETURN = 1,
    E_DRAWING_TEXT_OVERTEXT_FLOW = 2,
    E_DRAWING_TEXT_OVERTEXT_FLOWRETURN = 3,
    E_DRAWING_TEXT_OVERTEXT_FIT = 4,
    E_DRAWING_TEXT_OVERTEXT_FITRETURN = 5,
};

enum E_DRAWING_TEXT_LANGUAGE : std::int32_t {
    E_DRAWING_TEXT_LANGUAGE_JP = 0,
    E_DRAWING_TEXT_LANGUAGE_EN = 1,
    E_DRAWING_TEXT_LANGUAGE_KO = 2,
};

enum E_DRAWING_IMAGE_ASPECT : std::int32_t {
    E_DRAWING_IMAGE_ASPECT_FREE = 0,
    E_DRAWING_IMAGE_ASPECT_FIX = 1,
    E_DRAWING_IMAGE_ASPECT_FIT = 2,
    E_DRAWING_IMAGE_ASPECT_TRIM = 3,
};

enum E_DRAWING_DISPLAY_SWITCH : std::int32_t {
    E_DRAWING_DISPLAY_SWITCH_OFF = 0,
    E_DRAWING_DISPLAY_SWITCH_ON = 1,
};

enum E_DRAWING_RELATIONSHIP_WITH_ME : std::int32_t {
    E_DRAWING_RELATIONSHIP_WITH_ME_NONE = -1,
    E_DRAWING_RELATIONSHIP_WITH_ME_SELF = 0,
    E_DRAWING_RELATIONSHIP_WITH_ME_PARENT = 1,
    E_DRAWING_RELATIONSHIP_WITH_ME_CHILD = 2,
    E_DRAWING_RELATIONSHIP_WITH_ME_OTHER = 3,
};

enum E_DRAWING_RELATIONSHIP : std::int32_t {
    E_DRAWING_RELATIONSHIP_NONE = -1,
    E_DRAWING_RELATIONSHIP_BASE = 0,
    E_DRAWING_RELATIONSHIP_CHILD = 1,
};

enum E_DRAWING_CHILDREN_SETTING : std::int32_t {
    E_DRAWING_CHILDREN_SETTING_LAYER = 0,
    E_DRAWING_CHILDREN_SETTING_DISPLAY = 1,
    E_DRAWING_CHILDREN_SETTING_ROLL = 2,
};

//! The keyword table GetValue reads.
enum E_DRAWING_PARAMETER_KIND : std::int32_t {
    E_DRAWING_PARAMETER_KIND_REFMODE = 1,
    E_DRAWING_PARAMETER_KIND_TEXT_ALIGN = 2,
    E_DRAWING_PARAMETER_KIND_OVERTEXT = 3,
    E_DRAWING_PARAMETER_KIND_LANGUAGE = 4,
    E_DRAWING_PARAMETER_KIND_IMAGE_ALIGN = 5,
    E_DRAWING_PARAMETER_KIND_IMAGE_ASPECT = 6,
    E_DRAWING_PARAMETER_KIND_ON_OFF = 7,
    E_DRAWING_PARAMETER_KIND_YES_NO = 8,
};

//! Kind bits: what a drawing shows.
enum : std::int32_t {
    E_DRAWING_KIND_COLORBAR = 1,
    E_DRAWING_KIND_BASE = 2,
    E_DRAWING_KIND_IMAGE = 4,
    E_DRAWING_KIND_TEXT = 8,
};

class Drawing : public QorvObject {
public:
    //! A hidden drawing of class 4 without contents, parent or layer.
    explicit Drawing(const QorvObjectArgument &argument);
    //! Children of this drawing become bases; the texture stays with the video driver.
    ~Drawing() override;

    //! Caption countdown and the running move.
    void Animation() override;
    void Setgraphics() override {}

    //! The value of `word` in the table of `kind`; a word not in the table gives the table's
    //! first value; a null word or a kind outside 1..8 gives 0.
    static std::int32_t GetValue(const CHAR8 *word, E_DRAWING_PARAMETER_KIND kind);
    //! The table of `kind` that GetValue reads, ended by a null word; null for a kind outside
    //! 1..8.
    static const ValStr *GetWords(E_DRAWING_PARAMETER_KIND kind);

    std::int32_t GetLayer() const { return m_layer; }
    //! Sets the display switch, for the children too.
    bool Display(E_DRAWING_DISPLAY_SWITCH onOff);
    //! Sets each value the placement gives; a running move ends when a place or roll is given
    //! (the place given holds), and goes on when only the layer is.
    bool Position(const DrawingPlacement &placement);
    //! Starts a move of the request's seconds, or jumps to the end values for speed 0 or skip;
    //! a value the request leaves out stays as it is.
    bool Move(const DrawingMoveRequest &move);
    //! Ends a running move where the drawing is.
    bool Stop();
    bool IsWaitingStateMove() const { return m_moving; }
    void SetMoveAsync(bool wait) { m_moveWait = wait; }
    bool GetMoveAsync() const { return m_moveWait; }

    //! Draws the drawing; false when it is off, shows nothing, or there is no driver.
    bool Draw();
    //! The image texture (owned by the video driver); null without an image, or for a picture
    //! shown in tiles.
    irr::video::ITexture *GetTexture() const { return m_picture.texture; }
    //! The image as it is shown: one texture or tiles (owned by the video driver).
    const ShownPicture &GetPicture() const { return m_picture; }

    // Contents.
    //! A plain base rectangle (kind bits exactly 2) on script layer `layer`; alpha -1 fills
    //! nothing.
    bool OpenBase(const ValueWithUnit &x, const ValueWithUnit &y, E_DRAWING_REFMODE mode,
                  const ValueWithUnit &height, const ValueWithUnit &width, std::int32_t layer,
                  uINT32 colour, std::int32_t alpha);
    //! What became of the parent the last text or image named.
    enum class ParentTaken {
        kTaken,   //!< a plain base: the drawing is its child
        kMissing, //!< no script drawing of that name: the drawing stands alone
        kRefused, //!< a drawing that is no plain base, or a child: the drawing stands alone
        kItself,  //!< the drawing itself: its own values are replaced, and it stands alone
    };
    ParentTaken GetParentTaken() const { return m_parentTaken; }

    //! Adds a text (with `markup`, the caption markup is read) to the drawing; `parent` names a
    //! plain base to belong to.
    bool SetText(const CHAR8 *parent, const CHAR8 *text, const ValueWithUnit &x,
                 const ValueWithUnit &y, E_DRAWING_REFMODE mode, const ValueWithUnit &height,
                 const ValueWithUnit &width, E_DRAWING_TEXT_ALIGN align,
                 E_DRAWING_TEXT_OVERTEXT overtext, E_DRAWING_TEXT_LANGUAGE language,
                 uINT32 baseColour, std::int32_t halftone, bool markup);
    //! Adds an image from a file or from the first image member of a content archive; false
    //! (the image part removed, an ERROR line) when it cannot be loaded.
    bool SetImage(const CHAR8 *parent, const CHAR8 *file, const ValueWithUnit &x,
                  const ValueWithUnit &y, E_DRAWING_REFMODE mode, const ValueWithUnit &height,
                  const ValueWithUnit &width, E_DRAWING_IMAGE_ALIGN align,
                  E_DRAWING_IMAGE_ASPECT aspect);

    // System drawings.
    bool InitTitle();
    bool InitSuper();
    bool InitSuperCaption();
    //! The system drawing of that name among the live scene objects; null when there is none
    //! or `any` is null.
    static Drawing *GetInstanceTitle(QorvObject *any);
    static Drawing *GetInstanceSuper(QorvObject *any);
    static Drawing *GetInstanceSuperCaption(QorvObject *any);
    bool TitleOn(const CHAR8 *bg, const CHAR8 *text, bool markup);
    bool TitleOff();
    bool SuperOn(const CHAR8 *text, const ValueWithUnit &x, const ValueWithUnit &y, bool markup);
    bool SuperOff();
    //! Shows a caption that stays while `voice` speaks (not owned; null: none).
    bool SuperCaption(const CHAR8 *text, CaptionVoice *voice, bool markup);
    //! The caption style of setcaption; a caption on the screen keeps its text and colours.
    bool SetCaption(bool onOff, FLOAT32 displayTime, uINT32 colour, const CHAR8 *font,
                    const ValueWithUnit &fontSize, const ValueWithUnit &x, const ValueWithUnit &y,
                    const ValueWithUnit &height, const ValueWithUnit &width, bool border,
                    uINT32 borderWidth, uINT32 borderColour, bool automaticSize);
    //! Clears the caption at once; the next text shows again.
    bool CaptionOut();

    //! The plain text of the last SetText.
    const WSTRING &GetTextAnalyzedByXmlW() const { return m_plainTextW; }
    const CSTRING &GetTextAnalyzedByXmlA() const { return m_plainTextA; }
    //! The plain text of any marked-up text; false (plain untouched) for null or a text that
    //! does not parse. The narrow form converts with the object's encoding.
    bool GetTextAnalyzedByXmlW(const WCS16 *text, WSTRING &plain);
    bool GetTextAnalyzedByXmlA(const CHAR8 *text, CSTRING &plain);

    // State read by traces and tests.
    std::int32_t GetKindBits() const { return m_kindBits; }
    E_DRAWING_DISPLAY_SWITCH GetDisplay() const { return m_display; }
    uINT32 GetColor() const { return m_colour; }
    std::int32_t GetAlpha() const { return m_alpha; }
    FLOAT32 GetRoll() const { return m_roll; }
    const ValueWithUnit &GetX() const { return m_x; }
    const ValueWithUnit &GetY() const { return m_y; }
    const ValueWithUnit &GetWidth() const { return m_width; }
    const ValueWithUnit &GetHeight() const { return m_height; }
    const Drawing *GetParent() const { return m_parent; }
    //! The screen rectangle (against the parent's for a child).
    ScreenXYWH GetScreenRect() const;
    //! What the text part shows: empty while the text is cleared, the caption has gone or its
    //! voice is still being made.
    const WSTRING &GetShownText() const;
    //! The letters of the shown text as the next Draw lays them out on the screen; empty
    //! while nothing is shown.
    std::vector<LaidOutLetter> GetLaidOutText() const;
    bool GetTextShown() const { return m_textShown != 0; }
    bool GetCaptionVisible() const { return m_captionVisible; }
    //! The caption is up and its voice, if any, is heard or done: a caption comes with the
    //! first sound of its talk, however long the speech takes to make.
    bool CaptionHeard() const;
    const Font &GetFont() const { return m_font; }
    std::int32_t GetImageWidth() const { return static_cast<std::int32_t>(m_imageWidth); }
    std::int32_t GetImageHeight() const { return static_cast<std::int32_t>(m_imageHeight); }

private:
    friend class DrawingTestAccess;

    //! Ends a move that a placing or re-opening line cuts off.
    void CutOffMove();

    static ValueWithUnit GetValueConverted(const ValueWithUnit &value, FLOAT32 reference,
                                           E_DRAWING_PARAMETER_VALUE_UNIT unit);
    static std::int32_t GetValueWithUnit(const ValueWithUnit &value, std::int32_t reference);
    static ScreenXYWH GetScreenXYWH(E_DRAWING_REFMODE mode, const ValueWithUnit &x,
                                    const ValueWithUnit &y, const ValueWithUnit &width,
                                    const ValueWithUnit &height, std::int32_t baseX,
                                    std::int32_t baseY, std::int32_t baseWidth,
                                    std::int32_t baseHeight);
    ScreenXYWH GetBaseXYWH() const;
    static E_DRAWING_RELATIONSHIP GetRelationship(const Drawing *drawing);
    E_DRAWING_RELATIONSHIP_WITH_ME GetRelationshipWithMe(const Drawing *drawing) const;
    Drawing *GetParentByName(const CHAR8 *name) const;
    bool SetParent(Drawing *candidate);
    std::int32_t GetBaseLayer() const { return m_layer / 10 * 10; }
    bool SetLayer(std::int32_t n);
    bool CheckLayer(std::int32_t &layer);
    bool ShiftLayer(std::int32_t n);
    void SetChildrenItem(E_DRAWING_CHILDREN_SETTING item);
    static bool GetValueTargetNear(FLOAT32 &value, FLOAT32 target, FLOAT32 step);
    static void GetValueAspect(E_DRAWING_IMAGE_ASPECT aspect, E_DRAWING_IMAGE_ALIGN align,
                               FLOAT32 imageWidth, FLOAT32 imageHeight, std::int32_t &x,
                               std::int32_t &y, std::int32_t &w, std::int32_t &h, FLOAT32 &u1,
                               FLOAT32 &v1, FLOAT32 &u2, FLOAT32 &v2);
    bool DrawSprite(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, uCHAR8 a,
                    uCHAR8 r, uCHAR8 g, uCHAR8 b, std::int32_t roll, std::int32_t rx,
                    std::int32_t ry, const PicturePiece &piece);
    bool DrawString(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, uCHAR8 a,
                    uCHAR8 r, uCHAR8 g, uCHAR8 b, std::int32_t roll, std::int32_t rx,
                    std::int32_t ry, const WCS16 *text, std::int32_t align, std::int32_t overtext,
                    bool border, uINT32 borderWidth, uINT32 borderColour);

    //! Parent and layer of a content operation (SetText, SetImage).
    void PlaceContent(const CHAR8 *parent);
    //! The screen size of the video driver ({500, 375} without one).
    void GetDriverScreenSize(std::int32_t &width, std::int32_t &height) const;
    //! The system drawing's set-up (author 1, name, layer, measures, font defaults, on).
    bool InitSystem(const CHAR8 *name, std::int32_t layer, const ValueWithUnit &y,
                    const ValueWithUnit &height, const ValueWithUnit &width, std::int32_t division,
                    uCHAR8 r, uCHAR8 g, uCHAR8 b);
    //! Loads the texture of a file or archive member; false with an ERROR line.
    bool LoadImageTexture(const CHAR8 *file);

    bool GetXMLParseResult(const WCS16 *text, WSTRING &plain, WSTRING &fontName, FontSize &size,
                           uCHAR8 &r, uCHAR8 &g, uCHAR8 &b, bool &border, uINT32 &borderWidth,
                           uCHAR8 &borderR, uCHAR8 &borderG, uCHAR8 &borderB,
                           std::vector<FontUnit> &runs, bool tell = true);
    //! The size of the <font> element the parser stands on into `size`, when written and
    //! within its range; one outside it is told when `tell` and `size` stays.
    void ReadMarkupSize(XMLParser &parser, bool tell, FontSize &size) const;
    //! A colour part of a <font> or <border> element into `part`, when written (0 to 1).
    static void ReadMarkupColour(XMLParser &parser, const WCS16 *attribute, uCHAR8 &part);
    static uCHAR8 ConvertFontColorValue(double fraction);
    FLOAT32 GetBaseSizeForFont() const;
    //! The font's size becomes `pixels` (at least 1).
    void SetPixelSize(std::int32_t pixels);
    //! Lines the layout adds to the text's own by wrapping it.
    std::int32_t WrappedLines() const;
    //! Whether the text's lines, laid out at the font's size, take no more than the screen
    //! rectangle's height and (with `byLetters`) every letter's pixels stand inside it.
    bool TextInBox(bool byLetters) const;
    //! Makes the text smaller until it stands inside the box, as TextInBox counts.
    void FitInBox(bool byLetters);
    //! Makes the text smaller, down to `least` pixels, until it needs no wrapping.
    void FitOnOneLine(std::int32_t least);
    //! Where the text is laid out: the screen rectangle, for the super raised above the
    //! caption's letters when they would reach its own.
    ScreenXYWH GetTextRect() const;
    //! A base that holds nothing but pictures that were not found: it stays out of sight, so
    //! that a mistyped picture leaves the stage as it was instead of covering it with its frame.
    bool FramesOnlyMissingPictures() const;

    Drawing *m_parent = nullptr;
    ParentTaken m_parentTaken = ParentTaken::kMissing;
    std::int32_t m_kindBits = 0;
    std::int32_t m_layer = 0;
    E_DRAWING_DISPLAY_SWITCH m_display = E_DRAWING_DISPLAY_SWITCH_OFF;
    std::int32_t m_textShown = 1;
    E_DRAWING_REFMODE m_refMode = E_DRAWING_REFMODE_CENTER;
    ValueWithUnit m_x, m_y, m_height, m_width;
    FLOAT32 m_roll = 0.0f;
    bool m_moving = false;
    bool m_moveWait = false;
    ValueWithUnit m_targetX, m_targetY, m_targetHeight, m_targetWidth;
    FLOAT32 m_targetRoll = 0.0f;
    FLOAT32 m_steps[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}; //!< x, y, width, height, roll
    uINT32 m_colour = 0;
    std::int32_t m_alpha = 0;
    Font m_font;

    WSTRING m_sourceText;
    //! The script line that set the text (0: none), its FIL line, and whether it was an
    //! interrupt's: what the font tells while drawing it names that line.
    std::int32_t m_textLine = 0;
    std::int32_t m_textFilLine = 0;
    bool m_textInterrupt = false;
    WSTRING m_shownText;
    WSTRING m_plainTextW;
    CSTRING m_plainTextA;
    E_DRAWING_TEXT_ALIGN m_textAlign = E_DRAWING_REFMODE_CENTER;
    E_DRAWING_TEXT_OVERTEXT m_overText = E_DRAWING_TEXT_OVERTEXT_CLIP;
    E_DRAWING_TEXT_LANGUAGE m_language = E_DRAWING_TEXT_LANGUAGE_JP;
    //! The letters' size in pixels the text asked for, before any fitting made them smaller:
    //! the edge of the letters keeps its share of them.
    std::int32_t m_askedPixels = 0;
    FLOAT32 m_displayTime = -1.0f;
    FLOAT32 m_remainingTime = 0.0f;
    bool m_captionVisible = true;
    bool m_captionSwitch = true;
    CSTRING m_imageFileName;
    ShownPicture m_picture;
    E_DRAWING_IMAGE_ALIGN m_imageAlign = E_DRAWING_REFMODE_CENTER;
    E_DRAWING_IMAGE_ASPECT m_imageAspect = E_DRAWING_IMAGE_ASPECT_FREE;
    FLOAT32 m_imageWidth = 0.0f;
    FLOAT32 m_imageHeight = 0.0f;
    //! The last picture set on this drawing was not found or not read.
    bool m_pictureMissing = false;
    CaptionVoice *m_voice = nullptr;

    //! Keeps the archive an image came from mounted while the drawing shows it.
    std::shared_ptr<SceneArchiveMount> m_archiveMount;
    //! The text handed to the font each frame (the font may wrap it in place).
    WSTRING m_drawText;
};

} // namespace qorv
