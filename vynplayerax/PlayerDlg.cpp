#include "vynplayerax/PlayerDlg.h"

#include "QorvPlayer.h"
#include "foundation/QorvException.h"
#include "platform/Folders.h"
#include "platform/ProfileFile.h"
#include "platform/component/ModuleServer.h"
#include "frontend/core/Exception.h"
#include "frontend/core/FolderPath.h"
#include "frontend/core/MessageBoxes.h"
#include "frontend/core/MessageTable.h"
#include "frontend/ui/ProgramDialogs.h"
#include "frontend/ui/QorvButton.h"
#include "frontend/ui/SkinEvents.h"
#include "frontend/ui/SldBack.h"
#include "vynplayerax/ControlDialogs.h"
#include "vynplayerax/PngResource.h"
#include "vynplayerax/ScriptOpening.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <dlfcn.h>
#include <exception>
#include <memory>
#include <vector>

#include <wx/utils.h>
#include <wx/weakref.h>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace vynplayerax {

namespace {

const wchar_t *const kSource = L"PlayerDlg";
// The control's texts, from the message table in the configured language.
std::wstring ErrorText(int code) {
    return qorvpl::CMessageTable::GetInstance().GetErrorText(code);
}

// What the exception being handled says (the engine's messages are narrow text).
std::string CurrentFailure() {
    try {
        throw;
    } catch (const qorv::QorvException &e) {
        return e.GetMessage() ? e.GetMessage() : "";
    } catch (const qorvpl::Exception &e) {
        return wxString(e.Message()).ToStdString(wxConvUTF8);
    } catch (const std::exception &e) {
        return e.what();
    } catch (...) {
        return "an unknown exception";
    }
}

// A failed toolkit check inside someone else's program goes to stderr: a debugging box of ours
// would stop the host's window.
void LogAssert(const wxString &file, int line, const wxString &function, const wxString &cond,
               const wxString &message) {
    std::fprintf(stderr, "vynplayerax: toolkit check failed at %s:%d in %s: %s %s\n",
                 file.utf8_str().data(), line, function.utf8_str().data(), cond.utf8_str().data(),
                 message.utf8_str().data());
}

std::wstring Wide(const std::string &utf8) {
    return wxString::FromUTF8(utf8.c_str()).ToStdWstring();
}

// The three image buttons: control id, picture, the name its failure gives, tooltip, x.
struct ButtonRow {
    int id;
    unsigned int resourceId;
    const wchar_t *resourceName;
    const wchar_t *tooltip;
    int x;
};
const ButtonRow kButtons[] = {
    {CPlayerDlg::IDC_PLAY, 214, L"IDB_PNG_PLAY", L"PLAY", 20},
    {CPlayerDlg::IDC_PAUSE, 213, L"IDB_PNG_PAUSE", L"PAUSE", 20},
    {CPlayerDlg::IDC_STOP, 217, L"IDB_PNG_STOP", L"STOP", 40},
};

// Loads a bar's track and thumb pictures from their records and lays the bar out over both.
void LoadBar(qorvpl::CSldBack &bar, ResourceSkinImage &track, ResourceSkinImage &thumb) {
    wxImage trackImage, thumbImage;
    if (!LoadPngResource(track.resourceId, trackImage))
        throw qorvpl::Exception(kSource, __LINE__, ErrorText(qorvpl::STR_ERR_LOAD_FILE),
                                {track.image.image});
    if (!LoadPngResource(thumb.resourceId, thumbImage))
        throw qorvpl::Exception(kSource, __LINE__, ErrorText(qorvpl::STR_ERR_RESOURCE));
    bar.SetSkinImages(track.image, trackImage, thumb.image, thumbImage);
}

ResourceSkinImage Record(int x, int y, unsigned int resourceId, int width = 0, int height = 0) {
    ResourceSkinImage record;
    record.image.width = width;
    record.image.height = height;
    record.image.x = x;
    record.image.y = y;
    record.resourceId = resourceId;
    return record;
}

} // namespace

