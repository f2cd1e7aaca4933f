#include "platform/tts/EspeakService.h"

#include <espeak-ng/speak_lib.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/MemoryPages.h"

// GCC says it builds with the address sanitizer by __SANITIZE_ADDRESS__, clang (before 17) only
// through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define QORV_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QORV_LEAK_CHECKED 1
#endif
#endif
#if defined(QORV_LEAK_CHECKED)
#include <sanitizer/lsan_interface.h>
#endif

namespace qorv {
namespace platform {

namespace {

const char kLibrary[] = "libespeak-ng.so.1";

//! eSpeak NG 1.51 does not free everything it allocates before it is unloaded: 96 bytes at
//! espeak_Initialize and 2584 at the first synthesis stay unreachable once espeak_Terminate and
//! dlclose have run (a program making only those calls shows the same). The leak checker of the
//! sanitizer and fuzz builds is told to look away from what the library allocates.
class LeakCheckPause {
public:
#if defined(QORV_LEAK_CHECKED)
    LeakCheckPause() {
        __lsan_disable();
    }
    ~LeakCheckPause() {
        __lsan_enable();
    }
#else
    LeakCheckPause() {}
    ~LeakCheckPause() {}
#endif
    LeakCheckPause(const LeakCheckPause &) = delete;
    LeakCheckPause &operator=(const LeakCheckPause &) = delete;
};

//! The breathing of some voices (the female variants f2, f3 and f5) is noise from the C
//! library's rand(), whose state the process keeps. For the time of one synthesis rand() runs
//! on a state of its own, seeded as a fresh process's is, so that the samples equal the
//! command's every time; the process's own sequence goes on afterwards where it stood.
class FreshRandom {
public:
    FreshRandom() : m_previous(initstate(1, m_state, sizeof m_state)) {}
    ~FreshRandom() {
        if (m_previous != nullptr) {
            setstate(m_previous);
        }
    }
    FreshRandom(const FreshRandom &) = delete;
    FreshRandom &operator=(const FreshRandom &) = delete;

private:
    char m_state[128]; // the size of the C library's own state
    char *m_previous;
};

//! The library loaded for one use, with the calls we make; unloaded (and so reset) on
//! destruction, after espeak_Terminate when it was initialised.
class Library {
public:
    Library() {
        m_handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (m_handle == nullptr) {
            return;
        }
        m_ok = Bind(Initialize, "espeak_Initialize") &&
               Bind(SetSynthCallback, "espeak_SetSynthCallback") &&
               Bind(ListVoices, "espeak_ListVoices") &&
               Bind(SetVoiceByName, "espeak_SetVoiceByName") &&
               Bind(SetParameter, "espeak_SetParameter") && Bind(Synth, "espeak_Synth") &&
               Bind(Synchronize, "espeak_Synchronize") && Bind(Terminate, "espeak_Terminate");
    }
    ~Library() {
        if (m_initialised) {
            Terminate();
        }
        if (m_handle != nullptr) {
            dlclose(m_handle);
        }
    }
    Library(const Library &) = delete;
    Library &operator=(const Library &) = delete;

    //! The sample rate, or 0 when the library or its data cannot be loaded.
    int Start(const std::string &dataPath) {
        if (!m_ok) {
            return 0;
        }
        // Without DONT_EXIT a missing data folder would end the process.
        const int rate =
            Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, dataPath.empty() ? nullptr : dataPath.c_str(),
                       espeakINITIALIZE_DONT_EXIT);
        m_initialised = true;
        return rate > 0 ? rate : 0;
    }

    decltype(&espeak_Initialize) Initialize = nullptr;
    decltype(&espeak_SetSynthCallback) SetSynthCallback = nullptr;
    decltype(&espeak_ListVoices) ListVoices = nullptr;
    decltype(&espeak_SetVoiceByName) SetVoiceByName = nullptr;
    decltype(&espeak_SetParameter) SetParameter = nullptr;
    decltype(&espeak_Synth) Synth = nullptr;
    decltype(&espeak_Synchronize) Synchronize = nullptr;
    decltype(&espeak_Terminate) Terminate = nullptr;

private:
    template <class F> bool Bind(F &function, const char *name) {
        function = reinterpret_cast<F>(dlsym(m_handle, name));
        return function != nullptr;
    }

