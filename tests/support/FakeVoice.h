#pragma once
// A voice for tests and tools: it speaks nothing, records what it was asked, and reports the
// status and mouth level a test sets, or, in clock mode, the ones a real utterance of that
// length would give on the engine clock. Header only: every test program and tool that swaps a
// character's voice takes it without another library.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "speech/Voice.h"
#include "character/Character.h"
#include "platform/Clock.h"

namespace qorvtest {

class FakeVoice : public qorv::Voice {
public:
    //! One Speak or Speakfile call: `file` is false for a text.
    struct Utterance {
        bool file = false;
        std::string text; //!< the text, or the file name
        float speed = 0.0f, pitch = 0.0f, intonation = 0.0f, volume = 0.0f;
    };

    FakeVoice();
    explicit FakeVoice(const qorv::QorvObjectArgument &argument);
    ~FakeVoice() override;

    //! Clock mode: a text lasts `msPerCodePoint` times its Shift-JIS characters, a talk file
    //! 2 s; while one lasts the level is 1 for 100 ms, then 0 for 100 ms, and so on. 0 turns
    //! clock mode off (status and level are then what the setters say).
    void SetClockMode(std::uint32_t msPerCodePoint);
    //! Manual mode: what the status getters and the level report.
    void SetStatusSpeak(bool speaking) { speaking_ = speaking; }
    void SetStatusSpeakfile(bool playing) { playing_ = playing; }
    void SetLevel(float level) { level_ = level; }

    //! Characters of a Shift-JIS text: a lead byte and its trail byte count once.
    static std::uint32_t CodePoints(const char *text);

    //! Makes every character constructed from now on get a FakeVoice in clock mode
    //! (0: the engine's own voice again), whose speech's length is known `makingMs` after its
    //! start, as an engine knows it once it has made the speech.
    static void InstallForCharacters(std::uint32_t msPerCodePoint, std::uint32_t makingMs = 0);

    //! Records "type level lowpass", "-" for an adjustment not given.
    bool SetVoice(const qorv::VoiceRequest &request) override;
    bool Speak(const qorv::CHAR8 *text, float speed, float pitch, float intonation,
               float volume) override;
    bool Speakfile(const qorv::CHAR8 *filename) override;
    bool PauseVoice() override;
    bool ResumeVoice() override;
    bool StopVoice() override;
    void Polling() override;
    bool GetStatus() override;
    bool GetStatusSpeak() override;
    bool GetStatusSpeakfile() override;
    //! Clock mode: what the utterance has left, once its length is known; else 0.
    double GetSpeechSecondsLeft() override;
    float GetLevelVoice() override;

    std::vector<Utterance> utterances;
    std::vector<std::string> setVoiceCalls;
    int polls = 0;
    int pauses = 0;
    int resumes = 0;
    int stops = 0;
    //! Raised by the destructor; points at the tests' own counter when they want to see it.
    int *deleted = &deletedHere_;

private:
    //! Clock mode: ends an utterance whose time is up.
    void Advance();
    //! Milliseconds the current utterance has run (pauses left out).
    std::uint64_t Elapsed() const;

    static qorv::Voice *MakeClockVoice(const qorv::QorvObjectArgument &argument) {
        FakeVoice *voice = new FakeVoice(argument);
        voice->SetClockMode(InstalledMs());
        voice->makingMs_ = InstalledMakingMs();
        return voice;
    }
    static std::uint32_t &InstalledMs() {
        static std::uint32_t ms = 0;
        return ms;
    }
    static std::uint32_t &InstalledMakingMs() {
        static std::uint32_t ms = 0;
        return ms;
    }
    static std::uint64_t Now() { return qorv::platform::Clock::NowMilliseconds(); }

    static const std::uint64_t kTalkFileMs = 2000;
    static const std::uint64_t kLevelHalfPeriodMs = 100;

