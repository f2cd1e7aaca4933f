#pragma once
// The SAPI 5 speech engine: each installed voice token is a voice, spoken asynchronously by one
// voice object that reports the start, the audio level and the end of speech by events. Here
// the voice object is the emulation over eSpeak NG, and it plays through a sound of the
// engine's own.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "speech/SapiSpeech.h"
#include "scene/QorvObject.h"

namespace qorv {

namespace platform {
class Sapi5Voice;
struct Sapi5Token;
class VoiceSource;
} // namespace platform

class SoundSpeechOutput;
class Sound;

class QorvSAPI5 : public SapiSpeech {
public:
    //! Engine type 4 over the process's eSpeak NG service; its sound is made with `argument`.
    explicit QorvSAPI5(const QorvObjectArgument &argument = QorvObjectArgument());
    //! The same over another voice source (which must outlive the engine).
    QorvSAPI5(const QorvObjectArgument &argument, platform::VoiceSource &source);
    //! Closes the voice, releases the tokens and deletes the sound.
    ~QorvSAPI5() override;

    //! One entry per token: its description as name; its second name when it has one, else the
    //! description again; rate and volume as the voice reports them.
    bool MakeVoiceNameList() override;
    //! The default voice: the first entry, then "Microsoft Sam", then "Microsoft Anna -
    //! English (United States)" when listed; true.
    bool VariousInitialize() override;
    bool VariousTerminate() override;
    bool OpenVoice() override;
    bool CloseVoice() override;
    //! Volume and rate through the voice; pitch as a leading tag; the text escaped, so that
    //! nothing the script says is read as markup.
    bool PlayVoice(FLOAT32 speed, FLOAT32 pitch, FLOAT32 intonation, FLOAT32 volume) override;
    bool PauseVoice() override;
    bool ResumeVoice() override;
    bool StopVoice() override;

    //! Nothing to set up or end for all voices; true.
    static bool Initialize();
    static bool Terminate();

    //! Releases the list entries' tokens; true.
    bool ReleaseObjectFromList();
    //! The voice object's callback; `lParam` is the engine. Takes every queued event.
    static void NotifyCallback(std::uintptr_t wParam, std::intptr_t lParam);

    //! While a text is being made, and then while its samples play in the mix as the frames
    //! poll the sound; paused, the engine's status. Not the voice's end event: that comes on
    //! the voice's thread in wall time, apart from the sound clock.
    bool GetStatusSpeaking() const override;
    bool GetStatusPreparing() override;
    //! 0 to 100: the loudness of the speech sound where the mix plays it now (not the voice's
    //! level events, which come in wall time).
    DOUBLE64 GetAudioLevel() const override;

    //! The voice object while a voice is open, else null.
    platform::Sapi5Voice *GetVoiceObject() const { return m_cpVoice.get(); }
    //! `& < > ' "` as the five entities.
    static WSTRING EscapeXml(const WSTRING &text);

private:
    std::vector<std::unique_ptr<platform::Sapi5Token>> m_tokens; //!< the entries' first objects
    std::unique_ptr<platform::Sapi5Voice> m_cpVoice;
    platform::Sapi5Token *m_cpVoiceToken = nullptr;
    //! The voice whose events the callback takes; cleared before the voice goes.
    std::atomic<platform::Sapi5Voice *> m_eventVoice{nullptr};
};

} // namespace qorv
