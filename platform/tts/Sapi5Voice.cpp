/*
 * Turns SAPI 5 style calls into jobs for a speech worker, and the worker's reports into queued
 * events. The setters only store values; Speak copies them into a job, so a change reaches the
 * next text and leaves those already queued alone. Reports come back through the nested listener,
 * which drops events outside the interest mask, queues the rest and then calls the notify
 * callback, after which GetEvents can fetch them. The identifier and the stream counter are plain
 * members, unlike the atomic settings, so SetVoice and Speak belong on one thread.
 */
#include "platform/tts/Sapi5Voice.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace qorv {
namespace platform {

namespace {

// Indexed by Call and shared by every voice in the process. Static storage starts at zero, which
// is kSpOk, so no call fails until a result is injected.
std::atomic<SpResult> g_failures[static_cast<int>(Sapi5Voice::Call::Count)];

//! The names under which older configurations ask for the two English voices.
struct SecondName {
    const char *language;
    const char *name;
};
const SecondName kSecondNames[] = {
    {"en-us", "Microsoft Anna - English (United States)"},
    {"en-gb", "Microsoft Sam"},
};

const int kLevelScale = 32768;

// Ids outside 1..63 are refused before the shift, as shifting a 64-bit value by 64 or more is
// undefined. Id 9, for one, tests mask 0x200.
bool Interested(std::uint64_t interest, int eventId) {
    return eventId > 0 && eventId < 64 && (interest & (std::uint64_t(1) << eventId)) != 0;
}

} // namespace

//! The voice's event queue and notify callback; told by the worker.
class Sapi5Voice::Events : public SpeechWorker::Listener {
public:
    explicit Events(Sapi5Voice &voice) : m_voice(voice) {}

    void Started(unsigned long stream) override { Post(SPEI_START_INPUT_STREAM, stream, 0); }
    void Playing(unsigned long stream, int signalLevel) override {
        // The division rounds down: 16384 gives 50, and a signal below 328 gives 0. One above full
        // scale is held at 100.
        const long level = std::min<long>(100, std::max(0, signalLevel) * 100L / kLevelScale);
        Post(SPEI_TTS_AUDIO_LEVEL, stream, level);
    }
    void Ended(unsigned long stream) override { Post(SPEI_END_INPUT_STREAM, stream, 0); }

    void Post(int eventId, unsigned long stream, std::intptr_t lParam) {
        Sapi5Event event;
        event.eventId = eventId;
        event.streamNumber = stream;
        event.lParam = lParam;
        Queue(event);
    }

    // An event outside the interest is neither kept nor notified. The callback gets the two values
    // registered with it, not the event's own, and runs on whichever thread queued the event: the
    // worker's, or that of a caller that purges or uses QueueEvent.
    void Queue(const Sapi5Event &event) {
        NotifyCallback callback = nullptr;
        std::uintptr_t wParam = 0;
        std::intptr_t lParam = 0;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!Interested(m_voice.m_interest, event.eventId)) {
                return;
            }
            m_queue.push_back(event);
            callback = m_callback;
            wParam = m_wParam;
            lParam = m_lParam;
        }
        // Called with the lock released, because a callback that fetches events or replaces itself
        // takes m_mutex again, and that mutex is not recursive.
        if (callback != nullptr) {
            callback(wParam, lParam);
        }
    }

    // A null callback ends the notifying, while events go on being queued.
    void SetCallback(NotifyCallback callback, std::uintptr_t wParam, std::intptr_t lParam) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_callback = callback;
        m_wParam = wParam;
        m_lParam = lParam;
    }

    unsigned long Take(unsigned long count, Sapi5Event *events) {
        std::lock_guard<std::mutex> lock(m_mutex);
        unsigned long taken = 0;
        while (taken < count && !m_queue.empty()) {
            events[taken++] = m_queue.front();
            m_queue.pop_front();
        }
        return taken;
    }

private:
    Sapi5Voice &m_voice;
    std::mutex m_mutex;
    std::deque<Sapi5Event> m_queue;
    NotifyCallback m_callback = nullptr;
    std::uintptr_t m_wParam = 0;
    std::intptr_t m_lParam = 0;
};

std::string Sapi5Voice::Description(const SynthVoice &voice) {
    std::string name = voice.name;
    std::replace(name.begin(), name.end(), '_', ' ');
    return "eSpeak NG " + name;
}