    std::uint32_t msPerCodePoint_ = 0;
    std::uint32_t makingMs_ = 0; //!< clock mode: how long a speech's length is not known
    bool speaking_ = false;
    bool playing_ = false;
    float level_ = 0.0f;
    bool paused_ = false;
    std::uint64_t start_ = 0; //!< clock at the start, moved on by pauses
    std::uint64_t pausedAt_ = 0;
    std::uint64_t duration_ = 0; //!< of the current utterance
    int deletedHere_ = 0;
};

inline FakeVoice::FakeVoice() : FakeVoice(qorv::QorvObjectArgument()) {}

inline FakeVoice::FakeVoice(const qorv::QorvObjectArgument &argument) : qorv::Voice(argument) {}

inline FakeVoice::~FakeVoice() {
    ++*deleted;
}

inline void FakeVoice::SetClockMode(std::uint32_t msPerCodePoint) {
    msPerCodePoint_ = msPerCodePoint;
    speaking_ = playing_ = paused_ = false;
    level_ = 0.0f;
}

inline std::uint32_t FakeVoice::CodePoints(const char *text) {
    std::uint32_t count = 0;
    if (!text)
        return 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        const bool lead = (*p >= 0x81 && *p <= 0x9F) || (*p >= 0xE0 && *p <= 0xFC);
        if (lead && p[1] != 0)
            ++p;
        ++count;
    }
    return count;
}

inline void FakeVoice::InstallForCharacters(std::uint32_t msPerCodePoint, std::uint32_t makingMs) {
    InstalledMs() = msPerCodePoint;
    InstalledMakingMs() = makingMs;
    qorv::Character::SetVoiceFactory(msPerCodePoint ? &MakeClockVoice : nullptr);
}

inline bool FakeVoice::SetVoice(const qorv::VoiceRequest &request) {
    const auto text = [](const std::optional<float> &value) {
        return value ? std::to_string(*value) : std::string("-");
    };
    setVoiceCalls.push_back(std::string(request.voiceType ? request.voiceType : "<null>") + " " +
                            text(request.adjustLevel) + " " + text(request.adjustLowPass));
    return true;
}

inline bool FakeVoice::Speak(const qorv::CHAR8 *text, float speed, float pitch, float intonation,
                             float volume) {
    Utterance u;
    u.text = text ? text : "";
    u.speed = speed;
    u.pitch = pitch;
    u.intonation = intonation;
    u.volume = volume;
    utterances.push_back(u);
    if (msPerCodePoint_) {
        speaking_ = true;
        playing_ = paused_ = false;
        start_ = Now();
        duration_ = static_cast<std::uint64_t>(msPerCodePoint_) * CodePoints(text);
    }
    return true;
}

inline bool FakeVoice::Speakfile(const qorv::CHAR8 *filename) {
    Utterance u;
    u.file = true;
    u.text = filename ? filename : "";
    utterances.push_back(u);
    if (msPerCodePoint_) {
        playing_ = true;
        speaking_ = paused_ = false;
        start_ = Now();
        duration_ = kTalkFileMs;
    }
    return true;
}

inline bool FakeVoice::PauseVoice() {
    if (msPerCodePoint_ && !paused_) {
        paused_ = true;
        pausedAt_ = Now();
    }
    return ++pauses > 0;
}

inline bool FakeVoice::ResumeVoice() {
    if (msPerCodePoint_ && paused_) {
        paused_ = false;
        start_ += Now() - pausedAt_;
    }
    return ++resumes > 0;
}

inline bool FakeVoice::StopVoice() {
    if (msPerCodePoint_)
        speaking_ = playing_ = paused_ = false;
    return ++stops > 0;
}

inline std::uint64_t FakeVoice::Elapsed() const {
    const std::uint64_t now = paused_ ? pausedAt_ : Now();
    return now > start_ ? now - start_ : 0;
}

inline void FakeVoice::Advance() {
    if (msPerCodePoint_ && (speaking_ || playing_) && Elapsed() >= duration_)
        speaking_ = playing_ = paused_ = false;
}

inline void FakeVoice::Polling() {
    ++polls;
    Advance();
}

inline bool FakeVoice::GetStatus() {
    Polling();
    return speaking_ || playing_;
}

inline bool FakeVoice::GetStatusSpeak() {
    Polling();
    return speaking_;
}

inline bool FakeVoice::GetStatusSpeakfile() {
    Polling();
    return playing_;
}

inline double FakeVoice::GetSpeechSecondsLeft() {
    Advance();
    const std::uint64_t elapsed = Elapsed();
    if (!msPerCodePoint_ || !speaking_ || elapsed < makingMs_)
        return 0.0;
    return elapsed < duration_ ? static_cast<double>(duration_ - elapsed) / 1000.0 : 0.0;
}

inline float FakeVoice::GetLevelVoice() {
    if (!msPerCodePoint_)
        return level_;
    Advance();
    if (!(speaking_ || playing_) || paused_)
        return 0.0f;
    return (Elapsed() / kLevelHalfPeriodMs) % 2 == 0 ? 1.0f : 0.0f;
}

} // namespace qorvtest
