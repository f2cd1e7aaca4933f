// The main window's pop-up menu and the commands that are neither playback nor files: the
// filter selection, plug-in help, help, the log, the online page and the About box.
#include <memory>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "QorvPlayer.h"
#include "foundation/Log.h"
#include "platform/CodePage.h"
#include "platform/FileQueries.h"
#include "platform/PathLayer.h"
#include "player/ConfiguredDriver.h"
#include "qorvpl/app/QorvplDlg.h"
#include "frontend/core/LogProblem.h"
#include "frontend/core/MessageBoxes.h"
#include "frontend/core/MessageTable.h"
#include "qorvpl/core/SkinTable.h"
#include "frontend/core/VersionCheck.h"
#include "qorvpl/ui/EditDlg.h"
#include "qorvpl/ui/IeDialog.h"
#include "qorvpl/ui/LogDlg.h"
#include "frontend/ui/QorvButton.h"
#include "qorvpl/ui/SelectDlg.h"

#ifndef QORV_PROJECT_VERSION
// Turns a fixed table into a new wxMenu at each press of the menu button, so that texts, enabled
// items and check marks follow the state of that moment. Item ids are shifted down by
// kMenuIdOffset when the menu is filled, and OnCommand shifts them back up before it picks an
// action. Commands its switch does not know go on to OnFileCommand. The filter, web and log
// dialogs are held in members, so that a later command can find an existing one.
#define QORV_PROJECT_VERSION "0"
#endif