int CPlayerDlg::ClampSize(uint32_t size) {
    return static_cast<int>(std::min<uint32_t>(std::max<uint32_t>(size, 1), 8192));
}

CPlayerDlg::CPlayerDlg(uint32_t width, uint32_t height, const std::wstring &targetUrl,
                       wxWindow *parent)
    : wxPanel(parent, wxID_ANY, wxPoint(0, 0), wxSize(12, 12), wxTAB_TRAVERSAL),
      m_renderWidth(width), m_renderHeight(height), m_targetUrl(targetUrl),
      m_drawTimer(this, TIMER_DRAW), m_progressTimer(this, TIMER_PROGRESS),
      m_downloadTimer(this, TIMER_DOWNLOAD) {
    static const bool assertsLogged = (wxSetAssertHandler(&LogAssert), true);
    (void)assertsLogged;
    // The control's boxes belong to the control's window, which the player window may leave.
    m_dialogs.reset(
        new qorvpl::ProgramDialogs(std::unique_ptr<qorv::QorvDialogs>(new ControlDialogs(parent))));
    SetBackgroundColour(*wxWHITE);
    // The window's own controls, which the set-up places and dresses.
    m_renderFrame = new wxWindow(this, IDC_RENDER, wxPoint(0, 0), wxSize(12, 12));
    m_renderFrame->SetBackgroundColour(*wxBLACK);
    m_play = new qorvpl::CQorvButton(this, IDC_PLAY);
    m_pause = new qorvpl::CQorvButton(this, IDC_PAUSE);
    m_stop = new qorvpl::CQorvButton(this, IDC_STOP);
    m_play->SetLabel(L"play");
    m_pause->SetLabel(L"pause");
    m_stop->SetLabel(L"stop");

    Bind(wxEVT_BUTTON, &CPlayerDlg::OnButton, this);
    Bind(qorvpl::QORV_EVT_PROGRESS_PRESSED, &CPlayerDlg::OnSeekStart, this);
    Bind(qorvpl::QORV_EVT_PROGRESS_RELEASED, &CPlayerDlg::OnSeekEnd, this);
    Bind(qorvpl::QORV_EVT_VOLUME_SET, &CPlayerDlg::OnVolumeChange, this);
    Bind(wxEVT_TIMER, &CPlayerDlg::OnTimer, this);
    Bind(wxEVT_SET_CURSOR, &CPlayerDlg::OnSetCursor, this);
    Bind(wxEVT_CHAR_HOOK, &CPlayerDlg::OnCharHook, this);
}

CPlayerDlg::~CPlayerDlg() {
    // Before any child goes: the engine's window lives inside the render frame.
    ShutDown();
}

bool CPlayerDlg::OnInitDialog() {
    try {
        // The module's own folder, links not resolved; the host's current folder is left alone.
        m_moduleFolder = qorvpl::GetFolderPath(Wide(qorv::component::ModuleServer::ModulePath()));
        const std::wstring userRoot = Wide(qorv::platform::DocumentsFolder()) + L"/VynPlayer";
        m_session.searchFolders[2] = userRoot + L"/Datafiles";
        // The shipped data sits beside the module.
        m_session.searchFolders[3] = m_moduleFolder + L"/Datafiles";
        qorvpl::CMessageTable::GetInstance().LoadFromIni(m_moduleFolder + L"/menu.ini");
        LoadPlayerSettings();
        BuildPlayerControls();
        m_renderFrame->SetSize(20, 20, ClampSize(m_renderWidth), ClampSize(m_renderHeight));
        CreatePlayer();
        if (m_player)
            m_drawTimer.StartOnce(kDrawPeriodMs);
        SearchPlugins();
        // A converter's answer is awaited beside the host's window loop, not inside it.
        m_filEngine.SetDeferExchanges(true);
        StartTargetDownload(m_targetUrl);
    } catch (const qorvpl::Exception &e) {
        ShowOwnedWarning(e.Message());
    } catch (...) {
        ShowOwnedWarning(ErrorText(qorvpl::STR_ERR_CONTROL_UNKNOWN));
        return false;
    }
    return true;
}

