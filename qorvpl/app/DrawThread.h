#pragma once
// DrawThread: the thread that drives the engine's frames. It takes the rendering context
// (DrawThreadStart), then draws under its lock at most 60 frames a second until it is asked
// to stop, and gives the context up (DrawThreadEnd). It touches no window: everything the
// main window shows about a play is read on the UI thread.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qorv {
class QorvPlayer;
}

namespace qorvpl {

class DrawThread {
public:
    DrawThread() = default;
    //! A thread still running here was left behind by End (the process is ending).
    ~DrawThread();
    DrawThread(const DrawThread &) = delete;
    DrawThread &operator=(const DrawThread &) = delete;

    //! Starts drawing `player` unless a thread runs already.
    void Start(qorv::QorvPlayer *player);
    bool Running() const { return m_thread.joinable(); }

    //! Asks the thread to stop and waits for it up to `firstMs`, then `secondMs` more. True
    //! when it ended (it is joined then); false when it still runs after both waits.
    bool End(int firstMs, int secondMs);

    //! Frames drawn so far.
    long Frames() const { return m_frames.load(); }
    //! How long the loop ran (until now while it runs), in milliseconds.
    long long RunMilliseconds() const;

    //! The pause between frames: 60 frames a second.
    static constexpr long kFrameMicroseconds = 16667;

private:
    void Run(qorv::QorvPlayer *player);

    std::thread m_thread;
    std::mutex m_drawLock; // held around each Draw
    std::atomic<bool> m_stopDrawing{false};
    std::atomic<long> m_frames{0};
    // Steady-clock nanoseconds when the loop began and ended (0: not yet).
    std::atomic<long long> m_begun{0};
    std::atomic<long long> m_finished{0};
    std::mutex m_endLock;
    std::condition_variable m_endSignal;
    bool m_ended = false;
};

} // namespace qorvpl
