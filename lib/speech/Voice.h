#pragma once
// A character's voice: one speech engine of each kind (SAPI 4, SAPI 5, Open JTalk), the one a
// voice type chooses, a sound for recorded talk files (also the Japanese engine's output), the
// speaking and talk-file statuses and the smoothed mouth level that drives lip sync.
//
// Every operation runs on the script thread and takes no lock; what the engines' threads write
// and the voice reads (statuses, audio levels) is atomic in the engines.
#include "speech/QorvOpenJTalk.h"
#include "speech/QorvSAPI4.h"
#include "speech/QorvSAPI5.h"
#include "speech/VoiceRequest.h"
#include "foundation/Log.h"
#include "foundation/QorvBase.h"
#include "foundation/QorvTypes.h"
#include "foundation/VoiceType.h"
#include "scene/QorvObject.h"
#include "scene/SceneTargets.h"

namespace qorv {

class ConfigData;
class Sound;

namespace platform {
class VoiceSource;
}

class Voice : public QorvBase, public CaptionVoice {
public:
    //! COM for the calling thread, then the three engines' statics; always true.
    static bool InitVoice();
    //! The engines' statics, then the thread's COM use; always true.
    static bool EndVoice();

    //! The three engines, the talk-file sound (made with `argument`) and the language's default
    //! voice.
    explicit Voice(const QorvObjectArgument &argument);
    //! The same with the two SAPI engines over other voice sources (null: the process's
    //! synthesiser); the sources must outlive the voice.
    Voice(const QorvObjectArgument &argument, platform::VoiceSource *sapi4Source,
          platform::VoiceSource *sapi5Source);
    //! Stops, takes the talk-file sound from the Japanese engine and deletes it; the engines
    //! go after it.
    ~Voice() override;
    Voice(const Voice &) = delete;
    Voice &operator=(const Voice &) = delete;

    //! The adjustments of a voice whose caller and voice type give none.
    static constexpr FLOAT32 kAdjustLevel = VoiceTypeInfo::kDefaultAdjustLevel;
    static constexpr FLOAT32 kAdjustLowPass = VoiceTypeInfo::kDefaultAdjustLpf;

    //! Chooses the engine and voice of a voice type (a configured type or an engine's voice
    //! name), falling back to the language's default voice, and stores the adjustments (the
    //! configured ones for those the request leaves out). True when a voice was set.
    virtual bool SetVoice(const VoiceRequest &request);
    //! Speaks through the selected engine; false before any voice was set. A playing talk
    //! file goes on unless the Japanese engine takes the shared sound.
    virtual bool Speak(const CHAR8 *text, FLOAT32 speed, FLOAT32 pitch, FLOAT32 intonation,
                       FLOAT32 volume);
    //! Plays a recorded talk file once (stopping an earlier one); false (message 63 logged)
    //! when it cannot play.
    virtual bool Speakfile(const CHAR8 *filename);
    //! While a talk file is set these act on it, else on the selected engine (on the talk-file
    //! sound before any voice was set).
    virtual bool PauseVoice();
    virtual bool ResumeVoice();
    virtual bool StopVoice();

    //! Once a frame: the speaking status from the talk file or the selected engine; the
    //! talk-file status ends once its sound no longer plays. Allocates and logs nothing.
    virtual void Polling();
    //! Polls; whether the voice speaks or plays a talk file.
    bool GetStatus() override;
    //! Whether the selected engine is still making the speech it was given (a talk file is
    //! heard at once).
    bool IsPreparing() override;
    //! Polls; whether synthesised speech runs (false while a talk file is set).
    virtual bool GetStatusSpeak();
    //! Polls; whether a talk file plays.
    virtual bool GetStatusSpeakfile();
    //! Seconds of synthesised speech still to be heard, known once the engine has made it and
    //! it plays; 0 before, after, and while a talk file is set.
    virtual DOUBLE64 GetSpeechSecondsLeft();
    //! Once a frame: the mouth level, the raw level of the talk file or engine (gated at 0.05,
    //! times the level adjustment) through a one-pole low-pass filter. Allocates and logs
    //! nothing.
    virtual FLOAT32 GetLevelVoice();

    int GetSelectedVoiceEngineType() const { return m_SelectedVoiceEngineType; }
    void SetSelectedVoiceEngineType(int type) { m_SelectedVoiceEngineType = type; }
    bool GetStatusSpeaking() const { return m_StatusSpeaking; }
    void SetStatusSpeaking(bool status) { m_StatusSpeaking = status; }
    bool GetStatusUseSoundFile() const { return m_StatusUseSoundFile; }
    void SetStatusUseSoundFile(bool status) { m_StatusUseSoundFile = status; }

    FLOAT32 GetAdjustLevel() const { return m_AdjustLevel; }
    FLOAT32 GetAdjustLPF() const { return m_AdjustLPF; }
    E_LANGUAGE_SETTING GetLanguage() const { return m_Language; }
    //! The talk-file sound (owned), also the Japanese engine's output.
    Sound *GetTalkFileSound() const { return m_pSound; }
    //! The engine of a kind (3, 4 or 7) the voice speaks through, else null.
    QorvSpeech *GetEngine(int engineType) const;

    //! Makes the voice drive other engines in place of its own three (each may be null to keep
    //! its own); their engine types are what selection and the level scale go by.
    void ReplaceEnginesForTesting(QorvSpeech *sapi4, QorvSpeech *sapi5, QorvSpeech *openJTalk);

private:
    //! What the selected engine type stands for.
    enum EngineClass { kEngineSpeaks, kEngineSilent, kEngineNone };
    EngineClass ClassOf(int engineType) const;

    void AllocateSoundClass(Sound *pSound);
    bool PlaySoundWithFile(const CHAR8 *filename);
    bool PauseSound();
    bool ResumeSound();
    bool StopSound();
    bool GetStatusSound() const;
    int GetLevelSound() const;
    void SetLogInfomation(const WCS16 *voiceType, const WCS16 *engineName, const WCS16 *voiceName,
                          bool found) const;

    Sound *m_pSound = nullptr;
    ConfigData *m_pConfigData = nullptr;
    E_LANGUAGE_SETTING m_Language = E_LANGUAGE_JAPANESE;
    bool m_StatusSpeaking = false;
    bool m_StatusUseSoundFile = false;
    FLOAT32 m_LevelVoice = 0.0f;
    FLOAT32 m_AdjustLevel = 1.0f;
    FLOAT32 m_AdjustLPF = 0.75f;
    int m_SelectedVoiceEngineType = E_VOICE_ENGINE_NONE;
    QorvSAPI4 m_SAPI4;
    QorvSAPI5 m_SAPI5;
    QorvOpenJTalk m_OpenJTalk;
    //! The engines spoken to: the three above unless a test put others in their place.
    QorvSpeech *m_pSAPI4 = &m_SAPI4;
    QorvSpeech *m_pSAPI5 = &m_SAPI5;
    QorvSpeech *m_pOpenJTalk = &m_OpenJTalk;
};

} // namespace qorv
