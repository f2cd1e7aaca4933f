/*
 * Builds and runs the borderless main window of the player. The constructor makes the child
 * controls and binds the events; SetUp then loads settings, messages, editor and skin, creates the
 * player and starts the drawing thread on it, in an order that later steps depend on. After that,
 * handlers on the UI thread turn keys and mouse drags into steps of the play and moves of the
 * window, with the editor docked beside it. ShutDown takes everything down once, whichever path
 * reaches it first, and ends the drawing thread before it deletes the player.
 */
#include "qorvpl/app/QorvplDlg.h"

#include <algorithm>
#include <clocale>
#include <utility>

#include <unistd.h>

#include <wx/dcclient.h>
#include <wx/utils.h>

#include "QorvPlayer.h"
#include "foundation/Log.h"
#include "foundation/QorvException.h"
#include "platform/CodePage.h"
#include "platform/PathLayer.h"
#include "qorvpl/app/PlayerArea.h"
#include "frontend/core/Exception.h"
#include "frontend/core/MessageBoxes.h"
#include "frontend/core/MessageTable.h"
#include "qorvpl/core/ScriptFile.h"
#include "qorvpl/core/SkinTable.h"
#include "qorvpl/ui/EditDlg.h"
#include "qorvpl/ui/IeDialog.h"
#include "frontend/ui/QorvButton.h"
#include "qorvpl/ui/SelectDlg.h"
#include "frontend/ui/SkinEvents.h"
#include "frontend/ui/SldBack.h"
#include "qorvpl/ui/Title.h"

