#pragma once
// An output that renders only when pumped: tests and offline rendering decide when time passes.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/audio/AudioOutput.h"

namespace qorv {
namespace platform {

class ManualOutput : public AudioOutput {
public:
    explicit ManualOutput(unsigned rate = 44100) : m_rate(rate) {}
    ~ManualOutput() override { Stop(); }

    bool Start(std::shared_ptr<Mixer> mixer, std::string &error) override;
    void Stop() override;
    const char *Name() const override { return "manual"; }
    unsigned Rate() const override { return m_rate; }

    //! Renders `frames` stereo frames and returns them (2 floats a frame); empty when not started.
    //! `startMs`, when given, is the engine clock's time at which the first of them plays: a
    //! capture of the mix places them there.
    std::vector<float> Pump(std::size_t frames, std::uint64_t startMs = ~std::uint64_t(0));
    //! Frames rendered so far.
    std::size_t FramesRendered() const;

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<Mixer> m_mixer;
    unsigned m_rate;
    std::size_t m_frames = 0;
};

} // namespace platform
} // namespace qorv
