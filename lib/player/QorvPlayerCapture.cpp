// Capture control: the host's settings, the start and the end of a capture, the capturing panel
// and the status a host polls. Dialogs are shown only outside the engine mutex, since a host
// runs them on its UI thread, which may itself be waiting for the mutex.
#include "scene/IrrlichtHeaders.h"

#include <cwchar>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "QorvDialogs.h"
#include "QorvPlayer.h"
#include "sound/QorvDirectSound.h"
#include "sound/Sound.h"
#include "capture/CToWMV.h"
#include "foundation/CaughtCall.h"
#include "foundation/ExclusiveAccess.h"
#include "foundation/Log.h"
#include "foundation/TextEncoding.h"
#include "platform/Folders.h"
#include "platform/OwnFile.h"
#include "platform/PathLayer.h"
#include "player/CaptureFolders.h"
#include "player/CaptureOutput.h"
#include "player/FrameWriter.h"
#include "script/Doit.h"
#include "script/Parser.h"

namespace qorv {

//! The capturing panel's way back to the player. It is detached before the player goes, so a
//! button pressed late reaches nothing.
struct CapturingLink {
    std::mutex mutex;
    QorvPlayer *player = nullptr;
};

namespace {

const std::int32_t kNoDriver = static_cast<std::int32_t>(0xFF000001u);
const std::int32_t kVideoQueryFailed = static_cast<std::int32_t>(0xFF000002u);
const std::int32_t kSoundQueryFailed = static_cast<std::int32_t>(0xFF000004u);
const std::int32_t kEncodingFailed = static_cast<std::int32_t>(0xFF000008u);
const uINT32 kEncoderFailed = 0xFF000001u;
//! The record's size up to and with `failure`.
const uINT32 kStatusSizeWithFailure = 28;
const std::size_t kFolderCapacity = 260;

// The host's codes 1, 2, 3 (where given) for each setting.
const uINT32 kSizeIndex[] = {0, 1, 2};
const std::int32_t kFrameDuration[] = {1000000, 666666, 333333};
const std::int32_t kQuality[] = {20, 50, 100};
const uINT32 kSampleRate[] = {8000, 22050, 44100};
const uINT32 kBits[] = {8, 16};
const uINT32 kChannels[] = {1, 2};

//! Applies a listed code; any other keeps the setting.
template <class T, std::size_t N> void ApplyCode(uCHAR8 code, const T (&table)[N], T &setting) {
    if (code >= 1 && code <= N) {
        setting = table[code - 1];
    }
}

//! At most 259 characters and the terminator.
void CopyFolder(WCS16 *target, const WCS16 *text) {
    std::wcsncpy(target, text, kFolderCapacity - 1);
    target[kFolderCapacity - 1] = L'\0';
}

//! A new private folder for a capture's files in the work folder, or where that folder may not
//! hold one (another user's, or one others may write to without the sticky bit) in the
//! engine's temporary folder, told; ends in "/". Empty, told, when neither can be had.
WSTRING MakeCaptureFolder(const WCS16 *workFolder) {
    const std::string work = platform::SystemPath(WSTRING(workFolder));
    std::string reason = work.empty() ? "it cannot be found" : "";
    std::string made = work.empty() ? work : CaptureFolders::Make(work, reason);
    if (made.empty()) {
        const std::string temporary = platform::TemporaryFolder();
        std::string why = "there is no temporary folder";
        made = temporary.empty() ? temporary : CaptureFolders::Make(temporary, why);
        if (made.empty()) {
            Log(__FILE__, __LINE__)(1,
                                    "[CAPTURE] no private folder for the capture's files "
                                    "(%s): nothing is recorded.",
                                    why.c_str());
            return WSTRING();
        }
        Log(__FILE__, __LINE__)(3,
                                "[CAPTURE] the work folder %s is not used (%s); the "
                                "capture's files go to %s.",
                                NarrowPathOf(WSTRING(workFolder)).c_str(), reason.c_str(),
                                made.c_str());
    }
    WSTRING wide;
    ConvertMultiByteToWide(made + "/", wide, CODE_KIND_UTF8);
    return wide;
}

// The player's messages about a capture in the message table.
const unsigned int kSecondCapture = 62;
const unsigned int kCaptureWriteFailed = 63;

//! The capturing panel's texts, from the capture object in its language.
CapturingTexts PanelTexts(const CToWMV &capture) {
    return CapturingTexts{capture.GetStringCapturingDlgCaption(), capture.GetStringCapturingDlgOK(),
                          capture.GetStringCapturingDlgCancel()};
}

} // namespace

void QorvPlayer::setCaptureParameter(const WCS16 *workFolder, const WCS16 *outputFolder,
                                     const WCS16 *outputName, uCHAR8 size, uCHAR8 rate,
                                     uCHAR8 quality, uCHAR8 sampleRate, uCHAR8 bits,
                                     uCHAR8 channels, bool setMixerAutomatically) try {
    ExclusiveAccessGuard guard(*m_exclusiveAccess);
    if (workFolder != nullptr) {
        CopyFolder(m_capture->m_WorkFolder, workFolder);
    }
    if (outputFolder != nullptr) {
        CopyFolder(m_capture->m_OutputFolder, outputFolder);
    }
    m_customOutputName.reset(outputName != nullptr ? new WSTRING(outputName) : nullptr);
    ApplyCode(size, kSizeIndex, m_capture->m_SizeIndex);
    ApplyCode(rate, kFrameDuration, m_capture->m_FrameDuration);
    ApplyCode(quality, kQuality, m_capture->m_Quality);
    ApplyCode(sampleRate, kSampleRate, m_capture->m_SamplesPerSec);
    ApplyCode(bits, kBits, m_capture->m_BitsPerSample);
    ApplyCode(channels, kChannels, m_capture->m_Channels);
    m_capture->m_AutoMixer = setMixerAutomatically;
    m_showSettingsDialog = false;
    m_capture->RebuildInputMediaType();
} catch (...) {
    Caught(__func__);
}

void QorvPlayer::setCaptureOptions(bool on) try {
    ExclusiveAccessGuard guard(*m_exclusiveAccess);
    m_captureOptions = on;
} catch (...) {
    Caught(__func__);
}

void QorvPlayer::setCaptureThumbnailLineNo(uINT32 line) try {
    ExclusiveAccessGuard guard(*m_exclusiveAccess);
    m_thumbnailLine = line;
} catch (...) {
    Caught(__func__);
}

// A call that may call the host's dialogs counts 2 in m_hostCalls; bit 0 is a stop kept for the
// end of the outermost one. One atomic word, so a stop asked on another thread just as the last
// call ends is either kept and taken by it, or runs itself.
QorvPlayer::HostCallScope::HostCallScope(QorvPlayer &player, bool active, bool afterFrame)
    : player_(player), active_(active), afterFrame_(afterFrame),
      unwinding_(std::uncaught_exceptions()) {
    if (active_) {
        player_.m_hostCalls.fetch_add(2);
    }
}

QorvPlayer::HostCallScope::~HostCallScope() noexcept(false) {
    if (!active_ || !player_.LeaveHostCall(false)) {
        return;
    }
    if (afterFrame_) {
        player_.m_stopAfterFrame = true;
        return;
    }
    if (std::uncaught_exceptions() > unwinding_) {
        // An exception ends this call (told where it is caught); the stop still happens.
        try {
            player_.stop();
        } catch (...) {
        }
        return;
    }
    player_.stop();
}

bool QorvPlayer::EnterStop() {
    std::uint32_t state = m_hostCalls.load();
    for (;;) {
        const std::uint32_t next = state >= 2 ? (state | 1u) : state + 2;
        if (m_hostCalls.compare_exchange_weak(state, next)) {
            return state < 2;
        }
    }
}

bool QorvPlayer::LeaveHostCall(bool stopping) {
    std::uint32_t state = m_hostCalls.load();
    for (;;) {
        std::uint32_t next = state - 2;
        bool take = false;
        if (next < 2) {
            // The outermost call ends: it takes a kept stop, which a stop itself already did.
            take = (next & 1u) != 0 && !stopping;
            next = 0;
        }
        if (m_hostCalls.compare_exchange_weak(state, next)) {
            return take;
        }
    }
}

bool QorvPlayer::InHostCall() const {
    return m_hostCalls.load() >= 2;
}

void QorvPlayer::RemoveCaptureWorkFiles(const WSTRING &workFolder) {
    if (!workFolder.empty()) {
        CaptureFolders::Remove(platform::SystemPath(workFolder));
    }
}

bool QorvPlayer::startCapture() {
    bool ask = false;
    {
        ExclusiveAccessGuard guard(*m_exclusiveAccess);
        // A second start would take the running capture's writers and lose its recording.
        if (m_capturing) {
            Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_QORVPLAYER, kSecondCapture), "%s",
                                    Log::GetMessageString(E_VYN_CLASS_QORVPLAYER, kSecondCapture));
            return false;
        }
        m_thumbnailTime = 0;
        ask = m_showSettingsDialog;
    }
    if (ask && m_capture->ShowSettingsDialog() != 1) {
        return false;
    }
    std::shared_ptr<CapturingLink> link;
    {
        ExclusiveAccessGuard guard(*m_exclusiveAccess);
        m_capturing = true;
        m_dialogChoice = 0;
        if (!m_capturingLink) {
            m_capturingLink = std::make_shared<CapturingLink>();
            m_capturingLink->player = this;
        }
        link = m_capturingLink;
        m_capturingDialog = 1;
    }
    try {
        QorvDialogs::Get().ShowCapturing(PanelTexts(*m_capture), m_capture->m_hWndParent,
                                         [link](int choice) {
                                             // The host's panel calls it: nothing leaves it.
                                             CaughtCall("the capturing panel's button", [&] {
                                                 std::lock_guard<std::mutex> lock(link->mutex);
                                                 if (link->player != nullptr) {
                                                     link->player->OnCapturingChoice(choice);
                                                 }
                                             });
                                         });
    } catch (...) {
        // A panel that failed (the host's, or no memory for its texts) starts no capture:
        // left set, every later capture would be refused as a second one.
        ExclusiveAccessGuard guard(*m_exclusiveAccess);
        m_capturing = false;
        m_capturingDialog = 0;
        throw;
    }
    return true;
}

