/*
 * Offers the voices of a VoiceSource through reference-counted speech objects and result codes.
 * The enumerator numbers the voices as modes, and selecting one makes a central object with its
 * own worker. Text sent to a central becomes a job carrying the attribute values of that moment;
 * the worker's callbacks travel back through Events to the registered sink. Attributes objects
 * share one set of values with their central. A process-wide table of forced results can make
 * chosen calls fail before they do any work.
 */
#include "platform/tts/Sapi4Central.h"

#include <algorithm>

namespace qorv {
namespace platform {

namespace {

// One slot for each kind of call, shared by all objects of the process. A value other than kSpOk
// is returned by that call until it is replaced or Sapi4ClearFailures runs.
std::atomic<SpResult> g_failures[static_cast<int>(Sapi4Call::Count)];

SpResult Injected(Sapi4Call call) {
    return g_failures[static_cast<int>(call)].load();
}

const int kLevelScale = 32768;

//! Attributes objects not yet released; they stay reachable here until they are.
std::mutex &OutstandingMutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<Sapi4Attributes *> &OutstandingList() {
    // Allocated and not deleted, so attributes released while the process exits still find their
    // list.
    static std::vector<Sapi4Attributes *> *list = new std::vector<Sapi4Attributes *>();
    return *list;
}

} // namespace

void Sapi4InjectFailure(Sapi4Call call, SpResult result) {
    g_failures[static_cast<int>(call)] = result;
}

void Sapi4ClearFailures() {
    for (std::atomic<SpResult> &failure : g_failures) {
        failure = kSpOk;
    }
}

// ---- attributes ----

Sapi4Attributes::Sapi4Attributes(std::shared_ptr<Values> values) : m_values(std::move(values)) {
    std::lock_guard<std::mutex> lock(OutstandingMutex());
    OutstandingList().push_back(this);
}

unsigned long Sapi4Attributes::AddRef() {
    return ++m_references;
}

unsigned long Sapi4Attributes::Release() {
    // Kept in a local because the object, and its counter with it, may be gone by the return.
    const unsigned long left = --m_references;
    if (left == 0) {
        {
            // The entry goes before the object does, so the list holds no dangling pointer. The
            // block ends the lock before the delete.
            std::lock_guard<std::mutex> lock(OutstandingMutex());
            std::vector<Sapi4Attributes *> &list = OutstandingList();
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
        }
        delete this;
    }
    return left;
}

int Sapi4Attributes::Outstanding() {
    std::lock_guard<std::mutex> lock(OutstandingMutex());
    return static_cast<int>(OutstandingList().size());
}

SpResult Sapi4Attributes::PitchGet(std::uint16_t *pitch) const {
    if (pitch == nullptr) {
        return kSpInvalidArg;
    }
    *pitch = m_values->pitch;
    return kSpOk;
}

SpResult Sapi4Attributes::PitchSet(std::uint16_t pitch) {
    if (Injected(Sapi4Call::PitchSet) != kSpOk) {
        return Injected(Sapi4Call::PitchSet);
    }
    // A value outside the range is moved to the nearer limit and still reported as kSpOk, so a
    // caller learns the value in use from PitchGet.
    m_values->pitch = std::min(Sapi4Ranges::kPitchMax, std::max(Sapi4Ranges::kPitchMin, pitch));
    return kSpOk;
}

SpResult Sapi4Attributes::SpeedGet(std::uint32_t *speed) const {
    if (speed == nullptr) {
        return kSpInvalidArg;
    }
    *speed = m_values->speed;
    return kSpOk;
}

SpResult Sapi4Attributes::SpeedSet(std::uint32_t speed) {
    if (Injected(Sapi4Call::SpeedSet) != kSpOk) {
        return Injected(Sapi4Call::SpeedSet);
    }
    // Clamped in the same silent way as the pitch.
    m_values->speed = std::min(Sapi4Ranges::kSpeedMax, std::max(Sapi4Ranges::kSpeedMin, speed));
    return kSpOk;
}

SpResult Sapi4Attributes::VolumeGet(std::uint32_t *volume) const {
    if (volume == nullptr) {
        return kSpInvalidArg;
    }
    *volume = m_values->volume;
    return kSpOk;
}

SpResult Sapi4Attributes::VolumeSet(std::uint32_t volume) {
    if (Injected(Sapi4Call::VolumeSet) != kSpOk) {
        return Injected(Sapi4Call::VolumeSet);
    }
    // Stored whole, without limits: all 32 bits are used, 16 for each of two channels, and
    // TextData splits them.
    m_values->volume = volume;
    return kSpOk;
}

// ---- central ----

//! The registered sink, told by the worker.
class Sapi4Central::Events : public SpeechWorker::Listener {
public:
    void Started(unsigned long) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_sink != nullptr) {
            m_sink->AudioStart(0);
        }
    }
    void Playing(unsigned long, int signalLevel) override {
        Sapi4Mouth mouth;
        // Scales 0 to 32768 onto 0 to 255: a level of 16384 gives 127. Negative levels count as 0
        // and larger ones stop at 255, since the cast would otherwise wrap.
        mouth.mouthHeight =
            static_cast<unsigned char>(std::min(255, std::max(0, signalLevel) * 255 / kLevelScale));
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_sink != nullptr) {
            m_sink->Visual(0, 0, 0, 0, &mouth);
        }
    }
    void Ended(unsigned long) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_sink != nullptr) {
            m_sink->AudioStop(0);
        }
    }
    SpResult Register(Sapi4NotifySink *sink, std::uint32_t *key) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A second sink is refused, not swapped in; the first must be unregistered before another
        // can take its place.
        if (m_sink != nullptr) {
            return kSpFail; // one sink a mode here
        }
        m_sink = sink;
        *key = ++m_keys;
        return kSpOk;
    }
    // Keys count up, so an old one does not match: after a first sink with key 1 has left, the
    // next gets key 2 and UnRegister(1) fails. Once this returns, the sink gets no further call
    // and may be destroyed. A sink must not call this from inside a notification, because the
    // mutex is already held there and is not recursive.
    SpResult UnRegister(std::uint32_t key) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_sink == nullptr || key != m_keys) {
            return kSpInvalidArg;
        }
        m_sink = nullptr;
        return kSpOk;
    }