void CPlayerDlg::LoadPlayerSettings() {
    qorv::platform::ProfileFile file;
    const std::string path = qorv::platform::ApplicationDataFolder() + "/VynPlayer/VynPlayer.ini";
    file.Load(Wide(path));
    if (file.TooLarge())
        std::fprintf(stderr,
                     "vynplayerax: the settings file %s is larger than %zu MiB: it is not read, "
                     "and the defaults are used.\n",
                     path.c_str(), qorv::platform::ProfileFile::kSizeLimit >> 20);
    m_session.filLimit = file.GetInt(L"CONVERT", L"FIL_RIMIT", 100);
    m_session.volume = file.GetInt(L"SOUND", L"SOUND_VOLUME", 50);
}

void CPlayerDlg::BuildPlayerControls() {
    const int h = ClampSize(m_renderHeight);
    const int w = ClampSize(m_renderWidth);
    for (const ButtonRow &row : kButtons) {
        qorvpl::CQorvButton *button = static_cast<qorvpl::CQorvButton *>(FindWindow(row.id));
        wxImage image;
        if (!LoadPngResource(row.resourceId, image) || !button->SetSkinImage(image))
            throw qorvpl::Exception(kSource, __LINE__, ErrorText(qorvpl::STR_ERR_LOAD_FILE),
                                    {row.resourceName});
        button->Move(row.x, h + 30);
        button->SetLabel(wxEmptyString);
        if (row.id == IDC_PAUSE)
            button->Hide();
        button->SetToolTipText(row.tooltip);
    }

    m_seekTrack = Record(65, h + 40, 215);
    m_seekThumb = Record(65, h + 32, 216);
    m_volumeTrack = Record(210, h + 31, 219);
    m_volumeThumb = Record(210, h + 34, 220);

    m_seek = new qorvpl::CPrgSlider(this, IDC_SEEK);
    m_seek->Hide();
    LoadBar(*m_seek, m_seekTrack, m_seekThumb);
    m_seek->Show();

    m_volume = new qorvpl::CVolSlider(this, IDC_VOLUME);
    m_volume->Hide();
    LoadBar(*m_volume, m_volumeTrack, m_volumeThumb);
    m_volume->Show();

    m_overlay = new CPlaySkin(this, this);
    m_overlay->LoadImage(Record(20, 20, 222, w, h));
    m_overlay->Show();

    // The master volume belongs to the engine library: it holds for the player made later.
    qorv::QorvPlayer::setVolume(m_session.volume, 0, 100, false);
    m_volume->qorvpl::CSldBack::SetPos(std::min(std::max(m_session.volume, 0), 100), true);
}

void CPlayerDlg::CreatePlayer() {
    GtkWidget *widget = m_renderFrame->GetHandle();
    gtk_widget_realize(widget);
    GdkWindow *window = gtk_widget_get_window(widget);
    if (!window || !gdk_window_ensure_native(window))
        throw qorvpl::Exception(kSource, __LINE__, ErrorText(qorvpl::STR_ERR_DRAW_AREA));
    // The engine opens its own connection: the frame must exist on the server first.
    gdk_display_sync(gdk_window_get_display(window));
    // A token of the host process (never null: null would give the engine a window of its own).
    void *host = dlopen(nullptr, RTLD_NOW);
    m_player = qorv::createQorvplayerEx(GDK_WINDOW_XID(window), host, ClampSize(m_renderWidth),
                                        ClampSize(m_renderHeight), false);
    if (!m_player) {
        // Another player lives in this process (a second control, say), and the engine keeps
        // one: this window has nothing to play with, which its buttons and a box say.
        m_play->Enable(false);
        m_pause->Enable(false);
        m_stop->Enable(false);
        throw qorvpl::Exception(kSource, __LINE__, ErrorText(qorvpl::STR_ERR_SECOND_PLAYER));
    }
    // The overlay stays above the frame, and so above the engine's window inside it.
    if (m_overlay)
        m_overlay->Place(20, 20, ClampSize(m_renderWidth), ClampSize(m_renderHeight));
}

