// The drawing object on the null driver at 640x480: keyword tables, rectangles, layers,
// parents, moves, the image fit, the caption markup, titles and caption timing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "CaptionTestSupport.h"
#include "DrawingTestAccess.h"
#include "speech/Voice.h"
#include "scene/Drawing.h"
#include "scene/QorvObject.h"

using qorv::Drawing;
using qorv::DrawingTestAccess;
using qorv::ScreenXYWH;
using qorv::ValueWithUnit;

namespace {

// Shorthand for a value in percent. What it is a percentage of depends on where it is used: x and
// width are measured against the base's width, y and height against its height.
ValueWithUnit Pct(float value) {
    ValueWithUnit v;
    v.value = value;
    v.unit = qorv::E_DRAWING_PARAMETER_VALUE_UNIT_PERCENT;
    return v;
}

ValueWithUnit Pix(float value) {
    ValueWithUnit v;
    v.value = value;
    v.unit = qorv::E_DRAWING_PARAMETER_VALUE_UNIT_PIXEL;
    return v;
}

// A placement that gives a layer and nothing else. Fields not set keep their defaults, which
// Position takes as "leave as it is", so a rectangle, a roll or a running move survives it.
qorv::DrawingPlacement Layer(std::int32_t layer) {
    qorv::DrawingPlacement placement;
    placement.layer = layer;
    return placement;
}

// Gives the roll alone. Unlike a layer, a roll counts as placing the drawing, so a move that is
// under way ends on it.
qorv::DrawingPlacement Roll(float roll) {
    qorv::DrawingPlacement placement;
    placement.roll = roll;
    return placement;
}

//! A move of x alone over `speed` seconds.
qorv::DrawingMoveRequest MoveX(ValueWithUnit x, float speed) {
    // y, width, height and roll stay unset here, and Move keeps the drawing's present values for
    // them.
    qorv::DrawingMoveRequest move;
    move.x = x;
    move.speed = speed;
    return move;
}

//! A null-driver device handed to the store, and drawings made on it (deleted before it).
class DrawingTest : public ::testing::Test {
protected:
    // The size is a parameter so that a derived fixture can run the same helpers on another
    // screen. The pixel numbers in the tests of this fixture assume the default 640 x 480.
    explicit DrawingTest(irr::u32 width = 640, irr::u32 height = 480)
        : stage_(qorvtest::StageFiles(), true, irr::video::EDT_NULL, width, height) {}
    void SetUp() override {
        // A fatal assertion in SetUp keeps the test body from running, so no drawing is made on a
        // device that failed to open.
        ASSERT_TRUE(stage_.ok());
        qorv::QorvObject::InitQorvObject();
    }
    void TearDown() override {
        // The drawings go before the second InitQorvObject call and before the stage, whose device
        // they were given. gtest runs TearDown after a failed assertion too, so the next test
        // starts from the same state.
        drawings_.clear();
        qorv::QorvObject::InitQorvObject();
    }
    // Returns a reference to a drawing owned by drawings_. It stays valid while more drawings are
    // made, because the vector moves the pointers and not the drawings. It ends when the entry is
    // erased or at TearDown.
    Drawing &Make(const char *name = nullptr,
                  qorv::E_TYPE_ENCODE encoding = qorv::E_TYPE_ENCODE_NONE) {
        qorv::QorvObjectArgument argument;
        argument.device = stage_.device();
        argument.encoding = encoding;
        drawings_.emplace_back(new Drawing(argument));
        // Without a name SetName is not called at all. Tests that look a drawing up as a parent
        // must therefore name it.
        if (name != nullptr) {
            drawings_.back()->SetName(name);
        }
        return *drawings_.back();
    }
    //! A base rectangle as openbase makes it.
    Drawing &Base(const char *name, int layer) {
        // Centred at half the screen's size, the base covers (160, 120) 320 x 240 on the default
        // stage. Tests that place children or move the base rely on this rectangle and on the 50%
        // width.
        Drawing &d = Make(name);
        d.OpenBase(Pct(0), Pct(0), qorv::E_DRAWING_REFMODE_CENTER, Pct(50), Pct(50), layer,
                   0xFF0000, 255);
        return d;
    }
    // Puts text on a drawing in a box centred on its parent, or on the screen when parent is null.
    // The result of SetText is handed back so that a test can assert it.
    bool Text(Drawing &d, const char *text, const char *parent = nullptr,
              qorv::E_DRAWING_TEXT_OVERTEXT overtext = qorv::E_DRAWING_TEXT_OVERTEXT_CLIP,
              ValueWithUnit width = Pct(100)) {
        // The height comes before the width in this parameter list: the fixed 100% is the height,
        // and the caller's value is the width.
        return d.SetText(parent, text, Pct(0), Pct(0), qorv::E_DRAWING_REFMODE_CENTER, Pct(100),
                         width, qorv::E_DRAWING_REFMODE_CENTER, overtext,
                         qorv::E_DRAWING_TEXT_LANGUAGE_JP, 0, -1, true);
    }

