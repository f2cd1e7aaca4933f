#include "platform/audio/SdlOutput.h"

#include <SDL.h>

#include "platform/audio/Mixer.h"

namespace qorv {
namespace platform {

bool SdlOutput::Start(std::shared_ptr<Mixer> mixer, std::string &error) {
    if (!mixer) {
        error = "no mixer";
        return false;
    }
    if (m_initialised) {
        error = "already started";
        return false;
    }
    // Without this SDL takes over SIGINT and SIGTERM, and Ctrl-C no longer ends a host.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    m_initialised = true;
    m_mixer = std::move(mixer);

    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlOutput::Callback;
    want.userdata = this;
    SDL_AudioSpec have;
    SDL_zero(have);
    // Only the rate may differ from what is asked; SDL converts anything else.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (m_device == 0) {
        error = SDL_GetError();
        m_mixer.reset();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_initialised = false;
        return false;
    }
    m_rate = static_cast<unsigned>(have.freq);
    m_mixer->SetOutputRate(m_rate);
    const char *driver = SDL_GetCurrentAudioDriver();
    m_driver = driver != nullptr ? driver : "";
    SDL_PauseAudioDevice(m_device, 0);
    return true;
}

void SdlOutput::Stop() {
    if (m_device != 0) {
        SDL_CloseAudioDevice(m_device); // waits for a running callback
        m_device = 0;
    }
    if (m_initialised) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_initialised = false;
    }
    m_mixer.reset();
}

void SdlOutput::Callback(void *self, std::uint8_t *stream, int bytes) {
    SdlOutput *output = static_cast<SdlOutput *>(self);
    output->m_mixer->Render(reinterpret_cast<float *>(stream),
                            static_cast<std::size_t>(bytes) / (2 * sizeof(float)));
}

} // namespace platform
} // namespace qorv
