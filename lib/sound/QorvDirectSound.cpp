/*
 * Plays sounds out of a numbered table of buffers and records the device's own mix to a WAVE file.
 * A load call fills a table entry; the play, position and volume calls then check the entry and
 * work on its buffer, under a recursive table lock because they call each other. startCapture
 * prepares a tap on the mix and a thread, which waits for the caller's flag, opens the file,
 * converts the frames and writes them; endCapture stops the feed, joins the thread and closes the
 * file. Results go into m_LastResult and the log, capture failures into a separate record.
 */
#include "sound/QorvDirectSound.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cwchar>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/ThreadEntry.h"
#include "sound/CWaveFile.h"
#include "sound/SignalLevel.h"
#include "foundation/Log.h"
#include "foundation/QorvException.h"
#include "foundation/SysRuntime.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/FolderListing.h"
#include "platform/PathLayer.h"
#include "platform/media/CaptureResampler.h"

namespace qorv {

using platform::AudioBufferDesc;
using platform::AudioFormat;
using platform::SoundBuffer;
using platform::SoundDevice;

// Read and changed under s_InstanceMutex. That mutex is not recursive and is held while the
// constructor or destructor runs, so neither may reach GetInstance or DeleteInstance. The same
// goes for the capture thread, which the destructor joins.
QorvDirectSound *QorvDirectSound::s_pInstance = nullptr;
std::mutex QorvDirectSound::s_InstanceMutex;

namespace {

const int kErrorRow = 6;
constexpr std::size_t kCaptureFolderCapacity = 260;
constexpr std::size_t kRecordingNameLength = 25; // "@vyn-" 16 digits ".wav"
constexpr unsigned int kInvalidArgument = 0x80070057u;
constexpr long kFail = static_cast<std::int32_t>(0x80004005u);

// What startCapture hands its thread, allocated with new and owned by threadSaveAudio from its
// first line. The format is a copy, so the caller's struct may go once startCapture has returned.
struct CaptureThreadParameter {
    QorvDirectSound *device;
    WAVEFORMATEX format;
};

std::mutex &WakeObserverMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void(uINT32)> &WakeObserver() {
    static std::function<void(uINT32)> observer;
    return observer;
}

// Runs the observer with the mutex held: replacing the observer therefore waits for a running
// call, and an observer that itself sets a new one would block.
void NotifyWake(uINT32 bytes) {
    std::lock_guard<std::mutex> lock(WakeObserverMutex());
    if (WakeObserver()) {
        WakeObserver()(bytes);
    }
}

} // namespace

QorvDirectSound *QorvDirectSound::GetInstance() {
    QORV_TRY
    std::lock_guard<std::mutex> lock(s_InstanceMutex);
    if (s_pInstance == nullptr) {
        s_pInstance = new QorvDirectSound;
    }
    return s_pInstance;
    QORV_CATCH("QorvDirectSound::GetInstance()")
}

void QorvDirectSound::DeleteInstance() {
    QORV_TRY
    std::lock_guard<std::mutex> lock(s_InstanceMutex);
    if (s_pInstance != nullptr) {
        delete s_pInstance;
        s_pInstance = nullptr;
    }
    QORV_CATCH("QorvDirectSound::DeleteInstance()")
}

QorvDirectSound::QorvDirectSound()
    : m_LastResult(0), m_SavedMasterVolume(0), m_hCaptureThread(nullptr), m_pCapture(nullptr),
      m_pCaptureBuffer(nullptr), m_CaptureThreadStatus(0), m_NextCaptureOffset(0),
      m_CaptureBufferSize(0), m_NotifySize(0), m_pWaveFile(nullptr), m_CaptureFolder(),
      m_pCaptureRequest(nullptr), m_CaptureState(0), m_CaptureElapsed(0) {
    QORV_TRY
    InitializeDirectSound();
    QORV_CATCH("QorvDirectSound::QorvDirectSound()")
}

QorvDirectSound::~QorvDirectSound() {
    try {
        // The thread uses this object's file, tap and device, so it has to end before these go.
        // The volume is restored while the primary buffer still exists.
        endCapture();
        m_pCaptureRequest = nullptr;
        SetMasterVolume(m_SavedMasterVolume);
        // The base destructor reaches only the base bodies: release through this class here.
        InitializeObject();
    } catch (...) {
    }
}

void QorvDirectSound::WriteRow(unsigned row, long value) {
    const CHAR8 *text = Log::GetMessageString(E_VYN_CLASS_QORVDIRECTSOUND, row);
    const int level = Log::GetLevel(E_VYN_CLASS_QORVDIRECTSOUND, row);
    // A result such as 0x80070057 is kept as the negative number -2147024809; the cast to unsigned
    // gives the error row its 32-bit pattern back. The other rows take plain numbers such as a
    // buffer number or a volume.
    if (row == kErrorRow) {
        Log(__FILE__, __LINE__)(level, text, static_cast<unsigned int>(value));
    } else {
        Log(__FILE__, __LINE__)(level, text, static_cast<int>(value));
    }
}

// Zero alone counts as success. The row with the code is written here, so callers add just the row
// that names the operation that failed. Setting m_LastResult is left to the caller.
bool QorvDirectSound::IsError(long result) {
    if (result == 0) {
        return false;
    }
    WriteRow(kErrorRow, result);
    return true;
}

bool QorvDirectSound::InitializeDirectSound() {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    InitializeObject();
    SoundDevice *device = nullptr;
    m_LastResult = SoundDevice::Create(&device);
    if (IsError(m_LastResult)) {
        WriteRow(7);
        return false;
    }
    if (device == nullptr) {
        WriteRow(8);
        return false;
    }
    m_pDeviceObject = device;
    // What the machine lacks is told at the start, though the output opens at the first sound.
    if (!device->NoOutputReason().empty()) {
        TellNoDevice(device->NoOutputReason());
    }
    if (device->OutputStarted()) {
        LogOutput(device);
    }

    m_LastResult = device->SetCooperativeLevel(0, 2);
    if (IsError(m_LastResult)) {
        WriteRow(9);
        return false;
    }
    AudioBufferDesc desc;
    desc.flags = platform::AUDIO_BUFFER_PRIMARY | platform::AUDIO_BUFFER_CTRLVOLUME;
    SoundBuffer *primary = nullptr;
    m_LastResult = device->CreateSoundBuffer(&desc, &primary, nullptr);
    if (IsError(m_LastResult)) {
        WriteRow(10);
        return false;
    }
    m_PrimaryBuffer.soundBuffer = primary;
    // Read before it is changed: the destructor puts this value back. 0 is the top of the range
    // that SetMasterVolume accepts, which reaches down to -10000.
    m_SavedMasterVolume = GetMasterVolume();
    SetMasterVolume(0);
    // The capture records this device's own mix.
    m_pCapture = device;
    return true;
    QORV_CATCH("QorvDirectSound::InitializeDirectSound()")
}

void QorvDirectSound::TellNoDevice(const std::string &reason) {
    // Has a flag of its own, since LogOutput calls this from inside its call_once, and a nested
    // call on the same flag would deadlock. Of several reasons, the first one told is the one
    // logged.
    std::call_once(m_NoDeviceTold, [&reason] {
        // What the machine lacks is no mistake of the script line that first plays a sound.
        Log::ScriptLineScope noLine(0);
        Log(__FILE__, __LINE__)(3,
                                "QorvDirectSound: No sound device could be opened; sound "
                                "plays silently. (%s)",
                                reason.c_str());
    });
}

void QorvDirectSound::LogOutput(SoundDevice *device) {
    std::call_once(m_OutputLogged, [this, device] {
        // A device the look at the start could not judge may still fail to open.
        if (!device->FallbackReason().empty()) {
            TellNoDevice(device->FallbackReason());
        }
        Log::ScriptLineScope noLine(0);
        Log(__FILE__, __LINE__)(2, "QorvDirectSound: Sound output: %s, %u Hz.",
                                device->OutputName(), device->OutputRate());
    });
}

SoundBuffer *QorvDirectSound::BufferOf(uINT32 num) {
    return static_cast<SoundBuffer *>(m_SecondaryBuffers[num].soundBuffer);
}

SoundBuffer *QorvDirectSound::GetSecondaryBuffer(uINT32 num) {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (!IsValidIndexOfBuffer(num)) {
        return nullptr;
    }
    return BufferOf(num);
    QORV_CATCH("QorvDirectSound::GetSecondaryBuffer(uINT32 num)")
}

bool QorvDirectSound::GetStatusPossibleCapture() {
    return m_pCapture != nullptr;
}

SoundBuffer *QorvDirectSound::GetPrimaryBuffer() {
    return static_cast<SoundBuffer *>(m_PrimaryBuffer.soundBuffer);
}

SoundDevice *QorvDirectSound::GetDeviceObject() {
    return static_cast<SoundDevice *>(m_pDeviceObject);
}

bool QorvDirectSound::ReleaseDeviceObject() {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    SoundDevice *device = GetDeviceObject();
    if (device == nullptr) {
        return true;
    }
    // The capture records this device: it ends with it.
    if (m_hCaptureThread != nullptr || m_pCaptureBuffer != nullptr) {
        // This joins the capture thread with m_TableMutex held, so code on that thread must not
        // take the lock.
        endCapture();
    }
    m_pCapture = nullptr;
    m_LastResult = static_cast<std::int32_t>(device->Release());
    m_pDeviceObject = nullptr;
    if (IsError(m_LastResult)) {
        WriteRow(11);
        return false;
    }
    return true;
    QORV_CATCH("QorvDirectSound::ReleaseDeviceObject()")
}

// A result other than 0 from Release is a failure. A negative ID logs row 12 without a number,
// others log row 4 with the ID. The pointer is not cleared here; that is up to the caller.
bool QorvDirectSound::ReleaseSoundBuffer(void *soundBuffer, sINT32 soundBufferID) {
    if (soundBuffer == nullptr) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    m_LastResult = static_cast<std::int32_t>(static_cast<SoundBuffer *>(soundBuffer)->Release());
    if (IsError(m_LastResult)) {
        if (soundBufferID < 0) {
            WriteRow(12);
        } else {
            WriteRow(4, soundBufferID);
        }
        return false;
    }
    return true;
}

sLONG32 QorvDirectSound::GetMasterVolume() {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    SoundBuffer *primary = GetPrimaryBuffer();
    if (primary == nullptr) {
        return -10000;
    }
    std::int32_t volume = -10000;
    m_LastResult = primary->GetVolume(&volume);
    if (IsError(m_LastResult)) {
        WriteRow(0);
    }
    return volume;
    QORV_CATCH("QorvDirectSound::GetMasterVolume()")
}

bool QorvDirectSound::SetMasterVolume(sLONG32 volume) {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    SoundBuffer *primary = GetPrimaryBuffer();
    if (primary == nullptr) {
        return false;
    }
    if (volume > 0) {
        WriteRow(1, volume);
        volume = 0;
    } else if (volume < -10000) {
        WriteRow(1, volume);
        volume = -10000;
    }
    m_LastResult = primary->SetVolume(volume);
    if (IsError(m_LastResult)) {
        WriteRow(2);
        return false;
    }
    return true;
    QORV_CATCH("QorvDirectSound::SetMasterVolume(sLONG32 volume)")
}

// Returns 0 once the thread has been started and -1 when the capture is refused. The file is not
// opened here but on the thread, so its errors show up later through getCaptureFailure.
// captureRequest is borrowed: the flag must stay valid until the thread has seen it set or
// endCapture has returned. A null pointer lets the recording begin at once.
sINT32 QorvDirectSound::startCapture(WCS16 *folder, WAVEFORMATEX *format, bool *captureRequest) {
    QORV_TRY
    if (m_hCaptureThread != nullptr) {
        Log(__FILE__, __LINE__)(1, "[CAPTURE] already capturing.");
        return -1;
    }
    m_CaptureState = 0;
    m_CaptureElapsed = 0;
    {
        std::lock_guard<std::mutex> lock(m_CaptureFailureMutex);
        m_CaptureFailed = false;
        m_CaptureFailedFile.clear();
        m_CaptureFailedCause.clear();
    }
    if (m_LastResult != 0) {
        Log(__FILE__, __LINE__)(3, "[CAPTURE] reset ErrorCode(0x%X)",
                                static_cast<unsigned int>(m_LastResult));
        m_LastResult = 0;
    }

    std::wstring captureFolder = folder != nullptr ? std::wstring(folder) : std::wstring();
    // Both the thread and DeleteAudioCaptureFile append a name straight to the folder, so it must
    // end in a slash.
    if (captureFolder.empty() || captureFolder.back() != L'/') {
        captureFolder += L'/';
    }
    // The recording's name adds 25 characters; a longer folder would not fit the name buffer.
    if (captureFolder.size() + kRecordingNameLength >= kCaptureFolderCapacity) {
        Log(__FILE__, __LINE__)(1, "[CAPTURE] capture folder is too long.");
        return -1;
    }
    // At most 234 characters reach this line: 234 + 25 = 259, and the terminator makes 260. The +
    // 1 copies that terminator.
    std::wmemcpy(m_CaptureFolder, captureFolder.c_str(), captureFolder.size() + 1);
    DeleteAudioCaptureFile(m_CaptureFolder);

    if (m_pWaveFile == nullptr) {
        m_pWaveFile = new (std::nothrow) CWaveFile;
        if (m_pWaveFile == nullptr) {
            Log(__FILE__, __LINE__)(1, "[CAPTURE] CWaveFile construct failed.");
            return -1;
        }
    }

    WAVEFORMATEX wave = {};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = 2;
    wave.nSamplesPerSec = 44100;
    wave.nAvgBytesPerSec = 176400;
    wave.nBlockAlign = 4;
    wave.wBitsPerSample = 16;
    wave.cbSize = 0;
    if (format != nullptr) {
        wave = *format;
    }
    if (m_pCapture == nullptr) {
        Log(__FILE__, __LINE__)(1, "[CAPTURE] QorvDirectSoundCapture object is NULL.");
        return -1;
    }
    // The tap is turned into the capture format, so only PCM the conversion can make is taken.
    if (wave.wFormatTag != WAVE_FORMAT_PCM || (wave.nChannels != 1 && wave.nChannels != 2) ||
        (wave.wBitsPerSample != 8 && wave.wBitsPerSample != 16) || wave.nSamplesPerSec == 0 ||
        wave.nBlockAlign != wave.nChannels * wave.wBitsPerSample / 8 ||
        wave.nAvgBytesPerSec != wave.nBlockAlign * wave.nSamplesPerSec) {
        m_LastResult = static_cast<std::int32_t>(kInvalidArgument);
        IsError(m_LastResult);
        Log(__FILE__, __LINE__)(1,
                                "[CAPTURE] IQorvDirectSoundCapture.CreateCaptureBuffer() "
                                "failed.(0x%X)",
                                static_cast<unsigned int>(m_LastResult));
        return -1;
    }

    LogOutput(m_pCapture);
    // Two seconds of the mix, a wake for every second of it.
    const std::size_t outputRate = m_pCapture->OutputRate();
    delete m_pCaptureBuffer;
    m_pCaptureBuffer = new platform::CaptureTap(outputRate * 2, outputRate);
    // The tap counts frames at the output rate, while these two count bytes in the capture format.
    // In the default format they are 352800 and 176400, two seconds and one.
    m_CaptureBufferSize = wave.nAvgBytesPerSec * 2;
    m_NotifySize = wave.nAvgBytesPerSec;
    m_NextCaptureOffset = 0;
    CaptureThreadParameter *parameter = new CaptureThreadParameter{this, wave};
    m_pCaptureRequest = captureRequest;

    // Set before the thread exists, as are the tap, the sizes and the request pointer: the thread
    // relies on these from its start, and a status of 1 stored later could overwrite its 2 or 3.
    m_CaptureThreadStatus = 1;
    m_hCaptureThread = new std::thread;
    *m_hCaptureThread = platform::StartThread("the capture's sound writer", [this, parameter] {
        if (!platform::RunWork("the capture's sound writer",
                               [parameter] { threadSaveAudio(parameter); })) {
            // A recording cut short is not what was heard: the capture ends failed, not saved
            // as if whole. (The path is this thread's own.)
            NoteCaptureFailure(m_CaptureFilePath, "the sound writer failed");
            m_CaptureThreadStatus = 3;
        }
    });
    return 0;
    QORV_CATCH("QorvDirectSound::startCapture(WCS16 *folder, WAVEFORMATEX *format, bool "
               "*captureRequest)")
}

// Body of the capture thread. It waits for the request, opens the file, hangs the tap on the
// device, then loops: sleep until the tap wakes it, drain the tap, convert, write.
// m_CaptureThreadStatus goes from 1 to 2 when the end is seen and to 3 on the way out. When the
// file or the converter fails, the loop still runs and discards what comes, so that endCapture can
// end the thread in the same way.
unsigned QorvDirectSound::threadSaveAudio(void *parameter) {
    std::unique_ptr<CaptureThreadParameter> own(static_cast<CaptureThreadParameter *>(parameter));
    QorvDirectSound *self = own->device;
    platform::CaptureTap *tap = self->m_pCaptureBuffer;
    const WAVEFORMATEX format = own->format;

    // Waiting for the script's capture request, checked every 10 ms.
    while (bool *request = self->m_pCaptureRequest.load()) {
        // An end before the request leaves without a file having been opened, so endCapture finds
        // nothing to close.
        if (tap->Wait(std::chrono::milliseconds(10)) && tap->EndRequested()) {
            self->m_CaptureThreadStatus = 2;
            self->m_CaptureThreadStatus = 3;
            return 0;
        }
        // The flag is a plain bool that another thread may set, so it is loaded atomically.
        // Clearing the pointer ends the loop, and the caller's flag is not touched after that.
        if (__atomic_load_n(request, __ATOMIC_ACQUIRE)) {
            self->m_pCaptureRequest = nullptr;
        }
    }

    // Starting: the file first, the tap only when the file is open. The file's first frame is
    // the clock time in its name; the frames, like the picture's, follow the clock from there.
    const std::uint64_t origin = platform::Clock::NowMilliseconds();
    WCS16 fileName[kCaptureFolderCapacity] = {};
    // The name takes the low 32 bits of the time, padded with zeros to 16 digits: 123456 gives
    // @vyn-0000000000123456.wav. The timeline below gets the full 64-bit value.
    SysFormatSafeW(fileName, kCaptureFolderCapacity, SYS_TRUNCATE, L"%ls@vyn-%016u.wav",
                   self->m_CaptureFolder, static_cast<unsigned int>(static_cast<uINT32>(origin)));
    WAVEFORMATEX fileFormat = format;
    bool recording = false;
    const std::string filePath = platform::SystemPath(std::wstring(fileName));
    self->m_CaptureFilePath = filePath;
    long result = self->m_pWaveFile->Open(fileName, &fileFormat, 2);
    if (result != 0) {
        // The player tells it once and ends the capture as failed.
        self->NoteCaptureFailure(filePath, self->m_pWaveFile->LastError());
    } else {
        // The tap learns its origin before the device starts to feed it, so the first frames
        // already have a place on the timeline.
        tap->SetTimeline(origin, self->m_pCapture->OutputRate());
        self->m_pCapture->SetCaptureTap(tap);
        recording = true;
    }
    // Set also when the file could not be opened: state 1 says that the request was taken up, and
    // getCaptureFailure tells whether opening went wrong.
    self->m_CaptureState = 1;
    const uINT32 start = SysGetPerformanceMilliseconds();
    // The converter comes from the media module, whose first load can take longer than a short
    // capture: the tap is fed from the request on and holds the mix until the converter is made.
    std::optional<platform::CaptureResampler> resampler;
    if (recording) {
        std::string error;
        resampler.emplace();
        if (!resampler->Open(self->m_pCapture->OutputRate(), format.nSamplesPerSec,
                             format.nChannels, format.wBitsPerSample, error)) {
            self->m_pCapture->SetCaptureTap(nullptr);
            recording = false;
            self->IsError(kFail);
            Log(__FILE__, __LINE__)(1,
                                    "[CAPTURE] IQorvDirectSoundCaptureBuffer8.Start() "
                                    "failed.(0x%X)",
                                    static_cast<unsigned int>(kFail));
            Log(__FILE__, __LINE__)(1, "[CAPTURE] %s", error.c_str());
        }
    }

    // Two seconds of stereo floats: at 48000 Hz that is 192000 floats, or 96000 frames, which is
    // as much as the tap was made for.
    std::vector<float> frames(static_cast<std::size_t>(self->m_pCapture->OutputRate()) * 4);
    std::vector<std::uint8_t> bytes;
    // Leaves bytes empty in each case, so the loop can go on appending. After a failed write
    // recording is false, and later calls just drop what was converted.
    const auto writeBytes = [&] {
        if (bytes.empty() || !recording) {
            bytes.clear();
            return;
        }
        uINT32 written = 0;
        result =
            self->m_pWaveFile->Write(static_cast<uINT32>(bytes.size()), bytes.data(), &written);
        if (result != 0) {
            // A recording with a gap is no recording: nothing more is written to it.
            self->NoteCaptureFailure(filePath, self->m_pWaveFile->LastError());
            self->m_pCapture->SetCaptureTap(nullptr);
            recording = false;
        }
        self->m_NextCaptureOffset = static_cast<uINT32>((self->m_NextCaptureOffset + bytes.size()) %
                                                        self->m_CaptureBufferSize);
        NotifyWake(static_cast<uINT32>(bytes.size()));
        bytes.clear();
    };
    bool flushed = false;
    for (;;) {
        tap->Wait(std::chrono::milliseconds(-1));
        self->m_CaptureElapsed = SysGetPerformanceMilliseconds() - start;
        // Read before the tap is emptied. Asked afterwards, the request could arrive between the
        // last pop and the question, and the frames fed in between would be lost.
        const bool ending = tap->EndRequested();
        // The feed stops before the end is requested, so after seeing the request one more
        // pop takes the rest. A feed faster than the file is written out a second at a time
        // instead of piling up here.
        // Where the output played nothing (a stall), silence of that length stands in.
        for (;;) {
            std::uint64_t silence = tap->TakeSilence();
            std::size_t count = 0;
            // Silence is taken first and Pop is left out in that round, so count stays 0 and the
            // samples still in the tap come out in a later round.
            if (silence == 0 && (count = tap->Pop(frames.data(), frames.size() / 2)) == 0) {
                break;
            }
            // The tap is emptied even when nothing is recorded, for this loop ends only when it
            // gives neither silence nor frames.
            if (!recording) {
                continue;
            }
            if (silence > 0) {
                std::fill(frames.begin(), frames.end(), 0.0f);
            }
            // A long silence goes through in pieces of the buffer's size: 240000 frames at 48000
            // Hz become 96000, 96000 and 48000. With real samples silence is 0, so the body runs
            // once with count frames.
            do {
                const std::size_t n = silence > 0
                                          ? static_cast<std::size_t>(
                                                std::min<std::uint64_t>(silence, frames.size() / 2))
                                          : count;
                resampler->Convert(frames.data(), n, bytes);
                if (bytes.size() >= self->m_NotifySize) {
                    writeBytes();
                }
                silence -= std::min<std::uint64_t>(silence, n);
            } while (silence > 0);
        }
        // Flush appends what the converter still holds. StopFeeding and RequestEnd can wake the
        // loop separately, and flushed keeps a second round from doing it again.
        if (recording && !flushed && (ending || tap->FeedingStopped())) {
            resampler->Flush(bytes);
            flushed = true;
        }
        writeBytes();
        if (ending) {
            self->m_CaptureThreadStatus = 2;
            break;
        }
    }
    // endCapture detaches the tap too, but the start above may have come after that.
    if (recording) {
        self->m_pCapture->SetCaptureTap(nullptr);
        if (tap->Dropped() > 0) {
            // The mix came faster than the file took it: the sound after the loss is early.
            Log(__FILE__, __LINE__)(3,
                                    "[CAPTURE] %llu frames of the mix found no room in the "
                                    "capture buffer and are missing from the recording.",
                                    static_cast<unsigned long long>(tap->Dropped()));
        }
    }
    self->m_CaptureThreadStatus = 3;
    return 0;
}

// Can be called without a running capture: what does not exist is skipped. The order matters. The
// device lets go of the tap and the feed stops first, then the end is requested, so the thread
// sees the end with no more sound coming; the file and the tap go after the join, because the
// thread uses both. A failed close is reported through getCaptureFailure and not by the return
// value.
sINT32 QorvDirectSound::endCapture() {
    QORV_TRY
    if (m_pCaptureBuffer != nullptr) {
        if (m_pCapture != nullptr) {
            m_pCapture->SetCaptureTap(nullptr);
        }
        m_pCaptureBuffer->StopFeeding();
    }
    if (m_hCaptureThread != nullptr) {
        m_pCaptureBuffer->RequestEnd();
        m_hCaptureThread->join();
        delete m_hCaptureThread;
        m_hCaptureThread = nullptr;
    }
    if (m_pWaveFile != nullptr) {
        // Close is where the lengths get into the header; until then the file claims to hold no
        // samples.
        if (m_pWaveFile->IsOpen() && m_pWaveFile->Close() != 0) {
            // The thread that opened it has ended: its path is ours to read.
            NoteCaptureFailure(m_CaptureFilePath, m_pWaveFile->LastError());
        }
        delete m_pWaveFile;
        m_pWaveFile = nullptr;
    }
    delete m_pCaptureBuffer;
    m_pCaptureBuffer = nullptr;
    // Only once the thread has gone: the wake that stops the feed can let a thread still
    // waiting for the request start its file and mark the capture as recording.
    m_CaptureState = 2;
    return 0;
    QORV_CATCH("QorvDirectSound::endCapture()")
}

// Removes the recordings of earlier captures, picked by their name alone: regular files that start
// with @vyn- and end with .wav. The folder must end in a slash, as the name is appended to it.
void QorvDirectSound::DeleteAudioCaptureFile(const WCS16 *folder) {
    if (folder == nullptr) {
        return;
    }
    const std::wstring wideFolder(folder);
    std::vector<platform::FolderEntry> entries;
    platform::ListFolder(platform::SystemPath(wideFolder), entries);
    for (const platform::FolderEntry &entry : entries) {
        const std::string &name = entry.name;
        // The shortest match is 5 + 4 = 9 characters. The length test comes first because size() -
        // 4 would wrap around for a name under 4 characters, and in a short name the prefix and
        // the ending could overlap.
        if (entry.kind != platform::FolderEntryKind::File || name.size() < 9 ||
            name.compare(0, 5, "@vyn-") != 0 || name.compare(name.size() - 4, 4, ".wav") != 0) {
            continue;
        }
        std::wstring wideName;
        platform::CodePage::ToWide(platform::CodePage::kUtf8, name.data(), name.size(), wideName);
        SysDeleteFileW((wideFolder + wideName).c_str());
    }
}

void QorvDirectSound::SetCaptureWakeObserverForTesting(std::function<void(uINT32)> observer) {
    std::lock_guard<std::mutex> lock(WakeObserverMutex());
    WakeObserver() = std::move(observer);
}

// Polls until the tap has room for the given frames: with a capacity of 96000 and 90000 waiting, a
// request for 10000 waits because 6000 are free. A request above the capacity is cut to it, as it
// could not be met otherwise. Without a capture it returns true at once; when the timeout runs out
// it returns false.
bool QorvDirectSound::WaitForCaptureRoomForTesting(std::size_t frames,
                                                   std::chrono::milliseconds timeout) {
    QorvDirectSound *device = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_InstanceMutex);
        device = s_pInstance;
    }
    // The ring is made and freed on the caller's thread (the engine's), so it stays while
    // this waits; only the capture thread empties it.
    const platform::CaptureTap *tap = device != nullptr ? device->m_pCaptureBuffer : nullptr;
    if (tap == nullptr) {
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (tap->Capacity() - tap->Available() < std::min(frames, tap->Capacity())) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The first failure is kept: a write error can be followed by a failing Close in endCapture, which
// must not replace the earlier cause. Called from the capture thread and from the one that ends
// it, hence the lock.
void QorvDirectSound::NoteCaptureFailure(const std::string &file, const std::string &cause) {
    std::lock_guard<std::mutex> lock(m_CaptureFailureMutex);
    if (!m_CaptureFailed) {
        m_CaptureFailed = true;
        m_CaptureFailedFile = file;
        m_CaptureFailedCause = cause;
    }
}

// file and cause are left as they were when nothing has failed. The record lasts until the next
// startCapture clears it.
bool QorvDirectSound::getCaptureFailure(std::string &file, std::string &cause) {
    std::lock_guard<std::mutex> lock(m_CaptureFailureMutex);
    if (m_CaptureFailed) {
        file = m_CaptureFailedFile;
        cause = m_CaptureFailedCause;
    }
    return m_CaptureFailed;
}

// state is 0 after startCapture, 1 once the request was taken up and 2 after endCapture. The
// elapsed time is refreshed when the capture thread wakes, so it moves in steps and not evenly.
bool QorvDirectSound::getCaptureStatus(uINT32 *elapsedMs, uINT32 *state) {
    if (elapsedMs != nullptr) {
        *elapsedMs = m_CaptureElapsed;
    }
    if (state != nullptr) {
        *state = m_CaptureState;
    }
    return true;
}

bool QorvDirectSound::LoadPcmData(uINT32 num, uCHAR8 *pcmdata, uINT32 datasize, uINT32 freq,
                                  uINT32 bits, uINT32 channels) {
    return LoadPcm(num, pcmdata, nullptr, datasize, freq, bits, channels);
}

bool QorvDirectSound::LoadPcmBytes(uINT32 num, platform::PcmBytes &&pcm, uINT32 freq, uINT32 bits,
                                   uINT32 channels) {
    platform::PcmBytes bytes = std::move(pcm);
    if (bytes.size() > std::numeric_limits<uINT32>::max()) {
        return false;
    }
    return LoadPcm(num, nullptr, &bytes, static_cast<uINT32>(bytes.size()), freq, bits, channels);
}

// Common start of both loaders, which hold m_TableMutex. The old buffer of num is released first,
// so it does not come back if the load fails later. Null means a bad index or no device; both are
// already logged. channels and bits are kept in the entry because GetSignalLevel needs them to
// read the samples.
SoundDevice *QorvDirectSound::PrepareEntry(uINT32 num, uINT32 freq, uINT32 bits, uINT32 channels,
                                           AudioFormat &format) {
    if (!IsValidIndexOfBuffer(num)) {
        WriteRow(13, num);
        return nullptr;
    }
    ReleaseSecondaryBuffer(num);
    m_SecondaryBuffers[num].loaded = false;
    format = AudioFormat();
    format.formatTag = 1;
    format.channels = static_cast<std::uint16_t>(channels);
    format.samplesPerSec = freq;
    format.bitsPerSample = static_cast<std::uint16_t>(bits);
    format.blockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    format.avgBytesPerSec = format.blockAlign * freq;
    m_SecondaryBuffers[num].channels = channels;
    m_SecondaryBuffers[num].bits = bits;
    SoundDevice *device = GetDeviceObject();
    if (device == nullptr) {
        WriteRow(14, num);
    }
    return device;
}

bool QorvDirectSound::LoadPcmStream(uINT32 num, std::unique_ptr<platform::PcmSource> source,
                                    uINT32 freq, uINT32 bits, uINT32 channels) {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    AudioFormat format;
    SoundDevice *device = PrepareEntry(num, freq, bits, channels, format);
    if (device == nullptr) {
        return false;
    }
    SoundBuffer *buffer = nullptr;
    m_LastResult = device->CreateStreamBuffer(format, std::move(source), &buffer);
    if (IsError(m_LastResult)) {
        WriteRow(14, num);
        return false;
    }
    LogOutput(device);
    // No bytes to point at: readers go through the buffer.
    SoundBufferEntry &entry = m_SecondaryBuffers[num];
    entry.soundBuffer = buffer;
    entry.pcmData = nullptr;
    entry.dataSize = buffer->Size();
    // An empty source is no error: the call returns true, but loaded stays false.
    entry.loaded = entry.dataSize > 0;
    return true;
    QORV_CATCH("QorvDirectSound::LoadPcmStream(uINT32 num, std::unique_ptr<PcmSource> source, "
               "uINT32 freq, uINT32 bits, uINT32 channels)")
}

// Loads from contents when given, otherwise from a copy of pcmdata; LoadPcmBytes uses the first
// way and LoadPcmData the second. With neither, the buffer is requested with datasize bytes and no
// contents.
bool QorvDirectSound::LoadPcm(uINT32 num, const uCHAR8 *pcmdata, platform::PcmBytes *contents,
                              uINT32 datasize, uINT32 freq, uINT32 bits, uINT32 channels) {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    AudioFormat format;
    SoundDevice *device = PrepareEntry(num, freq, bits, channels, format);
    if (device == nullptr) {
        return false;
    }
    AudioBufferDesc desc;
    desc.flags = platform::AUDIO_BUFFER_GLOBALFOCUS | platform::AUDIO_BUFFER_CTRLVOLUME |
                 platform::AUDIO_BUFFER_CTRLPAN | platform::AUDIO_BUFFER_CTRLFREQUENCY;
    desc.bufferBytes = datasize;
    desc.format = &format;
    // The buffer takes the bytes whole: no silence written first, then copied over.
    platform::PcmBytes copy;
    if (contents == nullptr && pcmdata != nullptr && datasize > 0) {
        copy.resize(datasize);
        std::memcpy(copy.data(), pcmdata, datasize);
        contents = &copy;
    }
    SoundBuffer *buffer = nullptr;
    m_LastResult = device->CreateSoundBuffer(&desc, &buffer, nullptr, contents);
    if (IsError(m_LastResult)) {
        WriteRow(14, num);
        return false;
    }
    LogOutput(device);
    m_SecondaryBuffers[num].soundBuffer = buffer;

    void *locked = nullptr;
    std::uint32_t lockedSize = 0;
    // The lock of the whole buffer is there to learn its address and size. pcmData goes on
    // pointing at that memory after Unlock, so it belongs to the buffer and must be dropped
    // together with it.
    m_LastResult = buffer->Lock(0, 0, &locked, &lockedSize, nullptr, nullptr,
                                platform::AUDIO_LOCK_ENTIREBUFFER);
    if (IsError(m_LastResult)) {
        WriteRow(15, num);
        buffer->Release();
        m_SecondaryBuffers[num].soundBuffer = nullptr;
        return false;
    }
    m_SecondaryBuffers[num].pcmData = static_cast<uCHAR8 *>(locked);
    m_SecondaryBuffers[num].dataSize = lockedSize;
    m_LastResult = buffer->Unlock(locked, lockedSize, nullptr, 0);
    if (IsError(m_LastResult)) {
        WriteRow(16, num);
        buffer->Release();
        m_SecondaryBuffers[num].soundBuffer = nullptr;
        m_SecondaryBuffers[num].pcmData = nullptr;
        return false;
    }
    SoundBufferEntry &entry = m_SecondaryBuffers[num];
    entry.loaded = entry.soundBuffer != nullptr && entry.pcmData != nullptr && entry.dataSize > 0;
    return true;
    QORV_CATCH("QorvDirectSound::LoadPcm(uINT32 num, const uCHAR8 *pcmdata, PcmBytes *contents, "
               "uINT32 datasize, uINT32 freq, uINT32 bits, uINT32 channels)")
}

bool QorvDirectSound::Play(uINT32 num, uLONG32 startoffset) {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (!IsValidBuffer(num)) {
        WriteRow(17, num);
        return false;
    }
    SetPosition(num, startoffset);
    m_LastResult = BufferOf(num)->Play(0, 0, 0);
    if (IsError(m_LastResult)) {
        WriteRow(18, num);
        return false;
    }
    return true;
    QORV_CATCH("QorvDirectSound::Play(uINT32 num, uLONG32 startoffset)")
}

// Starts from the beginning and resets startOffset to 0, so a paused sound continues through
// Resume and not through this.
bool QorvDirectSound::Play(uINT32 num) {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (!IsValidBuffer(num)) {
        WriteRow(17, num);
        return false;
    }
    return Play(num, 0);
    QORV_CATCH("QorvDirectSound::Play(uINT32 num)")
}

bool QorvDirectSound::Stop(uINT32 num) {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (!IsValidBuffer(num)) {
        WriteRow(20, num);
        return false;
    }
    m_LastResult = BufferOf(num)->Stop();
    if (IsError(m_LastResult)) {
        WriteRow(21, num);
        return false;
    }
    return true;
    QORV_CATCH("QorvDirectSound::Stop(uINT32 num)")
}

bool QorvDirectSound::Pause(uINT32 num) {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (!IsValidBuffer(num)) {
        WriteRow(22, num);
        return false;
    }
    // Taken before the stop, so that what is kept is where the sound was playing. Paused at byte
    // 88200 of a sound with 176400 bytes a second, Resume starts half a second in.
    const uLONG32 position = GetPosition(num);
    m_SecondaryBuffers[num].startOffset = position;
    return Stop(num);
    QORV_CATCH("QorvDirectSound::Pause(uINT32 num)")
}

bool QorvDirectSound::Resume(uINT32 num) {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (!IsValidBuffer(num)) {
        WriteRow(19, num);
        return false;
    }
    return Play(num, m_SecondaryBuffers[num].startOffset);
    QORV_CATCH("QorvDirectSound::Resume(uINT32 num)")
}

// 0 is playing, 1 is not playing and 2 is an entry that cannot be asked. Paused, stopped and
// finished sounds give 1 alike.
sINT32 QorvDirectSound::GetPlayStatus(uINT32 num) {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (!IsValidBuffer(num)) {
        WriteRow(23, num);
        return 2;
    }
    std::uint32_t status = 0;
    m_LastResult = BufferOf(num)->GetStatus(&status);
    if (IsError(m_LastResult)) {
        WriteRow(24, num);
        return 2;
    }
    return (status & platform::AUDIO_STATUS_PLAYING) ? 0 : 1;
    QORV_CATCH("QorvDirectSound::GetPlayStatus(uINT32 num)")
}

sLONG32 QorvDirectSound::GetSignalLevel(uINT32 num) {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (!IsValidBuffer(num)) {
        WriteRow(25, num);
        return 0;
    }
    if (GetPlayStatus(num) != 0) {
        return 0;
    }
    const uLONG32 position = GetPosition(num);
    const SoundBufferEntry &entry = m_SecondaryBuffers[num];
    // The level looks at the 50 bytes before the position and a frame after it: only those
    // are read, so a streamed sound needs no more than its window.
    const uLONG32 from = position > kLevelReach ? position - kLevelReach : 0;
    // At position 1000 the span runs from 950 to 1008 and the position is index 50 in it; at
    // position 20 it runs from 0 to 28, with index 20. Near the end of the sound dataSize cuts it.
    // A shorter read than asked for gives level 0.
    const uLONG32 to = std::min<uLONG32>(entry.dataSize, position + 8);
    uCHAR8 span[kLevelReach + 8];
    const uINT32 got = to > from ? BufferOf(num)->Read(from, span, to - from) : 0;
    if (got != to - from) {
        return 0;
    }
    return ComputeSignalLevel(span, to - from, entry.channels, entry.bits, position - from);
    QORV_CATCH("QorvDirectSound::GetSignalLevel(uINT32 num)")
}

uLONG32 QorvDirectSound::GetMaxPosition(uINT32 num) {
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (!IsValidBuffer(num)) {
        WriteRow(26, num);
        return 0;
    }
    return m_SecondaryBuffers[num].dataSize;
}

// 0 is also the answer when the entry is unusable or the query fails, so it cannot be told from
// the start of the sound. The write position is asked for but not used.
uLONG32 QorvDirectSound::GetPosition(uINT32 num) {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (!IsValidBuffer(num)) {
        WriteRow(27, num);
        return 0;
    }
    std::uint32_t play = 0;
    std::uint32_t write = 0;
    m_LastResult = BufferOf(num)->GetCurrentPosition(&play, &write);
    if (IsError(m_LastResult)) {
        WriteRow(28, num);
        return 0;
    }
    return play;
    QORV_CATCH("QorvDirectSound::GetPosition(uINT32 num)")
}

bool QorvDirectSound::SetPosition(uINT32 num, uLONG32 offset) {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (!IsValidBuffer(num)) {
        WriteRow(29, num);
        return false;
    }
    // Kept here as well so that a seek during a pause is what Resume starts from.
    m_SecondaryBuffers[num].startOffset = offset;
    m_LastResult = BufferOf(num)->SetCurrentPosition(offset);
    if (IsError(m_LastResult)) {
        WriteRow(30, num);
        return false;
    }
    return true;
    QORV_CATCH("QorvDirectSound::SetPosition(uINT32 num, uLONG32 offset)")
}

sLONG32 QorvDirectSound::GetVolume(uINT32 num) {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (!IsValidBuffer(num)) {
        WriteRow(31, num);
        return -10000;
    }
    std::int32_t volume = -10000;
    m_LastResult = BufferOf(num)->GetVolume(&volume);
    if (IsError(m_LastResult)) {
        WriteRow(32, num);
        return -10000;
    }
    return volume;
    QORV_CATCH("QorvDirectSound::GetVolume(uINT32 num)")
}

// Passes the value on without the clamping of SetMasterVolume; a volume the buffer refuses shows
// up as row 34 and false.
bool QorvDirectSound::SetVolume(uINT32 num, sLONG32 volume) {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (!IsValidBuffer(num)) {
        WriteRow(33, num);
        return false;
    }
    m_LastResult = BufferOf(num)->SetVolume(volume);
    if (IsError(m_LastResult)) {
        WriteRow(34, num);
        return false;
    }
    return true;
    QORV_CATCH("QorvDirectSound::SetVolume(uINT32 num, sLONG32 volume)")
}

} // namespace qorv