    // The order of these two members matters: members are destroyed in reverse, so the drawings go
    // before the stage even if TearDown did not clear them.
    qorvtest::CaptionStage stage_;
    std::vector<std::unique_ptr<Drawing>> drawings_;
};

TEST(DrawingValues, KeywordTables) {
    // 0 is both a real value (center, ja, yes) and the answer for a word the table does not hold,
    // such as "Top" or "ON". A caller cannot tell the two apart, so changing which keyword has the
    // value 0 also changes what a misspelt word means.
    const struct {
        const char *word;
        qorv::E_DRAWING_PARAMETER_KIND kind;
        int value;
    } cases[] = {
        {"center", qorv::E_DRAWING_PARAMETER_KIND_REFMODE, 0},
        {"middle", qorv::E_DRAWING_PARAMETER_KIND_REFMODE, 0},
        {"bottomleft", qorv::E_DRAWING_PARAMETER_KIND_REFMODE, 8},
        {"topright", qorv::E_DRAWING_PARAMETER_KIND_TEXT_ALIGN, 3},
        {"bottom", qorv::E_DRAWING_PARAMETER_KIND_IMAGE_ALIGN, 7},
        {"Top", qorv::E_DRAWING_PARAMETER_KIND_IMAGE_ALIGN, 0}, // case counts
        {"flowreturn", qorv::E_DRAWING_PARAMETER_KIND_OVERTEXT, 3},
        {"fitreturn", qorv::E_DRAWING_PARAMETER_KIND_OVERTEXT, 5},
        {"wrap", qorv::E_DRAWING_PARAMETER_KIND_OVERTEXT, 0},
        {"ja", qorv::E_DRAWING_PARAMETER_KIND_LANGUAGE, 0},
        {"ko", qorv::E_DRAWING_PARAMETER_KIND_LANGUAGE, 2},
        {"trim", qorv::E_DRAWING_PARAMETER_KIND_IMAGE_ASPECT, 3},
        {"on", qorv::E_DRAWING_PARAMETER_KIND_ON_OFF, 1},
        {"ON", qorv::E_DRAWING_PARAMETER_KIND_ON_OFF, 0},
        {"no", qorv::E_DRAWING_PARAMETER_KIND_YES_NO, 1},
        {"yes", qorv::E_DRAWING_PARAMETER_KIND_YES_NO, 0},
        {"on", static_cast<qorv::E_DRAWING_PARAMETER_KIND>(9), 0},
        {"on", static_cast<qorv::E_DRAWING_PARAMETER_KIND>(0), 0},
    };
    // The last two rows cast 9 and 0 to the kind: a number that names no table gives 0 as well,
    // even for a word that another table knows.
    for (const auto &c : cases) {
        EXPECT_EQ(Drawing::GetValue(c.word, c.kind), c.value) << c.word << " " << c.kind;
    }
    // A null word is accepted and reads like an unknown one.
    EXPECT_EQ(Drawing::GetValue(nullptr, qorv::E_DRAWING_PARAMETER_KIND_YES_NO), 0);
}

TEST(DrawingGeometry, ScreenRectanglesOnA640x480Base) {
    using qorv::E_DRAWING_REFMODE;
    // Positions count from the centre of the base with y pointing up, while the result has its
    // origin at the top left with y pointing down. The mode names the point of the rectangle that
    // sits on the position. With CENTER, y = 10% and a height of 50%: 240 - 48 - 120 = 72. With
    // TOP, x = 10 and a width of 101: 320 + 10 - 50 = 280, as the odd half is cut.
    const struct {
        E_DRAWING_REFMODE mode;
        ValueWithUnit x, y, w, h;
        ScreenXYWH expected;
    } cases[] = {
        {qorv::E_DRAWING_REFMODE_CENTER, Pct(0), Pct(0), Pct(50), Pct(50), {160, 120, 320, 240}},
        {qorv::E_DRAWING_REFMODE_TOPLEFT, Pct(0), Pct(0), Pct(50), Pct(50), {320, 240, 320, 240}},
        {qorv::E_DRAWING_REFMODE_CENTER, Pct(0), Pct(10), Pct(50), Pct(50), {160, 72, 320, 240}},
        {qorv::E_DRAWING_REFMODE_TOP, Pix(10), Pix(0), Pix(101), Pix(51), {280, 240, 101, 51}},
        {qorv::E_DRAWING_REFMODE_TOPRIGHT, Pix(0), Pix(0), Pix(100), Pix(50), {220, 240, 100, 50}},
        {qorv::E_DRAWING_REFMODE_LEFT, Pix(0), Pix(0), Pix(100), Pix(51), {320, 215, 100, 51}},
        {qorv::E_DRAWING_REFMODE_RIGHT, Pix(0), Pix(0), Pix(100), Pix(50), {220, 215, 100, 50}},
        {qorv::E_DRAWING_REFMODE_BOTTOMRIGHT,
         Pix(0),
         Pix(0),
         Pix(100),
         Pix(50),
         {220, 190, 100, 50}},
        {qorv::E_DRAWING_REFMODE_BOTTOM, Pix(0), Pix(0), Pix(100), Pix(50), {270, 190, 100, 50}},
        {qorv::E_DRAWING_REFMODE_BOTTOMLEFT,
         Pix(0),
         Pix(0),
         Pix(100),
         Pix(50),
         {320, 190, 100, 50}},
        // A negative width halves toward zero: -101 / 2 is -50.
        {qorv::E_DRAWING_REFMODE_CENTER, Pix(0), Pix(0), Pix(-101), Pix(10), {370, 235, -101, 10}},
        // Percentages truncate toward zero: 640 x 33.3% = 213.1; -12.5% of 480 = -60.
        {qorv::E_DRAWING_REFMODE_TOPLEFT,
         Pct(33.3f),
         Pct(-12.5f),
         Pct(10),
         Pct(10),
         {533, 300, 64, 48}},
        {static_cast<E_DRAWING_REFMODE>(9), Pix(30), Pix(20), Pix(10), Pix(10), {30, -20, 10, 10}},
        // Measures no screen has end at 2^24 pixels instead of overflowing the conversion.
        {qorv::E_DRAWING_REFMODE_TOPLEFT,
         Pix(1e30f),
         Pct(-1e30f),
         Pct(16777216.0f),
         Pix(2147483647.0f),
         {320 + 16777216, 240 + 16777216, 16777216, 16777216}},
        {qorv::E_DRAWING_REFMODE_CENTER,
         Pct(std::nanf("")),
         Pix(0),
         Pix(-1e30f),
         Pix(10),
         {320 + 8388608, 235, -16777216, 10}},
    };
    for (const auto &c : cases) {
        // The four numbers at the end are the base as left, top, width and height. A mode outside
        // the enum, here 9, gets neither the shift to the base's centre nor one for the
        // rectangle's own size: x = 30, y = 20 gives (30, -20).
        const ScreenXYWH r =
            DrawingTestAccess::ScreenXYWHOf(c.mode, c.x, c.y, c.w, c.h, 0, 0, 640, 480);
        EXPECT_EQ(r.x, c.expected.x) << c.mode;
        EXPECT_EQ(r.y, c.expected.y) << c.mode;
        EXPECT_EQ(r.w, c.expected.w) << c.mode;
        EXPECT_EQ(r.h, c.expected.h) << c.mode;
    }
    // Against an offset base (a parent's rectangle): 50% of a 320 x 240 base at (160, 120).
    const ScreenXYWH child = DrawingTestAccess::ScreenXYWHOf(
        qorv::E_DRAWING_REFMODE_CENTER, Pct(25), Pct(0), Pct(50), Pct(50), 160, 120, 320, 240);
    // The sums spell out the steps: base left, half the base, the offset, less half the child. The
    // offset is 25% of the base's 320, so 80, and not a share of the screen. The result is 320,
    // and 180 for y.
    EXPECT_EQ(child.x, 160 + 160 + 80 - 80);
    EXPECT_EQ(child.y, 120 + 120 - 60);
    EXPECT_EQ(child.w, 160);
    EXPECT_EQ(child.h, 120);
}

TEST(DrawingGeometry, ConversionsBetweenUnits) {
    // The second argument is the length that stands for 100%: 100 / 640 x 100 = 15.625.
    const ValueWithUnit percent =
        DrawingTestAccess::Converted(Pix(100), 640, qorv::E_DRAWING_PARAMETER_VALUE_UNIT_PERCENT);
    EXPECT_FLOAT_EQ(percent.value, 15.625f);
    EXPECT_EQ(percent.unit, qorv::E_DRAWING_PARAMETER_VALUE_UNIT_PERCENT);
    const ValueWithUnit none =
        DrawingTestAccess::Converted(Pix(100), 0, qorv::E_DRAWING_PARAMETER_VALUE_UNIT_PERCENT);
    // A length of 0 has no percentages. The answer is 0 instead of a division by zero, which would
    // give an infinite float that spreads into later sums.
    EXPECT_EQ(none.value, 0.0f);
    const ValueWithUnit pixels =
        DrawingTestAccess::Converted(Pct(25), 480, qorv::E_DRAWING_PARAMETER_VALUE_UNIT_PIXEL);
    EXPECT_FLOAT_EQ(pixels.value, 120.0f);
    EXPECT_EQ(pixels.unit, qorv::E_DRAWING_PARAMETER_VALUE_UNIT_PIXEL);
    const ValueWithUnit same =
        DrawingTestAccess::Converted(Pct(25), 480, qorv::E_DRAWING_PARAMETER_VALUE_UNIT_PERCENT);
    // A value already in the wanted unit comes back unchanged, whatever the length.
    EXPECT_FLOAT_EQ(same.value, 25.0f);
}

TEST(DrawingGeometry, BaseWithoutDeviceIs500x375) {
    qorv::QorvObject::InitQorvObject();
    {
        // No device is set in the argument, so there is no screen to measure and the base falls
        // back to a fixed 500 x 375. The inner block ends the drawing's life before the
        // InitQorvObject call that follows.
        Drawing drawing{qorv::QorvObjectArgument()};
        const ScreenXYWH base = DrawingTestAccess::Base(drawing);
        EXPECT_EQ(base.w, 500);
        EXPECT_EQ(base.h, 375);
        // Draw reports failure without a device instead of reaching for one.
        EXPECT_FALSE(drawing.Draw());
    }
    qorv::QorvObject::InitQorvObject();
}

// The same fixture on a screen with odd sides. Only the stage's size differs.
class DrawingOddScreen : public DrawingTest {
protected:
    DrawingOddScreen() : DrawingTest(639, 479) {}
};

TEST_F(DrawingOddScreen, OddSidesRoundUpToEven) {
    // 639 x 479 becomes 640 x 480 with the origin still at (0, 0). An even side halves without a
    // remainder, which matters because every position is counted from the middle of the base.
    const ScreenXYWH base = DrawingTestAccess::Base(Make());
    EXPECT_EQ(base.x, 0);
    EXPECT_EQ(base.y, 0);
    EXPECT_EQ(base.w, 640);
    EXPECT_EQ(base.h, 480);
}

TEST(DrawingGeometry, ImageFit) {
    using qorv::E_DRAWING_IMAGE_ASPECT;
    // iw and ih are the image's size, then come the expected rectangle and texture corners. FIT
    // shows the whole image: 100 x 50 doubles to 200 x 100, and the alignment places it in the
    // spare 100 pixels, so BOTTOM gives y = 20 + 100. FIX keeps the image's own size. TRIM fills
    // the rectangle and cuts the texture: 100 x 50 would need 400 x 200, so half the width goes, a
    // quarter on each side when centred.
    const struct {
        const char *name;
        E_DRAWING_IMAGE_ASPECT aspect;
        qorv::E_DRAWING_REFMODE align;
        float iw, ih;
        int x, y, w, h;
        float u1, v1, u2, v2;
    } cases[] = {
        // The rectangle is (10, 20) 200 x 200 in every case.
        {"free", qorv::E_DRAWING_IMAGE_ASPECT_FREE, qorv::E_DRAWING_REFMODE_BOTTOM, 100, 50, 10, 20,
         200, 200, 0, 0, 1, 1},
        {"fit bottom", qorv::E_DRAWING_IMAGE_ASPECT_FIT, qorv::E_DRAWING_REFMODE_BOTTOM, 100, 50,
         10, 120, 200, 100, 0, 0, 1, 1},
        {"fit centre", qorv::E_DRAWING_IMAGE_ASPECT_FIT, qorv::E_DRAWING_REFMODE_CENTER, 100, 50,
         10, 70, 200, 100, 0, 0, 1, 1},
        {"fit top", qorv::E_DRAWING_IMAGE_ASPECT_FIT, qorv::E_DRAWING_REFMODE_TOPLEFT, 100, 50, 10,
         20, 200, 100, 0, 0, 1, 1},
        {"fit tall right", qorv::E_DRAWING_IMAGE_ASPECT_FIT, qorv::E_DRAWING_REFMODE_RIGHT, 50, 100,
         110, 20, 100, 200, 0, 0, 1, 1},
        {"fit tall centre", qorv::E_DRAWING_IMAGE_ASPECT_FIT, qorv::E_DRAWING_REFMODE_TOP, 50, 100,
         60, 20, 100, 200, 0, 0, 1, 1},
        {"fix centre", qorv::E_DRAWING_IMAGE_ASPECT_FIX, qorv::E_DRAWING_REFMODE_CENTER, 100, 50,
         60, 95, 100, 50, 0, 0, 1, 1},
        {"fix bottomright", qorv::E_DRAWING_IMAGE_ASPECT_FIX, qorv::E_DRAWING_REFMODE_BOTTOMRIGHT,
         100, 50, 110, 170, 100, 50, 0, 0, 1, 1},
        {"fix topleft", qorv::E_DRAWING_IMAGE_ASPECT_FIX, qorv::E_DRAWING_REFMODE_TOPLEFT, 100, 50,
         10, 20, 100, 50, 0, 0, 1, 1},
        // Larger than the rectangle: the texture is cut, c = 1 - 200 / 400 = 0.5.
        {"fix cut centre", qorv::E_DRAWING_IMAGE_ASPECT_FIX, qorv::E_DRAWING_REFMODE_CENTER, 400,
         800, 10, 20, 200, 200, 0.25f, 0.375f, 0.75f, 0.625f},
        {"fix cut left top", qorv::E_DRAWING_IMAGE_ASPECT_FIX, qorv::E_DRAWING_REFMODE_TOPLEFT, 400,
         800, 10, 20, 200, 200, 0, 0, 0.5f, 0.25f},
        {"fix cut right bottom", qorv::E_DRAWING_IMAGE_ASPECT_FIX,
         qorv::E_DRAWING_REFMODE_BOTTOMRIGHT, 400, 800, 10, 20, 200, 200, 0.5f, 0.75f, 1, 1},
        {"fix same size", qorv::E_DRAWING_IMAGE_ASPECT_FIX, qorv::E_DRAWING_REFMODE_RIGHT, 200, 200,
         10, 20, 200, 200, 0, 0, 1, 1},
        {"trim wide centre", qorv::E_DRAWING_IMAGE_ASPECT_TRIM, qorv::E_DRAWING_REFMODE_CENTER, 100,
         50, 10, 20, 200, 200, 0.25f, 0, 0.75f, 1},
        {"trim wide left", qorv::E_DRAWING_IMAGE_ASPECT_TRIM, qorv::E_DRAWING_REFMODE_LEFT, 100, 50,
         10, 20, 200, 200, 0, 0, 0.5f, 1},
        {"trim wide right", qorv::E_DRAWING_IMAGE_ASPECT_TRIM, qorv::E_DRAWING_REFMODE_TOPRIGHT,
         100, 50, 10, 20, 200, 200, 0.5f, 0, 1, 1},
        {"trim tall top", qorv::E_DRAWING_IMAGE_ASPECT_TRIM, qorv::E_DRAWING_REFMODE_TOP, 50, 200,
         10, 20, 200, 200, 0, 0, 1, 0.25f},
        {"trim tall bottom", qorv::E_DRAWING_IMAGE_ASPECT_TRIM, qorv::E_DRAWING_REFMODE_BOTTOM, 50,
         200, 10, 20, 200, 200, 0, 0.75f, 1, 1},
    };
    for (const auto &c : cases) {
        // The rectangle goes in and out through the same variables, so it must be set afresh for
        // each case.
        int x = 10, y = 20, w = 200, h = 200;
        // -1 is no coordinate expected in the table, so a mode that leaves one of the outputs
        // unwritten fails the checks below.
        float u1 = -1, v1 = -1, u2 = -1, v2 = -1;
        DrawingTestAccess::Aspect(c.aspect, c.align, c.iw, c.ih, x, y, w, h, u1, v1, u2, v2);
        EXPECT_EQ(x, c.x) << c.name;
        EXPECT_EQ(y, c.y) << c.name;
        EXPECT_EQ(w, c.w) << c.name;
        EXPECT_EQ(h, c.h) << c.name;
        EXPECT_FLOAT_EQ(u1, c.u1) << c.name;
        EXPECT_FLOAT_EQ(v1, c.v1) << c.name;
        EXPECT_FLOAT_EQ(u2, c.u2) << c.name;
        EXPECT_FLOAT_EQ(v2, c.v2) << c.name;
    }
}

// --- Layers and parents -------------------------------------------------------------------------

TEST_F(DrawingTest, LayersAreGroupsOfTenOrderedByKind) {
    // A layer of 0 asks for the next free group on top. The stored number is ten times the group
    // plus a digit for the kind, 2 for a base and 8 for a text: the first base gets 10 + 2, the
    // second 20 + 2, and the text 30 + 8.
    Drawing &first = Base("first", 0);
    EXPECT_EQ(first.GetLayer(), 12);
    Drawing &second = Base("second", 0);
    EXPECT_EQ(second.GetLayer(), 22);
    Drawing &text = Make("text");
    ASSERT_TRUE(Text(text, "words"));
    EXPECT_EQ(text.GetLayer(), 38);
    Drawing &big = Make("big");
    // The false result does not mean that nothing happened. 20000 groups of ten exceed the range,
    // so the drawing is put on the top ordinary layer, 100000. A negative layer ends there too.
    EXPECT_FALSE(DrawingTestAccess::SetLayer(big, 20000));
    EXPECT_EQ(big.GetLayer(), 100000);
    Drawing &negative = Make("negative");
    EXPECT_FALSE(DrawingTestAccess::SetLayer(negative, -3));
    EXPECT_EQ(negative.GetLayer(), 100000);
    // Beyond every int: no overflow, the top layer.
    Drawing &huge = Make("huge");
    // Multiplying this argument by ten would overflow a 32-bit int, so the range has to be checked
    // before the multiplication.
    EXPECT_FALSE(DrawingTestAccess::SetLayer(huge, 2147483647));
    EXPECT_EQ(huge.GetLayer(), 100000);
}

TEST_F(DrawingTest, ChildrenFollowTheirBaseAndOthersMoveUp) {
    Drawing &base = Base("base", 3);
    EXPECT_EQ(base.GetLayer(), 32);
    Drawing &child = Make("child");
    ASSERT_TRUE(Text(child, "child text", "base"));
    EXPECT_EQ(child.GetParent(), &base);
    // The child shares its parent's group, 3, and differs by the kind digit alone. 38 is above 32,
    // so the text is drawn over the base it belongs to.
    EXPECT_EQ(child.GetLayer(), 38);
    // The answer says what the second drawing is to the first: asked of the base, the child is
    // CHILD; asked of the child, the base is PARENT.
    EXPECT_EQ(DrawingTestAccess::RelationshipWithMe(base, &child),
              qorv::E_DRAWING_RELATIONSHIP_WITH_ME_CHILD);
    EXPECT_EQ(DrawingTestAccess::RelationshipWithMe(child, &base),
              qorv::E_DRAWING_RELATIONSHIP_WITH_ME_PARENT);
    EXPECT_EQ(DrawingTestAccess::RelationshipWithMe(child, &child),
              qorv::E_DRAWING_RELATIONSHIP_WITH_ME_SELF);
    EXPECT_EQ(DrawingTestAccess::RelationshipWithMe(child, nullptr),
              qorv::E_DRAWING_RELATIONSHIP_WITH_ME_NONE);

    Drawing &other = Base("other", 5);
    EXPECT_EQ(other.GetLayer(), 52);
    // Group 5 is taken by "other". The moved base gets it and brings its child along, 52 and 58,
    // while "other" is pushed up one group to 62.
    base.Position(Layer(5));
    EXPECT_EQ(base.GetLayer(), 52);
    EXPECT_EQ(child.GetLayer(), 58);
    EXPECT_EQ(other.GetLayer(), 62);
    // Two drawings that both exist but share no parent link are OTHER. NONE, checked above, is the
    // answer for a null pointer.
    EXPECT_EQ(DrawingTestAccess::RelationshipWithMe(child, &other),
              qorv::E_DRAWING_RELATIONSHIP_WITH_ME_OTHER);

    // The display and the roll of a base reach its children.
    base.Display(qorv::E_DRAWING_DISPLAY_SWITCH_ON);
    EXPECT_EQ(child.GetDisplay(), qorv::E_DRAWING_DISPLAY_SWITCH_ON);
    base.Position(Roll(30));
    EXPECT_EQ(child.GetRoll(), 30.0f);
    base.Display(qorv::E_DRAWING_DISPLAY_SWITCH_OFF);
    EXPECT_EQ(child.GetDisplay(), qorv::E_DRAWING_DISPLAY_SWITCH_OFF);
    // A drawing that is switched off refuses to draw, and Draw says so with false.
    EXPECT_FALSE(child.Draw());

    // A child is placed in its parent's rectangle: the base covers (160, 120) 320 x 240.
    const ScreenXYWH r = child.GetScreenRect();
    EXPECT_EQ(r.x, 160);
    EXPECT_EQ(r.y, 120);
    EXPECT_EQ(r.w, 320);
    EXPECT_EQ(r.h, 240);
}

TEST_F(DrawingTest, OnlyAPlainBaseThatIsNoChildCanBeAParent) {
    Drawing &text = Make("text");
    ASSERT_TRUE(Text(text, "a text"));
    // "mixed" starts as a plain base, and the text then adds a second kind: 2 for the base and 8
    // for the text make 10. From then on it no longer qualifies as a parent.
    Drawing &mixed = Base("mixed", 2);
    ASSERT_TRUE(Text(mixed, "on a base"));
    EXPECT_EQ(mixed.GetKindBits(), 10);
    Drawing &base = Base("base", 4);
    Drawing &child = Make("child");
    ASSERT_TRUE(Text(child, "x", "base"));

    // One row for each reason to refuse: a text, a base with other content, a drawing that is
    // itself a child, and a name nobody has. Refusing children keeps the tree one level deep, so a
    // change to a base has to reach its direct children and no further.
    const struct {
        const char *parent;
        bool accepted;
    } cases[] = {
        {"text", false}, {"mixed", false}, {"child", false}, {"nobody", false}, {"base", true}};
    for (const auto &c : cases) {
        Drawing &d = Make();
        // The result is left unchecked on purpose: what the case tests is which parent the drawing
        // has afterwards.
        Text(d, "candidate", c.parent);
        // A drawing without a parent is its own parent, so GetParent gives the drawing itself and
        // not null. Code that walks upwards must stop on equality.
        EXPECT_EQ(d.GetParent() == &d, !c.accepted) << c.parent;
        EXPECT_EQ(d.GetParent() == &base, c.accepted) << c.parent;
    }
    Drawing &self = Make();
    // Naming itself is refused as a request, although being its own parent is the state the
    // drawing is already in. The way to ask for no parent is null, which succeeds.
    EXPECT_FALSE(DrawingTestAccess::SetParent(self, &self));
    EXPECT_EQ(self.GetParent(), &self);
    EXPECT_TRUE(DrawingTestAccess::SetParent(self, nullptr));
}

TEST_F(DrawingTest, NewContentKeepsTheLayerOfAnExistingDrawing) {
    Drawing &lower = Base("lower", 3);
    Drawing &upper = Base("upper", 5);
    ASSERT_EQ(lower.GetLayer(), 32);
    ASSERT_EQ(upper.GetLayer(), 52);
    // Three rounds, since a fault that lifts the drawing or its neighbour by a group each time
    // would add up. Setting text on a drawing that already has a layer must not assign a new one,
    // and the digit stays 2 although the drawing now holds a text as well.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Text(lower, "again"));
        EXPECT_EQ(lower.GetLayer(), 32) << i;
        EXPECT_EQ(upper.GetLayer(), 52) << i;
    }
    Drawing &fresh = Make("fresh");
    ASSERT_TRUE(Text(fresh, "on top"));
    // A new drawing does go on top: the highest group in use is 5, so it gets group 6 with the
    // text digit 8.
    EXPECT_EQ(fresh.GetLayer(), 68);
}

