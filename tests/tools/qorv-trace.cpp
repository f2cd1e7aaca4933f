// Plays a script with the player on a stepped clock and prints one line a frame: the frame
// number, whether it rendered, skipped or idled, the line and progress counters, the line
// dispatched in it, and the play flags. Host calls are given with --at. A test tool, not a
// product feature.
#include <irrlicht.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>
#include <vector>

#include "FrameGrab.h"
#include "FrameTimes.h"
#include "QorvDialogs.h"
#include "QorvPlayer.h"
#include "AutomationTestAccess.h"
#include "CharacterTestAccess.h"
#include "EndlessReads.h"
#include "FakeVoice.h"
#include "QorvPlayerTestAccess.h"
#include "capture/CToWMV.h"
#include "foundation/ConfigData.h"
#include "foundation/ExclusiveAccess.h"
#include "foundation/HeadlessDialogs.h"
#include "foundation/QorvException.h"
#include "foundation/SysRuntime.h"
#include "foundation/TextEncoding.h"
#include "foundation/XMLParser.h"
#include "platform/Clock.h"
#include "script/Utf8Check.h"
#include "platform/ProgramFolder.h"
#include "platform/audio/ManualOutput.h"
#include "platform/tts/SpeechWorker.h"
#include "sound/QorvDirectSound.h"
#include "platform/audio/SoundDevice.h"
#include "character/Character.h"
#include "character/Parts.h"
#include "scene/Camera.h"
#include "speech/Voice.h"
#include "speech/VoiceNameEntry.h"
#include "scene/Drawing.h"
#include "scene/Light.h"
#include "scene/Prop.h"
#include "script/Doit.h"

namespace qorvtest {

// A wait of the trace that gives up (a line held for its reads past --read-limit) ends the trace
// with a failure; this tells why.
void GaveUp(const char *what, double seconds) {
    std::fprintf(stderr, "qorv-trace: gave up after %.0f s waiting for %s\n", seconds, what);
}

} // namespace qorvtest

namespace {

std::atomic<std::uint64_t> g_now{1000000};

// The trace's private folder (its configuration, log and curtain) goes on every way out: a
// return from main and the action "exit" (std::exit(0)) through the handler below, registered
// before the engine's own, so that it runs after them and the log copy (--log) of "exit" holds
// what they wrote; the action "kill" and a fatal signal through RemoveFolderNow.
std::atomic<bool> g_exitAction{false};
std::string g_exitFolder;
std::string g_exitLogCopy;

// The files the trace and the engine write in the folder, as paths made once, so that a signal
// handler can remove them with unlink and rmdir alone.
const char *const kFolderFiles[] = {"VynPlayer.log", "VynConfig.xml", "default.jpg"};
char g_folderPaths[4][512];

void RemoveFolderNow() {
    for (int i = 0; i < 3; ++i)
        unlink(g_folderPaths[i]);
    rmdir(g_folderPaths[3]);
}

void FinishAtExit() {
    if (g_exitAction && !g_exitLogCopy.empty()) {
        std::ifstream in(g_exitFolder + "/VynPlayer.log", std::ios::binary);
        std::ofstream out(g_exitLogCopy, std::ios::binary);
        out << in.rdbuf();
    }
    RemoveFolderNow();
}

void FatalSignal(int signal) {
    RemoveFolderNow();
    std::signal(signal, SIG_DFL);
    raise(signal);
}

//! Makes the private folder in /tmp and sees that it goes on every way out; false when it
//! cannot be made or entered. Not in $TMPDIR, which the engine checks before it uses it (another
//! user may rename what lies in a folder of theirs) and which tests set to such folders; the
//! tool's own tests name another folder with QORV_TRACE_TEMP.
bool MakePrivateFolder() {
    const char *tmp = std::getenv("QORV_TRACE_TEMP");
    std::string name =
        std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/qorv-trace-XXXXXX";
    if (name.size() + 16 > sizeof g_folderPaths[0] || mkdtemp(&name[0]) == nullptr) {
        return false;
    }
    const char *folder = name.c_str();
    g_exitFolder = folder;
    for (int i = 0; i < 3; ++i)
        std::snprintf(g_folderPaths[i], sizeof g_folderPaths[i], "%s/%s", folder, kFolderFiles[i]);
    std::snprintf(g_folderPaths[3], sizeof g_folderPaths[3], "%s", folder);
    std::atexit(&FinishAtExit);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGABRT, SIGSEGV, SIGBUS, SIGFPE})
        std::signal(signal, &FatalSignal);
    return chdir(folder) == 0 && setenv("QORV_EXECUTION_FOLDER", folder, 1) == 0;
}

std::uint64_t SteppedClock() {
    return g_now.load();
}

int Usage() {
    std::fprintf(
        stderr,
        "usage: qorv-trace [--frames N] [--ms-per-frame N|N/D|N.F]\n"
        "                  [--driver null|burning|opengl|0-5] [--size WxH]\n"
        "                  [--at N:ACTION]... [--shot N:FILE.png]... [--watch KIND:NAME]...\n"
        "                  [--watch director] [--seed N] [--curtain FILE.jpg]\n"
        "                  [--capture WORKDIR OUTDIR [--options] [--capture-name NAME]]\n"
        "                  [--fake-voice MS] [--sound-clock] [--real-time] [--log FILE] [--bench]\n"
        "                  [--vsync] [--read-limit SECONDS] [--endless-reads]\n"
        "                  [--from-fil]\n"
        "                  [--boxes] [--config VYNCONFIG.xml [--config-log]]\n"
        "                  [--frame-ms [--bare-ms]] SCRIPT\n"
        "ACTION: pause|play|stop|seek=F|skipto=L|playat=L|idlingat=L|release|step|\n"
        "        playfromstart|playscript=F|interrupt=F|interrupt-return=F|return|hold|\n"
        "        exit (std::exit(0), the player not deleted)|kill (SIGKILL)\n"
        "KIND: camera|drawing|prop|light|character|parts|voice; director: the camera\n"
        "      director's choices; voice: the engine a character's voice speaks with\n"
        "--fake-voice: characters speak nothing, MS a character (a talk file 2 s)\n"
        "--sound-clock: the sound device plays on the stepped clock, not in real time\n"
        "--from-fil: the script was converted from a FIL text; its //@fil marks name FIL lines\n"
        "--real-time: the engine runs on the system clock and a frame is drawn every "
        "--ms-per-frame\n"
        "      of wall time, until the play ends or the frames are done\n"
        "--read-limit: how long a line may be held for the reads of its files (60 s) before the\n"
        "      trace fails (exit 1); --endless-reads: every read is held until it is cancelled,\n"
        "      a read that never ends\n"
        "--log: the player's log (every level) is copied to FILE at the end\n"
        "--boxes: character watches add box= (the shown meshes) and head= (the head markers),\n"
        "      in script coordinates\n"
        "--frame-ms: the median wall and CPU time of a rendered frame's Draw go to standard error\n"
        "--bare-ms: after each, the same scene drawn by Irrlicht alone (begin, drawAll, end),\n"
        "      timed apart\n"
        "--vsync: the device asks for vertical sync (the trace's own is off)\n"
        "--config-log: the log is kept as the --config file's Log group says (its folder, level\n"
        "      and bound) instead of the trace's\n"
        "--config: the engine's configuration is that file (its voice types, fonts, lighting,\n"
        "      the log's language),\n"
        "      with the trace's driver, vertical sync off and the trace's log level; its\n"
        "      relative paths count from the engine's execution folder, as the engine's own do\n"
        "exit status: 0 when the script played, 1 when it cannot be played or the trace fails,\n"
        "      2 for a wrong command line\n");
    return 2;
}

