#pragma once
// The arithmetic of the skinned controls, kept apart from the windows: which state picture a
// button shows, how a slider lays out its track and thumb, and how thumb places and positions
// convert into each other.

namespace qorvpl {

//! The state pictures of a button image, stacked top to bottom.
enum E_BUTTON_STATE : int {
    BUTTON_NORMAL = 0,
    BUTTON_HOVER = 1,
    BUTTON_PRESSED = 2, //!< also a toggle that is on
    BUTTON_DISABLED = 3,
    BUTTON_FOCUSED = 4,
    BUTTON_STATE_COUNT = 5
};

//! What the button's state picture depends on.
struct ButtonLook {
    bool disabled = false;
    bool toggle = false; //!< a toggle button
    bool on = false;     //!< a toggle's state
    bool held = false;   //!< the left button is down on it
    bool hover = false;
    bool focus = false;
};

//! The state picture to draw.
E_BUTTON_STATE ChooseButtonState(const ButtonLook &look);

//! Height of one state picture of an image `imageHeight` high (integer division by 5).
int ButtonStateHeight(int imageHeight);

//! A rectangle as left, top, right, bottom.
struct SkinRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

//! Where a slider's parts go, in the parent's client coordinates.
struct SliderLayout {
    SkinRect rect;       //!< the slider window: track and thumb together
    int travelStart = 0; //!< the thumb's leftmost x
    int travelEnd = 0;   //!< the thumb's rightmost x
};

//! The layout of a track at (trackX, trackY) of the given size with a thumb at
//! (thumbX, thumbY).
SliderLayout LayOutSlider(int trackX, int trackY, int trackWidth, int trackHeight, int thumbX,
                          int thumbY, int thumbWidth, int thumbHeight);

//! The thumb's x for a pointer at `pointerX` in slider client coordinates: held within the
//! travel and centred on the pointer (`thumbEntryX` is the thumb's x in the skin).
int ThumbXForPointer(const SliderLayout &layout, int pointerX, int thumbWidth, int thumbEntryX);

//! The position 0-100 that a thumb at `thumbX` stands for; 0 when the travel is empty (a
//! track no wider than the thumb), where the proportion has no meaning.
int PositionOfThumb(const SliderLayout &layout, int thumbX);

//! The thumb's x for `position` between `minimum` and `maximum`.
int ThumbXForPosition(const SliderLayout &layout, int position, int minimum, int maximum);

} // namespace qorvpl
