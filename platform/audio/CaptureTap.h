#pragma once
// A copy of the mix for the capture: the mixer's render pass pushes every mixed frame into a
// fixed ring without waiting on a lock or allocating; the capture thread waits for a full
// notification's worth of frames, or for the end of the tap or of the capture, and pops them.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace qorv {
namespace platform {

class CaptureTap {
public:
    //! A ring of `capacityFrames` stereo float frames that wakes the reader once
    //! `notifyFrames` are ready.
    CaptureTap(std::size_t capacityFrames, std::size_t notifyFrames);
    CaptureTap(const CaptureTap &) = delete;
    CaptureTap &operator=(const CaptureTap &) = delete;

    //! Render side: copies up to the free room of `frames` stereo frames; what does not fit is
    //! counted as dropped. Never waits and never allocates.
    void Push(const float *frames, std::size_t count);

    //! Reader side: frames ready to pop.
    std::size_t Available() const;
    //! Reader side: moves up to `maxFrames` frames into `out` (2 floats a frame).
    std::size_t Pop(float *out, std::size_t maxFrames);

    //! No more frames will come (the mixer no longer renders into the tap); wakes the reader.
    void StopFeeding();
    bool FeedingStopped() const { return m_feedingStopped.load(std::memory_order_acquire); }
    //! The capture is to end; wakes the reader.
    void RequestEnd();
    bool EndRequested() const { return m_endRequested.load(std::memory_order_acquire); }

    //! Waits until a notification's worth of frames is ready, the feed stopped with frames left,
    //! or the end was requested, at most `timeout` when it is not negative. True when one of
    //! them holds.
    bool Wait(std::chrono::milliseconds timeout);

    //! Frames that did not fit into the ring.
    std::uint64_t Dropped() const { return m_dropped.load(std::memory_order_relaxed); }

private:
    bool Ready() const;
    void Wake();

    std::vector<float> m_ring;
    const std::size_t m_capacity;
    const std::size_t m_notify;
    std::atomic<std::uint64_t> m_written{0};
    std::atomic<std::uint64_t> m_read{0};
    std::atomic<std::uint64_t> m_dropped{0};
    std::atomic<bool> m_feedingStopped{false};
    std::atomic<bool> m_endRequested{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
};

} // namespace platform
} // namespace qorv
