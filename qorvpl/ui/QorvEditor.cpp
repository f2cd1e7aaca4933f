/*
 * Adds find and replace to the styled text control through one modeless dialog. The dialog's
 * events arrive in OnFindEvent, which turns its flags into direction and case and calls FindNext,
 * Replace or ReplaceAll. These share Search, which works from the current selection and leaves the
 * match selected, so each step continues from the previous one.
 */
#include "qorvpl/ui/QorvEditor.h"

#include "frontend/core/MessageBoxes.h"
#include "frontend/core/MessageTable.h"

namespace qorvpl {

CQorvEditor::CQorvEditor(wxWindow *parent, wxWindowID id)
    : wxStyledTextCtrl(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE),
      m_data(wxFR_DOWN) {
    SetCodePage(wxSTC_CP_UTF8);
    SetMarginWidth(1, 0);
    SetUseHorizontalScrollBar(true);
    UsePopUp(wxSTC_POPUP_NEVER);
    Bind(wxEVT_FIND, &CQorvEditor::OnFindEvent, this);
    Bind(wxEVT_FIND_NEXT, &CQorvEditor::OnFindEvent, this);
    Bind(wxEVT_FIND_REPLACE, &CQorvEditor::OnFindEvent, this);
    Bind(wxEVT_FIND_REPLACE_ALL, &CQorvEditor::OnFindEvent, this);
    Bind(wxEVT_FIND_CLOSE, &CQorvEditor::OnFindEvent, this);
}

CQorvEditor::~CQorvEditor() {
    if (m_dialog)
        m_dialog->Destroy();
}

void CQorvEditor::ShowFindDialog(bool replace) {
    // One dialog serves both purposes, so an open find dialog is raised even when the replace
    // dialog is asked for.
    if (m_dialog) {
        m_dialog->Raise();
        return;
    }
    // The dialog works on m_data through a pointer, so m_data must outlive it; the reset makes
    // each new dialog start with empty fields, searching down.
    m_data.SetFindString(wxEmptyString);
    m_data.SetReplaceString(wxEmptyString);
    m_data.SetFlags(wxFR_DOWN);
    const wxString title = CMessageTable::GetInstance().Text(replace ? STR_ED_REPLACE : STR_ED_FIND);
    m_dialog = new wxFindReplaceDialog(this, &m_data, title,
                                       wxFR_NOWHOLEWORD | (replace ? wxFR_REPLACEDIALOG : 0));
    // Closing the window ends the dialog as its own close button does.
    m_dialog->Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent &) { ForgetDialog(); });
    m_dialog->Show();
}

void CQorvEditor::ForgetDialog() {
    if (m_dialog)
        m_dialog->Destroy();
    // Null lets the next ShowFindDialog build a new dialog and keeps the destructor from
    // destroying this one again.
    m_dialog = nullptr;
    Show();
    SetFocus();
}

bool CQorvEditor::Search(const wxString &text, bool down, bool matchCase) {
    if (text.empty())
        return false;
    if (down) {
        // Starting at the selection's end skips the match just found: in "abab" with 0 to 2
        // selected, a search for "ab" finds 2 to 4.
        SetTargetStart(GetSelectionEnd());
        SetTargetEnd(GetLength());
    } else {
        // A target that runs backwards makes the control search towards the beginning.
        SetTargetStart(GetSelectionStart());
        SetTargetEnd(0);
    }
    SetSearchFlags(matchCase ? wxSTC_FIND_MATCHCASE : 0);
    const int found = SearchInTarget(text);
    if (found < 0)
        return false;
    SetSelection(GetTargetStart(), GetTargetEnd());
    EnsureCaretVisible();
    return true;
}

void CQorvEditor::NotFound(const wxString &text) {
    ShowInformationMessage(CMessageTable::GetInstance().Text(STR_INFO_FIND_WARD),
                           {text.ToStdWstring()});
}

bool CQorvEditor::FindNext(const wxString &text, bool down, bool matchCase) {
    if (Search(text, down, matchCase))
        return true;
    NotFound(text);
    return false;
}

bool CQorvEditor::Replace(const wxString &text, const wxString &replacement, bool down,
                          bool matchCase) {
    if (GetSelectionStart() != GetSelectionEnd() && GetSelectedText().IsSameAs(text, false))
        ReplaceSelection(replacement);
    return FindNext(text, down, matchCase);
}

int CQorvEditor::ReplaceAll(const wxString &text, const wxString &replacement, bool matchCase) {
    GotoPos(0);
    // This first search reports a missing text to the user and also sets the search flags that the
    // loop below relies on.
    if (!FindNext(text, true, matchCase))
        return 0;
    // Replace through the target alone: moving the selection and the view at every match
    // costs twenty times the replacing itself on long scripts.
    int count = 0;
    int from = GetSelectionStart();
    int end = from;
    for (;;) {
        SetTargetStart(from);
        // The length is read again on each pass because a replacement can change it.
        SetTargetEnd(GetLength());
        if (SearchInTarget(text) < 0)
            break;
        const int start = GetTargetStart();
        end = start + ReplaceTarget(replacement);
        // Going on behind the inserted text keeps the loop finite when the replacement contains
        // the search text: "a" by "aa" in "a-a" replaces at 0, resumes at 2, finds 3 and ends with
        // a count of 2.
        from = end;
        ++count;
    }
    // The caret ends up just behind the last replacement.
    SetSelection(end, end);
    EnsureCaretVisible();
    return count;
}

void CQorvEditor::OnFindEvent(wxFindDialogEvent &event) {
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_FIND_CLOSE) {
        ForgetDialog();
        return;
    }
    const int flags = event.GetFlags();
    const bool down = (flags & wxFR_DOWN) != 0;
    const bool matchCase = (flags & wxFR_MATCHCASE) != 0;
    if (type == wxEVT_FIND || type == wxEVT_FIND_NEXT)
        FindNext(event.GetFindString(), down, matchCase);
    else if (type == wxEVT_FIND_REPLACE)
        Replace(event.GetFindString(), event.GetReplaceString(), down, matchCase);
    else if (type == wxEVT_FIND_REPLACE_ALL)
        ReplaceAll(event.GetFindString(), event.GetReplaceString(), matchCase);
}

} // namespace qorvpl
