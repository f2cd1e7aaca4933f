/*
 * Renders a mixer's output on the caller's thread, one pump at a time; pumping, starting and
 * stopping share one lock, so the mixer is not released mid-render.
 */
#include "platform/audio/ManualOutput.h"

#include "platform/audio/Mixer.h"

namespace qorv {
namespace platform {

bool ManualOutput::Start(std::shared_ptr<Mixer> mixer, std::string &error) {
    if (!mixer) {
        error = "no mixer";
        return false;
    }
    // The rate is set before the mixer is stored, so a pump that finds it here renders with steps
    // for this rate.
    mixer->SetOutputRate(m_rate);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mixer = std::move(mixer);
    return true;
}

void ManualOutput::Stop() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mixer.reset();
}

std::vector<float> ManualOutput::Pump(std::size_t frames, std::uint64_t startMs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_mixer) {
        return {};
    }
    std::vector<float> out(frames * 2);
    m_mixer->Render(out.data(), frames, startMs);
    m_frames += frames;
    return out;
}

std::size_t ManualOutput::FramesRendered() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

} // namespace platform
} // namespace qorv