void QorvPlayer::OnCapturingChoice(std::int32_t choice) {
    if (choice != 1 && choice != 2) {
        return;
    }
    {
        ExclusiveAccessGuard guard(*m_exclusiveAccess);
        // A press that comes after the capture ended has nothing to end.
        if (!m_capturing) {
            return;
        }
        m_dialogChoice = choice;
    }
    // Either button ends the capture as a stop does, saving (1) or not (2): the play did not
    // run to its end, so it is not told as ended, and a host that waits for the end is not
    // needed to finish the capture.
    stop();
}

void QorvPlayer::StartCaptureWriters() {
    bool *request = m_captureOptions ? &m_captureRequest : nullptr;
    WM_MEDIA_TYPE *video = nullptr;
    WM_MEDIA_TYPE *audio = nullptr;
    m_capture->GetInputMediaType(MEDIATYPE_Video, &video);
    m_capture->GetInputMediaType(MEDIATYPE_Audio, &audio);
    // The capture's files go in a new folder of its own that no one else may enter: nothing
    // another user put in the work folder is written through or read into the video.
    m_captureFolder = MakeCaptureFolder(m_capture->m_WorkFolder);
    if (m_captureFolder.empty()) {
        return;
    }
    if (m_frameWriter != nullptr) {
        const CSTRING folder = NarrowPathOf(m_captureFolder);
        m_frameWriter->StartCapture(true, folder.c_str(),
                                    reinterpret_cast<const VIDEOINFOHEADER *>(video->pbFormat),
                                    m_capture->m_Quality, request);
    }
    m_capture->ControlMixer(true);
    Sound::startCapture(&m_captureFolder[0], reinterpret_cast<WAVEFORMATEX *>(audio->pbFormat),
                        request);
}

