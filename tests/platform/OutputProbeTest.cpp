// The look at the machine for a sound output, on made-up machines: a folder standing for "/"
// with the files of each case, and an environment of the case's variables only.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "TempDir.h"
#include "platform/audio/OutputProbe.h"

using qorv::platform::OutputProbe;

namespace {

// Runs the probe once for each row of a table and compares the reason it gives for having no
// output with the one the row expects. A row's files are laid out in a fresh temporary folder and
// its variables are served by a lookup function, so both of the probe's inputs come from the row.
// The real machine's sound card, servers and settings therefore do not decide the result.
struct ProbeCase {
    const char *label;
    std::map<std::string, std::string> variables; // paths in them are read under the root
    std::vector<std::string> files;               // under the root
    const char *reason;                           // empty: an output may be there
};

// Shared by the rows that expect this refusal; the comparison is of the whole text, so a change of
// wording in the probe must be made here too.
const char *const kNoMachine =
    "no sound card (/dev/snd has no playback device) and no sound server";

} // namespace

TEST(OutputProbe, TellsNoOutputOnlyWhenSure) {
    // Rows come in near pairs that differ in one fact. ALSA ends a playback node's name in p and a
    // capture node's in c, so pcmC0D0c alone gives a refusal while pcmC0D0p gives none; pcmC1D3p
    // shows that card and device numbers other than 0 count as well. In "nosuch,Disk" the unknown
    // first name does not spoil the list, and the capital letter does not matter.
    const std::vector<ProbeCase> cases = {
        {"a bare machine", {}, {}, kNoMachine},
        {"a card's capture device only",
         {},
         {"/dev/snd/pcmC0D0c", "/dev/snd/controlC0"},
         kNoMachine},
        {"a card's playback device", {}, {"/dev/snd/pcmC0D0p"}, ""},
        {"a PulseAudio socket of the user",
         {{"XDG_RUNTIME_DIR", "/run/user/1000"}},
         {"/run/user/1000/pulse/native"},
         ""},
        {"a PipeWire socket of the user",
         {{"XDG_RUNTIME_DIR", "/run/user/1000"}},
         {"/run/user/1000/pipewire-0"},
         ""},
        {"a runtime folder without sockets",
         {{"XDG_RUNTIME_DIR", "/run/user/1000"}},
         {"/run/user/1000/other"},
         kNoMachine},
        {"a named PulseAudio server", {{"PULSE_SERVER", "tcp:host"}}, {}, ""},
        {"a server that may be started on demand", {}, {"/usr/bin/pulseaudio"}, ""},
        {"an ALSA configuration of the user's", {{"HOME", "/home/u"}}, {"/home/u/.asoundrc"}, ""},
        {"the system's ALSA configuration", {}, {"/etc/asound.conf"}, ""},
        {"the packages' ALSA devices, PipeWire's default without its server",
         {},
         {"/etc/alsa/conf.d/50-jack.conf", "/etc/alsa/conf.d/99-pipewire-default.conf"},
         kNoMachine},
        {"a JACK server", {}, {"/dev/shm/jack_default_0_0"}, ""},
        {"an OSS device", {}, {"/dev/dsp"}, ""},
        {"a driver that does not exist",
         {{"SDL_AUDIODRIVER", "nosuch"}},
         {"/dev/snd/pcmC0D0p"},
         "SDL_AUDIODRIVER=nosuch names no driver that can play here"},
        {"SDL's silent driver", {{"SDL_AUDIODRIVER", "dummy"}}, {}, ""},
        {"a list whose second driver plays", {{"SDL_AUDIODRIVER", "nosuch,Disk"}}, {}, ""},
        {"ALSA asked for on a bare machine",
         {{"SDL_AUDIODRIVER", "alsa"}},
         {},
         "SDL_AUDIODRIVER=alsa names no driver that can play here"},
        {"ALSA asked for with a card", {{"SDL_AUDIODRIVER", "alsa"}}, {"/dev/snd/pcmC1D3p"}, ""},
        {"PulseAudio asked for with only a card",
         {{"SDL_AUDIODRIVER", "pulseaudio"}},
         {"/dev/snd/pcmC0D0p"},
         "SDL_AUDIODRIVER=pulseaudio names no driver that can play here"},
        {"a driver it does not look into", {{"SDL_AUDIODRIVER", "sndio"}}, {}, ""},
        {"an empty SDL_AUDIODRIVER is SDL's own choice", {{"SDL_AUDIODRIVER", ""}}, {}, kNoMachine},
    };
    for (const ProbeCase &c : cases) {
        // Made anew for each row, so one row's device or socket cannot hide another's refusal;
        // declared before the probe, it also outlives it.
        qorvtest::TempDir root;
        // The leading slash is dropped to make the name relative to the root: "/dev/dsp" is
        // written as "dev/dsp" under it.
        for (const std::string &file : c.files)
            root.write(file.substr(1), "");
        const std::map<std::string, std::string> &variables = c.variables;
        const OutputProbe probe(
            [&variables](const char *name) -> const char * {
                const auto found = variables.find(name);
                // As with getenv, null means unset, while a variable set to an empty value is
                // still found. The pointer belongs to the row's map, which stays unchanged while
                // the probe uses it.
                return found == variables.end() ? nullptr : found->second.c_str();
            },
            root.path());
        // A mismatch does not end the loop, so one run reports each failing row by its label.
        EXPECT_EQ(probe.NoOutputReason(), c.reason) << c.label;
    }
}
