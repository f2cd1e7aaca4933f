#pragma once
// The voice object that the SAPI 5 speech engine drives, with its voice tokens, standing on a
// voice source (eSpeak NG) and a speech output (the engine's sound). Its calls, values and
// events are those the engine expects of the original: results as HRESULT values, rate -10..10,
// volume 0..100, pitch as a leading markup tag, asynchronous speech reported through a queue of
// events and a notify callback on the voice's own thread.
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

//! Speak flags.
enum : unsigned long {
    SPF_DEFAULT = 0,
    SPF_ASYNC = 1,
    SPF_PURGEBEFORESPEAK = 2,
    SPF_IS_XML = 8,
};

//! Event ids (those the engine reads, and the bounds of its interest).
enum SPEVENTENUM : int {
    SPEI_START_INPUT_STREAM = 1,
    SPEI_END_INPUT_STREAM = 2,
    SPEI_VISEME = 8,
    SPEI_TTS_AUDIO_LEVEL = 9,
    SPEI_TTS_PRIVATE = 15,
};

//! Voice priorities.
enum : int { SPVPRI_NORMAL = 0, SPVPRI_ALERT = 1, SPVPRI_OVER = 2 };

//! One queued event.
struct Sapi5Event {
    int eventId = 0;
    unsigned long streamNumber = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0; //!< the audio level (0..100) of SPEI_TTS_AUDIO_LEVEL
};

//! One installed voice.
struct Sapi5Token {
    std::string description; //!< "eSpeak NG " and the voice's name (UTF-8)
    std::string secondName;  //!< another name it is found by; empty for none
    std::string identifier;  //!< the voice source's identifier
};

class Sapi5Voice {
public:
    typedef void (*NotifyCallback)(std::uintptr_t wParam, std::intptr_t lParam);

    //! The calls that a test can make fail.
    enum class Call {
        Create,
        SetVoice,
        SetInterest,
        SetNotifyCallback,
        SetPriority,
        SetAlertBoundary,
        SetOutput,
        SetVolume,
        SetRate,
        Speak,
        Pause,
        Resume,
        Count
    };

    //! Every voice of the source, in its order, as tokens.
    static std::vector<std::unique_ptr<Sapi5Token>> EnumTokens(VoiceSource &source);
    //! The description of a token ("eSpeak NG " + the name with "_" as " ").
    static std::string Description(const SynthVoice &voice);
    //! True when `name` is the token's description or its second name.
    static bool Matches(const Sapi5Token &token, const std::string &name);

    //! A voice speaking through `source` into `output` (not owned, may be null); null with the
    //! result in `result` when it cannot be made.
    static std::unique_ptr<Sapi5Voice> Create(VoiceSource &source, SpeechOutput *output,
                                              SpResult *result = nullptr);
    //! Purges and ends the voice's thread.
    ~Sapi5Voice();
    Sapi5Voice(const Sapi5Voice &) = delete;
    Sapi5Voice &operator=(const Sapi5Voice &) = delete;

    //! Selects the voice of a token (which must outlive its use); kSpInvalidArg for null.
    SpResult SetVoice(const Sapi5Token *token);
    SpResult GetRate(long *rate) const;
    SpResult GetVolume(unsigned short *volume) const;
    //! -10..10; kSpInvalidArg outside.
    SpResult SetRate(long rate);
    //! 0..100; kSpInvalidArg above.
    SpResult SetVolume(unsigned short volume);
    //! Which events are queued (bit n for event id n).
    SpResult SetInterest(std::uint64_t eventInterest, std::uint64_t queuedInterest);
    SpResult SetNotifyCallbackFunction(NotifyCallback callback, std::uintptr_t wParam,
                                       std::intptr_t lParam);
    SpResult SetPriority(int priority);
    SpResult SetAlertBoundary(int eventId);
    //! Only the default output (null) exists: the voice's speech output.
    SpResult SetOutput(void *output, bool allowFormatChanges);
    //! Speaks `text` (null only to purge): with SPF_PURGEBEFORESPEAK first drops and stops
    //! everything queued or speaking; with SPF_IS_XML reads a leading pitch tag and the five
    //! entities, nothing else; without SPF_ASYNC waits for the end. The stream number is the
    //! number of this text among those the voice was given.
    SpResult Speak(const wchar_t *text, unsigned long flags, unsigned long *streamNumber);
    SpResult Pause();
    SpResult Resume();
    //! Takes up to `count` queued events, oldest first; kSpFalse when fewer were there.
    SpResult GetEvents(unsigned long count, Sapi5Event *events, unsigned long *fetched);

    //! Queues an event as the voice's thread does, and notifies.
    void QueueEvent(const Sapi5Event &event);

    long Priority() const { return m_priority; }
    int AlertBoundary() const { return m_alertBoundary; }
    std::uint64_t Interest() const { return m_interest; }
    //! Waits until everything given has been spoken (or purged).
    void WaitUntilDone() { m_worker->WaitIdle(); }
    //! A text given has not yet begun to play nor ended.
    bool Preparing() const { return m_worker->Preparing(); }

    //! Makes every later `call` of every voice give `result` (kSpOk: works again).
    static void InjectFailure(Call call, SpResult result);
    static void ClearFailures();

    //! Rate -10..10 as words a minute: 175 x 3^(rate/10), held within 80..450.
    static int WordsPerMinute(long rate);
    //! Splits SPF_IS_XML text into the pitch of its leading tag (0 when none) and the plain
    //! text with the entities replaced.
    static std::wstring ReadMarkup(const std::wstring &text, int &absMiddle);

private:
    class Events;

    Sapi5Voice(VoiceSource &source, SpeechOutput *output);
    static SpResult Injected(Call call);

    [[maybe_unused]] VoiceSource &m_source;
    [[maybe_unused]] SpeechOutput *m_output;
    std::string m_identifier;
    std::atomic<long> m_rate{0};
    std::atomic<unsigned short> m_volume{100};
    std::atomic<std::uint64_t> m_interest{0};
    std::atomic<long> m_priority{SPVPRI_NORMAL};
    std::atomic<int> m_alertBoundary{0};
    unsigned long m_streams = 0;
    std::unique_ptr<Events> m_events;
    std::unique_ptr<SpeechWorker> m_worker;
};

} // namespace platform
} // namespace qorv
