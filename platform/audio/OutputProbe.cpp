/*
 * Judges from environment variables and the presence of files whether sound could be heard. A
 * non-empty SDL_AUDIODRIVER settles the question by itself; otherwise the checks for each sound
 * system run in turn and the first hit ends the search. Variables are read through m_environment
 * and paths through m_root, so both can be swapped together. Nothing is remembered between calls,
 * so a server that appears later is seen by the next call.
 */
#include "platform/audio/OutputProbe.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <utility>

namespace qorv {
namespace platform {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A variable set to an empty string counts as unset, so `PULSE_SERVER=` alone is no sign of a
// server.
bool Set(const char *value) {
    return value != nullptr && value[0] != '\0';
}

// Every driver name SDL 2 knows on any system; a name outside it is refused by SDL's start.
const char *const kSdlDrivers[] = {
    "pipewire", "pulseaudio",  "pulse",       "alsa",       "jack",     "sndio",   "netbsd",
    "dsp",      "qsa",         "sunaudio",    "arts",       "esd",      "nacl",    "nas",
    "wasapi",   "directsound", "dsound",      "winmm",      "paudio",   "haiku",   "coreaudio",
    "disk",     "dummy",       "fusionsound", "aaudio",     "openslES", "android", "psp",
    "ps2",      "vita",        "n3ds",        "emscripten", "os2"};

} // namespace

OutputProbe::OutputProbe()
    : OutputProbe([](const char *name) -> const char * { return std::getenv(name); }, "") {}

OutputProbe::OutputProbe(Environment environment, std::string root)
    : m_environment(std::move(environment)), m_root(std::move(root)) {}

const char *OutputProbe::Variable(const char *name) const {
    // Calling an empty std::function would throw, so a probe given none sees every variable as
    // unset.
    return m_environment ? m_environment(name) : nullptr;
}

bool OutputProbe::Exists(const std::string &path) const {
    struct stat info {};
    // The root is joined without a separator, so `path` must begin with "/": root "/tmp/t" and
    // "/dev/dsp" give "/tmp/t/dev/dsp". stat follows symbolic links, so a dangling link counts as
    // absent.
    return stat((m_root + path).c_str(), &info) == 0;
}

bool OutputProbe::HasEntry(const std::string &path, const std::string &prefix,
                           const std::string &suffix) const {
    DIR *folder = opendir((m_root + path).c_str());
    if (folder == nullptr)
        return false;
    bool found = false;
    while (const dirent *entry = readdir(folder)) {
        const std::string name = entry->d_name;
        // The length test keeps the prefix and suffix from overlapping and the subtraction below
        // from wrapping: "pcmC" with "p" needs at least five characters.
        if (name == "." || name == ".." || name.size() < prefix.size() + suffix.size())
            continue;
        if (name.compare(0, prefix.size(), prefix) == 0 &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            found = true;
            break;
        }
    }
    closedir(folder);
    return found;
}

bool OutputProbe::MayHavePulse() const {
    // The variable may name a server on another machine, so it is believed without looking for a
    // socket.
    if (Set(Variable("PULSE_SERVER")))
        return true;
    const char *runtime = Variable("PULSE_RUNTIME_PATH");
    if (Set(runtime) && Exists(std::string(runtime) + "/native"))
        return true;
    const char *user = Variable("XDG_RUNTIME_DIR");
    if (Set(user) && Exists(std::string(user) + "/pulse/native"))
        return true;
    // The client may start a server of its own where one is installed.
    return Exists("/run/pulse/native") || Exists("/var/run/pulse/native") ||
           Exists("/usr/bin/pulseaudio");
}

bool OutputProbe::MayHavePipeWire() const {
    if (Set(Variable("PIPEWIRE_REMOTE")))
        return true;
    const char *runtime = Variable("PIPEWIRE_RUNTIME_DIR");
    if (Set(runtime) && Exists(std::string(runtime) + "/pipewire-0"))
        return true;
    const char *user = Variable("XDG_RUNTIME_DIR");
    return Set(user) && Exists(std::string(user) + "/pipewire-0");
}

bool OutputProbe::MayHaveAlsa() const {
    // ALSA names a playback node like pcmC0D0p and a capture node like pcmC0D0c, so the final "p"
    // passes over a card that can only record.
    if (HasEntry("/dev/snd", "pcmC", "p"))
        return true;
    // A configuration of the machine's or the user's may send the default device anywhere (a
    // server, a file, a network). The packages' files in /etc/alsa/conf.d name devices of their
    // own, or send the default to PulseAudio or PipeWire, whose sockets are looked at apart.
    if (Set(Variable("ALSA_CONFIG_PATH")) || Exists("/etc/asound.conf"))
        return true;
    const char *home = Variable("HOME");
    return Set(home) && (Exists(std::string(home) + "/.asoundrc") ||
                         Exists(std::string(home) + "/.config/alsa/asoundrc"));
}

bool OutputProbe::MayHaveOtherServer() const {
    // The empty suffix matches any ending, so every entry in /dev/shm that begins with "jack"
    // counts.
    return Exists("/dev/dsp") || HasEntry("/dev/shm", "jack", "") ||
           Set(Variable("JACK_DEFAULT_SERVER")) || Set(Variable("AUDIODEVICE")) ||
           Exists("/tmp/sndio");
}

bool OutputProbe::DriverMayPlay(const std::string &name) const {
    // Comparing in lower case lets "ALSA" and "alsa" reach the same check.
    const std::string driver = Lower(name);
    if (driver == "dummy" || driver == "disk")
        return true;
    if (driver == "pulseaudio" || driver == "pulse")
        return MayHavePulse();
    if (driver == "pipewire")
        return MayHavePipeWire();
    if (driver == "alsa")
        return MayHaveAlsa();
    if (driver == "dsp")
        return Exists("/dev/dsp");
    // A known driver without a check of its own gets the benefit of the doubt. The table's names
    // are lowered too, because "openslES" would otherwise never match.
    for (const char *known : kSdlDrivers)
        if (driver == Lower(known))
            return true;
    return false;
}

std::string OutputProbe::NoOutputReason() const {
    const char *asked = Variable("SDL_AUDIODRIVER");
    // Once drivers are named, the general checks further down are not consulted: a working card
    // does not help when the list leaves its driver out.
    if (Set(asked)) {
        // SDL tries the drivers of a comma-separated list in turn.
        std::istringstream names(asked);
        std::string name;
        // One playable name is enough: for "foo,alsa" the first fails as unknown and the answer
        // then rests on MayHaveAlsa. Empty pieces are skipped, so "," alone names nothing and
        // yields the reason below.
        while (std::getline(names, name, ','))
            if (!name.empty() && DriverMayPlay(name))
                return std::string();
        return std::string("SDL_AUDIODRIVER=") + asked + " names no driver that can play here";
    }
    if (MayHavePulse() || MayHavePipeWire() || MayHaveAlsa() || MayHaveOtherServer())
        return std::string();
    return "no sound card (/dev/snd has no playback device) and no sound server";
}

} // namespace platform
} // namespace qorv
