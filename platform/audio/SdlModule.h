#pragma once
// SDL2 lives in a module of its own, libqorvsdl.so beside the engine, loaded when the first
// sound device opens: a program that never opens one (most tools) never maps SDL2 and the
// sound, display and bus libraries it stands on. SdlOutput drives one device through it.
#include <cstddef>
#include <cstdint>
#include <string>

namespace qorv {
namespace platform {

//! Called on SDL's audio thread to fill `bytes` bytes of float stereo.
using SdlPull = void (*)(void *context, std::uint8_t *stream, int bytes);

//! What the module hands over. A new field changes kSdlModuleVersion, so that an old module
//! beside a new engine is refused.
struct SdlModule {
    unsigned version;
    //! Initialises SDL's audio (without its signal handlers) and opens the default device for
    //! 44100 Hz float stereo pulled through `pull`, paused; its id with the rate and the driver
    //! it got, or 0 with SDL's error (SDL's audio shut down again).
    std::uint32_t (*open)(SdlPull pull, void *context, unsigned &rate, std::string &driver,
                          std::string &error);
    //! Starts pulling.
    void (*resume)(std::uint32_t device);
    //! Closes the device (waiting for a running pull) and shuts SDL's audio down.
    void (*close)(std::uint32_t device);
};

constexpr unsigned kSdlModuleVersion = 1;
//! The module's file name, looked up in the engine's folder.
constexpr const char kSdlModuleFile[] = "libqorvsdl.so";
//! The one symbol the module exports: extern "C" const void *QorvSdlModule(), its SdlModule.
constexpr const char kSdlModuleSymbol[] = "QorvSdlModule";

//! The module, loaded at the first call and kept for the life of the process; null with the
//! reason in `error` when it cannot be loaded (the same reason at every later call).
const SdlModule *LoadSdlModule(std::string &error);

} // namespace platform
} // namespace qorv