std::string Absolute(const std::string &path) {
    if (!path.empty() && path[0] == '/') {
        return path;
    }
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) == nullptr) {
        return path;
    }
    return std::string(buffer) + "/" + path;
}

bool ReadText(const std::string &path, std::wstring &text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::stringstream read;
    read << in.rdbuf();
    std::string bytes = read.str();
    // As the engine reads a script file, and before the text goes over as wide characters,
    // where a NUL would end it: a text in UTF-16 or UTF-32 is refused with its encoding named,
    // and NUL and control bytes are told at their line, under the file's own name, and dropped.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (qorv::TellForeignEncoding(bytes, name)) {
        return false;
    }
    qorv::TellUnreadableBytes(bytes, name);
    return qorv::ConvertMultiByteToWide(bytes, text, qorv::CODE_KIND_UTF8);
}

std::wstring Wide(const std::string &text) {
    std::wstring wide;
    qorv::ConvertMultiByteToWide(text, wide, qorv::CODE_KIND_UTF8);
    return wide;
}

struct Options {
    int frames = 10;
    // Milliseconds a frame as a fraction; the clock moves by the whole part of the running sum.
    std::uint64_t msNumerator = 16;
    std::uint64_t msDenominator = 1;
    int driver = 0;
    int width = 160;
    int height = 120;
    std::vector<std::string> watches;
    bool watchDirector = false;
    bool seeded = false;
    unsigned seed = 1;
    bool bench = false;
    bool frameTimes = false; //!< the median wall time of a rendered frame goes to stderr
    bool bareTimes = false;  //!< and that of the same scene drawn again by Irrlicht alone
    std::multimap<int, std::string> actions;
    std::map<int, std::string> shots;
    std::string script;
    std::string curtain; //!< copied as default.jpg into the execution folder
    // Capture: the settings dialog is answered "Start" with these folders.
    bool capture = false;
    std::string captureWork;
    std::string captureOut;
    std::string captureName;
    bool captureOptions = false;
    unsigned fakeVoiceMs = 0;  //!< characters get the fake voice in clock mode
    bool soundClock = false;   //!< the sound device's output follows the stepped clock
    bool fromFil = false;      //!< the script is a FIL text's conversion: its marks are read
    bool realTime = false;     //!< the system clock, frames paced by the wall clock
    int readLimit = 60;        //!< seconds a line may be held for the reads of its files
    bool endlessReads = false; //!< every read held at its end until cancelled
    std::string logCopy;       //!< where the player's log goes at the end
    std::string config;        //!< a configuration file to start from
    bool configLog = false;    //!< the log as the configuration file's Log group says
    bool vsync = false;        //!< the device asked for vertical sync, as the shipped file does
};

// The sound device's output when it follows the stepped clock: each frame renders the mix for
// the clock's step, so a sound lasts its length in trace time (a real-time output would play
// it in wall time, which the trace outruns by far). Speech being synthesised holds the clock:
// on it, making speech takes no time.
qorv::platform::ManualOutput *g_soundOutput = nullptr;

class TraceSoundOutput : public qorv::platform::ManualOutput {
public:
    TraceSoundOutput() { g_soundOutput = this; }
    ~TraceSoundOutput() override {
        if (g_soundOutput == this) {
            g_soundOutput = nullptr;
        }
    }
};

//! Renders the mix up to `elapsedMs` of trace time from `startMs` on the clock; `rendered`
//! counts the frames so far.
void PumpSound(std::uint64_t startMs, std::uint64_t elapsedMs, std::uint64_t &rendered) {
    if (g_soundOutput == nullptr) {
        return;
    }
    const std::uint64_t due = elapsedMs * g_soundOutput->Rate() / 1000;
    if (due > rendered) {
        // A capture's ring is sized for real time; the trace outruns that, so it waits for the
        // capture thread to take the mix rather than have the ring drop some of it.
        if (!qorv::QorvDirectSound::WaitForCaptureRoomForTesting(
                static_cast<std::size_t>(due - rendered), std::chrono::seconds(60))) {
            std::fprintf(stderr, "qorv-trace: the capture took no sound for 60 s\n");
        }
        // Timed, so that a capture places the mix on the clock however late its tap came.
        g_soundOutput->Pump(static_cast<std::size_t>(due - rendered),
                            startMs + rendered * 1000 / g_soundOutput->Rate());
        rendered = due;
    }
}

//! A dialog host that starts every capture with the trace's folders and, when given, its output
//! name (through the host's settings, since the dialog has no name field).
class TraceDialogs : public qorv::HeadlessDialogs {
public:
    explicit TraceDialogs(const Options &options) : options_(options) {}
    int CaptureSettings(qorv::CToWMV &capture) override {
        std::wstring work = Wide(options_.captureWork);
        std::wstring out = Wide(options_.captureOut);
        work.resize(std::min<std::size_t>(work.size(), 259));
        out.resize(std::min<std::size_t>(out.size(), 259));
        std::wcscpy(capture.m_WorkFolder, work.c_str());
        std::wcscpy(capture.m_OutputFolder, out.c_str());
        return 1;
    }

private:
    const Options &options_;
};

//! The capture status record as one line.
void PrintCaptureStatus(qorv::QorvPlayer &player) {
    qorv::QorvPlayer::QORVPLAYERCAPTURESTATUS status = {};
    status.size = sizeof status;
    player.getCaptureStatus(&status);
    std::printf("capture: video=0x%X audio=0x%X frames=%d audio-ms=%d encoding=0x%X\n",
                static_cast<unsigned>(status.videoState), static_cast<unsigned>(status.audioState),
                status.videoValue, status.audioTime, static_cast<unsigned>(status.encodingState));
}

//! The player's capture set-up before the play.
void PrepareCapture(qorv::QorvPlayer &player, const Options &options) {
    player.setCaptureOptions(options.captureOptions);
    if (!options.captureName.empty()) {
        // The dialog has no name field: the host gives the name and the folders, and the
        // dialog is not asked.
        player.setCaptureParameter(Wide(options.captureWork).c_str(),
                                   Wide(options.captureOut).c_str(),
                                   Wide(options.captureName).c_str(), 0, 0, 0, 0, 0, 0, false);
    }
}

