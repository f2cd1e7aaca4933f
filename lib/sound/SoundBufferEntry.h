#pragma once
// The record of one numbered buffer of the sound device.
#include "sound/SoundTypes.h"

namespace qorv {

struct SoundBufferEntry {
    bool use = true;             //!< the number is handed out; false = free for reuse
    bool loaded = false;         //!< a buffer exists for the number and holds data
    void *soundBuffer = nullptr; //!< the implementation's buffer object
    uCHAR8 *pcmData = nullptr;   //!< the PCM bytes behind the buffer, owned by the implementation
    uINT32 dataSize = 0;         //!< bytes of PCM; also the largest play position
    uINT32 channels = 0;         //!< channel count
    uINT32 bits = 0;             //!< bits per sample
    uINT32 freq = 0;             //!< samples per second per channel
    uLONG32 startOffset = 0;     //!< kept by Pause and SetPosition; Resume plays from it
    uLONG32 offset = 0;          //!< play position of a frame-driven implementation
    sINT32 stopped = 1;          //!< 1 not playing, 0 playing (frame-driven implementation)
    sLONG32 volume = 0;          //!< the buffer's volume (frame-driven implementation)
};

} // namespace qorv
