#pragma once
// The sound device the engine uses: one numbered buffer of the platform's sound-device façade
// per management number, a primary buffer for the master volume, and the capture, which records
// the device's own mix through a tap into a WAV file.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sound/CMixerControl.h"
#include "sound/QorvSoundManager.h"
#include "platform/audio/CaptureTap.h"
#include "platform/audio/PcmSource.h"
#include "platform/audio/SoundBuffer.h"
#include "platform/audio/SoundDevice.h"

namespace qorv {

class CWaveFile;

class QorvDirectSound : public QorvSoundManager {
public:
    //! The one device, created (and set up) on first use; never null.
    static QorvDirectSound *GetInstance();
    //! Destroys the device when it exists.
    static void DeleteInstance();

    //! The set-up run by the constructor; false when the device or the primary buffer could not
    //! be made (the object stays, and its operations fail one by one).
    bool InitializeDirectSound();
    //! The number's buffer; null out of range (logged).
    platform::SoundBuffer *GetSecondaryBuffer(uINT32 num);
    //! True once the device is set up: the capture records its mix.
    bool GetStatusPossibleCapture();
    platform::SoundBuffer *GetPrimaryBuffer();
    platform::SoundDevice *GetDeviceObject();
    //! Deletes every regular file named "@vyn-*.wav" in `folder` (which ends in "/").
    static void DeleteAudioCaptureFile(const WCS16 *folder);
    //! The capture thread's body; `parameter` is its own record, freed before it returns.
    static unsigned threadSaveAudio(void *parameter);
    //! Test seam: called by the capture thread with the bytes each wake wrote (null: none).
    static void SetCaptureWakeObserverForTesting(std::function<void(uINT32)> observer);
    //! Test seam for a mix rendered faster than real time: waits until the capture's ring has
    //! room for `frames` more, or `timeout` passed. True when there is room or no capture.
    static bool WaitForCaptureRoomForTesting(std::size_t frames, std::chrono::milliseconds timeout);

    //! For a result other than 0 writes the error row with it and answers true.
    bool IsError(long result);

    bool ReleaseDeviceObject() override;
    bool ReleaseSoundBuffer(void *soundBuffer, sINT32 soundBufferID) override;
    sLONG32 GetMasterVolume() override;
    bool SetMasterVolume(sLONG32 volume) override;
    sINT32 startCapture(WCS16 *folder, WAVEFORMATEX *format, bool *captureRequest) override;
    sINT32 endCapture() override;
    bool getCaptureStatus(uINT32 *elapsedMs, uINT32 *state) override;
    bool getCaptureFailure(std::string &file, std::string &cause) override;
    bool LoadPcmData(uINT32 num, uCHAR8 *pcmdata, uINT32 datasize, uINT32 freq, uINT32 bits,
                     uINT32 channels) override;
    //! As LoadPcmData, but the buffer takes `pcm` itself (moved, not copied); `pcm` is left
    //! empty either way.
    bool LoadPcmBytes(uINT32 num, platform::PcmBytes &&pcm, uINT32 freq, uINT32 bits,
                      uINT32 channels);
    //! A buffer over PCM made while it plays: `source` is taken over (also on failure). The
    //! entry's pcmData stays null; its bytes are read through the buffer.
    bool LoadPcmStream(uINT32 num, std::unique_ptr<platform::PcmSource> source, uINT32 freq,
                       uINT32 bits, uINT32 channels);
    bool Play(uINT32 num, uLONG32 startoffset) override;
    bool Play(uINT32 num) override;
    bool Stop(uINT32 num) override;
    bool Pause(uINT32 num) override;
    bool Resume(uINT32 num) override;
    sINT32 GetPlayStatus(uINT32 num) override;
    sLONG32 GetSignalLevel(uINT32 num) override;
    uLONG32 GetMaxPosition(uINT32 num) override;
    uLONG32 GetPosition(uINT32 num) override;
    bool SetPosition(uINT32 num, uLONG32 offset) override;
    sLONG32 GetVolume(uINT32 num) override;
    bool SetVolume(uINT32 num, sLONG32 volume) override;

    std::int32_t m_LastResult;
    sLONG32 m_SavedMasterVolume;
    std::thread *m_hCaptureThread;
    platform::SoundDevice *m_pCapture;      //!< the device whose mix is recorded
    platform::CaptureTap *m_pCaptureBuffer; //!< the ring the mix is copied into
    std::atomic<std::uint32_t> m_CaptureThreadStatus;
    uINT32 m_NextCaptureOffset;
    uINT32 m_CaptureBufferSize;
    uINT32 m_NotifySize;
    CWaveFile *m_pWaveFile;
    WCS16 m_CaptureFolder[260];
    CMixerControl m_MixerControl;
    std::atomic<bool *> m_pCaptureRequest;
    std::atomic<uINT32> m_CaptureState;
    std::atomic<uINT32> m_CaptureElapsed;

private:
    //! Keeps the first failure of the recording's file (UTF-8 path and the reason).
    void NoteCaptureFailure(const std::string &file, const std::string &cause);

    std::mutex m_CaptureFailureMutex;
    bool m_CaptureFailed = false;
    std::string m_CaptureFailedFile;
    std::string m_CaptureFailedCause;
    std::string m_CaptureFilePath; //!< the recording's file, set by the capture thread

    //! The body of both loads: `contents` (null: copy `pcmdata`, or silence) becomes the buffer.
    bool LoadPcm(uINT32 num, const uCHAR8 *pcmdata, platform::PcmBytes *contents, uINT32 datasize,
                 uINT32 freq, uINT32 bits, uINT32 channels);
    //! Frees the number's buffer, records the format of the next one in the entry and in
    //! `format`, and gives the device; null (logged) for a bad number or no device.
    platform::SoundDevice *PrepareEntry(uINT32 num, uINT32 freq, uINT32 bits, uINT32 channels,
                                        platform::AudioFormat &format);
    //! Bytes before the play position the signal level reads (a multiple of 4: whole frames).
    static constexpr uLONG32 kLevelReach = 64;
    QorvDirectSound();
    ~QorvDirectSound() override;

    //! Writes row `row` of the device's messages, with `value` where the text takes one.
    void WriteRow(unsigned row, long value = 0);
    //! Names the device's output in the log, once; the output starts at its first need, so
    //! this is called where the output is first needed.
    void LogOutput(platform::SoundDevice *device);
    //! Tells, once, that the machine has no sound device, with `reason`.
    void TellNoDevice(const std::string &reason);
    platform::SoundBuffer *BufferOf(uINT32 num);

    std::once_flag m_OutputLogged;
    std::once_flag m_NoDeviceTold;

    static QorvDirectSound *s_pInstance;
    static std::mutex s_InstanceMutex;
};

} // namespace qorv
