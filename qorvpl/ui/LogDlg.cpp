/*
 * Reads a Shift-JIS log file whole, converts it to UTF-8 and shows it in a read-only editor.
 * ShowFile decodes before it touches the window, so a failed read leaves the earlier text and
 * title in place.
 */
#include "qorvpl/ui/LogDlg.h"

#include <fstream>
#include <iterator>

#include <wx/sizer.h>

#include "platform/CodePage.h"
#include "qorvpl/ui/QorvEditor.h"
#include "platform/ReadOpen.h"

namespace qorvpl {

CLogDlg::CLogDlg(wxWindow *parent)
    : wxFrame(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(720, 420)) {
    m_editor = new CQorvEditor(this, wxID_ANY);
    m_editor->SetWrapMode(wxSTC_WRAP_WORD);
    m_editor->SetReadOnly(true);
    auto *sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_editor, 1, wxEXPAND);
    SetSizer(sizer);
}

bool CLogDlg::ReadDecoded(const std::wstring &path, std::string &utf8) {
    std::string narrow;
    qorv::platform::CodePage::FromWide(qorv::platform::CodePage::kUtf8, path.data(), path.size(),
                                       narrow);
    // Through the one open: a regular file only, never waited for.
    std::ifstream file;
    qorv::platform::OpenReadStream(file, narrow, std::ios::binary);
    if (!file)
        return false;
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    // Reaching the end of the file does not set bad(), so this catches real read errors; utf8 is
    // cleared only after it.
    if (file.bad())
        return false;
    utf8.clear();
    qorv::platform::CodePage::ToUtf8(qorv::platform::CodePage::kShiftJis, bytes.data(),
                                     bytes.size(), utf8);
    return true;
}

bool CLogDlg::ShowFile(const std::wstring &path) {
    std::string text;
    if (!ReadDecoded(path, text))
        return false;
    SetTitle(wxString(path));
    // A read-only control ignores SetText, so the lock is lifted for the change and set again
    // right after.
    m_editor->SetReadOnly(false);
    // The explicit length keeps a zero byte in the log from cutting the text short.
    m_editor->SetText(wxString::FromUTF8(text.data(), text.size()));
    m_editor->SetReadOnly(true);
    m_editor->EmptyUndoBuffer();
    m_editor->DocumentEnd();
    Show();
    Raise();
    return true;
}

} // namespace qorvpl
