/*
 * Puts a reference-counted buffer in front of one mixer voice, fed either from bytes held here or
 * from a PcmSource. Callers speak in bytes and the mixer's positions are in frames, with
 * m_blockAlign converting between them. A primary buffer has neither samples nor a voice: its
 * volume sets the master gain, and calls that need a voice are refused or have no effect.
 */
#include "platform/audio/SoundBuffer.h"

#include "platform/audio/Mixer.h"
#include "platform/ReleaseLater.h"

#include <utility>

namespace qorv {
namespace platform {

namespace {

// Below this a buffer's bytes go back to the system in well under a millisecond.
const std::uint32_t kReleaseLaterBytes = 8u * 1024 * 1024;

} // namespace

SoundBuffer::SoundBuffer(std::shared_ptr<Mixer> mixer, bool primary, const AudioFormat &format,
                         std::uint32_t bytes, PcmBytes *contents)
    : m_mixer(std::move(mixer)), m_primary(primary), m_format(format) {
    if (primary) {
        return;
    }
    // Bytes in one frame: 16-bit stereo gives 2 * (16 / 8) = 4.
    m_blockAlign = format.channels * (format.bitsPerSample / 8);
    // The caller's bytes are taken over only when their size matches exactly; otherwise they are
    // left alone and the buffer starts silent.
    if (contents != nullptr && contents->size() == bytes) {
        m_bytes = std::move(*contents);
    } else {
        // Silence until written: 8-bit samples are unsigned around 128.
        m_bytes.assign(bytes, format.bitsPerSample == 8 ? 0x80 : 0x00);
    }
    m_size = bytes;
    // The voice gets the vector's own address and Lock hands out the same memory, so m_bytes must
    // not be reallocated while the voice exists.
    m_voice = m_mixer->AddVoice(m_bytes.data(), bytes, format.samplesPerSec, format.bitsPerSample,
                                format.channels);
}

SoundBuffer::SoundBuffer(std::shared_ptr<Mixer> mixer, const AudioFormat &format,
                         std::unique_ptr<PcmSource> source)
    : m_mixer(std::move(mixer)), m_primary(false), m_format(format), m_source(std::move(source)) {
    m_blockAlign = format.channels * (format.bitsPerSample / 8);
    // This is the length of the whole decoded sound, not the memory held, so offsets are checked
    // the same way for both kinds of buffer.
    m_size = static_cast<std::uint32_t>(m_source->FrameCount() * m_blockAlign);
    m_voice = m_mixer->AddVoice(m_source.get(), format.samplesPerSec, format.bitsPerSample,
                                format.channels);
}

SoundBuffer::~SoundBuffer() {
    // The voice goes first, so that the mixer is done with the samples before they are freed. A
    // negative number means there is no voice to remove.
    if (m_voice >= 0) {
        m_mixer->RemoveVoice(m_voice);
    }
    // Out of the mixer, the bytes and the source are no one's but this buffer's: a long sound's
    // go on a thread of their own.
    if (m_bytes.capacity() >= kReleaseLaterBytes) {
        ReleaseLater(std::make_shared<PcmBytes>(std::move(m_bytes)));
    }
    // The test uses the decoded length: 16-bit stereo at 44100 Hz is 176400 bytes a second, so it
    // is met from about 48 seconds.
    if (m_source != nullptr && m_size >= kReleaseLaterBytes) {
        ReleaseLater(std::shared_ptr<PcmSource>(std::move(m_source)));
    }
}

std::uint32_t SoundBuffer::AddRef() {
    return ++m_refs;
}

std::uint32_t SoundBuffer::Release() {
    // The count is copied because m_refs no longer exists after the delete. The buffer must
    // therefore have been made with new.
    const std::uint32_t left = --m_refs;
    if (left == 0) {
        delete this;
    }
    return left;
}

AudioResult SoundBuffer::Play(std::uint32_t, std::uint32_t, std::uint32_t flags) {
    if (m_primary) {
        return AUDIO_E_INVALIDCALL;
    }
    // No play flag is supported, so any non-zero value is refused instead of being quietly
    // ignored.
    if (flags != 0) {
        return AUDIO_E_INVALIDPARAM;
    }
    m_mixer->Play(m_voice);
    return AUDIO_OK;
}

AudioResult SoundBuffer::Stop() {
    if (!m_primary) {
        m_mixer->Stop(m_voice);
    }
    return AUDIO_OK;
}

AudioResult SoundBuffer::GetStatus(std::uint32_t *status) {
    if (status == nullptr) {
        return AUDIO_E_INVALIDPARAM;
    }
    *status = (!m_primary && m_mixer->IsPlaying(m_voice)) ? AUDIO_STATUS_PLAYING : 0;
    return AUDIO_OK;
}

AudioResult SoundBuffer::GetCurrentPosition(std::uint32_t *play, std::uint32_t *write) {
    if (m_primary) {
        return AUDIO_E_INVALIDCALL;
    }
    // Both cursors report the same place: frame 1000 of 16-bit stereo reads as byte 4000.
    const std::uint32_t bytes =
        static_cast<std::uint32_t>(m_mixer->Position(m_voice) * m_blockAlign);
    if (play != nullptr) {
        *play = bytes;
    }
    if (write != nullptr) {
        *write = bytes;
    }
    return AUDIO_OK;
}

AudioResult SoundBuffer::SetCurrentPosition(std::uint32_t offset) {
    if (m_primary) {
        return AUDIO_E_INVALIDCALL;
    }
    // An offset equal to the size passes here, which leaves the end position for the mixer to
    // accept or refuse.
    if (offset > m_size) {
        return AUDIO_E_INVALIDPARAM;
    }
    // The division rounds down to a whole frame: with 4-byte frames, byte 4003 becomes frame 1000.
    if (!m_mixer->SetPosition(m_voice, offset / m_blockAlign)) {
        return AUDIO_E_INVALIDPARAM;
    }
    return AUDIO_OK;
}

AudioResult SoundBuffer::GetVolume(std::int32_t *volume) {
    if (volume == nullptr) {
        return AUDIO_E_INVALIDPARAM;
    }
    *volume = m_volume;
    return AUDIO_OK;
}

AudioResult SoundBuffer::SetVolume(std::int32_t volume) {
    if (volume < AUDIO_VOLUME_MIN || volume > AUDIO_VOLUME_MAX) {
        return AUDIO_E_INVALIDPARAM;
    }
    // The volume is kept as given, so GetVolume returns the caller's value and not one worked back
    // from the gain.
    m_volume = volume;
    if (m_primary) {
        m_mixer->SetMasterGain(Mixer::GainFromVolume(volume));
    } else {
        m_mixer->SetGain(m_voice, Mixer::GainFromVolume(volume));
    }
    return AUDIO_OK;
}

std::uint32_t SoundBuffer::Read(std::uint32_t offset, void *out, std::uint32_t bytes) {
    if (m_primary) {
        return 0;
    }
    return static_cast<std::uint32_t>(
        m_mixer->Read(m_voice, offset, static_cast<std::uint8_t *>(out), bytes));
}

AudioResult SoundBuffer::Lock(std::uint32_t offset, std::uint32_t bytes, void **part1,
                              std::uint32_t *size1, void **part2, std::uint32_t *size2,
                              std::uint32_t flags) {
    // A streamed buffer has no full set of bytes to point into, and only one lock may be held at a
    // time.
    if (m_primary || m_source != nullptr || part1 == nullptr || size1 == nullptr || m_locked) {
        return AUDIO_E_INVALIDCALL;
    }
    const std::uint32_t size = m_size;
    if (flags & AUDIO_LOCK_ENTIREBUFFER) {
        offset = 0;
        bytes = size;
    }
    // Comparing with size - offset avoids a sum that could wrap: offset 100 plus 0xFFFFFFFF bytes
    // would come to 99. The first test keeps that subtraction from going below zero.
    if (offset > size || bytes > size - offset || bytes == 0) {
        return AUDIO_E_INVALIDPARAM;
    }
    *part1 = m_bytes.data() + offset;
    *size1 = bytes;
    // A range that runs past the end is refused, not wrapped to the start, so the second part is
    // always empty.
    if (part2 != nullptr) {
        *part2 = nullptr;
    }
    if (size2 != nullptr) {
        *size2 = 0;
    }
    m_locked = true;
    return AUDIO_OK;
}

AudioResult SoundBuffer::Unlock(void *part1, std::uint32_t, void *, std::uint32_t) {
    // Writes went straight into m_bytes, so there is nothing to copy back and the sizes are
    // ignored; unlocking only clears the flag.
    if (!m_locked || part1 == nullptr) {
        return AUDIO_E_INVALIDCALL;
    }
    m_locked = false;
    return AUDIO_OK;
}

} // namespace platform
} // namespace qorv
