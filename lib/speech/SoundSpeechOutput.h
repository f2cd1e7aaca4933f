#pragma once
// The speech emulations' output: a sound of the engine's own, so that speech plays through the
// mixer, follows the master volume and the player's pause, resume and stop of all sounds, and
// reaches the capture.
#include <atomic>
#include <memory>

#include "platform/tts/SpeechOutput.h"
#include "scene/QorvObject.h"

namespace qorv {

class Sound;

class SoundSpeechOutput : public platform::SpeechOutput {
public:
    //! Makes the sound (it joins the list of sounds).
    explicit SoundSpeechOutput(const QorvObjectArgument &argument);
    ~SoundSpeechOutput() override;
    SoundSpeechOutput(const SoundSpeechOutput &) = delete;
    SoundSpeechOutput &operator=(const SoundSpeechOutput &) = delete;

    //! Loads the samples, sets the level, then starts: a muted text never reaches the mix.
    //! Played as no script command: nothing waits on speech.
    bool PlayPcm(platform::PcmBytes &&pcm, unsigned rate) override;
    bool Pause() override;
    bool Resume() override;
    bool Stop() override;
    bool IsPlaying() const override;
    int SignalLevel() const override;
    bool SetLevel(double level) override;

    Sound *GetSound() const { return m_sound.get(); }

private:
    std::unique_ptr<Sound> m_sound;
    std::atomic<double> m_level{1.0};
};

} // namespace qorv
