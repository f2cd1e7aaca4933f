/*
 * Holds the start and end sequences common to the SAPI engines, whose virtual calls need the
 * derived object alive; playback itself goes to the sound inside m_output.
 */
#include "speech/SapiSpeech.h"

#include "speech/SoundSpeechOutput.h"

namespace qorv {

SapiSpeech::SapiSpeech(const QorvObjectArgument &argument, platform::VoiceSource &source)
    : m_source(source), m_output(std::make_unique<SoundSpeechOutput>(argument)) {}

SapiSpeech::~SapiSpeech() = default;

Sound *SapiSpeech::GetSpeechSound() const {
    return m_output->GetSound();
}

void SapiSpeech::StartEngine(int type) {
    SetVoiceEngineType(type);
    MakeVoiceNameList();
    VariousInitialize();
}

void SapiSpeech::EndEngine() noexcept {
    try {
        // Closing comes before VariousTerminate(), so the voice is closed while its engine is
        // still up.
        CloseVoice();
        VariousTerminate();
    } catch (...) {
        // Nothing may leave a destructor.
    }
}

} // namespace qorv
