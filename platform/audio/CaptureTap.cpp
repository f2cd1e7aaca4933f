/*
 * Carries stereo frames from one pushing thread to one popping thread through a ring whose two
 * counters only grow: their difference is the fill, their remainder by the capacity the slot.
 * Silence never enters the ring; Push queues it as a gap stamped with the frame count it stands
 * before, Pop halts at that count, and TakeSilence then hands over the length, so a reader has to
 * alternate the two. Each side advances only its own counters with release stores, which leaves
 * the mutex to the wakeups alone.
 */
#include "platform/audio/CaptureTap.h"

#include <algorithm>
#include <cstring>

namespace qorv {
namespace platform {

namespace {
// A wake lost to the render side's try-lock is made up for by this bound on a wait.
constexpr std::chrono::milliseconds kLostWakeBound(20);
} // namespace

// A capacity of 0 becomes 1, and the notify level is held within 1 and the capacity, since a
// higher one could not be reached even by a full ring. m_notify reads m_capacity, so that member
// must stay declared before it.
CaptureTap::CaptureTap(std::size_t capacityFrames, std::size_t notifyFrames)
    : m_ring(std::max<std::size_t>(capacityFrames, 1) * 2, 0.0f),
      m_capacity(std::max<std::size_t>(capacityFrames, 1)),
      m_notify(std::min(std::max<std::size_t>(notifyFrames, 1), m_capacity)) {}

void CaptureTap::SetTimeline(std::uint64_t originMs, std::uint32_t rate) {
    m_origin = originMs;
    m_rate = rate;
    m_placed = 0;
}

void CaptureTap::AddGap(std::uint64_t frames) {
    const std::uint64_t written = m_gapsWritten.load(std::memory_order_relaxed);
    // With 64 gaps untaken, the next slot still belongs to the reader, so the silence is counted
    // as dropped instead of overwriting it.
    if (written - m_gapsRead.load(std::memory_order_acquire) >= kGaps) {
        m_dropped.fetch_add(frames, std::memory_order_relaxed);
        return;
    }
    m_gaps[written % kGaps] = Gap{m_written.load(std::memory_order_relaxed), frames};
    m_gapsWritten.store(written + 1, std::memory_order_release);
}

void CaptureTap::Push(const float *frames, std::size_t count, std::uint64_t startMs) {
    if (count == 0) {
        return;
    }
    if (startMs != kUntimed && m_rate != 0) {
        if (startMs < m_origin) {
            // Frames that played before the recording's first frame are not part of it.
            const std::uint64_t early = (m_origin - startMs) * m_rate / 1000;
            // At 48000 frames a second, a push of 512 frames starting 10 ms before the origin
            // loses 480 and places the other 32 at frame 0.
            const std::size_t skipped =
                static_cast<std::size_t>(std::min<std::uint64_t>(early, count));
            frames += skipped * 2;
            count -= skipped;
            startMs = m_origin;
            if (count == 0) {
                return;
            }
        }
        const std::uint64_t due = (startMs - m_origin) * m_rate / 1000;
        const std::uint64_t slack = kSlackMs * m_rate / 1000;
        // At 48000 the slack is 960 frames: with 3800 placed and 4800 due, a gap of 1000 is
        // queued; with 3840 placed, the frames simply follow on.
        if (due > m_placed + slack) {
            AddGap(due - m_placed);
            m_placed = due;
        } else if (m_placed > due + slack) {
            // The output ran ahead of the clock: the frames that would stand where earlier ones
            // already stand are left out, and the rest begin at their own time.
            const std::size_t overlap =
                static_cast<std::size_t>(std::min<std::uint64_t>(m_placed - due, count));
            frames += overlap * 2;
            count -= overlap;
        }
    }
    const std::uint64_t written = m_written.load(std::memory_order_relaxed);
    // Acquire pairs with the release in Pop: slots counted as free have already been copied out.
    const std::uint64_t read = m_read.load(std::memory_order_acquire);
    const std::size_t room = m_capacity - static_cast<std::size_t>(written - read);
    const std::size_t n = std::min(count, room);
    if (n < count) {
        m_dropped.fetch_add(count - n, std::memory_order_relaxed);
    }
    const std::size_t at = static_cast<std::size_t>(written % m_capacity);
    // The copy wraps at most once: with capacity 1000, slot 900 and 300 frames, 100 go to the end
    // and 200 to the front.
    const std::size_t first = std::min(n, m_capacity - at);
    std::memcpy(&m_ring[at * 2], frames, first * 2 * sizeof(float));
    std::memcpy(&m_ring[0], frames + first * 2, (n - first) * 2 * sizeof(float));
    m_written.store(written + n, std::memory_order_release);
    // Frames that found no room are missing from the recording: a later timed push fills
    // their place with silence.
    m_placed += n;
    if (written + n - read >= m_notify) {
        // Never wait for the reader: when it holds the lock it is about to look at the count.
        if (m_mutex.try_lock()) {
            // Getting the lock, even for an instant, shows that the reader is not between its
            // check and its sleep, where the notify would miss it.
            m_mutex.unlock();
        }
        m_wake.notify_one();
    }
}

std::size_t CaptureTap::Available() const {
    return static_cast<std::size_t>(m_written.load(std::memory_order_acquire) -
                                    m_read.load(std::memory_order_relaxed));
}

std::size_t CaptureTap::Pop(float *out, std::size_t maxFrames) {
    const std::uint64_t read = m_read.load(std::memory_order_relaxed);
    // The frame count must be loaded before the gap count: a gap is published ahead of the frames
    // behind it, so seeing those frames guarantees seeing the gap too.
    std::size_t n = std::min(maxFrames, Available());
    const std::uint64_t gaps = m_gapsRead.load(std::memory_order_relaxed);
    if (gaps != m_gapsWritten.load(std::memory_order_acquire)) {
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, m_gaps[gaps % kGaps].at - read));
    }
    const std::size_t at = static_cast<std::size_t>(read % m_capacity);
    const std::size_t first = std::min(n, m_capacity - at);
    std::memcpy(out, &m_ring[at * 2], first * 2 * sizeof(float));
    std::memcpy(out + first * 2, &m_ring[0], (n - first) * 2 * sizeof(float));
    m_read.store(read + n, std::memory_order_release);
    return n;
}