TEST_F(DrawingTest, DeletingABaseLeavesItsChildrenAsBases) {
    // The child is made before the base so that it holds index 0 and the base index 1. The erase
    // below depends on that order.
    Drawing &child = Make("child");
    {
        Drawing &base = Base("base", 1);
        ASSERT_TRUE(Text(child, "x", "base"));
        ASSERT_EQ(child.GetParent(), &base);
        // Destroys the base while the child still refers to it. The reference named base must not
        // be used after this line.
        drawings_.erase(drawings_.begin() + 1); // the base
    }
    // The destructor of a parent has to let go of its children. Without that the child would keep
    // a pointer to freed memory and use it when it is next drawn.
    EXPECT_EQ(child.GetParent(), &child);
    child.Display(qorv::E_DRAWING_DISPLAY_SWITCH_ON);
    // The orphan is a full drawing again: it can be switched on and draws by itself.
    EXPECT_TRUE(child.Draw());
}

// --- Moves --------------------------------------------------------------------------------------

TEST_F(DrawingTest, MoveOfTwoSecondsReachesItsEndAtFrame120) {
    Drawing &d = Base("d", 1);
    // The speed is a duration in seconds, and time is counted in calls of Animation at 60 a
    // second, not by a clock: 2 seconds are 120 calls.
    d.Move(MoveX(Pct(50), 2.0f));
    EXPECT_TRUE(d.IsWaitingStateMove());
    int frames = 0;
    // The limit of 200 ends the loop if the move never finishes, so the test fails on the frame
    // count instead of hanging.
    while (d.IsWaitingStateMove() && frames < 200) {
        d.Animation();
        ++frames;
        if (frames == 1) {
            // The way is divided evenly over the frames: 50% in 120 steps is about 0.417 for the
            // first one, and half the way after 60.
            EXPECT_NEAR(d.GetX().value, 50.0f / 120.0f, 1e-4f);
        }
        if (frames == 60) {
            EXPECT_NEAR(d.GetX().value, 25.0f, 1e-3f);
        }
    }
    // One frame of slack, because float steps may reach the end a call early or late.
    EXPECT_NEAR(frames, 120, 1);
    // The end is compared exactly: the last step must set the target itself and not leave the sum
    // of 120 rounded steps.
    EXPECT_EQ(d.GetX().value, 50.0f);
    // Values left out stayed.
    EXPECT_EQ(d.GetWidth().value, 50.0f);
}

