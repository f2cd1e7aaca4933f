#include "frontend/ui/CapturingDlg.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/sizer.h>

#include "frontend/ui/OwnerPlacement.h"

namespace qorvpl {

namespace {

const int kSave = 1;
const int kCancel = 2;
const unsigned char kAlpha = 192;
const int kButtonWidth = 190; // pixels: room for the longest label

} // namespace

CapturingDlg::CapturingDlg(wxWindow *owner)
    : wxDialog(owner, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSTAY_ON_TOP | wxFRAME_TOOL_WINDOW) {
    wxBoxSizer *row = new wxBoxSizer(wxHORIZONTAL);
    wxButton *save =
        new wxButton(this, kSave, wxString(), wxDefaultPosition, wxSize(kButtonWidth, -1));
    save->SetDefault();
    row->Add(save, 0, wxALL, 8);
    row->Add(new wxButton(this, kCancel, wxString(), wxDefaultPosition, wxSize(kButtonWidth, -1)),
             0, wxTOP | wxBOTTOM | wxRIGHT, 8);
    SetSizer(row);
    SetEscapeId(kCancel);
    Bind(wxEVT_BUTTON, &CapturingDlg::OnButton, this);
    Bind(wxEVT_CLOSE_WINDOW, &CapturingDlg::OnClose, this);
}

void CapturingDlg::ShowFor(const qorv::CapturingTexts &texts, std::uintptr_t owner,
                           std::function<void(int)> onChoice) {
    m_onChoice = std::move(onChoice);
    SetTitle(texts.caption);
    FindWindow(kSave)->SetLabel(texts.saveText);
    FindWindow(kCancel)->SetLabel(texts.cancelText);
    // Both buttons as wide as the longer label needs.
    int width = kButtonWidth;
    for (int id : {kSave, kCancel}) {
        wxWindow *button = FindWindow(id);
        button->SetMinSize(wxDefaultSize);
        button->InvalidateBestSize();
        width = std::max(width, button->GetBestSize().x);
    }
    for (int id : {kSave, kCancel})
        FindWindow(id)->SetMinSize(wxSize(width, -1));
    Fit();
    Move(CentredOn(OwnerRectOrScreen(owner), GetSize()));
    Show();
    Raise();
    // Without a compositor the panel stays opaque.
    if (CanSetTransparent())
        SetTransparent(kAlpha);
}

void CapturingDlg::OnButton(wxCommandEvent &event) {
    Choose(event.GetId() == kSave ? kSave : kCancel);
}

void CapturingDlg::OnClose(wxCloseEvent &event) {
    if (event.CanVeto())
        event.Veto();
    Choose(kCancel);
}

void CapturingDlg::Choose(int choice) {
    // A copy: the receiver may hide or close this panel.
    const std::function<void(int)> receiver = m_onChoice;
    if (receiver)
        receiver(choice);
}

} // namespace qorvpl
