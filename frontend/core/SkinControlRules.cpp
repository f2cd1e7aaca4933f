/*
 * Picks button pictures and converts between pointer, thumb x and position without keeping state:
 * the SliderLayout built by LayOutSlider feeds the three thumb conversions.
 */
#include "frontend/core/SkinControlRules.h"

#include <algorithm>

namespace qorvpl {

// The first match wins, so a toggle that is on never shows hover or focus; while held it shows the
// normal picture, the look it has when off.
E_BUTTON_STATE ChooseButtonState(const ButtonLook &look) {
    if (look.disabled)
        return BUTTON_DISABLED;
    if (look.toggle && look.on)
        return look.held ? BUTTON_NORMAL : BUTTON_PRESSED;
    if (look.held)
        return BUTTON_PRESSED;
    if (look.hover)
        return BUTTON_HOVER;
    if (look.focus)
        return BUTTON_FOCUSED;
    return BUTTON_NORMAL;
}

int ButtonStateHeight(int imageHeight) { return imageHeight / BUTTON_STATE_COUNT; }

SliderLayout LayOutSlider(int trackX, int trackY, int trackWidth, int trackHeight, int thumbX,
                          int thumbY, int thumbWidth, int thumbHeight) {
    SliderLayout layout;
    layout.rect.left = trackX;
    layout.rect.top = std::min(trackY, thumbY);
    layout.rect.right = trackX + trackWidth;
    layout.rect.bottom = std::max(trackY + trackHeight, thumbY + thumbHeight);
    layout.travelStart = thumbX;
    layout.travelEnd = thumbX + trackWidth - thumbWidth;
    return layout;
}

int ThumbXForPointer(const SliderLayout &layout, int pointerX, int thumbWidth, int thumbEntryX) {
    const int half = thumbWidth / 2;
    if (pointerX < half)
        return layout.travelStart;
    if (pointerX > layout.rect.Width() - half)
        return layout.travelEnd;
    // Subtracting half centres the thumb: entry 10, thumb width 20 and pointer 50 give 50.
    return thumbEntryX + pointerX - half;
}

int PositionOfThumb(const SliderLayout &layout, int thumbX) {
    if (layout.travelEnd == layout.travelStart)
        return 0;
    // The cast drops the fraction, so a round trip can lose one: on a travel of 0 to 80, position
    // 33 gives x 26, which reads back as 32.
    return static_cast<int>(static_cast<float>(thumbX - layout.travelStart) /
                            static_cast<float>(layout.travelEnd - layout.travelStart) * 100);
}

int ThumbXForPosition(const SliderLayout &layout, int position, int minimum, int maximum) {
    if (maximum == minimum)
        return layout.travelStart;
    const float fraction =
        static_cast<float>(position - minimum) / static_cast<float>(maximum - minimum);
    return layout.travelStart +
           static_cast<int>(fraction * static_cast<float>(layout.travelEnd - layout.travelStart));
}

} // namespace qorvpl
