/*
 * Speaks queued jobs one at a time on its own thread: each is synthesized whole, then played and
 * polled until it ends or is cancelled. One mutex guards the queue and the state flags, and the
 * listener is called with it released, so that it may call back into the worker. A purge raises
 * the generation number, by which a job already taken from the queue learns that it is cancelled.
 * Apart from that, a count shared by all workers tells how many jobs have yet to start or end.
 */
#include "platform/tts/SpeechWorker.h"

#include <chrono>
#include <utility>

#include "platform/CodePage.h"
#include "platform/ThreadEntry.h"

namespace qorv {
namespace platform {

namespace {
// Sets both the spacing of the Playing reports and how soon the end of the sound is noticed.
const std::chrono::milliseconds kLevelPeriod(10);

std::mutex g_preparingMutex;
std::condition_variable g_preparingChanged;
int g_preparing = 0;
} // namespace

void SpeechWorker::BeginPreparing() {
    std::lock_guard<std::mutex> lock(g_preparingMutex);
    ++g_preparing;
}

void SpeechWorker::EndPreparing() {
    {
        std::lock_guard<std::mutex> lock(g_preparingMutex);
        --g_preparing;
    }
    g_preparingChanged.notify_all();
}

bool SpeechWorker::WaitForPrepared(std::chrono::milliseconds deadline) {
    std::unique_lock<std::mutex> lock(g_preparingMutex);
    return g_preparingChanged.wait_for(lock, deadline, []() { return g_preparing <= 0; });
}

SpeechWorker::SpeechWorker(VoiceSource &source, SpeechOutput *output, Listener &listener)
    : m_source(source), m_output(output), m_listener(listener) {
    m_thread = StartThread("the speech thread", [this] { Run(); });
}

SpeechWorker::~SpeechWorker() {
    Purge();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
        m_cancel = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

std::string SpeechWorker::Utf8(const std::wstring &text) {
    std::string utf8;
    CodePage::FromWide(CodePage::kUtf8, text.data(), text.size(), utf8);
    return utf8;
}

void SpeechWorker::Enqueue(const Job &job) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Counted before the thread can take the job, which needs m_mutex, so the matching
        // EndPreparing cannot come first.
        BeginPreparing();
        m_queue.push_back(job);
    }
    m_changed.notify_all();
}

// Jobs still queued are reported as ended on the calling thread, though they never started. The
// pause is lifted as well, so a job held before its start can leave and later texts are not held.
void SpeechWorker::Purge() {
    std::deque<Job> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        dropped.swap(m_queue);
        ++m_generation;
        m_cancel = true;
        m_paused = false;
        if (m_busy && m_output != nullptr) {
            m_output->Stop();
        }
    }
    m_changed.notify_all();
    for (const Job &job : dropped) {
        EndPreparing();
        m_listener.Ended(job.stream);
    }
    // On the speech thread itself, as from a listener, the wait would not end: only that thread
    // clears m_busy.
    if (std::this_thread::get_id() != m_thread.get_id()) {
        WaitIdle();
    }
}

// A job still being synthesized is not interrupted; Play holds it before its first sample.
void SpeechWorker::Pause() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_paused) {
        return;
    }
    m_paused = true;
    if (m_busy && m_output != nullptr && m_output->IsPlaying()) {
        m_output->Pause();
    }
}

void SpeechWorker::Resume() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_paused) {
            return;
        }
        m_paused = false;
        if (m_busy && m_output != nullptr) {
            m_output->Resume();
        }
    }
    m_changed.notify_all();
}

bool SpeechWorker::Paused() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_paused;
}

bool SpeechWorker::Idle() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_busy && m_queue.empty();
}

void SpeechWorker::WaitIdle() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this]() { return (!m_busy && m_queue.empty()) || m_quit; });
}

bool SpeechWorker::Preparing() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_queue.empty() || (m_busy && !m_started);
}

// Callers hold m_mutex.
bool SpeechWorker::Cancelled(std::uint64_t generation) const {
    return m_quit || m_generation != generation;
}

void SpeechWorker::Run() {
    for (;;) {
        Job job;
        std::uint64_t generation = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this]() { return m_quit || !m_queue.empty(); });
            if (m_quit) {
                return;
            }
            job = m_queue.front();
            m_queue.pop_front();
            m_busy = true;
            m_started = false;
            // Taken under the same lock as the job, so any later purge makes the two numbers
            // differ.
            generation = m_generation;
            m_cancel = false;
        }
        // A talk that throws (no memory for its sound) is told and skipped; the next one
        // speaks.
        RunWork("a talk", [&] {
            PcmBytes pcm;
            const bool made = m_source.Synthesize(job.request, pcm, &m_cancel);
            if (made && !pcm.empty()) {
                Play(job, std::move(pcm), generation);
            }
        });
        bool started = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            started = m_started;
        }
        // A job that started was uncounted in Play; one that was cancelled, came out empty or was
        // refused by the output is uncounted here.
        if (!started) {
            EndPreparing();
        }
        // Told before m_busy falls, so WaitIdle does not return until the listener has heard of
        // this job's end.
        m_listener.Ended(job.stream);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_busy = false;
        }
        m_changed.notify_all();
    }
}

void SpeechWorker::Play(const Job &job, PcmBytes &&pcm, std::uint64_t generation) {
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // A pause before the start holds the start.
        m_changed.wait(lock, [&]() { return !m_paused || Cancelled(generation); });
        // Checked under the lock that Purge takes: a purge either comes first and prevents the
        // start, or comes later and stops the sound.
        if (Cancelled(generation) || m_output == nullptr) {
            return;
        }
        m_output->SetLevel(job.level);
        if (!m_output->PlayPcm(std::move(pcm), m_source.SampleRate())) {
            return;
        }
        m_started = true;
    }
    m_listener.Started(job.stream);
    // Prepared once the start has been told: a clock that waited for it finds the engine
    // speaking.
    EndPreparing();
    for (;;) {
        int signal = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait_for(lock, kLevelPeriod, [&]() { return Cancelled(generation); });
            if (Cancelled(generation)) {
                m_output->Stop();
                return;
            }
            // A paused output does not count as playing, so asking it now would be taken for the
            // end of the sound.
            if (m_paused) {
                continue;
            }
            if (!m_output->IsPlaying()) {
                return;
            }
            signal = m_output->SignalLevel();
        }
        m_listener.Playing(job.stream, signal);
    }
}

} // namespace platform
} // namespace qorv
