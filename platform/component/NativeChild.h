#pragma once
// A toolkit window placed inside a foreign X11 window at a rectangle: the control's window in its
// host. The container is a native X11 window, so its children are drawn and shown. A close
// message to it is ignored, and the host's window may be destroyed first (WindowLoss).
#include "platform/component/PropertyPage.h"

class wxNativeContainerWindow;
class wxWindow;

namespace qorv {
namespace component {

class NativeChild {
public:
    NativeChild() = default;
    ~NativeChild();
    NativeChild(const NativeChild &) = delete;
    NativeChild &operator=(const NativeChild &) = delete;

    //! Wraps X11 window `parent` and makes the container at `rect`; false when the window is
    //! unknown. Requires ModuleToolkit::Ensure.
    bool Create(unsigned long parent, const Rect &rect);
    //! The window to put the control's contents in (null before Create).
    wxWindow *Container() const;
    //! Moves and sizes the container; sizes are clamped to 1..8192 (X refuses 0 and large ones).
    void Move(const Rect &rect);
    //! The container's own X11 window id (0 before Create).
    unsigned long XWindow() const;
    void Destroy();

private:
    wxNativeContainerWindow *container_ = nullptr;
    unsigned long watched_ = 0;    //!< the container's X11 window, watched for its loss
    void *closeDropped_ = nullptr; //!< the container's GdkWindow, whose close messages drop
};

} // namespace component
} // namespace qorv
