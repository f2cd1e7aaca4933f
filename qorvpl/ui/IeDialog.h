#pragma once
// CIeDialog: HTML content in a web view: an HTML text (a plug-in's description) or a page by
// URL (a plug-in's help). Run modally, or kept by the main window and shown modeless; OK and
// Cancel end it either way.
#include <string>

#include <wx/dialog.h>

class wxButton;
class wxWebView;

namespace qorvpl {

class CIeDialog : public wxDialog {
public:
    explicit CIeDialog(wxWindow *parent);

    //! What the dialog shows: `isUrl` 0 for an HTML text, else a URL.
    void SetContent(const std::wstring &title, int isUrl, const std::wstring &content);
    //! Shows the stored content again and sets the title (for a dialog already open).
    void ShowContent();

    //! The web view; null when none could be made.
    wxWebView *Browser() const { return m_browser; }
    wxButton *CloseButton() const { return m_ok; }
    const std::wstring &Content() const { return m_content; }
    int IsUrl() const { return m_isUrl; }

private:
    void OnSize(wxSizeEvent &event);
    void OnEnd(wxCommandEvent &event);
    void PlaceChildren(const wxSize &client);

    wxWebView *m_browser = nullptr;
    wxButton *m_ok = nullptr;
    int m_isUrl = 0;
    std::wstring m_content;
    std::wstring m_title;
};

} // namespace qorvpl
