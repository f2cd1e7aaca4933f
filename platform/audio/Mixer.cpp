/*
 * Mixes voices into stereo float, pulling each through a resampler that works in 32.32 fixed-point
 * source frames. A render pass clears the buffer, adds each playing voice, then applies the master
 * gain and the clamp and hands the result to the capture tap. A voice sees its PCM as a range of
 * frames held in memory: all of it for plain bytes, a sliding window for a source. Mixing and byte
 * reads both go through that range and refill it when it falls short. One mutex guards the voices,
 * the output rate, the master gain and the tap, so control calls and rendering may come from
 * different threads.
 */
#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "platform/ThreadEntry.h"
#include "platform/audio/AudioTypes.h"
#include "platform/audio/CaptureTap.h"
#include "platform/audio/PcmSource.h"

namespace qorv {
namespace platform {

namespace {

// 2^-32, which turns the low half of a 32.32 position into a fraction of a frame: 0x80000000
// becomes 0.5.
constexpr float kFraction = 1.0f / 4294967296.0f;

// 8-bit samples are unsigned with 128 as silence.
struct Unsigned8 {
    // Dividing by 127 makes 255 exactly 1.0, while 0 gives about -1.008; the clamp at the end of a
    // render pass absorbs that overshoot.
    static float Read(const std::uint8_t *p) { return (static_cast<int>(p[0]) - 128) / 127.0f; }
};
struct Signed16 {
    static float Read(const std::uint8_t *p) {
        // Little-endian bytes joined by hand, so neither alignment nor the host's byte order
        // matters: 00 80 reads as -32768, which gives -1.0.
        const std::int16_t v = static_cast<std::int16_t>(p[0] | (p[1] << 8));
        return v / 32768.0f;
    }
};

// Adds one voice into out from the frames [base, limit) held at data, advancing the 32.32
// position; returns how many output frames it mixed: all of `count`, or fewer where the voice
// ran out (`ended`) or needs frames beyond limit.
template <class Sample, int Channels>
std::size_t MixInto(const std::uint8_t *data, std::uint64_t base, std::uint64_t limit,
                    std::uint64_t frames, std::uint64_t &position, std::uint64_t step, float gain,
                    float *out, std::size_t count, bool &ended) {
    const std::size_t sampleBytes = std::is_same<Sample, Unsigned8>::value ? 1 : 2;
    const std::size_t frameBytes = sampleBytes * Channels;
    const std::uint64_t last = frames - 1;
    for (std::size_t j = 0; j < count; ++j) {
        const std::uint64_t k = position >> 32;
        if (k >= frames) {
            ended = true;
            // Pinned to the exact end, since a step may overshoot it; the reported position then
            // equals the frame count.
            position = frames << 32;
            return j;
        }
        const bool hasNext = k < last;
        // Interpolation needs the next frame too, except at the last one. With frames 0 to 4095
        // held out of 10000, position 4095 stops here because frame 4096 is missing, and the
        // caller fetches a window before going on.
        if (k < base || k + (hasNext ? 1 : 0) >= limit) {
            return j;
        }
        const float a = static_cast<float>(position & 0xFFFFFFFFu) * kFraction;
        const std::uint8_t *p0 = data + (k - base) * frameBytes;
        // Past the last frame the interpolation holds the last sample.
        const std::uint8_t *p1 = hasNext ? p0 + frameBytes : p0;
        const float l0 = Sample::Read(p0);
        const float l1 = Sample::Read(p1);
        const float left = l0 + a * (l1 - l0);
        float right = left;
        if (Channels == 2) {
            const float r0 = Sample::Read(p0 + sampleBytes);
            const float r1 = Sample::Read(p1 + sampleBytes);
            right = r0 + a * (r1 - r0);
        }
        out[2 * j] += left * gain;
        out[2 * j + 1] += right * gain;
        position += step;
    }
    // Checked again after the loop, so a voice that runs out exactly with the buffer ends in this
    // pass and not at the start of the next.
    if ((position >> 32) >= frames) {
        ended = true;
        position = frames << 32;
    }
    return count;
}

} // namespace

Mixer::Mixer(std::uint32_t outputRate) : m_outputRate(outputRate) {}

float Mixer::GainFromVolume(std::int32_t volume) {
    if (volume <= -10000) {
        return 0.0f;
    }
    if (volume >= 0) {
        return 1.0f;
    }
    // 2000 units are 20 dB, a factor of ten: -2000 gives 0.1 and -600 about 0.5.
    return static_cast<float>(std::pow(10.0, volume / 2000.0));
}

bool Mixer::IsPlayableFormat(std::uint32_t rate, std::uint32_t bits, std::uint32_t channels) {
    return (channels == 1 || channels == 2) && (bits == 8 || bits == 16) &&
           rate >= kLowestPlayableRate && rate <= kHighestPlayableRate;
}

std::uint32_t Mixer::OutputRate() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_outputRate;
}

void Mixer::SetOutputRate(std::uint32_t rate) {
    // StepFor divides by the rate, so zero is ignored and the old rate stays.
    if (rate == 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_outputRate = rate;
    for (Voice &voice : m_voices) {
        if (voice.used) {
            // Positions count source frames, so they stay valid across a rate change; only the
            // step depends on the output rate.
            voice.step = StepFor(voice.rate, rate);
        }
    }
}

std::uint64_t Mixer::StepFor(std::uint32_t rate, std::uint32_t outputRate) {
    // Widened to 64 bits before the shift, which would otherwise lose the rate. 22050 Hz into
    // 44100 Hz gives 0x80000000, half a source frame per output frame.
    return (static_cast<std::uint64_t>(rate) << 32) / outputRate;
}

int Mixer::AddVoice(const std::uint8_t *data, std::uint32_t bytes, std::uint32_t rate,
                    std::uint32_t bits, std::uint32_t channels) {
    if (data == nullptr || !IsPlayableFormat(rate, bits, channels)) {
        return -1;
    }
    Voice voice;
    voice.data = data;
    // Integer division drops a partial last frame: 10 bytes of 16-bit stereo make 2 frames.
    voice.frames = bytes / (channels * (bits / 8));
    // With base 0 and the limit at the frame count, every frame counts as held, so Reach never
    // needs a source.
    voice.limit = voice.frames;
    return Add(voice, rate, bits, channels);
}

int Mixer::AddVoice(PcmSource *source, std::uint32_t rate, std::uint32_t bits,
                    std::uint32_t channels) {
    // A window must hold at least two frames, because interpolation reads a frame and its
    // successor together.
    if (source == nullptr || source->FrameCount() == 0 || source->WindowFrames() < 2 ||
        !IsPlayableFormat(rate, bits, channels)) {
        return -1;
    }
    Voice voice;
    voice.source = source;
    voice.frames = source->FrameCount();
    return Add(voice, rate, bits, channels);
}

int Mixer::Add(Voice voice, std::uint32_t rate, std::uint32_t bits, std::uint32_t channels) {
    voice.rate = rate;
    voice.bits = static_cast<std::uint16_t>(bits);
    voice.channels = static_cast<std::uint16_t>(channels);
    voice.used = true;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Computed under the lock, so a rate change either is seen here or finds the voice already in
    // the list.
    voice.step = StepFor(rate, m_outputRate);
    // An id is an index into the list. Freed slots are taken first, so the id of a removed voice
    // can come to name a new one.
    for (std::size_t i = 0; i < m_voices.size(); ++i) {
        if (!m_voices[i].used) {
            m_voices[i] = voice;
            return static_cast<int>(i);
        }
    }
    m_voices.push_back(voice);
    return static_cast<int>(m_voices.size() - 1);
}

// Call with the mutex held, and use the pointer only while holding it: adding a voice may move the
// whole list.
Mixer::Voice *Mixer::Find(int id) {
    if (id < 0 || static_cast<std::size_t>(id) >= m_voices.size() || !m_voices[id].used) {
        return nullptr;
    }
    return &m_voices[id];
}

const Mixer::Voice *Mixer::Find(int id) const {
    if (id < 0 || static_cast<std::size_t>(id) >= m_voices.size() || !m_voices[id].used) {
        return nullptr;
    }
    return &m_voices[id];
}

void Mixer::RemoveVoice(int id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The slot is cleared but not erased, since erasing would shift the ids of the voices after
    // it.
    if (Voice *voice = Find(id)) {
        *voice = Voice();
    }
}

void Mixer::Play(int id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (Voice *voice = Find(id)) {
        voice->playing = (voice->position >> 32) < voice->frames;
    }
}

void Mixer::Stop(int id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (Voice *voice = Find(id)) {
        voice->playing = false;
    }
}

bool Mixer::IsPlaying(int id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const Voice *voice = Find(id);
    return voice != nullptr && voice->playing;
}

std::uint64_t Mixer::Position(int id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const Voice *voice = Find(id);
    return voice != nullptr ? voice->position >> 32 : 0;
}

std::uint64_t Mixer::FrameCount(int id) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const Voice *voice = Find(id);
    return voice != nullptr ? voice->frames : 0;
}

bool Mixer::SetPosition(int id, std::uint64_t frame) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Voice *voice = Find(id);
    if (voice == nullptr || frame > voice->frames) {
        return false;
    }
    // The shift clears any fraction left from resampling. A frame equal to the count is accepted
    // and stops the voice; other moves leave it playing or stopped as it was.
    voice->position = frame << 32;
    if (frame >= voice->frames) {
        voice->playing = false;
    }
    return true;
}

