#pragma once
// The thread on which a speech emulation speaks: it synthesises each queued text, plays the
// samples through the output and reports the start, the loudness every 10 ms while playing,
// and the end. Synthesis never runs on the caller's thread.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/tts/SpeechOutput.h"
#include "platform/tts/VoiceSource.h"

namespace qorv {
namespace platform {

class SpeechWorker {
public:
    //! One text to speak.
    struct Job {
        unsigned long stream = 0; //!< the caller's number for it
        SynthRequest request;
        double level = 1.0; //!< the output's linear level while it plays
    };

    //! Told on the worker thread, with no lock of the worker held. Every queued job ends with
    //! exactly one Ended; Started comes only when its samples began to play.
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void Started(unsigned long stream) = 0;
        //! Every 10 ms while playing (not while paused): the output's signal level.
        virtual void Playing(unsigned long stream, int signalLevel) = 0;
        virtual void Ended(unsigned long stream) = 0;
    };

    //! `output` may be null (nothing plays: each job ends after its synthesis).
    SpeechWorker(VoiceSource &source, SpeechOutput *output, Listener &listener);
    //! Purges and ends the thread.
    ~SpeechWorker();
    SpeechWorker(const SpeechWorker &) = delete;
    SpeechWorker &operator=(const SpeechWorker &) = delete;

    void Enqueue(const Job &job);
    //! Drops the queued jobs, stops the current one, lifts a pause and, unless called on the
    //! worker thread, waits until every one of them has ended.
    void Purge();
    //! Holds playback (a job not yet playing waits before it starts); true.
    void Pause();
    void Resume();
    bool Paused() const;
    //! Nothing queued and nothing under way.
    bool Idle() const;
    //! Waits until Idle.
    void WaitIdle();
    //! A job is queued or being synthesised: its samples have not begun to play and it has not
    //! ended. Speech is heard only after this; a speaker's talk lasts from the text through it.
    bool Preparing() const;

    //! Texts anywhere in the process that are being prepared (every worker's queued and
    //! synthesising jobs, and those others count with Begin/EndPreparing). A clock that renders
    //! the mix frame by frame waits for them, so that synthesis takes no time on it.
    static void BeginPreparing();
    static void EndPreparing();
    //! Waits until none is being prepared; false when the deadline passed first.
    static bool WaitForPrepared(std::chrono::milliseconds deadline);

    //! Wide text as UTF-8.
    static std::string Utf8(const std::wstring &text);

private:
    void Run();
    //! Plays one job's samples to its end, a purge or the end of the worker.
    void Play(const Job &job, PcmBytes &&pcm, std::uint64_t generation);
    bool Cancelled(std::uint64_t generation) const;

    VoiceSource &m_source;
    SpeechOutput *m_output;
    Listener &m_listener;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_queue;
    bool m_busy = false;    //!< a job was taken and has not ended
    bool m_started = false; //!< the taken job's samples began to play
    bool m_quit = false;
    bool m_paused = false;
    std::uint64_t m_generation = 0; //!< raised by each purge
    std::atomic<bool> m_cancel{false};
    std::thread m_thread;
};

} // namespace platform
} // namespace qorv