TEST_F(DrawingTest, MoveJumpsForSpeedZeroNegativeOrSkip) {
    // Three ways to ask for no animation. The last has a valid duration, which shows that skip
    // wins over the speed.
    const struct {
        float speed;
        bool skip;
    } cases[] = {{0.0f, false}, {-1.0f, false}, {2.0f, true}};
    for (const auto &c : cases) {
        // Each round makes a new drawing, so the values reached in one case cannot satisfy the
        // next.
        Drawing &d = Base("d", 1);
        qorv::DrawingMoveRequest move = MoveX(Pct(50), c.speed);
        move.y = Pct(-10);
        move.roll = 45.0f;
        move.height = Pct(20);
        move.skip = c.skip;
        d.Move(move); // the width left out
        // With a jump there is nothing to wait for. If the wait state were set here, a script
        // waiting on the move would stand still for a move that has no frames.
        EXPECT_FALSE(d.IsWaitingStateMove()) << c.speed;
        EXPECT_EQ(d.GetX().value, 50.0f);
        EXPECT_EQ(d.GetY().value, -10.0f);
        EXPECT_EQ(d.GetRoll(), 45.0f);
        EXPECT_EQ(d.GetHeight().value, 20.0f);
        EXPECT_EQ(d.GetWidth().value, 50.0f); // left out: kept
    }
}

