#pragma once
// The silent output: every 10 ms it renders the frames that elapsed on the engine clock and
// drops them, so play positions advance in real time without a sound card.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/audio/AudioOutput.h"

namespace qorv {
namespace platform {

class NullOutput : public AudioOutput {
public:
    explicit NullOutput(unsigned rate = 44100) : m_rate(rate) {}
    ~NullOutput() override { Stop(); }

    bool Start(std::shared_ptr<Mixer> mixer, std::string &error) override;
    void Stop() override;
    const char *Name() const override { return "null"; }
    unsigned Rate() const override { return m_rate; }

    //! Frames rendered (or dropped as backlog) since Start.
    std::uint64_t FramesDone() const;
    //! Waits until FramesDone reaches `frames`; false when `cap` passes first.
    bool WaitForFrames(std::uint64_t frames, std::chrono::milliseconds cap) const;

private:
    void Run();

    static constexpr std::size_t kChunk = 1024;

    unsigned m_rate;
    std::shared_ptr<Mixer> m_mixer;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_stop = false;
    std::uint64_t m_start = 0;
    std::uint64_t m_done = 0;
    std::vector<float> m_scratch;
};

} // namespace platform
} // namespace qorv
