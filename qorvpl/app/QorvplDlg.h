#pragma once
// CqorvplDlg: the player program's main window. A caption-less skinned frame with eight image
// buttons, the progress and volume sliders, the title and the player area in which the engine
// renders; it owns the engine's player, the drawing thread, the script editor, the FIL
// plug-ins and the player state with the settings. Everything here runs on the UI thread;
// the drawing thread only draws (DrawThread).
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "qorvpl/app/DrawThread.h"
#include "qorvpl/app/ExternalOpener.h"
#include "frontend/core/FilEngine.h"
#include "qorvpl/core/PlayerSettings.h"
#include "qorvpl/core/PlayerState.h"
#include "qorvpl/ui/EditorOwner.h"

class wxMenu;

namespace qorv {
class QorvPlayer;
}

namespace qorvpl {

class CConfigDlg;
class CEditDlg;
class CIeDialog;
class CLogDlg;
class CPlayerArea;
class CPrgSlider;
class CQorvButton;
class CSelectDlg;
class CTitle;
class CVolSlider;

//! Control ids of the main window and the commands of its menu.
enum E_MAIN_ID : int {
    ID_BUTTON_PLAY = 1000,
    ID_BUTTON_PAUSE = 1001,
    ID_BUTTON_STOP = 1002,
    ID_BUTTON_MUTE = 1003,
    ID_BUTTON_EDITOR = 1004,
    ID_BUTTON_MENU = 1005,
    ID_BUTTON_MINIMISE = 1006,
    ID_BUTTON_EXIT = 1007,
    ID_PLAYER_AREA = 1013,
    ID_PROGRESS_SLIDER = 1014,
    ID_VOLUME_SLIDER = 1018,
    ID_TITLE = 1020,
    ID_CMD_OPEN_SCRIPT = 32773,
    ID_CMD_OPEN_URL = 32774,
    ID_CMD_SAVE = 32775,
    ID_CMD_SETTINGS = 32777,
    ID_CMD_SAVE_AS = 32778,
    ID_CMD_WRITE_SCRIPT = 32779,
    ID_CMD_HELP = 32780,
    ID_CMD_EXIT = 32782,
    ID_CMD_EDITOR = 32783,
    ID_CMD_PLAY_PAUSE = 32784,
    ID_CMD_FILTER = 32786,
    ID_CMD_ABOUT = 32787,
    ID_CMD_STOP = 32788,
    ID_CMD_MUTE = 32789,
    ID_CMD_CAPTURE = 32790,
    ID_CMD_NEW = 32795,
    ID_CMD_SHOW_LOG = 32797,
    ID_CMD_ONLINE = 32799,
    ID_CMD_REPEAT = 32808,
    ID_CMD_WRITE_ARCHIVE = 32817,
};

//! Menu items carry the command less this offset: the toolkit's menu ids stay below 0x7fff.
constexpr int kMenuIdOffset = 30000;

//! Which file, as it was on disk: a script read again only when it changed since.
struct FileStamp {
    bool valid = false;
    unsigned long long device = 0, inode = 0;
    long long size = 0, seconds = 0, nanoseconds = 0;
    static FileStamp Of(const std::wstring &path);
    bool operator==(const FileStamp &o) const {
        return valid == o.valid && device == o.device && inode == o.inode && size == o.size &&
               seconds == o.seconds && nanoseconds == o.nanoseconds;
    }
};

//! Asks the main window to withdraw a capture request (posted by whoever ends one).
wxDECLARE_EVENT(QORV_EVT_END_CAPTURE_REQUEST, wxCommandEvent);

class CqorvplDlg : public wxFrame, public EditorOwner {
public:
    //! The window and its members; nothing is set up yet. `startPath` is the script or URL to
    //! open once the set-up is done (empty: none); `startCopy`, when given, is the URL's download
    //! made already, which the window opens and removes.
    explicit CqorvplDlg(const std::wstring &startPath, const std::wstring &startCopy = {});
    ~CqorvplDlg() override;