TEST_F(DrawingTest, MoveTurnsCurrentValuesIntoTheTargetsUnits) {
    Drawing &d = Make("d");
    qorv::DrawingPlacement at;
    at.x = Pix(100);
    d.Position(at);
    d.Move(MoveX(Pct(50), 1.0f));
    // Start and target must share a unit before steps can be worked out. The current 100 pixels
    // become 100 / 640 = 15.625% when the move is requested, before any frame has run, so the
    // drawing does not change its place.
    EXPECT_FLOAT_EQ(d.GetX().value, 15.625f);
    EXPECT_EQ(d.GetX().unit, qorv::E_DRAWING_PARAMETER_VALUE_UNIT_PERCENT);
    // A position that places nothing does not stop the move; Stop does, where the drawing is.
    d.Position(qorv::DrawingPlacement());
    EXPECT_TRUE(d.IsWaitingStateMove());
    d.Animation();
    const float there = d.GetX().value;
    // One of 60 frames has run: (50 - 15.625) / 60 adds about 0.57.
    EXPECT_GT(there, 15.625f);
    // Stop freezes the drawing at the place it has reached. It neither jumps to the target nor
    // goes back to the start, and later frames leave it there.
    d.Stop();
    EXPECT_FALSE(d.IsWaitingStateMove());
    d.Animation();
    EXPECT_EQ(d.GetX().value, there);
}

// A position that gives a place or a roll ends the move there: the place given holds, and a
// wait for the move ends (its steps were measured from the old place).
TEST_F(DrawingTest, APlaceGivenEndsTheMove) {
    Drawing &d = Make("d");
    d.Move(MoveX(Pct(50), 1.0f));
    ASSERT_TRUE(d.IsWaitingStateMove());
    qorv::DrawingPlacement at;
    // Giving y alone is enough to end a move that concerned x alone. x stays where the move had
    // brought it.
    at.y = Pix(40);
    d.Position(at);
    EXPECT_FALSE(d.IsWaitingStateMove());
    const float x = d.GetX().value;
    d.Animation();
    EXPECT_EQ(d.GetX().value, x);
    EXPECT_EQ(d.GetY().value, 40.0f);
}

TEST_F(DrawingTest, RollOfAMoveReachesChildren) {
    Drawing &base = Base("base", 1);
    Drawing &child = Make("child");
    ASSERT_TRUE(Text(child, "x", "base"));
    qorv::DrawingMoveRequest turn;
    turn.roll = 90.0f;
    turn.speed = 1.0f;
    base.Move(turn);
    // Half of the 60 frames of a one-second turn, so 45 of the 90 degrees. Animation is called for
    // the base and not for the child, whose roll is set by the base on each frame.
    for (int i = 0; i < 30; ++i) {
        base.Animation();
    }
    EXPECT_NEAR(base.GetRoll(), 45.0f, 0.01f);
    // Compared exactly, since the child takes over the base's value and does not add up steps of
    // its own.
    EXPECT_EQ(child.GetRoll(), base.GetRoll());
}

// --- Texts and markup ---------------------------------------------------------------------------

// The blank after the tag is a letter of the text like any other.
TEST_F(DrawingTest, MarkupColoursCharactersAndKeepsTheBlanks) {
    Drawing &caption = Make();
    caption.InitSuperCaption();
    ASSERT_TRUE(caption.SuperCaption("<font r='1' g='0' b='0'>Red</font> text", nullptr, true));
    EXPECT_EQ(DrawingTestAccess::PlainText(caption), L"Red text");
    EXPECT_EQ(caption.GetShownText(), L"Red text");
    const auto &runs = DrawingTestAccess::Runs(caption);
    // There is one run for each character, the blank included, so an index into the plain text is
    // also an index into the runs.
    ASSERT_EQ(runs.size(), 8u);
    const wchar_t *expected = L"Red text";
    for (size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].character, expected[i]);
        // Run colours have the alpha in the top byte. The first three letters are opaque red, and
        // after the closing tag the text returns to the caption's white.
        EXPECT_EQ(runs[i].color, i < 3 ? 0xFFFF0000u : 0xFFFFFFFFu) << i;
    }
}

TEST_F(DrawingTest, MarkupEdgeCases) {
    // For well-formed text the number of runs equals the length of the plain text: "one<br/>two"
    // is 3 + 1 + 3 = 7, the line break being a character too. Text that does not parse is shown as
    // written with 0 runs, so code that draws must not expect a run for every character.
    const struct {
        const char *text;
        const wchar_t *plain;
        size_t runs;
    } cases[] = {
        // Not well-formed: shown whole, no runs.
        {"1 < 2", L"1 < 2", 0},
        {"1 &lt; 2", L"1 < 2", 5},
        {"one<br/>two", L"one\ntwo", 7},
        {"a <b>b</b> c", L"a b c", 5},
        {"Size <font size='12'>twelve</font> here.", L"Size twelve here.", 17},
        {"<b> x </b>", L" x ", 3},
        {"  ", L"  ", 2},
        {"<b></b>", L"", 0}, // tags and no letters: nothing to show
        {"", L"", 0},
        {"<font>x</font", L"<font>x</font", 0},
        // A CDATA section is text: its letters as written, markup characters included.
        {"Cap <![CDATA[a <b> & c]]> end", L"Cap a <b> & c end", 17},
        {"<b><![CDATA[]]></b>x", L"x", 1},
    };
    for (const auto &c : cases) {
        Drawing &d = Make();
        // SetText succeeds in every case, also for broken markup and for an empty text. Neither
        // counts as an error.
        ASSERT_TRUE(Text(d, c.text));
        EXPECT_EQ(DrawingTestAccess::PlainText(d), c.plain) << c.text;
        EXPECT_EQ(DrawingTestAccess::Runs(d).size(), c.runs) << c.text;
    }
    Drawing &br = Make();
    Text(br, "one<br/>two");
    // Index 3 follows the three letters of "one": the break takes its own place in the runs.
    EXPECT_EQ(DrawingTestAccess::Runs(br)[3].character, L'\n');
}

