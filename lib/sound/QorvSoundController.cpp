/*
 * A software mixer: it keeps its own PCM copies in one fixed format and adds the playing ones into
 * m_MixBuffer when UpdateForSoundPlay is called. Play, stop, pause and seek only change flags and
 * byte offsets in m_SecondaryBuffers, and the next mix acts on them. The mix moves the offsets on
 * and stops an entry that reaches its end, so playback advances only as UpdateForSoundPlay is
 * called. m_MixReady is set once m_MixBuffer is complete. m_TableMutex guards the table and has to
 * be recursive, since public methods call one another while holding it.
 */
#include "sound/QorvSoundController.h"

#include <cstring>
#include <vector>

#include "sound/SignalLevel.h"
#include "foundation/Log.h"
#include "foundation/QorvException.h"

namespace qorv {

namespace {

// The format of the stored copies. Data that arrives in it is copied byte for byte, anything else
// is converted on load.
constexpr uINT32 kFreq = 44100;
constexpr uINT32 kBits = 16;
constexpr uINT32 kChannels = 2;

// Playing time from bits: 176400 bytes at 44100 Hz, 16 bits, 2 channels give 1411200 / 1411200 =
// 1.0. The product is taken in floating point so it cannot wrap, and an entry without a format
// (rate 0) gives 0.0 instead of a division by zero.
DOUBLE64 Seconds(uINT32 size, uINT32 freq, uINT32 bits, uINT32 channels) {
    const DOUBLE64 rate = static_cast<DOUBLE64>(freq) * bits * channels;
    return rate > 0 ? static_cast<DOUBLE64>(size) * 8.0 / rate : 0.0;
}

} // namespace

QorvSoundController::~QorvSoundController() {
    // The base destructor would reach only the base's release: free the copies here.
    try {
        // Virtual calls still reach this class's ReleaseSoundBuffer at this point. An exception is
        // swallowed because one leaving a destructor would end the program.
        InitializeObject();
    } catch (...) {
    }
}

// The log position is that of this helper, not of its caller, so `what` has to name the operation
// that failed.
void QorvSoundController::Fail(const CHAR8 *what, uINT32 num) {
    Log(__FILE__, __LINE__)(1, "QorvSoundController: %s Management number = %d", what,
                            static_cast<int>(num));
}

// Frees a copy made by LoadPcmData. The pointer must come from new uCHAR8[], as delete[] is
// applied to it, and the table's pointers are not cleared here.
bool QorvSoundController::ReleaseSoundBuffer(void *soundBuffer, sINT32) {
    QORV_TRY
    if (soundBuffer == nullptr) {
        return false;
    }
    delete[] static_cast<uCHAR8 *>(soundBuffer);
    return true;
    QORV_CATCH("QorvSoundController::ReleaseSoundBuffer(void* soundBuffer, sINT32 soundBufferID)")
}

// Replaces the number's sound with a private copy of `pcmdata`, so the caller keeps its own
// buffer. False is returned for a bad number; with empty data or a failed conversion the result is
// still true, and the entry's `loaded` flag tells whether there is sound.
bool QorvSoundController::LoadPcmData(uINT32 num, uCHAR8 *pcmdata, uINT32 datasize, uINT32 freq,
                                      uINT32 bits, uINT32 channels) {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (!IsValidIndexOfBuffer(num)) {
        Fail("The PCM data cannot be loaded.", num);
        return false;
    }
    // The old copy goes first, so it is lost even when the new data turns out to be unusable.
    ReleaseSecondaryBuffer(num);
    // Should an allocation below throw, the entry stays unloaded and the mix passes over it.
    m_SecondaryBuffers[num].loaded = false;
    uCHAR8 *copy = nullptr;
    uINT32 copySize = 0;
    if (freq == kFreq && bits == kBits && channels == kChannels) {
        if (pcmdata != nullptr && datasize != 0) {
            copy = new uCHAR8[datasize];
            std::memcpy(copy, pcmdata, datasize);
            copySize = datasize;
        }
    } else {
        uINT32 size = 0;
        // First of two passes: without an output buffer only the needed size comes back, which the
        // second pass then fills.
        if (SoundConvert(pcmdata, datasize, freq, bits, channels, nullptr, size, kFreq, kBits,
                         kChannels) &&
            size > 0) {
            copy = new uCHAR8[size];
            uINT32 written = 0;
            if (!SoundConvert(pcmdata, datasize, freq, bits, channels, copy, written, kFreq, kBits,
                              kChannels)) {
                Log(__FILE__, __LINE__)(1,
                                        "QorvSoundController: Number=%d, InBuff=0x%p, InSize=%d, "
                                        "Freq=%d, Bits=%d, Channels=%d, OutBuff=0x%p, OutSize=%d",
                                        static_cast<int>(num), static_cast<void *>(pcmdata),
                                        static_cast<int>(datasize), static_cast<int>(freq),
                                        static_cast<int>(bits), static_cast<int>(channels),
                                        static_cast<void *>(copy), static_cast<int>(size));
                // A half-converted copy is dropped, which leaves the entry without sound.
                delete[] copy;
                copy = nullptr;
            } else {
                copySize = size;
            }
        }
    }
    SoundBufferEntry &entry = m_SecondaryBuffers[num];
    if (copy != nullptr) {
        // Both fields point to one allocation. It is owned through soundBuffer; pcmData is only
        // the view the mix reads and must not be freed as well.
        entry.soundBuffer = copy;
        entry.pcmData = copy;
        entry.dataSize = copySize;
        entry.freq = kFreq;
        entry.bits = kBits;
        entry.channels = kChannels;
    }
    Log(__FILE__, __LINE__)(2,
                            "QorvSoundController: Number=%d, <Src-PCM> %f[sec], %010d[byte], "
                            "%05d[Hz], %02d[bit], %d[ch]",
                            static_cast<int>(num), Seconds(datasize, freq, bits, channels),
                            static_cast<int>(datasize), static_cast<int>(freq),
                            static_cast<int>(bits), static_cast<int>(channels));
    Log(__FILE__, __LINE__)(2,
                            "QorvSoundController: Number=%d, <Dst-PCM> %f[sec], %010d[byte], "
                            "%05d[Hz], %02d[bit], %d[ch]",
                            static_cast<int>(num),
                            Seconds(entry.dataSize, entry.freq, entry.bits, entry.channels),
                            static_cast<int>(entry.dataSize), static_cast<int>(entry.freq),
                            static_cast<int>(entry.bits), static_cast<int>(entry.channels));
    // Set last, once pointer and size agree, because the mix reads pcmData on the strength of this
    // flag alone.
    entry.loaded = entry.soundBuffer != nullptr && entry.pcmData != nullptr && entry.dataSize != 0;
    return true;
    QORV_CATCH("QorvSoundController::LoadPcmData(uINT32 num, uCHAR8* pcmdata, uINT32 datasize, "
               "uINT32 freq, uINT32 bits, uINT32 channels)")
}

// Renders one frame of 1/fps second. Each playing entry gives a chunk from its offset, which is
// turned into floats, scaled by its volume and summed per channel; the sums are then clamped and
// turned back into PCM.
void QorvSoundController::UpdateForSoundPlay(uINT32 fps) {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    // Stays false if an exception cuts the mix short, so a partial buffer is not marked as ready.
    m_MixReady = false;
    m_MixBuffer.clear();
    const uINT32 frame =
        static_cast<uINT32>(ComputeSizeOneFrame(m_MixFreq, m_MixBits, m_MixChannels, fps));
    if (frame > 0) {
        // Starts as silence, which remains wherever no sound is written.
        m_MixBuffer.assign(frame, 0);
    }
    std::vector<float> mix1;
    std::vector<float> mix2;
    std::vector<uCHAR8> work;
    const uINT32 count = static_cast<uINT32>(m_SecondaryBuffers.size());
    for (uINT32 num = 0; num < count; ++num) {
        SoundBufferEntry &entry = m_SecondaryBuffers[num];
        if (!entry.loaded || entry.stopped != 0) {
            continue;
        }
        // A position at or past the end (SetPosition does not check it) mixes nothing.
        if (entry.offset >= entry.dataSize) {
            entry.stopped = 1;
            continue;
        }
        uINT32 chunk = frame;
        // The last chunk is cut to what is left: with frame 2940, dataSize 10000 and offset 8820
        // the sum is 11760, so 1180 bytes are taken. The 64-bit sum cannot wrap near the top of
        // the offset's range.
        if (static_cast<std::uint64_t>(entry.offset) + frame > entry.dataSize) {
            chunk = entry.dataSize - entry.offset;
        }
        work.assign(entry.pcmData + entry.offset, entry.pcmData + entry.offset + chunk);
        uINT32 first = 0;
        // The null outputs make this a counting pass; `first` sizes the two channel buffers for
        // the real conversion.
        SoundPcm2Float(work.data(), chunk, entry.freq, entry.bits, entry.channels, nullptr, nullptr,
                       first, m_MixFreq, m_MixBits, m_MixChannels);
        std::vector<float> c1(first, 0.0f);
        std::vector<float> c2(first, 0.0f);
        uINT32 second = 0;
        SoundPcm2Float(work.data(), chunk, entry.freq, entry.bits, entry.channels, c1.data(),
                       c2.data(), second, m_MixFreq, m_MixBits, m_MixChannels);
        if (first != second) {
            Log(__FILE__, __LINE__)(1,
                                    "QorvSoundController: PCM data conversion error. First:%d "
                                    "Second:%d",
                                    static_cast<int>(first), static_cast<int>(second));
        }
        // The volume is held in hundredths, so -600 is passed on as -6.0 decibels. A factor
        // outside 0 to 1 is logged but still applied.
        const float k = static_cast<float>(GetVolumeFromDecibel(entry.volume / 100.0));
        if (k < 0.0f || k > 1.0f) {
            Log(__FILE__, __LINE__)(1, "QorvSoundController: Number=%d, Volume=%d, k=%f",
                                    static_cast<int>(num), static_cast<int>(entry.volume),
                                    static_cast<double>(k));
        }
        // The sums grow to the longest chunk so far, and a shorter one adds nothing to the tail.
        if (mix1.size() < c1.size()) {
            mix1.resize(c1.size(), 0.0f);
        }
        if (mix2.size() < c2.size()) {
            mix2.resize(c2.size(), 0.0f);
        }
        for (std::size_t i = 0; i < c1.size(); ++i) {
            mix1[i] += c1[i] * k;
        }
        for (std::size_t i = 0; i < c2.size(); ++i) {
            mix2[i] += c2[i] * k;
        }
        // A whole frame is added even after a short chunk, so the final position may lie past
        // dataSize (11760 of 10000 in the case above), and that is what stops the entry.
        entry.offset += frame;
        if (entry.offset >= entry.dataSize) {
            entry.stopped = 1;
        }
    }
    if (!mix1.empty() || !mix2.empty()) {
        // Clamping waits until everything is summed: 0.7 + 0.6 - 0.5 gives 0.8, while clamping at
        // each step would give 0.5.
        for (float &x : mix1) {
            x = x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
        }
        for (float &x : mix2) {
            x = x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
        }
        // The right channel is as long as the left one.
        mix2.resize(mix1.size(), 0.0f);
        uINT32 size = 0;
        const uINT32 samples = static_cast<uINT32>(mix1.size());
        if (SoundFloat2Pcm(mix1.data(), mix2.data(), samples, m_MixFreq, m_MixBits, m_MixChannels,
                           nullptr, size) &&
            size > 0) {
            // The buffer must grow before the write below, or the conversion would run past its
            // end. A smaller result leaves silence after it.
            if (size > frame) {
                m_MixBuffer.resize(size);
                Log(__FILE__, __LINE__)(1,
                                        "QorvSoundController: The size is abnormal. Logical PCM "
                                        "data size = [%d], Real PCM data size = [%d]",
                                        static_cast<int>(frame), static_cast<int>(size));
            }
            SoundFloat2Pcm(mix1.data(), mix2.data(), samples, m_MixFreq, m_MixBits, m_MixChannels,
                           m_MixBuffer.data(), size);
        }
    }
    // Also reached when nothing plays: the silent frame counts as a finished mix.
    m_MixReady = true;
    QORV_CATCH("QorvSoundController::UpdateForSoundPlay(uINT32 fps)")
}

// Starts at a byte offset into the converted copy. The offset is not checked against the size; one
// at or past the end makes the next mix stop the entry without a sound.
bool QorvSoundController::Play(uINT32 num, uLONG32 startoffset) {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (!IsValidBuffer(num)) {
        Fail("Cannot play sound in specified sound buffer.", num);
        return false;
    }
    SetPosition(num, startoffset);
    m_SecondaryBuffers[num].stopped = 0;
    return true;
    QORV_CATCH("QorvSoundController::Play(uINT32 num, uLONG32 startoffset)")
}

bool QorvSoundController::Play(uINT32 num) {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (!IsValidBuffer(num)) {
        Fail("Cannot play sound in specified sound buffer.", num);
        return false;
    }
    return Play(num, 0);
    QORV_CATCH("QorvSoundController::Play(uINT32 num)")
}

bool QorvSoundController::Stop(uINT32 num) {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (!IsValidBuffer(num)) {
        Fail("Cannot stop sound in specified sound buffer.", num);
        return false;
    }
    m_SecondaryBuffers[num].stopped = 1;
    return true;
    QORV_CATCH("QorvSoundController::Stop(uINT32 num)")
}

// Saves the current position as startOffset, which Stop leaves alone, and Resume plays from there.
bool QorvSoundController::Pause(uINT32 num) {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (!IsValidBuffer(num)) {
        Fail("Cannot pause sound in specified sound buffer.", num);
        return false;
    }
    const uLONG32 position = GetPosition(num);
    m_SecondaryBuffers[num].startOffset = position;
    return Stop(num);
    QORV_CATCH("QorvSoundController::Pause(uINT32 num)")
}

// Started at 4000 and mixed on to 6940, a paused sound resumes at 6940, but one ended by Stop
// resumes at 4000, since only Pause saves the position reached. A SetPosition in between moves the
// resume point too.
bool QorvSoundController::Resume(uINT32 num) {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (!IsValidBuffer(num)) {
        Fail("Cannot resume sound in specified sound buffer.", num);
        return false;
    }
    return Play(num, m_SecondaryBuffers[num].startOffset);
    QORV_CATCH("QorvSoundController::Resume(uINT32 num)")
}

// Gives 0 while playing, 1 after Stop, Pause or the end of the data, and 2 for a number without a
// valid buffer.
sINT32 QorvSoundController::GetPlayStatus(uINT32 num) {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (!IsValidBuffer(num)) {
        Fail("Cannot get play status of sound in specified secondary buffer.", num);
        return 2;
    }
    return m_SecondaryBuffers[num].stopped;
    QORV_CATCH("QorvSoundController::GetPlayStatus(uINT32 num)")
}

// Measured at the next byte to be mixed, in the entry's stored format. A sound that is not playing
// has level 0, whatever lies at its position.
sLONG32 QorvSoundController::GetSignalLevel(uINT32 num) {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (!IsValidBuffer(num)) {
        Fail("Cannot get signal level of sound in specified secondary buffer.", num);
        return 0;
    }
    if (GetPlayStatus(num) != 0) {
        return 0;
    }
    const uLONG32 position = GetPosition(num);
    const SoundBufferEntry &entry = m_SecondaryBuffers[num];
    return ComputeSignalLevel(entry.pcmData, entry.dataSize, entry.channels, entry.bits, position);
    QORV_CATCH("QorvSoundController::GetSignalLevel(uINT32 num)")
}

// The size in bytes of the converted copy, which can differ from the size given to LoadPcmData.
// Positions use the same scale.
uLONG32 QorvSoundController::GetMaxPosition(uINT32 num) {
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (!IsValidBuffer(num)) {
        Fail("Cannot get maximum play position of sound in specified secondary buffer.", num);
        return 0;
    }
    return m_SecondaryBuffers[num].dataSize;
}

uLONG32 QorvSoundController::GetPosition(uINT32 num) {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (!IsValidBuffer(num)) {
        Fail("Cannot get current play position of sound in specified secondary buffer.", num);
        return 0;
    }
    return m_SecondaryBuffers[num].offset;
    QORV_CATCH("QorvSoundController::GetPosition(uINT32 num)")
}

bool QorvSoundController::SetPosition(uINT32 num, uLONG32 offset) {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (!IsValidBuffer(num)) {
        Fail("Cannot set current play position of sound in specified secondary buffer.", num);
        return false;
    }
    // Both offsets move together, so that a paused sound resumes at the new place and a playing
    // one jumps there at the next mix.
    m_SecondaryBuffers[num].startOffset = offset;
    m_SecondaryBuffers[num].offset = offset;
    return true;
    QORV_CATCH("QorvSoundController::SetPosition(uINT32 num, uLONG32 offset)")
}

sLONG32 QorvSoundController::GetVolume(uINT32 num) {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (!IsValidBuffer(num)) {
        Fail("Cannot get volume of sound in specified secondary buffer.", num);
        return 0;
    }
    return m_SecondaryBuffers[num].volume;
    QORV_CATCH("QorvSoundController::GetVolume(uINT32 num)")
}

// Stored as given, without a range check; the next mix turns it into a factor, so a playing sound
// changes from that frame on.
bool QorvSoundController::SetVolume(uINT32 num, sLONG32 volume) {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (!IsValidBuffer(num)) {
        Fail("Cannot set volume of sound in specified secondary buffer.", num);
        return false;
    }
    m_SecondaryBuffers[num].volume = volume;
    return true;
    QORV_CATCH("QorvSoundController::SetVolume(uINT32 num, sLONG32 volume)")
}

} // namespace qorv
