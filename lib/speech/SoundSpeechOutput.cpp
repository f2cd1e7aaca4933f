/*
 * Plays finished PCM through one owned Sound, reloading it for each utterance. The wanted level is
 * kept in m_level, apart from the sound, so it can be set before samples exist and is applied
 * again after each load.
 */
#include "speech/SoundSpeechOutput.h"

#include <mutex>
#include <utility>

#include "sound/Sound.h"

namespace qorv {

namespace {

// Zero or less switches the sound off, 0.5 passes as the ratio 0.5, and 1.7 is capped to 1.0.
ValueSoundLevel LinearLevel(double level) {
    ValueSoundLevel value;
    if (level <= 0.0) {
        value.kind = 1; // off
    } else {
        value.kind = 4; // amplitude ratio
        value.value = static_cast<FLOAT32>(level > 1.0 ? 1.0 : level);
    }
    return value;
}

} // namespace

SoundSpeechOutput::SoundSpeechOutput(const QorvObjectArgument &argument)
    : m_sound(std::make_unique<Sound>(argument)) {}

SoundSpeechOutput::~SoundSpeechOutput() {
    m_sound->Stop();
}

bool SoundSpeechOutput::PlayPcm(platform::PcmBytes &&pcm, unsigned rate) {
    if (pcm.empty() || rate == 0) {
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(Sound::Lock());
    // The destructor turns command updates on again on the failed Open() path too, and still under
    // the lock, as quiet is declared after it.
    struct Quiet {
        Sound &sound;
        explicit Quiet(Sound &s) : sound(s) { sound.SetSoundCommandUpdate(false); }
        ~Quiet() { sound.SetSoundCommandUpdate(true); }
    } quiet(*m_sound);
    // The sound's buffer takes the samples over.
    if (!m_sound->Open(std::move(pcm), rate, 16, 1)) {
        return false;
    }
    m_sound->Level(LinearLevel(m_level));
    return m_sound->Play(0.0f, 0.0f, 1, false);
}

bool SoundSpeechOutput::Pause() {
    return m_sound->Pause();
}

bool SoundSpeechOutput::Resume() {
    return m_sound->Resume();
}

bool SoundSpeechOutput::Stop() {
    return m_sound->Stop();
}

bool SoundSpeechOutput::IsPlaying() const {
    return m_sound->IsPlaying();
}

int SoundSpeechOutput::SignalLevel() const {
    return m_sound->GetSignalLevel();
}

bool SoundSpeechOutput::SetLevel(double level) {
    m_level = level;
    std::lock_guard<std::recursive_mutex> lock(Sound::Lock());
    // With nothing loaded the stored level is enough: PlayPcm() applies it after Open().
    if (!m_sound->IsDataLoaded()) {
        return true;
    }
    return m_sound->Level(LinearLevel(level));
}

} // namespace qorv