//! Performs one host action; false for an unknown one.
bool Perform(qorv::QorvPlayer &player, const std::string &action, bool &hold) {
    const std::size_t equals = action.find('=');
    const std::string name = action.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : action.substr(equals + 1);
    std::string result;
    auto report = [&result](bool ok) { result = ok ? "true" : "false"; };
    if (name == "pause") {
        player.pause();
    } else if (name == "play") {
        player.play();
    } else if (name == "stop") {
        player.stop();
    } else if (name == "seek") {
        player.seekScript(std::strtof(value.c_str(), nullptr));
    } else if (name == "skipto") {
        report(player.skipTo(std::atoi(value.c_str())));
    } else if (name == "playat") {
        report(player.playAt(std::atoi(value.c_str())));
    } else if (name == "idlingat") {
        report(player.idlingAt(std::atoi(value.c_str())));
    } else if (name == "release") {
        player.releaseIdling();
    } else if (name == "step") {
        player.stepForwardLine();
    } else if (name == "playfromstart") {
        report(player.playFromStart(false));
    } else if (name == "playscript") {
        report(player.playScriptFile(Wide(Absolute(value)).c_str(), nullptr, false));
    } else if (name == "interrupt" || name == "interrupt-return") {
        // A file that cannot be read gives no text at all: an interrupt that cannot parse.
        std::wstring text;
        const wchar_t *script = ReadText(value, text) ? text.c_str() : nullptr;
        report(name == "interrupt" ? player.interruptScript(script, nullptr, false)
                                   : player.interruptScriptThenReturn(script, nullptr, false));
    } else if (name == "return") {
        report(player.returnToMainScript());
    } else if (name == "hold") {
        hold = true;
    } else if (name == "exit") {
        // A host that ends during the play, with its player still there.
        g_exitAction = true;
        std::exit(0);
    } else if (name == "kill") {
        std::fflush(stdout);
        // A process killed leaves what it had open; the folder goes first.
        RemoveFolderNow();
        raise(SIGKILL);
    } else {
        return false;
    }
    // Files by their own name only, so traces read the same from any folder.
    std::string shown = action;
    if (name == "playscript" || name == "interrupt" || name == "interrupt-return") {
        shown = name + "=" + value.substr(value.find_last_of('/') + 1);
    }
    std::printf("  %s%s%s\n", shown.c_str(), result.empty() ? "" : " -> ", result.c_str());
    return true;
}

//! Digits only, as an unsigned number; false for anything else.
bool ParseDigits(const std::string &text, std::uint64_t &value) {
    if (text.empty() || text.size() > 18 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    value = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

//! "N", "N/D" or "N.F" as a positive fraction.
bool ParseMilliseconds(const std::string &text, std::uint64_t &numerator,
                       std::uint64_t &denominator) {
    const std::size_t slash = text.find('/');
    const std::size_t dot = text.find('.');
    bool ok = false;
    if (slash != std::string::npos) {
        ok = ParseDigits(text.substr(0, slash), numerator) &&
             ParseDigits(text.substr(slash + 1), denominator);
    } else if (dot != std::string::npos) {
        const std::string fraction = text.substr(dot + 1);
        ok = ParseDigits(text.substr(0, dot) + fraction, numerator) && fraction.size() < 10;
        denominator = 1;
        for (std::size_t i = 0; ok && i < fraction.size(); ++i) {
            denominator *= 10;
        }
    } else {
        ok = ParseDigits(text, numerator);
        denominator = 1;
    }
    return ok && numerator > 0 && denominator > 0;
}

bool ParseSize(const std::string &text, int &width, int &height) {
    const std::size_t x = text.find('x');
    if (x == std::string::npos) {
        return false;
    }
    width = std::atoi(text.substr(0, x).c_str());
    height = std::atoi(text.substr(x + 1).c_str());
    return width > 0 && height > 0;
}

//! A number with three decimals, never "-0.000", so traces read the same on every machine.
std::string Fixed(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value));
    return std::string(text) == "-0.000" ? "0.000" : text;
}

std::string Triple(float a, float b, float c) {
    return "(" + Fixed(a) + "," + Fixed(b) + "," + Fixed(c) + ")";
}

//! A prop: stored pose and scale, shown, the four motions running and their waits, the world
//! box as getAlignment gives it, and how many of its materials have a texture.
void PrintProp(qorv::Prop &prop, const std::string &watch) {
    float x, y, z, rx, ry, rz, scale;
    prop.getPosition(x, y, z, rx, ry, rz, scale);
    float x1, y1, z1, x2, y2, z2, boxRy;
    prop.getAlignment(x1, y1, z1, x2, y2, z2, boxRy);
    irr::scene::ISceneNode *node = prop.GetNode();
    irr::u32 materials = 0;
    irr::u32 textured = 0;
    if (node != nullptr) {
        materials = node->getMaterialCount();
        for (irr::u32 i = 0; i < materials; ++i) {
            if (node->getMaterial(i).getTexture(0) != nullptr) {
                ++textured;
            }
        }
    }
    std::printf("  %s pos=%s rot=%s scale=%s visible=%d move=%d%d%d%d wait=%d%d%d%d "
                "box=%s-%s textures=%u/%u\n",
                watch.c_str(), Triple(x, y, z).c_str(), Triple(rx, ry, rz).c_str(),
                Fixed(scale).c_str(), node != nullptr && node->isVisible() ? 1 : 0,
                prop.GetStatusMovepos(), prop.GetStatusMoverot(), prop.GetStatusMovescale(),
                prop.GetStatusThrow(), prop.getMoveposAsync(), prop.getMoverotAsync(),
                prop.getMovescaleAsync(), prop.getThrowAsync(), Triple(x1, y1, z1).c_str(),
                Triple(x2, y2, z2).c_str(), textured, materials);
}

//! A light: its kind, position and direction in script space (x mirrored), and whether it is
//! shown. The direction is the one the engine derived at the last drawing ("-" for a point
//! light, which has none).
void PrintLight(qorv::Light &light, const std::string &watch) {
    const irr::scene::ILightSceneNode *node = light.GetNode();
    if (node == nullptr) {
        std::printf("  %s no node\n", watch.c_str());
        return;
    }
    const irr::video::SLight &data = node->getLightData();
    const char *type = data.Type == irr::video::ELT_POINT  ? "point"
                       : data.Type == irr::video::ELT_SPOT ? "spot"
                                                           : "directional";
    const irr::core::vector3df at = node->getPosition();
    const std::string direction =
        data.Type == irr::video::ELT_POINT
            ? "-"
            : Triple(-data.Direction.X, data.Direction.Y, data.Direction.Z);
    std::printf("  %s type=%s pos=%s dir=%s visible=%d\n", watch.c_str(), type,
                Triple(-at.X, at.Y, at.Z).c_str(), direction.c_str(), node->isVisible() ? 1 : 0);
}

//! --boxes: character watches also give the character's mesh and head boxes.
bool g_characterBoxes = false;

//! A box in script coordinates as "(x1,y1,z1)-(x2,y2,z2)", smaller corner first.
std::string ScriptBox(const irr::core::aabbox3df &box) {
    return Triple(box.MinEdge.X, box.MinEdge.Y, box.MinEdge.Z) + "-" +
           Triple(box.MaxEdge.X, box.MaxEdge.Y, box.MaxEdge.Z);
}

//! Where a cast character stands on the screen's terms, in script coordinates: its body (the
//! box the cameras' framings look past: its joints and head markers, grown by 0.1 to the sides
//! and 0.08 down to the soles; "none" while it shows no body) and its head (the six head
//! markers that the cameras frame).
std::string CharacterBoxes(qorv::Character &character) {
    qorv::FramingPoints p;
    character.GetFramingPoints(p);
    irr::core::aabbox3df head(p.p[0]);
    for (const irr::core::vector3df &point : p.p) {
        head.addInternalPoint(point);
    }
    irr::core::aabbox3df body;
    const bool shown = character.GetFramingBody(body);
    return " box=" + (shown ? ScriptBox(body) : std::string("none")) + " head=" + ScriptBox(head);
}