TEST_F(DrawingTest, MarkupColourFractions) {
    // Fractions are limited to 0..1, multiplied by 255 and cut: 0.5 gives 127.5 and so 127, 1.5
    // ends at 255 and -0.2 at 0.
    const struct {
        const char *r;
        unsigned red;
    } cases[] = {{"1.5", 255}, {"-0.2", 0}, {"0.5", 127}, {"1", 255}, {"0", 0}};
    for (const auto &c : cases) {
        Drawing &d = Make();
        // The joined string is a temporary that lives until the end of the whole statement, so the
        // pointer from c_str() is valid during the call.
        Text(d, (std::string("<font r='") + c.r + "'>x</font>").c_str());
        ASSERT_EQ(DrawingTestAccess::Runs(d).size(), 1u) << c.r;
        EXPECT_EQ((DrawingTestAccess::Runs(d)[0].color >> 16) & 0xFF, c.red) << c.r;
        // The last colour of the text becomes the font's.
        EXPECT_EQ(d.GetFont().GetFontColor(1), c.red) << c.r;
    }
}

TEST_F(DrawingTest, MarkupFontSizes) {
    Drawing &caption = Make();
    caption.InitSuperCaption();
    caption.SuperCaption("<font size='50%'>A</font>", nullptr, true);
    // 50% of 480 is the caption's 240 pixels: trunc(240 x 50 / 100 x 0.85).
    EXPECT_EQ(DrawingTestAccess::PixelSize(caption), 102);
    caption.SuperCaption("<font size='30pix'>A</font>", nullptr, true);
    // A size in pixels is used as it is, without the 0.85 that the percentage is multiplied by.
    EXPECT_EQ(DrawingTestAccess::PixelSize(caption), 30);
    caption.SuperCaption("<font size='*'>A</font>", nullptr, true);
    // The caption's size class on a 480-high screen: 480 / 15.625.
    EXPECT_EQ(DrawingTestAccess::PixelSize(caption), 30);
    // Without markup the caption's own size class applies: 480 / 15.625 = 30.72, cut to 30.
    caption.SuperCaption("A", nullptr, true);
    EXPECT_EQ(DrawingTestAccess::PixelSize(caption), 30);
}

TEST_F(DrawingTest, MarkupSizesOutsideTheirRangeKeepWhatTheTextHad) {
    Drawing &caption = Make();
    caption.InitSuperCaption();
    // The rows mark the limits: pixel sizes of 1 and 100 are taken and 101 is refused; 100% is
    // taken and 500% refused; a border of 8 is taken and 9 refused. The limit applies to the
    // number in the tag, not to the result, as 100% gives 204 pixels. A refused value falls back
    // to the enclosing tag's, as with 40 and 3, and without one to the caption's own.
    const struct {
        const char *text;
        std::int32_t pixels; // the caption's own size class is 30 on a 480-high screen
        std::uint32_t edge;
    } cases[] = {
        {"<font size='1pix'>A</font>", 1, 0},
        {"<font size='100pix'>A</font>", 100, 0},
        // 100% of the caption's 240 pixels: trunc(240 x 100 / 100 x 0.85).
        {"<font size='100%'>A</font>", 204, 0},
        {"<font size='-10pix'>A</font>", 30, 0},
        {"<font size='-0.5%'>A</font>", 30, 0},
        {"<font size='0'>A</font>", 30, 0},
        {"<font size='500%'>A</font>", 30, 0},
        {"<font size='101pix'>A</font>", 30, 0},
        {"<font size='nan'>A</font>", 30, 0},
        {"<font size='40pix'><font size='-1pix'>A</font></font>", 40, 0},
        {"<border width='8'>A</border>", 30, 8},
        {"<border width='500'>A</border>", 30, 0},
        {"<border width='-1'>A</border>", 30, 0},
        {"<border width='3'><border width='9'>A</border></border>", 30, 3},
        // A word or a number with more after it would read as 0 or its digits: it is no number.
        {"<border width='3'><border width='x'>A</border></border>", 30, 3},
        {"<font size='40pix'><font size='12abc'>A</font></font>", 40, 0},
        {"<font size='40pix'><font size='big'>A</font></font>", 40, 0},
    };
    // One caption serves all rows, so each text must start from the caption's own size and edge
    // again. The row after the 204 pixels expects 30 and would show a value carried over.
    for (const auto &c : cases) {
        caption.SuperCaption(c.text, nullptr, true);
        EXPECT_EQ(DrawingTestAccess::PixelSize(caption), c.pixels) << c.text;
        EXPECT_EQ(caption.GetFont().GetFontBorderWidth(), c.edge) << c.text;
    }
}

TEST_F(DrawingTest, FitOverflowsShrinkTheFont) {
    Drawing &fit = Make();
    // Twenty characters on one line in 200 pixels have 10 pixels each, so the automatic size of 25
    // cannot fit and FIT reduces it.
    ASSERT_TRUE(
        Text(fit, "abcdefghijklmnopqrst", nullptr, qorv::E_DRAWING_TEXT_OVERTEXT_FIT, Pix(200)));
    EXPECT_EQ(DrawingTestAccess::PixelSize(fit), 8);
    // fitreturn: 200 x 480 pixels over 20 + 8 characters: sqrt(3428) = 58.5, above the
    // automatic 25: kept.
    Drawing &fitReturn = Make();
    ASSERT_TRUE(Text(fitReturn, "abcdefghijklmnopqrst", nullptr,
                     qorv::E_DRAWING_TEXT_OVERTEXT_FITRETURN, Pix(200)));
    // The computed size is an upper limit and never enlarges the font: the smaller of 58 and 25
    // holds.
    EXPECT_EQ(DrawingTestAccess::PixelSize(fitReturn), 25);
    // A box of no width: at least 1.
    Drawing &empty = Make();
    ASSERT_TRUE(Text(empty, "abc", nullptr, qorv::E_DRAWING_TEXT_OVERTEXT_FITRETURN, Pix(0)));
    // An area of 0 would give a font size of 0, so the result is held at 1.
    EXPECT_EQ(DrawingTestAccess::PixelSize(empty), 1);
}

TEST_F(DrawingTest, PlainTextOfAnyMarkup) {
    Drawing &d = Make();
    // A recognisable start value shows that a failed parse leaves the caller's string alone. The
    // callers can keep a previous text on failure.
    std::wstring plain = L"unchanged";
    EXPECT_FALSE(d.GetTextAnalyzedByXmlW(L"a < b", plain));
    EXPECT_EQ(plain, L"unchanged");
    // Null text is refused with false like broken markup, and the output again stays as it was.
    EXPECT_FALSE(d.GetTextAnalyzedByXmlW(nullptr, plain));
    EXPECT_TRUE(d.GetTextAnalyzedByXmlW(L"<b>bold</b> words", plain));
    EXPECT_EQ(plain, L"bold words");
    std::string narrow;
    EXPECT_TRUE(d.GetTextAnalyzedByXmlA("x<br/>y", narrow));
    // The narrow form follows the same rules: the break becomes a newline.
    EXPECT_EQ(narrow, "x\ny");
    // The text of the drawing is untouched.
    EXPECT_EQ(d.GetKindBits(), 0);
}

