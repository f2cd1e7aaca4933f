#pragma once
// A look at the machine, without opening a device or loading the SDL module, for whether SDL's
// default output can find anywhere for sound to go: a sound card's playback device, a sound
// server's socket, a driver named in SDL_AUDIODRIVER. It answers "none" only when that is
// sure; anything it cannot judge (an ALSA configuration of one's own, a server that may be
// started on demand, a driver it does not look into) counts as an output that may be there.
#include <functional>
#include <string>

namespace qorv {
namespace platform {

class OutputProbe {
public:
    //! The environment variable `name`, or null when it is unset.
    using Environment = std::function<const char *(const char *name)>;

    //! Looks at this process's environment and the machine's files.
    OutputProbe();
    //! Looks at `environment` and the files under `root` (a folder standing for "/"), for tests.
    OutputProbe(Environment environment, std::string root);

    //! Why there surely is no sound output (the words go into the log); empty when there may
    //! be one.
    std::string NoOutputReason() const;

private:
    bool Exists(const std::string &path) const;
    //! True when the folder `path` has an entry whose name begins with `prefix` and ends with
    //! `suffix`.
    bool HasEntry(const std::string &path, const std::string &prefix,
                  const std::string &suffix) const;
    const char *Variable(const char *name) const;

    bool MayHavePulse() const;
    bool MayHavePipeWire() const;
    bool MayHaveAlsa() const;
    bool MayHaveOtherServer() const;
    //! False when the SDL driver `name` surely finds nothing; true when it may.
    bool DriverMayPlay(const std::string &name) const;

    Environment m_environment;
    std::string m_root;
};

} // namespace platform
} // namespace qorv
