#pragma once
// The engine's abstract sound device: a table of numbered buffers, the master volume, and the
// decibel and PCM conversions that a software mixer needs.
#include <mutex>
#include <string>

#include "sound/SoundBufferEntry.h"
#include "sound/SoundTypes.h"

namespace qorv {

class QorvSoundManager {
public:
    QorvSoundManager();
    virtual ~QorvSoundManager();
    QorvSoundManager(const QorvSoundManager &) = delete;
    QorvSoundManager &operator=(const QorvSoundManager &) = delete;

    //! Releases the device object; the base only forgets it.
    virtual bool ReleaseDeviceObject();
    //! Releases one buffer object (soundBufferID -1: the primary); the base releases nothing and
    //! answers whether there was one.
    virtual bool ReleaseSoundBuffer(void *soundBuffer, sINT32 soundBufferID);
    //! Advances the frame-driven state by one video frame at fps frames a second.
    virtual void UpdateForSoundPlay(uINT32 fps);
    virtual sLONG32 GetMasterVolume();
    virtual bool SetMasterVolume(sLONG32 volume);
    //! Capture of the mixed output; the base does nothing (0, 0, true).
    virtual sINT32 startCapture(WCS16 *folder, WAVEFORMATEX *format, bool *captureRequest);
    virtual sINT32 endCapture();
    virtual bool getCaptureStatus(uINT32 *elapsedMs, uINT32 *state);
    //! True when the last capture's recording could not be written: its file and the reason.
    //! The base records nothing (false).
    virtual bool getCaptureFailure(std::string &file, std::string &cause);
    virtual bool LoadPcmData(uINT32 num, uCHAR8 *pcmdata, uINT32 datasize, uINT32 freq, uINT32 bits,
                             uINT32 channels) = 0;
    virtual bool Play(uINT32 num, uLONG32 startoffset) = 0;
    virtual bool Play(uINT32 num) = 0;
    virtual bool Stop(uINT32 num) = 0;
    virtual bool Pause(uINT32 num) = 0;
    virtual bool Resume(uINT32 num) = 0;
    //! 0 playing, 1 not playing, 2 failure.
    virtual sINT32 GetPlayStatus(uINT32 num) = 0;
    virtual sLONG32 GetSignalLevel(uINT32 num) = 0;
    virtual uLONG32 GetMaxPosition(uINT32 num) = 0;
    virtual uLONG32 GetPosition(uINT32 num) = 0;
    virtual bool SetPosition(uINT32 num, uLONG32 offset) = 0;
    virtual sLONG32 GetVolume(uINT32 num) = 0;
    virtual bool SetVolume(uINT32 num, sLONG32 volume) = 0;

    //! Records in the table.
    uINT32 GetMaxNumberOfBuffer();
    //! True below the record count; otherwise logs the range message and answers false.
    bool IsValidIndexOfBuffer(uINT32 num);
    //! In range and loaded.
    bool IsValidBuffer(uINT32 num);
    //! Appends a fresh record; its number.
    uINT32 AddSecondaryBuffer();
    //! The lowest free number, reset to a fresh record, or a new one.
    uINT32 GetUsefulSecondaryBuffer();
    //! Releases the number's buffer and frees the number; false out of range.
    bool NotUseSecondaryBuffer(uINT32 num);
    //! Releases the number's buffer object; false when not loaded or without one.
    bool ReleaseSecondaryBuffer(uINT32 num);
    //! Releases every buffer and empties the table; true only when every release was.
    bool ReleaseSecondaryBufferAll();
    //! Releases the primary buffer object; always true.
    bool ReleasePrimaryBuffer();
    //! Releases every buffer, the primary buffer and the device; empties the mix buffer.
    void InitializeObject();

    //! 10^(dB/20).
    static DOUBLE64 GetVolumeFromDecibel(DOUBLE64 decibel);
    //! 20 log10(v), v raised to 1e-8 (single precision) first.
    static DOUBLE64 GetDecibelFromVolume(DOUBLE64 volume);
    //! Bytes of audio in one video frame.
    static DOUBLE64 ComputeSizeOneFrame(uINT32 freq, uINT32 bits, uINT32 channels, uINT32 fps);
    //! PCM to PCM in another rate, depth and channel count (outBuff null: size only). False and
    //! nothing written for a rate of 0 or a format other than 8/16-bit with 1-2 channels.
    static bool SoundConvert(uCHAR8 *inBuff, uINT32 inSize, uINT32 inFreq, uINT32 inBits,
                             uINT32 inChannels, uCHAR8 *outBuff, uINT32 &outSize, uINT32 outFreq,
                             uINT32 outBits, uINT32 outChannels);
    //! PCM to one float array per output channel, clamped to -1..1 (outBuff1 null: size only).
    static bool SoundPcm2Float(uCHAR8 *inBuff, uINT32 inSize, uINT32 inFreq, uINT32 inBits,
                               uINT32 inChannels, float *outBuff1, float *outBuff2, uINT32 &outSize,
                               uINT32 outFreq, uINT32 outBits, uINT32 outChannels);
    //! Float arrays to interleaved PCM, unclamped (outBuff null: size only).
    static bool SoundFloat2Pcm(float *inBuff1, float *inBuff2, uINT32 inSize, uINT32 inFreq,
                               uINT32 inBits, uINT32 inChannels, uCHAR8 *outBuff, uINT32 &outSize);

    void *m_pDeviceObject;
    SoundBufferEntry m_PrimaryBuffer;
    VECTOR<SoundBufferEntry> m_SecondaryBuffers;
    sLONG32 m_MasterVolume;
    VECTOR<uCHAR8> m_MixBuffer;
    bool m_MixReady;
    uINT32 m_MixFreq;
    uINT32 m_MixBits;
    uINT32 m_MixChannels;

protected:
    //! Guards the table and every per-number call: speech threads use numbers while the drawing
    //! thread hands others out (the table grows, so records are looked up by index each time).
    std::recursive_mutex m_TableMutex;
};

} // namespace qorv