void CPlayerDlg::SearchPlugins() {
    m_filEngine.SearchPlugins(m_moduleFolder,
                              Wide(qorv::platform::DocumentsFolder()) + L"/VynPlayer");
}

void CPlayerDlg::StartTargetDownload(const std::wstring &url) {
    ScriptOpening opening(m_session, m_filEngine);
    const bool fetchable = opening.BeginTarget(url, [this] {
        if (m_player)
            m_player->stop();
        m_progressTimer.Stop();
    });
    // Nothing to play until the script is here.
    EnableButtons(false);
    if (!fetchable)
        return;
    m_download.reset(new TargetDownload(url));
    m_downloadTimer.Start(20);
}

void CPlayerDlg::FinishTargetScript() {
    m_downloadTimer.Stop();
    std::wstring failure;
    const std::wstring path = m_download->TakeFile(failure);
    m_download.reset();
    bool buttonsFollow = true;
    if (!RunOpeningStep([&] {
            ScriptOpening opening(m_session, m_filEngine);
            buttonsFollow = opening.FinishTarget(m_targetUrl, path, failure);
        }))
        return;
    AwaitConverterOrEnable(buttonsFollow);
}

void CPlayerDlg::AwaitConverterOrEnable(bool buttonsFollow) {
    if (const ConverterRequest *pending = m_filEngine.PendingExchange()) {
        m_buttonsFollow = buttonsFollow;
        m_exchange.reset(new ConverterExchange(*pending));
        m_downloadTimer.Start(20);
        return;
    }
    if (buttonsFollow)
        EnableButtons(m_session.loaded != 0);
    // The opening has ended: a click kept meanwhile plays now, when there is a script.
    const bool play = m_playWhenLoaded && m_session.loaded;
    m_playWhenLoaded = false;
    if (play)
        OnPlay();
}

void CPlayerDlg::FinishConverterExchange() {
    m_downloadTimer.Stop();
    m_filEngine.AddAnswer(m_exchange->Request(), m_exchange->Take());
    m_exchange.reset();
    // The whole text again: the segments before come from the plug-ins as they did, and the
    // answer now known is used (and, for a failure, shown) where the conversion stopped.
    if (!RunOpeningStep([this] {
            ScriptOpening opening(m_session, m_filEngine);
            opening.PrepareScript();
        }))
        return;
    AwaitConverterOrEnable(m_buttonsFollow);
}

bool CPlayerDlg::RunOpeningStep(const std::function<void()> &step) {
    try {
        step();
    } catch (const qorvpl::Exception &e) {
        ShowOwnedWarning(e.Message());
        return false;
    } catch (...) {
        ShowOwnedWarning(ErrorText(qorvpl::STR_ERR_CONTROL_UNKNOWN));
        // Not from inside its own handler: the window goes once the event is done.
        CallAfter([this] { Destroy(); });
        return false;
    }
    return true;
}

void CPlayerDlg::EnableButtons(bool enable) {
    m_play->Enable(enable);
    m_pause->Enable(enable);
    m_stop->Enable(enable);
}

int CPlayerDlg::StartPlayback() {
    const wchar_t *folders[] = {
        m_session.searchFolders[0].c_str(), m_session.searchFolders[1].c_str(),
        m_session.searchFolders[2].c_str(), m_session.searchFolders[3].c_str(), nullptr};
    std::vector<wchar_t> text(m_session.playText.begin(), m_session.playText.end());
    text.push_back(L'\0');
    if (m_player) {
        // Only a conversion's "//@fil" marks name FIL lines; in a script they are comments.
        m_player->setScriptFromFil(m_session.playFromFil == 1);
        m_player->playScript(text.data(), folders, false);
    }
    m_session.state = PLAY_STATE_PLAYING;
    // Without a player there is nothing to draw or to follow.
    if (m_player) {
        m_player->Draw();
        m_progressTimer.Start(16);
    }
    return 1;
}