    void *m_handle = nullptr;
    bool m_ok = false;
    bool m_initialised = false;
};

//! eSpeak NG's female variants, offered with each voice that is not female itself: "+f2" after
//! the voice's identifier selects the variant, " female 2" after its name tells it apart.
struct FemaleVariant {
    const char *identifier; //!< as the library lists it
    const char *suffix;     //!< after the voice's identifier
    const char *name;       //!< after the voice's name
};
const FemaleVariant kFemaleVariants[] = {
    {"!v/f1", "+f1", " female 1"}, {"!v/f2", "+f2", " female 2"}, {"!v/f3", "+f3", " female 3"},
    {"!v/f4", "+f4", " female 4"}, {"!v/f5", "+f5", " female 5"},
};

//! True when the library lists the variant; one it lacks would be ignored on selection, and a
//! voice named female would then speak as the male one.
bool HasVariant(const espeak_VOICE **variants, const char *identifier) {
    for (std::size_t i = 0; variants != nullptr && variants[i] != nullptr; ++i) {
        if (variants[i]->identifier != nullptr &&
            std::strcmp(variants[i]->identifier, identifier) == 0) {
            return true;
        }
    }
    return false;
}

// Room for the speech of a text, guessed from its length at the request's words a minute (about
// six bytes a word, a fifth more for pauses): one allocation for most texts, growth past it for
// the rest. Room not written is never touched.
std::size_t ExpectedBytes(const SynthRequest &request, int sampleRate) {
    const double words = static_cast<double>(request.text.size()) / 6.0 + 1.0;
    const double seconds = 1.2 * words * 60.0 / std::max(request.rate, 80) + 1.0;
    return static_cast<std::size_t>(seconds * sampleRate) * sizeof(std::int16_t);
}

//! The synthesis under way (one at a time: the process mutex is held).
struct Collector {
    PcmBytes *pcm = nullptr;
    const std::atomic<bool> *cancel = nullptr;
    bool cancelled = false;
    //! What the growth of the sound threw inside the library's callback, thrown again once the
    //! library has returned.
    std::exception_ptr failure;
    //! Maps the room about 24 s of speech ahead of the writing, so that a guess of the room
    //! that is too large maps little more than is written.
    PagesAhead ahead{1u << 20};
};
Collector *g_collector = nullptr;

int Collect(short *wave, int count, espeak_EVENT *) {
    Collector *c = g_collector;
    if (c == nullptr) {
        return 1;
    }
    if (c->cancel != nullptr && c->cancel->load()) {
        c->cancelled = true;
        return 1; // ends the synthesis
    }
    if (wave != nullptr && count > 0) {
        // No exception may cross the library's C frames: a growth that fails ends the synthesis
        // as a cancel does, and Synthesize throws it again.
        try {
            // Grown without zeroing, then copied as bytes (an element-wise insert would
            // construct each byte on its own).
            const std::size_t at = c->pcm->size();
            const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(short);
            c->ahead.Before(c->pcm->data(), at, at + bytes, c->pcm->capacity());
            c->pcm->resize(at + bytes);
            std::memcpy(c->pcm->data() + at, wave, bytes);
        } catch (...) {
            c->failure = std::current_exception();
            return 1;
        }
    }
    return 0;
}

} // namespace

struct EspeakService::Fresh {
    Library library;
    int sampleRate = 0;
};

EspeakService &EspeakService::Instance() {
    static EspeakService *service = new EspeakService(); // lives until exit, never destroyed
    return *service;
}

std::mutex &EspeakService::ProcessMutex() {
    static std::mutex mutex;
    return mutex;
}

EspeakService::EspeakService(const std::string &dataPath) : m_dataPath(dataPath) {}

namespace {
//! The service whose m_fresh holds a load of the library (under the process mutex).
EspeakService *g_keeper = nullptr;
} // namespace

EspeakService::~EspeakService() {
    std::lock_guard<std::mutex> lock(ProcessMutex());
    if (g_keeper == this) {
        g_keeper = nullptr;
    }
    m_fresh.reset();
}

std::unique_ptr<EspeakService::Fresh> EspeakService::NewLoad() {
    if (g_keeper != nullptr) {
        g_keeper->m_fresh.reset();
        g_keeper = nullptr;
    }
    std::unique_ptr<Fresh> fresh(new Fresh);
    fresh->sampleRate = fresh->library.Start(m_dataPath);
    return fresh;
}

void EspeakService::Probe() {
    std::lock_guard<std::mutex> probeLock(m_probeMutex);
    if (m_probed) {
        return;
    }
    m_probed = true;
    std::lock_guard<std::mutex> lock(ProcessMutex());
    LeakCheckPause pause;
    std::unique_ptr<Fresh> fresh = NewLoad();
    Library &library = fresh->library;
    const int rate = fresh->sampleRate;
    if (rate <= 0) {
        return;
    }
    const espeak_VOICE **voices = library.ListVoices(nullptr);
    std::vector<SynthVoice> male; // those that take a female variant
    for (std::size_t i = 0; voices != nullptr && voices[i] != nullptr; ++i) {
        const espeak_VOICE *v = voices[i];
        if (v->name == nullptr || v->identifier == nullptr ||
            std::strncmp(v->identifier, "mb/", 3) == 0) {
            continue;
        }
        SynthVoice voice;
        voice.name = v->name;
        voice.identifier = v->identifier;
        // The languages are a priority byte, a name and a zero, repeated.
        if (v->languages != nullptr && v->languages[0] != '\0') {
            voice.language = v->languages + 1;
        }
        m_voices.push_back(voice);
        // A variant on a variant is no language voice.
        if (v->gender != 2 && std::strncmp(v->identifier, "!v/", 3) != 0) {
            male.push_back(voice);
        }
    }
    // The female voices come after all others, so that the first voice of a language stays
    // the one it always was. (The list above lives in the library and is not read again: the
    // next call reuses it.)
    espeak_VOICE variantSpec;
    std::memset(&variantSpec, 0, sizeof variantSpec);
    variantSpec.languages = "variant";
    const espeak_VOICE **variants = library.ListVoices(&variantSpec);
    std::vector<const FemaleVariant *> present;
    for (const FemaleVariant &variant : kFemaleVariants) {
        if (HasVariant(variants, variant.identifier)) {
            present.push_back(&variant);
        }
    }
    for (const SynthVoice &voice : male) {
        for (const FemaleVariant *variant : present) {
            SynthVoice female = voice;
            female.name += variant->name;
            female.identifier += variant->suffix;
            m_voices.push_back(female);
        }
    }
    m_sampleRate = static_cast<unsigned>(rate);
    m_available = true;
    m_fresh = std::move(fresh);
    g_keeper = this;
}

bool EspeakService::Available() {
    Probe();
    std::lock_guard<std::mutex> lock(m_probeMutex);
    return m_available;
}

std::vector<SynthVoice> EspeakService::Voices() {
    Probe();
    std::lock_guard<std::mutex> lock(m_probeMutex);
    return m_voices;
}

unsigned EspeakService::SampleRate() {
    Probe();
    std::lock_guard<std::mutex> lock(m_probeMutex);
    return m_sampleRate;
}

bool EspeakService::Synthesize(const SynthRequest &request, PcmBytes &pcm,
                               const std::atomic<bool> *cancel) {
    pcm.clear();
    if (!Available() || request.identifier.empty()) {
        return false;
    }
    std::lock_guard<std::mutex> lock(ProcessMutex());
    LeakCheckPause pause;
    // The probe's load when it is still unspoken, else a new one; either goes at the end.
    std::unique_ptr<Fresh> fresh = std::move(m_fresh);
    if (fresh) {
        g_keeper = nullptr;
    } else {
        fresh = NewLoad();
    }
    Library &library = fresh->library;
    const int sampleRate = fresh->sampleRate;
    if (sampleRate <= 0) {
        return false;
    }
    FreshRandom random;
    Collector collector;
    collector.pcm = &pcm;
    ReserveInLargePages(pcm, ExpectedBytes(request, sampleRate));
    collector.cancel = cancel;
    g_collector = &collector;
    struct Unset {
        ~Unset() { g_collector = nullptr; }
    } unset;
    library.SetSynthCallback(&Collect);
    bool ok = library.SetVoiceByName(request.identifier.c_str()) == EE_OK &&
              library.SetParameter(espeakRATE, request.rate, 0) == EE_OK &&
              library.SetParameter(espeakPITCH, request.pitch, 0) == EE_OK &&
              library.SetParameter(espeakVOLUME, 100, 0) == EE_OK;
    if (ok) {
        ok = library.Synth(request.text.c_str(), request.text.size() + 1, 0, POS_CHARACTER, 0,
                           espeakCHARS_UTF8 | espeakENDPAUSE, nullptr, nullptr) == EE_OK &&
             library.Synchronize() == EE_OK;
    }
    g_collector = nullptr;
    if (collector.failure) {
        pcm.clear();
        std::rethrow_exception(collector.failure); // the talk is told and skipped
    }
    if (!ok || collector.cancelled) {
        pcm.clear();
        return false;
    }
    return true;
}

} // namespace platform
} // namespace qorv
