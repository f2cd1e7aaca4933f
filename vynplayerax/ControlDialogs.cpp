/*
 * Shows the control's message boxes. A request with buttons other than a lone OK goes to the base
 * class, whose answer is returned; an OK-only one becomes a modeless WarningBox, and the caller
 * gets Ok before anyone has read it. From then on the box looks after its own lifetime.
 */
#include "vynplayerax/ControlDialogs.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

namespace vynplayerax {

namespace {

wxArtID ArtOf(qorv::DialogIcon icon) {
    switch (icon) {
    case qorv::DialogIcon::Information:
        return wxART_INFORMATION;
    case qorv::DialogIcon::Warning:
        return wxART_WARNING;
    case qorv::DialogIcon::Error:
        return wxART_ERROR;
    case qorv::DialogIcon::Question:
        return wxART_QUESTION;
    case qorv::DialogIcon::Plain:
        // Plain leaves the switch for the empty art id, which makes WarningBox leave out the
        // picture.
        break;
    }
    return wxArtID();
}

// A box that nothing waits for: it destroys itself when it is answered or closed.
class WarningBox : public wxDialog {
public:
    WarningBox(wxWindow *parent, const std::wstring &caption, const std::wstring &text,
               qorv::DialogIcon icon)
        : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE) {
        auto *row = new wxBoxSizer(wxHORIZONTAL);
        const wxArtID art = ArtOf(icon);
        if (!art.empty())
            row->Add(new wxStaticBitmap(this, wxID_ANY,
                                        wxArtProvider::GetBitmap(art, wxART_MESSAGE_BOX)),
                     0, wxALL, 12);
        row->Add(new wxStaticText(this, wxID_ANY, text), 1, wxALL | wxALIGN_CENTER_VERTICAL, 12);
        auto *all = new wxBoxSizer(wxVERTICAL);
        all->Add(row, 1, wxEXPAND);
        all->Add(CreateSeparatedButtonSizer(wxOK), 0, wxEXPAND | wxALL, 8);
        SetSizerAndFit(all);
        // Escape now counts as a press of OK, so it ends in the handler below.
        SetEscapeId(wxID_OK);
        // wxDialog's own handling would only hide a modeless box, so both handlers destroy it.
        Bind(
            wxEVT_BUTTON, [this](wxCommandEvent &) { Destroy(); }, wxID_OK);
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent &) { Destroy(); });
        // Beside the control, as the program's boxes: never over the picture's middle, never
        // exactly over a box that still waits.
        qorvpl::PlaceOffThePicture(*this, parent);
    }
};

} // namespace

ControlDialogs::ControlDialogs(wxWindow *home) : m_home(home) {}

qorv::DialogAnswer ControlDialogs::MessageBox(const std::wstring &caption, const std::wstring &text,
                                              qorv::DialogButtons buttons, qorv::DialogIcon icon,
                                              qorv::DialogAnswer defaultButton) {
    if (buttons != qorv::DialogButtons::Ok)
        return WxDialogs::MessageBox(caption, text, buttons, icon, defaultButton);
    wxWindow *home = m_home.get();
    // The weak reference may still be set while the window is being torn down; the box then gets
    // no parent.
    if (home && home->IsBeingDeleted())
        home = nullptr;
    // Not deleted here: the box destroys itself, or its parent takes it along.
    auto *box = new WarningBox(home, caption, text, icon);
    box->Show();
    box->Raise();
    return qorv::DialogAnswer::Ok;
}

} // namespace vynplayerax