void Mixer::SetGain(int id, float gain) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (Voice *voice = Find(id)) {
        voice->gain = gain;
    }
}

void Mixer::SetMasterGain(float gain) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_masterGain = gain;
}

bool Mixer::Reach(Voice &voice, std::uint64_t first, std::uint64_t count) {
    // The range held is half-open, and a source may hand back more than was asked, so most calls
    // while playing forward can end here.
    if (first >= voice.base && first + count <= voice.limit) {
        return true;
    }
    if (voice.source == nullptr) {
        return false;
    }
    voice.data = voice.source->Window(first, count, voice.base, voice.limit);
    if (voice.data == nullptr) {
        // An empty range goes with the null data, so a later call cannot take the old range for
        // readable frames.
        voice.base = voice.limit = 0;
        return false;
    }
    return true;
}

void Mixer::MixVoice(Voice &voice, float *out, std::size_t frames) {
    bool ended = false;
    std::size_t done = 0;
    while (done < frames && !ended) {
        // The frame under the position and the next one, which the interpolation reads.
        const std::uint64_t k = voice.position >> 32;
        if (k >= voice.frames) {
            ended = true;
            voice.position = voice.frames << 32;
            break;
        }
        // A source that cannot give the frames ends the voice too, but its position stays where it
        // failed instead of moving to the end.
        if (!Reach(voice, k, k + 1 < voice.frames ? 2 : 1)) {
            ended = true;
            break;
        }
        float *at = out + 2 * done;
        const std::size_t left = frames - done;
        std::size_t mixed = 0;
        // The format is chosen once per stretch, which keeps these branches out of the sample
        // loop. IsPlayableFormat admitted the voice, so the other cases can only be 16 bits and
        // two channels.
        if (voice.bits == 8) {
            mixed =
                voice.channels == 1
                    ? MixInto<Unsigned8, 1>(voice.data, voice.base, voice.limit, voice.frames,
                                            voice.position, voice.step, voice.gain, at, left, ended)
                    : MixInto<Unsigned8, 2>(voice.data, voice.base, voice.limit, voice.frames,
                                            voice.position, voice.step, voice.gain, at, left,
                                            ended);
        } else {
            mixed =
                voice.channels == 1
                    ? MixInto<Signed16, 1>(voice.data, voice.base, voice.limit, voice.frames,
                                           voice.position, voice.step, voice.gain, at, left, ended)
                    : MixInto<Signed16, 2>(voice.data, voice.base, voice.limit, voice.frames,
                                           voice.position, voice.step, voice.gain, at, left, ended);
        }
        if (mixed == 0 && !ended) {
            break; // cannot happen once Reach holds the frames; never spin
        }
        done += mixed;
    }
    if (ended) {
        voice.playing = false;
    }
}

