#pragma once
// A copy of the mix for the capture: the mixer's render pass pushes every mixed frame into a
// fixed ring without waiting on a lock or allocating; the capture thread waits for a full
// notification's worth of frames, or for the end of the tap or of the capture, and pops them.
// An output that plays in real time says when its frames begin on the engine clock: where they
// begin later than the frames before them ended (the output stalled or runs slow), the tap keeps
// a gap that the reader fills with silence; where they begin earlier (the output runs fast),
// the frames that overlap are left out. So the recording stays on the engine clock.
#include <array>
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

    //! A push without a clock time: the frames follow the ones before them.
    static constexpr std::uint64_t kUntimed = ~std::uint64_t(0);
    //! How far (milliseconds) timed frames may begin before or after the end of the ones
    //! before them and still follow them: an output's own jitter is left alone.
    static constexpr std::uint64_t kSlackMs = 20;

    //! Before the tap is fed: the clock's `originMs` is frame 0 of the recording, which runs
    //! at `rate` frames a second. Without it every push is untimed.
    void SetTimeline(std::uint64_t originMs, std::uint32_t rate);

    //! Render side: copies up to the free room of `frames` stereo frames; what does not fit is
    //! counted as dropped. With a timeline, `startMs` (the clock time at which the first of
    //! them plays) places them: a gap before them is kept for the reader, an overlap with the
    //! frames before them left out. Never waits and never allocates.
    void Push(const float *frames, std::size_t count, std::uint64_t startMs = kUntimed);

    //! Reader side: frames ready to pop.
    std::size_t Available() const;
    //! Frames the ring holds when full.
    std::size_t Capacity() const { return m_capacity; }
    //! Reader side: moves up to `maxFrames` frames into `out` (2 floats a frame), stopping
    //! short of a gap.
    std::size_t Pop(float *out, std::size_t maxFrames);
    //! Reader side: the silent frames that stand before the next frame to pop (0: none); the
    //! gap is taken with the answer.
    std::uint64_t TakeSilence();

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

    //! Frames that did not fit into the ring, and silence that found no room among the gaps.
    std::uint64_t Dropped() const { return m_dropped.load(std::memory_order_relaxed); }

private:
    struct Gap {
        std::uint64_t at = 0;     //!< the ring frame (m_written count) it stands before
        std::uint64_t frames = 0; //!< silent frames
    };
    static constexpr std::size_t kGaps = 64;

    bool Ready() const;
    void Wake();
    //! Keeps a gap before the next frame pushed.
    void AddGap(std::uint64_t frames);

    std::vector<float> m_ring;
    const std::size_t m_capacity;
    const std::size_t m_notify;
    std::atomic<std::uint64_t> m_written{0};
    std::atomic<std::uint64_t> m_read{0};
    std::atomic<std::uint64_t> m_dropped{0};
    // Render side only: the timeline and the frames placed on it so far, silence included.
    std::uint64_t m_origin = 0;
    std::uint32_t m_rate = 0;
    std::uint64_t m_placed = 0;
    std::array<Gap, kGaps> m_gaps{};
    std::atomic<std::uint64_t> m_gapsWritten{0};
    std::atomic<std::uint64_t> m_gapsRead{0};
    std::atomic<bool> m_feedingStopped{false};
    std::atomic<bool> m_endRequested{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
};

} // namespace platform
} // namespace qorv