std::uint64_t CaptureTap::TakeSilence() {
    const std::uint64_t gaps = m_gapsRead.load(std::memory_order_relaxed);
    if (gaps == m_gapsWritten.load(std::memory_order_acquire)) {
        return 0;
    }
    const Gap gap = m_gaps[gaps % kGaps];
    // Frames before the gap are still to be popped. Gaps can share a position when a push between
    // them found no room, so one call may not take them all.
    if (gap.at != m_read.load(std::memory_order_relaxed)) {
        return 0;
    }
    m_gapsRead.store(gaps + 1, std::memory_order_release);
    return gap.frames;
}

void CaptureTap::StopFeeding() {
    m_feedingStopped.store(true, std::memory_order_release);
    Wake();
}

void CaptureTap::RequestEnd() {
    m_endRequested.store(true, std::memory_order_release);
    Wake();
}

void CaptureTap::Wake() {
    // The flag is set before this lock is taken, so a waiter either sees it in its check or is
    // already asleep and gets the notify.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_wake.notify_all();
}

bool CaptureTap::Ready() const {
    const std::size_t available = Available();
    // A stopped feed lets a remainder below the notify level through, but with an empty ring it
    // does not end the wait.
    return available >= m_notify || (FeedingStopped() && available > 0) || EndRequested();
}

bool CaptureTap::Wait(std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!Ready()) {
        if (timeout.count() >= 0) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline) {
                return false;
            }
            // Sleeps are cut into slices of at most 20 ms, so a 50 ms timeout rechecks at about
            // 20, 40 and 50; a timeout of 0 checks once without sleeping.
            m_wake.wait_until(lock, std::min(deadline, now + kLostWakeBound));
        } else {
            m_wake.wait_for(lock, kLostWakeBound);
        }
    }
    return true;
}

} // namespace platform
} // namespace qorv
