// The SDL module's one export: a device of SDL's audio pulling from the engine's mixer.
#include <SDL.h>

#include "platform/audio/SdlModule.h"

namespace {

using namespace qorv::platform;

// SDL keeps a block a thread for its error text and the like, and frees it only for threads it
// made itself: every engine thread that called it would leave one behind when it ends (a player
// remade on a thread of its own, each time). Each entry gives the calling thread's block back
// when it returns, after the error text was copied.
struct ThreadBlockRelease {
    ~ThreadBlockRelease() { SDL_TLSCleanup(); }
};

std::uint32_t Open(SdlPull pull, void *context, unsigned &rate, std::string &driver,
                   std::string &error) {
    const ThreadBlockRelease release;
    // Without this SDL takes over SIGINT and SIGTERM, and Ctrl-C no longer ends a host.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return 0;
    }
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = 44100;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = pull;
    want.userdata = context;
    SDL_AudioSpec have;
    SDL_zero(have);
    // Only the rate may differ from what is asked; SDL converts anything else.
    const SDL_AudioDeviceID device =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    rate = static_cast<unsigned>(have.freq);
    const char *name = SDL_GetCurrentAudioDriver();
    driver = name != nullptr ? name : "";
    return device;
}

void Resume(std::uint32_t device) {
    const ThreadBlockRelease release;
    SDL_PauseAudioDevice(device, 0);
}

void Close(std::uint32_t device) {
    const ThreadBlockRelease release;
    SDL_CloseAudioDevice(device); // waits for a running callback
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

const SdlModule kModule = {kSdlModuleVersion, &Open, &Resume, &Close};

} // namespace

// Untyped, as the engine calls every module's export.
extern "C" __attribute__((visibility("default"))) const void *QorvSdlModule() {
    return &kModule;
}
