/*
 * Passes calls straight through to Drawing's static calculations, its methods and its fields, so
 * that tests can check layout, relationships and text without a public way in. Nothing is stored
 * or worked out here: a result is whatever Drawing returned or holds at that moment. The static
 * calculations need no drawing; the rest act on the one the test passes in.
 */
#pragma once
// The tests' view into a drawing's private operations. Not product API.
#include "scene/Drawing.h"

namespace qorv {

// Compiles only while Drawing grants this class access to its private members, and renaming one of
// them there breaks the matching method here.
class DrawingTestAccess {
public:
    static ScreenXYWH ScreenXYWHOf(E_DRAWING_REFMODE mode, const ValueWithUnit &x,
                                   const ValueWithUnit &y, const ValueWithUnit &width,
                                   const ValueWithUnit &height, std::int32_t baseX,
                                   std::int32_t baseY, std::int32_t baseWidth,
                                   std::int32_t baseHeight) {
        return Drawing::GetScreenXYWH(mode, x, y, width, height, baseX, baseY, baseWidth,
                                      baseHeight);
    }
    static ValueWithUnit Converted(const ValueWithUnit &value, FLOAT32 reference,
                                   E_DRAWING_PARAMETER_VALUE_UNIT unit) {
        return Drawing::GetValueConverted(value, reference, unit);
    }
    // The eight references go on to GetValueAspect as they are, so what it writes lands in the
    // caller's variables. Nothing here gives them a value first.
    static void Aspect(E_DRAWING_IMAGE_ASPECT aspect, E_DRAWING_IMAGE_ALIGN align, FLOAT32 iw,
                       FLOAT32 ih, std::int32_t &x, std::int32_t &y, std::int32_t &w,
                       std::int32_t &h, FLOAT32 &u1, FLOAT32 &v1, FLOAT32 &u2, FLOAT32 &v2) {
        Drawing::GetValueAspect(aspect, align, iw, ih, x, y, w, h, u1, v1, u2, v2);
    }
    static ScreenXYWH Base(const Drawing &drawing) { return drawing.GetBaseXYWH(); }
    static bool SetLayer(Drawing &drawing, std::int32_t n) { return drawing.SetLayer(n); }
    static bool SetParent(Drawing &drawing, Drawing *candidate) {
        return drawing.SetParent(candidate);
    }
    static E_DRAWING_RELATIONSHIP_WITH_ME RelationshipWithMe(const Drawing &drawing,
                                                             const Drawing *other) {
        return drawing.GetRelationshipWithMe(other);
    }
    static FLOAT32 RemainingTime(const Drawing &drawing) { return drawing.m_remainingTime; }
    static const std::vector<FontUnit> &Runs(const Drawing &drawing) {
        return drawing.m_font.GetFontUnits();
    }
    static std::int32_t PixelSize(const Drawing &drawing) { return drawing.m_font.GetPixelSize(); }
    static const CSTRING &FontFile(const Drawing &drawing) {
        return drawing.m_font.GetFontFilePath();
    }
    // A reference to the drawing's own field, not a copy: it shows later changes and must not be
    // used after the drawing is destroyed.
    static const WSTRING &SourceText(const Drawing &drawing) { return drawing.m_sourceText; }
    static const WSTRING &PlainText(const Drawing &drawing) { return drawing.m_plainTextW; }
    static const WSTRING &ShownTextField(const Drawing &drawing) { return drawing.m_shownText; }
    static const ValueWithUnit &TargetX(const Drawing &drawing) { return drawing.m_targetX; }
};

} // namespace qorv
