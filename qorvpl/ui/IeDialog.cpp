/*
 * Shows an HTML text or a page by URL in a web view that a separately loaded library creates.
 * SetContent stores what to show and passes control to ShowContent, which can therefore run again
 * later without arguments. When the library yields no view, the dialog still opens with its title
 * and button. The button, Cancel and the window's close box all end in OnEnd.
 */
#include "qorvpl/ui/IeDialog.h"

#include <cstdio>

#include <wx/button.h>
#include <wx/webview.h>

#include "platform/DynamicLibrary.h"
#include "platform/ProgramFolder.h"
#include "frontend/core/MessageTable.h"

namespace qorvpl {

namespace {

// The web view's library (WebKitGTK and GStreamer behind it) is loaded by the first dialog that
// shows a page, never at start; only virtual calls reach the view from here.
const char kWebModule[] = "libqorvpl_web.so";
const char kBlankPage[] = "about:blank";

using NewWebView = wxWebView *(*)(wxWindow *parent);

NewWebView WebViewMaker() {
    // The static's initializer runs once per process, so a failed load is remembered too: later
    // dialogs get null without another attempt or message.
    static const NewWebView maker = []() -> NewWebView {
        namespace platform = qorv::platform;
        const std::string path = platform::ProgramFolder::EngineFolder() + "/" + kWebModule;
        void *module = platform::DynamicLibrary::Open(path);
        auto made = reinterpret_cast<NewWebView>(
            platform::DynamicLibrary::Symbol(module, "QorvplNewWebView"));
        if (made == nullptr)
            std::fprintf(stderr, "qorvpl: no web view: %s cannot be loaded\n", path.c_str());
        return made;
    }();
    return maker;
}

} // namespace

CIeDialog::CIeDialog(wxWindow *parent)
    : wxDialog(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(640, 480),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
    m_ok = new wxButton(this, wxID_OK, wxString(CMessageTable::GetInstance().Text(STR_IE_CLOSE)));
    if (NewWebView maker = WebViewMaker())
        m_browser = maker(this);
    Bind(wxEVT_SIZE, &CIeDialog::OnSize, this);
    Bind(wxEVT_BUTTON, &CIeDialog::OnEnd, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CIeDialog::OnEnd, this, wxID_CANCEL);
    // Closing the window is replayed as a Cancel button event, so a modal caller receives
    // wxID_CANCEL.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent &) {
        wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
        OnEnd(cancel);
    });
    PlaceChildren(GetClientSize());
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
    m_browser->LoadURL(kBlankPage);
    if (m_isUrl)
        m_browser->LoadURL(wxString(m_content));
    else
        m_browser->SetPage(wxString(m_content), wxEmptyString);
}

// A client area of 640 x 480 puts the button at (555, 445) and makes the view 620 x 420, which
// leaves 50 pixels below it for the button.
void CIeDialog::PlaceChildren(const wxSize &client) {
    if (m_ok)
        m_ok->Move(client.x - 85, client.y - 35);
    if (m_browser)
        m_browser->SetSize(10, 10, client.x - 20, client.y - 60);
}

void CIeDialog::OnSize(wxSizeEvent &event) {
    PlaceChildren(GetClientSize());
    event.Skip();
}

void CIeDialog::OnEnd(wxCommandEvent &event) {
    // A modeless dialog destroys itself here, so a pointer kept to it must not be used afterwards;
    // a modal one stays with its caller.
    if (IsModal())
        EndModal(event.GetId());
    else
        Destroy();
}

} // namespace qorvpl
