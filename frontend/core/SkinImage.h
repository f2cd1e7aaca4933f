#pragma once
// One element of a skin: where it sits, how big it is, what kind of button it is and which
// image files draw it.
#include <string>

namespace qorvpl {

struct SkinImage {
    int width = 0;  //!< from skin.def for sized entries, else set from the loaded image
    int height = 0;
    int x = 0;      //!< left edge in client coordinates of the window that holds the element
    int y = 0;      //!< top edge
    int kind = 0;   //!< 1 push button, 2 toggle button, 0 not given
    std::wstring image;  //!< the skin folder, "/" and the file name as skin.def gives it
    std::wstring image2; //!< the second image (the mode indicator only)
};

} // namespace qorvpl
