/*
 * Runs a borderless script editor window that sits to the right of its owner's window and drags it
 * along. A white surface fills the frame, paints the border and grip, and turns mouse drags into
 * moves or resizes; the editor, buttons and file name are its children. Script text enters through
 * SetScript or SetScriptUtf8 and leaves through GetScript, which relies on m_heldText matching the
 * editor at its last save point. Saving, playing, filter choice and help go to the EditorOwner.
 * ApplySkin places the parts and creates the mode display, so code that may run earlier checks
 * m_mode for null.
 */
#include "qorvpl/ui/EditDlg.h"

#include <string>
#include <utility>

#include <wx/dcclient.h>
#include <wx/dnd.h>
#include <wx/font.h>

#include "QorvDialogs.h"
#include "platform/CodePage.h"
#include "frontend/core/Exception.h"
#include "qorvpl/core/FilterDirective.h"
#include "frontend/core/MessageBoxes.h"
#include "frontend/core/MessageTable.h"
#include "qorvpl/ui/EditorOwner.h"
#include "qorvpl/ui/Filename.h"
#include "qorvpl/ui/Mode.h"
#include "frontend/ui/QorvButton.h"
#include "qorvpl/ui/QorvEditor.h"
#include "frontend/ui/SkinWindow.h"

namespace qorvpl {

namespace {

const wchar_t *const kSource = L"EditDlg";
// The corner square that starts a resize, and the smallest text area a resize leaves.
constexpr int kGripSize = 20;
// A resize must leave the text area larger than these values, not equal to them.
constexpr int kNarrowest = 22;
constexpr int kLowest = 21;
constexpr int kFileNameHeight = 20;

// Returns a reference to one shared string that the next call overwrites. Each result must be used
// or copied before another text is asked for, as the menu code does by handling one entry per
// statement.
const wxString &Text(E_MESSAGE_KEY key) {
    static wxString text;
    text = CMessageTable::GetInstance().Text(key);
    return text;
}

// Passes dropped files on to the dialog. It holds a plain reference, so the dialog has to outlive
// it; it does, because the target belongs to the dialog's own editor.
class EditorDropTarget : public wxFileDropTarget {
public:
    explicit EditorDropTarget(CEditDlg &dialog) : m_dialog(dialog) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString &files) override {
        return m_dialog.OnFilesDropped(files);
    }

private:
    CEditDlg &m_dialog;
};

} // namespace

// The float-on-parent style needs a parent, so it is added only when the owner has a window to
// dock to.
CEditDlg::CEditDlg(EditorOwner &owner)
    : wxFrame(owner.DockedWindow(), wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(300, 400),
              wxBORDER_NONE | wxFRAME_NO_TASKBAR |
                  (owner.DockedWindow() ? wxFRAME_FLOAT_ON_PARENT : 0)),
      m_owner(owner) {
    m_surface = new wxWindow(this, wxID_ANY, wxPoint(0, 0), GetClientSize(), wxBORDER_NONE);
    // With this style the system does not erase the background, so OnPaint has to cover the whole
    // surface.
    m_surface->SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_surface->SetBackgroundColour(*wxWHITE);
    m_editor = new CQorvEditor(m_surface, ID_EDIT_TEXT);
    m_kindButton = new CQorvButton(m_surface, ID_EDIT_KIND);
    m_filterButton = new CQorvButton(m_surface, ID_EDIT_FILTER);
    m_helpButton = new CQorvButton(m_surface, ID_EDIT_HELP);
    m_fileName = new CFilename(m_surface, ID_EDIT_FILE_NAME, wxDefaultPosition,
                               wxSize(100, kFileNameHeight), wxALIGN_LEFT | wxALIGN_CENTRE_VERTICAL);
    m_fileName->SetColours(wxColour(255, 255, 255), wxColour(0, 0, 0));
    // The editor takes ownership of the drop target and deletes it.
    m_editor->SetDropTarget(new EditorDropTarget(*this));

    m_surface->Bind(wxEVT_PAINT, &CEditDlg::OnPaint, this);
    m_surface->Bind(wxEVT_LEFT_DOWN, &CEditDlg::OnLeftDown, this);
    m_surface->Bind(wxEVT_MOTION, &CEditDlg::OnMotion, this);
    m_surface->Bind(wxEVT_LEFT_UP, &CEditDlg::OnLeftUp, this);
    m_surface->Bind(wxEVT_MOUSE_CAPTURE_LOST, &CEditDlg::OnCaptureLost, this);
    // Button events travel up from the child buttons to the surface, so one handler serves them
    // and tells them apart by id.
    m_surface->Bind(wxEVT_BUTTON, &CEditDlg::OnButton, this);
    m_editor->Bind(wxEVT_KEY_DOWN, &CEditDlg::OnEditorKey, this);
    m_editor->Bind(wxEVT_RIGHT_DOWN, &CEditDlg::OnEditorRightDown, this);
    m_editor->Bind(wxEVT_MENU, &CEditDlg::OnMenu, this);
    Bind(wxEVT_MOVE, &CEditDlg::OnMove, this);
    Bind(wxEVT_CHAR_HOOK, &CEditDlg::OnCharHook, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent &event) {
        m_surface->SetSize(GetClientSize());
        event.Skip();
    });
    SetWordWrap(false);
}