    //! The whole set-up: settings, texts, editor, skin, plug-ins, the engine's player and the
    //! drawing thread. False when it failed; the failure was shown and the caller ends the
    //! program (ShutDown, then Destroy).
    bool SetUp();
    //! The shut-down in its fixed order: settings saved, playback stopped, the drawing thread
    //! ended, plug-ins freed, editor gone, player deleted. Runs once; the window itself stays
    //! for the caller to destroy.
    void ShutDown();

    // EditorOwner
    void PlayRange(int startLine, int endLine) override;
    void SelectFilter() override;
    void ShowPluginHelp(const std::wstring &name) override;
    void OpenDroppedFile(const std::wstring &path) override;
    void SaveScript() override;
    wxWindow *DockedWindow() override { return this; }

private:
    // ---- set-up (QorvplDlg.cpp) ----
    void ApplySkin();
    void ApplyViewSettings();
    void CreatePlayer();
    void PlaceEditor();
    void OnPaint(wxPaintEvent &event);
    void OnLeftDown(wxMouseEvent &event);
    void OnMotion(wxMouseEvent &event);
    void OnLeftUp(wxMouseEvent &event);
    void OnCaptureLost(wxMouseCaptureLostEvent &event);
    void OnMove(wxMoveEvent &event);
    void OnClose(wxCloseEvent &event);
    void OnCharHook(wxKeyEvent &event);
    //! Keys reach the window only through a focused child: when no visible child of this
    //! window has the focus, the player area takes it (the engine's picture covers it).
    void KeepKeyboardFocus();

    // ---- the update check (QorvplDlgUpdate.cpp) ----
    //! Posted by the set-up; runs the check once the set-up has returned.
    void OnVersionCheck();

    // ---- the settings dialog (QorvplDlgSettings.cpp) ----
    //! The dialog object, made once with the settings as loaded.
    void MakeSettingsDialog();
    //! The Settings command: the dialog, then its result taken over.
    void OnSettings();
    //! Destroys the dialog object (shut-down).
    void DropSettingsDialog();

    // ---- playback (QorvplDlgPlayback.cpp) ----
    bool StartPlay();
    //! The editor's text when it is not empty, else the STR_ERR_NOT_SC box and false.
    bool TakeEditorText(std::wstring &text, int &kind);
    //! scriptFolder from the source path (or URL) as StartPlay's step 3 sets it.
    void SetScriptFolderFromSource(bool fromUrl);
    bool PrepareScript(int rangeStart, int rangeEnd, int quiet);
    //! The FIL plug-ins, searched at their first use: a start that converts no FIL text and
    //! lists no plug-in reads no description and loads no plug-in library.
    FilEngine &Plugins();
    bool PlayScript();
    void StopPlay();
    void OnPlay();
    void OnPause();
    void OnStop();
    void SeekToSlider(int position);
    void ApplyVolume();
    void ApplyMute(bool mute);
    void OnStartCapture();
    void EndCaptureRequest();
    void EnableControls(bool on);
    void ShowPlayButton(bool play);
    //! Step 2b of the drawing routine, on the UI thread: the progress slider, the end of a
    //! play and the wait cursor of a seek.
    void OnUiTimer(wxTimerEvent &event);
    void OnButton(wxCommandEvent &event);
    void OnProgressPressed(wxCommandEvent &event);
    void OnProgressReleased(wxCommandEvent &event);
    void OnVolumeSet(wxCommandEvent &event);

    // ---- menu and commands (QorvplDlgMenu.cpp) ----
    void OnMenuButton();
    wxMenu *BuildMenu() const;
    void PrepareMenu(wxMenu &menu) const;
    void OnCommand(wxCommandEvent &event);
    void ShowHelp();
    void ShowLog();
    void OpenOnline();
    void ShowAbout();
    //! The web dialog, made on first use as a modeless 800 x 500 window centred on the screen;
    //! an existing one is raised.
    CIeDialog &WebDialog(bool &made);

