#pragma once
// The real output: one SDL2 audio device (PulseAudio, PipeWire, ALSA, or what SDL_AUDIODRIVER
// names) pulling 44100 Hz float stereo from the mixer in its callback. SDL2 itself is reached
// through the SDL module (SdlModule.h), loaded at the first Start.
#include <cstdint>

#include "platform/audio/AudioOutput.h"

namespace qorv {
namespace platform {

struct SdlModule;

class SdlOutput : public AudioOutput {
public:
    SdlOutput() = default;
    ~SdlOutput() override { Stop(); }
    SdlOutput(const SdlOutput &) = delete;
    SdlOutput &operator=(const SdlOutput &) = delete;

    //! Initialises SDL's audio (without its signal handlers) and opens the default device; false
    //! with SDL's error when either fails, leaving SDL's audio shut down again, or with the
    //! reason when the SDL module cannot be loaded.
    bool Start(std::shared_ptr<Mixer> mixer, std::string &error) override;
    void Stop() override;
    const char *Name() const override { return "sdl"; }
    unsigned Rate() const override { return m_rate; }

    //! The driver SDL chose ("pulseaudio", "alsa", "dummy", "disk" ...); empty before Start.
    const std::string &DriverName() const { return m_driver; }

private:
    static void Callback(void *self, std::uint8_t *stream, int bytes);

    std::shared_ptr<Mixer> m_mixer;
    const SdlModule *m_module = nullptr;
    std::uint32_t m_device = 0;
    bool m_initialised = false;
    unsigned m_rate = 44100;
    std::string m_driver;
};

} // namespace platform
} // namespace qorv