private:
    std::mutex m_mutex; //!< held while the sink is told, so that UnRegister waits for it
    Sapi4NotifySink *m_sink = nullptr;
    std::uint32_t m_keys = 0;
};

Sapi4Central::Sapi4Central(VoiceSource &source, SpeechOutput *output, const Sapi4ModeInfo &mode)
    : m_source(source), m_identifier(mode.identifier),
      m_values(std::make_shared<Sapi4Attributes::Values>()) {
    // Must exist before the worker, which is given a reference to it.
    m_events = std::make_unique<Events>();
    m_worker = std::make_unique<SpeechWorker>(source, output, *m_events);
}

Sapi4Central::~Sapi4Central() {
    // The worker goes first, while the events it reports to still exist.
    m_worker.reset();
}

unsigned long Sapi4Central::AddRef() {
    return ++m_references;
}

unsigned long Sapi4Central::Release() {
    const unsigned long left = --m_references;
    if (left == 0) {
        delete this;
    }
    return left;
}

// Each call makes a new object over the same values: a pitch set through one is seen by the others
// and by the next TextData. The shared pointer keeps the values alive for attributes that outlast
// the central. The caller gives the object back with Release.
SpResult Sapi4Central::QueryAttributes(Sapi4Attributes **attributes) {
    if (attributes == nullptr) {
        return kSpInvalidArg;
    }
    *attributes = new Sapi4Attributes(m_values);
    return kSpOk;
}

SpResult Sapi4Central::Register(Sapi4NotifySink *sink, std::uint32_t *key) {
    if (sink == nullptr || key == nullptr) {
        return kSpInvalidArg;
    }
    return m_events->Register(sink, key);
}

SpResult Sapi4Central::UnRegister(std::uint32_t key) {
    return m_events->UnRegister(key);
}

