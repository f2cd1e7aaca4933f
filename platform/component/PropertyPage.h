#pragma once
// One page of a property frame.
#include "platform/component/Unknown.h"
#include <string>

namespace qorv {
namespace component {

//! A rectangle in pixels of a parent window.
struct Rect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

class PropertyPage : public Unknown {
public:
    static constexpr Guid IID =
        MakeGuid(0x2715601A, 0x12FE, 0x44BC, 0x8C, 0x57, 0xBE, 0x7C, 0xB6, 0xF8, 0x4E, 0x24);
    //! The page's tab caption and its preferred size.
    virtual int32_t GetPageInfo(std::wstring *caption, int32_t *width, int32_t *height) = 0;
    //! The objects whose properties the page edits (count 0 lets them go).
    virtual int32_t SetObjects(uint32_t count, Unknown **objects) = 0;
    //! Shows the page's contents in X11 window `parent` at `rect`.
    virtual int32_t Activate(unsigned long parent, const Rect &rect) = 0;
    virtual int32_t Deactivate() = 0;
    //! Writes the page's edits into the objects.
    virtual int32_t Apply() = 0;

protected:
    ~PropertyPage() = default;
};

} // namespace component
} // namespace qorv
