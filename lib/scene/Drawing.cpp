// The drawing object: keyword tables, measures and rectangles, parents and layers, position,
// display, timed moves, the per-frame update and the drawing of one drawing. The contents
// (texts, markup, images, system drawings, captions) are in DrawingContents.cpp.
#include "scene/Drawing.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "scene/IrrlichtHeaders.h"

#include "foundation/Log.h"
#include "foundation/ScriptNumbers.h"
#include "scene/SceneArchiveMount.h"
#include "scene/SceneTargets.h"

namespace qorv {

namespace {

// SetLayer multiplies a script's layer number by ten before holding it against this limit, so 9999
// gives 99990 plus the kind bits, and 10000 fits only for a drawing without kind bits.
constexpr std::int32_t kHighestScriptLayer = 100000;

//! The edge of letters drawn at `letters` pixels that asked for `asked`: as much smaller as they
//! are, a share of a pixel drawn as one pixel fainter still. A fitted text keeps the look its
//! writer gave it; a full-width edge would outweigh small letters (a long yellow super with a
//! blue edge reads blue). The one pixel stands on both sides of strokes that shrank by the same
//! share, so its weight against them goes with the share's square: at the Small skin's size,
//! where a long super's strokes are a pixel or less, a pixel of edge as faint as the share alone
//! still read blue-violet. An edge of 0 (a box behind the letters) stays as it is.
void EdgeInProportion(std::int32_t letters, std::int32_t asked, uINT32 &width, uINT32 &colour) {
    // Only shrunken letters change the edge: letters at or above the asked size leave it as
    // written, and a size of 0 or less on either side would make the share meaningless or divide
    // by zero.
    if (width == 0 || asked <= 0 || letters <= 0 || letters >= asked) {
        return;
    }
    // An edge of 4 asked for letters of 40 pixels that came out at 20 gives a share of 2, so the
    // edge becomes 2 pixels wide and keeps its colour.
    const double share = static_cast<double>(width) * letters / asked;
    if (share >= 1.0) {
        width = static_cast<uINT32>(std::lround(share));
        return;
    }
    // An edge of 2 asked at 40 pixels and drawn at 10 gives a share of 0.5. It stays one pixel
    // wide, and an alpha of 255 falls to 255 * 0.25, rounded to 64.
    width = 1;
    const auto alpha = static_cast<uINT32>(std::lround((colour >> 24) * share * share));
    // Red, green and blue stay as they were; only the top byte, the alpha, is replaced.
    colour = (colour & 0xFFFFFFu) | (alpha << 24);
}

// The nine positions shared by reference mode, text align and image align.
const ValStr kPositions[] = {{0, "center"},     {1, "topleft"}, {2, "top"},         {3, "topright"},
                             {4, "left"},       {5, "right"},   {6, "bottomright"}, {7, "bottom"},
                             {8, "bottomleft"}, {-1, nullptr}};
// The first entry of each table is also the answer for an unknown word, and the null word ends the
// search, so the first entry must stay the default and the null entry must stay last.
const ValStr kOverText[] = {{0, "clip"}, {1, "clipreturn"}, {2, "flow"},  {3, "flowreturn"},
                            {4, "fit"},  {5, "fitreturn"},  {-1, nullptr}};
const ValStr kLanguages[] = {{0, "jp"}, {1, "en"}, {2, "ko"}, {-1, nullptr}};
const ValStr kAspects[] = {{0, "free"}, {1, "fix"}, {2, "fit"}, {3, "trim"}, {-1, nullptr}};
// An unknown word reads as off, because off stands first.
const ValStr kOnOff[] = {{0, "off"}, {1, "on"}, {-1, nullptr}};
// "yes" is 0.
const ValStr kYesNo[] = {{0, "yes"}, {1, "no"}, {-1, nullptr}};

//! Tables by E_DRAWING_PARAMETER_KIND (index 0 unused).
const ValStr *const kTables[] = {nullptr,    kPositions, kPositions, kOverText, kLanguages,
                                 kPositions, kAspects,   kOnOff,     kYesNo};

//! Colour bars, left to right (ARGB).
const uINT32 kBarColours[8] = {0xFFFFFFFF, 0xFFFFFF00, 0xFF00FFFF, 0xFF00FF00,
                               0xFFFF00FF, 0xFFFF0000, 0xFF0000FF, 0xFF000000};

// The class test is what makes the cast to Drawing in ForEachScriptDrawing valid; the author test
// keeps system drawings out of layer shifts and child updates.
bool IsScriptDrawing(const QorvObject *object) {
    return object->GetQorvObjectClass() == E_QORVOBJECT_CLASS_DRAWING &&
           object->GetAuthor() == E_QORVOBJECT_AUTHOR_SCRIPT;
}

//! Calls `f` with every live script drawing.
template <class F> void ForEachScriptDrawing(F f) {
    // The next link is read after the callback has run, so a callback must not delete the object
    // it is given.
    for (QorvObject *object = QorvObject::GetInstanceHead(); object != nullptr;
         object = object->GetInstanceNext()) {
        if (IsScriptDrawing(object)) {
            f(*static_cast<Drawing *>(object));
        }
    }
}

// The align values share their numbers with the reference modes, so the mode names serve here too.
// An align that is neither centred nor at the right is handled as left, and likewise top is what
// remains when neither middle nor bottom holds.
bool HorizontallyCentred(E_DRAWING_IMAGE_ALIGN align) {
    return align == E_DRAWING_REFMODE_CENTER || align == E_DRAWING_REFMODE_TOP ||
           align == E_DRAWING_REFMODE_BOTTOM;
}
bool AtRight(E_DRAWING_IMAGE_ALIGN align) {
    return align == E_DRAWING_REFMODE_TOPRIGHT || align == E_DRAWING_REFMODE_RIGHT ||
           align == E_DRAWING_REFMODE_BOTTOMRIGHT;
}
bool VerticallyMiddle(E_DRAWING_IMAGE_ALIGN align) {
    return align == E_DRAWING_REFMODE_CENTER || align == E_DRAWING_REFMODE_LEFT ||
           align == E_DRAWING_REFMODE_RIGHT;
}
bool AtBottom(E_DRAWING_IMAGE_ALIGN align) {
    return align == E_DRAWING_REFMODE_BOTTOMLEFT || align == E_DRAWING_REFMODE_BOTTOM ||
           align == E_DRAWING_REFMODE_BOTTOMRIGHT;
}

//! One direction of the fix fit: the image at its own size inside `size` (or cut from it).
void FixOneWay(FLOAT32 image, std::int32_t &position, std::int32_t &size, FLOAT32 &t1, FLOAT32 &t2,
               bool centred, bool far) {
    const FLOAT32 room = static_cast<FLOAT32>(size);
    // An image of 100 in a room of 300 that starts at 10 keeps its size of 100 and moves to 110
    // when centred, to 210 at the far side, and stays at 10 otherwise.
    if (image < room) {
        size = static_cast<std::int32_t>(image);
        if (centred) {
            position += static_cast<std::int32_t>((room - image) / 2);
        } else if (far) {
            position += static_cast<std::int32_t>(room - image);
        }
    } else if (image > room) {
        // An image of 400 in a room of 300 loses a quarter. Centred, the texture runs from 0.125
        // to 0.875; at the far side it starts at 0.25; otherwise it ends at 0.75. The rectangle
        // itself stays as it is.
        const FLOAT32 cut = 1.0f - room / image;
        if (centred) {
            t1 = cut / 2;
            t2 = 1.0f - cut / 2;
        } else if (far) {
            t1 = cut;
        } else {
            t2 = 1.0f - cut;
        }
    }
}

//! One direction of the trim fit: cut `cut` of the texture on the aligned side(s).
void TrimOneWay(FLOAT32 cut, FLOAT32 &t1, FLOAT32 &t2, bool centred, bool far) {
    // The side the image is aligned to is the one that keeps its pixels, and a centred image loses
    // half of the cut at each end. The caller sets the range to 0 and 1 beforehand, as only the
    // ends that move are written.
    if (centred) {
        t1 = cut / 2;
        t2 = 1.0f - cut / 2;
    } else if (far) {
        t1 = cut;
    } else {
        t2 = 1.0f - cut;
    }
}

} // namespace

Drawing::Drawing(const QorvObjectArgument &argument) : QorvObject(argument) {
    // The walks over the instance list cast to Drawing on the strength of this class value, so it
    // has to be set before the object is used.
    SetQorvObjectClass(E_QORVOBJECT_CLASS_DRAWING);
}

Drawing::~Drawing() {
    // The scene objects go one by one: no child may keep pointing here.
    for (QorvObject *object = GetInstanceHead(); object != nullptr;
         object = object->GetInstanceNext()) {
        // System drawings are covered as well as script ones, since the test looks at the class
        // alone.
        if (object != this && object->GetQorvObjectClass() == E_QORVOBJECT_CLASS_DRAWING) {
            Drawing *other = static_cast<Drawing *>(object);
            if (other->m_parent == this) {
                // A drawing that is its own parent counts as a base, so an orphaned child lives on
                // and is measured against the screen from then on.
                other->m_parent = other;
            }
        }
    }
}

// Matching is exact, including upper and lower case. A null word or a kind outside 1 to 8 gives 0,
// and a word not in the table gives the value of its first entry, so a caller cannot tell a wrong
// word from the default.
std::int32_t Drawing::GetValue(const CHAR8 *word, E_DRAWING_PARAMETER_KIND kind) {
    if (word == nullptr || kind < 1 || kind > 8) {
        return 0;
    }
    const ValStr *table = kTables[kind];
    for (const ValStr *entry = table; entry->word != nullptr; ++entry) {
        if (std::strcmp(entry->word, word) == 0) {
            return entry->value;
        }
    }
    return table[0].value;
}

// The result is null for a kind outside the tables; otherwise the list has no count and is read up
// to the entry whose word is null.
const ValStr *Drawing::GetWords(E_DRAWING_PARAMETER_KIND kind) {
    return kind < 1 || kind > 8 ? nullptr : kTables[kind];
}

// --- Measures and rectangles -------------------------------------------------------------------

ValueWithUnit Drawing::GetValueConverted(const ValueWithUnit &value, FLOAT32 reference,
                                         E_DRAWING_PARAMETER_VALUE_UNIT unit) {
    // With a reference of 800, 50 percent becomes 400 pixels, and 200 pixels become 25 percent. A
    // value already in the wanted unit passes through and the reference plays no part.
    ValueWithUnit result;
    result.unit = unit;
    if (value.unit == unit) {
        result.value = value.value;
    } else if (unit == E_DRAWING_PARAMETER_VALUE_UNIT_PIXEL) {
        result.value = reference * value.value / 100.0f;
    } else {
        // A reference of 0 has no percentages, so the result is 0 rather than a division by zero.
        result.value = reference == 0.0f ? 0.0f : value.value / reference * 100.0f;
    }
    return result;
}

std::int32_t Drawing::GetValueWithUnit(const ValueWithUnit &value, std::int32_t reference) {
    if (value.unit == E_DRAWING_PARAMETER_VALUE_UNIT_PIXEL) {
        return MeasurePixels(value.value);
    }
    // Anything that is not pixels is taken as a percentage of the reference. The product is formed
    // in double, which holds a 32-bit reference exactly where a float could not.
    return MeasurePixels(static_cast<double>(reference) * value.value / 100.0);
}

// The measures are first turned into pixels and then into a point counted from the centre of the
// base; the mode says which point of the rectangle lies there. On a base of 800 by 600 at the
// origin, x 100, y 50, width 200 and height 100 give the point 500, 250: in centre mode the corner
// is 400, 200, in top left mode 500, 250, and in bottom right mode 300, 150.
ScreenXYWH Drawing::GetScreenXYWH(E_DRAWING_REFMODE mode, const ValueWithUnit &x,
                                  const ValueWithUnit &y, const ValueWithUnit &width,
                                  const ValueWithUnit &height, std::int32_t baseX,
                                  std::int32_t baseY, std::int32_t baseWidth,
                                  std::int32_t baseHeight) {
    const std::int32_t px = GetValueWithUnit(x, baseWidth);
    const std::int32_t py = GetValueWithUnit(y, baseHeight);
    const std::int32_t pw = GetValueWithUnit(width, baseWidth);
    const std::int32_t ph = GetValueWithUnit(height, baseHeight);
    // The script's y grows upwards from the centre of the base.
    const std::int32_t cx = baseWidth / 2 + px + baseX;
    // The minus turns the script's upward y into the screen's downward one, so a positive y lifts
    // the rectangle.
    const std::int32_t cy = baseHeight / 2 - py + baseY;
    ScreenXYWH r;
    r.w = pw;
    r.h = ph;
    switch (mode) {
    case E_DRAWING_REFMODE_CENTER:
        r.x = cx - pw / 2;
        r.y = cy - ph / 2;
        break;
    case E_DRAWING_REFMODE_TOPLEFT:
        r.x = cx;
        r.y = cy;
        break;
    case E_DRAWING_REFMODE_TOP:
        r.x = cx - pw / 2;
        r.y = cy;
        break;
    case E_DRAWING_REFMODE_TOPRIGHT:
        r.x = cx - pw;
        r.y = cy;
        break;
    case E_DRAWING_REFMODE_LEFT:
        r.x = cx;
        r.y = cy - ph / 2;
        break;
    case E_DRAWING_REFMODE_RIGHT:
        r.x = cx - pw;
        r.y = cy - ph / 2;
        break;
    case E_DRAWING_REFMODE_BOTTOMRIGHT:
        r.x = cx - pw;
        r.y = cy - ph;
        break;
    case E_DRAWING_REFMODE_BOTTOM:
        r.x = cx - pw / 2;
        r.y = cy - ph;
        break;
    case E_DRAWING_REFMODE_BOTTOMLEFT:
        r.x = cx;
        r.y = cy - ph;
        break;
    // A mode outside the nine uses the measures as plain offsets: neither the centre nor the
    // corner of the base is added, though y still grows upwards.
    default:
        r.x = px;
        r.y = -py;
        break;
    }
    return r;
}

ScreenXYWH Drawing::GetBaseXYWH() const {
    ScreenXYWH base;
    irr::IrrlichtDevice *device = GetDevice();
    irr::video::IVideoDriver *driver = device != nullptr ? device->getVideoDriver() : nullptr;
    // Without a driver a fixed size stands in for the screen, so percentages can still be worked
    // out before or without a device.
    if (driver == nullptr) {
        base.w = 500;
        base.h = 375;
        return base;
    }
    const irr::core::dimension2d<irr::u32> size = driver->getScreenSize();
    base.w = static_cast<std::int32_t>(size.Width);
    base.h = static_cast<std::int32_t>(size.Height);
    // Even sizes keep the halves whole.
    base.w += base.w % 2;
    base.h += base.h % 2;
    return base;
}

ScreenXYWH Drawing::GetScreenRect() const {
    const ScreenXYWH base = GetBaseXYWH();
    // A child's percentages refer to its parent's rectangle: 50 percent of a parent 400 pixels
    // wide is 200, whatever the screen's width. The parent itself is measured straight against the
    // screen, which suffices because SetParent refuses a candidate that is already a child.
    if (GetRelationship(this) == E_DRAWING_RELATIONSHIP_CHILD) {
        const Drawing &p = *m_parent;
        const ScreenXYWH parent = GetScreenXYWH(p.m_refMode, p.m_x, p.m_y, p.m_width, p.m_height,
                                                base.x, base.y, base.w, base.h);
        return GetScreenXYWH(m_refMode, m_x, m_y, m_width, m_height, parent.x, parent.y, parent.w,
                             parent.h);
    }
    return GetScreenXYWH(m_refMode, m_x, m_y, m_width, m_height, base.x, base.y, base.w, base.h);
}

// --- Relations and layers ----------------------------------------------------------------------

E_DRAWING_RELATIONSHIP Drawing::GetRelationship(const Drawing *drawing) {
    if (drawing == nullptr) {
        return E_DRAWING_RELATIONSHIP_NONE;
    }
    // A base is marked either by a null parent or by being its own parent, and both must be read
    // the same way.
    if (drawing->m_parent != nullptr && drawing->m_parent != drawing) {
        return E_DRAWING_RELATIONSHIP_CHILD;
    }
    return E_DRAWING_RELATIONSHIP_BASE;
}

E_DRAWING_RELATIONSHIP_WITH_ME Drawing::GetRelationshipWithMe(const Drawing *drawing) const {
    if (drawing == nullptr) {
        return E_DRAWING_RELATIONSHIP_WITH_ME_NONE;
    }
    // This test has to come before the one for the parent: a base may be its own parent, and would
    // otherwise be reported as the parent of itself.
    if (drawing == this) {
        return E_DRAWING_RELATIONSHIP_WITH_ME_SELF;
    }
    if (drawing == m_parent) {
        return E_DRAWING_RELATIONSHIP_WITH_ME_PARENT;
    }
    if (drawing->m_parent == this) {
        return E_DRAWING_RELATIONSHIP_WITH_ME_CHILD;
    }
    return E_DRAWING_RELATIONSHIP_WITH_ME_OTHER;
}

Drawing *Drawing::GetParentByName(const CHAR8 *name) const {
    if (name == nullptr) {
        return nullptr;
    }
    // The search is limited to drawings made by scripts, so the name of a system drawing finds
    // nothing, and the class asked for is what the cast relies on.
    return static_cast<Drawing *>(
        GetQorvObjectByName(name, E_QORVOBJECT_CLASS_DRAWING, E_QORVOBJECT_AUTHOR_SCRIPT));
}

// A null candidate is the way to detach and counts as success. A refused candidate returns false
// but detaches too, so the former parent is lost in either case.
bool Drawing::SetParent(Drawing *candidate) {
    // Only a plain base rectangle that is not a child itself can hold children; a drawing
    // cannot be its own child either.
    if (candidate == nullptr || candidate == this) {
        m_parent = this;
        return candidate == nullptr;
    }
    // The kind bits are compared as a whole, so a base that also carries an image, a text or
    // colour bars is refused.
    if (GetRelationship(candidate) == E_DRAWING_RELATIONSHIP_CHILD ||
        candidate->m_kindBits != E_DRAWING_KIND_BASE) {
        m_parent = this;
        return false;
    }
    m_parent = candidate;
    // Layer, display and roll are copied once here, so the child matches at once; later changes of
    // the parent arrive through SetChildrenItem. The child's own kind bits on top of the shared
    // base layer keep its place among its siblings.
    m_layer = candidate->GetBaseLayer() + m_kindBits;
    m_display = candidate->m_display;
    m_roll = candidate->m_roll;
    return true;
}

// Besides testing the range this records the highest layer used so far, which SetLayer reads to
// find a free one. The record only grows here. A layer outside the range, even one below 1, is
// changed in place to the highest and gives false.
bool Drawing::CheckLayer(std::int32_t &layer) {
    if (layer >= 1 && layer <= kHighestScriptLayer) {
        if (layer > GetGlobalData()) {
            SetGlobalData(layer);
        }
        return true;
    }
    layer = kHighestScriptLayer;
    if (kHighestScriptLayer > GetGlobalData()) {
        SetGlobalData(kHighestScriptLayer);
    }
    return false;
}

bool Drawing::SetLayer(std::int32_t n) {
    // A system drawing takes the number as it is, without the factor of ten, and neither raises
    // the recorded highest layer nor shifts others.
    if (GetAuthor() == E_QORVOBJECT_AUTHOR_SYSTEM) {
        m_layer = n;
        return true;
    }
    // 64 bits: a script may write any layer number.
    const std::int64_t base = n != 0 ? static_cast<std::int64_t>(n) * 10
                                     : (static_cast<std::int64_t>(GetGlobalData()) + 10) / 10 * 10;
    // Tens separate the script's layers and the kind bits order drawings within one. Script layer
    // 5 gives 50 plus the bits. Layer 0 asks for the next free ten: with 23 as the highest so far,
    // (23 + 10) / 10 * 10 gives 30.
    const std::int64_t v = base + m_kindBits;
    const bool inRange = v >= 1 && v <= kHighestScriptLayer;
    m_layer = inRange ? static_cast<std::int32_t>(v) : kHighestScriptLayer;
    CheckLayer(m_layer);
    // The children's layers are derived from this drawing's, so they can follow only once its
    // layer is final.
    SetChildrenItem(E_DRAWING_CHILDREN_SETTING_LAYER);
    // The script's own number is passed on, not the computed layer, so layer 0 shifts nothing: it
    // already lies above the rest.
    ShiftLayer(n);
    return inRange;
}

bool Drawing::ShiftLayer(std::int32_t n) {
    const std::int64_t t = static_cast<std::int64_t>(n) * 10;
    if (t < 1 || t > kHighestScriptLayer) {
        return false;
    }
    ForEachScriptDrawing([this, t](Drawing &other) {
        // Its own children were placed from the new layer just before, and moving them or the
        // parent again would break the family apart.
        if (&other == this || &other == m_parent || other.m_parent == this) {
            return;
        }
        // For n = 5 a drawing with base layer 50 goes to 60 plus its kind bits, while one at 40
        // stays. Everything at or above the place moves up together, so the order among those
        // drawings holds until the highest layer caps it.
        if (other.GetBaseLayer() >= t) {
            other.m_layer = other.GetBaseLayer() + other.m_kindBits + 10;
            other.CheckLayer(other.m_layer);
        }
    });
    return true;
}

void Drawing::SetChildrenItem(E_DRAWING_CHILDREN_SETTING item) {
    ForEachScriptDrawing([this, item](Drawing &child) {
        // The first test is needed because a base can be its own parent and would otherwise be
        // treated as its own child.
        if (&child == this || child.m_parent != this) {
            return;
        }
        switch (item) {
        case E_DRAWING_CHILDREN_SETTING_LAYER:
            child.m_layer = GetBaseLayer() + child.m_kindBits;
            child.CheckLayer(child.m_layer);
            break;
        case E_DRAWING_CHILDREN_SETTING_DISPLAY:
            child.m_display = m_display;
            break;
        case E_DRAWING_CHILDREN_SETTING_ROLL:
            child.m_roll = m_roll;
            break;
        }
    });
}

bool Drawing::FramesOnlyMissingPictures() const {
    bool missing = false, other = false;
    ForEachScriptDrawing([this, &missing, &other](Drawing &child) {
        if (&child == this || child.m_parent != this) {
            return;
        }
        // Only a child with no kind bits counts as missing; one that lacks its picture but has
        // something else to draw still needs its frame.
        if (child.m_pictureMissing && child.m_kindBits == 0) {
            missing = true;
        } else {
            other = true;
        }
    });
    // A base without children gives false and is drawn as usual; at least one child must be
    // missing its picture and none may be of another sort.
    return missing && !other;
}

// --- Position, display and moves ---------------------------------------------------------------

bool Drawing::Display(E_DRAWING_DISPLAY_SWITCH onOff) {
    m_display = onOff;
    // Draw looks only at a drawing's own switch, so the children must each receive a copy to
    // appear and vanish with their parent.
    SetChildrenItem(E_DRAWING_CHILDREN_SETTING_DISPLAY);
    return true;
}

bool Drawing::Position(const DrawingPlacement &placement) {
    // A place given takes the drawing from its move; a layer alone moves nothing.
    if (placement.x || placement.y || placement.roll)
        CutOffMove();
    // A measure left out keeps its present value, so a script may change x alone without knowing
    // y.
    if (placement.x) {
        m_x = *placement.x;
    }
    if (placement.y) {
        m_y = *placement.y;
    }
    if (placement.roll) {
        m_roll = *placement.roll;
        SetChildrenItem(E_DRAWING_CHILDREN_SETTING_ROLL);
    }
    // A layer out of range does not fail the placement: SetLayer puts the drawing on the highest
    // layer, and its answer is not passed on.
    if (placement.layer) {
        SetLayer(*placement.layer);
    }
    return true;
}

bool Drawing::Move(const DrawingMoveRequest &move) {
    m_moving = true;
    // A measure that was not asked for gets its present value as target. Its distance and step are
    // then 0, so it counts as arrived at once and does not hold up the end of the move.
    m_targetX = move.x.value_or(m_x);
    m_targetY = move.y.value_or(m_y);
    m_targetRoll = move.roll.value_or(m_roll);
    m_targetHeight = move.height.value_or(m_height);
    m_targetWidth = move.width.value_or(m_width);

    // Moves and their steps are measured against the screen, for children too.
    const ScreenXYWH base = GetBaseXYWH();
    const FLOAT32 w = static_cast<FLOAT32>(base.w);
    const FLOAT32 h = static_cast<FLOAT32>(base.h);
    // The present values are converted to the units of their targets, since the steps subtract one
    // from the other. On a screen 800 wide, an x of 25 percent heading for 300 pixels starts as
    // 200 pixels.
    m_x = GetValueConverted(m_x, w, static_cast<E_DRAWING_PARAMETER_VALUE_UNIT>(m_targetX.unit));
    m_width = GetValueConverted(m_width, w,
                                static_cast<E_DRAWING_PARAMETER_VALUE_UNIT>(m_targetWidth.unit));
    m_y = GetValueConverted(m_y, h, static_cast<E_DRAWING_PARAMETER_VALUE_UNIT>(m_targetY.unit));
    m_height = GetValueConverted(m_height, h,
                                 static_cast<E_DRAWING_PARAMETER_VALUE_UNIT>(m_targetHeight.unit));

    const FLOAT32 speed = move.speed < 0.0f ? 0.0f : move.speed;
    if (speed > 0.0f) {
        // The speed is the duration in seconds, and a step is the share for one sixtieth of a
        // second: 100 pixels in 2 seconds give 100 / 120, about 0.83. Steps carry no sign, as
        // GetValueTargetNear finds the direction itself.
        const FLOAT32 frames = speed * 60.0f;
        m_steps[0] = std::fabs(m_x.value - m_targetX.value) / frames;
        m_steps[1] = std::fabs(m_y.value - m_targetY.value) / frames;
        m_steps[2] = std::fabs(m_width.value - m_targetWidth.value) / frames;
        m_steps[3] = std::fabs(m_height.value - m_targetHeight.value) / frames;
        m_steps[4] = std::fabs(m_roll - m_targetRoll) / frames;
    }
    // A timed move ends here and Animation carries it on frame by frame; a skipped one, or one
    // with a speed of 0 or less, goes on below and jumps to its targets at once.
    if (!move.skip && speed != 0.0f) {
        return true;
    }
    m_moving = false;
    if (move.x) {
        m_x = m_targetX;
    }
    if (move.y) {
        m_y = m_targetY;
    }
    if (move.roll) {
        m_roll = m_targetRoll;
    }
    if (move.height) {
        m_height = m_targetHeight;
    }
    if (move.width) {
        m_width = m_targetWidth;
    }
    // Only the roll has to be handed on. Children take place and size from the parent's rectangle
    // each time their own is worked out.
    SetChildrenItem(E_DRAWING_CHILDREN_SETTING_ROLL);
    return true;
}

bool Drawing::Stop() {
    // The drawing stays where the move had brought it; the targets and steps remain but are not
    // read until Move sets them anew.
    m_moving = false;
    return true;
}

void Drawing::CutOffMove() {
    // A line that places or re-opens the drawing takes it from its move: the move's steps
    // were measured from the old place and would never reach their targets from the new one,
    // and a wait for the move ends with it.
    m_moving = false;
}

bool Drawing::GetValueTargetNear(FLOAT32 &value, FLOAT32 target, FLOAT32 step) {
    const FLOAT32 s = std::fabs(step);
    // A step longer than the distance left lands exactly on the target, so the value cannot swing
    // past it: from 10 towards 12 with a step of 5 gives 12, not 15. The exact comparison at the
    // end relies on this.
    if (s > std::fabs(value - target)) {
        value = target;
    } else if (target < value) {
        value -= s;
    } else {
        value += s;
    }
    return value == target;
}

void Drawing::Animation() {
    std::int32_t fps = GetFPS(E_KIND_OF_FPS_VRATE);
    // The caption's time runs only while its voice is absent or reports no status, so a spoken
    // line is not cut short. A display time of -1 or less switches the countdown off.
    if (m_captionVisible && m_displayTime > -1.0f &&
        (m_voice == nullptr || !m_voice->GetStatus())) {
        if (m_remainingTime > 0.0f) {
            // Time is counted in sixtieths of a second: at 30 frames a second each call takes off
            // 2, so 60 lasts 30 calls and the next one hides the caption. A rate of 0 is read as 1
            // to avoid dividing by zero.
            m_remainingTime -= 60.0f / static_cast<FLOAT32>(fps == 0 ? 1 : fps);
        } else {
            m_captionVisible = false;
        }
    }
    if (!m_moving) {
        return;
    }
    // The steps were made for 60 frames a second, so at 30 each is doubled and the move lasts the
    // same time.
    const FLOAT32 factor = 60.0f / static_cast<FLOAT32>(fps == 0 ? 1 : fps);
    bool done = GetValueTargetNear(m_x.value, m_targetX.value, m_steps[0] * factor);
    // The call stands before the && on purpose: with done in front, a measure still under way
    // would stop the later ones from being stepped in that frame.
    done = GetValueTargetNear(m_y.value, m_targetY.value, m_steps[1] * factor) && done;
    done = GetValueTargetNear(m_width.value, m_targetWidth.value, m_steps[2] * factor) && done;
    done = GetValueTargetNear(m_height.value, m_targetHeight.value, m_steps[3] * factor) && done;
    done = GetValueTargetNear(m_roll, m_targetRoll, m_steps[4] * factor) && done;
    SetChildrenItem(E_DRAWING_CHILDREN_SETTING_ROLL);
    if (done) {
        m_moving = false;
    }
}

// --- Rendering ---------------------------------------------------------------------------------

void Drawing::GetValueAspect(E_DRAWING_IMAGE_ASPECT aspect, E_DRAWING_IMAGE_ALIGN align,
                             FLOAT32 imageWidth, FLOAT32 imageHeight, std::int32_t &x,
                             std::int32_t &y, std::int32_t &w, std::int32_t &h, FLOAT32 &u1,
                             FLOAT32 &v1, FLOAT32 &u2, FLOAT32 &v2) {
    u1 = 0.0f;
    v1 = 0.0f;
    u2 = 1.0f;
    v2 = 1.0f;
    const bool centre = HorizontallyCentred(align);
    const bool right = AtRight(align);
    const bool middle = VerticallyMiddle(align);
    const bool bottom = AtBottom(align);
    // The size is kept aside because w and h are overwritten below while the offsets still need
    // the original room.
    const FLOAT32 W = static_cast<FLOAT32>(w);
    const FLOAT32 H = static_cast<FLOAT32>(h);
    switch (aspect) {
    // Width and height are treated separately, so an image may be cut in one direction and leave
    // room in the other.
    case E_DRAWING_IMAGE_ASPECT_FIX:
        FixOneWay(imageWidth, x, w, u1, u2, centre, right);
        FixOneWay(imageHeight, y, h, v1, v2, middle, bottom);
        break;
    case E_DRAWING_IMAGE_ASPECT_FIT:
        if (imageHeight <= 0.0f || imageWidth <= 0.0f || H <= 0.0f) {
            break;
        }
        // The narrower shape decides which side gives way. In a room of 300 by 300, an image of
        // 100 by 200 becomes 150 wide and moves 75 to the right when centred; one of 200 by 100
        // becomes 150 high and moves 75 down when in the middle.
        if (imageWidth / imageHeight < W / H) {
            const FLOAT32 fitted = H * imageWidth / imageHeight;
            w = MeasurePixels(fitted);
            if (centre) {
                x += MeasurePixels((W - fitted) / 2);
            } else if (right) {
                x += MeasurePixels(W - fitted);
            }
        } else {
            const FLOAT32 fitted = W * imageHeight / imageWidth;
            h = MeasurePixels(fitted);
            if (middle) {
                y += MeasurePixels((H - fitted) / 2);
            } else if (bottom) {
                y += MeasurePixels(H - fitted);
            }
        }
        break;
    case E_DRAWING_IMAGE_ASPECT_TRIM:
        if (imageHeight <= 0.0f || imageWidth <= 0.0f || H <= 0.0f || W <= 0.0f) {
            break;
        }
        // Here the rectangle stays full and the texture is cut. For a room of 300 by 300, an image
        // of 100 by 200 would need a height of 600, so half is cut: in the middle, v runs from
        // 0.25 to 0.75.
        if (imageWidth / imageHeight < W / H) {
            TrimOneWay(1.0f - H / (W * imageHeight / imageWidth), v1, v2, middle, bottom);
        } else {
            TrimOneWay(1.0f - W / (H * imageWidth / imageHeight), u1, u2, centre, right);
        }
        break;
    default:
        break;
    }
}

bool Drawing::Draw() {
    // A drawing without kind bits has nothing to show. The parts below are painted from back to
    // front: bars, base, image, then text.
    if (m_display == E_DRAWING_DISPLAY_SWITCH_OFF || m_kindBits == 0) {
        return false;
    }
    irr::IrrlichtDevice *device = GetDevice();
    if (device == nullptr || device->getVideoDriver() == nullptr) {
        return false;
    }
    const ScreenXYWH base = GetBaseXYWH();
    const std::int32_t roll = SaturatedInt32(m_roll);
    if (m_kindBits & E_DRAWING_KIND_COLORBAR) {
        for (int i = 0; i < 8; ++i) {
            ValueWithUnit x, y, w, h;
            x.unit = y.unit = w.unit = h.unit = E_DRAWING_PARAMETER_VALUE_UNIT_PERCENT;
            // The bars' centres lie at -43.75 percent plus 12.5 for each bar. On a screen 800
            // wide, the first centre is at pixel 50 and the second at 150, each bar being 104
            // wide; each later bar covers the overlap with the one before.
            x.value = -50.0f + 6.25f + 12.5f * static_cast<FLOAT32>(i);
            w.value = 13.0f; // 12.5 rounded up: neighbours overlap
            h.value = 100.0f;
            const ScreenXYWH bar =
                GetScreenXYWH(E_DRAWING_REFMODE_CENTER, x, y, w, h, base.x, base.y, base.w, base.h);
            const uINT32 c = kBarColours[i];
            DrawSprite(bar.x, bar.y, bar.w, bar.h, 255, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF,
                       0, 0, 0, PicturePiece());
        }
    }
    // A negative alpha means no fill at all, for this rectangle as well as for the box behind a
    // text, and it must be ruled out before the cast to an unsigned byte.
    if ((m_kindBits & E_DRAWING_KIND_BASE) && m_alpha >= 0 && !FramesOnlyMissingPictures()) {
        const ScreenXYWH r =
            GetScreenXYWH(m_refMode, m_x, m_y, m_width, m_height, base.x, base.y, base.w, base.h);
        DrawSprite(r.x, r.y, r.w, r.h, static_cast<uCHAR8>(m_alpha), (m_colour >> 16) & 0xFF,
                   (m_colour >> 8) & 0xFF, m_colour & 0xFF, roll, 0, 0, PicturePiece());
    }
    const ScreenXYWH own = GetScreenRect();
    if ((m_kindBits & E_DRAWING_KIND_IMAGE) && !m_picture.Empty()) {
        // The fit changes the rectangle it is given, so it works on a copy; the text and its box
        // below still need the whole one.
        ScreenXYWH r = own;
        FLOAT32 u1 = 0.0f, v1 = 0.0f, u2 = 1.0f, v2 = 1.0f;
        GetValueAspect(m_imageAspect, m_imageAlign, m_imageWidth, m_imageHeight, r.x, r.y, r.w, r.h,
                       u1, v1, u2, v2);
        // Each piece is sent with the same full rectangle, and DrawSprite picks out its part, so
        // that a picture made of several textures rolls as one. White at full alpha leaves the
        // picture's own colours unchanged.
        for (const PicturePiece &piece : m_picture.Pieces(u1, v1, u2, v2)) {
            DrawSprite(r.x, r.y, r.w, r.h, 255, 255, 255, 255, roll, 0, 0, piece);
        }
    }
    if ((m_kindBits & E_DRAWING_KIND_TEXT) && m_textShown != 0 && CaptionHeard()) {
        if (m_alpha >= 0) {
            DrawSprite(own.x, own.y, own.w, own.h, static_cast<uCHAR8>(m_alpha),
                       (m_colour >> 16) & 0xFF, (m_colour >> 8) & 0xFF, m_colour & 0xFF, roll, 0, 0,
                       PicturePiece());
        }
        // Drawn frames after its line ran: what the font tells names the line that set it.
        const Log::ScriptLineScope setBy(m_textLine, m_textFilLine);
        const Log::InterruptScope interrupting(m_textInterrupt);
        const FontSize &size = m_font.GetFontSize();
        // A size of this kind depends on the height of the drawing, which a move can change. The
        // font is set again only when that height differs, and before the text rectangle and pixel
        // size are read, so that both belong to the new font.
        if (size.kind == 2 && size.base != static_cast<FLOAT32>(own.h)) {
            FontSize again = size;
            again.base = static_cast<FLOAT32>(own.h);
            m_font.SetFontSize(again);
            m_font.SetFont();
        }
        const ScreenXYWH place = GetTextRect();
        // The edge is worked on in local copies: the font keeps what was asked, and the proportion
        // is found afresh in each frame instead of shrinking again and again.
        uINT32 edge = m_font.GetFontBorderWidth(), edgeColour = m_font.GetFontBorderColor();
        EdgeInProportion(m_font.GetPixelSize(), m_askedPixels, edge, edgeColour);
        DrawString(place.x, place.y, place.w, place.h, m_font.GetFontColor(0),
                   m_font.GetFontColor(1), m_font.GetFontColor(2), m_font.GetFontColor(3), roll, 0,
                   0, m_shownText.c_str(), m_textAlign, m_overText, m_font.GetFontBorder(), edge,
                   edgeColour);
    }
    return true;
}

// The two unnamed parameters are not used: the roll turns about the centre of the rectangle. A
// piece without a texture gives a plain rectangle in the colour.
bool Drawing::DrawSprite(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, uCHAR8 a,
                         uCHAR8 r, uCHAR8 g, uCHAR8 b, std::int32_t roll, std::int32_t,
                         std::int32_t, const PicturePiece &piece) {
    irr::IrrlichtDevice *device = GetDevice();
    irr::video::IVideoDriver *driver = device != nullptr ? device->getVideoDriver() : nullptr;
    if (driver == nullptr) {
        return false;
    }
    irr::video::ITexture *texture = piece.texture;
    const FLOAT32 u1 = piece.u1, v1 = piece.v1, u2 = piece.u2, v2 = piece.v2;
    const irr::video::SColor colour(a, r, g, b);
    if (driver->getDriverType() == irr::video::EDT_BURNINGSVIDEO) {
        // The software renderer draws in 2-D, without roll.
        auto at = [](std::int32_t from, std::int32_t length, float part) {
            // Each edge is rounded from the whole length, not from a piece's width, so neighbours
            // meet without a gap: at a length of 101, a shared edge at 0.5 falls on 51 for both.
            return from + static_cast<irr::s32>(std::lround(length * part));
        };
        const irr::core::rect<irr::s32> target(at(x, w, piece.x1), at(y, h, piece.y1),
                                               at(x, w, piece.x2), at(y, h, piece.y2));
        if (texture != nullptr) {
            const irr::core::dimension2d<irr::u32> size = texture->getSize();
            // The software path wants the source in texture pixels, so the shares from 0 to 1 are
            // multiplied by the texture's size.
            const irr::core::rect<irr::s32> source(
                static_cast<irr::s32>(u1 * size.Width), static_cast<irr::s32>(v1 * size.Height),
                static_cast<irr::s32>(u2 * size.Width), static_cast<irr::s32>(v2 * size.Height));
            const irr::video::SColor colours[4] = {colour, colour, colour, colour};
            driver->draw2DImage(texture, target, source, nullptr, colours, true);
        } else {
            driver->draw2DRectangle(colour, target);
        }
        return true;
    }

    const irr::core::dimension2d<irr::u32> screen = driver->getScreenSize();
    const FLOAT32 sw = static_cast<FLOAT32>(screen.Width);
    const FLOAT32 sh = static_cast<FLOAT32>(screen.Height);
    // Both sides are divisors below, so a screen without area is turned away first.
    if (sw <= 0.0f || sh <= 0.0f) {
        return false;
    }
    const FLOAT32 fw = static_cast<FLOAT32>(w);
    const FLOAT32 fh = static_cast<FLOAT32>(h);
    // The centre goes from pixels to the range -1 to 1. On a screen 800 wide, a rectangle at x 400
    // with width 200 has its centre at 500, and 500 / 400 - 1 gives 0.25. For y the sign is
    // turned, because this range grows upwards.
    const FLOAT32 cx = (static_cast<FLOAT32>(x) + fw / 2) / (sw / 2) - 1.0f;
    const FLOAT32 cy = 1.0f - (static_cast<FLOAT32>(y) + fh / 2) / (sh / 2);
    irr::core::matrix4 translation;
    translation.setTranslation(irr::core::vector3df(cx, cy, 0.0f));
    irr::core::matrix4 scale;
    scale.setScale(irr::core::vector3df(2.0f / sw, 2.0f / sh, 1.0f));
    irr::core::matrix4 rotation;
    rotation.setRotationDegrees(irr::core::vector3df(0.0f, 0.0f, static_cast<FLOAT32>(roll % 360)));
    const irr::core::matrix4 identity;
    driver->setTransform(irr::video::ETS_VIEW, identity);
    driver->setTransform(irr::video::ETS_PROJECTION, identity);
    // The rightmost matrix acts first: the quad is turned while still in pixels, then scaled to
    // the screen, then moved. Scaling first would skew a turned picture on a screen that is not
    // square.
    driver->setTransform(irr::video::ETS_WORLD, translation * scale * rotation);

    const bool textured = texture != nullptr;
    // The piece's part of the rectangle, about the rectangle's centre, so that every piece
    // turns with the whole.
    const FLOAT32 left = fw * (piece.x1 - 0.5f), right = fw * (piece.x2 - 0.5f);
    // For a rectangle 100 high, a piece from 0 to 0.5 runs from 50 down to 0, as y grows upwards
    // here. The vertices stay in pixels because the scale matrix converts them.
    const FLOAT32 top = fh * (0.5f - piece.y1), bottom = fh * (0.5f - piece.y2);
    const irr::video::S3DVertex vertices[4] = {
        irr::video::S3DVertex(left, top, 0.0f, 0.0f, 0.0f, -1.0f, colour, textured ? u1 : 0.0f,
                              textured ? v1 : 0.0f),
        irr::video::S3DVertex(right, top, 0.0f, 0.0f, 0.0f, -1.0f, colour, textured ? u2 : 1.0f,
                              textured ? v1 : 0.0f),
        irr::video::S3DVertex(left, bottom, 0.0f, 0.0f, 0.0f, -1.0f, colour, textured ? u1 : 0.0f,
                              textured ? v2 : 1.0f),
        irr::video::S3DVertex(right, bottom, 0.0f, 0.0f, 0.0f, -1.0f, colour, textured ? u2 : 1.0f,
                              textured ? v2 : 1.0f),
    };
    // The two triangles share the diagonal from the top right to the bottom left corner.
    const irr::u16 indices[6] = {0, 1, 2, 2, 1, 3};
    irr::video::SMaterial material;
    material.MaterialType = irr::video::EMT_TRANSPARENT_ALPHA_CHANNEL;
    // Without lights in play the vertex colour is shown as given, and without culling the winding
    // of the triangles does not matter.
    material.Lighting = false;
    material.BackfaceCulling = false;
    // With identity matrices the quad lies at depth 0.5, where near geometry would hide it.
    material.ZBuffer = irr::video::ECFN_NEVER;
    // The quad leaves no depth behind, so it cannot hide what is drawn after it; the order of
    // drawing alone decides.
    material.ZWriteEnable = false;
    material.setTexture(0, texture);
    if (piece.clampEdges) {
        // A tile filtered at its edge takes its neighbour's pixels, not its own far side's.
        material.TextureLayer[0].TextureWrapU = irr::video::ETC_CLAMP_TO_EDGE;
        material.TextureLayer[0].TextureWrapV = irr::video::ETC_CLAMP_TO_EDGE;
    }
    driver->setMaterial(material);
    driver->drawIndexedTriangleList(vertices, 4, indices, 2);
    return true;
}

std::vector<LaidOutLetter> Drawing::GetLaidOutText() const {
    const WSTRING &shown = GetShownText();
    // No text kind or an empty text gives an empty list; whether the drawing is displayed at
    // present is not asked.
    if (!(m_kindBits & E_DRAWING_KIND_TEXT) || shown.empty()) {
        return {};
    }
    // The rectangle, align and overtext are the ones Draw hands to the font, so the letters'
    // places answer to what is drawn.
    const ScreenXYWH own = GetTextRect();
    return m_font.GetLaidOut(own.x, own.y, own.w, own.h, shown.c_str(), m_textAlign, m_overText);
}

bool Drawing::DrawString(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, uCHAR8 a,
                         uCHAR8 r, uCHAR8 g, uCHAR8 b, std::int32_t roll, std::int32_t rx,
                         std::int32_t ry, const WCS16 *text, std::int32_t align,
                         std::int32_t overtext, bool border, uINT32 borderWidth,
                         uINT32 borderColour) {
    // The font may wrap the text in place; the drawing keeps its own.
    m_drawText.assign(text != nullptr ? text : L"");
    // The copy is refilled on each call, so wrapping done in one frame does not build up in the
    // next. A null text becomes an empty one, whose first element is still a valid terminator to
    // point at.
    return m_font.Draw(x, y, w, h, a, r, g, b, roll, rx, ry, &m_drawText[0], align, overtext,
                       border, borderWidth, borderColour);
}

} // namespace qorv
