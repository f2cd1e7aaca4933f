#pragma once
// CFilename: a one-line text label with its own background and text colours. The style's
// wxALIGN_LEFT, wxALIGN_CENTRE_HORIZONTAL or wxALIGN_RIGHT places the text across, and
// wxALIGN_CENTRE_VERTICAL centres it from top to bottom.
#include <wx/colour.h>
#include <wx/control.h>

namespace qorvpl {

class CFilename : public wxControl {
public:
    CFilename(wxWindow *parent, wxWindowID id, const wxPoint &pos = wxDefaultPosition,
              const wxSize &size = wxDefaultSize, long style = wxALIGN_LEFT);

    void SetColours(const wxColour &background, const wxColour &text);

    void SetLabel(const wxString &label) override;

    bool AcceptsFocus() const override { return false; }

private:
    void OnPaint(wxPaintEvent &event);

    wxColour m_background = *wxWHITE;
    wxColour m_text = *wxBLACK;
};

} // namespace qorvpl