void QorvPlayer::EndCaptureWriters(CaptureEnd &end) {
    end.panel = m_capturingDialog != 0;
    if (!m_capturing) {
        return;
    }
    Sound::endCapture();
    m_capture->ControlMixer(false);
    if (m_frameWriter != nullptr) {
        m_frameWriter->StartCapture(false, nullptr, nullptr, m_capture->m_Quality, nullptr);
    }
    m_capturing = false;
    // Handed over first, by a move that allocates nothing: whatever fails from here on (no
    // memory for the failure's texts, the encoding), the end removes the folder, and no later
    // capture's folder takes its place unremoved.
    end.workFolder = std::move(m_captureFolder);
    m_captureFolder.clear();
    m_showSettingsDialog = true;
    __atomic_store_n(&m_captureRequest, false, __ATOMIC_RELEASE);
    // The writers have ended: a failure of theirs, up to the recording's last write, is known.
    end.failed =
        (m_frameWriter != nullptr && m_frameWriter->Failure(end.failedFile, end.failedCause)) ||
        Sound::getCaptureFailure(end.failedFile, end.failedCause);
    end.ended = true;
    end.choice = m_dialogChoice;
    if (m_frameWriter != nullptr) {
        end.frames = m_frameWriter->WrittenFrames();
    }
    end.outputFolder = m_capture->m_OutputFolder;
    if (m_customOutputName) {
        end.outputName.reset(new WSTRING(*m_customOutputName));
    }
    end.thumbnailTime = m_thumbnailTime;
}

