#pragma once
// The SAPI 4 speech engine: each text-to-speech mode is a voice; an opened voice is the mode's
// central object, its attributes (speed, pitch, volume) and a notify sink that keeps the
// speaking status and the mouth height. Here the modes are the emulation's over eSpeak NG,
// and they play through a sound of the engine's own.
#include <cstdint>
#include <memory>

#include "speech/SapiSpeech.h"
#include "platform/tts/Sapi4Central.h"
#include "scene/QorvObject.h"

namespace qorv {

class SoundSpeechOutput;
class Sound;

class QorvSAPI4 : public SapiSpeech {
public:
    //! The sink the central object tells: speaking status and mouth height of its engine.
    class QorvSAPI4Notify : public platform::Sapi4NotifySink {
    public:
        explicit QorvSAPI4Notify(QorvSAPI4 *engine) : m_engine(engine) {}
        ~QorvSAPI4Notify() override { m_engine = nullptr; }
        platform::SpResult AttribChanged(unsigned attribute) override;
        //! Speaking.
        platform::SpResult AudioStart(std::uint64_t timeStamp) override;
        //! Level 0, then not speaking.
        platform::SpResult AudioStop(std::uint64_t timeStamp) override;
        //! The level becomes the mouth height (0..255); no mouth changes nothing.
        platform::SpResult Visual(std::uint64_t timeStamp, char ansiPhoneme, wchar_t ipaPhoneme,
                                  unsigned hints, const platform::Sapi4Mouth *mouth) override;

    private:
        QorvSAPI4 *m_engine;
    };

    //! Engine type 3 over the process's eSpeak NG service; its sound is made with `argument`.
    explicit QorvSAPI4(const QorvObjectArgument &argument = QorvObjectArgument());
    //! The same over another voice source (which must outlive the engine).
    QorvSAPI4(const QorvObjectArgument &argument, platform::VoiceSource &source);
    ~QorvSAPI4() override;

    bool MakeVoiceNameList() override;
    bool VariousInitialize() override;
    bool VariousTerminate() override;
    bool OpenVoice() override;
    bool CloseVoice() override;
    //! Speed and pitch by the shared conversion; each volume channel on its own.
    bool PlayVoice(FLOAT32 speed, FLOAT32 pitch, FLOAT32 intonation, FLOAT32 volume) override;
    bool PauseVoice() override;
    bool ResumeVoice() override;
    bool StopVoice() override;

    //! Nothing to set up or end for all voices; true.
    static bool Initialize();
    static bool Terminate();

    //! Selects the chosen entry's mode and reads its ranges; true with both interfaces.
    bool SetVoiceFromTTS();
    //! Releases the attributes (only dropped for a "(Toshiba)" voice) and the central object.
    bool ReleaseTTS();
    bool ReleaseObjectFromList();

    //! From the sink's AudioStart while the samples play in the mix as the frames poll the
    //! sound; paused, the sink's status.
    bool GetStatusSpeaking() const override;
    //! The mouth height of the last visual event while the sound plays (or is paused), else 0.
    DOUBLE64 GetAudioLevel() const override;
    platform::Sapi4Central *GetCentral() const { return m_pITTSCentral; }
    platform::Sapi4Attributes *GetAttributes() const { return m_pITTSAttributes; }

private:
    std::unique_ptr<QorvSAPI4Notify> m_pNotify;
    platform::Sapi4Central *m_pITTSCentral = nullptr;
    platform::Sapi4Attributes *m_pITTSAttributes = nullptr;
    std::uint32_t m_dwRegKey = 0;
};

} // namespace qorv
