// Benchmark, never run by ctest: Draws per second and the host's CPU time over 10 s, for the
// control in vynhost while stopped (the overlay shown) and while playing, against the player
// program without a script and playing the same script from the same URL. One private X server; the
// Draws are counted by a library preloaded into each host (libvynplayerax_bench_drawcount.so),
// which also reports the process's getrusage.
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
    long atMicros = 0; // the host's steady clock when it wrote the report
};

bool ReadSample(const std::string &path, Sample &sample) {
    std::ifstream in(path);
    return static_cast<bool>(in >> sample.draws >> sample.userMicros >> sample.systemMicros >>
                             sample.atMicros);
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

struct Figures {
    double drawsPerSecond = -1.0;
    double cpuPercent = -1.0;
};

// Draws a second and CPU percent of one core over about `seconds`, between two of the host's
// own reports (their times, not the reader's, make the interval).
Figures Measure(const char *label, const std::string &countFile, double seconds) {
    Sample first, last;
    if (!ReadSample(countFile, first)) {
        std::printf("  %-18s no report from the host\n", label);
        return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
    if (!ReadSample(countFile, last) || last.atMicros <= first.atMicros) {
        std::printf("  %-18s the host stopped reporting\n", label);
        return {};
    }
    const double elapsed = (last.atMicros - first.atMicros) / 1e6;
    const double cpu =
        (last.userMicros - first.userMicros + last.systemMicros - first.systemMicros) / 1e6;
    Figures figures;
    figures.drawsPerSecond = (last.draws - first.draws) / elapsed;
    figures.cpuPercent = 100.0 * cpu / elapsed;
    std::printf("  %-18s %7.1f Draws/s  %5.1f %% CPU (user+system %.2f s in %.2f s)\n", label,
                figures.drawsPerSecond, figures.cpuPercent, cpu, elapsed);
    return figures;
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
    // No sound card on a test machine: every host gets SDL's silent device alike.
    env["SDL_AUDIODRIVER"] = "dummy";
    tree.Dir().write("dialogs/answers", "");
    Display *display = XOpenDisplay(xvfb.display().c_str());
    if (!display)
        return 1;
    // Windows come and go while the tree is walked: a vanished one is no failure.
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    std::map<std::string, Figures> figures;
    std::printf("vynplayerax_bench_frames: %.0f s a phase, OpenGL without vsync under Xvfb; load "
                "average at the start: %s\n",
                seconds, LoadAverage().c_str());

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
            figures["vynhost, stopped"] =
                Measure("vynhost, stopped", hostEnv["QORV_DRAW_COUNT_FILE"], seconds);
            Click(env, cx, cy);
            if (WaitFor(10, [&] { return ScreenPixel(display, px, py) == kRed; }))
                figures["vynhost, playing"] =
                    Measure("vynhost, playing", hostEnv["QORV_DRAW_COUNT_FILE"], seconds);
            else
                std::printf("  vynhost did not play\n");
        } else {
            std::printf("  vynhost showed no overlay\n");
        }
        End(pid);
    }

    // The player program from a folder of its own, OpenGL without vsync as the control's
    // configuration: started without a script (stopped), then with the same URL, which it
    // opens and plays at once.
    for (const bool playing : {false, true}) {
        qorvtest::TempDir programDir, privateDir;
        qorvtest::ProgramCopyOptions copyOptions;
        copyOptions.driverType = 4;
        qorvtest::ProgramCopy program(programDir.path(), copyOptions);
        std::map<std::string, std::string> programEnv =
            ProgramEnvironment(env, program.Environment(), privateDir.path());
        programEnv["QORV_DRAW_COUNT_FILE"] = work.file(playing ? "playing.count" : "stopped.count");
        const pid_t pid = Spawn(
            program.Program(),
            playing ? std::vector<std::string>{script} : std::vector<std::string>{}, programEnv);
        Window engine = 0;
        int px = 0, py = 0;
        const bool shown = WaitFor(30, [&] {
            return (engine = FindByName(display, DefaultRootWindow(display), kEngineWindow));
        });
        const auto red = [&] {
            return OnScreen(display, engine, 10, 10, px, py) &&
                   ScreenPixel(display, px, py) == kRed;
        };
        if (!shown) {
            std::printf("  qorvpl showed no engine window\n");
        } else if (!playing) {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            if (red())
                std::printf("  qorvpl played without a script\n");
            else
                figures["qorvpl, stopped"] =
                    Measure("qorvpl, stopped", programEnv["QORV_DRAW_COUNT_FILE"], seconds);
        } else if (WaitFor(20, red)) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            figures["qorvpl, playing"] =
                Measure("qorvpl, playing", programEnv["QORV_DRAW_COUNT_FILE"], seconds);
        } else {
            std::printf("  qorvpl did not play the URL within 20 s\n");
        }
        End(pid);
    }
    XCloseDisplay(display);

    // The control's timer asks for a Draw every 10 ms at the most.
    for (const char *leg : {"vynhost, stopped", "vynhost, playing"})
        if (figures.count(leg) && figures[leg].drawsPerSecond >= 0)
            std::printf("  %s: %s 100 Draws/s\n", leg,
                        figures[leg].drawsPerSecond <= 100.0 ? "within" : "OVER");
    for (const char *state : {"stopped", "playing"}) {
        const Figures &control = figures[std::string("vynhost, ") + state];
        const Figures &program = figures[std::string("qorvpl, ") + state];
        if (control.drawsPerSecond > 0 && program.drawsPerSecond > 0 && program.cpuPercent > 0)
            std::printf("  %s: vynhost / qorvpl = %.2f the Draws, %.2f the CPU\n", state,
                        control.drawsPerSecond / program.drawsPerSecond,
                        control.cpuPercent / program.cpuPercent);
    }
    std::printf("load average at the end: %s\n", LoadAverage().c_str());
    return 0;
}