TEST_F(DrawingTest, ShiftJisAndUtf8TextsReadTheSame) {
    // "字幕" in each encoding.
    Drawing &sjis = Make(nullptr, qorv::E_TYPE_ENCODE_SJIS);
    Drawing &utf8 = Make(nullptr, qorv::E_TYPE_ENCODE_UTF8);
    // The first character stands inside the tag and the second after it, two bytes each here and
    // three in UTF-8. Markup has to be read after decoding, or the bytes of one character would be
    // counted as several.
    ASSERT_TRUE(Text(sjis, "<font r='1'>\x8e\x9a</font>\x96\x8b"));
    ASSERT_TRUE(Text(utf8, "<font r='1'>\xe5\xad\x97</font>\xe5\xb9\x95"));
    for (Drawing *d : {&sjis, &utf8}) {
        // Both encodings give the same two wide characters, U+5B57 and U+5E55, and so two runs.
        EXPECT_EQ(DrawingTestAccess::PlainText(*d), L"\x5b57\x5e55");
        ASSERT_EQ(DrawingTestAccess::Runs(*d).size(), 2u);
        EXPECT_EQ(DrawingTestAccess::Runs(*d)[0].color & 0xFF0000u, 0xFF0000u);
    }
    // The narrow getter converts back to the encoding the drawing was made with, so each drawing
    // returns the bytes it was given, without the tags.
    EXPECT_EQ(sjis.GetTextAnalyzedByXmlA(), "\x8e\x9a\x96\x8b");
    EXPECT_EQ(utf8.GetTextAnalyzedByXmlA(), "\xe5\xad\x97\xe5\xb9\x95");
}

// --- Title ---------------------------------------------------------------------------------------

TEST_F(DrawingTest, TitleBackgrounds) {
    const std::string image = stage_.folder().path() + "/sky.bmp";
    {
        // The block closes the stream, which writes out its buffer. Without it the title could
        // read a file that is still incomplete.
        std::ofstream out(image, std::ios::binary);
        out << qorvtest::MakeBmp(4, 2, [](int, int) { return 0x3060A0u; });
    }
    // Text has the bit 8 in every row. The colour bar adds 1 and an image adds 4, and both leave
    // the colour white and the alpha at -1. Colours are names in lower case or six hex digits of
    // either case, with or without "#". What fits neither, such as "Red", the four digits "ff00"
    // or an empty string, becomes plain white.
    const struct {
        std::string bg;
        int kindBits;
        unsigned colour;
        int alpha;
    } cases[] = {
        {"colorbar", 9, 0xFFFFFF, -1}, {"black", 8, 0x000000, 255},  {"white", 8, 0xFFFFFF, 255},
        {"gray", 8, 0x808080, 255},    {"red", 8, 0xFF0000, 255},    {"green", 8, 0x00FF00, 255},
        {"blue", 8, 0x0000FF, 255},    {"yellow", 8, 0xFFFF00, 255}, {"cyan", 8, 0x00FFFF, 255},
        {"magenta", 8, 0xFF00FF, 255}, {"ff0000", 8, 0xFF0000, 255}, {"#ff0000", 8, 0xFF0000, 255},
        {"#00Ff80", 8, 0x00FF80, 255}, {"Red", 8, 0xFFFFFF, 255},    {"ff00", 8, 0xFFFFFF, 255},
        {"", 8, 0xFFFFFF, 255},        {image, 12, 0xFFFFFF, -1},
    };
    for (const auto &c : cases) {
        // A new title for each row, so no kind bit or colour from the row before can remain.
        Drawing &title = Make();
        title.InitTitle();
        ASSERT_TRUE(title.TitleOn(c.bg.c_str(), "Title", true)) << c.bg;
        EXPECT_EQ(title.GetKindBits(), c.kindBits) << c.bg;
        EXPECT_EQ(title.GetColor(), c.colour) << c.bg;
        EXPECT_EQ(title.GetAlpha(), c.alpha) << c.bg;
        EXPECT_EQ(title.GetDisplay(), qorv::E_DRAWING_DISPLAY_SWITCH_ON);
        // The title has a fixed layer that the choice of background does not change.
        EXPECT_EQ(title.GetLayer(), 250000);
        title.TitleOff();
        EXPECT_EQ(title.GetDisplay(), qorv::E_DRAWING_DISPLAY_SWITCH_OFF);
    }
}

TEST_F(DrawingTest, SystemDrawingsAreFoundByNameAndAuthor) {
    Drawing &title = Make();
    title.InitTitle();
    Drawing &super = Make();
    super.InitSuper();
    Drawing &caption = Make();
    caption.InitSuperCaption();
    // An ordinary drawing that takes the name TITLE. It must not be mistaken for the title set up
    // by InitTitle, so a lookup by name alone would not do.
    Drawing &impostor = Make("TITLE");
    // The argument is a drawing to search from, not the one being looked for: the same drawing
    // leads to all three system drawings, and null finds nothing.
    EXPECT_EQ(Drawing::GetInstanceTitle(&impostor), &title);
    EXPECT_EQ(Drawing::GetInstanceSuper(&impostor), &super);
    EXPECT_EQ(Drawing::GetInstanceSuperCaption(&impostor), &caption);
    EXPECT_EQ(Drawing::GetInstanceTitle(nullptr), nullptr);
    // The system layers lie above 100000, where ordinary drawings end, so the super, the caption
    // and the title, in that order, cover whatever a script puts on the screen.
    EXPECT_EQ(super.GetLayer(), 150000);
    EXPECT_EQ(caption.GetLayer(), 200000);
    // Content keeps the system layers.
    super.SuperOn("super", Pct(10), Pct(10), true);
    caption.SuperCaption("caption", nullptr, true);
    EXPECT_EQ(super.GetLayer(), 150000);
    EXPECT_EQ(caption.GetLayer(), 200000);
    EXPECT_EQ(super.GetAlpha(), -1);
    // The caption's rectangle: 95% x 50% centred 20% below the middle.
    const ScreenXYWH r = caption.GetScreenRect();
    // The width is 95% of 640 = 608, which leaves 32 and so 16 on the left. The top is 240 + 96 -
    // 120 = 216: the middle, 20% of 480 further down, less half the height.
    EXPECT_EQ(r.x, 16);
    EXPECT_EQ(r.y, 216);
    EXPECT_EQ(r.w, 608);
    EXPECT_EQ(r.h, 240);
}

// --- Captions ------------------------------------------------------------------------------------

TEST_F(DrawingTest, CaptionStaysWhileTheVoiceSpeaksThenForItsDisplayTime) {
    Drawing &caption = Make();
    caption.InitSuperCaption();
    // The second value is the display time in seconds. The five measures after the null are font
    // size, x, y, height and width, with the height again before the width.
    caption.SetCaption(true, 2.0f, 0xFFFFFF, nullptr, Pct(0), Pct(0), Pct(-20), Pct(50), Pct(95),
                       false, 0, 0, true);
    // A voice that says it speaks until told otherwise.
    struct SpeakingVoice : qorv::Voice {
        SpeakingVoice() : qorv::Voice(qorv::QorvObjectArgument()) {}
        bool GetStatus() override { return speaking; }
        bool speaking = true;
    } voice;
    caption.SuperCaption("spoken line", &voice, true);
    int gone = -1;
    for (int frame = 1; frame <= 400 && gone < 0; ++frame) {
        // The flag drops before the frame's Animation call, so frame 180 is the first on which the
        // caption finds the voice silent.
        if (frame == 180) {
            voice.speaking = false;
        }
        caption.Animation();
        if (!caption.GetCaptionVisible()) {
            gone = frame;
        }
    }
    // The display time starts when the voice stops, not when the text appears: 180 + 2 x 60 = 300.
    // Counted from the text, the caption would be gone near frame 120.
    EXPECT_NEAR(gone, 300, 1);
    EXPECT_EQ(caption.GetShownText(), L"");
    // The next caption shows again.
    caption.SuperCaption("next", nullptr, true);
    EXPECT_TRUE(caption.GetCaptionVisible());
    EXPECT_EQ(caption.GetShownText(), L"next");
}

