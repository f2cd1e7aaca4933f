// Benchmark, never run by ctest: how long the player program takes from exec until its player
// area shows the background colour of the script named on its command line, watched with
// XGetImage every 5 ms on a private Xvfb, median of 10 starts. Reference in the same run: a
// bare Irrlicht program with the same driver and size clearing its window to that colour,
// timed alike. Then a 100,000-line CP932 script opened from the command line, against iconv
// converting the same file to UTF-8.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "BinDir.h"
#include "ProgramCopy.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "XvfbServer.h"

// After the test headers: Xlib's macros (None, Bool) clash with their names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "ScreenPixel.h"

namespace {

using Clock = std::chrono::steady_clock;

// The player pixel inside the main window, and inside the reference's own window.
constexpr int kPlayerX = 20, kPlayerY = 40;
constexpr int kRuns = 10;

std::string TitleOf(Display *display, Window window) {
    char *name = nullptr;
    std::string title;
    if (XFetchName(display, window, &name) && name != nullptr) {
        title = name;
        XFree(name);
    }
    return title;
}

// The viewable top-level window titled `title` with the smallest x (the player's editor
// carries the same title and sits at its right); false when none shows yet.
bool FindWindow(Display *display, const std::string &title, int &x, int &y) {
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) ||
            attributes.map_state != IsViewable || TitleOf(display, children[i]) != title)
            continue;
        int wx = 0, wy = 0;
        Window child = 0;
        XTranslateCoordinates(display, children[i], root, 0, 0, &wx, &wy, &child);
        if (!found || wx < x) {
            x = wx;
            y = wy;
            found = true;
        }
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

bool IsRed(Display *display, int x, int y) {
    return qorvtest::DrawablePixel(display, DefaultRootWindow(display), x, y) == 0xFF0000;
}

// Milliseconds from `launch` until the window titled `title` shows red at the player pixel; -1
// after 60 s.
double TimeToRed(Display *display, const std::function<pid_t()> &launch, const std::string &title) {
    const auto start = Clock::now();
    const pid_t pid = launch();
    if (pid <= 0)
        return -1;
    double ms = -1;
    while (Clock::now() - start < std::chrono::seconds(60)) {
        int x = 0, y = 0;
        if (FindWindow(display, title, x, y) && IsRed(display, x + kPlayerX, y + kPlayerY)) {
            ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            break;
        }
        usleep(5000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // The next start must not find this one's windows.
    usleep(200000);
    return ms;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

} // namespace

int main() {
    qorvtest::XvfbServer xvfb;
    if (!xvfb.ok()) {
        std::fprintf(stderr, "Xvfb: %s\n", xvfb.error().c_str());
        return 1;
    }
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return 1;
    qorvtest::TempDir temp;
    std::filesystem::create_directories(temp.file("prog"));
    std::filesystem::create_directories(temp.file("home"));
    qorvtest::ProgramCopy copy(temp.file("prog"));
    const auto player = [&copy, &temp](const std::string &script) {
        return [&copy, &temp, script] {
            qorvtest::ProgramStart start;
            start.home = temp.file("home");
            start.dialogs = temp.file("home");
            start.args = {script};
            return copy.Start(start);
        };
    };
    const auto reference = [] {
        return qorvtest::StartProcess(qorvtest::BinDir() + "/qorvpl_startup_reference", {}, {});
    };
    const std::string script = temp.write(
        "red.qorv3", "//! QORV Version 3.0\r\ncgenv:bgcolor(r=1, g=0, b=0)\r\nwait(time=600)\r\n");

    // A first start outside the figures: the settings folder and the sample copy are made.
    TimeToRed(display, player(script), "Vyn Player");

    std::vector<double> played, bare;
    for (int i = 0; i < kRuns; ++i) {
        played.push_back(TimeToRed(display, player(script), "Vyn Player"));
        bare.push_back(TimeToRed(display, reference, "Startup reference"));
    }
    std::printf("start-up to the script's colour, median of %d (ms): qorvpl %.1f, bare Irrlicht "
                "%.1f\n",
                kRuns, Median(played), Median(bare));

    // 100,000 lines of CP932 text after the colour line.
    std::string utf8 = "//! QORV Version 3.0\r\ncgenv:bgcolor(r=1, g=0, b=0)\r\nwait(time=600)\r\n";
    for (int i = 0; i < 100000; ++i)
        utf8 += "// 十万行のスクリプトの一行です。\r\n";
    qorvtest::ProcessOptions toCp932;
    toCp932.input = utf8;
    const std::string big = temp.write(
        "big.qorv3", qorvtest::RunProcess("iconv", {"-f", "UTF-8", "-t", "CP932"}, toCp932).out);
    std::vector<double> opened, converted;
    for (int i = 0; i < 3; ++i) {
        opened.push_back(TimeToRed(display, player(big), "Vyn Player"));
        const auto start = Clock::now();
        qorvtest::RunProcess("iconv", {"-f", "CP932", "-t", "UTF-8", big});
        converted.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::printf("a 100,000-line CP932 script (%zu bytes), median of 3 (ms): qorvpl start-up to "
                "its colour %.1f, iconv -f CP932 -t UTF-8 %.1f\n",
                static_cast<std::size_t>(std::filesystem::file_size(big)), Median(opened),
                Median(converted));
    XCloseDisplay(display);
    return 0;
}