// Takes sizes, positions and pictures from the skin table, then empties the editor through Reset.
// Any text still needed must be saved before this call.
void CEditDlg::ApplySkin(SkinTable &skin) {
    const SkinImage &dialog = skin.At(SKIN_EDIT_DIALOG);
    SetSize(GetPosition().x, GetPosition().y, dialog.width, dialog.height);
    SkinImage &main = skin.At(SKIN_QORV_DIALOG);
    // A width of 0 means that the main picture has not been measured yet. The size found is stored
    // in the table, so a later call need not load the picture again. If loading fails, the width
    // stays 0.
    if (main.width == 0) {
        wxImage background;
        if (LoadSkinPicture(main.image, background)) {
            main.width = background.GetWidth();
            main.height = background.GetHeight();
        }
    }
    // DockOwner uses this width to place the owner's window to the left of this one.
    m_ownerWidth = main.width;
    const SkinImage &area = skin.At(SKIN_EDIT_AREA);
    m_editor->SetSize(area.x, area.y, area.width, area.height);
    const SkinImage &fileName = skin.At(SKIN_FILE_NAME);
    m_fileName->SetSize(fileName.x, fileName.y, area.width, kFileNameHeight);
    m_fileName->SetLabel(wxEmptyString);
    const struct {
        CQorvButton *button;
        E_SKIN_ENTRY entry;
        E_MESSAGE_KEY tip;
    } buttons[] = {{m_kindButton, SKIN_CHANGE_BUTTON, STR_BT_SCRIPT},
                   {m_filterButton, SKIN_FIL_BUTTON, STR_BT_SELFIL},
                   {m_helpButton, SKIN_QUESTION_BUTTON, STR_BT_QUESTION}};
    for (const auto &b : buttons) {
        const SkinImage &entry = skin.At(b.entry);
        // A picture that fails to load ends the call with an exception, so the mode display and
        // Reset below are not reached.
        if (!b.button->LoadSkinImage(entry.image))
            throw Exception(kSource, __LINE__, L"It failed in loading [%s].", {entry.image});
        b.button->Move(entry.x, entry.y);
        b.button->SetLabel(wxEmptyString);
        b.button->SetToolTipText(CMessageTable::GetInstance().Text(b.tip));
    }
    // Created once and kept; applying another skin only reloads its pictures.
    if (!m_mode)
        m_mode = new CMode(m_surface, ID_EDIT_MODE);
    m_mode->LoadSkinImages(skin.At(SKIN_CHANGE_MODE));
    m_mode->Show();
    m_mode->SetMode(false);
    Reset();
    m_surface->Refresh();
}