//! A character's frame: the root's place and angles, the angles of the body joints that the
//! frame's motions drive (the jaw's drop with them), the mouth opening and which motions run.
void PrintCharacter(qorv::Character &character, const std::string &watch, bool boxes) {
    qorv::CharacterTestAccess access(character);
    const qorv::ManData &man = access.Man();
    const qorv::JointData &root = man.joints[qorv::E_JOINT_ROOT];
    std::string joints;
    for (int n : {1, 2, 3, 4, 5, 6, 7, 9, 10, 13, 14, 17, 18, 19, 20}) {
        const qorv::JointData &j = man.joints[n];
        joints += " j" + std::to_string(n) + "=" + Triple(j.rx, j.ry, j.rz);
    }
    std::printf("  %s root=%s%s%s jaw=%s mouth=%s run=turn:%d,bow:%d,look:%d,gaze:%d,tumble:%d,"
                "openmouth:%d,move:%d,talk:%d,talkfile:%d%s\n",
                watch.c_str(), Triple(root.mx, root.my, root.mz).c_str(),
                Triple(root.rx, root.ry, root.rz).c_str(), joints.c_str(),
                Fixed(man.joints[qorv::E_JOINT_JAW].my).c_str(), Fixed(man.mouthOpen).c_str(),
                character.GetStatusTurn(), character.GetStatusBow(), character.GetStatusLook(),
                character.GetStatusGaze(), character.GetStatusTumble(),
                character.GetStatusOpenmouth(), character.GetStatusMove(),
                character.GetStatusTalk(), character.GetStatusTalkfile(),
                boxes ? CharacterBoxes(character).c_str() : "");
}

//! A character's body-part exchanges: each body part with the copies it handed out, then each
//! joint that was ever exchanged (in the order of the joint words) with the node it shows, that
//! node's parent and children, and whether its own node is shown; then each copy's place. Nodes
//! are named by joint node name, body part and copy number ("red.1") or prop ("prop:tag").
void PrintParts(qorv::QorvPlayer &player, qorv::Character &character, const std::string &watch) {
    qorv::QorvPlayerTestAccess access(player);
    std::map<const irr::scene::ISceneNode *, std::string> labels;
    labels[character.getPartsNodesByName("Root")] = "Root";
    for (const auto &entry : qorv::CharacterTestAccess(character).PartsNodes()) {
        labels[entry.second] = entry.first;
        if (irr::scene::ISceneNode *own =
                character.getpartsNodesSavedAfterChangeparts(entry.first.c_str())) {
            labels[own] = entry.first;
        }
    }
    for (qorv::Prop *prop : access.Props()) {
        labels[prop->GetNode()] = std::string("prop:") + prop->GetNameC();
    }
    std::string line = "  " + watch;
    for (qorv::Parts *part : access.PartsList()) {
        const auto &copies = part->GetHandedOutNodes();
        for (std::size_t i = 0; i < copies.size(); ++i) {
            labels[copies[i]] = std::string(part->GetNameC()) + "." + std::to_string(i + 1);
        }
        line += std::string(" ") + part->GetNameC() + "=" + std::to_string(copies.size());
    }
    auto name = [&labels](const irr::scene::ISceneNode *node) -> std::string {
        if (node == nullptr) {
            return "-";
        }
        const auto found = labels.find(node);
        return found != labels.end() ? found->second : "?";
    };
    auto place = [&name](const irr::scene::ISceneNode *node) {
        std::vector<std::string> children;
        for (const irr::scene::ISceneNode *child : node->getChildren()) {
            children.push_back(name(child));
        }
        std::sort(children.begin(), children.end());
        std::string text = "(" + std::string(node->isVisible() ? "shown" : "hidden") + " under " +
                           name(node->getParent()) + " holds";
        for (const std::string &child : children) {
            text += " " + child;
        }
        return text + (children.empty() ? " nothing)" : ")");
    };
    for (const char *joint :
         {"l_hip", "l_knee", "l_ankle", "r_hip", "r_knee", "r_ankle", "hip", "chest", "l_shoulder",
          "l_elbow", "l_wrist", "r_shoulder", "r_elbow", "r_wrist", "neck"}) {
        irr::scene::ISceneNode *own = character.getpartsNodesSavedAfterChangeparts(joint);
        if (own == nullptr) {
            continue;
        }
        irr::scene::ISceneNode *shown = character.getPartsNodesByName(joint);
        line += std::string(" ") + joint + "=" + (shown == own ? "own" : name(shown));
        if (shown != nullptr) {
            line += place(shown);
        }
        if (shown != own) {
            line += " own" + place(own);
        }
    }
    for (qorv::Parts *part : access.PartsList()) {
        for (const irr::scene::ISceneNode *copy : part->GetHandedOutNodes()) {
            line += " " + name(copy) + place(copy);
        }
    }
    std::printf("%s\n", line.c_str());
}

//! The engine a character's voice speaks with, by the engine's name.
const char *EngineWord(int type) {
    switch (type) {
    case qorv::E_VOICE_ENGINE_SAPI4:
        return "sapi4";
    case qorv::E_VOICE_ENGINE_SAPI5:
        return "sapi5";
    case qorv::E_VOICE_ENGINE_OPENJTALK:
        return "openjtalk";
    case qorv::E_VOICE_ENGINE_NONE:
        return "none";
    default:
        return "other";
    }
}

//! A drawing's text as its font lays it out: " lines=N ink=(LEFT,TOP,RIGHT,BOTTOM)
//! glyphs=\"...\"", the glyphs every laid-out character in order (a line end \\n, a backslash
//! and a quote escaped) and the ink the box of their pixels; empty without a shown text.
std::string LaidOut(const qorv::Drawing &drawing) {
    const std::vector<qorv::LaidOutLetter> letters = drawing.GetLaidOutText();
    if (letters.empty()) {
        return "";
    }
    std::wstring glyphs;
    int left = 1 << 30, top = 1 << 30, right = -(1 << 30), bottom = -(1 << 30);
    for (const qorv::LaidOutLetter &letter : letters) {
        if (letter.character == L'\n' || letter.character == L'\r') {
            glyphs += L"\\n";
        } else if (letter.character == L'\\' || letter.character == L'"') {
            glyphs += L'\\';
            glyphs += letter.character;
        } else {
            glyphs += letter.character;
        }
        if (letter.right > letter.left && letter.bottom > letter.top) {
            left = std::min(left, letter.left);
            top = std::min(top, letter.top);
            right = std::max(right, letter.right);
            bottom = std::max(bottom, letter.bottom);
        }
    }
    if (right < left) {
        left = top = right = bottom = 0;
    }
    std::string narrow;
    qorv::ConvertWideToMultiByte(glyphs, narrow, qorv::CODE_KIND_UTF8);
    char head[96];
    std::snprintf(head, sizeof head, " lines=%d ink=(%d,%d,%d,%d)", letters.back().line + 1, left,
                  top, right, bottom);
    return head + std::string(" glyphs=\"") + narrow + "\"";
}

