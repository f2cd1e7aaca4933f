#pragma once
// The engine's real-time mixer: voices over PCM bytes in their loaded format, resampled linearly
// to the output rate, summed, scaled by the master gain and clamped, as interleaved stereo float.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace qorv {
namespace platform {

class CaptureTap;
class PcmSource;

class Mixer {
public:
    //! A mixer rendering at `outputRate` frames per second.
    explicit Mixer(std::uint32_t outputRate = 44100);
    Mixer(const Mixer &) = delete;
    Mixer &operator=(const Mixer &) = delete;

    //! Gain of a volume in hundredths of a decibel: 10^(v/2000); -10000 and below give exactly 0,
    //! 0 and above exactly 1.
    static float GainFromVolume(std::int32_t volume);
    //! True for a format voices can play: 1-2 channels, 8-bit unsigned or 16-bit signed, 100 to
    //! 200,000 Hz.
    static bool IsPlayableFormat(std::uint32_t rate, std::uint32_t bits, std::uint32_t channels);

    //! The output rate; outputs set it before they start rendering.
    std::uint32_t OutputRate() const;
    void SetOutputRate(std::uint32_t rate);

    //! A stopped voice at frame 0 over `bytes` of PCM at `data` (not copied: they must outlive
    //! the voice). A partial last frame never plays. -1 for an unplayable format.
    int AddVoice(const std::uint8_t *data, std::uint32_t bytes, std::uint32_t rate,
                 std::uint32_t bits, std::uint32_t channels);
    //! A stopped voice at frame 0 over the frames `source` makes (not owned: it must outlive
    //! the voice), read a window at a time as it plays. -1 for an unplayable format or an empty
    //! source.
    int AddVoice(PcmSource *source, std::uint32_t rate, std::uint32_t bits, std::uint32_t channels);
    //! Copies up to `bytes` of the voice's PCM from byte `offset` into `out`; returns how many
    //! (fewer only at the end, 0 for an unknown voice).
    std::size_t Read(int id, std::uint64_t offset, std::uint8_t *out, std::size_t bytes);
    //! Forgets a voice; its bytes are no longer read once this returns.
    void RemoveVoice(int id);

    //! Starts a voice from its position; one at or past its end does not start.
    void Play(int id);
    //! Stops a voice; it keeps its position.
    void Stop(int id);
    bool IsPlaying(int id) const;
    //! Position in source frames; at the end after a natural end.
    std::uint64_t Position(int id) const;
    //! Moves a voice to a source frame; false beyond its frame count.
    bool SetPosition(int id, std::uint64_t frame);
    //! Frames the voice holds.
    std::uint64_t FrameCount(int id) const;
    //! Gain of one voice, 0..1.
    void SetGain(int id, float gain);
    void SetMasterGain(float gain);

    //! From the next render pass on, every mixed frame (after the master gain) is also pushed
    //! into `tap`; null ends that. Once this returns, the previous tap is no longer touched.
    void SetCaptureTap(CaptureTap *tap);

    //! Mixes `frames` stereo frames into `out` (2 floats a frame). An output that plays in real
    //! time gives `startMs`, the engine clock's time at which the first of them plays, which
    //! places them on a capture's timeline. One lock a pass; no allocation, no log, no I/O.
    void Render(float *out, std::size_t frames, std::uint64_t startMs = ~std::uint64_t(0));

private:
    // Render's work, which may throw.
    void RenderLocked(float *out, std::size_t frames, std::uint64_t startMs);
    struct Voice {
        const std::uint8_t *data = nullptr; //!< frame `base` of the PCM in memory
        PcmSource *source = nullptr;        //!< where the PCM is made, if not all in memory
        std::uint64_t base = 0;             //!< the first frame at data
        std::uint64_t limit = 0;            //!< one past the last frame at data
        std::uint64_t frames = 0;
        std::uint32_t rate = 0;
        std::uint16_t bits = 0;
        std::uint16_t channels = 0;
        std::uint64_t position = 0; //!< source frames, 32.32 fixed point
        std::uint64_t step = 0;     //!< source frames per output frame, 32.32 fixed point
        float gain = 1.0f;
        bool used = false;
        bool playing = false;
    };
    int Add(Voice voice, std::uint32_t rate, std::uint32_t bits, std::uint32_t channels);
    Voice *Find(int id);
    const Voice *Find(int id) const;
    static void MixVoice(Voice &voice, float *out, std::size_t frames);
    //! Makes frames [first, first + count) of a source's voice readable at data; false past
    //! the end.
    static bool Reach(Voice &voice, std::uint64_t first, std::uint64_t count);
    static std::uint64_t StepFor(std::uint32_t rate, std::uint32_t outputRate);

    mutable std::mutex m_mutex;
    std::vector<Voice> m_voices;
    std::uint32_t m_outputRate;
    float m_masterGain = 1.0f;
    CaptureTap *m_tap = nullptr;
};

} // namespace platform
} // namespace qorv
