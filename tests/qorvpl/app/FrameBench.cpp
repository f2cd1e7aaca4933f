// Benchmark, never run by ctest: the player program playing the demo script on a private Xvfb
// (Burning's renderer) for 10 seconds: its frames a second (the drawing thread's own count,
// logged at the end) and its CPU time over those seconds (/proc/<pid>/stat). Reference in the
// same run: qorv-trace drawing the same script unpaced on the same driver and size (frames a
// second and CPU time), and qorv-trace --bench's time per frame.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BinDir.h"
#include "ProgramCopy.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "XvfbServer.h"

namespace {

using Clock = std::chrono::steady_clock;
// Serves both as the length of the measured sleep and as the divisor of the CPU percentage, so the
// two stay in step.
constexpr int kSeconds = 10;

// User and system CPU seconds of a running process.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The second field is the program name in parentheses, which may itself hold spaces or
    // parentheses; only the last one surely ends it.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    // Skips the parenthesis and the space after it, so the first word read is field 3, which is
    // why the loop counts from 3.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    // Fields 14 and 15 count clock ticks: at 100 ticks a second, 200 user and 50 system ticks give
    // 2.5 s.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Picks the leftmost of the process's visible windows with that title, or an empty string while
// there is none. With windows at X=100 and X=600 the first is taken; on a tie the one listed first
// stays.
std::string MainWindow(pid_t pid) {
    const qorvtest::ProcessResult found =
        qorvtest::RunProcess("xdotool", {"search", "--onlyvisible", "--pid", std::to_string(pid),
                                         "--name", "^Vyn Player$"});
    std::istringstream ids(found.out);
    std::string id, best;
    // Larger than a real screen coordinate, so the first window found is taken.
    int bestX = 1 << 30;
    while (std::getline(ids, id)) {
        const std::string geometry =
            qorvtest::RunProcess("xdotool", {"getwindowgeometry", "--shell", id}).out;
        const std::size_t at = geometry.find("X=");
        const int x = at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + 2);
        if (x < bestX) {
            bestX = x;
            best = id;
        }
    }
    return best;
}

} // namespace

int main() {
    qorvtest::XvfbServer xvfb;
    if (!xvfb.ok()) {
        std::fprintf(stderr, "Xvfb: %s\n", xvfb.error().c_str());
        return 1;
    }
    const std::string script = qorvtest::BinDir() + "/Datafiles/samples/scripts/show.qorv3";
    qorvtest::TempDir temp;
    for (const char *folder : {"prog", "home", "dialogs"})
        std::filesystem::create_directories(temp.file(folder));
    temp.write("dialogs/answers", "");
    qorvtest::ProgramCopy copy(temp.file("prog"));
    qorvtest::ProgramStart played;
    played.home = temp.file("home");
    played.dialogs = temp.file("dialogs");
    played.args = {script};
    played.output = temp.file("output.txt");

    // The program.
    const pid_t pid = copy.Start(played);
    std::string window;
    // Each try waits 100 ms before it searches, so the limit is a minute plus the time the
    // searches take.
    for (int i = 0; i < 600 && window.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        window = MainWindow(pid);
    }
    if (window.empty()) {
        std::fprintf(stderr, "qorvpl showed no window\n");
        return 1;
    }
    // Read only once the window is up, which keeps the cost of starting out of the difference.
    const double cpuBefore = CpuSeconds(pid);
    std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
    // Has to come before the program is closed: its /proc entry goes away once waitpid has
    // collected it.
    const double cpu = CpuSeconds(pid) - cpuBefore;
    qorvtest::RunProcess("xdotool", {"mousemove", "--window", window, "500", "10", "click", "1"});
    int status = 0;
    // The log is read after this wait because the frame count is written as the program ends.
    waitpid(pid, &status, 0);
    const std::string log = qorvtest::TempDir::read(copy.LogPath());
    const std::string key = "The drawing thread drew ";
    const std::size_t at = log.find(key);
    // Both stay 0 when the log lacks the line, and the report then shows 0.0 frames a second
    // instead of dividing by zero.
    long frames = 0;
    long long ms = 0;
    if (at != std::string::npos)
        std::sscanf(log.c_str() + at + key.size(), "%ld frames in %lld ms", &frames, &ms);
    // For example, 600 frames in 10000 ms print as 60.0, and 2.5 s of CPU over 10 s as 25 %. An
    // exit of -1 means a signal ended the program.
    std::printf("qorvpl, show.qorv3 on Burning's (500x375), paced: %.1f frames a second (%ld in "
                "%lld ms), CPU %.2f s over %d s (%.0f %% of a core); exit %d\n",
                ms > 0 ? frames * 1000.0 / static_cast<double>(ms) : 0.0, frames, ms, cpu, kSeconds,
                cpu * 100.0 / kSeconds, WIFEXITED(status) ? WEXITSTATUS(status) : -1);

    // The reference: the same script drawn unpaced by qorv-trace, 600 frames (10 s of the
    // script's time at 60 frames a second).
    const int traceFrames = 600;
    // Started before the process is, so the wall time includes its loading as well as its drawing.
    const auto start = Clock::now();
    qorvtest::ProcessOptions quiet;
    quiet.setEnv["SDL_AUDIODRIVER"] = "dummy";
    const pid_t trace = qorvtest::StartProcess(
        qorvtest::BinDir() + "/qorv-trace",
        {"--driver", "burning", "--size", "500x375", "--frames", std::to_string(traceFrames), script},
        quiet, temp.file("trace.txt"));
    rusage usage{};
    // Collects the child and its own CPU use in one call, so the player's time, from a child that
    // ended earlier, is not mixed in.
    wait4(trace, &status, 0, &usage);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double traceCpu =
        static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("qorv-trace, the same script unpaced: %.1f frames a second (%d in %.2f s), CPU "
                "%.2f s; exit %d\n",
                traceFrames / wall, traceFrames, wall, traceCpu,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    const qorvtest::ProcessResult bench = qorvtest::RunProcess(qorvtest::BinDir() + "/qorv-trace",
                                                               {"--driver", "burning", "--bench"});
    std::printf("qorv-trace --bench:\n%s", bench.out.c_str());
    return 0;
}
