#pragma once
// Result codes, flags and records of the sound-device façade, shaped like the interface the engine
// was written against: HRESULT-style codes, byte offsets and hundredths of a decibel.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace qorv {
namespace platform {

//! A result code: 0 success, negative (top bit set) failure.
typedef std::int32_t AudioResult;

constexpr AudioResult AUDIO_OK = 0;
constexpr AudioResult AUDIO_E_GENERIC = static_cast<AudioResult>(0x80004005u);
constexpr AudioResult AUDIO_E_OUTOFMEMORY = static_cast<AudioResult>(0x8007000Eu);
constexpr AudioResult AUDIO_E_INVALIDPARAM = static_cast<AudioResult>(0x80070057u);
constexpr AudioResult AUDIO_E_NOAGGREGATION = static_cast<AudioResult>(0x80040110u);
constexpr AudioResult AUDIO_E_INVALIDCALL = static_cast<AudioResult>(0x88780032u);
constexpr AudioResult AUDIO_E_NODRIVER = static_cast<AudioResult>(0x88780078u);

//! Leaves elements that a resize adds uninitialised: PCM is written over at once, so zeroing
//! it first would touch every page twice.
template <typename T> struct UninitAllocator : std::allocator<T> {
    template <typename U> struct rebind { using other = UninitAllocator<U>; };
    UninitAllocator() = default;
    template <typename U> UninitAllocator(const UninitAllocator<U> &) noexcept {}
    template <typename U> void construct(U *p) noexcept { ::new (static_cast<void *>(p)) U; }
    template <typename U, typename... Args> void construct(U *p, Args &&...args) {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
};

//! The sample rates the mixer plays (Hz); a decoder that may choose its output rate keeps
//! within them.
constexpr std::uint32_t kLowestPlayableRate = 100;
constexpr std::uint32_t kHighestPlayableRate = 200000;
//! The rate a decoder gives a track whose own rate the mixer does not play.
constexpr std::uint32_t kFallbackRate = 44100;

//! PCM bytes as decoders make them and sound buffers keep them, moved from one to the other;
//! also a sound file's bytes, read in whole.
using PcmBytes = std::vector<std::uint8_t, UninitAllocator<std::uint8_t>>;

//! Reserves room for `bytes` about to be written from the start (PCM, a file read whole), in
//! large pages where the kernel gives them. Throws std::bad_alloc as reserve does.
void ReserveInLargePages(PcmBytes &pcm, std::size_t bytes);

//! Buffer capabilities (the bits the engine passes).
constexpr std::uint32_t AUDIO_BUFFER_PRIMARY = 0x1;
constexpr std::uint32_t AUDIO_BUFFER_CTRLFREQUENCY = 0x20;
constexpr std::uint32_t AUDIO_BUFFER_CTRLPAN = 0x40;
constexpr std::uint32_t AUDIO_BUFFER_CTRLVOLUME = 0x80;
constexpr std::uint32_t AUDIO_BUFFER_GLOBALFOCUS = 0x8000;

//! Status bit of a buffer that plays.
constexpr std::uint32_t AUDIO_STATUS_PLAYING = 0x1;
//! Lock flag: the whole buffer, whatever offset and size say.
constexpr std::uint32_t AUDIO_LOCK_ENTIREBUFFER = 0x2;

//! Volumes in hundredths of a decibel.
constexpr std::int32_t AUDIO_VOLUME_MIN = -10000;
constexpr std::int32_t AUDIO_VOLUME_MAX = 0;

//! A PCM format record (format tag 1).
struct AudioFormat {
    std::uint16_t formatTag = 1;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
};

//! What a buffer is made from: capabilities, size in bytes and format (none for the primary).
struct AudioBufferDesc {
    std::uint32_t size = 36;
    std::uint32_t flags = 0;
    std::uint32_t bufferBytes = 0;
    const AudioFormat *format = nullptr;
};

//! True for a failure code.
inline bool AudioFailed(AudioResult result) {
    return result < 0;
}

} // namespace platform
} // namespace qorv
