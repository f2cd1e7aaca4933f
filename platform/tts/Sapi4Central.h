#pragma once
// The text-to-speech objects that the SAPI 4 speech engine drives, standing on a voice source
// (eSpeak NG) and a speech output (the engine's sound): an enumerator of modes (one a voice),
// the central object of a selected mode that speaks text data and pauses, resumes and resets
// its audio, its attributes object with the mode's speed, pitch and volume, and a notify sink
// told of the start and end of audio and, every 10 ms while it plays, of the mouth's height.
// Results are HRESULT values; the central and attributes objects are reference counted.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/tts/SpeechResult.h"
#include "platform/tts/SpeechWorker.h"

namespace qorv {
namespace platform {

//! One mode as the enumerator gives it.
struct Sapi4ModeInfo {
    unsigned modeId = 0;    //!< what selects it
    std::string modeName;   //!< the voice's name (UTF-8), "English (America)"
    std::string identifier; //!< the voice source's identifier
};

//! The mouth of a Visual notification; only the height is filled in.
struct Sapi4Mouth {
    unsigned char mouthHeight = 0; //!< 0..255
    unsigned char mouthWidth = 0;
    unsigned char mouthUpturn = 0;
    unsigned char jawOpen = 0;
    unsigned char teethUpperVisible = 0;
    unsigned char teethLowerVisible = 0;
    unsigned char tonguePosn = 0;
    unsigned char lipTension = 0;
};

//! Told on the speaking thread.
class Sapi4NotifySink {
public:
    virtual ~Sapi4NotifySink() = default;
    virtual SpResult AttribChanged(unsigned attribute) = 0;
    virtual SpResult AudioStart(std::uint64_t timeStamp) = 0;
    virtual SpResult AudioStop(std::uint64_t timeStamp) = 0;
    virtual SpResult Visual(std::uint64_t timeStamp, char ansiPhoneme, wchar_t ipaPhoneme,
                            unsigned hints, const Sapi4Mouth *mouth) = 0;
};

//! The ranges the attributes keep.
struct Sapi4Ranges {
    static constexpr std::uint32_t kSpeedMin = 80, kSpeedMax = 450, kSpeedDefault = 175;
    static constexpr std::uint16_t kPitchMin = 0, kPitchMax = 100, kPitchDefault = 50;
    static constexpr std::uint32_t kVolumeDefault = 0xFFFFFFFFu; //!< both channels 0xFFFF
};

//! The calls that a test can make fail.
enum class Sapi4Call {
    CreateEnum,
    PitchSet,
    SpeedSet,
    VolumeSet,
    TextData,
    AudioPause,
    AudioResume,
    AudioReset,
    Count
};

//! Makes every later `call` give `result` (kSpOk: works again).
void Sapi4InjectFailure(Sapi4Call call, SpResult result);
void Sapi4ClearFailures();

class Sapi4Central;

class Sapi4Attributes {
public:
    unsigned long AddRef();
    //! Deletes the object at the last release.
    unsigned long Release();
    SpResult PitchGet(std::uint16_t *pitch) const;
    //! Held within 0..100.
    SpResult PitchSet(std::uint16_t pitch);
    SpResult SpeedGet(std::uint32_t *speed) const;
    //! Held within 80..450 words a minute.
    SpResult SpeedSet(std::uint32_t speed);
    SpResult VolumeGet(std::uint32_t *volume) const;
    //! Left channel in the low word, right in the high one, 0..0xFFFF each.
    SpResult VolumeSet(std::uint32_t volume);

    //! Attributes objects made and not yet released, in the process.
    static int Outstanding();

    struct Values {
        std::atomic<std::uint32_t> speed{Sapi4Ranges::kSpeedDefault};
        std::atomic<std::uint16_t> pitch{Sapi4Ranges::kPitchDefault};
        std::atomic<std::uint32_t> volume{Sapi4Ranges::kVolumeDefault};
    };

private:
    friend class Sapi4Central;
    explicit Sapi4Attributes(std::shared_ptr<Values> values);
    ~Sapi4Attributes() = default;

    std::shared_ptr<Values> m_values;
    std::atomic<unsigned long> m_references{1};
};

class Sapi4Central {
public:
    unsigned long AddRef();
    //! Deletes the object at the last release: resets its audio and ends its thread.
    unsigned long Release();
    //! A new reference to the mode's attributes.
    SpResult QueryAttributes(Sapi4Attributes **attributes);
    SpResult Register(Sapi4NotifySink *sink, std::uint32_t *key);
    //! Once this returns, the sink is told nothing more.
    SpResult UnRegister(std::uint32_t key);
    //! Speaks `size` bytes of wide text (its terminating zero may be among them) as plain text.
    SpResult TextData(const wchar_t *text, std::size_t size);
    SpResult AudioPause();
    SpResult AudioResume();
    //! Stops the audio and drops queued text; the sink's AudioStop has come when it returns.
    SpResult AudioReset();

private:
    friend class Sapi4Enum;
    class Events;
    Sapi4Central(VoiceSource &source, SpeechOutput *output, const Sapi4ModeInfo &mode);
    ~Sapi4Central();

    [[maybe_unused]] VoiceSource &m_source;
    std::string m_identifier;
    std::shared_ptr<Sapi4Attributes::Values> m_values;
    std::atomic<unsigned long> m_references{1};
    unsigned long m_streams = 0;
    std::unique_ptr<Events> m_events;
    std::unique_ptr<SpeechWorker> m_worker;
};

class Sapi4Enum {
public:
    //! An enumerator over the source's voices; null with the result in `result` when the
    //! source cannot be used.
    static std::unique_ptr<Sapi4Enum> Create(VoiceSource &source, SpResult *result = nullptr);
    //! The next mode; kSpFalse after the last.
    SpResult Next(Sapi4ModeInfo *mode);
    //! A central object for the mode, speaking into `output` (not owned, may be null).
    SpResult Select(unsigned modeId, SpeechOutput *output, Sapi4Central **central);

private:
    explicit Sapi4Enum(VoiceSource &source);
    VoiceSource &m_source;
    std::vector<Sapi4ModeInfo> m_modes;
    std::size_t m_next = 0;
};

} // namespace platform
} // namespace qorv
