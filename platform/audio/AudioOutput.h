#pragma once
// Where the mix goes: an output pulls frames from the mixer at its own pace.
#include <memory>
#include <string>

namespace qorv {
namespace platform {

class Mixer;

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    //! Sets the mixer's output rate and starts pulling from it. False with the reason in `error`
    //! when the output cannot start.
    virtual bool Start(std::shared_ptr<Mixer> mixer, std::string &error) = 0;
    //! Stops pulling; the mixer is not touched after this returns. Safe to call twice.
    virtual void Stop() = 0;
    //! A short name for the log ("sdl", "null", "manual").
    virtual const char *Name() const = 0;
    //! Frames per second of the output (valid after Start).
    virtual unsigned Rate() const = 0;
};

} // namespace platform
} // namespace qorv
