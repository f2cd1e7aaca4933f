/*
 * Stands in for the Open JTalk command with a generated shell script and looks at what speech runs
 * leave behind. The constructor fills a temporary folder with the script and its inputs, then has
 * Configure point the configuration store at them. From then on object and script share only files
 * in that folder: the script appends to "texts" and "started", which the accessors read back, and
 * SetSlow creates or removes "slow", which the script looks for. The free functions take snapshots
 * of /proc and of the temporary folder.
 */
#include "SpeechTestSupport.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "BinDir.h"
#include "SoundTestSupport.h"
#include "foundation/ConfigData.h"
#include "platform/Folders.h"
#include "TextLines.h"

namespace audiotest {

namespace {

//! State, parent and group of a process from /proc; false when it is gone.
bool ProcessStat(const std::string &pid, char &state, int &parent, int &group) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string text;
    if (!std::getline(in, text)) {
        return false;
    }
    // The program name stands in parentheses and may itself hold spaces or ')', so parsing starts
    // after the last one: "42 (a) b) S 7 42" gives state S, parent 7, group 42.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return false;
    }
    std::istringstream rest(text.substr(close + 1));
    return static_cast<bool>(rest >> state >> parent >> group);
}

template <class Keep> int CountProcesses(Keep keep) {
    int n = 0;
    DIR *proc = opendir("/proc");
    if (proc == nullptr) {
        return 0;
    }
    while (dirent *entry = readdir(proc)) {
        const std::string name = entry->d_name;
        // Process folders have all-digit names; this drops the other entries of /proc.
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        char state = 0;
        int parent = 0, group = 0;
        // A process can end between the listing and this read; it then counts as gone.
        if (ProcessStat(name, state, parent, group) && keep(state, parent, group)) {
            ++n;
        }
    }
    closedir(proc);
    return n;
}

} // namespace

FakeOpenJTalk::FakeOpenJTalk(int exitStatus)
    : execution_(dir_.path()), command_(dir_.file("open_jtalk")) {
    // 4800 samples at 48000 Hz make a tenth of a second of sound.
    const std::string image =
        WaveImage({{"fmt ", FmtBody(1, 48000, 16)}, {"data", [] {
                                                         const std::vector<unsigned char> pcm =
                                                             Constant16(Samples(), 8000);
                                                         return std::string(pcm.begin(), pcm.end());
                                                     }()}});
    dir_.write("speech.wav", image);
    dir_.write("dic/sys.dic", "");
    dir_.write("voice.htsvoice", "");
    const std::string status = std::to_string(exitStatus);
    // The script records its text before its process id, so a run counted by Runs() already has
    // its text in "texts". "args" is emptied on each run and holds the latest only. The sleep is a
    // child: killing it alone lets the script go on to the exit check and the copy. With status 3
    // the check becomes "[ 3 -eq 0 ] || exit 3", which leaves before any WAVE is copied.
    dir_.write("open_jtalk",
               "#!/bin/sh\n"
               "DIR='" +
                   dir_.path() +
                   "'\n"
                   ": > \"$DIR/args\"\n"
                   "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$DIR/args\"; done\n"
                   "out=; prev=; last=\n"
                   "for a in \"$@\"; do\n"
                   "  if [ \"$prev\" = \"-ow\" ]; then out=$a; fi\n"
                   "  prev=$a; last=$a\n"
                   "done\n"
                   "{ cat \"$last\"; printf '\\n'; } >> \"$DIR/texts\"\n"
                   "echo $$ >> \"$DIR/started\"\n"
                   "echo 'fake: speaking' >&2\n"
                   "if [ -e \"$DIR/slow\" ]; then sleep 100000; fi\n"
                   "[ " +
                   status + " -eq 0 ] || exit " + status +
                   "\n"
                   "cp \"$DIR/speech.wav\" \"$out\"\n");
    if (chmod(command_.c_str(), 0755) != 0) {
        throw std::runtime_error("cannot make the fake command executable");
    }
    Configure(command_, Dictionary(), VoiceFile());
}

FakeOpenJTalk::~FakeOpenJTalk() {
    // Runs before the members are destroyed, so the store goes while its folder still exists.
    qorv::ConfigData::DeleteInstance();
}

void FakeOpenJTalk::Configure(const std::string &command, const std::string &dictionary,
                              const std::string &voiceFile, const std::string &extra) {
    // The values go in unescaped, so they must already be valid XML text.
    dir_.write("VynConfig.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VynCoreConfig>"
                                "<Group name=\"OpenJTalk\">"
                                "<Item name=\"Command\" type=\"path\">" +
                                    command +
                                    "</Item>"
                                    "<Item name=\"Dictionary\" type=\"path\">" +
                                    dictionary +
                                    "</Item>"
                                    "<Item name=\"VoiceFile\" type=\"path\">" +
                                    voiceFile +
                                    "</Item>"
                                    "</Group>" +
                                    extra + "</VynCoreConfig>\n");
    // The file has to be written first, since the store is built anew from here.
    qorv::ConfigData::DeleteInstance();
    qorv::ConfigData::GetInstance();
}

void FakeOpenJTalk::SetSlow(bool slow) {
    if (slow) {
        dir_.write("slow", "");
    } else {
        // A run already asleep is not woken; the script looks for the file only once.
        unlink(dir_.file("slow").c_str());
    }
}

int FakeOpenJTalk::Runs() const {
    return static_cast<int>(qorvtest::FileLines(dir_.file("started")).size());
}

std::vector<std::string> FakeOpenJTalk::Texts() const {
    return qorvtest::FileLines(dir_.file("texts"));
}

int FakeOpenJTalk::LastPid() const {
    const std::vector<std::string> runs = qorvtest::FileLines(dir_.file("started"));
    // 0 means no run yet and is no process id, so check for it before asking about a group.
    return runs.empty() ? 0 : std::atoi(runs.back().c_str());
}

int ZombieChildren() {
    const int self = static_cast<int>(getpid());
    // A child stays in state Z until its parent waits for it, so a count above 0 means an ended
    // child was not reaped.
    return CountProcesses(
        [self](char state, int parent, int) { return parent == self && state == 'Z'; });
}

int ProcessesInGroup(int group) {
    // A zombie that init has not reaped yet runs nothing.
    return CountProcesses([group](char state, int, int g) { return g == group && state != 'Z'; });
}

std::vector<std::string> SpeechTemporaryFiles() {
    std::vector<std::string> found;
    const std::string folder = qorv::platform::TemporaryFolder();
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return found;
    }
    while (dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // The length 6 must match the prefix; a shorter name simply compares unequal.
        if (name.compare(0, 6, "opjtmp") == 0) {
            found.push_back(name);
        }
    }
    closedir(dir);
    return found;
}

std::string ShippedVoiceFile() {
    return qorvtest::BinDir() + "/voice/default.htsvoice";
}

} // namespace audiotest