//! One watched object after a frame: "  KIND:NAME ...".
void PrintWatch(qorv::QorvPlayer &player, const std::string &watch) {
    const std::size_t colon = watch.find(':');
    const std::string kind = watch.substr(0, colon);
    const std::string name = colon == std::string::npos ? "" : watch.substr(colon + 1);
    if (kind == "camera") {
        qorv::Camera *camera = player.getCameraByname(name.c_str());
        if (camera == nullptr) {
            std::printf("  %s none\n", watch.c_str());
            return;
        }
        float x = 0, y = 0, z = 0, rx = 0, ry = 0, rz = 0, angle = 0;
        camera->getPosition(x, y, z, rx, ry, rz, angle);
        std::printf("  %s (%g,%g,%g,%g,%g,%g,%g) move=%d closeup=%d twoshot=%d catch=%d\n",
                    watch.c_str(), x, y, z, rx, ry, rz, angle, camera->GetStatusMove(),
                    camera->GetStatusCloseup(), camera->GetStatusTwoshot(),
                    camera->GetStatusCatch());
    } else if (kind == "drawing") {
        qorv::Drawing *drawing = player.getDrawingByname(name.c_str());
        if (drawing == nullptr) {
            std::printf("  %s none\n", watch.c_str());
            return;
        }
        const qorv::ScreenXYWH r = drawing->GetScreenRect();
        std::string shown;
        qorv::ConvertWideToMultiByte(drawing->GetShownText(), shown, qorv::CODE_KIND_UTF8);
        std::printf("  %s layer=%d display=%d kind=%d color=%06x alpha=%d%s rect=(%d,%d,%d,%d) "
                    "text=\"%s\"\n",
                    watch.c_str(), drawing->GetLayer(), drawing->GetDisplay(),
                    drawing->GetKindBits(), drawing->GetColor(), drawing->GetAlpha(),
                    LaidOut(*drawing).c_str(), r.x, r.y, r.w, r.h, shown.c_str());
    } else if (kind == "prop") {
        qorv::Prop *prop = player.getPropByname(name.c_str());
        if (prop == nullptr) {
            std::printf("  %s none\n", watch.c_str());
            return;
        }
        PrintProp(*prop, watch);
    } else if (kind == "character") {
        qorv::Character *character = player.getCharacterByname(name.c_str());
        if (character == nullptr) {
            std::printf("  %s none\n", watch.c_str());
            return;
        }
        PrintCharacter(*character, watch, g_characterBoxes);
    } else if (kind == "voice") {
        qorv::Character *character = player.getCharacterByname(name.c_str());
        qorv::Voice *voice =
            character != nullptr ? qorv::CharacterTestAccess(*character).Voice() : nullptr;
        if (voice == nullptr) {
            std::printf("  %s none\n", watch.c_str());
            return;
        }
        std::printf("  %s engine=%s talk=%d\n", watch.c_str(),
                    EngineWord(voice->GetSelectedVoiceEngineType()), character->GetStatusTalk());
    } else if (kind == "parts") {
        qorv::Character *character = player.getCharacterByname(name.c_str());
        if (character == nullptr) {
            std::printf("  %s none\n", watch.c_str());
            return;
        }
        PrintParts(player, *character, watch);
    } else if (kind == "light") {
        qorv::Light *light = player.getLightByname(name.c_str());
        if (light == nullptr) {
            std::printf("  %s none\n", watch.c_str());
            return;
        }
        PrintLight(*light, watch);
    }
}

//! The camera director's line (see AutomationTestAccess::Line) for a frame in which it did
//! anything.
void PrintDirector(qorv::QorvPlayer &player, std::uint64_t &steps) {
    qorv::Automation *director = qorv::QorvPlayerTestAccess(player).Director();
    if (director == nullptr) {
        return;
    }
    qorv::AutomationTestAccess seam(*director);
    const qorv::AutomationFrame &frame = seam.Frame();
    // A frame without a director step (paused, engine held) still has the last step's record.
    const bool stepped = frame.steps != steps;
    steps = frame.steps;
    if (stepped && frame.Any()) {
        std::printf("  %s\n", seam.Line().c_str());
    }
}

int Trace(qorv::QorvPlayer &player, const Options &options) {
    qorv::QorvPlayerTestAccess access(player);
    // Animated meshes read the device's timer: it follows the stepped clock.
    irr::ITimer *timer = access.Device()->getTimer();
    if (!options.realTime) {
        timer->stop();
        timer->setTime(static_cast<irr::u32>(g_now.load()));
    }
    const std::uint64_t start = g_now.load();
    const auto wallStart = std::chrono::steady_clock::now();
    if (options.capture) {
        PrepareCapture(player, options);
    }
    player.setScriptFromFil(options.fromFil);
    if (!player.playScriptFile(Wide(Absolute(options.script)).c_str(), nullptr, options.capture)) {
        // No show to trace: a caller that only looks at the exit status must see it too.
        std::printf("  playscript -> false\n");
        // Without --log the log is off: point to the way to read why.
        std::fprintf(stderr, "qorv-trace: the player cannot play %s (%s)\n", options.script.c_str(),
                     options.logCopy.empty() ? "--log FILE keeps the player's log, which says why"
                                             : "its log says why");
        return 1;
    }
    std::uint64_t soundFrames = 0;
    std::uint64_t directorSteps = 0;
    if (options.watchDirector) {
        qorv::Automation *director = access.Director();
        directorSteps =
            director != nullptr ? qorv::AutomationTestAccess(*director).Frame().steps : 0;
    }
    qorvtest::FrameTimes frameTimes;
    qorvtest::FrameTimes bareTimes;
    for (int frame = 1; frame <= options.frames; ++frame) {
        bool hold = false;
        auto range = options.actions.equal_range(frame);
        for (auto it = range.first; it != range.second; ++it) {
            if (!Perform(player, it->second, hold)) {
                std::fprintf(stderr, "qorv-trace: unknown action %s\n", it->second.c_str());
                return 2;
            }
        }
        const std::uint64_t frameMs =
            static_cast<std::uint64_t>(frame) * options.msNumerator / options.msDenominator;
        if (options.realTime) {
            // The engine reads the system clock itself; the tool only paces the draws.
            if (player.didPlayEnd()) {
                break;
            }
            std::this_thread::sleep_until(wallStart + std::chrono::milliseconds(frameMs));
        } else {
            g_now = start + frameMs;
            timer->setTime(static_cast<irr::u32>(g_now.load()));
        }
        if (options.soundClock &&
            !qorv::platform::SpeechWorker::WaitForPrepared(std::chrono::seconds(60))) {
            std::fprintf(stderr, "qorv-trace: speech still being made after 60 s\n");
        }
        PumpSound(start, g_now.load() - start, soundFrames);
        const std::int32_t before = player.getLinenumber();
        frameTimes.Start();
        auto draw = [&] {
            if (hold) {
                qorv::EngineMutexHolder holder(access.EngineMutex());
                player.Draw();
            } else {
                player.Draw();
            }
        };
        draw();
        // A line held while workers read its files (a model, a picture) waits for them in real
        // time, which a stepped clock does not give: it is drawn again at the same time until
        // the line has run, so that a trace does not hang on how busy the machine is.
        if (!options.realTime &&
            !access.WaitOutHeldReads(draw, std::chrono::seconds(options.readLimit))) {
            return 1;
        }
        if (options.frameTimes && !hold && !access.SkipNow()) {
            frameTimes.Stop();
            if (options.bareTimes) {
                // The scene as the frame left it, begun, drawn and shown by Irrlicht alone:
                // the show's meshes where the show put them, without anything of the player's.
                irr::video::IVideoDriver *driver = access.VideoDriver();
                bareTimes.Start();
                driver->beginScene(true, true, irr::video::SColor(255, 0, 0, 0));
                access.Device()->getSceneManager()->drawAll();
                driver->endScene();
                bareTimes.Stop();
            }
        }
        // A line ran when the counter moved and the sequencer stands on a statement (the
        // tail of a list is no line).
        const qorv::Doit *line = access.CurrentLine();
        std::string dispatched = "-";
        if (player.getLinenumber() != before && line != nullptr && line->next != nullptr) {
            dispatched = std::string(line->ObjectC() != nullptr ? line->ObjectC() : "?") + ":" +
                         (line->CommandC() != nullptr ? line->CommandC() : "?");
        }
        std::printf("%d %s line=%d prog=%d %s run=%d pause=%d seek=%d idle=%d int=%d end=%d\n",
                    frame, hold ? "idle" : (access.SkipNow() ? "skipped" : "rendered"),
                    player.getLinenumber(), access.ProgressCounter(), dispatched.c_str(),
                    player.getStatusPlay(), player.getStatusPause(), player.getStatusSeek(),
                    access.Idling(), player.getStatusInterruptPlay(), player.didPlayEnd());
        for (const std::string &watch : options.watches) {
            PrintWatch(player, watch);
        }
        if (options.watchDirector) {
            PrintDirector(player, directorSteps);
        }
        const auto shot = options.shots.find(frame);
        if (shot != options.shots.end() &&
            !scenetest::WriteFrame(access.VideoDriver(), Absolute(shot->second).c_str())) {
            std::fprintf(stderr, "qorv-trace: no screenshot for %s\n", shot->second.c_str());
            return 1;
        }
    }
    if (options.capture) {
        player.stop();
        PrintCaptureStatus(player);
    }
    if (options.frameTimes) {
        frameTimes.Print();
        if (options.bareTimes)
            bareTimes.Print("bare frame");
    }
    return 0;
}

