#pragma once
// One buffer of the sound-device façade: the primary buffer carries the master volume; a
// secondary buffer holds PCM bytes once, in their own format, and plays them through a voice of
// the mixer. Reference counted like the interface the engine calls.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio/AudioTypes.h"
#include "platform/audio/PcmSource.h"

namespace qorv {
namespace platform {

class Mixer;

class SoundBuffer {
public:
    //! Adds a reference; returns the new count.
    std::uint32_t AddRef();
    //! Drops a reference; returns the count left. At 0 the buffer stops, leaves the mixer and is
    //! deleted.
    std::uint32_t Release();

    //! Plays once from the current position (flags other than 0, looping, are refused).
    AudioResult Play(std::uint32_t reserved, std::uint32_t priority, std::uint32_t flags);
    //! Stops; the position stays.
    AudioResult Stop();
    //! AUDIO_STATUS_PLAYING while it plays.
    AudioResult GetStatus(std::uint32_t *status);
    //! The play cursor in bytes (whole frames); the write cursor is the same.
    AudioResult GetCurrentPosition(std::uint32_t *play, std::uint32_t *write);
    //! Moves to a byte offset rounded down to a whole frame; beyond the size is invalid.
    AudioResult SetCurrentPosition(std::uint32_t offset);
    AudioResult GetVolume(std::int32_t *volume);
    //! -10000..0; anything else is invalid. On the primary buffer: the master volume.
    AudioResult SetVolume(std::int32_t volume);
    //! Copies up to `bytes` of the PCM from byte `offset` into `out`; returns how many (fewer
    //! only at the end). Works on a streamed buffer too.
    std::uint32_t Read(std::uint32_t offset, void *out, std::uint32_t bytes);
    //! The PCM's size in bytes.
    std::uint32_t Size() const { return m_size; }
    //! True for a buffer whose PCM is made while it plays (it cannot be locked).
    bool IsStreamed() const { return m_source != nullptr; }
    //! Gives the buffer's bytes for writing (AUDIO_LOCK_ENTIREBUFFER: all of them). A streamed
    //! buffer has none to give: AUDIO_E_INVALIDCALL.
    AudioResult Lock(std::uint32_t offset, std::uint32_t bytes, void **part1, std::uint32_t *size1,
                     void **part2, std::uint32_t *size2, std::uint32_t flags);
    AudioResult Unlock(void *part1, std::uint32_t size1, void *part2, std::uint32_t size2);

    bool IsPrimary() const { return m_primary; }

private:
    friend class SoundDevice;
    //! `contents` (may be null: silence) is moved in whole; it then holds `bytes` bytes.
    SoundBuffer(std::shared_ptr<Mixer> mixer, bool primary, const AudioFormat &format,
                std::uint32_t bytes, PcmBytes *contents = nullptr);
    //! A secondary buffer over the frames `source` makes, which it owns.
    SoundBuffer(std::shared_ptr<Mixer> mixer, const AudioFormat &format,
                std::unique_ptr<PcmSource> source);
    ~SoundBuffer();

    std::atomic<std::uint32_t> m_refs{1};
    std::shared_ptr<Mixer> m_mixer;
    bool m_primary;
    AudioFormat m_format;
    std::uint32_t m_blockAlign = 0;
    PcmBytes m_bytes;
    std::unique_ptr<PcmSource> m_source;
    std::uint32_t m_size = 0;
    int m_voice = -1;
    std::int32_t m_volume = 0;
    bool m_locked = false;
};

} // namespace platform
} // namespace qorv
