/*
 * Keeps the table of numbered sound buffers that an output device builds on, and converts PCM
 * between rates, depths and channel counts. GetUsefulSecondaryBuffer hands out a number, reusing a
 * freed slot before growing the table; NotUseSecondaryBuffer gives it back, passing through
 * ReleaseSecondaryBuffer to the virtual ReleaseSoundBuffer. The table methods share one recursive
 * mutex, so they can call each other while holding it. UpdateForSoundPlay prepares a silent mix
 * buffer and advances the playing entries. The converters are static and share no state;
 * SoundConvert and SoundPcm2Float both resample in floats through ToChannels.
 */
#include "sound/QorvSoundManager.h"

#include <vector>

#include "foundation/Log.h"
#include "foundation/QorvException.h"
#include "foundation/SysRuntime.h"

namespace qorv {

namespace {

// The converters check this before dividing by bits / 8 or by the channel count.
bool IsPcmLayout(uINT32 bits, uINT32 channels) {
    return (bits == 8 || bits == 16) && (channels == 1 || channels == 2);
}

// Counts samples per channel and drops an incomplete last one: 10 bytes of 16-bit stereo give 10 /
// 2 / 2 = 2.5, so 2.
uINT32 InputSamples(uINT32 inSize, uINT32 inBits, uINT32 inChannels) {
    return static_cast<uINT32>(static_cast<DOUBLE64>(inSize) / inChannels / (inBits / 8));
}

uINT32 OutputSamples(uINT32 inSamples, uINT32 inFreq, uINT32 outFreq) {
    if (inFreq == outFreq) {
        return inSamples;
    }
    // The product is formed in floating point because it can pass 32 bits: 100000 samples * 44100
    // is already 4.41e9. The fraction is cut, so 1000 samples from 44100 to 48000 Hz become 1088.
    return static_cast<uINT32>(static_cast<DOUBLE64>(inSamples) * outFreq / inFreq);
}

// 8-bit samples are unsigned around 128; 16-bit ones signed little-endian.
float ReadSample(const uCHAR8 *p, uINT32 bits) {
    if (bits == 8) {
        // Dividing by 127 maps 255 to exactly 1.0 and 128 to 0; the lowest byte, 0, lands slightly
        // below -1.
        return (static_cast<int>(p[0]) - 128) / 127.0f;
    }
    return static_cast<std::int16_t>(p[0] | (p[1] << 8)) / 32767.0f;
}

// Inverse of ReadSample, truncating toward zero: 0.5 becomes 63 + 128 = 191 in 8 bits and 16383 in
// 16 bits. x is not limited here, so it has to be within -1..1 already.
void WriteSample(uCHAR8 *p, float x, uINT32 bits) {
    if (bits == 8) {
        p[0] = static_cast<uCHAR8>(static_cast<int>(x * 127.0f) + 128);
        return;
    }
    // Going through a signed integer first keeps the two's complement pattern of negative values:
    // -1.0 gives -32767, which is 0x8001, stored as 01 then 80.
    const std::uint16_t v = static_cast<std::uint16_t>(static_cast<std::int32_t>(x * 32767.0f));
    p[0] = static_cast<uCHAR8>(v & 0xFF);
    p[1] = static_cast<uCHAR8>(v >> 8);
}

float Clamp(float x) {
    return x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x);
}

// Splits, resamples and maps the channels of PCM input into one or two float arrays of
// outSamples values each.
void ToChannels(const uCHAR8 *in, uINT32 inSamples, uINT32 inFreq, uINT32 inBits, uINT32 inChannels,
                uINT32 outSamples, uINT32 outFreq, uINT32 outChannels, bool clamp,
                std::vector<float> &c1, std::vector<float> &c2) {
    const uINT32 sampleBytes = inBits / 8;
    // Work arrays with spare room past the last sample; the spare holds the last sample, so the
    // interpolation past the end repeats it.
    std::vector<float> w1(inSamples + 100, 0.0f);
    std::vector<float> w2(inChannels == 2 ? inSamples + 100 : 0, 0.0f);
    for (uINT32 i = 0; i < inSamples; ++i) {
        // Channels are interleaved, so sample 3 of 16-bit stereo starts at byte 3 * 2 * 2 = 12,
        // with the second channel 2 bytes further on.
        const uCHAR8 *frame = in + static_cast<std::size_t>(i) * sampleBytes * inChannels;
        w1[i] = ReadSample(frame, inBits);
        if (inChannels == 2) {
            w2[i] = ReadSample(frame + sampleBytes, inBits);
        }
    }
    if (inSamples > 0) {
        for (uINT32 i = inSamples; i < inSamples + 100; ++i) {
            w1[i] = w1[inSamples - 1];
            if (inChannels == 2) {
                w2[i] = w2[inSamples - 1];
            }
        }
    }
    const float ratio = static_cast<float>(outFreq) / static_cast<float>(inFreq);
    c1.assign(outSamples, 0.0f);
    c2.assign(outChannels == 2 ? outSamples : 0, 0.0f);
    std::vector<float> r2(inChannels == 2 ? outSamples : 0, 0.0f);
    for (uINT32 j = 0; j < outSamples; ++j) {
        // t is the output sample's place on the input's time scale. From 22050 to 44100 Hz the
        // ratio is 2, so j = 3 gives t = 1.5, k = 1 and a = 0.5, halfway between input samples 1
        // and 2.
        const float t = static_cast<float>(j) / ratio;
        uINT32 k = static_cast<uINT32>(t);
        // Float rounding can carry t to the end of the input. With k held at the last sample, both
        // interpolation points have the same value, so a may exceed 1 without changing the result.
        // Empty input yields no output samples, so inSamples - 1 is not reached with 0.
        if (k >= inSamples) {
            k = inSamples - 1;
        }
        const float a = t - static_cast<float>(k);
        c1[j] = (1.0f - a) * w1[k] + a * w1[k + 1];
        if (inChannels == 2) {
            r2[j] = (1.0f - a) * w2[k] + a * w2[k + 1];
        }
    }
    // Channel mapping runs after resampling, since the mono mix needs both resampled channels.
    // Mono to mono matches no branch and leaves c1 as it is.
    for (uINT32 j = 0; j < outSamples; ++j) {
        if (inChannels == 2 && outChannels == 1) {
            // Averaging rather than adding keeps the mix within the range of its inputs: 1.0 and
            // 0.5 give 0.75.
            c1[j] = (c1[j] + r2[j]) * 0.5f;
        } else if (inChannels == 1 && outChannels == 2) {
            c2[j] = c1[j];
        } else if (outChannels == 2) {
            c2[j] = r2[j];
        }
        if (clamp) {
            c1[j] = Clamp(c1[j]);
            if (outChannels == 2) {
                c2[j] = Clamp(c2[j]);
            }
        }
    }
}

} // namespace