void CPlayerDlg::OnPlay() {
    // A click while the target is still on its way is kept, with the overlay up: the script
    // plays once it is here. Dropped, the overlay went and nothing played, with no way back.
    if (!m_session.loaded && (m_download || m_exchange)) {
        m_playWhenLoaded = true;
        return;
    }
    ShowOverlay(false);
    try {
        if (!m_session.loaded)
            return;
        if (m_session.state == PLAY_STATE_STOPPED) {
            StartPlayback();
        } else if (m_session.state == PLAY_STATE_PAUSED) {
            if (m_player)
                m_player->play();
            m_session.state = PLAY_STATE_PLAYING;
        }
        ShowPlaying(true);
    } catch (const qorvpl::Exception &e) {
        ShowOwnedWarning(e.Message());
    } catch (...) {
        ShowOwnedWarning(ErrorText(qorvpl::STR_ERR_CONTROL_UNKNOWN));
        // Not from inside its own handler: the window goes once the event is done.
        CallAfter([this] { Destroy(); });
    }
}

void CPlayerDlg::OnPause() {
    try {
        if (m_session.state == PLAY_STATE_PLAYING) {
            if (m_player)
                m_player->pause();
            m_session.state = PLAY_STATE_PAUSED;
        }
    } catch (...) {
        EngineFailed("pause", CurrentFailure());
    }
    ShowPlaying(false);
    ShowOverlay(true);
}

void CPlayerDlg::OnStop() {
    try {
        if (m_player)
            m_player->stop();
    } catch (...) {
        EngineFailed("stop", CurrentFailure());
    }
    m_progressTimer.Stop();
    m_session.state = PLAY_STATE_STOPPED;
    if (m_seek)
        m_seek->SetPos(0, true);
    ShowPlaying(false);
    ShowOverlay(true);
}

void CPlayerDlg::OnButton(wxCommandEvent &event) {
    switch (event.GetId()) {
    case IDC_PLAY:
        OnPlay();
        break;
    case IDC_PAUSE:
        OnPause();
        break;
    case IDC_STOP:
        OnStop();
        break;
    default:
        event.Skip();
    }
}

void CPlayerDlg::OnSeekStart(wxCommandEvent &) {
    if (m_session.state == PLAY_STATE_STOPPED)
        return;
    try {
        if (m_player)
            m_player->stop();
    } catch (...) {
        EngineFailed("seek", CurrentFailure());
    }
    m_progressTimer.Stop();
}

void CPlayerDlg::OnSeekEnd(wxCommandEvent &) {
    const int position = m_seek ? m_seek->GetPos() : 0;
    try {
        // The whole play text again from its first line, then the seek: also while stopped.
        StartPlayback();
        if (m_player)
            m_player->seekScript(static_cast<float>(position) / 100.0f);
        ShowPlaying(true);
    } catch (...) {
        EngineFailed("seek", CurrentFailure());
    }
}

void CPlayerDlg::OnVolumeChange(wxCommandEvent &) {
    if (!m_volume)
        return;
    m_session.volume = m_volume->GetPos();
    qorv::QorvPlayer::setVolume(m_session.volume, 0, 100, false);
}