// Brings the window back to an empty, unmodified script of kind 0 with its buttons enabled.
void CEditDlg::Reset() {
    // Must come first, because Scintilla ignores changes to a read-only document.
    m_editor->SetReadOnly(false);
    m_editor->ClearAll();
    // Clearing the text is itself an edit. Dropping the undo history and setting the save point
    // keeps it from being undone or counted as a change.
    m_editor->EmptyUndoBuffer();
    m_editor->SetSavePoint();
    m_heldText.clear();
    m_loaded = false;
    m_kind = 0;
    if (m_mode)
        m_mode->SetMode(false);
    m_fileName->SetLabel(wxEmptyString);
    m_kindButton->Enable(true);
    m_filterButton->Enable(true);
    m_helpButton->Enable(true);
}

void CEditDlg::SetScript(const std::wstring &text, bool loaded) {
    std::string utf8;
    qorv::platform::CodePage::FromWide(qorv::platform::CodePage::kUtf8, text.data(), text.size(),
                                       utf8);
    SetScriptUtf8(std::move(utf8), loaded);
}

// Replaces the whole text with UTF-8 bytes and marks it unmodified. `loaded` can set m_loaded but
// not clear it; Reset does that.
void CEditDlg::SetScriptUtf8(std::string text, bool loaded) {
    if (loaded)
        m_loaded = true;
    // A whole file goes in as it is, with no modification events and no undo to collect: a long
    // text would otherwise be copied once more for every notification.
    const int mask = m_editor->GetModEventMask();
    // The old mask is kept and put back after the insertion, so later edits send their
    // notifications again.
    m_editor->SetModEventMask(0);
    m_editor->SetUndoCollection(false);
    m_editor->ClearAll();
    // The raw call takes a length, so the text is not cut at a zero byte.
    m_editor->AppendTextRaw(text.data(), static_cast<int>(text.size()));
    m_editor->SetUndoCollection(true);
    m_editor->SetModEventMask(mask);
    m_editor->EmptyUndoBuffer();
    m_editor->SetSavePoint();
    m_editor->GotoPos(0);
    // The move comes last because AppendTextRaw above still reads from `text`. From here on the
    // held bytes equal the editor's text at the save point.
    m_heldText = std::move(text);
}

// Returns the text and reports the script kind through `kind`. While the editor is at its save
// point the held bytes are used, which spares a copy out of the editor; undoing back to that point
// counts too.
std::wstring CEditDlg::GetScript(int &kind) const {
    kind = m_kind;
    std::wstring text;
    if (!m_editor->GetModify()) {
        qorv::platform::CodePage::ToWide(qorv::platform::CodePage::kUtf8, m_heldText.data(),
                                         m_heldText.size(), text);
        return text;
    }
    const wxCharBuffer raw = m_editor->GetTextRaw();
    qorv::platform::CodePage::ToWide(qorv::platform::CodePage::kUtf8, raw.data(), raw.length(),
                                     text);
    return text;
}

// Refreshes the held bytes and the save point together. If only the save point moved, GetScript
// would return the text from before the edits.
void CEditDlg::MarkSaved() {
    const wxCharBuffer raw = m_editor->GetTextRaw();
    m_heldText.assign(raw.data(), raw.length());
    m_editor->SetSavePoint();
}

bool CEditDlg::IsModified() const { return m_editor->GetModify(); }

void CEditDlg::SetFileName(const std::wstring &text) { m_fileName->SetLabel(wxString(text)); }

void CEditDlg::SetEditorFont(const std::wstring &face, int pointSize) {
    const wxFont font(wxFontInfo(pointSize).FaceName(wxString(face)));
    m_editor->StyleSetFont(wxSTC_STYLE_DEFAULT, font);
    // Copies the default style to all other styles; without it they would keep their old font.
    m_editor->StyleClearAll();
}

