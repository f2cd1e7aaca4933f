// Interrupt scripts and the reserved work that opens every frame: the pending scene reset, the
// speech requests with their hold, and the queued interrupt.
#include "QorvPlayer.h"
#include "character/Character.h"
#include "foundation/CaughtCall.h"
#include "foundation/Log.h"
#include "foundation/ExclusiveAccess.h"
#include "player/ReservedProcessing.h"
#include "script/Doit.h"

namespace qorv {

namespace {

const std::int32_t kRequestStop = 1;
const std::int32_t kRequestPause = 2;
const std::int32_t kRequestResume = 3;
//! Frames for which a stop request stays raised after it reached the characters.
const std::int32_t kStopHoldFrames = 5;

} // namespace

bool QorvPlayer::interruptScript(const WCS16 *text, const WCS16 *const *searchPaths,
                                 bool capture) try {
    return QueueInterrupt(text, searchPaths, capture, E_TYPE_INTERRUPT_IDLE);
} catch (...) {
    return Caught(__func__, false);
}

bool QorvPlayer::interruptScriptThenReturn(const WCS16 *text, const WCS16 *const *searchPaths,
                                           bool capture) try {
    return QueueInterrupt(text, searchPaths, capture, E_TYPE_INTERRUPT_RETURN);
} catch (...) {
    return Caught(__func__, false);
}

bool QorvPlayer::QueueInterrupt(const WCS16 *text, const WCS16 *const *searchPaths, bool capture,
                                E_TYPE_INTERRUPT type) {
    // The interrupt's capture would start from the frame while these dialogs are up.
    if (capture && !CaptureMayStart()) {
        return false;
    }
    if (!CanVideoEngineBeUsed()) {
        return false;
    }
    // The frame takes the entry under the same mutex.
    ExclusiveAccessGuard guard(*m_exclusiveAccess);
    return m_reservedProcessing->Set(text, searchPaths, capture, type);
}

bool QorvPlayer::returnToMainScript() try {
    ExclusiveAccessGuard guard(*m_exclusiveAccess);
    if ((m_interruptStatus != E_STATUS_INTERRUPT_RUNNING &&
         m_interruptStatus != E_STATUS_INTERRUPT_IDLING) ||
        m_returnPoint == nullptr) {
        return false;
    }
    m_interruptStatus = E_STATUS_INTERRUPT_RETURN;
    m_idling = false;
    m_startRequest = true;
    return true;
} catch (...) {
    return Caught(__func__, false);
}

std::int32_t QorvPlayer::getStatusInterruptPlay() const noexcept {
    return m_interruptStatus;
}

void QorvPlayer::ReservedProcessingExecution() {
    if (m_resetMode == 0) {
        reset();
        initialize();
        m_resetMode = 2;
    } else if (m_resetMode == 1) {
        m_resetMode = 2;
    }

    // An interrupt waits until a skipscript region ends (the lines above playfromhere() run as
    // in one), and until a main script asked to start has started: taken before, it would
    // find no line to return to and the main script would never play.
    const bool mainStarting =
        m_startRequest && m_interruptStatus == E_STATUS_INTERRUPT_NONE && m_mainList != nullptr;
    const bool interruptWaits = !m_skipscriptRegion && !m_beforePlayFromHere && !mainStarting &&
                                m_reservedProcessing->GetFlagReserved();
    if (interruptWaits) {
        m_characterRequest = kRequestStop;
    }
    RunCharacterRequest();
    if (interruptWaits) {
        StartReservedInterrupt();
    }
}

void QorvPlayer::RunCharacterRequest() {
    switch (m_characterRequest) {
    case kRequestStop:
        if (m_holdCounter == 0) {
            for (Character *character : m_characters) {
                character->Stop();
            }
            m_holdCounter = kStopHoldFrames;
        } else {
            --m_holdCounter;
            if (m_holdCounter == 0) {
                m_characterRequest = 0;
            }
        }
        break;
    case kRequestPause:
        for (Character *character : m_characters) {
            character->Pause();
        }
        m_holdCounter = 0;
        m_characterRequest = 0;
        break;
    case kRequestResume:
        for (Character *character : m_characters) {
            character->Resume();
        }
        m_holdCounter = 0;
        m_characterRequest = 0;
        break;
    default:
        break;
    }
}

namespace {

// Whether `line` is one of the lines of `list`.
bool HoldsLine(const Doit *list, const Doit *line) {
    for (const Doit *at = list; at != nullptr; at = at->next) {
        if (at == line) {
            return true;
        }
    }
    return false;
}

} // namespace

void QorvPlayer::StartReservedInterrupt() {
    m_reservedProcessing->SetFlagReserved(false);
    if (m_capturing && m_reservedProcessing->GetFlagCapture()) {
        // The host asked for a capture of its own and gets none: told, not silently dropped.
        Log(__FILE__, __LINE__)(3, "QorvPlayer: a capture is running; it takes the interrupt "
                                   "in, and no capture of its own is started.");
        m_reservedProcessing->SetFlagCapture(false);
    }
    bool capture = m_reservedProcessing->GetFlagCapture();
    if (capture && !CaptureMayStart()) {
        capture = false;
    }
    // A stop asked by the capture's dialogs is done once the interrupt is set up, after the
    // frame (its capture's end may encode: never under the frame's mutex).
    HostCallScope dialogs(*this, capture, true);
    if (capture && !startCapture()) {
        return;
    }
    const std::int32_t statusBefore = m_interruptStatus;
    if (m_reservedProcessing->GetScript() == nullptr) {
        // A host that could not read the interrupt's file hands over no text: told, not lost.
        const unsigned int kInterruptWithoutText = 60;
        Log(__FILE__,
            __LINE__)(Log::GetLevel(E_VYN_CLASS_QORVPLAYER, kInterruptWithoutText), "%s",
                      Log::GetMessageString(E_VYN_CLASS_QORVPLAYER, kInterruptWithoutText));
    }
    // The parse frees the running interrupt's list: a line of it held for its reads is let go
    // first, with its reads (a held line of the main script runs before the interrupt starts).
    if (m_readsLine != nullptr && HoldsLine(m_interruptList, m_readsLine)) {
        EndReadsAhead();
    }
    if (!initializeScript(m_reservedProcessing->GetScript(), nullptr,
                          m_reservedProcessing->GetPaths(), false)) {
        if (statusBefore == E_STATUS_INTERRUPT_NONE) {
            // Nothing ran from the interrupt list: the main script goes on at its line.
            return;
        }
        // The running interrupt's list went with the failed parse: leave it at once, back to
        // the main script when there is a place to return to, else the play ends.
        m_currentLine = m_returnPoint;
        if (m_returnPoint != nullptr) {
            m_interruptStatus = E_STATUS_INTERRUPT_RETURN;
            m_idling = false;
            m_startRequest = true;
        } else {
            m_interruptStatus = E_STATUS_INTERRUPT_NONE;
            EndPlay();
        }
        return;
    }
    m_interruptType = m_reservedProcessing->GetTypeInterrupt();
    initializeForStart(capture, false);
}

} // namespace qorv
