/*
 * Draws the player's frames on a thread of its own. Start launches Run, which draws until End
 * raises the stop flag and then announces its end through m_ended and m_endSignal. That lets End
 * wait with a time limit and join only a thread that has already left its loop.
 */
#include "qorvpl/app/DrawThread.h"

#include <chrono>

#include "QorvPlayer.h"
#include "platform/ThreadEntry.h"

namespace qorvpl {

DrawThread::~DrawThread() {
    // Destroying a std::thread that is still joinable calls std::terminate, so a thread that End
    // gave up on is detached first.
    if (m_thread.joinable())
        m_thread.detach();
}

void DrawThread::Start(qorv::QorvPlayer *player) {
    if (m_thread.joinable() || player == nullptr)
        return;
    m_stopDrawing = false;
    {
        // Cleared before the thread exists: a flag left from an earlier run would make End skip
        // its timed wait and block in join.
        std::lock_guard<std::mutex> lock(m_endLock);
        m_ended = false;
    }
    m_thread = qorv::platform::StartThread("the drawing thread", [this, player] { Run(player); });
}

void DrawThread::Run(qorv::QorvPlayer *player) {
    using Clock = std::chrono::steady_clock;
    const auto frame = std::chrono::microseconds(kFrameMicroseconds);
    player->DrawThreadStart();
    auto next = Clock::now();
    m_begun = next.time_since_epoch().count();
    do {
        {
            std::lock_guard<std::mutex> lock(m_drawLock);
            player->Draw();
        }
        ++m_frames;
        // Without vertical sync the engine would draw as fast as it can and starve the UI
        // and the engine's own waits; a frame that ran long is not caught up.
        next += frame;
        const auto now = Clock::now();
        // A 10 ms draw sleeps for the remaining 6.7 ms or so; after a 40 ms draw the next frame
        // starts at once and the schedule counts from now.
        if (next < now)
            next = now;
        else
            std::this_thread::sleep_until(next);
    } while (!m_stopDrawing);
    m_finished = Clock::now().time_since_epoch().count();
    player->DrawThreadEnd();
    std::lock_guard<std::mutex> lock(m_endLock);
    m_ended = true;
    m_endSignal.notify_all();
}

long long DrawThread::RunMilliseconds() const {
    using Clock = std::chrono::steady_clock;
    const long long begun = m_begun;
    if (begun == 0)
        return 0;
    const long long finished = m_finished;
    const long long end = finished != 0 ? finished : Clock::now().time_since_epoch().count();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::duration(end - begun))
        .count();
}

bool DrawThread::End(int firstMs, int secondMs) {
    m_stopDrawing = true;
    if (!m_thread.joinable())
        return true;
    std::unique_lock<std::mutex> lock(m_endLock);
    const auto ended = [this] { return m_ended; };
    if (!m_endSignal.wait_for(lock, std::chrono::milliseconds(firstMs), ended) &&
        !m_endSignal.wait_for(lock, std::chrono::milliseconds(secondMs), ended))
        return false;
    lock.unlock();
    m_thread.join();
    return true;
}

} // namespace qorvpl
