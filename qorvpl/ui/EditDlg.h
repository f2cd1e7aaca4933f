#pragma once
// CEditDlg: the caption-less script editor docked to the right of the main window. It holds
// the script text control, the buttons that switch the script kind, open the filter selection
// and show the plug-in help, the file-name label and the mode indicator, all placed by the
// skin. It is resized from its lower-right corner and moved by dragging anywhere else, and the
// owner's docked window follows it.
#include <string>

#include <wx/arrstr.h>
#include <wx/defs.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include "qorvpl/core/SkinTable.h"

namespace qorvpl {

class CFilename;
class CMode;
class CQorvButton;
class CQorvEditor;
class EditorOwner;

//! Ids of the editor's controls and context-menu items.
enum E_EDIT_ID : int {
    ID_EDIT_TEXT = 1009,
    ID_EDIT_KIND = 1012,
    ID_EDIT_MODE = 1026,
    ID_EDIT_FILTER = 1028,
    ID_EDIT_FILE_NAME = 1030,
    ID_EDIT_HELP = 1135,
    // The context menu: the toolkit's stock ids (menu ids must stay below 0x7fff).
    ID_EDIT_UNDO = wxID_UNDO,
    ID_EDIT_REDO = wxID_REDO,
    ID_EDIT_CUT = wxID_CUT,
    ID_EDIT_COPY = wxID_COPY,
    ID_EDIT_PASTE = wxID_PASTE,
    ID_EDIT_FIND = wxID_FIND,
    ID_EDIT_REPLACE = wxID_REPLACE,
    ID_EDIT_PLAY = 1806,
};

class CEditDlg : public wxFrame {
public:
    //! The editor of `owner`, whose docked window (when any) becomes the parent frame.
    explicit CEditDlg(EditorOwner &owner);

    //! Sizes the editor and places its parts from the skin, loads the buttons' and the mode
    //! indicator's images, then Reset. Throws Exception "It failed in loading [%s]." for an
    //! image that cannot be read.
    void ApplySkin(SkinTable &skin);
    //! Empties the text, its undo history and the saved text, back to a FIL script, with an
    //! empty file name and every button enabled.
    void Reset();
    //! Puts `text` in the editor with an empty undo history, unmodified, the caret at the start;
    //! it is also held as the saved text (with `loaded`, the editor counts as loaded).
    void SetScript(const std::wstring &text, bool loaded);
    //! SetScript with UTF-8 text, which the control takes as it is; the text is kept (moved) as
    //! the held text, so that a long file is not copied again.
    void SetScriptUtf8(std::string text, bool loaded);
    //! The text, and in `kind` the script kind: 0 FIL script, 1 a script of the language. An
    //! unmodified text is the one already held, not read back out of the editor.
    std::wstring GetScript(int &kind) const;
    //! The current text becomes the saved text; the editor is unmodified.
    void MarkSaved();
    //! True when the text changed since the last load or save.
    bool IsModified() const;
    void SetFileName(const std::wstring &text);
    //! The editor's font (a face fontconfig resolves, with the IPA fonts for Japanese), without
    //! changing the modified state.
    void SetEditorFont(const std::wstring &face, int pointSize);
    //! Breaks long lines at the window edge or not; the text stays and the caret goes to the
    //! start.
    void SetWordWrap(bool wrap);
    bool GetWordWrap() const { return m_wordWrap; }
    //! Writes the plug-in name into the script's directive lines; the text becomes modified.
    void SetFilterName(const std::wstring &name);
    //! The plug-in named by the first line ("defaultFil" when it names none); false when its
    //! directive lacks the closing double quote.
    bool GetFirstFilterName(std::wstring &name) const;
    //! Asks the owner to play from the line of the selection's start to that of its end (-1
    //! with nothing selected; the line before when the selection ends with a line break).
    void PlayFromCursor();

    //! Toggles the script kind, as the kind button does.
    void ToggleScriptKind();
    int ScriptKind() const { return m_kind; }
    //! The context menu as it would open now (the caller owns it).
    wxMenu *BuildContextMenu() const;
    //! Ctrl+S: asks whether to save and saves through the owner on Yes.
    void AskToSave();
    //! Files dropped on the editor: the owner opens the first.
    bool OnFilesDropped(const wxArrayString &files);

    CQorvEditor *Editor() const { return m_editor; }
    CQorvButton *KindButton() const { return m_kindButton; }
    CQorvButton *FilterButton() const { return m_filterButton; }
    CQorvButton *HelpButton() const { return m_helpButton; }
    CFilename *FileNameLabel() const { return m_fileName; }
    CMode *ModeIndicator() const { return m_mode; }

private:
    void OnPaint(wxPaintEvent &event);
    void OnLeftDown(wxMouseEvent &event);
    void OnMotion(wxMouseEvent &event);
    void OnLeftUp(wxMouseEvent &event);
    void OnCaptureLost(wxMouseCaptureLostEvent &event);
    void OnMove(wxMoveEvent &event);
    void OnCharHook(wxKeyEvent &event);
    void OnEditorKey(wxKeyEvent &event);
    void OnEditorRightDown(wxMouseEvent &event);
    void OnMenu(wxCommandEvent &event);
    void OnButton(wxCommandEvent &event);
    //! Grows the text area by (dx, dy) as the lower-right corner drag asks, within its limits.
    void ResizeBy(int dx, int dy);
    //! Moves the owner's docked window to the editor's left.
    void DockOwner();

    EditorOwner &m_owner;
    wxWindow *m_surface = nullptr;
    CQorvEditor *m_editor = nullptr;
    CQorvButton *m_kindButton = nullptr;
    CQorvButton *m_filterButton = nullptr;
    CQorvButton *m_helpButton = nullptr;
    CFilename *m_fileName = nullptr;
    CMode *m_mode = nullptr;
    int m_ownerWidth = 0; // the main window's width in the skin
    bool m_loaded = false;
    bool m_wordWrap = false;
    std::string m_heldText; // the saved text, UTF-8: the editor's text at its save point
    int m_kind = 0;
    bool m_resizing = false;
    bool m_moving = false;
    wxPoint m_dragStart; // screen position of the pointer at the last step
    wxPoint m_windowStart;
};

} // namespace qorvpl
