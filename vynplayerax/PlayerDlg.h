#pragma once
// CPlayerDlg: the player window of the control. A white panel that fills the control's window,
// holding the render frame (in which the engine makes its own window), the play, pause and stop
// buttons, the seek and volume bars and the start overlay. Everything but the target's
// download and the exchanges with network FIL converters runs on the host's UI thread: a 10 ms
// timer draws the engine's frames, a 16 ms timer follows the progress and a 20 ms timer waits
// for the download or the exchange, which run on threads of their own so that the host's window
// loop goes on meanwhile.
#include "vynplayerax/ConverterExchange.h"
#include "vynplayerax/FilEngine.h"
#include "vynplayerax/PlaySession.h"
#include "vynplayerax/PlaySkin.h"
#include "vynplayerax/TargetDownload.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <wx/panel.h>
#include <wx/timer.h>

namespace qorv {
class QorvPlayer;
}
namespace qorvpl {
class CQorvButton;
class CPrgSlider;
class CVolSlider;
class ProgramDialogs;
} // namespace qorvpl

namespace vynplayerax {

class CPlayerDlg : public wxPanel {
public:
    enum {
        IDC_PLAY = 201,
        IDC_PAUSE = 202,
        IDC_STOP = 203,
        IDC_RENDER = 204,
        IDC_SEEK = 207,
        IDC_VOLUME = 208,
        TIMER_PROGRESS = 100,
        TIMER_DRAW = 101,
        TIMER_DOWNLOAD = 102,
    };
    //! The render size the window keeps within (X refuses 0, and GL buffers of a huge page-given
    //! size would exhaust the host): 1 to 8192.
    static int ClampSize(uint32_t size);

    CPlayerDlg(uint32_t width, uint32_t height, const std::wstring &targetUrl, wxWindow *parent);
    ~CPlayerDlg() override;

    //! The set-up: folders, texts, settings, controls, the engine's player, the drawing timer,
    //! the plug-ins and the target. Failures are shown here; the window stays. False when the
    //! window destroyed itself after an unexpected failure.
    bool OnInitDialog();

    //! The play button and the overlay's click.
    void OnPlay();
    void OnPause();
    void OnStop();

    const PlaySession &Session() const { return m_session; }
    qorv::QorvPlayer *Player() const { return m_player; }

private:
    void BuildPlayerControls();
    //! The FIL plug-ins of the module folder and of the user's VynPlayer folder.
    void SearchPlugins();
    //! Opens the target once, at the set-up: starts its download (ScriptOpening::BeginTarget,
    //! TargetDownload), with the buttons disabled until it has ended.
    void StartTargetDownload(const std::wstring &url);
    //! The download ended: the rest of the opening (ScriptOpening::FinishTarget). A failure
    //! of the player programs' kind is shown here; any other is shown and ends the window.
    void FinishTargetScript();
    //! The conversion stopped for a network converter: starts the exchange (ConverterExchange)
    //! and leaves the buttons disabled; else the buttons follow the loaded flag when
    //! `buttonsFollow`.
    void AwaitConverterOrEnable(bool buttonsFollow);
    //! The exchange ended: its answer recorded, the script is converted again.
    void FinishConverterExchange();
    //! Runs a step of the opening; a failure of the player programs' kind is shown, any other
    //! is shown and ends the window. False after a failure.
    bool RunOpeningStep(const std::function<void()> &step);
    void EnableButtons(bool enable);
    int StartPlayback();
    void LoadPlayerSettings();
    void CreatePlayer();

    void OnButton(wxCommandEvent &event);
    void OnSeekStart(wxCommandEvent &event);
    void OnSeekEnd(wxCommandEvent &event);
    void OnVolumeChange(wxCommandEvent &event);
    void OnTimer(wxTimerEvent &event);
    //! One frame; the draw timer is then set again for the next.
    void DrawAndRearm();
    //! The time from the start of one frame to the start of the next, at least.
    static constexpr long kDrawPeriodMs = 10;
    void OnSetCursor(wxSetCursorEvent &event);
    void OnCharHook(wxKeyEvent &event);
    void ShutDown();

    //! Shows the pause button (playing) or the play button.
    void ShowPlaying(bool playing);
    void ShowOverlay(bool show);
    //! A box owned by this window, with the warning icon.
    void ShowOwnedWarning(const std::wstring &text);
    //! An engine failure outside the guarded handlers: logged, shown once, playback stopped.
    void EngineFailed(const char *where, const std::string &what);

    FilEngine m_filEngine;
    uint32_t m_renderWidth;
    uint32_t m_renderHeight;
    std::wstring m_targetUrl;
    std::wstring m_moduleFolder;
    qorv::QorvPlayer *m_player = nullptr;
    PlaySession m_session;
    ResourceSkinImage m_seekTrack;
    ResourceSkinImage m_seekThumb;
    ResourceSkinImage m_volumeTrack;
    ResourceSkinImage m_volumeThumb;
    wxWindow *m_renderFrame = nullptr;
    qorvpl::CQorvButton *m_play = nullptr;
    qorvpl::CQorvButton *m_pause = nullptr;
    qorvpl::CQorvButton *m_stop = nullptr;
    qorvpl::CPrgSlider *m_seek = nullptr;
    qorvpl::CVolSlider *m_volume = nullptr;
    CPlaySkin *m_overlay = nullptr;
    wxTimer m_drawTimer;
    wxTimer m_progressTimer;
    wxTimer m_downloadTimer;
    std::unique_ptr<TargetDownload> m_download;
    std::unique_ptr<ConverterExchange> m_exchange;
    bool m_buttonsFollow = true;   // what the opening said, kept while a converter answers
    bool m_playWhenLoaded = false; // the overlay was clicked before the script was here
    std::unique_ptr<qorvpl::ProgramDialogs> m_dialogs;
    bool m_shutDown = false;
    bool m_engineFailureShown = false;
};

} // namespace vynplayerax
