#pragma once
// Where the capture dialogs go: centred on the window that owns them, a window of any process
// given by its X11 id, or on the screen without one; the capturing panel beside the picture.
#include <cstdint>

#include <wx/gdicmn.h>

class wxWindow;

namespace qorvpl {

//! The X11 window of a realised wxWidgets window; 0 before it is realised.
std::uintptr_t X11WindowOf(wxWindow *window);

//! The screen rectangle of the X11 window `window`; false for 0 or a window that is gone.
bool ScreenRectOfWindow(std::uintptr_t window, wxRect &rect);

//! The top left corner of a window of `size` centred on `owner`, in whole pixels:
//! owner left + (owner width - width) / 2, and the same downwards.
wxPoint CentredOn(const wxRect &owner, const wxSize &size);

//! The rectangle to centre on: the owner's when it has one, else the screen's.
wxRect OwnerRectOrScreen(std::uintptr_t window);

//! The top left corner of a window of `size` that leaves `picture` free, kept on `screen`:
//! below the window `main` that holds the picture (centred under the picture), else at its
//! right, at its left or above it; where none of these fits, inside `main` below, right of,
//! left of or above the picture; where the screen has room for none, the place that covers
//! the least of the picture. Each 8 pixels off the edge it keeps clear of.
wxPoint BesidePicture(const wxRect &picture, const wxRect &main, const wxRect &screen,
                      const wxSize &size);

} // namespace qorvpl