std::size_t Mixer::Read(int id, std::uint64_t offset, std::uint8_t *out, std::size_t bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Reading a source's voice may slide the window that playback uses. The play position is
    // untouched, and the next render pass fetches its own frames again if they are gone.
    Voice *voice = Find(id);
    if (voice == nullptr || out == nullptr) {
        return 0;
    }
    const std::uint64_t frameBytes = voice->channels * (voice->bits / 8u);
    const std::uint64_t total = voice->frames * frameBytes;
    std::size_t copied = 0;
    while (copied < bytes && offset < total) {
        // A window from the frame under the offset on; the next round starts at its end.
        if (!Reach(*voice, offset / frameBytes, 1)) {
            break;
        }
        // The byte just past the frames held. For 16-bit stereo held up to frame 1024 this is
        // 4096, so a read at offset 4090 copies 6 bytes and the next round asks for frame 1024.
        const std::uint64_t end = std::min(voice->limit * frameBytes, total);
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(end - offset, bytes - copied));
        std::memcpy(out + copied, voice->data + (offset - voice->base * frameBytes), n);
        copied += n;
        offset += n;
    }
    return copied;
}

void Mixer::Render(float *out, std::size_t frames, std::uint64_t startMs) {
    // Called from the sound library's callback and the outputs' threads: what throws here (the
    // capture's tap out of memory) is told, and the device plays silence for this chunk.
    if (!RunWork("the sound mix", [&] { RenderLocked(out, frames, startMs); })) {
        std::memset(out, 0, frames * 2 * sizeof(float));
    }
}

void Mixer::RenderLocked(float *out, std::size_t frames, std::uint64_t startMs) {
    // Voices add into the buffer, so it has to start at zero.
    std::memset(out, 0, frames * 2 * sizeof(float));
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Voice &voice : m_voices) {
        if (voice.used && voice.playing) {
            MixVoice(voice, out, frames);
        }
    }
    const float master = m_masterGain;
    for (std::size_t i = 0; i < frames * 2; ++i) {
        // Clamped only after all voices are summed: two at 0.8 make 1.6, which a master gain of
        // 0.5 brings back to 0.8 without clipping.
        out[i] = std::clamp(out[i] * master, -1.0f, 1.0f);
    }
    if (m_tap != nullptr) {
        // Pushed with the mutex still held, which is why SetCaptureTap can promise that the
        // previous tap is no longer in use once it returns.
        m_tap->Push(out, frames, startMs);
    }
}

void Mixer::SetCaptureTap(CaptureTap *tap) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tap = tap;
}

} // namespace platform
} // namespace qorv
