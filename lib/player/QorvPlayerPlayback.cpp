// Script loading and playback control: the calls a host makes from its own threads. Every call
// that changes the play holds the engine mutex, so it never runs inside a frame; the getters
// read atomics.
#include "QorvPlayer.h"
#include "sound/Sound.h"
#include "foundation/CaughtCall.h"
#include "foundation/ConfigData.h"
#include "foundation/CriticalSection.h"
#include "foundation/ExclusiveAccess.h"
#include "foundation/FileSearch.h"
#include "foundation/FrameRate.h"
#include "foundation/Log.h"
#include "foundation/QorvTimer.h"
#include "player/CommandReader.h"
#include "player/CommandValues.h"
#include "player/CoverScreen.h"
#include "player/DirectCommand.h"
#include "player/ReservedProcessing.h"
#include "scene/Drawing.h"
#include "script/Doit.h"
#include "script/Parser.h"
#include "script/ParserLog.h"
#include "script/ScriptPlace.h"

#include <cstring>

namespace qorv {

namespace {

//! Writes the player's message `index` at its own level.
void PlayerMessage(const CHAR8 *file, int line, unsigned int index) {
    Log(file, line)(Log::GetLevel(E_VYN_CLASS_QORVPLAYER, index), "%s",
                    Log::GetMessageString(E_VYN_CLASS_QORVPLAYER, index));
}

//! Holds the critical section for a scope.
class SectionGuard {
public:
    explicit SectionGuard(CriticalSection &section) : section_(section) { section_.Enter(); }
    ~SectionGuard() { section_.Leave(); }
    SectionGuard(const SectionGuard &) = delete;
    SectionGuard &operator=(const SectionGuard &) = delete;

private:
    CriticalSection &section_;
};

//! The file path (when given) followed by the folders up to the null entry, as own copies.
std::vector<WSTRING> SearchPaths(const WCS16 *filePath, const WCS16 *const *folders) {
    std::vector<WSTRING> paths;
    if (filePath != nullptr) {
        paths.emplace_back(filePath);
    }
    for (const WCS16 *const *folder = folders; folder != nullptr && *folder != nullptr; ++folder) {
        paths.emplace_back(*folder);
    }
    return paths;
}

//! What all the lines of one play may wait for files by URL together, in milliseconds: a show
//! whose server drips gives its viewer's window back within a second whatever it names.
const long kPlayDownloadWaitMs = 1000;

const std::int32_t kResetAll = 0;
const std::int32_t kKeepScene = 1;
//! The parser's message for a script that holds no statement.
const unsigned int kNoLineToPlay = 26;

} // namespace

bool QorvPlayer::playScript(WCS16 *text, const WCS16 *const *searchPaths, bool capture) try {
    return LoadMainScript(text, nullptr, searchPaths, capture, kResetAll, true);
} catch (...) {
    return Caught(__func__, false);
}

bool QorvPlayer::playScriptFile(const WCS16 *filePath, const WCS16 *const *searchPaths,
                                bool capture) try {
    return LoadMainScript(nullptr, filePath, searchPaths, capture, kResetAll, true);
} catch (...) {
    return Caught(__func__, false);
}

bool QorvPlayer::playScriptNoReset(WCS16 *text, const WCS16 *const *searchPaths, bool capture) try {
    return LoadMainScript(text, nullptr, searchPaths, capture, kKeepScene, true);
} catch (...) {
    return Caught(__func__, false);
}

bool QorvPlayer::playScriptFileNoReset(const WCS16 *filePath, const WCS16 *const *searchPaths,
                                       bool capture) try {
    return LoadMainScript(nullptr, filePath, searchPaths, capture, kKeepScene, true);
} catch (...) {
    return Caught(__func__, false);
}

bool QorvPlayer::setScript(WCS16 *text, const WCS16 *const *searchPaths) try {
    return LoadMainScript(text, nullptr, searchPaths, false, kKeepScene, false);
} catch (...) {
    return Caught(__func__, false);
}

bool QorvPlayer::setScriptFile(const WCS16 *filePath, const WCS16 *const *searchPaths) try {
    return LoadMainScript(nullptr, filePath, searchPaths, false, kKeepScene, false);
} catch (...) {
    return Caught(__func__, false);
}

bool QorvPlayer::playFromStart(bool capture) try {
    return StartFromTop(capture, kResetAll);
} catch (...) {
    return Caught(__func__, false);
}

bool QorvPlayer::playFromStartNoReset(bool capture) try {
    return StartFromTop(capture, kKeepScene);
} catch (...) {
    return Caught(__func__, false);
}

bool QorvPlayer::playAt(std::int32_t line) try {
    return JumpFromTop(line, E_TYPE_SCRIPT_SKIP_PLAY);
} catch (...) {
    return Caught(__func__, false);
}

bool QorvPlayer::idlingAt(std::int32_t line) try {
    return JumpFromTop(line, E_TYPE_SCRIPT_SKIP_IDLE);
} catch (...) {
    return Caught(__func__, false);
}

bool QorvPlayer::CaptureMayStart() const {
    if (!InHostCall()) {
        return true;
    }
    Log(__FILE__, __LINE__)(3, "QorvPlayer: a capture cannot start while the player is in the "
                               "host's dialogs; the play is not started.");
    return false;
}

bool QorvPlayer::LoadMainScript(WCS16 *text, const WCS16 *filePath, const WCS16 *const *searchPaths,
                                bool capture, std::int32_t resetMode, bool start) {
    capture = capture && start;
    if (capture && !CaptureMayStart()) {
        return false;
    }
    if (m_releasing || (start && !CanVideoEngineBeUsed())) {
        return false;
    }
    // A stop asked by the capture's dialogs is done once the play is set up.
    HostCallScope dialogs(*this, capture);
    // Before the engine mutex: the settings dialog may need the host's UI thread. A refused or
    // cancelled capture leaves the play as it was.
    if (capture && !startCapture()) {
        return false;
    }
    CaptureEnd dropped;
    bool parsed = false;
    {
        ExclusiveAccessGuard guard(*m_exclusiveAccess);
        m_resetMode = resetMode;
        parsed = initializeScript(text, filePath, searchPaths, true);
        if (capture && !parsed) {
            // A script that cannot be read or parsed starts no capture: it is dropped as a
            // cancelled one before its writers or its folder are made, so the next start may
            // capture, with the settings it had.
            const bool ask = m_showSettingsDialog;
            m_dialogChoice = 2;
            EndCaptureWriters(dropped);
            m_showSettingsDialog = ask;
            capture = false;
        }
        if (start) {
            initializeForStart(capture, true);
        }
    }
    // The panel closed without the mutex, as in stop.
    FinishCapture(dropped);
    return parsed;
}

bool QorvPlayer::StartFromTop(bool capture, std::int32_t resetMode) {
    // From inside the dialogs a capture is refused and told, whatever else holds the start.
    if (capture && !CaptureMayStart()) {
        return false;
    }
    if (m_releasing || !CanVideoEngineBeUsed()) {
        return false;
    }
    {
        // No script, nothing to start (and no capture of nothing).
        ExclusiveAccessGuard guard(*m_exclusiveAccess);
        if (m_mainList == nullptr) {
            return false;
        }
    }
    HostCallScope dialogs(*this, capture);
    if (capture && !startCapture()) {
        return false;
    }
    CaptureEnd unused;
    {
        ExclusiveAccessGuard guard(*m_exclusiveAccess);
        if (m_mainList != nullptr) {
            m_resetMode = resetMode;
            initializeForStart(capture, true);
            return true;
        }
        // The capture's dialogs loaded a script that did not parse: the capture is dropped as
        // a cancelled one.
        m_dialogChoice = 2;
        EndCaptureWriters(unused);
    }
    FinishCapture(unused);
    return false;
}

bool QorvPlayer::JumpFromTop(std::int32_t line, std::int32_t skipType) {
    if (!CanVideoEngineBeUsed()) {
        return false;
    }
    ExclusiveAccessGuard guard(*m_exclusiveAccess);
    m_resetMode = kResetAll;
    initializeForStart(false, true);
    m_skipType = skipType;
    return skipTo(line);
}

bool QorvPlayer::initializeScript(const WCS16 *text, const WCS16 *filePath,
                                  const WCS16 *const *searchPaths, bool main) {
    m_idling = false;
    m_skip = false;
    if (main) {
        ClearMainScriptState();
        m_mainSearchPaths = SearchPaths(filePath, searchPaths);
        m_interruptSearchPaths.clear();
    } else {
        m_interruptList = nullptr;
        m_interruptSearchPaths = SearchPaths(filePath, searchPaths);
    }

    m_fileSearch->SetTypeEncode(E_TYPE_ENCODE_NONE);
    m_fileSearch->Clear();
    for (const WSTRING &path : m_mainSearchPaths) {
        m_fileSearch->AddPathForSearch(path.c_str(), true);
    }
    for (const WSTRING &path : m_interruptSearchPaths) {
        m_fileSearch->AddPathForSearch(path.c_str(), true);
    }

    Doit *list = nullptr;
    if (m_parser != nullptr && (text != nullptr || filePath != nullptr)) {
        // What the parse tells about an interrupt's lines names them as the interrupt's.
        Log::InterruptScope interrupting(!main);
        list = text != nullptr ? m_parser->ParseC(text, main) : m_parser->Parse(filePath, main);
        if (main) {
            m_mainEncoding = m_parser->GetScriptEncoding();
            m_mainList = list;
        } else {
            m_interruptList = list;
        }
        m_fileSearch->SetTypeEncode(m_mainEncoding);
    }
    if (list == nullptr) {
        return false;
    }
    // The search's files went with its Clear: an interrupt's return leads back into the main
    // script's lines.
    FetchDataFilesAhead(list);
    if (!main) {
        FetchDataFilesAhead(m_mainList);
    }
    if (list->StatementLines() == 0 && m_parser->GetScriptHeaderLines() == 0) {
        // Blank lines, comments or a byte-order mark alone: nothing plays. A header alone is
        // meant (a script begun), and refused lines are told already.
        LogParserMessage(kNoLineToPlay);
    }
    if (main) {
        PlayerMessage(__FILE__, __LINE__, 7);
        m_interruptStatus = E_STATUS_INTERRUPT_NONE;
        m_progressLines = list->ProgressLines();
        m_scriptSet = true;
    } else {
        Log(__FILE__, __LINE__)(2, "Interrupt script execution.");
        if (m_interruptStatus == E_STATUS_INTERRUPT_NONE && m_currentLine != nullptr) {
            m_returnPoint = m_currentLine;
        }
        m_interruptStatus = E_STATUS_INTERRUPT_RUNNING;
    }
    return true;
}

void QorvPlayer::FetchDataFilesAhead(const Doit *list) {
    if (list == nullptr) {
        return;
    }
    // The keys whose values the dispatcher resolves as data files.
    for (const Doit *line = list->next; line != nullptr && line->next != nullptr;
         line = line->next) {
        // Movies play local files only: theirs are not downloaded.
        if (line->ObjectC() != nullptr && std::strcmp(line->ObjectC(), "movie") == 0) {
            continue;
        }
        for (const CHAR8 *key : {"filename", "bg"}) {
            const SParameter &slot = CommandValues::At(line, CommandReader::Lookfor(line, key));
            if (!CommandValues::NotWritten(slot)) {
                m_fileSearch->FetchAhead(slot.valueC,
                                         ScriptLinePlace(line->fileLine, line->sourceLine));
            }
        }
    }
}

void QorvPlayer::ClearMainScriptState() {
    // The parse frees the old list, where a held line stands.
    EndReadsAhead();
    m_backgroundRed = 0;
    m_backgroundGreen = 0;
    m_backgroundBlue = 0;
    m_mainList = nullptr;
    m_progressLines = 0;
    m_currentLine = nullptr;
    // The parse frees the old list, into which the return point points.
    m_returnPoint = nullptr;
    m_lineCounter = 0;
    m_progressCounter = 0;
    m_skipTarget = -1;
    m_seekTarget = 0;
    m_running = false;
    m_pause = false;
    m_waiting = false;
    m_startRequest = false;
    m_skipNow = false;
    m_skipscriptRegion = false;
    m_beforePlayFromHere = false;
    m_seeking = false;
    m_playEnd = false;
    m_scriptSet = false;
}

void QorvPlayer::initializeForStart(bool capture, bool fromStart) {
    if (capture) {
        StartCaptureWriters();
    }
    // A stop or the end of the play before ended the downloads: they begin again.
    m_downloadWaitMs = kPlayDownloadWaitMs;
    FetchDataFilesAhead(m_mainList);
    FetchDataFilesAhead(m_interruptList);
    if (!fromStart) {
        m_startRequest = true;
        return;
    }
    // A line held for its files is not run: the play starts again. (An interrupt starts once
    // the held line has run.)
    EndReadsAhead();
    QorvTimer::ClearTimer();
    m_frameRate->Initialize();
    m_pause = false;
    m_startRequest = true;
    m_seeking = false;
    m_playEnd = false;
    m_lineCounter = 0;
    m_progressCounter = 0;
    m_skipTarget = -1;
    m_skip = false;
    // A start from the top is a start of the main script: an interrupt that ran or idled is
    // over, and its return point would lead back into the middle of the play.
    m_interruptStatus = E_STATUS_INTERRUPT_NONE;
    m_returnPoint = nullptr;
    m_idling = false;
    SetCoverScreen(true);
    ConfigData *config = ConfigData::GetInstance();
    if (config != nullptr) {
        config->IncrementPlayCount();
    }
    PlayerMessage(__FILE__, __LINE__, 8);
}

void QorvPlayer::SetCoverScreen(bool remove) {
    if (m_coverScreen != nullptr) {
        m_coverScreen->FadeTrigger(remove ? E_FADE_DIRECTION_OFF : E_FADE_DIRECTION_COVERED, 4);
    }
}

void QorvPlayer::play() try {
    ExclusiveAccessGuard guard(*m_exclusiveAccess);
    SectionGuard section(*m_criticalSection);
    if (m_pause) {
        m_pause = false;
    } else if (!m_running) {
        m_startRequest = true;
    }
    m_characterRequest = 3;
    Sound::ResumeAll();
    QorvTimer::SetResume();
    PlayerMessage(__FILE__, __LINE__, 5);
} catch (...) {
    Caught(__func__);
}

void QorvPlayer::pause() try {
    ExclusiveAccessGuard guard(*m_exclusiveAccess);
    SectionGuard section(*m_criticalSection);
    m_pause = true;
    m_characterRequest = 2;
    Sound::PauseAll();
    QorvTimer::SetPause();
    PlayerMessage(__FILE__, __LINE__, 4);
} catch (...) {
    Caught(__func__);
}

void QorvPlayer::stop() try {
    // Asked while a call of the player is in the host's dialogs (from them or from another
    // thread), the stop is done once when that call ends.
    if (!EnterStop()) {
        return;
    }
    struct Leave {
        QorvPlayer &player;
        ~Leave() { player.LeaveHostCall(true); }
    } leave{*this};
    CaptureEnd capture;
    {
        ExclusiveAccessGuard guard(*m_exclusiveAccess);
        SectionGuard section(*m_criticalSection);
        StopUnderLock(capture);
    }
    // The panel and the encoding run without the mutex: they may wait for the UI thread.
    FinishCapture(capture);
} catch (...) {
    Caught(__func__);
}

void QorvPlayer::StopUnderLock(CaptureEnd &capture) {
    m_pause = true;
    m_running = false;
    m_playEnd = false;
    m_skipTarget = -1;
    m_skip = false;
    // A stopped play seeks nothing; the host's wait cursor follows getStatusSeek.
    m_seeking = false;
    m_skipNow = IsSkipProcessing();
    m_characterRequest = 1;
    // Only the caption's state changes here: the drawing thread may own the rendering context.
    if (m_captionDrawing != nullptr) {
        m_captionDrawing->CaptionOut();
    }
    // The capture ends before every sound stops, so the recording keeps their last sound.
    EndCaptureWriters(capture);
    Sound::StopAll();
    EndDownloads();
    EndReadsAhead();
    SetCoverScreen(false);
    PlayerMessage(__FILE__, __LINE__, 6);
}

void QorvPlayer::seekScript(FLOAT32 fraction) try {
    // A host's slider may give a little more than 1, a division by zero infinity or NaN: past
    // the end is the end, and not a number changes nothing. Both are told.
    if (fraction != fraction) {
        Log(__FILE__, __LINE__)(3, "QorvPlayer: seekScript: the fraction is not a number; no seek "
                                   "is made.");
        return;
    }
    if (fraction > 1.0f) {
        Log(__FILE__, __LINE__)(3,
                                "QorvPlayer: seekScript(%g): a fraction past 1 seeks to the end.",
                                static_cast<double>(fraction));
        fraction = 1.0f;
    }
    ExclusiveAccessGuard guard(*m_exclusiveAccess);
    // A stopped script (or one never started) has no play to move: it stays stopped.
    const bool stopped = !m_running && !m_startRequest && !m_playEnd;
    if (!(fraction > 0.0f) || stopped) {
        m_seeking = false;
        return;
    }
    if (m_mainList == nullptr) {
        m_seeking = false;
        m_seekTarget = 0;
        return;
    }
    if (m_mainList->StatementLines() != 0) {
        const std::int32_t target =
            static_cast<std::int32_t>(static_cast<FLOAT32>(m_mainList->ProgressLines()) * fraction);
        if (target == 0 || target < m_progressCounter) {
            // Behind the play: from the top again, as playFromStart does. That start clears
            // seeking, so the seek is set after it; a paused play stays paused at the target.
            const bool paused = m_pause && m_running;
            m_resetMode = kResetAll;
            initializeForStart(false, true);
            if (paused) {
                m_pause = true;
                QorvTimer::SetPause();
            }
        } else {
            // What the line left behind waits for ends: paused, its time would never run out,
            // and a speech resumed later would talk over the target's lines.
            if (m_directCommand != nullptr) {
                m_directCommand->Wait(0.0f);
            }
            m_characterRequest = 1;
        }
        m_seekTarget = target;
    }
    // After the end only a seek that started the play again has lines to run.
    m_seeking = m_running || m_startRequest;
} catch (...) {
    Caught(__func__);
}

bool QorvPlayer::skipTo(std::int32_t line) try {
    ExclusiveAccessGuard guard(*m_exclusiveAccess);
    // The sequencer recomputes it before it advances.
    m_waiting = true;
    if (line < 0) {
        m_skipTarget = -1;
        m_skip = false;
        return true;
    }
    if (line <= m_lineCounter) {
        return false;
    }
    m_skipTarget = line;
    m_skip = true;
    m_idling = false;
    return true;
} catch (...) {
    return Caught(__func__, false);
}

void QorvPlayer::releaseIdling() try { skipTo(-1); } catch (...) {
    Caught(__func__);
}

void QorvPlayer::stepForwardLine() try {
    ExclusiveAccessGuard guard(*m_exclusiveAccess);
    m_stepRequest = true;
    if (m_directCommand != nullptr) {
        m_directCommand->SetTimeAccelerative(10.0f);
    }
    if (m_characterRequest == 0) {
        m_characterRequest = 1;
    }
} catch (...) {
    Caught(__func__);
}

void QorvPlayer::stepBackwardLine() noexcept {}

void QorvPlayer::stepForwardMark() noexcept {}

void QorvPlayer::stepBackwardMark() noexcept {}

bool QorvPlayer::getStatusPlay() const noexcept {
    return m_running;
}

bool QorvPlayer::getStatusPause() const noexcept {
    return m_pause;
}

bool QorvPlayer::getStatusSeek() const noexcept {
    return m_seeking;
}

bool QorvPlayer::getStatusScriptSet() const noexcept {
    return m_scriptSet;
}

bool QorvPlayer::didPlayEnd() const noexcept {
    return m_playEnd;
}

bool QorvPlayer::getStatusSkipProcessing() const noexcept {
    return m_skip || m_skipNow;
}

std::int32_t QorvPlayer::getLinenumber() const noexcept {
    return m_lineCounter;
}

FLOAT32 QorvPlayer::getProgress() const noexcept {
    const std::int32_t lines = m_progressLines;
    if (lines == 0) {
        return 0.0f;
    }
    // The sequencer counts its step onto the list's tail as well, so a play that has ended
    // stands one past its lines; a host's progress bar must not read past its end.
    const FLOAT32 progress = static_cast<FLOAT32>(m_progressCounter) / static_cast<FLOAT32>(lines);
    return progress > 1.0f ? 1.0f : progress;
}

bool QorvPlayer::setVolume(std::int32_t value, std::int32_t minimum, std::int32_t maximum,
                           bool mute) try {
    return Sound::SetMasterVolume(value, minimum, maximum, mute);
} catch (...) {
    return Caught(__func__, false);
}

void QorvPlayer::setUseCurtain(bool use) try {
    if (m_coverScreen != nullptr) {
        m_coverScreen->SetValid(use);
    }
} catch (...) {
    Caught(__func__);
}

bool QorvPlayer::getUseCurtain() const try {
    return m_coverScreen != nullptr && m_coverScreen->GetValid();
} catch (...) {
    return Caught(__func__, false);
}

void QorvPlayer::setUseConverter(bool use) try {
    ExclusiveAccessGuard guard(*m_exclusiveAccess);
    if (m_parser != nullptr) {
        m_parser->SetUseConverter(use);
    }
} catch (...) {
    Caught(__func__);
}

void QorvPlayer::setScriptFromFil(bool converted) try {
    ExclusiveAccessGuard guard(*m_exclusiveAccess);
    if (m_parser != nullptr) {
        m_parser->SetFilMarks(converted);
    }
} catch (...) {
    Caught(__func__);
}

bool QorvPlayer::getScriptFromFil() const try {
    ExclusiveAccessGuard guard(*m_exclusiveAccess);
    return m_parser != nullptr && m_parser->GetFilMarks();
} catch (...) {
    return Caught(__func__, false);
}

bool QorvPlayer::getUseConverter() const try {
    // The switch lives in the parser, which a load on another thread may be using.
    ExclusiveAccessGuard guard(*m_exclusiveAccess);
    return m_parser != nullptr && m_parser->GetUseConverter();
} catch (...) {
    return Caught(__func__, false);
}

void QorvPlayer::setVoiceUserFiles(const WCS16 *userDictionary,
                                   const WCS16 *voiceConfiguration) try {
    ExclusiveAccessGuard guard(*m_exclusiveAccess);
    ConfigData *config = ConfigData::GetInstance();
    if (config != nullptr) {
        config->SetUserDictionaryFilePath(userDictionary);
        config->SetOptionalConfigurationFilePath(voiceConfiguration);
    }
} catch (...) {
    Caught(__func__);
}

} // namespace qorv