void CPlayerDlg::OnTimer(wxTimerEvent &event) {
    if (event.GetId() == TIMER_DOWNLOAD) {
        if (m_download && m_download->Done())
            FinishTargetScript();
        else if (m_exchange && m_exchange->Done())
            FinishConverterExchange();
        return;
    }
    if (!m_player) {
        event.Skip();
        return;
    }
    try {
        if (event.GetId() == TIMER_DRAW) {
            DrawAndRearm();
        } else if (event.GetId() == TIMER_PROGRESS) {
            if (!m_player->getStatusSeek() && m_seek)
                m_seek->SetPos(static_cast<int>(m_player->getProgress() * 100.0f), true);
            if (!m_player->getStatusPlay()) {
                OnStop();
                return;
            }
        }
    } catch (...) {
        EngineFailed(event.GetId() == TIMER_DRAW ? "drawing" : "progress", CurrentFailure());
        return;
    }
    event.Skip();
}

void CPlayerDlg::DrawAndRearm() {
    // The next frame is timed from the start of this one, and is never due as this one ends: a
    // frame that outlasts the period (one that waits for its data files) leaves the window loop
    // a turn for the events waiting, a close among them, instead of starving them.
    struct Rearm {
        wxWeakRef<CPlayerDlg> dialog; // a box the frame shows may see the page close
        std::chrono::steady_clock::time_point started;
        ~Rearm() {
            if (!dialog || dialog->m_shutDown || !dialog->m_player)
                return;
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - started);
            dialog->m_drawTimer.StartOnce(static_cast<int>(
                std::max<long>(1, kDrawPeriodMs - static_cast<long>(spent.count()))));
        }
    } rearm{this, std::chrono::steady_clock::now()};
    m_player->Draw();
}

void CPlayerDlg::OnSetCursor(wxSetCursorEvent &event) {
    if (m_player && m_player->getStatusSeek()) {
        event.SetCursor(wxCursor(wxCURSOR_WAIT));
        return;
    }
    event.Skip();
}

void CPlayerDlg::OnCharHook(wxKeyEvent &event) {
    // These neither close the window nor press a button.
    switch (event.GetKeyCode()) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
    case WXK_ESCAPE:
    case WXK_SPACE:
        return;
    default:
        event.Skip();
    }
}

void CPlayerDlg::ShutDown() {
    if (m_shutDown)
        return;
    m_shutDown = true;
    // A download that runs is cancelled: the window does not wait for the server.
    m_downloadTimer.Stop();
    m_download.reset();
    m_exchange.reset();
    try {
        if (m_player)
            m_player->stop();
    } catch (...) {
        std::fprintf(stderr, "vynplayerax: the engine failed to stop at shut-down\n");
    }
    m_progressTimer.Stop();
    m_drawTimer.Stop();
    m_filEngine.FreeAll();
    try {
        qorv::deleteQorvplayer(m_player);
    } catch (...) {
        std::fprintf(stderr, "vynplayerax: the engine failed at shut-down\n");
    }
    m_player = nullptr;
}

void CPlayerDlg::ShowPlaying(bool playing) {
    m_pause->Show(playing);
    m_play->Show(!playing);
}

void CPlayerDlg::ShowOverlay(bool show) {
    if (m_overlay)
        m_overlay->Show(show);
}

void CPlayerDlg::ShowOwnedWarning(const std::wstring &text) {
    void *previous = qorvpl::BoxOwner();
    qorvpl::SetBoxOwner(this);
    qorvpl::ShowWarningText(text);
    qorvpl::SetBoxOwner(previous);
}

void CPlayerDlg::EngineFailed(const char *where, const std::string &what) {
    if (!m_engineFailureShown)
        std::fprintf(stderr, "vynplayerax: the engine failed (%s): %s\n", where, what.c_str());
    m_progressTimer.Stop();
    m_session.state = PLAY_STATE_STOPPED;
    if (m_seek)
        m_seek->SetPos(0, true);
    ShowPlaying(false);
    ShowOverlay(true);
    if (!m_engineFailureShown) {
        m_engineFailureShown = true;
        ShowOwnedWarning(ErrorText(qorvpl::STR_ERR_CONTROL_UNKNOWN));
    }
}

} // namespace vynplayerax