TEST_F(DrawingTest, CaptionWaitsWhileItsVoiceIsBeingMade) {
    Drawing &caption = Make();
    caption.InitSuperCaption();
    caption.SetCaption(true, 2.0f, 0xFFFFFF, nullptr, Pct(0), Pct(0), Pct(-20), Pct(50), Pct(95),
                       false, 0, 0, true);
    // Speaking from the talk on; heard only once its speech is made.
    struct MakingVoice : qorv::Voice {
        MakingVoice() : qorv::Voice(qorv::QorvObjectArgument()) {}
        bool GetStatus() override { return true; }
        bool IsPreparing() override { return preparing; }
        bool preparing = true;
    } voice;
    caption.SuperCaption("spoken line", &voice, true);
    for (int frame = 1; frame <= 90; ++frame) {
        caption.Animation();
        // The text is set but must stay hidden on every frame of the preparation, so that it does
        // not appear ahead of its sound.
        EXPECT_EQ(caption.GetShownText(), L"") << "frame " << frame;
    }
    voice.preparing = false;
    // The change is noticed in Animation, so the text appears with the next frame and not at the
    // moment the voice is ready.
    caption.Animation();
    EXPECT_EQ(caption.GetShownText(), L"spoken line");
    // A caption without a voice shows at once.
    caption.SuperCaption("next", nullptr, true);
    EXPECT_EQ(caption.GetShownText(), L"next");
}

TEST_F(DrawingTest, CaptionWithoutSetcaptionLeavesAfterOneSecond) {
    // No setcaption line: setcaption's default display time of one second, at 60 frames a
    // second, counted from the text (no voice is tied).
    Drawing &caption = Make();
    caption.InitSuperCaption();
    caption.SuperCaption("once", nullptr, true);
    int gone = -1;
    // gone stays -1 if the caption does not disappear within 1000 frames, and the check below then
    // fails instead of the loop running on.
    for (int frame = 1; frame <= 1000 && gone < 0; ++frame) {
        caption.Animation();
        if (!caption.GetCaptionVisible()) {
            gone = frame;
        }
    }
    EXPECT_NEAR(gone, 60, 1);
    EXPECT_EQ(caption.GetShownText(), L"");
}

TEST_F(DrawingTest, CaptionWithDisplayTimeMinusOneStays) {
    Drawing &caption = Make();
    caption.InitSuperCaption();
    caption.SetCaption(true, -1.0f, 0xFFFFFF, nullptr, Pct(0), Pct(0), Pct(-20), Pct(50), Pct(95),
                       false, 0, 0, true);
    caption.SuperCaption("forever", nullptr, true);
    // 1000 frames are more than 16 seconds, far beyond the default of one second. A time of -1
    // must be treated as "no end" and not as one that has already run out.
    for (int i = 0; i < 1000; ++i) {
        caption.Animation();
    }
    EXPECT_EQ(caption.GetShownText(), L"forever");
}

TEST_F(DrawingTest, CaptionOutClearsUntilTheNextText) {
    Drawing &caption = Make();
    caption.InitSuperCaption();
    caption.SuperCaption("first", nullptr, true);
    caption.CaptionOut();
    // CaptionOut hides the caption at once, without a frame in between, and setting the next text
    // brings it back without any further call.
    EXPECT_FALSE(caption.GetTextShown());
    EXPECT_EQ(caption.GetShownText(), L"");
    caption.SuperCaption("second", nullptr, true);
    EXPECT_TRUE(caption.GetTextShown());
    EXPECT_EQ(caption.GetShownText(), L"second");
}

TEST_F(DrawingTest, CaptionSwitchOffKeepsThePlainTextForSpeech) {
    Drawing &caption = Make();
    caption.InitSuperCaption();
    // The first argument switches captions off. The text is still parsed, and what is to be shown
    // is kept apart from the plain text that speech needs.
    caption.SetCaption(false, -1.0f, 0xFFFFFF, nullptr, Pct(0), Pct(0), Pct(-20), Pct(50), Pct(95),
                       false, 0, 0, true);
    caption.SuperCaption("<b>said</b> aloud", nullptr, true);
    EXPECT_EQ(caption.GetShownText(), L"");
    // Both getters return the text without its tags, so no markup is read aloud.
    EXPECT_EQ(caption.GetTextAnalyzedByXmlW(), L"said aloud");
    EXPECT_EQ(caption.GetTextAnalyzedByXmlA(), "said aloud");
}

TEST_F(DrawingTest, SetCaptionRestylesAShownCaption) {
    Drawing &caption = Make();
    caption.InitSuperCaption();
    // The tag leaves out r, which keeps the value of the white default. With g and b at 0 the
    // letters are red.
    caption.SuperCaption("<font g='0' b='0'>red</font>", nullptr, true);
    caption.SetCaption(true, 5.0f, 0x00FF00, nullptr, Pix(40), Pct(0), Pct(30), Pct(20), Pct(50),
                       true, 3, 0x0000FF, false);
    EXPECT_EQ(DrawingTestAccess::PixelSize(caption), 40);
    EXPECT_TRUE(caption.GetFont().GetFontBorder());
    EXPECT_EQ(caption.GetFont().GetFontBorderWidth(), 3u);
    // The border colour was given as 0x0000FF. The font stores it with a full alpha byte in front.
    EXPECT_EQ(caption.GetFont().GetFontBorderColor(), 0xFF0000FFu);
    EXPECT_EQ(caption.GetFont().GetFontColor(2), 255); // the new default colour, green
    // The text and its character colours stay.
    EXPECT_EQ(caption.GetShownText(), L"red");
    // The new default colour applies to letters without a colour of their own. These got theirs
    // from the markup, so they stay red although the font is now green.
    EXPECT_EQ(DrawingTestAccess::Runs(caption)[0].color, 0xFFFF0000u);
    // The new display time takes effect for the caption already on screen: 5 seconds x 60 frames,
    // with no frame run so far.
    EXPECT_FLOAT_EQ(DrawingTestAccess::RemainingTime(caption), 300.0f);
    // A percent font size is measured against the new height: 20% of 480.
    caption.SetCaption(true, 5.0f, 0x00FF00, nullptr, Pct(50), Pct(0), Pct(30), Pct(20), Pct(50),
                       false, 0, 0, false);
    EXPECT_EQ(DrawingTestAccess::PixelSize(caption), 40); // trunc(96 x 50 / 100 x 0.85)
}

TEST_F(DrawingTest, OpenBaseMakesAPlainBase) {
    Drawing &d = Make("d");
    // The text comes first so that OpenBase has something to remove: a base opened on a used
    // drawing must be plain again, or it could not serve as a parent.
    ASSERT_TRUE(Text(d, "text first"));
    d.OpenBase(Pct(0), Pct(0), qorv::E_DRAWING_REFMODE_CENTER, Pct(10), Pct(10), 7, 0x12345678,
               400);
    // Only the base bit is left, and the 8 of the text is gone.
    EXPECT_EQ(d.GetKindBits(), 2);
    // The top byte is dropped, as the colour has 24 bits and the alpha is a separate argument.
    // That argument is limited as well: 400 becomes 255, and the -5 further down becomes -1.
    EXPECT_EQ(d.GetColor(), 0x345678u);
    EXPECT_EQ(d.GetAlpha(), 255);
    EXPECT_EQ(d.GetLayer(), 72);
    // A base is opened hidden and needs a Display call before it can be seen.
    EXPECT_EQ(d.GetDisplay(), qorv::E_DRAWING_DISPLAY_SWITCH_OFF);
    d.OpenBase(Pct(0), Pct(0), qorv::E_DRAWING_REFMODE_CENTER, Pct(10), Pct(10), 7, 0, -5);
    EXPECT_EQ(d.GetAlpha(), -1);
    EXPECT_FALSE(d.Draw()); // off
}

} // namespace
