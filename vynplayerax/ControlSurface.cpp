/*
 * Fills the panel's client area with white and draws a black ellipse touching its four edges on
 * each paint event.
 */
#include "vynplayerax/ControlSurface.h"

#include <wx/dcclient.h>

namespace vynplayerax {

ControlSurface::ControlSurface(wxWindow *parent) : wxPanel(parent, wxID_ANY) {
    // With this style wxWidgets erases nothing beforehand, so OnDraw has to cover the whole client
    // area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &ControlSurface::OnDraw, this);
}

void ControlSurface::OnDraw(wxPaintEvent &) {
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetPen(*wxWHITE_PEN);
    dc.DrawRectangle(0, 0, size.GetWidth(), size.GetHeight());
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawEllipse(0, 0, size.GetWidth(), size.GetHeight());
}

} // namespace vynplayerax
