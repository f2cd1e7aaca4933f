#include "qorvpl/ui/IeDialog.h"

#include <wx/button.h>
#include <wx/webview.h>

#include "qorvpl/core/MessageTable.h"

namespace qorvpl {

CIeDialog::CIeDialog(wxWindow *parent)
    : wxDialog(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(640, 480),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    m_ok = new wxButton(this, wxID_OK, wxString(CMessageTable::GetInstance().Text(STR_IE_CLOSE)));
    if (wxWebView::IsBackendAvailable(wxWebViewBackendDefault))
        m_browser = wxWebView::New(this, wxID_ANY, wxWebViewDefaultURLStr, wxPoint(10, 10),
                                   wxSize(100, 100));
    Bind(wxEVT_SIZE, &CIeDialog::OnSize, this);
    Bind(wxEVT_BUTTON, &CIeDialog::OnEnd, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CIeDialog::OnEnd, this, wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent &) {
        wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
        OnEnd(cancel);
    });
    Layout(GetClientSize());
    CentreOnScreen();
}

void CIeDialog::SetContent(const std::wstring &title, int isUrl, const std::wstring &content) {
    m_title = title;
    m_isUrl = isUrl;
    m_content = content;
    ShowContent();
}

void CIeDialog::ShowContent() {
    SetTitle(wxString(m_title));
    if (!m_browser)
        return;
    m_browser->LoadURL(wxWebViewDefaultURLStr);
    if (m_isUrl)
        m_browser->LoadURL(wxString(m_content));
    else
        m_browser->SetPage(wxString(m_content), wxEmptyString);
}

void CIeDialog::Layout(const wxSize &client) {
    if (m_ok)
        m_ok->Move(client.x - 85, client.y - 35);
    if (m_browser)
        m_browser->SetSize(10, 10, client.x - 20, client.y - 60);
}

void CIeDialog::OnSize(wxSizeEvent &event) {
    Layout(GetClientSize());
    event.Skip();
}

void CIeDialog::OnEnd(wxCommandEvent &event) {
    if (IsModal())
        EndModal(event.GetId());
    else
        Destroy();
}

} // namespace qorvpl
