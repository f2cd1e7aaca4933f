#pragma once
// CUrlDialog: the modal dialog of Open URL: an editable list in which the user types a URL or
// picks one of the last ten (urllog.dat), with OK and Cancel.
#include <string>

#include <wx/dialog.h>

#include "qorvpl/core/UrlHistory.h"

class wxComboBox;

namespace qorvpl {

class CUrlDialog : public wxDialog {
public:
    //! `historyPath`: the history file (urllog.dat).
    CUrlDialog(wxWindow *parent, const std::string &historyPath);

    //! The URL chosen with OK; empty until then.
    const std::wstring &GetUrl() const { return m_url; }

private:
    void OnOk(wxCommandEvent &event);

    wxComboBox *m_combo = nullptr;
    UrlHistory m_history;
    std::wstring m_url;
};

} // namespace qorvpl
