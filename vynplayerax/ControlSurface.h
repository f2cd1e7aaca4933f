#pragma once
// The control's own surface: white with the inscribed ellipse, seen only where the player
// window does not cover it.
#include <wx/panel.h>

namespace vynplayerax {

class ControlSurface : public wxPanel {
public:
    explicit ControlSurface(wxWindow *parent);

private:
    void OnDraw(wxPaintEvent &event);
};

} // namespace vynplayerax