void CEditDlg::SetWordWrap(bool wrap) {
    m_wordWrap = wrap;
    m_editor->SetWrapMode(wrap ? wxSTC_WRAP_WORD : wxSTC_WRAP_NONE);
    m_editor->GotoPos(0);
}

// Rewrites the whole text through SetText, with undo collection and notifications left on. Unlike
// SetScriptUtf8, this counts as an edit, and m_heldText is left as it was.
void CEditDlg::SetFilterName(const std::wstring &name) {
    const std::wstring text = m_editor->GetText().ToStdWstring();
    m_editor->SetText(wxString(WithFilterName(text, name, L"\n")));
    m_editor->GotoPos(0);
}

bool CEditDlg::GetFirstFilterName(std::wstring &name) const {
    return FirstFilterName(m_editor->GetLine(0).ToStdWstring(), name);
}

// Sends zero-based line numbers to the owner. Without a selection the range is the cursor's line
// and -1.
void CEditDlg::PlayFromCursor() {
    const int start = m_editor->GetSelectionStart();
    const int end = m_editor->GetSelectionEnd();
    const int startLine = m_editor->LineFromPosition(start);
    int endLine = -1;
    if (end > start) {
        endLine = m_editor->LineFromPosition(end);
        const int last = m_editor->GetCharAt(end - 1);
        if (last == '\n' || last == '\r')
            --endLine;
    }
    m_owner.PlayRange(startLine, endLine);
}

// Kind 0 allows filter choice and help; kind 1 disables both buttons, and the context menu
// disables playing in the same way.
void CEditDlg::ToggleScriptKind() {
    m_kind = m_kind == 0 ? 1 : 0;
    if (m_mode)
        m_mode->SetMode(m_kind == 1);
    m_filterButton->Enable(m_kind == 0);
    m_helpButton->Enable(m_kind == 0);
}

// The caller owns the menu and must delete it. Undo, redo, paste and play are enabled from the
// state at this moment, so the menu is built anew for each right click.
wxMenu *CEditDlg::BuildContextMenu() const {
    auto *menu = new wxMenu;
    menu->Append(ID_EDIT_UNDO, Text(STR_ED_UNDO))->Enable(m_editor->CanUndo());
    menu->Append(ID_EDIT_REDO, Text(STR_ED_REDO))->Enable(m_editor->CanRedo());
    menu->AppendSeparator();
    menu->Append(ID_EDIT_CUT, Text(STR_ED_CUT));
    menu->Append(ID_EDIT_COPY, Text(STR_ED_COPY));
    menu->Append(ID_EDIT_PASTE, Text(STR_ED_PASTE))->Enable(m_editor->CanPaste());
    menu->AppendSeparator();
    menu->Append(ID_EDIT_FIND, Text(STR_ED_FIND));
    menu->Append(ID_EDIT_REPLACE, Text(STR_ED_REPLACE));
    menu->AppendSeparator();
    menu->Append(ID_EDIT_PLAY, Text(STR_ED_PLAY))->Enable(m_kind == 0);
    return menu;
}

// Any answer other than Yes leaves the script unsaved and the editor as it is.
void CEditDlg::AskToSave() {
    const qorv::DialogAnswer answer = qorv::QorvDialogs::Get().AskQuestion(
        kBoxCaption, CMessageTable::GetInstance().Text(STR_INFO_SAVE), false,
        qorv::DialogAnswer::Yes);
    if (answer == qorv::DialogAnswer::Yes)
        m_owner.SaveScript();
}

// Opens the first file and ignores the rest; an empty list is refused.
bool CEditDlg::OnFilesDropped(const wxArrayString &files) {
    if (files.empty())
        return false;
    m_owner.OpenDroppedFile(files[0].ToStdWstring());
    return true;
}

