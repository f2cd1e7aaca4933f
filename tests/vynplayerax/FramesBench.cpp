// Benchmark, never run by ctest: Draws per second and the host's CPU time over 10 s, for the
// control in vynhost while stopped (the overlay shown) and while playing, against the player
// program playing the same script. One private X server; the Draws are counted by a library
// preloaded into each host (libvynplayerax_bench_drawcount.so), which also reports the
// process's getrusage.
//
//   vynplayerax_bench_frames [SECONDS]
// The test helpers first: Xlib's macros would clash with the test library's names.
#include "ControlTree.h"
#include "HttpTestServer.h"
#include "ProgramCopy.h"
#include "XvfbServer.h"

#include "BenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

using namespace vynaxbench;

constexpr unsigned long kRed = 0xFF0000;
constexpr unsigned long kWhite = 0xFFFFFF;
const char *const kEngineWindow = "Vyn(Words-Into-Scenes)";

struct Sample {
    unsigned long draws = 0;
    long userMicros = 0;
    long systemMicros = 0;
};

bool ReadSample(const std::string &path, Sample &sample) {
    std::ifstream in(path);
    return static_cast<bool>(in >> sample.draws >> sample.userMicros >> sample.systemMicros);
}

// Waits up to `seconds` for `check`.
template <typename Check> bool WaitFor(double seconds, Check check) {
    const Clock::time_point start = Clock::now();
    while (Since(start) < seconds) {
        if (check())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Draws a second and CPU percent of one core over `seconds`, from the preloaded reports.
void Measure(const char *label, const std::string &countFile, double seconds) {
    Sample first, last;
    if (!ReadSample(countFile, first)) {
        std::printf("  %-22s no report from the host\n", label);
        return;
    }
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
    ReadSample(countFile, last);
    const double elapsed = Since(start);
    const double cpu =
        (last.userMicros - first.userMicros + last.systemMicros - first.systemMicros) / 1e6;
    std::printf("  %-22s %7.1f Draws/s  %5.1f %% CPU (user+system %.2f s in %.1f s)\n", label,
                (last.draws - first.draws) / elapsed, 100.0 * cpu / elapsed, cpu, elapsed);
}

} // namespace

int main(int argc, char **argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    qorvtest::XvfbServer xvfb;
    if (!xvfb.ok()) {
        std::fprintf(stderr, "no X server: %s\n", xvfb.error().c_str());
        return 1;
    }
    qorvtest::TempDir www, work;
    vynaxtest::ControlTree tree;
    tree.Register();
    www.write("long.qorv3", "cgenv: bgcolor(r=1.0, g=0.0, b=0.0)\nwait(time=60.0)\n");
    qorvtest::HttpTestServer server(qorvtest::HttpTestServer::Serving(www.path()));
    const std::string script = server.url("files/long.qorv3");
    const std::string preload = qorvtest::BinDir() + "/libvynplayerax_bench_drawcount.so";

    std::map<std::string, std::string> env = tree.Env();
    env["DISPLAY"] = xvfb.display();
    env["GDK_BACKEND"] = "x11";
    env["NO_AT_BRIDGE"] = "1";
    env["QORVPL_DIALOGS"] = tree.Dir().file("dialogs");
    env["LD_PRELOAD"] = preload;
    tree.Dir().write("dialogs/answers", "");
    Display *display = XOpenDisplay(xvfb.display().c_str());
    if (!display)
        return 1;
    std::printf("vynplayerax_bench_frames: %.0f s a phase, OpenGL without vsync under Xvfb\n",
                seconds);

    // The control: stopped with the overlay shown, then playing after a click on it.
    {
        std::map<std::string, std::string> hostEnv = env;
        hostEnv["QORV_DRAW_COUNT_FILE"] = work.file("host.count");
        const pid_t pid =
            Spawn(qorvtest::BinDir() + "/vynhost",
                  {"--progid", "VYNPLAYERAX.VynplayerAxCtrl.1", "--size", "400x320", "--param",
                   "TargetScript=" + script, "--seconds", std::to_string(3 * seconds + 60)},
                  hostEnv);
        Window engine = 0;
        WaitFor(30, [&] {
            return (engine = FindByName(display, DefaultRootWindow(display), kEngineWindow));
        });
        // Where the render area is now: the windows are placed after they are made.
        int cx = 0, cy = 0, px = 0, py = 0;
        auto place = [&] {
            XWindowAttributes attributes;
            return engine && XGetWindowAttributes(display, engine, &attributes) &&
                   OnScreen(display, engine, attributes.width / 2, attributes.height / 2, cx, cy) &&
                   OnScreen(display, engine, 10, 10, px, py);
        };
        if (WaitFor(30, [&] { return place() && ScreenPixel(display, cx, cy) == kWhite; })) {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            place();
            Measure("vynhost, stopped", hostEnv["QORV_DRAW_COUNT_FILE"], seconds);
            Click(env, cx, cy);
            if (WaitFor(10, [&] { return ScreenPixel(display, px, py) == kRed; }))
                Measure("vynhost, playing", hostEnv["QORV_DRAW_COUNT_FILE"], seconds);
            else
                std::printf("  vynhost did not play\n");
        } else {
            std::printf("  vynhost showed no overlay\n");
        }
        End(pid);
    }

    // The player program playing the same URL.
    {
        qorvtest::TempDir programDir;
        qorvtest::ProgramCopyOptions copyOptions;
        copyOptions.driverType = 4;
        qorvtest::ProgramCopy program(programDir.path(), copyOptions);
        std::map<std::string, std::string> programEnv = env;
        for (const auto &pair : program.Environment())
            programEnv[pair.first] = pair.second;
        programEnv["QORV_DRAW_COUNT_FILE"] = work.file("program.count");
        const pid_t pid = Spawn(program.Program(), {script}, programEnv);
        Window engine = 0;
        int px = 0, py = 0;
        const bool playing =
            WaitFor(30,
                    [&] {
                        return (engine =
                                    FindByName(display, DefaultRootWindow(display), kEngineWindow));
                    }) &&
            WaitFor(20, [&] {
                return OnScreen(display, engine, 10, 10, px, py) &&
                       ScreenPixel(display, px, py) == kRed;
            });
        if (playing) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            Measure("qorvpl, playing", programEnv["QORV_DRAW_COUNT_FILE"], seconds);
        } else {
            std::printf("  qorvpl did not play the URL within 20 s\n");
            Measure("qorvpl, not playing", programEnv["QORV_DRAW_COUNT_FILE"], seconds);
        }
        End(pid);
    }
    XCloseDisplay(display);
    return 0;
}
