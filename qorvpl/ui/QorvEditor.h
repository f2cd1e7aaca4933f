#pragma once
// CQorvEditor: the script text control with its find and replace dialogs. Searches run inside
// the control (its positions are UTF-8 byte offsets), so they stay fast on long scripts.
#include <string>

#include <wx/fdrepdlg.h>
#include <wx/stc/stc.h>

namespace qorvpl {

class CQorvEditor : public wxStyledTextCtrl {
public:
    CQorvEditor(wxWindow *parent, wxWindowID id);
    ~CQorvEditor() override;

    //! Opens the find dialog, or the replace dialog with `replace`; an open one is raised.
    void ShowFindDialog(bool replace);
    //! The open find or replace dialog; null when none.
    wxFindReplaceDialog *FindDialog() const { return m_dialog; }

    //! Finds `text` from the end of the selection down, or from its start up, and selects the
    //! match; shows "%sが見つかりません。" and returns false when there is none.
    bool FindNext(const wxString &text, bool down, bool matchCase);
    //! Replaces a selection that equals `text` (case ignored) by `replacement`, then finds the
    //! next match; with nothing selected only finds.
    bool Replace(const wxString &text, const wxString &replacement, bool down, bool matchCase);
    // The control's own Replace (a range by a text) stays callable beside this one.
    using wxStyledTextCtrl::Replace;
    //! Replaces every match from the start of the text; returns how many were replaced.
    int ReplaceAll(const wxString &text, const wxString &replacement, bool matchCase);

private:
    //! The match of `text` from the selection onwards, selected; false when there is none.
    bool Search(const wxString &text, bool down, bool matchCase);
    void NotFound(const wxString &text);
    //! The dialog was closed: it goes, and the editor shows itself.
    void ForgetDialog();
    void OnFindEvent(wxFindDialogEvent &event);

    wxFindReplaceData m_data;
    wxFindReplaceDialog *m_dialog = nullptr;
};

} // namespace qorvpl