//! Milliseconds per drawn frame of a script of colour changes, without and with the frame
//! writer (every drawn frame written: frame time 0), in one run.
int BenchCapture(qorv::QorvPlayer &player, const Options &options) {
    std::wstring text = L"//! QORV Version 3.0\n";
    for (int i = 0; i < 400; ++i) {
        text += i % 2 == 0 ? L"cgenv:bgcolor(r=0.1, g=0.2, b=0.3)\n"
                           : L"cgenv:bgcolor(r=0.9, g=0.5, b=0.1)\n";
    }
    using Clock = std::chrono::steady_clock;
    double results[2] = {0.0, 0.0};
    int frames[2] = {0, 0};
    for (int pass = 0; pass < 2; ++pass) {
        const bool capture = pass == 1;
        if (capture) {
            player.setCaptureOptions(false);
            player.setCaptureParameter(Wide(options.captureWork).c_str(),
                                       Wide(options.captureOut).c_str(), L"bench.wmv", 1, 3, 2, 3,
                                       2, 2, false);
        }
        std::wstring copy = text;
        if (!player.playScript(&copy[0], nullptr, capture)) {
            std::fprintf(stderr, "qorv-trace: the bench script does not start\n");
            return 1;
        }
        player.Draw(); // the reset
        const Clock::time_point start = Clock::now();
        while (player.getStatusPlay()) {
            player.Draw();
            ++frames[pass];
        }
        results[pass] =
            std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames[pass];
        if (capture) {
            qorv::QorvPlayer::QORVPLAYERCAPTURESTATUS status = {};
            status.size = sizeof status;
            player.getCaptureStatus(&status);
            std::printf("frames written: %d\n", status.videoValue);
            player.stop();
        }
    }
    std::printf("without the frame writer: %d frames, %.3f ms per frame\n", frames[0], results[0]);
    std::printf("with the frame writer: %d frames, %.3f ms per frame\n", frames[1], results[1]);
    return 0;
}

//! Microseconds per frame while skipping (a seek to 0.9) and while rendering, over 5,000 lines.
int Bench(qorv::QorvPlayer &player) {
    std::wstring text;
    for (int i = 0; i < 5000; ++i) {
        text += i % 2 == 0 ? L"cgenv:bgcolor(r=0.1, g=0.2, b=0.3)\n" : L"captionout()\n";
    }
    qorv::QorvPlayerTestAccess access(player);
    if (!player.playScript(&text[0], nullptr, false)) {
        std::fprintf(stderr, "qorv-trace: the bench script does not parse\n");
        return 1;
    }
    player.Draw(); // the reset and the first line
    player.seekScript(0.9f);
    using Clock = std::chrono::steady_clock;
    double skipping = 0.0;
    double rendering = 0.0;
    int skipped = 0;
    int rendered = 0;
    while (player.getStatusPlay()) {
        const bool skip = player.getStatusSeek();
        const Clock::time_point start = Clock::now();
        player.Draw();
        const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        if (skip) {
            skipping += us;
            ++skipped;
        } else {
            rendering += us;
            ++rendered;
        }
    }
    std::printf("skipping frames: %d, %.2f us per frame\n", skipped,
                skipped > 0 ? skipping / skipped : 0.0);
    std::printf("rendered frames: %d, %.2f us per frame\n", rendered,
                rendered > 0 ? rendering / rendered : 0.0);
    return 0;
}