void QorvPlayer::FinishCapture(const CaptureEnd &end) {
    if (end.panel) {
        QorvDialogs::Get().HideCapturing();
    }
    if (!end.ended) {
        return;
    }
    if (end.failed) {
        // Short of a frame or of its sound, the capture is not what was shown: no video.
        Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_QORVPLAYER, kCaptureWriteFailed),
                                Log::GetMessageString(E_VYN_CLASS_QORVPLAYER, kCaptureWriteFailed),
                                end.failedFile.c_str(), end.failedCause.c_str());
        m_capture->MarkFailed(E_CAPTURE_FAILURE_WORK_FILES);
    } else if (end.choice != 2) {
        WSTRING video;
        WSTRING thumbnail;
        CaptureOutput::BuildPaths(end.outputFolder, end.outputName.get(), CaptureOutput::LocalNow(),
                                  video, thumbnail);
        CaptureOutput::Encode(*m_capture, end.workFolder.c_str(), end.frames, video.c_str(),
                              thumbnail.c_str(), end.thumbnailTime);
    }
    // Encoded, failed or cancelled: the frames and the recording are of no further use; the
    // end removes them as it goes.
}

QorvPlayer::CaptureEnd::~CaptureEnd() {
    if (workFolder.empty()) {
        return;
    }
    try {
        RemoveCaptureWorkFiles(workFolder);
    } catch (...) {
        TellCaught("the removal of a capture's work folder");
    }
}

bool QorvPlayer::CaptureWriteFailed() const {
    std::string file;
    std::string cause;
    return (m_frameWriter != nullptr && m_frameWriter->Failure(file, cause)) ||
           Sound::getCaptureFailure(file, cause);
}

void QorvPlayer::EndFailedCapture() {
    CaptureEnd end;
    {
        ExclusiveAccessGuard guard(*m_exclusiveAccess);
        if (!m_capturing) {
            return;
        }
        EndCaptureWriters(end);
    }
    // The panel and the removal without the mutex, as in stop; the play goes on.
    FinishCapture(end);
}

void QorvPlayer::CloseCapturingPanel() {
    if (m_capturingLink) {
        std::lock_guard<std::mutex> lock(m_capturingLink->mutex);
        m_capturingLink->player = nullptr;
    }
    if (m_capturingDialog != 0) {
        QorvDialogs::Get().CloseCapturing();
        m_capturingDialog = 0;
    }
}

bool QorvPlayer::getCaptureStatus(QORVPLAYERCAPTURESTATUS *status) try {
    if (status == nullptr || status->size < 24) {
        return false;
    }
    status->videoState = 0;
    status->audioState = 0;
    status->videoValue = 0;
    status->audioTime = 0;
    status->encodingState = 0;
    // A host built before the field gives the older size: nothing past its record is written.
    const bool withFailure = status->size >= kStatusSizeWithFailure;
    if (withFailure) {
        status->failure = E_CAPTURE_FAILURE_NONE;
    }
    if (m_videoDriver == nullptr || m_frameWriter == nullptr) {
        status->videoState = kNoDriver;
        return true;
    }
    // A frame writer that failed says so in its field; the encoding's state still tells how
    // the capture ended.
    uINT32 value = 0;
    uINT32 state = 0;
    const bool videoKnown = m_frameWriter->GetCaptureStatus(&value, &state);
    status->videoState = videoKnown ? static_cast<std::int32_t>(state) : kVideoQueryFailed;
    status->videoValue = static_cast<std::int32_t>(value);
    uINT32 elapsed = 0;
    uINT32 recording = 0;
    if (!Sound::getCaptureStatus(&elapsed, &recording)) {
        status->audioState = kSoundQueryFailed;
        return true;
    }
    status->audioState = static_cast<std::int32_t>(recording);
    status->audioTime = static_cast<std::int32_t>(elapsed);
    switch (__atomic_load_n(&m_capture->m_EncodeState, __ATOMIC_ACQUIRE)) {
    case 2:
        status->encodingState = 1;
        break;
    case 3:
        status->encodingState = 10;
        break;
    case kEncoderFailed:
        status->encodingState = kEncodingFailed;
        if (withFailure) {
            status->failure = __atomic_load_n(&m_capture->m_EncodeFailure, __ATOMIC_ACQUIRE);
        }
        break;
    default:
        break;
    }
    return true;
} catch (...) {
    return Caught(__func__, false);
}

bool QorvPlayer::getStatusPossibleCapture() const try {
    QorvDirectSound *device = QorvDirectSound::GetInstance();
    return device != nullptr && device->GetStatusPossibleCapture();
} catch (...) {
    return Caught(__func__, false);
}

const WCS16 *QorvPlayer::getScriptForCapture(const WCS16 *text) const try {
    if (m_auxiliaryParser == nullptr || text == nullptr) {
        return nullptr;
    }
    // The parser keeps a list even when it refused every line: no statement means no script.
    const Doit *list = m_auxiliaryParser->ParseW(text, true);
    if (list == nullptr || list->StatementLines() == 0) {
        return nullptr;
    }
    return m_auxiliaryParser->GetQorvScriptForCaptureW();
} catch (...) {
    return Caught(__func__, nullptr);
}

} // namespace qorv