    // ---- opening and saving scripts (QorvplDlgFile.cpp) ----
public:
    //! A path or URL handed over by a second start: opened like the start path once the set-up
    //! is done (the latest one is kept until then), after the save question.
    void HandOver(const std::wstring &path);
    //! A notice that only informs: written to the log now, shown in a box once the start's show
    //! has begun, which the box does not hold.
    void TellAfterStart(const std::wstring &text);

private:
    //! The start path and the hand-over: a local file, else a URL; a refusal is told.
    void OpenStartPath(const std::wstring &path);
    bool OpenFile(const std::wstring &path);
    bool OpenUrl(const std::wstring &url);
    //! A downloaded copy of `url` opened as `OpenUrl` does; a refused kind is told.
    bool OpenDownloaded(const std::wstring &url, const std::wstring &file);
    //! Open script and a dropped file: `path` chosen by the user, reported when refused.
    void OpenChosenFile(const std::wstring &path);
    void OnOpenScript();
    void OnOpenUrl();
    void OnNew();
    bool SaveScriptFile();
    bool SaveScriptFileAs();
    void OnWriteScript();
    void OnWriteArchive();
    //! False when the calling operation must stop (Cancel, or a failed save).
    bool AskToSave();
    bool SaveCurrent();
    bool ReadScriptFile(const std::wstring &path, int scriptKind);
    //! The script unpacked from a ".bom" archive; empty when none.
    std::wstring FindScriptInArchive(const std::wstring &path);
    //! Before a play from the stopped state: an unmodified file is read again from disk.
    void RereadUnmodifiedFile();
    //! The opening steps: the editor's mode, the name, the quiet preparation (and the play).
    void SetOpenedKind(int kind);
    void SetOpenedName(const std::wstring &name);
    void PrepareOpened(bool play);
    //! The file commands of the menu; false for another command.
    bool OnFileCommand(int id);

    int m_fileEncoding = 3; // how the current script file was read and is saved
    std::wstring m_pendingHandOver;
    std::vector<std::wstring> m_startNotices; // told by TellAfterStart once the engine logs
    FileStamp m_readStamp;                    // the file last read, as it was then

    std::wstring m_startPath;
    std::wstring m_startCopy;
    int m_initialised = 0;
    bool m_shutDown = false;
    bool m_setUpFailed = false;
    bool m_settingsLoaded = false;

    CEditDlg *m_editor = nullptr;
    CConfigDlg *m_configDlg = nullptr;
    wxImage m_background;
    FilEngine m_plugins;
    std::wstring m_pluginUserRoot;
    bool m_pluginsSearched = false;
    int m_dragX = 0, m_dragY = 0;
    bool m_dragging = false;
    std::wstring m_programFolder;
    std::wstring m_startFolder;
    PlayerSettings m_settings;

    CQorvButton *m_play = nullptr;
    CQorvButton *m_pause = nullptr;
    CQorvButton *m_stop = nullptr;
    CQorvButton *m_mute = nullptr;
    CQorvButton *m_editorButton = nullptr;
    CQorvButton *m_menu = nullptr;
    CQorvButton *m_minimise = nullptr;
    CQorvButton *m_exit = nullptr;
    CPrgSlider *m_progress = nullptr;
    CVolSlider *m_volume = nullptr;
    CTitle *m_title = nullptr;
    CPlayerArea *m_playerArea = nullptr;
    wxWeakRef<CSelectDlg> m_filterDialog;
    wxWeakRef<CIeDialog> m_webDialog;
    wxWeakRef<CLogDlg> m_logDialog;

    PlayerState m_state;
    qorv::QorvPlayer *m_player = nullptr;
    DrawThread m_drawThread;
    std::atomic<int> m_captureRequested{0};
    wxTimer m_uiTimer;
    bool m_seekCursor = false;
    bool m_endActedOn = false; // the end of the current play was handled
    ExternalOpener m_opener;
};

} // namespace qorvpl