// Mesa's driver is unloaded when the device closes; what it still holds then (a movie's texture
// leaves some) is reported as leaks from an unknown module, which no suppression can match.
// Pinned, its memory stays reachable.
int PinMesa(dl_phdr_info *info, std::size_t, void *) {
    const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
    if (name.find("/dri/") != std::string::npos || name.find("libGLX_mesa") != std::string::npos ||
        name.find("libgallium") != std::string::npos ||
        name.find("libglapi") != std::string::npos) {
        dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
    return 0;
}

//! The trace's own configuration: its driver, no vertical sync, its log level, then `more`
//! (items and groups of another configuration).
//! The trace's configuration: `prolog` (what comes before the root: a byte-order mark, the XML
//! declaration with its encoding), the trace's own items, then `more`, which is in the prolog's
//! encoding; the trace's items are ASCII, which every encoding a configuration may be in (UTF-8,
//! Shift-JIS, EUC-JP) spells alike.
std::string
TraceConfig(const Options &options, const std::string &more,
            const std::string &prolog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") {
    std::ostringstream config;
    config << prolog << "<VynCoreConfig>\n"
           << "  <Item name=\"DriverType\" type=\"int\">" << options.driver << "</Item>\n"
           << "  <Item name=\"VSync\" type=\"bool\">" << (options.vsync ? "true" : "false")
           << "</Item>\n"
           << (options.configLog
                   ? ""
                   : "  <Group name=\"Log\">\n    <Item name=\"LogLevel\" "
                     "type=\"int\">" +
                         std::to_string(options.logCopy.empty() ? 0 : 5) + "</Item>\n  </Group>\n")
           << more << "</VynCoreConfig>\n";
    return config.str();
}

//! Text for an XML element's content: the markup characters as entities.
std::string XmlEscaped(const std::string &text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

//! `group` with the value of each relative path item (`type="path"`) joined to `folder`: the
//! engine takes such a value from its execution folder, which the trace replaces by its private
//! one. Absolute paths, "USER_TEMP" and URLs stay as written.
std::string AnchorRelativePaths(const std::string &group, const std::string &folder) {
    std::string result;
    std::size_t at = 0;
    for (std::size_t item = group.find("<Item"); item != std::string::npos;
         item = group.find("<Item", at)) {
        const std::size_t open = group.find('>', item);
        const std::size_t close = open == std::string::npos ? open : group.find("</Item>", open);
        if (close == std::string::npos) {
            break;
        }
        const std::string tag = group.substr(item, open - item);
        std::string value = group.substr(open + 1, close - open - 1);
        const std::size_t first = value.find_first_not_of(" \t\r\n");
        const std::size_t last = value.find_last_not_of(" \t\r\n");
        value = first == std::string::npos ? "" : value.substr(first, last - first + 1);
        result += group.substr(at, open + 1 - at);
        if (!folder.empty() && tag.find("type=\"path\"") != std::string::npos && !value.empty() &&
            value[0] != '/' && value != "USER_TEMP" && value.find("://") == std::string::npos &&
            value.rfind("<![CDATA[", 0) != 0) {
            result += XmlEscaped(folder) + "/" + value;
        } else {
            result += group.substr(open + 1, close - open - 1);
        }
        at = close;
    }
    return result + group.substr(at);
}

//! --config: the file's groups other than Log (voice types, speech, lighting, ...) and its
//! Language under the trace's own items; its other top-level items (driver, vertical sync, ...)
//! give way to the trace's.
//! Relative paths in it count from `engineFolder`, the execution folder the engine would have
//! had without the trace's, as they do in the engine's own configuration (the shipped voice
//! lies beside the programs). False when the file cannot be read or has no configuration root.
bool ReadConfig(const Options &options, const std::string &engineFolder, std::string &text) {
    std::ifstream in(options.config, std::ios::binary);
    if (!in) {
        return false;
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string file = bytes.str();
    // Read by the engine's reader under its rules for its configuration first, so that the
    // groups taken from it are what the engine itself would read.
    {
        qorv::XMLParser reader;
        reader.SetBounds(qorv::ConfigData::kFileBounds);
        try {
            reader.Parse(Wide(options.config).c_str());
        } catch (...) {
            if (!reader.Refusal().empty()) {
                std::fprintf(stderr, "qorv-trace: %s\n", reader.Refusal().c_str());
            }
            return false;
        }
    }
    const std::size_t open = file.find("<VynCoreConfig>");
    const std::size_t close = file.rfind("</VynCoreConfig>");
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return false;
    }
    // Top-level groups, found by counting the group tags; comments are left out first.
    std::string body = file.substr(open + 15, close - open - 15);
    for (std::size_t at = body.find("<!--"); at != std::string::npos; at = body.find("<!--")) {
        const std::size_t end = body.find("-->", at);
        body.erase(at, end == std::string::npos ? std::string::npos : end + 3 - at);
    }
    std::string groups;
    std::size_t at = 0;
    while ((at = body.find("<Group", at)) != std::string::npos) {
        int depth = 0;
        std::size_t scan = at;
        std::size_t end = std::string::npos;
        while (scan < body.size()) {
            const std::size_t nextOpen = body.find("<Group", scan);
            const std::size_t nextClose = body.find("</Group>", scan);
            if (nextClose == std::string::npos) {
                return false;
            }
            if (nextOpen != std::string::npos && nextOpen < nextClose) {
                ++depth;
                scan = nextOpen + 6;
            } else {
                --depth;
                scan = nextClose + 8;
                if (depth == 0) {
                    end = scan;
                    break;
                }
            }
        }
        if (end == std::string::npos) {
            return false;
        }
        const std::string group = body.substr(at, end - at);
        if (options.configLog || group.rfind("<Group name=\"Log\"", 0) != 0) {
            groups += "  " + AnchorRelativePaths(group, engineFolder) + "\n";
        }
        at = end;
    }
    // The log's language is the file's: the trace names none of its own.
    const std::size_t language = body.find("<Item name=\"Language\"");
    if (language != std::string::npos) {
        const std::size_t end = body.find("</Item>", language);
        if (end != std::string::npos) {
            groups = "  " + body.substr(language, end + 7 - language) + "\n" + groups;
        }
    }
    // Its groups keep their bytes under the file's own declaration, so the copy is in the
    // file's encoding.
    text = TraceConfig(options, groups, file.substr(0, open));
    return true;
}

bool ParseAt(const std::string &text, int &frame, std::string &rest) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) {
        return false;
    }
    frame = std::atoi(text.substr(0, colon).c_str());
    rest = text.substr(colon + 1);
    return frame > 0 && !rest.empty();
}

} // namespace