void CEditDlg::OnPaint(wxPaintEvent &) {
    wxPaintDC dc(m_surface);
    const wxSize size = m_surface->GetClientSize();
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawRectangle(0, 0, size.x, size.y);
    // The grip: dashed diagonals from the right edge to the bottom edge.
    const struct {
        int distance;
        wxColour colour;
    } lines[] = {{10, wxColour(50, 50, 50)},
                 {11, wxColour(220, 220, 220)},
                 {16, wxColour(50, 50, 50)},
                 {17, wxColour(220, 220, 220)}};
    // The last visible pixel is one less than the size. On a 300 by 400 surface these are 299 and
    // 399, so the line at distance 10 runs from (299, 389) to (289, 399).
    const int right = size.x - 1, bottom = size.y - 1;
    for (const auto &line : lines) {
        dc.SetPen(wxPen(line.colour, 1, wxPENSTYLE_DOT));
        dc.DrawLine(right, bottom - line.distance, right - line.distance, bottom);
    }
}

// A press in the corner starts a resize and one elsewhere on the surface starts a move. On a 300
// by 400 surface the corner begins at x 280 and y 380.
void CEditDlg::OnLeftDown(wxMouseEvent &event) {
    const wxSize size = m_surface->GetClientSize();
    const wxPoint at = event.GetPosition();
    m_resizing = at.x >= size.x - kGripSize && at.y >= size.y - kGripSize;
    m_moving = !m_resizing;
    // The start is kept in screen coordinates because client coordinates shift as the window
    // itself moves.
    m_dragStart = m_surface->ClientToScreen(at);
    m_windowStart = GetPosition();
    // The capture keeps motion and release events coming when the pointer leaves the surface. The
    // check avoids capturing twice.
    if (!m_surface->HasCapture())
        m_surface->CaptureMouse();
}

void CEditDlg::OnMotion(wxMouseEvent &event) {
    const wxSize size = m_surface->GetClientSize();
    const wxPoint at = event.GetPosition();
    // With no drag under way, motion just picks the cursor that shows where a resize can start.
    if (!m_resizing && !m_moving) {
        const bool corner = at.x >= size.x - kGripSize && at.y >= size.y - kGripSize;
        m_surface->SetCursor(corner ? wxCursor(wxCURSOR_SIZENWSE) : wxNullCursor);
        return;
    }
    if (!event.LeftIsDown())
        return;
    const wxPoint screen = m_surface->ClientToScreen(at);
    if (m_resizing) {
        // Resizing works in steps, so the start point is advanced each time. Moving instead adds
        // the whole distance to the window's first position, and its start must stay fixed.
        ResizeBy(screen.x - m_dragStart.x, screen.y - m_dragStart.y);
        m_dragStart = screen;
    } else {
        Move(m_windowStart + (screen - m_dragStart));
    }
}

void CEditDlg::OnLeftUp(wxMouseEvent &) {
    m_resizing = false;
    m_moving = false;
    if (m_surface->HasCapture())
        m_surface->ReleaseMouse();
}

// The capture is already gone here, so the drag state is cleared without a release.
void CEditDlg::OnCaptureLost(wxMouseCaptureLostEvent &) {
    m_resizing = false;
    m_moving = false;
}

// Each direction is checked by itself, so a blocked width still lets the height change. With a
// text width of 30, a dx of -8 would leave 22 and is dropped, while -7 leaves 23 and is applied.
void CEditDlg::ResizeBy(int dx, int dy) {
    const wxSize text = m_editor->GetSize();
    if (text.x + dx <= kNarrowest)
        dx = 0;
    if (text.y + dy <= kLowest)
        dy = 0;
    if (dx == 0 && dy == 0)
        return;
    m_editor->SetSize(text.x + dx, text.y + dy);
    const wxSize label = m_fileName->GetSize();
    m_fileName->SetSize(label.x + dx, label.y);
    // These parts keep their horizontal place and follow the text area's lower edge. The mode
    // display may still be null if no skin has been applied.
    for (wxWindow *part : {static_cast<wxWindow *>(m_kindButton),
                           static_cast<wxWindow *>(m_filterButton),
                           static_cast<wxWindow *>(m_helpButton), static_cast<wxWindow *>(m_mode)})
        if (part)
            part->Move(part->GetPosition() + wxPoint(0, dy));
    const wxSize size = GetSize();
    SetSize(size.x + dx, size.y + dy);
    m_surface->Refresh();
}