QorvSoundManager::QorvSoundManager()
    : m_pDeviceObject(nullptr), m_MasterVolume(0), m_MixReady(false), m_MixFreq(44100),
      m_MixBits(16), m_MixChannels(2) {
    // During construction virtual calls resolve to this class, so InitializeObject reaches the
    // base release methods, not an override.
    QORV_TRY
    InitializeObject();
    QORV_CATCH("QorvSoundManager::QorvSoundManager()")
}

QorvSoundManager::~QorvSoundManager() {
    // Run from here only the base bodies are reached; implementations that own device objects
    // call InitializeObject from their own destructors.
    try {
        // An exception leaving a destructor would end the program, so the catch-all drops it.
        InitializeObject();
    } catch (...) {
    }
}

bool QorvSoundManager::ReleaseDeviceObject() {
    m_pDeviceObject = nullptr;
    return true;
}

bool QorvSoundManager::ReleaseSoundBuffer(void *soundBuffer, sINT32) {
    return soundBuffer != nullptr;
}

void QorvSoundManager::UpdateForSoundPlay(uINT32 fps) {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    // Lowered while the buffer is rebuilt and raised again only after every entry has advanced.
    m_MixReady = false;
    m_MixBuffer.clear();
    const DOUBLE64 frame = ComputeSizeOneFrame(m_MixFreq, m_MixBits, m_MixChannels, fps);
    if (frame > 0) {
        // Zero bytes are silence in signed 16-bit PCM. At 44100 Hz stereo and 60 fps this is 2940
        // bytes; the base mixes nothing into them.
        m_MixBuffer.assign(static_cast<std::size_t>(frame), 0);
    }
    for (SoundBufferEntry &entry : m_SecondaryBuffers) {
        if (entry.loaded && entry.stopped == 0) {
            // The step is in bytes of the entry's own format, not the mix format: 22050 Hz 16-bit
            // mono at 60 fps moves 735 bytes.
            entry.offset += static_cast<uLONG32>(
                ComputeSizeOneFrame(entry.freq, entry.bits, entry.channels, fps));
            // Reaching the end stops the entry; it does not loop, and the offset stays where it
            // landed.
            if (entry.offset >= entry.dataSize) {
                entry.stopped = 1;
            }
        }
    }
    m_MixReady = true;
    QORV_CATCH("QorvSoundManager::UpdateForSoundPlay(uINT32 fps)")
}

