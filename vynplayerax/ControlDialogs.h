#pragma once
// ControlDialogs: the control's boxes on wxWidgets. A box with only an OK button is shown
// without waiting for it: a modal box would hold the host's own loop (its time limit, the
// closing of its window) inside the control until someone answered it. Such a box belongs to
// the control's window and goes with it. Every other dialog is the program's own.
#include <string>

#include <wx/weakref.h>
#include <wx/window.h>

#include "frontend/ui/WxDialogs.h"

namespace vynplayerax {

class ControlDialogs : public qorvpl::WxDialogs {
public:
    //! Boxes are children of `home` (the control's surface) while it lives.
    explicit ControlDialogs(wxWindow *home);

    //! An OK-only box is shown and answered OK at once; it closes on OK, Escape or its close
    //! button, or with the control. Other boxes are modal, as the program's.
    qorv::DialogAnswer MessageBox(const std::wstring &caption, const std::wstring &text,
                                  qorv::DialogButtons buttons, qorv::DialogIcon icon,
                                  qorv::DialogAnswer defaultButton) override;

private:
    wxWeakRef<wxWindow> m_home;
};

} // namespace vynplayerax