int main(int argc, char **argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        int frame = 0;
        std::string rest;
        if (arg == "--frames" && hasValue) {
            options.frames = std::atoi(argv[++i]);
        } else if (arg == "--ms-per-frame" && hasValue) {
            if (!ParseMilliseconds(argv[++i], options.msNumerator, options.msDenominator)) {
                return Usage();
            }
        } else if (arg == "--size" && hasValue) {
            if (!ParseSize(argv[++i], options.width, options.height)) {
                return Usage();
            }
        } else if (arg == "--watch" && hasValue && std::string(argv[i + 1]) == "director") {
            options.watchDirector = true;
            ++i;
        } else if (arg == "--seed" && hasValue) {
            std::uint64_t seed = 0;
            if (!ParseDigits(argv[++i], seed) || seed > 0xFFFFFFFFu) {
                return Usage();
            }
            options.seeded = true;
            options.seed = static_cast<unsigned>(seed);
        } else if (arg == "--watch" && hasValue) {
            const std::string watch = argv[++i];
            if (watch.rfind("camera:", 0) != 0 && watch.rfind("drawing:", 0) != 0 &&
                watch.rfind("prop:", 0) != 0 && watch.rfind("light:", 0) != 0 &&
                watch.rfind("character:", 0) != 0 && watch.rfind("parts:", 0) != 0 &&
                watch.rfind("voice:", 0) != 0) {
                return Usage();
            }
            options.watches.push_back(watch);
        } else if (arg == "--fake-voice" && hasValue) {
            std::uint64_t ms = 0;
            if (!ParseDigits(argv[++i], ms) || ms == 0 || ms > 60000) {
                return Usage();
            }
            options.fakeVoiceMs = static_cast<unsigned>(ms);
        } else if (arg == "--driver" && hasValue) {
            const std::string driver = argv[++i];
            if (driver == "null") {
                options.driver = 0;
            } else if (driver == "burning") {
                options.driver = 2;
            } else if (driver == "opengl") {
                options.driver = 5;
            } else if (driver.size() == 1 && driver[0] >= '0' && driver[0] <= '5') {
                // A configuration's number as it is written, the Windows ones too.
                options.driver = driver[0] - '0';
            } else {
                return Usage();
            }
        } else if (arg == "--at" && hasValue && ParseAt(argv[++i], frame, rest)) {
            options.actions.emplace(frame, rest);
        } else if (arg == "--shot" && hasValue && ParseAt(argv[++i], frame, rest)) {
            // Named from the caller's folder: the player runs in a private one.
            options.shots[frame] = Absolute(rest);
        } else if (arg == "--curtain" && hasValue) {
            options.curtain = Absolute(argv[++i]);
        } else if (arg == "--sound-clock") {
            options.soundClock = true;
        } else if (arg == "--from-fil") {
            options.fromFil = true;
        } else if (arg == "--read-limit" && hasValue) {
            std::uint64_t seconds = 0;
            if (!ParseDigits(argv[++i], seconds) || seconds == 0 || seconds > 3600) {
                return Usage();
            }
            options.readLimit = static_cast<int>(seconds);
        } else if (arg == "--endless-reads") {
            options.endlessReads = true;
        } else if (arg == "--real-time") {
            options.realTime = true;
        } else if (arg == "--log" && hasValue) {
            options.logCopy = Absolute(argv[++i]);
        } else if (arg == "--boxes") {
            g_characterBoxes = true;
        } else if (arg == "--config-log") {
            options.configLog = true;
        } else if (arg == "--vsync") {
            options.vsync = true;
        } else if (arg == "--config" && hasValue) {
            options.config = Absolute(argv[++i]);
        } else if (arg == "--frame-ms") {
            options.frameTimes = true;
        } else if (arg == "--bare-ms") {
            options.bareTimes = true;
        } else if (arg == "--bench") {
            options.bench = true;
        } else if (arg == "--capture" && i + 2 < argc) {
            options.capture = true;
            options.captureWork = Absolute(argv[++i]);
            options.captureOut = Absolute(argv[++i]);
        } else if (arg == "--options") {
            options.captureOptions = true;
        } else if (arg == "--capture-name" && hasValue) {
            options.captureName = argv[++i];
        } else if (arg.size() > 0 && arg[0] != '-' && options.script.empty()) {
            options.script = Absolute(arg);
        } else {
            return Usage();
        }
    }
    if (options.script.empty() && !options.bench) {
        return Usage();
    }
    for (auto &action : options.actions) {
        const std::size_t equals = action.second.find('=');
        const std::string name = action.second.substr(0, equals);
        if ((name == "playscript" || name == "interrupt" || name == "interrupt-return") &&
            equals != std::string::npos) {
            action.second = name + "=" + Absolute(action.second.substr(equals + 1));
        }
    }

    // Where the engine would read its configuration without the trace's: the caller's
    // QORV_EXECUTION_FOLDER or the folder of the program.
    const std::string engineFolder = qorv::platform::ProgramFolder::ExecutionFolder().folder;
    // The player reads its configuration from a private folder, named as its execution folder;
    // it stays the current folder for the log file.
    if (!MakePrivateFolder()) {
        std::perror("qorv-trace: private folder");
        return 1;
    }
    const std::string folder = g_exitFolder;
    g_exitLogCopy = options.logCopy;
    std::string configText;
    if (!options.config.empty() && !ReadConfig(options, engineFolder, configText)) {
        std::fprintf(stderr, "qorv-trace: cannot use the configuration %s\n",
                     options.config.c_str());
        return 1;
    }
    if (options.config.empty()) {
        // The engine's default voice file is relative to the execution folder, which is the
        // trace's private folder here: it is named where the engine would find it.
        std::string voice;
        qorv::ConvertWideToMultiByte(qorv::ConfigData::kDefaultVoiceFile, voice,
                                     qorv::CODE_KIND_UTF8);
        configText = TraceConfig(
            options, "  " +
                         AnchorRelativePaths("<Group name=\"OpenJTalk\">\n    <Item "
                                             "name=\"VoiceFile\" type=\"path\">" +
                                                 XmlEscaped(voice) + "</Item>\n  </Group>",
                                             engineFolder) +
                         "\n");
    }
    {
        std::ofstream config("VynConfig.xml");
        config << configText;
    }
    if (!options.curtain.empty()) {
        std::ifstream in(options.curtain, std::ios::binary);
        std::ofstream out("default.jpg", std::ios::binary);
        if (!in || !(out << in.rdbuf())) {
            std::fprintf(stderr, "qorv-trace: cannot copy the curtain %s\n",
                         options.curtain.c_str());
            return 1;
        }
    }
    if (options.realTime && options.soundClock) {
        return Usage();
    }
    if (!options.bench && !options.realTime) {
        qorv::platform::Clock::SetClockFunction(&SteppedClock);
    }
    if (options.fakeVoiceMs) {
        qorvtest::FakeVoice::InstallForCharacters(options.fakeVoiceMs);
    }
    if (options.soundClock) {
        qorv::platform::SoundDevice::SetOutputFactoryForTesting(
            [] { return std::make_unique<TraceSoundOutput>(); });
    }
    std::unique_ptr<playertest::EndlessReads> endless;
    if (options.endlessReads) {
        endless = std::make_unique<playertest::EndlessReads>();
    }
    int status = 0;
    {
        // Irrlicht greets on standard output; the trace is the only output wanted there.
        std::fflush(stdout);
        const int savedOut = dup(1);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        qorv::QorvPlayer *player = nullptr;
        std::string refused; // why the player's start threw (a configuration it refused)
        try {
            player = qorv::createQorvplayer(options.width, options.height, false);
        } catch (const qorv::QorvException &caught) {
            refused = caught.GetMessage() != nullptr ? caught.GetMessage() : "";
        }
        std::fflush(stdout);
        dup2(savedOut, 1);
        close(quiet);
        close(savedOut);
        if (player == nullptr) {
            std::fprintf(stderr, "qorv-trace: no player%s%s\n", refused.empty() ? "" : ": ",
                         refused.c_str());
            return 1;
        }
        if (qorv::QorvPlayerTestAccess(*player).Device() == nullptr) {
            // The player logged why (no display, no driver) and refuses to play.
            std::fprintf(stderr, "qorv-trace: the player made no device; see its log\n");
            qorv::deleteQorvplayer(player);
            status = 1;
        } else {
            if (options.seeded) {
                // The start-up seeded this thread's generator with 1; the frames run on it.
                qorv::SysSrand(options.seed);
            }
            TraceDialogs dialogs(options);
            qorv::QorvDialogs::Set(&dialogs);
            dl_iterate_phdr(&PinMesa, nullptr);
            player->DrawThreadStart();
            if (options.bench) {
                status = options.capture ? BenchCapture(*player, options) : Bench(*player);
            } else {
                status = Trace(*player, options);
            }
            player->DrawThreadEnd();
            qorv::deleteQorvplayer(player);
            qorv::QorvDialogs::Set(nullptr);
        }
    }
    if (!options.logCopy.empty()) {
        std::ifstream in(folder + "/VynPlayer.log", std::ios::binary);
        std::ofstream out(options.logCopy, std::ios::binary);
        if (!out || (in && !(out << in.rdbuf()))) {
            std::fprintf(stderr, "qorv-trace: cannot copy the log to %s\n",
                         options.logCopy.c_str());
            status = status == 0 ? 1 : status;
        }
    }
    std::fflush(stdout);
    return status;
}