sLONG32 QorvSoundManager::GetMasterVolume() {
    return m_MasterVolume;
}

// The base neither range-checks the value nor applies it to any samples.
bool QorvSoundManager::SetMasterVolume(sLONG32 volume) {
    m_MasterVolume = volume;
    return true;
}

sINT32 QorvSoundManager::startCapture(WCS16 *, WAVEFORMATEX *, bool *) {
    return 0;
}

sINT32 QorvSoundManager::endCapture() {
    return 0;
}

bool QorvSoundManager::getCaptureStatus(uINT32 *, uINT32 *) {
    return true;
}

bool QorvSoundManager::getCaptureFailure(std::string &, std::string &) {
    return false;
}

// Counts freed slots too, because NotUseSecondaryBuffer leaves its record in the table.
uINT32 QorvSoundManager::GetMaxNumberOfBuffer() {
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    return static_cast<uINT32>(m_SecondaryBuffers.size());
}

bool QorvSoundManager::IsValidIndexOfBuffer(uINT32 num) {
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (num < m_SecondaryBuffers.size()) {
        return true;
    }
    Log(__FILE__, __LINE__)(1,
                            "QorvSoundManager: Secondary buffer management number is beyond valid "
                            "range. Management number = %d",
                            static_cast<int>(num));
    return false;
}

bool QorvSoundManager::IsValidBuffer(uINT32 num) {
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    // The index test must come first, as it guards the lookup. It also means that an out-of-range
    // number is logged from here.
    return IsValidIndexOfBuffer(num) && m_SecondaryBuffers[num].loaded;
}

uINT32 QorvSoundManager::AddSecondaryBuffer() {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    const uINT32 num = static_cast<uINT32>(m_SecondaryBuffers.size());
    // Growing the vector can move its records, so a pointer or reference to an entry must not be
    // held across this call.
    m_SecondaryBuffers.push_back(SoundBufferEntry());
    if (m_SecondaryBuffers.size() != static_cast<std::size_t>(num) + 1) {
        Log(__FILE__, __LINE__)(1,
                                "QorvSoundManager: Failed to add variable used for managing "
                                "secondary buffer. Management number = %d",
                                static_cast<int>(num));
    }
    return num;
    QORV_CATCH("QorvSoundManager::AddSecondaryBuffer()")
}

uINT32 QorvSoundManager::GetUsefulSecondaryBuffer() {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    for (std::size_t i = 0; i < m_SecondaryBuffers.size(); ++i) {
        if (!m_SecondaryBuffers[i].use) {
            // Clears what the previous user left behind. With 0 and 2 in use and 1 free, number 1
            // is returned. The use flag is not set here, so it takes the value a fresh record
            // starts with.
            m_SecondaryBuffers[i] = SoundBufferEntry();
            return static_cast<uINT32>(i);
        }
    }
    return AddSecondaryBuffer();
    QORV_CATCH("QorvSoundManager::GetUsefulSecondaryBuffer()")
}

bool QorvSoundManager::NotUseSecondaryBuffer(uINT32 num) {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (!IsValidIndexOfBuffer(num)) {
        return false;
    }
    // The result is ignored on purpose of the flow below: a number with nothing loaded must still
    // become free. The record stays in place so that higher numbers keep their meaning.
    ReleaseSecondaryBuffer(num);
    m_SecondaryBuffers[num].use = false;
    return true;
    QORV_CATCH("QorvSoundManager::NotUseSecondaryBuffer(uINT32 num)")
}

