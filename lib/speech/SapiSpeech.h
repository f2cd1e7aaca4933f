#pragma once
// What the SAPI 4 and SAPI 5 engines share: the voice source they speak from and the sound of
// their own that they play through.
#include <memory>

#include "speech/QorvSpeech.h"
#include "scene/QorvObject.h"

namespace qorv {

namespace platform {
class VoiceSource;
} // namespace platform

class SoundSpeechOutput;
class Sound;

class SapiSpeech : public QorvSpeech {
public:
    ~SapiSpeech() override;

    //! The sound that speech plays through (owned).
    Sound *GetSpeechSound() const;
    Sound *GetSpeakingSound() const override { return GetSpeechSound(); }

protected:
    //! Makes the sound with `argument`; `source` must outlive the engine. The engine starts in
    //! its own constructor, where its overrides answer.
    SapiSpeech(const QorvObjectArgument &argument, platform::VoiceSource &source);

    //! Sets the engine type, lists the voices and takes the defaults.
    void StartEngine(int type);
    //! Closes the voice and ends the engine, letting nothing out: for the engine's destructor.
    void EndEngine() noexcept;

    platform::VoiceSource &m_source;
    std::unique_ptr<SoundSpeechOutput> m_output;
};

} // namespace qorv