namespace qorvpl {

wxDEFINE_EVENT(QORV_EVT_END_CAPTURE_REQUEST, wxCommandEvent);

namespace {

const wchar_t *const kSource = L"qorvplDlg";
const wchar_t *const kWindowTitle = L"Vyn Player";
// The engine renders into a child of the host's window only when given a module token.
char g_moduleToken;
// How long the shut-down waits for the drawing thread, then waits once more.
constexpr int kDrawEndWaitMs = 10000;
constexpr int kDrawEndExtraWaitMs = 5000;
// The UI's look at the play: progress, the end of a play, a running seek.
constexpr int kUiTimerMs = 30;
// A longer font name from the settings is cut to this many characters, not refused.
constexpr std::size_t kFontFaceLimit = 31;

// The engine's messages are Shift-JIS; a null one gives an empty string, since its length could
// not be taken.
std::wstring WideOfSjis(const char *text) {
    std::wstring wide;
    if (text != nullptr)
        qorv::platform::CodePage::ToWide(qorv::platform::CodePage::kShiftJis, text,
                                         std::char_traits<char>::length(text), wide);
    return wide;
}

} // namespace

CqorvplDlg::CqorvplDlg(const std::wstring &startPath, const std::wstring &startCopy)
    : wxFrame(nullptr, wxID_ANY, kWindowTitle, wxDefaultPosition, wxSize(500, 375),
              wxBORDER_NONE | wxMINIMIZE_BOX | wxCLIP_CHILDREN),
      m_startPath(startPath), m_startCopy(startCopy), m_settings(SettingsLocations::OfSystem()),
      m_uiTimer(this) {
    // Tells wx that OnPaint covers the whole client area, so the background is not erased before
    // each paint, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_programFolder = m_settings.Locations().programFolder;
    m_startFolder = qorv::platform::CurrentFolderW();
    m_settings.MakeSettingsFolder();

    // Pairs each member pointer with its control id, so that one loop creates the buttons and
    // fills the members.
    struct {
        CQorvButton **button;
        int id;
    } buttons[] = {{&m_play, ID_BUTTON_PLAY},           {&m_pause, ID_BUTTON_PAUSE},
                   {&m_stop, ID_BUTTON_STOP},           {&m_mute, ID_BUTTON_MUTE},
                   {&m_editorButton, ID_BUTTON_EDITOR}, {&m_menu, ID_BUTTON_MENU},
                   {&m_minimise, ID_BUTTON_MINIMISE},   {&m_exit, ID_BUTTON_EXIT}};
    for (auto &b : buttons)
        *b.button = new CQorvButton(this, b.id);
    m_playerArea = new CPlayerArea(this, ID_PLAYER_AREA);

    Bind(wxEVT_PAINT, &CqorvplDlg::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CqorvplDlg::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CqorvplDlg::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CqorvplDlg::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CqorvplDlg::OnCaptureLost, this);
    Bind(wxEVT_MOVE, &CqorvplDlg::OnMove, this);
    Bind(wxEVT_CLOSE_WINDOW, &CqorvplDlg::OnClose, this);
    Bind(wxEVT_CHAR_HOOK, &CqorvplDlg::OnCharHook, this);
    // Button events are command events and climb from a child to its parent, so one handler on the
    // frame can serve its child controls.
    Bind(wxEVT_BUTTON, &CqorvplDlg::OnButton, this);
    Bind(wxEVT_MENU, &CqorvplDlg::OnCommand, this);
    Bind(wxEVT_TIMER, &CqorvplDlg::OnUiTimer, this);
    Bind(QORV_EVT_PROGRESS_PRESSED, &CqorvplDlg::OnProgressPressed, this);
    Bind(QORV_EVT_PROGRESS_RELEASED, &CqorvplDlg::OnProgressReleased, this);
    Bind(QORV_EVT_VOLUME_SET, &CqorvplDlg::OnVolumeSet, this);
    Bind(QORV_EVT_END_CAPTURE_REQUEST, [this](wxCommandEvent &) { EndCaptureRequest(); });
}

CqorvplDlg::~CqorvplDlg() {
    // Returns at once when OnClose or a failed start has already shut the window down.
    ShutDown();
    if (!m_startCopy.empty()) // a start that never came to open it
        unlink(SystemPathOf(m_startCopy).c_str());
}

bool CqorvplDlg::SetUp() {
    wxBusyCursor wait;
    SetBoxOwner(this);
    try {
        // The user's locale for texts; numbers stay independent of it.
        std::setlocale(LC_ALL, "");
        // With a decimal comma, as in a German locale, the C functions would read "1.5" as 1, so
        // the numeric part goes back to C after LC_ALL has set it.
        std::setlocale(LC_NUMERIC, "C");

        const SettingsLocations &where = m_settings.Locations();
        m_state.userDataFolder = where.UserDataFolder();
        m_state.installDataFolder = where.InstallDataFolder();
        SetTitle(kWindowTitle);
        // What the settings could not write waits for the log and the show.
        m_settings.SetNoticeHandler(
            [this](const std::wstring &notice) { m_startNotices.push_back(notice); });
        m_settings.LoadSettings(m_state);
        m_settingsLoaded = true;
        m_settings.CopySampleScripts(m_state);
        // The update check runs once the set-up has returned.
        CallAfter(&CqorvplDlg::OnVersionCheck);
        // Has to follow LoadSettings, which fills the state this path comes from, and to precede
        // ApplySkin, which takes the buttons' tips from the table.
        CMessageTable::GetInstance().LoadFromIni(m_state.GetStringPathFull());

        m_editor = new CEditDlg(*this);
        // The editor is a frame of its own: its keys, buttons and menus are not the main
        // window's (Space and Enter typed there must not be swallowed here).
        m_editor->SetExtraStyle(m_editor->GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
        // A stored size of 0 or less becomes 1.
        m_editor->SetEditorFont(m_state.GetFontName().substr(0, kFontFaceLimit),
                                std::max(1, m_state.fontSize));
        m_editor->SetWordWrap(m_state.editReturn != 0);

        // Creates the sliders and the title and sizes the player area, so the view settings, the
        // Enable calls and CreatePlayer must come after it.
        ApplySkin();
        ApplyViewSettings();
        m_progress->Enable(m_state.scriptReady == 1);
        m_play->Enable(true);
        m_pause->Enable(true);
        m_stop->Enable(true);

        m_pluginUserRoot = where.UserFolder();
        CreatePlayer();
        // Start ignores a null player, so CreatePlayer comes first. From here on the player may be
        // deleted only after the thread has ended.
        m_drawThread.Start(m_player);
        m_player->setUseConverter(m_state.qorvConvert == 1);
        PlaceEditor();
        m_uiTimer.Start(kUiTimerMs);
        if (!m_startPath.empty())
            OpenStartPath(m_startPath);
        for (const std::wstring &notice : std::exchange(m_startNotices, {}))
            TellAfterStart(notice);
        // The collected notices were passed on above in the order they came; later ones skip the
        // list and go straight to TellAfterStart.
        m_settings.SetNoticeHandler([this](const std::wstring &notice) { TellAfterStart(notice); });
        KeepKeyboardFocus();
        m_initialised = 1;
        // A hand-over that came during the set-up is opened now.
        if (!m_pendingHandOver.empty())
            CallAfter([this] { HandOver(std::exchange(m_pendingHandOver, std::wstring())); });
        return true;
    } catch (const Exception &e) {
        ShowWarningText(e.Message());
    } catch (const qorv::QorvException &e) {
        ShowWarningText(WideOfSjis(e.GetMessage()));
    } catch (...) {
        ShowErrorMessage(STR_ERR_UNCERTAIN);
    }
    // Makes OnClose skip the question about unsaved text. What was made so far stays in place
    // until ShutDown.
    m_setUpFailed = true;
    return false;
}

// Searches on the first call only. The flag is set before the search, so one that throws is not
// repeated: the next call returns the plug-ins as they stand.
FilEngine &CqorvplDlg::Plugins() {
    if (!m_pluginsSearched) {
        m_pluginsSearched = true;
        // The search comes with the first FIL text to play: a staging it leaves out is told in
        // the log at once and in a box once that show has started, which the box does not hold.
        m_plugins.SetNoticeHandler([this](const std::wstring &notice) {
            // The notice is captured by value, because the box opens from the event loop later,
            // when the reference may no longer be valid.
            CallAfter([notice] { ShowWarningText(notice); });
        });
        m_plugins.SearchPluginsIn(m_programFolder, m_pluginUserRoot);
    }
    return m_plugins;
}

// Lays the window out from the skin table. A skin that does not load is reported and the work goes
// on, but a background or button picture that does not load throws and so fails SetUp. It is meant
// to run once, as each call would create new sliders and a new title.
void CqorvplDlg::ApplySkin() {
    SkinTable &skin = SkinTable::GetInstance();
    if (skin.Load(m_state.GetSkinPath(), m_programFolder) == 0)
        ShowErrorMessageFormat(STR_ERR_SKIN_DATA, m_state.GetSkinPath(), L"");

    SkinImage &back = skin.At(SKIN_QORV_DIALOG);
    if (!LoadSkinPicture(back.image, m_background))
        throw Exception(kSource, __LINE__, L"It failed in loading [%s].", {back.image});
    // The picture's real size replaces whatever the table held, and the window's client area
    // follows it.
    back.width = m_background.GetWidth();
    back.height = m_background.GetHeight();
    SetClientSize(back.width, back.height);
    Move(0, 0);

    const CMessageTable &texts = CMessageTable::GetInstance();
    const struct {
        CQorvButton *button;
        E_SKIN_ENTRY entry;
        E_MESSAGE_KEY tip;
    } buttons[] = {{m_play, SKIN_START_BUTTON, STR_BT_PLAY},
                   {m_pause, SKIN_PAUSE_BUTTON, STR_BT_PAUSE},
                   {m_stop, SKIN_STOP_BUTTON, STR_BT_STOP},
                   {m_mute, SKIN_MUTE_BUTTON, STR_BT_MUTE},
                   {m_editorButton, SKIN_EDIT_BUTTON, STR_BT_EDITER},
                   {m_menu, SKIN_MENU_BUTTON, STR_BT_MENU},
                   {m_minimise, SKIN_MIN_BUTTON, STR_BT_MIN},
                   {m_exit, SKIN_CLOSE_BUTTON, STR_BT_CLOSE}};
    for (const auto &b : buttons) {
        const SkinImage &entry = skin.At(b.entry);
        if (!b.button->LoadSkinImage(entry.image))
            throw Exception(kSource, __LINE__, L"It failed in loading [%s].", {entry.image});
        b.button->Move(entry.x, entry.y);
        b.button->SetLabel(wxEmptyString);
        b.button->SetToolTipText(texts.Text(b.tip));
        b.button->SetBackdrop(m_background);
    }
    m_pause->Hide();
    // Only an entry of kind 2 makes the mute and editor buttons toggles.
    m_mute->SetToggle(skin.At(SKIN_MUTE_BUTTON).kind == 2);
    m_editorButton->SetToggle(skin.At(SKIN_EDIT_BUTTON).kind == 2);

    m_progress = new CPrgSlider(this, ID_PROGRESS_SLIDER);
    m_volume = new CVolSlider(this, ID_VOLUME_SLIDER);
    // Hidden until pictures and backdrop are set, so that neither slider is painted without them.
    m_progress->Hide();
    m_volume->Hide();
    m_progress->LoadSkinImages(skin.At(SKIN_PROGRESS_BACK), skin.At(SKIN_PROGRESS_SWITCH));
    m_volume->LoadSkinImages(skin.At(SKIN_VOL_BACK), skin.At(SKIN_VOL_SWITCH));
    m_progress->SetBackdrop(m_background);
    m_volume->SetBackdrop(m_background);
    m_progress->Show();
    m_volume->Show();
    m_title = new CTitle(this, ID_TITLE);
    m_title->LoadSkinImage(skin.At(SKIN_TITLE_IMAGE));
    m_title->SetBackdrop(m_background);

    const SkinImage &player = skin.At(SKIN_QORV_PLAYER);
    // CreatePlayer passes the width and height of this same entry to the engine, so the area and
    // the engine's picture agree.
    m_playerArea->SetSize(player.x, player.y, player.width, player.height);

    m_editor->ApplySkin(skin);
    CentreOnScreen();
    Show();
    Refresh();
}

void CqorvplDlg::ApplyViewSettings() {
    m_editor->Show(m_state.editShow != 0);
    m_editorButton->SetOn(m_state.editShow != 0);
    m_mute->SetOn(m_state.soundMute != 0);
    // The stored volume is multiplied by 100 for a range of 0 to 10000, so 70 becomes 7000. Mute
    // travels as its own argument, which leaves the stored volume untouched. The call is static
    // and needs no player yet.
    qorv::QorvPlayer::setVolume(m_state.soundVolume * 100, 0, 10000, m_state.soundMute != 0);
    // A stored 130 puts the slider at 100, while the state keeps 130.
    m_volume->SetPos(std::clamp(m_state.soundVolume, 0, 100), true);
}

void CqorvplDlg::CreatePlayer() {
    const SkinImage &area = SkinTable::GetInstance().At(SKIN_QORV_PLAYER);
    // This is 0 when GDK does not run on X11, for instance on a native Wayland display; the set-up
    // then fails with the message below.
    const std::uintptr_t host = m_playerArea->NativeWindow();
    if (host == 0)
        throw Exception(kSource, __LINE__, L"It failed in making the player's window.");
    m_player = qorv::createQorvplayerEx(host, &g_moduleToken, area.width, area.height, false);
    if (m_player == nullptr)
        throw Exception(kSource, __LINE__, L"It failed in making the player.");
}

// Docks the editor to the window's right edge: a window 500 wide at (100, 50) puts it at (600,
// 50). Move events can arrive before SetUp has made the editor and after ShutDown has dropped it,
// hence the null check.
void CqorvplDlg::PlaceEditor() {
    if (m_editor == nullptr)
        return;
    const wxPoint target(GetPosition().x + GetSize().x, GetPosition().y);
    // Only a real change moves it, so that the editor docking us does not bounce back.
    if (m_editor->GetPosition() != target)
        m_editor->Move(target);
}

void CqorvplDlg::ShutDown() {
    if (m_shutDown)
        return;
    // Raised before any work, so that a second call made while the steps below run does nothing.
    m_shutDown = true;
    wxBusyCursor wait;
    m_uiTimer.Stop();
    // Settings never read are not written over the user's file.
    if (m_settingsLoaded)
        m_settings.SaveSettings(m_state);
    StopPlay();
    // When no thread was started, End returns true at once, so a set-up that failed early does not
    // wait here. Otherwise the wait lasts up to 10 + 5 seconds.
    if (!m_drawThread.End(kDrawEndWaitMs, kDrawEndExtraWaitMs)) {
        // The thread may still be inside Draw: deleting the player now would pull the engine
        // from under it. The settings are saved; end here.
        qorv::Log(__FILE__, __LINE__)(1,
                                      "The drawing thread did not end within %d ms; the "
                                      "program ends without deleting the player.",
                                      kDrawEndWaitMs + kDrawEndExtraWaitMs);
        // Unlike exit, this runs no static destructors or atexit handlers, which could free things
        // the thread still uses.
        _exit(3);
    }
    // What the drawing loop achieved, for the frame benchmark and for reading a slow machine:
    // information, not a warning.
    qorv::Log(__FILE__, __LINE__)(2, "The drawing thread drew %ld frames in %lld ms.",
                                  m_drawThread.Frames(), m_drawThread.RunMilliseconds());
    m_plugins.FreeAll();
    if (m_editor != nullptr) {
        // Destroy on a top-level window puts the deletion off until the event loop is idle, so the
        // pointer is cleared now and the handlers that test it leave the editor alone.
        m_editor->Destroy();
        m_editor = nullptr;
    }
    DropSettingsDialog();
    qorv::deleteQorvplayer(m_player);
    // Keys can still arrive until the window itself is deleted; OnCharHook tests this pointer.
    m_player = nullptr;
    SetBoxOwner(nullptr);
}

void CqorvplDlg::OnPaint(wxPaintEvent &) {
    wxPaintDC dc(this);
    if (m_background.IsOk())
        dc.DrawBitmap(wxBitmap(m_background, 24), 0, 0, false);
    else {
        // Without a picture the area is filled by hand, since the paint background style leaves no
        // one else to do it.
        dc.SetBrush(wxBrush(GetBackgroundColour()));
        dc.SetPen(*wxTRANSPARENT_PEN);
        const wxSize size = GetClientSize();
        dc.DrawRectangle(0, 0, size.x, size.y);
    }
}

void CqorvplDlg::OnLeftDown(wxMouseEvent &event) {
    m_dragX = event.GetX();
    m_dragY = event.GetY();
    m_dragging = true;
    KeepKeyboardFocus();
    // With the capture, motion and the release still arrive when the pointer leaves the window.
    // The check avoids capturing twice.
    if (!HasCapture())
        CaptureMouse();
}

void CqorvplDlg::OnMotion(wxMouseEvent &event) {
    // The button is tested as well as the flag, so that a release that never arrived does not
    // leave the window following the pointer.
    if (!m_dragging || !event.LeftIsDown())
        return;
    // Event positions are relative to the window, which moves along. Grabbed at x 40 with the
    // pointer now at 55, the window goes 15 to the right and the pointer is over 40 again, so the
    // stored grab point stays valid.
    Move(GetPosition() + wxPoint(event.GetX() - m_dragX, event.GetY() - m_dragY));
}

void CqorvplDlg::OnLeftUp(wxMouseEvent &) {
    m_dragging = false;
    if (HasCapture())
        ReleaseMouse();
    if (m_editor != nullptr)
        m_editor->Refresh();
}

// wx expects a window that captures the mouse to handle this event. The capture is already gone,
// so only the flag is cleared and nothing is released.
void CqorvplDlg::OnCaptureLost(wxMouseCaptureLostEvent &) {
    m_dragging = false;
}

// Runs for moves by dragging and by code alike, so the editor follows both.
void CqorvplDlg::OnMove(wxMoveEvent &event) {
    PlaceEditor();
    event.Skip();
}

void CqorvplDlg::OnClose(wxCloseEvent &event) {
    // Unsaved text is asked about; Cancel or a failed save keeps the window.
    bool goOn = true;
    if (!m_setUpFailed && !m_shutDown) {
        // Starts as a refusal, so that an exception from AskToSave keeps the window and its text
        // once the failure has been shown.
        goOn = false;
        try {
            goOn = AskToSave();
        } catch (const Exception &e) {
            ShowWarningText(e.Message());
        } catch (...) {
            ShowErrorMessage(STR_ERR_UNCERTAIN);
        }
    }
    // A forced close, such as Close(true), cannot be vetoed and goes on even after Cancel.
    if (!goOn && event.CanVeto()) {
        event.Veto();
        return;
    }
    // Destroy only schedules the deletion, so the thread and the player are taken down here, while
    // the window is still whole.
    ShutDown();
    Destroy();
}

// Gives the player area the focus unless a visible control of this window has it. With the focus
// nowhere, in another window or on a hidden control, the arrow keys would not reach OnCharHook as
// intended.
void CqorvplDlg::KeepKeyboardFocus() {
    wxWindow *focus = wxWindow::FindFocus();
    if (focus == nullptr || wxGetTopLevelParent(focus) != this || !focus->IsShownOnScreen())
        m_playerArea->SetFocus();
}

// Sees a key before the focused control does. Returning without Skip swallows it; keys that reach
// the end go on to the control.
void CqorvplDlg::OnCharHook(wxKeyEvent &event) {
    switch (event.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
    case WXK_ESCAPE:
    case WXK_SPACE:
        return; // neither ends the window nor presses a button
    // Left and right step by line, up and down by mark. There is no player before CreatePlayer or
    // after ShutDown, so each case tests for it.
    case WXK_LEFT:
        if (m_player != nullptr)
            m_player->stepBackwardLine();
        break;
    case WXK_UP:
        if (m_player != nullptr)
            m_player->stepBackwardMark();
        break;
    case WXK_RIGHT:
        if (m_player != nullptr)
            m_player->stepForwardLine();
        break;
    case WXK_DOWN:
        if (m_player != nullptr)
            m_player->stepForwardMark();
        break;
    default:
        break;
    }
    event.Skip();
}

} // namespace qorvpl
