#pragma once
// The sound-device façade: one mixer and the output that pulls it, and the buffers made on it.
// SDL's default device is opened at the first need of the output (a sound buffer to play, a
// capture tap, a question about the output), so a start that plays no sound never loads the SDL
// module and the libraries under it; it falls back to the silent output when there is no device.
// A machine that surely has none (OutputProbe) is known at creation, so it can be told at once.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/audio/AudioTypes.h"

namespace qorv {
namespace platform {

class AudioOutput;
class CaptureTap;
class Mixer;
class PcmSource;
class SoundBuffer;

class SoundDevice {
public:
    //! Makes a device on the default output, which starts at its first need. A failed SDL start
    //! falls back to NullOutput (the reason kept in FallbackReason), and so does a machine that
    //! OutputProbe finds without an output, without trying SDL; only a test seam makes creation
    //! itself fail. An output from the test seam's factory starts here.
    static AudioResult Create(SoundDevice **device);

    std::uint32_t AddRef();
    //! Drops a reference; at 0 the output stops and the device goes. Returns the count left.
    std::uint32_t Release();

    //! Accepted and ignored: the mix does not depend on a window.
    AudioResult SetCooperativeLevel(std::uintptr_t window, std::uint32_t level);
    //! A primary buffer (AUDIO_BUFFER_PRIMARY, no size or format) or a secondary one (a playable
    //! PCM format, a size above 0); AUDIO_E_INVALIDPARAM otherwise. A secondary buffer takes
    //! `contents` when given (its size must be the buffer's: moved in, not copied) and starts
    //! silent otherwise; it starts the output (AUDIO_E_NODRIVER when not even the silent one
    //! starts).
    AudioResult CreateSoundBuffer(const AudioBufferDesc *desc, SoundBuffer **buffer, void *outer,
                                  PcmBytes *contents = nullptr);

    //! A secondary buffer over the frames `source` makes (taken over, also on failure), in
    //! `format`, which must be playable and match the source's frames; AUDIO_E_INVALIDPARAM
    //! otherwise. It starts the output, as a secondary buffer does.
    AudioResult CreateStreamBuffer(const AudioFormat &format, std::unique_ptr<PcmSource> source,
                                   SoundBuffer **buffer);

    //! Copies the mix into `tap` from the next render pass on (a tap starts the output); null
    //! stops it (the previous tap is not touched once this returns).
    void SetCaptureTap(CaptureTap *tap);

    //! "sdl", "null" or "manual"; starts the output, as do the two below.
    const char *OutputName() const;
    //! The output's rate in frames per second.
    unsigned OutputRate() const;
    //! Why the SDL output could not be used; empty when it was.
    const std::string &FallbackReason() const;
    //! Why the machine surely has no sound output, found at creation without starting it; empty
    //! when it may have one (the start may still fall back, FallbackReason then says why).
    const std::string &NoOutputReason() const { return m_noOutputReason; }
    //! True once the output has started (asking the three above starts it).
    bool OutputStarted() const { return m_outputStarted.load(); }

    //! Test seam, not product API: outputs come from `factory` (null: the default choice).
    static void SetOutputFactoryForTesting(std::function<std::unique_ptr<AudioOutput>()> factory);
    //! Test seam: Create answers `result` (and no device) while it is a failure code.
    static void SetCreateResultForTesting(AudioResult result);

private:
    SoundDevice();
    ~SoundDevice();

    //! Starts the output made at creation once, the silent one when it fails; false when not
    //! even that starts.
    bool StartOutput() const;
    //! Starts the output and makes a secondary buffer on the mixer, `args` the rest of a
    //! SoundBuffer constructor's; AUDIO_E_NODRIVER when not even the silent output starts,
    //! AUDIO_E_OUTOFMEMORY when there is no room.
    template <typename... Args>
    AudioResult NewSecondaryBuffer(SoundBuffer **buffer, Args &&...args);

    std::atomic<std::uint32_t> m_refs{1};
    std::shared_ptr<Mixer> m_mixer;
    // Made at creation, started at the first need; the fields below are written once, inside
    // the once-call, and read after it.
    mutable std::unique_ptr<AudioOutput> m_pending;
    mutable std::once_flag m_startOnce;
    mutable std::atomic<bool> m_outputStarted{false};
    mutable std::unique_ptr<AudioOutput> m_output;
    mutable std::string m_fallbackReason;
    std::string m_noOutputReason;
};

} // namespace platform
} // namespace qorv