std::vector<std::unique_ptr<Sapi5Token>> Sapi5Voice::EnumTokens(VoiceSource &source) {
    std::vector<std::unique_ptr<Sapi5Token>> tokens;
    // A second name goes to the first voice of its language only: the female variants that
    // share the language are other voices.
    bool given[sizeof kSecondNames / sizeof kSecondNames[0]] = {};
    for (const SynthVoice &voice : source.Voices()) {
        auto token = std::make_unique<Sapi5Token>();
        token->description = Description(voice);
        token->identifier = voice.identifier;
        for (std::size_t i = 0; i < sizeof kSecondNames / sizeof kSecondNames[0]; ++i) {
            if (!given[i] && voice.language == kSecondNames[i].language) {
                token->secondName = kSecondNames[i].name;
                given[i] = true;
            }
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

bool Sapi5Voice::Matches(const Sapi5Token &token, const std::string &name) {
    // Without the test for an empty second name, an empty `name` would match every token that has
    // none.
    return name == token.description || (!token.secondName.empty() && name == token.secondName);
}

std::unique_ptr<Sapi5Voice> Sapi5Voice::Create(VoiceSource &source, SpeechOutput *output,
                                               SpResult *result) {
    const SpResult failure = Injected(Call::Create);
    if (result != nullptr) {
        *result = failure;
    }
    if (failure != kSpOk) {
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not reach it.
    return std::unique_ptr<Sapi5Voice>(new Sapi5Voice(source, output));
}

Sapi5Voice::Sapi5Voice(VoiceSource &source, SpeechOutput *output)
    : m_source(source), m_output(output) {
    // The worker keeps a reference to the events, so they are made before it and must outlive it.
    m_events = std::make_unique<Events>(*this);
    m_worker = std::make_unique<SpeechWorker>(source, output, *m_events);
}

Sapi5Voice::~Sapi5Voice() {
    // The worker goes first: its purge still reports ended streams to m_events, which reads
    // m_interest, so both must be alive until its thread has been joined.
    m_worker.reset();
}

SpResult Sapi5Voice::Injected(Call call) {
    return g_failures[static_cast<int>(call)].load();
}

void Sapi5Voice::InjectFailure(Call call, SpResult result) {
    g_failures[static_cast<int>(call)] = result;
}

void Sapi5Voice::ClearFailures() {
    for (std::atomic<SpResult> &failure : g_failures) {
        failure = kSpOk;
    }
}

// An injected failure is answered before the argument is looked at and leaves the voice unchanged,
// as in the other setters. Only the identifier is copied from the token.
SpResult Sapi5Voice::SetVoice(const Sapi5Token *token) {
    if (Injected(Call::SetVoice) != kSpOk) {
        return Injected(Call::SetVoice);
    }
    if (token == nullptr || token->identifier.empty()) {
        return kSpInvalidArg;
    }
    m_identifier = token->identifier;
    return kSpOk;
}

SpResult Sapi5Voice::GetRate(long *rate) const {
    if (rate == nullptr) {
        return kSpInvalidArg;
    }
    *rate = m_rate;
    return kSpOk;
}

SpResult Sapi5Voice::GetVolume(unsigned short *volume) const {
    if (volume == nullptr) {
        return kSpInvalidArg;
    }
    *volume = m_volume;
    return kSpOk;
}

SpResult Sapi5Voice::SetRate(long rate) {
    if (Injected(Call::SetRate) != kSpOk) {
        return Injected(Call::SetRate);
    }
    if (rate < -10 || rate > 10) {
        return kSpInvalidArg;
    }
    m_rate = rate;
    return kSpOk;
}

SpResult Sapi5Voice::SetVolume(unsigned short volume) {
    if (Injected(Call::SetVolume) != kSpOk) {
        return Injected(Call::SetVolume);
    }
    if (volume > 100) {
        return kSpInvalidArg;
    }
    m_volume = volume;
    return kSpOk;
}

// An event must be in both masks: 0x206 with 0x200 leaves only id 9.
SpResult Sapi5Voice::SetInterest(std::uint64_t eventInterest, std::uint64_t queuedInterest) {
    if (Injected(Call::SetInterest) != kSpOk) {
        return Injected(Call::SetInterest);
    }
    // Only queued events are kept; the two masks are the same in every use.
    m_interest = eventInterest & queuedInterest;
    return kSpOk;
}

SpResult Sapi5Voice::SetNotifyCallbackFunction(NotifyCallback callback, std::uintptr_t wParam,
                                               std::intptr_t lParam) {
    if (Injected(Call::SetNotifyCallback) != kSpOk) {
        return Injected(Call::SetNotifyCallback);
    }
    m_events->SetCallback(callback, wParam, lParam);
    return kSpOk;
}

SpResult Sapi5Voice::SetPriority(int priority) {
    if (Injected(Call::SetPriority) != kSpOk) {
        return Injected(Call::SetPriority);
    }
    m_priority = priority;
    return kSpOk;
}

SpResult Sapi5Voice::SetAlertBoundary(int eventId) {
    if (Injected(Call::SetAlertBoundary) != kSpOk) {
        return Injected(Call::SetAlertBoundary);
    }
    m_alertBoundary = eventId;
    return kSpOk;
}

SpResult Sapi5Voice::SetOutput(void *output, bool) {
    if (Injected(Call::SetOutput) != kSpOk) {
        return Injected(Call::SetOutput);
    }
    return output == nullptr ? kSpOk : kSpInvalidArg;
}

// Rate 0 gives 175, 5 gives 303 and -5 gives 101. The bounds flatten the ends: 10 would give 525
// and is held at 450, as is 9, while -8 to -10 all give 80.
int Sapi5Voice::WordsPerMinute(long rate) {
    const double wpm = 175.0 * std::pow(3.0, static_cast<double>(rate) / 10.0);
    return static_cast<int>(std::lround(std::min(450.0, std::max(80.0, wpm))));
}

// A tag that is malformed in any way is not skipped but stays in the plain text, with `absMiddle`
// 0, so it is spoken like the rest.
std::wstring Sapi5Voice::ReadMarkup(const std::wstring &text, int &absMiddle) {
    absMiddle = 0;
    std::size_t at = 0;
    // The one tag: <pitch absmiddle='N'/> (or "N") at the very start.
    const std::wstring open = L"<pitch absmiddle=";
    if (text.compare(0, open.size(), open) == 0 && text.size() > open.size()) {
        const wchar_t quote = text[open.size()];
        std::size_t p = open.size() + 1;
        const std::size_t close = text.find(quote, p);
        if ((quote == L'\'' || quote == L'"') && close != std::wstring::npos &&
            text.compare(close + 1, 2, L"/>") == 0) {
            try {
                std::size_t used = 0;
                const int value = std::stoi(text.substr(p, close - p), &used);
                // Refuses a number with something after it, such as "5x", which std::stoi alone
                // would read as 5. An empty or overflowing number throws and ends up in the
                // handler below.
                if (used == close - p) {
                    // For <pitch absmiddle='25'/>Hi the value 25 is held at 10, and the text goes
                    // on at "Hi", three characters past the closing quote's position: the quote,
                    // the slash and the bracket.
                    absMiddle = std::min(10, std::max(-10, value));
                    at = close + 3;
                }
            } catch (const std::exception &) {
                // not a number: no tag, the text stays as it is
            }
        }
    }
    static const struct {
        const wchar_t *entity;
        wchar_t character;
    } kEntities[] = {{L"&amp;", L'&'}, {L"&lt;", L'<'}, {L"&gt;", L'>'}, {L"&apos;", L'\''},
                     {L"&quot;", L'"'}};
    std::wstring plain;
    plain.reserve(text.size() - at);
    while (at < text.size()) {
        bool replaced = false;
        if (text[at] == L'&') {
            // What an entity yields is not read again, so "&amp;lt;" becomes "&lt;" and not "<".
            // An ampersand that starts none of the five is copied as it is.
            for (const auto &e : kEntities) {
                const std::size_t length = std::char_traits<wchar_t>::length(e.entity);
                if (text.compare(at, length, e.entity) == 0) {
                    plain += e.character;
                    at += length;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            plain += text[at++];
        }
    }
    return plain;
}

SpResult Sapi5Voice::Speak(const wchar_t *text, unsigned long flags, unsigned long *streamNumber) {
    if (Injected(Call::Speak) != kSpOk) {
        return Injected(Call::Speak);
    }
    if (text == nullptr && (flags & SPF_PURGEBEFORESPEAK) == 0) {
        return kSpInvalidArg;
    }
    // The purge comes before the new job is queued, or it would drop that one too.
    if ((flags & SPF_PURGEBEFORESPEAK) != 0) {
        m_worker->Purge();
    }
    if (text == nullptr) {
        return kSpOk;
    }
    int absMiddle = 0;
    const std::wstring plain = (flags & SPF_IS_XML) != 0 ? ReadMarkup(text, absMiddle) : text;
    SpeechWorker::Job job;
    job.stream = ++m_streams;
    job.request.identifier = m_identifier;
    job.request.text = SpeechWorker::Utf8(plain);
    job.request.rate = WordsPerMinute(m_rate);
    // Maps -10..10 onto 0..100, so an absMiddle of 3 gives 65 and a text without a tag gives 50.
    job.request.pitch = 50 + 5 * absMiddle;
    job.level = m_volume / 100.0;
    // Written before the job is queued, since the worker may report this stream before Speak
    // returns.
    if (streamNumber != nullptr) {
        *streamNumber = job.stream;
    }
    m_worker->Enqueue(job);
    // Waits for the whole queue, not just this text. While the voice is paused, the wait lasts
    // until another thread resumes or purges it.
    if ((flags & SPF_ASYNC) == 0) {
        m_worker->WaitIdle();
    }
    return kSpOk;
}

SpResult Sapi5Voice::Pause() {
    if (Injected(Call::Pause) != kSpOk) {
        return Injected(Call::Pause);
    }
    m_worker->Pause();
    return kSpOk;
}

SpResult Sapi5Voice::Resume() {
    if (Injected(Call::Resume) != kSpOk) {
        return Injected(Call::Resume);
    }
    m_worker->Resume();
    return kSpOk;
}

// Asking for 5 with 3 queued takes 3 and gives kSpFalse; a count of 0 gives kSpOk and may come
// with null `events`.
SpResult Sapi5Voice::GetEvents(unsigned long count, Sapi5Event *events, unsigned long *fetched) {
    if (events == nullptr && count > 0) {
        return kSpInvalidArg;
    }
    const unsigned long taken = m_events->Take(count, events);
    if (fetched != nullptr) {
        *fetched = taken;
    }
    return taken == count ? kSpOk : kSpFalse;
}

void Sapi5Voice::QueueEvent(const Sapi5Event &event) {
    m_events->Queue(event);
}

} // namespace platform
} // namespace qorv