namespace qorvpl {

namespace {

constexpr int kWebDialogWidth = 800;
constexpr int kWebDialogHeight = 500;

// The menu (resource 130): sub-menus and items in order; 0 is a separator.
struct MenuItem {
    // The unshifted command id; every use on a wxMenu subtracts kMenuIdOffset.
    int id;
    E_MESSAGE_KEY text;
    // True makes a check item. PrepareMenu calls Check on the editor, mute and repeat entries, so
    // these three must have it set.
    bool check;
};
struct SubMenu {
    E_MESSAGE_KEY title;
    // An initializer_list does not own its elements. Here the arrays behind it live as long as the
    // namespace-scope table; a SubMenu filled in a function must not outlive that function's list.
    std::initializer_list<MenuItem> items;
};

// The text given with a separator is not read, because BuildMenu tests the id first.
const SubMenu kSubMenus[] = {
    {STR_MN_FILE,
     {{ID_CMD_OPEN_SCRIPT, STR_MN_FI_OPEN_SC, false},
      {ID_CMD_OPEN_URL, STR_MN_FI_OPEN_URL, false},
      {0, STR_MN_FILE, false},
      {ID_CMD_NEW, STR_MN_FI_NEW, false},
      {ID_CMD_SAVE, STR_MN_FI_SAVE, false},
      {ID_CMD_SAVE_AS, STR_MN_FI_SAVE_NAME, false},
      {0, STR_MN_FILE, false},
      {ID_CMD_WRITE_SCRIPT, STR_MN_FI_SAVE_QORV, false},
      {ID_CMD_WRITE_ARCHIVE, STR_MN_FI_SAVE_BOM, false}}},
    {STR_MN_EDIT,
     {{ID_CMD_EDITOR, STR_MN_ED_EDIT, true},
      {0, STR_MN_EDIT, false},
      {ID_CMD_PLAY_PAUSE, STR_MN_ED_PLAY, false},
      {ID_CMD_STOP, STR_MN_ED_STOP, false},
      {ID_CMD_REPEAT, STR_MN_ED_REPEAT, true},
      {0, STR_MN_EDIT, false},
      {ID_CMD_MUTE, STR_MN_ED_MUTE, true}}},
    {STR_MN_TOOL,
     {{ID_CMD_FILTER, STR_MN_TO_SEL_FIL, false},
      {ID_CMD_CAPTURE, STR_MN_TO_CAPTURE, false},
      {0, STR_MN_TOOL, false},
      {ID_CMD_SETTINGS, STR_MN_TO_CONFIG, false},
      {ID_CMD_SHOW_LOG, STR_MN_TO_LOG, false}}},
    {STR_MN_HELP,
     {{ID_CMD_HELP, STR_MN_HE_HELP, false},
      {ID_CMD_ONLINE, STR_MN_HE_ONLINE, false},
      {0, STR_MN_HELP, false},
      {ID_CMD_ABOUT, STR_MN_HE_VER, false}}},
};

wxString Text(E_MESSAGE_KEY key) {
    return wxString(CMessageTable::GetInstance().Text(key));
}

bool FileExists(const std::wstring &path) {
    // SystemPath turns the wide path into the narrow one the file query takes; an empty result
    // counts as no file.
    const std::string system = qorv::platform::SystemPath(path);
    return !system.empty() && qorv::platform::IsRegularFile(system);
}

// A local path as a file:// URL with "/" separators.
std::wstring FileUrl(const std::wstring &path) {
    std::wstring url = L"file://" + path;
    for (wchar_t &c : url)
        if (c == L'\\')
            c = L'/';
    return url;
}

} // namespace

// The caller owns the returned menu. Each sub-menu is handed to it by AppendSubMenu and is deleted
// with it.
wxMenu *CqorvplDlg::BuildMenu() const {
    auto *menu = new wxMenu;
    for (const SubMenu &sub : kSubMenus) {
        auto *items = new wxMenu;
        for (const MenuItem &item : sub.items) {
            // Tested on the raw id, before the offset is subtracted; afterwards a separator would
            // no longer be 0.
            if (item.id == 0)
                items->AppendSeparator();
            else if (item.check)
                items->AppendCheckItem(item.id - kMenuIdOffset, Text(item.text));
            else
                items->Append(item.id - kMenuIdOffset, Text(item.text));
        }
        menu->AppendSubMenu(items, Text(sub.title));
    }
    menu->AppendSeparator();
    menu->Append(ID_CMD_EXIT - kMenuIdOffset, Text(STR_MN_CLOSE));
    // Must come after all items are appended, because Enable and Check look their items up by id,
    // through the sub-menus too.
    PrepareMenu(*menu);
    return menu;
}

// Sets enabled items and check marks from the editor, the buttons and the player state. Each id
// named here must exist in the menu passed in.
void CqorvplDlg::PrepareMenu(wxMenu &menu) const {
    int kind = 0;
    // Called for the kind it writes to its argument; the text it returns is not needed.
    m_editor->GetScript(kind);
    const bool scriptMode = kind == 1;
    const bool playText = !m_state.GetPlayText().empty();
    const struct {
        int id;
        // Save needs a source that is a local file: fromFile 1 with fromUrl 0. The two write
        // commands need a play text, which PrepareScript stores, so they stay grey until a script
        // has been prepared. The filter selection is off while the editor holds a script that is
        // played without conversion.
        bool enabled;
    } states[] = {{ID_CMD_CAPTURE, true},
                  {ID_CMD_SAVE, m_state.fromFile == 1 && m_state.fromUrl == 0},
                  {ID_CMD_PLAY_PAUSE, true},
                  {ID_CMD_STOP, true},
                  {ID_CMD_SAVE_AS, true},
                  {ID_CMD_WRITE_SCRIPT, playText},
                  {ID_CMD_WRITE_ARCHIVE, playText},
                  {ID_CMD_FILTER, !scriptMode}};
    for (const auto &s : states)
        menu.Enable(s.id - kMenuIdOffset, s.enabled);
    menu.Check(ID_CMD_EDITOR - kMenuIdOffset, m_editorButton->IsOn());
    menu.Check(ID_CMD_MUTE - kMenuIdOffset, m_mute->IsOn());
    menu.Check(ID_CMD_REPEAT - kMenuIdOffset, m_state.repeat == 1);
}

void CqorvplDlg::OnMenuButton() {
    // PopupMenu returns only after the menu has closed, so the unique_ptr keeps the menu alive for
    // as long as it is on screen.
    std::unique_ptr<wxMenu> menu(BuildMenu());
    const SkinImage &point = SkinTable::GetInstance().At(SKIN_MENU_BUTTON);
    PopupMenu(menu.get(), point.x, point.y);
}

// Adding the offset undoes the subtraction made in BuildMenu, so the cases can use the plain
// command ids.
void CqorvplDlg::OnCommand(wxCommandEvent &event) {
    switch (event.GetId() + kMenuIdOffset) {
    case ID_CMD_PLAY_PAUSE:
        // Only a running play is paused. State 0 and state 2 both go to OnPlay, which starts
        // afresh or resumes.
        if (m_state.playState == 1)
            OnPause();
        else
            OnPlay();
        break;
    case ID_CMD_STOP:
        OnStop();
        break;
    case ID_CMD_MUTE:
        // The menu entry has to flip the button itself. OnButton, by contrast, finds the button
        // already flipped by the click and only applies its state.
        m_mute->SetOn(!m_mute->IsOn());
        ApplyMute(m_mute->IsOn());
        m_mute->Refresh();
        break;
    case ID_CMD_EDITOR: {
        // Read once before Show changes it, so that the window and its button get the same value.
        const bool show = !m_editor->IsShown();
        m_editor->Show(show);
        m_editorButton->SetOn(show);
        break;
    }
    case ID_CMD_REPEAT:
        m_state.repeat = m_state.repeat == 1 ? 0 : 1;
        break;
    case ID_CMD_CAPTURE:
        OnStartCapture();
        break;
    case ID_CMD_FILTER:
        SelectFilter();
        break;
    case ID_CMD_SETTINGS:
        OnSettings();
        break;
    case ID_CMD_HELP:
        ShowHelp();
        break;
    case ID_CMD_SHOW_LOG:
        ShowLog();
        break;
    case ID_CMD_ONLINE:
        OpenOnline();
        break;
    case ID_CMD_ABOUT:
        ShowAbout();
        break;
    case ID_CMD_EXIT:
        Close();
        break;
    default:
        // An id the file commands do not take either is skipped, so that wxWidgets goes on looking
        // for a handler.
        if (!OnFileCommand(event.GetId() + kMenuIdOffset))
            event.Skip();
        break;
    }
}

void CqorvplDlg::SelectFilter() {
    // A command that arrives while the modal dialog is open brings that dialog forward and opens
    // no second one.
    if (m_filterDialog) {
        m_filterDialog->Raise();
        m_filterDialog->SetFocus();
        return;
    }
    CSelectDlg dialog(this);
    m_filterDialog = &dialog;
    dialog.SetDescriptions(Plugins().GetMenuDescriptions());
    // OK without a chosen name is treated like Cancel: the editor keeps its filter.
    if (dialog.ShowModal() == wxID_OK && !dialog.ChosenName().empty())
        m_editor->SetFilterName(dialog.ChosenName());
}

// Returns the one web window, making it on first use with this window as parent. It is shown
// without being modal, so the player stays usable beside it. `made` is written on both paths,
// whatever it held before.
CIeDialog &CqorvplDlg::WebDialog(bool &made) {
    made = !m_webDialog;
    if (made) {
        m_webDialog = new CIeDialog(this);
        m_webDialog->SetSize(kWebDialogWidth, kWebDialogHeight);
        m_webDialog->Show();
        m_webDialog->CentreOnScreen();
    } else {
        m_webDialog->Raise();
        m_webDialog->SetFocus();
    }
    return *m_webDialog;
}

void CqorvplDlg::ShowPluginHelp(const std::wstring &name) {
    std::wstring url;
    for (const FilDescriptionRecord &record : Plugins().GetMenuDescriptions()) {
        // The first record with the name decides. The loop ends there even when its help file is
        // missing, and a later record of the same name is not tried.
        if (record.name != name)
            continue;
        const std::wstring path = record.folder + L"/" + record.help;
        // The empty name is tested too, because the path would then be just the folder with a
        // slash. With folder "/plug" and help "a.html" the file looked for is "/plug/a.html".
        if (!record.help.empty() && FileExists(path))
            url = FileUrl(path);
        break;
    }
    bool made = false;
    CIeDialog &dialog = WebDialog(made);
    // The middle argument tells the dialog what follows: 0 for a text to show, 1 for an address to
    // load.
    if (url.empty())
        dialog.SetContent(name, 0, CMessageTable::GetInstance().Text(STR_IE_NOT_FILE));
    else
        dialog.SetContent(name, 1, url);
}

void CqorvplDlg::ShowHelp() {
    // The project's own page of commands and keys, beside the program.
    const std::wstring path = m_programFolder + L"/help/index.html";
    // Checked before WebDialog is called, so a missing page gives a message and no empty window.
    if (!FileExists(path)) {
        ShowErrorMessageFormat(STR_ERR_HELP_FILE, path, L"");
        return;
    }
    bool made = false;
    WebDialog(made).SetContent(CMessageTable::GetInstance().Text(STR_MN_HE_HELP), 1, FileUrl(path));
}

void CqorvplDlg::ShowLog() {
    // The program's own window, whatever the desktop has: the log is Shift-JIS, which a
    // desktop's text program would show garbled, and a machine may have none.
    const wchar_t *path = m_player != nullptr ? m_player->getLogFilePath() : nullptr;
    // A log that cannot be written says why, instead of an empty window or another file
    // that stands at its name.
    const wchar_t *problem = m_player != nullptr ? m_player->getLogProblem() : nullptr;
    if (problem != nullptr && problem[0] != L'\0') {
        ShowErrorMessageFormat(STR_ERR_LOG_WRITE,
                               LogProblemText(problem, qorv::ConfiguredLanguageIsEnglish()), L"");
        return;
    }
    // Made once and kept; each later command has the same window read the file anew.
    if (!m_logDialog)
        m_logDialog = new CLogDlg(this);
    // Without a player the path is null, and the test before || keeps ShowFile from being called
    // with it.
    if (path == nullptr || !m_logDialog->ShowFile(path))
        ShowErrorMessage(STR_ERR_LOG_DISPLAY);
}

void CqorvplDlg::OpenOnline() {
    // Only a web page is handed to the opener, never another kind of address.
    const std::wstring &url = m_state.GetOnlineUrl();
    if (IsWebUrl(url))
        m_opener.Open(url);
    else
        qorv::Log(__FILE__, __LINE__)(3, "The online address is no web address; it is not "
                                         "opened.");
}

void CqorvplDlg::ShowAbout() {
    wxDialog about(this, wxID_ANY, Text(STR_ABOUT_VYN));
    auto *sizer = new wxBoxSizer(wxVERTICAL);
    // The text and the button are children of the dialog on the stack and are deleted with it.
    sizer->Add(
        new wxStaticText(&about, wxID_ANY, wxString::Format("Vyn Player %s", QORV_PROJECT_VERSION)),
        0, wxALL, 16);
    // With wxID_OK the button ends the modal dialog by itself; no handler is needed.
    sizer->Add(new wxButton(&about, wxID_OK, Text(STR_BT_OK)), 0, wxALIGN_CENTRE | wxBOTTOM, 12);
    // Fits the dialog to its content first, since the centring below depends on the final size.
    about.SetSizerAndFit(sizer);
    about.CentreOnParent();
    about.ShowModal();
}

} // namespace qorvpl
