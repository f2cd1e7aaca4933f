/*
 * Paints a skin button from a vertical strip of state pictures and turns mouse input into
 * wxEVT_BUTTON. The handlers record pressed, hover, focus and on flags and ask for a repaint;
 * CurrentState passes these flags to ChooseButtonState, and PaintOn cuts the matching picture out
 * of the strip. The mouse is captured from press to release, so a release outside the button still
 * arrives and ends the press without a click.
 */
#include "frontend/ui/QorvButton.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>
#include <wx/tooltip.h>

namespace qorvpl {

CQorvButton::CQorvButton(wxWindow *parent, wxWindowID id, const wxPoint &pos,
                         const wxSize &size)
    : SkinWindow(parent, id, pos, size, wxWANTS_CHARS) {
    Bind(wxEVT_LEFT_DOWN, &CQorvButton::OnLeftDown, this);
    // The second press of a fast pair arrives as a double click; treating it as a press makes both
    // count.
    Bind(wxEVT_LEFT_DCLICK, &CQorvButton::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CQorvButton::OnLeftUp, this);
    Bind(wxEVT_ENTER_WINDOW, &CQorvButton::OnEnter, this);
    // Motion also sets the hover flag, for a pointer that is already inside without an enter
    // event.
    Bind(wxEVT_MOTION, &CQorvButton::OnEnter, this);
    Bind(wxEVT_LEAVE_WINDOW, &CQorvButton::OnLeave, this);
    Bind(wxEVT_SET_FOCUS, &CQorvButton::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &CQorvButton::OnFocus, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CQorvButton::OnCaptureLost, this);
}

bool CQorvButton::LoadSkinImage(const std::wstring &path) {
    wxImage image;
    if (!LoadSkinPicture(path, image))
        return false;
    return SetSkinImage(image);
}

bool CQorvButton::SetSkinImage(const wxImage &image) {
    if (!image.IsOk())
        return false;
    m_image = image;
    m_stateHeight = ButtonStateHeight(image.GetHeight());
    SetSize(image.GetWidth(), m_stateHeight);
    Refresh(false);
    return true;
}

void CQorvButton::SetToolTipText(const std::wstring &text) {
    if (text.empty())
        return;
    SetToolTip(wxString(text));
}

void CQorvButton::SetOn(bool on) {
    m_on = on;
    Refresh(false);
}

bool CQorvButton::Enable(bool enable) {
    const bool changed = SkinWindow::Enable(enable);
    Refresh(false);
    return changed;
}

E_BUTTON_STATE CQorvButton::CurrentState() const {
    ButtonLook look;
    // Only the button's own flag counts; a disabled parent alone does not give the disabled look.
    look.disabled = !IsThisEnabled();
    look.toggle = m_toggle;
    look.on = m_on;
    look.held = m_pressed;
    look.hover = m_hover;
    look.focus = m_focus;
    return ChooseButtonState(look);
}

void CQorvButton::PaintOn(wxImage &canvas) {
    const E_BUTTON_STATE state = CurrentState();
    if (m_image.IsOk() && m_stateHeight > 0) {
        // The state's number picks the slice: state 2 of 20 pixel high pictures starts at row 40.
        const wxImage picture =
            m_image.GetSubImage(wxRect(0, state * m_stateHeight, m_image.GetWidth(),
                                       m_stateHeight));
        canvas.Paste(picture, 0, 0);
    }
    const wxString label = GetLabel();
    if (label.empty())
        return;
    wxBitmap bitmap(canvas, 24);
    {
        // The inner scope ends the DC, which must let go of the bitmap before ConvertToImage reads
        // it.
        wxMemoryDC dc(bitmap);
        dc.SetFont(GetFont());
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.SetTextForeground(state == BUTTON_DISABLED
                                 ? wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT)
                                 : GetForegroundColour());
        const wxSize extent = dc.GetTextExtent(label);
        const int shift = m_pressed ? 1 : 0;
        dc.DrawText(label, (canvas.GetWidth() - extent.x) / 2 + shift,
                    (canvas.GetHeight() - extent.y) / 2 + shift);
    }
    canvas = bitmap.ConvertToImage();
}

void CQorvButton::OnLeftDown(wxMouseEvent &) {
    m_pressed = true;
    if (!HasCapture())
        CaptureMouse();
    SetFocus();
    Refresh(false);
}

void CQorvButton::OnLeftUp(wxMouseEvent &event) {
    if (HasCapture())
        ReleaseMouse();
    // A click needs both the press and the release on the button.
    const bool click = m_pressed && wxRect(GetClientSize()).Contains(event.GetPosition());
    m_pressed = false;
    if (click && m_toggle)
        m_on = !m_on;
    Refresh(false);
    if (click) {
        // Sent after the flip, so GetInt holds the new on state: 1 or 0.
        wxCommandEvent clicked(wxEVT_BUTTON, GetId());
        clicked.SetEventObject(this);
        clicked.SetInt(m_on ? 1 : 0);
        ProcessWindowEvent(clicked);
    }
}

void CQorvButton::OnEnter(wxMouseEvent &event) {
    if (!m_hover && wxRect(GetClientSize()).Contains(event.GetPosition())) {
        m_hover = true;
        Refresh(false);
    }
    event.Skip();
}

void CQorvButton::OnLeave(wxMouseEvent &event) {
    m_hover = false;
    Refresh(false);
    event.Skip();
}

void CQorvButton::OnFocus(wxFocusEvent &event) {
    m_focus = event.GetEventType() == wxEVT_SET_FOCUS;
    Refresh(false);
    event.Skip();
}

// The capture is already gone, so nothing is released; the press ends without a click.
void CQorvButton::OnCaptureLost(wxMouseCaptureLostEvent &) {
    m_pressed = false;
    Refresh(false);
}

} // namespace qorvpl