bool QorvSoundManager::ReleaseSecondaryBuffer(uINT32 num) {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    if (!IsValidBuffer(num)) {
        return false;
    }
    void *buffer = m_SecondaryBuffers[num].soundBuffer;
    if (buffer == nullptr) {
        return false;
    }
    const bool released = ReleaseSoundBuffer(buffer, static_cast<sINT32>(num));
    // Cleared even when the release answered false, so a second call finds nothing loaded and does
    // not release the same object twice.
    m_SecondaryBuffers[num].soundBuffer = nullptr;
    m_SecondaryBuffers[num].loaded = false;
    return released;
    QORV_CATCH("QorvSoundManager::ReleaseSecondaryBuffer(uINT32 num)")
}

bool QorvSoundManager::ReleaseSecondaryBufferAll() {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    bool all = true;
    const uINT32 count = static_cast<uINT32>(m_SecondaryBuffers.size());
    for (uINT32 num = 0; num < count; ++num) {
        // A number that is not loaded also answers false, so one freed slot makes the total false,
        // while an empty table gives true.
        if (!ReleaseSecondaryBuffer(num)) {
            all = false;
        }
    }
    // Every number handed out earlier becomes invalid, and numbering starts again at 0.
    m_SecondaryBuffers.clear();
    return all;
    QORV_CATCH("QorvSoundManager::ReleaseSecondaryBufferAll()")
}

bool QorvSoundManager::ReleasePrimaryBuffer() {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    // Tests the pointer alone, not the loaded flag, and ignores the release result.
    if (m_PrimaryBuffer.soundBuffer != nullptr) {
        ReleaseSoundBuffer(m_PrimaryBuffer.soundBuffer, -1);
        m_PrimaryBuffer.soundBuffer = nullptr;
        m_PrimaryBuffer.loaded = false;
    }
    return true;
    QORV_CATCH("QorvSoundManager::ReleasePrimaryBuffer()")
}

void QorvSoundManager::InitializeObject() {
    QORV_TRY
    std::lock_guard<std::recursive_mutex> lock(m_TableMutex);
    // Buffers go before the device so that an overridden ReleaseSoundBuffer still finds
    // m_pDeviceObject set. The master volume and mix format are left alone.
    ReleaseSecondaryBufferAll();
    ReleasePrimaryBuffer();
    ReleaseDeviceObject();
    m_MixBuffer.clear();
    QORV_CATCH("QorvSoundManager::InitializeObject()")
}

// Amplitude scale: 0 dB gives 1.0 and -20 dB gives 0.1.
DOUBLE64 QorvSoundManager::GetVolumeFromDecibel(DOUBLE64 decibel) {
    QORV_TRY
    return SysPow(10.0, decibel / 20.0);
    QORV_CATCH("QorvSoundManager::GetVolumeFromDecibel(DOUBLE64 decibel)")
}

DOUBLE64 QorvSoundManager::GetDecibelFromVolume(DOUBLE64 volume) {
    QORV_TRY
    const DOUBLE64 floor = static_cast<DOUBLE64>(1.0e-8f);
    // The logarithm of 0 has no finite value, so silence and negative input are raised to the
    // floor and come out at about -160 dB.
    if (volume < floor) {
        volume = floor;
    }
    return 20.0 * SysLog10(volume);
    QORV_CATCH("QorvSoundManager::GetDecibelFromVolume(DOUBLE64 volume)")
}

// The result may have a fraction, as in 22050 Hz 8-bit mono at 60 fps: 367.5 bytes.
// UpdateForSoundPlay truncates it.
DOUBLE64 QorvSoundManager::ComputeSizeOneFrame(uINT32 freq, uINT32 bits, uINT32 channels,
                                               uINT32 fps) {
    QORV_TRY
    return static_cast<DOUBLE64>(freq) * static_cast<DOUBLE64>(channels) *
           (static_cast<DOUBLE64>(bits) / 8.0) / static_cast<DOUBLE64>(fps);
    QORV_CATCH("QorvSoundManager::ComputeSizeOneFrame(uINT32 freq, uINT32 bits, uINT32 "
               "channels, uINT32 fps)")
}

