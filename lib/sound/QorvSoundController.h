#pragma once
// A software sound device that needs no hardware: buffers are kept as 44100 Hz 16-bit stereo
// copies and advance one video frame at a time, each frame mixed into the base's m_MixBuffer.
// Nothing in the engine creates one; a host would, calling UpdateForSoundPlay once a frame.
#include "sound/QorvSoundManager.h"

namespace qorv {

class QorvSoundController : public QorvSoundManager {
public:
    QorvSoundController() = default;
    ~QorvSoundController() override;

    //! Frees a PCM copy; false for null.
    bool ReleaseSoundBuffer(void *soundBuffer, sINT32 soundBufferID) override;
    //! Mixes one video frame of every playing buffer into m_MixBuffer and advances them.
    void UpdateForSoundPlay(uINT32 fps) override;
    bool LoadPcmData(uINT32 num, uCHAR8 *pcmdata, uINT32 datasize, uINT32 freq, uINT32 bits,
                     uINT32 channels) override;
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

private:
    void Fail(const CHAR8 *what, uINT32 num);
};

} // namespace qorv
