/*
 * Draws a single-line label by hand: the setters store new colours or text and ask for a repaint,
 * and the paint handler fills the background and then places the text by the window style.
 */
#include "qorvpl/ui/Filename.h"

#include <wx/dcclient.h>

namespace qorvpl {

CFilename::CFilename(wxWindow *parent, wxWindowID id, const wxPoint &pos, const wxSize &size,
                     long style) {
    // wxWidgets wants this style set before the window exists, hence the two-step creation;
    // OnPaint fills the whole client area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, id, pos, size, style | wxBORDER_NONE);
    Bind(wxEVT_PAINT, &CFilename::OnPaint, this);
}

void CFilename::SetColours(const wxColour &background, const wxColour &text) {
    m_background = background;
    m_text = text;
    Refresh(false);
}

void CFilename::SetLabel(const wxString &label) {
    wxControl::SetLabel(label);
    Refresh(false);
}

void CFilename::OnPaint(wxPaintEvent &) {
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBrush(wxBrush(m_background));
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(0, 0, size.x, size.y);
    wxString text = GetLabel();
    text.Replace(wxT("\n"), wxT(" "));
    if (text.empty())
        return;
    dc.SetFont(GetFont());
    dc.SetTextForeground(m_text);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const wxSize extent = dc.GetTextExtent(text);
    const long style = GetWindowStyleFlag();
    int x = 0;
    // A text wider than the label gets a negative x: with width 100 and extent 140, right
    // alignment gives -40 and centring -20.
    if (style & wxALIGN_RIGHT)
        x = size.x - extent.x;
    else if (style & wxALIGN_CENTRE_HORIZONTAL)
        x = (size.x - extent.x) / 2;
    const int y = (style & wxALIGN_CENTRE_VERTICAL) ? (size.y - extent.y) / 2 : 0;
    dc.SetClippingRegion(0, 0, size.x, size.y);
    dc.DrawText(text, x, y);
}

} // namespace qorvpl
