#pragma once
// English (and many other) speech from eSpeak NG's library, for the two speech emulations.
//
// eSpeak keeps one voice, one parameter set and some synthesis state (the pitch flutter's phase
// among others) per process, and that state carries over from one text to the next. So every
// synthesis loads the library afresh, initialises it (synchronous output, Debian's data),
// selects the voice, sets the values, synthesises and unloads it again, all under one process
// mutex: the samples of a text then never depend on what was spoken before, and they equal
// the espeak-ng command's. The library is never linked, only loaded while in use. The load that
// lists the voices has spoken nothing, so it is kept for the first synthesis (a short text's
// cost is mostly the load).
#include <memory>
#include <mutex>

#include "platform/tts/VoiceSource.h"

namespace qorv {
namespace platform {

class EspeakService : public VoiceSource {
public:
    //! The process's service, with Debian's data; made on first use, kept until exit.
    static EspeakService &Instance();

    //! A service reading the data in `dataPath` (empty: the library's own choice).
    explicit EspeakService(const std::string &dataPath = std::string());
    ~EspeakService() override;
    EspeakService(const EspeakService &) = delete;
    EspeakService &operator=(const EspeakService &) = delete;

    //! The first call loads the library once to list its voices; false when the library or
    //! its data cannot be loaded.
    bool Available() override;
    //! Every voice but the mbrola ones (they need data of their own and fail to select), then
    //! each voice that is not female once more with each of the female variants f1 to f5, named
    //! "English (Great Britain) female 2" and selected by "gmw/en+f2".
    std::vector<SynthVoice> Voices() override;
    unsigned SampleRate() override;
    //! Synthesises with end-of-text pause, UTF-8 and no markup: "<" is a character.
    bool Synthesize(const SynthRequest &request, PcmBytes &pcm,
                    const std::atomic<bool> *cancel) override;

    //! The one lock around every use of the library in the process.
    static std::mutex &ProcessMutex();

private:
    struct Fresh;
    void Probe();
    //! A new load of the library for this service: first the load another service keeps is
    //! dropped, or the library would not unload and its state would carry over (under
    //! ProcessMutex).
    std::unique_ptr<Fresh> NewLoad();

    std::string m_dataPath;
    //! The library as the probe left it: initialised, nothing spoken (under ProcessMutex; one
    //! service of the process at most keeps one).
    std::unique_ptr<Fresh> m_fresh;
    std::mutex m_probeMutex; //!< guards the three below
    bool m_probed = false;
    bool m_available = false;
    unsigned m_sampleRate = 0;
    std::vector<SynthVoice> m_voices;
};

} // namespace platform
} // namespace qorv