bool QorvSoundManager::SoundConvert(uCHAR8 *inBuff, uINT32 inSize, uINT32 inFreq, uINT32 inBits,
                                    uINT32 inChannels, uCHAR8 *outBuff, uINT32 &outSize,
                                    uINT32 outFreq, uINT32 outBits, uINT32 outChannels) {
    QORV_TRY
    // A rate of 0 or a depth under 8 bits would divide by zero.
    if (inFreq == 0 || outFreq == 0 || !IsPcmLayout(inBits, inChannels) ||
        !IsPcmLayout(outBits, outChannels)) {
        return false;
    }
    const uINT32 inSamples = InputSamples(inSize, inBits, inChannels);
    const uINT32 outSamples = OutputSamples(inSamples, inFreq, outFreq);
    const uINT32 frameBytes = outChannels * (outBits / 8);
    // Size query, answered before inBuff is looked at, so no input data is needed. 4410 bytes of
    // 22050 Hz 16-bit mono are 2205 samples, which become 4410 at 44100 Hz, or 17640 bytes in
    // 16-bit stereo. A converting call needs outBuff to hold that many; outSize is not read as a
    // capacity.
    if (outBuff == nullptr) {
        outSize = outSamples * frameBytes;
        return true;
    }
    if (inBuff == nullptr) {
        return false;
    }
    std::vector<float> c1, c2;
    ToChannels(inBuff, inSamples, inFreq, inBits, inChannels, outSamples, outFreq, outChannels,
               false, c1, c2);
    const uINT32 sampleBytes = outBits / 8;
    for (uINT32 j = 0; j < outSamples; ++j) {
        uCHAR8 *frame = outBuff + static_cast<std::size_t>(j) * frameBytes;
        WriteSample(frame, c1[j], outBits);
        if (outChannels == 2) {
            WriteSample(frame + sampleBytes, c2[j], outBits);
        }
    }
    outSize = outSamples * frameBytes;
    return true;
    QORV_CATCH("QorvSoundManager::SoundConvert(...)")
}

// outSize counts samples per channel here, not bytes, and the output depth is ignored because the
// result is float.
bool QorvSoundManager::SoundPcm2Float(uCHAR8 *inBuff, uINT32 inSize, uINT32 inFreq, uINT32 inBits,
                                      uINT32 inChannels, float *outBuff1, float *outBuff2,
                                      uINT32 &outSize, uINT32 outFreq, uINT32, uINT32 outChannels) {
    QORV_TRY
    if (inFreq == 0 || outFreq == 0 || !IsPcmLayout(inBits, inChannels) ||
        (outChannels != 1 && outChannels != 2)) {
        return false;
    }
    const uINT32 inSamples = InputSamples(inSize, inBits, inChannels);
    const uINT32 outSamples = OutputSamples(inSamples, inFreq, outFreq);
    if (outBuff1 == nullptr) {
        outSize = outSamples;
        return true;
    }
    // The second array is required only for two output channels; for mono it may be null.
    if (inBuff == nullptr || (outChannels == 2 && outBuff2 == nullptr)) {
        return false;
    }
    std::vector<float> c1, c2;
    ToChannels(inBuff, inSamples, inFreq, inBits, inChannels, outSamples, outFreq, outChannels,
               true, c1, c2);
    for (uINT32 j = 0; j < outSamples; ++j) {
        outBuff1[j] = c1[j];
        if (outChannels == 2) {
            outBuff2[j] = c2[j];
        }
    }
    outSize = outSamples;
    return true;
    QORV_CATCH("QorvSoundManager::SoundPcm2Float(...)")
}

// inSize is samples per channel while outSize is bytes: 1000 samples of 16-bit stereo make 4000.
// Nothing is resampled, so the rate is ignored.
bool QorvSoundManager::SoundFloat2Pcm(float *inBuff1, float *inBuff2, uINT32 inSize, uINT32,
                                      uINT32 inBits, uINT32 inChannels, uCHAR8 *outBuff,
                                      uINT32 &outSize) {
    QORV_TRY
    if (!IsPcmLayout(inBits, inChannels)) {
        return false;
    }
    const uINT32 sampleBytes = inBits / 8;
    const uINT32 frameBytes = inChannels * sampleBytes;
    if (outBuff == nullptr) {
        outSize = inSize * frameBytes;
        return true;
    }
    if (inBuff1 == nullptr || (inChannels == 2 && inBuff2 == nullptr)) {
        return false;
    }
    for (uINT32 j = 0; j < inSize; ++j) {
        uCHAR8 *frame = outBuff + static_cast<std::size_t>(j) * frameBytes;
        WriteSample(frame, inBuff1[j], inBits);
        if (inChannels == 2) {
            WriteSample(frame + sampleBytes, inBuff2[j], inBits);
        }
    }
    outSize = inSize * frameBytes;
    return true;
    QORV_CATCH("QorvSoundManager::SoundFloat2Pcm(...)")
}

} // namespace qorv