void CEditDlg::OnMove(wxMoveEvent &event) {
    DockOwner();
    event.Skip();
}

// Places the owner so that its right edge meets this window's left edge: with this window at x 700
// and an owner width of 300, the owner goes to x 400 at the same height.
void CEditDlg::DockOwner() {
    wxWindow *docked = m_owner.DockedWindow();
    if (!docked)
        return;
    const wxPoint target(GetPosition().x - m_ownerWidth, GetPosition().y);
    // Only a real change moves it, so that the owner following us does not bounce back.
    if (docked->GetPosition() != target)
        docked->Move(target);
}

// Returning without Skip swallows the key. Escape is dropped everywhere, and Enter and Space are
// dropped outside the editor, so they cannot press a focused button.
void CEditDlg::OnCharHook(wxKeyEvent &event) {
    const int key = event.GetKeyCode();
    if (key == WXK_ESCAPE)
        return;
    const bool inEditor = wxWindow::FindFocus() == m_editor;
    if (!inEditor && (key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == WXK_SPACE))
        return;
    event.Skip();
}

void CEditDlg::OnEditorKey(wxKeyEvent &event) {
    // Ctrl with Alt is left alone, since AltGr can be reported as that pair and is needed to type
    // characters.
    if (event.ControlDown() && !event.AltDown()) {
        switch (event.GetKeyCode()) {
        // These cases return without Skip, so the editor's own handling of the same shortcut does
        // not run as well.
        case 'S': AskToSave(); return;
        case 'F': m_editor->ShowFindDialog(false); return;
        case 'R': m_editor->ShowFindDialog(true); return;
        default: break;
        }
    }
    event.Skip();
}

void CEditDlg::OnEditorRightDown(wxMouseEvent &event) {
    wxMenu *menu = BuildContextMenu();
    // The call returns after the menu has closed, so it can be deleted on the next line. Popping
    // it up on the editor sends the chosen command to OnMenu, which is bound there.
    m_editor->PopupMenu(menu, event.GetPosition());
    delete menu;
    event.Skip();
}

void CEditDlg::OnMenu(wxCommandEvent &event) {
    switch (event.GetId()) {
    case ID_EDIT_UNDO: m_editor->Undo(); break;
    case ID_EDIT_REDO: m_editor->Redo(); break;
    case ID_EDIT_CUT: m_editor->Cut(); break;
    case ID_EDIT_COPY: m_editor->Copy(); break;
    case ID_EDIT_PASTE: m_editor->Paste(); break;
    case ID_EDIT_FIND: m_editor->ShowFindDialog(false); break;
    case ID_EDIT_REPLACE: m_editor->ShowFindDialog(true); break;
    case ID_EDIT_PLAY: PlayFromCursor(); break;
    default: event.Skip(); break;
    }
}

void CEditDlg::OnButton(wxCommandEvent &event) {
    switch (event.GetId()) {
    case ID_EDIT_KIND: ToggleScriptKind(); break;
    case ID_EDIT_FILTER: m_owner.SelectFilter(); break;
    case ID_EDIT_HELP: {
        std::wstring name;
        // Help depends on the filter named in the first line; if none can be read, the user gets
        // an error message instead.
        if (GetFirstFilterName(name))
            m_owner.ShowPluginHelp(name);
        else
            ShowErrorMessage(STR_ERR_FIL_NAME);
        break;
    }
    default: event.Skip(); break;
    }
}

} // namespace qorvpl
