#include "platform/audio/NullOutput.h"

#include <algorithm>

#include "platform/Clock.h"
#include "platform/ThreadEntry.h"
#include "platform/audio/Mixer.h"

namespace qorv {
namespace platform {

bool NullOutput::Start(std::shared_ptr<Mixer> mixer, std::string &error) {
    if (!mixer) {
        error = "no mixer";
        return false;
    }
    if (m_thread.joinable()) {
        error = "already started";
        return false;
    }
    mixer->SetOutputRate(m_rate);
    m_mixer = std::move(mixer);
    m_scratch.assign(kChunk * 2, 0.0f);
    m_stop = false;
    m_start = Clock::NowMilliseconds();
    m_done = 0;
    m_thread = StartThread("the silent sound output", [this] { Run(); });
    return true;
}

void NullOutput::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    m_mixer.reset();
}

std::uint64_t NullOutput::FramesDone() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_done;
}

bool NullOutput::WaitForFrames(std::uint64_t frames, std::chrono::milliseconds cap) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, cap, [&] { return m_done >= frames; });
}

void NullOutput::Run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop) {
        const std::uint64_t now = Clock::NowMilliseconds();
        const std::uint64_t elapsed = now > m_start ? now - m_start : 0;
        const std::uint64_t due = elapsed * m_rate / 1000;
        std::uint64_t done = m_done;
        // A stall (a suspended process, a clock jump) must not replay seconds of backlog.
        if (due > done + m_rate) {
            done = due - m_rate;
        }
        lock.unlock();
        // Each chunk plays at its own time: a backlog rendered late still stands where it
        // belongs, and a stall beyond the bound above leaves a gap there instead.
        while (done < due) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(due - done, kChunk));
            m_mixer->Render(m_scratch.data(), n, m_start + done * 1000 / m_rate);
            done += n;
        }
        lock.lock();
        m_done = done;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::milliseconds(10), [this] { return m_stop; });
    }
}

} // namespace platform
} // namespace qorv