SpResult Sapi4Central::TextData(const wchar_t *text, std::size_t size) {
    if (Injected(Sapi4Call::TextData) != kSpOk) {
        return Injected(Sapi4Call::TextData);
    }
    if (text == nullptr) {
        return kSpInvalidArg;
    }
    // The size is in bytes: with a wchar_t of 4 bytes, 20 bytes are 5 characters, and an
    // incomplete last one is dropped.
    std::wstring plain(text, size / sizeof(wchar_t));
    // Callers may count the terminating zero in the size; the text stops at the first zero, so
    // none reaches the synthesiser.
    const std::size_t end = plain.find(L'\0');
    if (end != std::wstring::npos) {
        plain.resize(end);
    }
    // Volume, speed and pitch are copied into the job, so later changes leave texts already queued
    // as they are. Each half of the volume is one channel: 0xFFFF0000 has one at full and one
    // silent, which gives a level of 0.5.
    const std::uint32_t volume = m_values->volume;
    SpeechWorker::Job job;
    job.stream = ++m_streams;
    job.request.identifier = m_identifier;
    job.request.text = SpeechWorker::Utf8(plain);
    job.request.rate = static_cast<int>(m_values->speed);
    job.request.pitch = m_values->pitch;
    // The sound has one level: the mean of the two channels.
    job.level = ((volume & 0xFFFFu) + (volume >> 16)) / 2.0 / 0xFFFF;
    m_worker->Enqueue(job);
    // Says that the text was handed over, not that it was spoken; its start and end are reported
    // to the sink.
    return kSpOk;
}

SpResult Sapi4Central::AudioPause() {
    if (Injected(Sapi4Call::AudioPause) != kSpOk) {
        return Injected(Sapi4Call::AudioPause);
    }
    m_worker->Pause();
    return kSpOk;
}

SpResult Sapi4Central::AudioResume() {
    if (Injected(Sapi4Call::AudioResume) != kSpOk) {
        return Injected(Sapi4Call::AudioResume);
    }
    m_worker->Resume();
    return kSpOk;
}

SpResult Sapi4Central::AudioReset() {
    if (Injected(Sapi4Call::AudioReset) != kSpOk) {
        return Injected(Sapi4Call::AudioReset);
    }
    // Concerns the worker alone: the registered sink and the attribute values stay.
    m_worker->Purge();
    return kSpOk;
}

// ---- enumerator ----

std::unique_ptr<Sapi4Enum> Sapi4Enum::Create(VoiceSource &source, SpResult *result) {
    SpResult failure = Injected(Sapi4Call::CreateEnum);
    // The source is not asked when a failure is forced, so that path works without any speech
    // library.
    if (failure == kSpOk && !source.Available()) {
        failure = kSpFail;
    }
    if (result != nullptr) {
        *result = failure;
    }
    if (failure != kSpOk) {
        return nullptr;
    }
    return std::unique_ptr<Sapi4Enum>(new Sapi4Enum(source));
}

Sapi4Enum::Sapi4Enum(VoiceSource &source) : m_source(source) {
    // Ids start at 1, so 0 selects nothing. The list is taken once here; voices that appear later
    // need a new enumerator.
    unsigned id = 0;
    for (const SynthVoice &voice : source.Voices()) {
        Sapi4ModeInfo mode;
        mode.modeId = ++id;
        mode.modeName = voice.name;
        mode.identifier = voice.identifier;
        m_modes.push_back(mode);
    }
}

SpResult Sapi4Enum::Next(Sapi4ModeInfo *mode) {
    if (mode == nullptr) {
        return kSpInvalidArg;
    }
    // At the end `mode` keeps its old content, and further calls give the same answer.
    if (m_next >= m_modes.size()) {
        return kSpFalse;
    }
    *mode = m_modes[m_next++];
    return kSpOk;
}

SpResult Sapi4Enum::Select(unsigned modeId, SpeechOutput *output, Sapi4Central **central) {
    if (central == nullptr) {
        return kSpInvalidArg;
    }
    *central = nullptr;
    // Looks for the id, not the position of Next, so a mode can be selected before or after it was
    // listed. An unknown id leaves the caller's pointer null; a match gives a new central that the
    // caller ends with Release.
    for (const Sapi4ModeInfo &mode : m_modes) {
        if (mode.modeId == modeId) {
            *central = new Sapi4Central(m_source, output, mode);
            return kSpOk;
        }
    }
    return kSpInvalidArg;
}

} // namespace platform
} // namespace qorv
