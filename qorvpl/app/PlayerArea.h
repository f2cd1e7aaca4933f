#pragma once
// CPlayerArea: the child window the engine renders in. It paints nothing itself (the
// engine's own X11 window covers it) and hands out its native X11 window.
#include <cstdint>

#include <wx/panel.h>

namespace qorvpl {

class CPlayerArea : public wxPanel {
public:
    CPlayerArea(wxWindow *parent, wxWindowID id);

    //! The X11 window of the area, realised and made a native window first (a window id
    //! taken earlier would not exist on the server); 0 when there is none.
    std::uintptr_t NativeWindow();
};

} // namespace qorvpl
