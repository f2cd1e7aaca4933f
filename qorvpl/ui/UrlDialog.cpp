/*
 * Builds the URL box, filled from the history file, and decides when OK may close it. The OK
 * button and Enter in the edit field share one handler, which hands the text to the history. Only
 * an accepted text is kept for GetUrl and ends the modal loop; otherwise the dialog stays open for
 * another try.
 */
#include "qorvpl/ui/UrlDialog.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "frontend/core/MessageBoxes.h"
#include "frontend/core/MessageTable.h"

namespace qorvpl {

namespace {
constexpr int kComboWidth = 360;
}

CUrlDialog::CUrlDialog(wxWindow *parent, const std::string &historyPath)
    : wxDialog(parent, wxID_ANY, kBoxCaption), m_history(historyPath) {
    const CMessageTable &texts = CMessageTable::GetInstance();
    // Loaded before the combo box is built, which takes its rows from the entries; OnOk relies on
    // both having the same order.
    m_history.Load();
    wxArrayString entries;
    for (const std::wstring &url : m_history.Entries())
        entries.Add(url);

    auto *sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, texts.Text(STR_URL_OPEN_LB)), 0,
               wxLEFT | wxRIGHT | wxTOP, 12);
    // Without wxTE_PROCESS_ENTER the field would send no wxEVT_TEXT_ENTER for the binding below.
    m_combo = new wxComboBox(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                             wxSize(kComboWidth, -1), entries, wxCB_DROPDOWN | wxTE_PROCESS_ENTER);
    sizer->Add(m_combo, 0, wxALL | wxEXPAND, 12);
    auto *buttons = new wxBoxSizer(wxHORIZONTAL);
    auto *ok = new wxButton(this, wxID_OK, texts.Text(STR_BT_OK));
    buttons->Add(ok, 0, wxRIGHT, 8);
    buttons->Add(new wxButton(this, wxID_CANCEL, texts.Text(STR_BT_CANCEL)), 0);
    sizer->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(sizer);
    ok->SetDefault();
    Bind(wxEVT_BUTTON, &CUrlDialog::OnOk, this, wxID_OK);
    m_combo->Bind(wxEVT_TEXT_ENTER, &CUrlDialog::OnOk, this);
    m_combo->SetFocus();
    CentreOnParent();
}

void CUrlDialog::OnOk(wxCommandEvent &) {
    const std::wstring text = m_combo->GetValue().ToStdWstring();
    // An entry counts as picked only while the text is still exactly that entry.
    int picked = m_combo->GetSelection();
    // The range test comes first, so the lookup cannot run past the entries.
    if (picked != wxNOT_FOUND && (picked >= static_cast<int>(m_history.Entries().size()) ||
                                  m_history.Entries()[static_cast<std::size_t>(picked)] != text))
        picked = wxNOT_FOUND;
    switch (m_history.Accept(text, picked == wxNOT_FOUND ? -1 : picked)) {
    case UrlHistory::Result::NotAUrl:
        ShowErrorMessage(STR_ERR_URL);
        return;
    case UrlHistory::Result::CannotWrite:
        return; // the history cannot be kept: the dialog stays
    case UrlHistory::Result::Accepted:
        break;
    }
    // Stored before EndModal, so the caller finds it when ShowModal returns.
    m_url = text;
    EndModal(wxID_OK);
}

} // namespace qorvpl
