// Benchmark, never run by ctest: seconds from a start to the first red pixel of the render
// area, for the control in vynpage (started with the page's URL), the control in vynhost with
// the same TargetScript (both clicking the start overlay once it maps) and the player program
// opening the same URL. One private X server, one local server and script, ten rounds, the
// legs taking turns; prints the medians, also from each leg's first request to the server (the
// page for vynpage, the script for the others).
//
//   vynplayerax_bench_first_frame [ROUNDS]
// The test helpers first: Xlib's macros would clash with the test library's names.
#include "ControlTree.h"
#include "HttpTestServer.h"
#include "ProgramCopy.h"
#include "XvfbServer.h"

#include "BenchSupport.h"

#include <cstdio>
#include <cstdlib>

namespace {

using namespace vynaxbench;

constexpr unsigned long kRed = 0xFF0000;
constexpr unsigned long kWhite = 0xFFFFFF;
constexpr double kGiveUp = 30.0;
const char *const kEngineWindow = "Vyn(Words-Into-Scenes)";

struct Leg {
    const char *name;
    std::string program;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    bool clickOverlay;
    std::vector<double> seconds;          // from the start
    std::vector<double> fromFirstRequest; // from the leg's first request to the server
    int failures = 0;
};

struct Timing {
    double fromStart = -1.0;
    double fromFirstRequest = -1.0;
};

// One start: the seconds to the first red pixel from the start and from the first request the
// server saw (the page for vynpage, the script for the others); negative when none came.
Timing Round(Display *display, const qorvtest::HttpTestServer &server, const Leg &leg) {
    const int requestsBefore = server.requests();
    const Clock::time_point start = Clock::now();
    const pid_t pid = Spawn(leg.program, leg.args, leg.env);
    if (pid <= 0)
        return {};
    Timing timing;
    double requestAt = -1.0;
    // Looked at between the screen's checks, so within a few milliseconds.
    auto watchRequests = [&] {
        if (requestAt < 0 && server.requests() > requestsBefore)
            requestAt = Since(start);
    };
    Window engine = 0;
    while (!engine && Since(start) < kGiveUp) {
        watchRequests();
        engine = FindByName(display, DefaultRootWindow(display), kEngineWindow);
        if (!engine)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Where the render area is now: the windows are placed after they are made.
    int cx = 0, cy = 0, px = 0, py = 0;
    auto place = [&] {
        XWindowAttributes attributes;
        return engine && XGetWindowAttributes(display, engine, &attributes) &&
               OnScreen(display, engine, attributes.width / 2, attributes.height / 2, cx, cy) &&
               OnScreen(display, engine, 10, 10, px, py);
    };
    // The overlay takes a click only once the set-up is over: the click is repeated every
    // 200 ms while the overlay's white shows and no red came.
    Clock::time_point lastClick;
    bool clicked = false;
    while (engine && Since(start) < kGiveUp) {
        watchRequests();
        if (!place())
            break;
        if (ScreenPixel(display, px, py) == kRed) {
            timing.fromStart = Since(start);
            if (requestAt >= 0)
                timing.fromFirstRequest = timing.fromStart - requestAt;
            break;
        }
        if (leg.clickOverlay && OverlayMapped(display, engine) &&
            ScreenPixel(display, cx, cy) == kWhite && (!clicked || Since(lastClick) > 0.2)) {
            Click(leg.env, cx, cy);
            clicked = true;
            lastClick = Clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    End(pid);
    return timing;
}

} // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
    qorvtest::XvfbServer xvfb;
    if (!xvfb.ok()) {
        std::fprintf(stderr, "no X server: %s\n", xvfb.error().c_str());
        return 1;
    }
    qorvtest::TempDir www;
    vynaxtest::ControlTree tree;
    tree.Register();
    www.write("red.qorv3", "cgenv: bgcolor(r=1.0, g=0.0, b=0.0)\nwait(time=30.0)\n");
    qorvtest::HttpTestServer server(qorvtest::HttpTestServer::Serving(www.path()));
    const std::string script = server.url("files/red.qorv3");
    www.write("page.html", "<!DOCTYPE html>\n<html><head><title>bench</title></head>\n"
                           "<body style=\"margin:0; background:#ffffff\">\n"
                           "<object classid=\"clsid:{BE96B9C3-BAF7-4D25-A2DB-0ACACE28F09A}\"\n"
                           "        style=\"position:absolute; left:40px; top:60px; width:400px; "
                           "height:320px\">\n  <param name=\"TargetScript\" value=\"" +
                               script + "\"></object>\n</body></html>\n");

    std::map<std::string, std::string> env = tree.Env();
    env["DISPLAY"] = xvfb.display();
    env["GDK_BACKEND"] = "x11";
    env["NO_AT_BRIDGE"] = "1";
    env["QORVPL_DIALOGS"] = tree.Dir().file("dialogs");
    tree.Dir().write("dialogs/answers", "");
    // No sound card on a test machine: every host gets SDL's silent device alike.
    env["SDL_AUDIODRIVER"] = "dummy";

    // The player program from a folder of its own, OpenGL as the control's configuration.
    qorvtest::TempDir programDir, privateDir;
    qorvtest::ProgramCopyOptions copyOptions;
    copyOptions.driverType = 4;
    qorvtest::ProgramCopy program(programDir.path(), copyOptions);
    const std::map<std::string, std::string> programEnv =
        ProgramEnvironment(env, program.Environment(), privateDir.path());

    Display *display = XOpenDisplay(xvfb.display().c_str());
    if (!display)
        return 1;
    // Windows come and go while the tree is walked: a vanished one is no failure.
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    std::vector<Leg> legs = {
        {"vynpage",
         qorvtest::BinDir() + "/vynpage",
         {server.url("pages/page.html")},
         env,
         true,
         {},
         {},
         0},
        {"vynhost",
         qorvtest::BinDir() + "/vynhost",
         {"--progid", "VYNPLAYERAX.VynplayerAxCtrl.1", "--size", "400x320", "--param",
          "TargetScript=" + script, "--seconds", "60"},
         env,
         true,
         {},
         {},
         0},
        {"qorvpl", program.Program(), {script}, programEnv, false, {}, {}, 0},
    };
    const std::string loadBefore = LoadAverage();
    for (int round = 0; round < rounds; ++round) {
        for (Leg &leg : legs) {
            // A host that never played twice in a row will not now: its rounds are left out.
            if (leg.seconds.empty() && leg.failures >= 2)
                continue;
            const Timing timing = Round(display, server, leg);
            if (timing.fromStart < 0) {
                ++leg.failures;
            } else {
                leg.seconds.push_back(timing.fromStart);
                if (timing.fromFirstRequest >= 0)
                    leg.fromFirstRequest.push_back(timing.fromFirstRequest);
            }
        }
    }
    XCloseDisplay(display);

    std::printf("vynplayerax_bench_first_frame: %d rounds, seconds from the start to the first "
                "red pixel (median, min, max); load average %s at the start, %s at the end\n",
                rounds, loadBefore.c_str(), LoadAverage().c_str());
    std::map<std::string, double> medians;
    for (const Leg &leg : legs) {
        if (leg.seconds.empty()) {
            std::printf("  %-8s no red within %.0f s in any round\n", leg.name, kGiveUp);
            continue;
        }
        medians[leg.name] = Median(leg.seconds);
        std::printf("  %-8s %.3f  %.3f  %.3f  (%d rounds without red); from its first request "
                    "%.3f\n",
                    leg.name, medians[leg.name],
                    *std::min_element(leg.seconds.begin(), leg.seconds.end()),
                    *std::max_element(leg.seconds.begin(), leg.seconds.end()), leg.failures,
                    Median(leg.fromFirstRequest));
    }
    if (medians.count("vynhost") && medians.count("qorvpl"))
        std::printf("  vynhost / qorvpl = %.2f (at most 1.5)\n",
                    medians["vynhost"] / medians["qorvpl"]);
    if (medians.count("vynhost") && medians.count("vynpage"))
        std::printf("  vynpage - vynhost = %.3f s (the page's cost)\n",
                    medians["vynpage"] - medians["vynhost"]);
    return 0;
}
