// The main window's side of a play: play, pause, stop, seek, volume, mute, the capture
// request, and the UI's look at the play that the drawing thread leaves to the UI thread.
#include <algorithm>

#include <wx/utils.h>

#include "QorvPlayer.h"
#include "qorvpl/app/GuardedCommand.h"
#include "qorvpl/app/QorvplDlg.h"
#include "frontend/core/Exception.h"
#include "frontend/core/MessageBoxes.h"
#include "frontend/core/MessageTable.h"
#include "qorvpl/core/ScriptFile.h"
#include "qorvpl/ui/EditDlg.h"
#include "frontend/ui/QorvButton.h"
#include "qorvpl/ui/QorvEditor.h"
#include "frontend/ui/SldBack.h"

namespace qorvpl {

// Carries the editor's text to the engine and keeps the window in step with it. StartPlay and
// PlayRange check the text, PrepareScript turns it into the play text, and PlayScript hands that
// to the engine. The shared playState is 0 when stopped, 1 when playing and 2 when paused, and
// StopPlay brings it back to 0. A capture takes the same path with m_captureRequested set
// beforehand. The UI timer polls the engine, moves the slider and acts on the end of a play.
bool CqorvplDlg::TakeEditorText(std::wstring &text, int &kind) {
    text = m_editor->GetScript(kind);
    if (!text.empty())
        return true;
    ShowErrorMessage(STR_ERR_NOT_SC);
    return false;
}

void CqorvplDlg::SetScriptFolderFromSource(bool fromUrl) {
    const std::wstring &source = m_state.GetSourcePath();
    if (source.empty())
        return;
    if (fromUrl) {
        const std::size_t slash = source.find_last_of(L'/');
        if (slash != std::wstring::npos)
            m_state.scriptFolder = source.substr(0, slash + 1);
        return;
    }
    const std::size_t slash = source.find_last_of(L"\\/");
    if (slash != std::wstring::npos)
        m_state.scriptFolder = source.substr(0, slash);
}

// Starts a play from state 0 and resumes one from state 2. A resume goes on with the script the
// engine already has, so edits made during the pause are not heard or seen. In state 1 only the
// buttons are refreshed and the result is true.
bool CqorvplDlg::StartPlay() {
    std::wstring text;
    int kind = 0;
    if (!TakeEditorText(text, kind))
        return false;
    m_state.scriptFolder.clear();
    m_state.converterFolders.clear();
    if (m_state.playState == 0) {
        // An unmodified file plays as it is on disk now; otherwise the editor's text plays.
        if (m_state.fromUrl != 1 && m_state.fromFile == 1 && !m_editor->IsModified())
            RereadUnmodifiedFile();
        else
            m_state.SetSourceText(text);
        SetScriptFolderFromSource(m_state.fromUrl == 1);
        // -1, -1 stands for no line range, so the whole text is converted.
        if (!PrepareScript(-1, -1, 0)) {
            // Set before EndCaptureRequest, because EnableControls reads it to decide whether the
            // slider is switched on.
            m_state.scriptReady = 0;
            if (m_captureRequested)
                EndCaptureRequest();
            return false;
        }
        m_state.scriptReady = 1;
        // On failure PlayScript has already stopped the play, cleared scriptReady and told the
        // user.
        if (!PlayScript())
            return false;
        m_state.playState = 1;
    } else if (m_state.playState == 2) {
        m_player->play();
        m_state.playState = 1;
    }
    ShowPlayButton(false);
    return true;
}

// Plays the given lines of a text that needs conversion. The editor's text is used even when an
// unmodified file is open; the file is not read again as in StartPlay. For a text of the script
// kind PrepareScript ignores the range and the whole script plays.
void CqorvplDlg::PlayRange(int startLine, int endLine) {
    wxBusyCursor wait;
    Guarded([&] {
        std::wstring text;
        int kind = 0;
        if (!TakeEditorText(text, kind))
            return;
        m_state.scriptFolder.clear();
        m_state.converterFolders.clear();
        // A paused play is given up here, not resumed: the range begins a new one.
        if (m_state.playState == 2)
            StopPlay();
        m_state.SetSourceText(text);
        SetScriptFolderFromSource(m_state.fromUrl == 1);
        if (!PrepareScript(startLine, endLine, 0)) {
            m_state.scriptReady = 0;
            if (m_captureRequested)
                EndCaptureRequest();
            return;
        }
        m_state.scriptReady = 1;
        if (!PlayScript())
            return;
        m_state.playState = 1;
        ShowPlayButton(false);
        m_progress->Enable(true);
    });
}

// Stores the play text for PlayScript and returns whether it may be played. The flag passed to
// SetPlayText records whether the text came from a conversion.
bool CqorvplDlg::PrepareScript(int rangeStart, int rangeEnd, int quiet) {
    int kind = 0;
    // Asks the editor again and does not use the copy its callers took, so what plays is the
    // editor's content at this point.
    std::wstring text = m_editor->GetScript(kind);
    if (kind == kScriptKindScript) {
        m_state.SetPlayText(std::move(text), false);
        return true;
    }
    std::wstring output;
    const bool converted =
        Plugins().ConvertFilScript(WithoutCarriageReturns(text), 0, m_state.filLimit, rangeStart,
                                   rangeEnd, quiet != 0, output, m_state.converterFolders);
    // Stored even when the conversion failed, so the earlier play text is gone by then; callers
    // must go by the result.
    m_state.SetPlayText(std::move(output), true);
    return converted;
}

// Plays whatever play text was stored last. A repeat or a seek therefore uses the same script
// again, without a new conversion and without regard to later edits.
bool CqorvplDlg::PlayScript() {
    std::wstring text = m_state.GetPlayText();
    const bool capture = m_captureRequested == 1;
    // Only a conversion's "//@fil" marks name FIL lines; in a script of the editor they are
    // comments.
    m_player->setScriptFromFil(m_state.playTextFromFil == 1);
    if (capture) {
        m_player->setCaptureOptions(true);
        const wchar_t *variant = m_player->getScriptForCapture(text.c_str());
        // A null variant becomes an empty script, since a wstring cannot be assigned from a null
        // pointer.
        text = variant != nullptr ? variant : L"";
    }
    // Cleared for each new play, or the timer would ignore its end.
    m_endActedOn = false;
    // `text` is this play's own copy: the engine may write into it.
    const bool started = m_player->playScript(text.data(), m_state.BuildSearchList(), capture);
    m_state.playState = 1;
    if (!started) {
        // A script the engine refuses never ends: it must not look as if it played.
        StopPlay();
        m_state.scriptReady = 0;
        // Needed after StopPlay: in a capture that call switches the controls on again while
        // scriptReady is still 1, and the slider with them.
        m_progress->Enable(false);
        ShowErrorMessage(STR_ERR_PLAY_SCRIPT);
        return false;
    }
    return true;
}

// The common way back to state 0, for the user's stop, a refused script and the end of a play. It
// also ends a capture request, so a capture must be requested after this call, not before.
void CqorvplDlg::StopPlay() {
    if (m_player != nullptr)
        m_player->stop();
    if (m_captureRequested) {
        EnableControls(true);
        m_captureRequested = 0;
    }
    m_state.playState = 0;
    if (m_progress != nullptr)
        m_progress->SetPos(0, true);
    ShowPlayButton(true);
}

void CqorvplDlg::OnPlay() {
    wxBusyCursor wait;
    Guarded([&] {
        StartPlay();
        // After a failed preparation there is nothing to seek in, so the slider stays off while
        // the buttons come back.
        m_progress->Enable(m_state.scriptReady == 1);
        m_play->Enable(true);
        m_pause->Enable(true);
        m_stop->Enable(true);
    });
}

void CqorvplDlg::OnPause() {
    wxBusyCursor wait;
    if (m_state.playState == 1) {
        m_player->pause();
        m_state.playState = 2;
    }
    ShowPlayButton(true);
}

void CqorvplDlg::OnStop() {
    wxBusyCursor wait;
    StopPlay();
}

// The slider counts in hundredths of the engine's progress value, so position 250 seeks to 2.5.
// The press has stopped the play, so the script is started again first and then moved.
void CqorvplDlg::SeekToSlider(int position) {
    if (m_player == nullptr || !PlayScript())
        return;
    m_player->seekScript(static_cast<float>(position) / 100.0f);
    ShowPlayButton(false);
}

void CqorvplDlg::ApplyVolume() {
    m_state.soundVolume = m_volume->GetPos();
    // A slider position of 45 becomes 4500 on the scale from 0 to 10000. The mute flag is passed
    // along, so moving the slider does not end a mute.
    qorv::QorvPlayer::setVolume(m_state.soundVolume * 100, 0, 10000, m_state.soundMute != 0);
}

// soundVolume is left alone, so switching the mute off brings the earlier volume back.
void CqorvplDlg::ApplyMute(bool mute) {
    m_state.soundMute = mute ? 1 : 0;
    qorv::QorvPlayer::setVolume(m_state.soundVolume * 100, 0, 10000, mute);
}

void CqorvplDlg::OnStartCapture() {
    {
        // The block ends the busy cursor before a message box can appear.
        wxBusyCursor wait;
        StopPlay();
    }
    // The controls stay off for the whole capture; StopPlay or EndCaptureRequest switches them on
    // again.
    EnableControls(false);
    if (!m_player->getStatusPossibleCapture()) {
        ShowErrorMessage(STR_ERR_CAPTURE_CANNOT);
        EnableControls(true);
        return;
    }
    // Set between the two calls that depend on it: the StopPlay above would clear it, and
    // PlayScript reads it to choose a capture.
    m_captureRequested = 1;
    bool started = false;
    // `started` changes only when StartPlay returns, so an exception on the way counts as not
    // started.
    Guarded([&] { started = StartPlay(); });
    // Does nothing if the failing step has already ended the request.
    if (!started)
        EndCaptureRequest();
}

void CqorvplDlg::EndCaptureRequest() {
    if (!m_captureRequested)
        return;
    EnableControls(true);
    m_captureRequested = 0;
}

void CqorvplDlg::EnableControls(bool on) {
    for (CQorvButton *button :
         {m_play, m_pause, m_stop, m_mute, m_editorButton, m_menu, m_minimise, m_exit})
        button->Enable(on);
    m_volume->Enable(on);
    // Switching on is conditional: the slider also needs a prepared script, and the filter and
    // help buttons below need a text that is converted.
    m_progress->Enable(on && m_state.scriptReady == 1);
    m_editor->Editor()->Enable(on);
    m_editor->KindButton()->Enable(on);
    const bool filText = m_editor->ScriptKind() != kScriptKindScript;
    m_editor->FilterButton()->Enable(on && filText);
    m_editor->HelpButton()->Enable(on && filText);
}

// Exactly one of the two buttons is visible; they take each other's place.
void CqorvplDlg::ShowPlayButton(bool play) {
    if (m_play == nullptr || m_pause == nullptr)
        return;
    m_pause->Show(!play);
    m_play->Show(play);
}

void CqorvplDlg::OnUiTimer(wxTimerEvent &) {
    // Done before the player is tested, so it also runs without one.
    m_opener.Reap();
    if (m_player == nullptr)
        return;
    if (m_state.playState == 1) {
        // During a seek or a drag the slider is left alone, or the timer would pull the thumb away
        // from the user's hand.
        if (!m_player->getStatusSeek() && !m_progress->IsDragging()) {
            // The inverse of SeekToSlider: a progress of 12.5 gives position 1250, and further
            // decimals are cut off.
            const int position = static_cast<int>(m_player->getProgress() * 100.0f);
            if (position != m_progress->GetPos())
                m_progress->SetPos(position, true);
        }
        // The capturing panel's buttons stop the play themselves, which is no end of the
        // play: the program follows the stop, and repeats only a play that ran to its end.
        const bool ended = m_player->didPlayEnd();
        const bool panelStopped = m_captureRequested && m_player->getStatusPause();
        if (!m_endActedOn && (ended || panelStopped) && !m_player->getStatusPlay()) {
            // Set before the restart below, because PlayScript clears it for the new play. Set
            // afterwards, it would hide the end of the repeat.
            m_endActedOn = true;
            wxBusyCursor wait;
            StopPlay();
            // StopPlay has cleared the capture request by now, so the repeat of a captured play is
            // an ordinary play.
            if (ended && m_state.repeat == 1)
                PlayScript();
        }
    }
    const bool seeking = m_player->getStatusSeek();
    // The cursor is changed only when seeking begins or ends, not at each tick.
    if (seeking != m_seekCursor) {
        m_seekCursor = seeking;
        SetCursor(seeking ? wxCursor(wxCURSOR_WAIT) : wxNullCursor);
    }
}

void CqorvplDlg::OnButton(wxCommandEvent &event) {
    switch (event.GetId()) {
    case ID_BUTTON_PLAY:
        OnPlay();
        break;
    case ID_BUTTON_PAUSE:
        OnPause();
        break;
    case ID_BUTTON_STOP:
        OnStop();
        break;
    case ID_BUTTON_MUTE:
        ApplyMute(m_mute->IsOn());
        break;
    case ID_BUTTON_EDITOR:
        m_editor->Show(m_editorButton->IsOn());
        m_state.editShow = m_editorButton->IsOn() ? 1 : 0;
        break;
    case ID_BUTTON_MENU:
        OnMenuButton();
        break;
    case ID_BUTTON_MINIMISE:
        Iconize(true);
        break;
    case ID_BUTTON_EXIT:
        Close();
        // Returns at once, so the keyboard focus is not moved in a window that is closing.
        return;
    default:
        event.Skip();
        return;
    }
    KeepKeyboardFocus();
}

void CqorvplDlg::OnProgressPressed(wxCommandEvent &event) {
    if (m_state.playState == 0)
        return;
    StopPlay();
    // The stop sets the slider to 0; the thumb stays where the user holds it, so that the
    // release seeks there.
    m_progress->SetPos(event.GetInt(), true);
}

void CqorvplDlg::OnProgressReleased(wxCommandEvent &event) {
    wxBusyCursor wait;
    // The restart and the seek run inside Guarded, like the other commands that start a script.
    Guarded([&] { SeekToSlider(event.GetInt()); });
}

void CqorvplDlg::OnVolumeSet(wxCommandEvent &) {
    ApplyVolume();
}

} // namespace qorvpl
