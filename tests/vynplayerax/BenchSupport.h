#pragma once
// Pieces of the control's benchmarks: programs started and ended by pid, and the screen of a
// private X server read through Xlib (the engine's window found by its name).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <cstring>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "ScreenPixel.h"

extern char **environ;

namespace vynaxbench {

using Clock = std::chrono::steady_clock;

inline double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double Median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

//! The machine's load averages over 1, 5 and 15 minutes, as /proc/loadavg gives them.
inline std::string LoadAverage() {
    double loads[3] = {};
    FILE *in = std::fopen("/proc/loadavg", "r");
    const bool read = in && std::fscanf(in, "%lf %lf %lf", &loads[0], &loads[1], &loads[2]) == 3;
    if (in)
        std::fclose(in);
    char text[64] = "unknown";
    if (read)
        std::snprintf(text, sizeof text, "%.2f %.2f %.2f", loads[0], loads[1], loads[2]);
    return text;
}

//! The environment of the player program beside the hosts: `env`, the program folder's own
//! variables, and `privateFolder` (an existing folder) as its socket and temporary folder, so
//! that no other player running on the machine takes over its start.
inline std::map<std::string, std::string>
ProgramEnvironment(std::map<std::string, std::string> env,
                   const std::map<std::string, std::string> &programVariables,
                   const std::string &privateFolder) {
    for (const auto &pair : programVariables)
        env[pair.first] = pair.second;
    env["XDG_RUNTIME_DIR"] = privateFolder;
    env["TMPDIR"] = privateFolder;
    return env;
}

//! Starts `program` with `args` and this process's environment plus `env`; its pid, or -1.
inline pid_t Spawn(const std::string &program, const std::vector<std::string> &args,
                   const std::map<std::string, std::string> &env) {
    std::map<std::string, std::string> all;
    for (char **at = environ; *at; ++at) {
        const char *eq = std::strchr(*at, '=');
        if (eq)
            all[std::string(*at, static_cast<std::size_t>(eq - *at))] = eq + 1;
    }
    for (const auto &pair : env)
        all[pair.first] = pair.second;
    std::vector<std::string> envText;
    for (const auto &pair : all)
        envText.push_back(pair.first + "=" + pair.second);
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (std::string &text : envText)
        envp.push_back(&text[0]);
    envp.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The programs' chatter would drown the figures (VYNAX_BENCH_VERBOSE keeps it).
    if (!std::getenv("VYNAX_BENCH_VERBOSE")) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    const int failed =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

//! Ends a program started by Spawn (SIGTERM, then SIGKILL after 5 s) and reaps it.
inline void End(pid_t pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    const Clock::time_point start = Clock::now();
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Since(start) > 5.0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

//! The raw bytes of a text property of a window (any type: an ASCII name reads the same in
//! STRING, COMPOUND_TEXT and UTF8_STRING).
inline std::string TextProperty(Display *display, Window window, const char *property) {
    Atom type;
    int format = 0;
    unsigned long length = 0, after = 0;
    unsigned char *data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 256, False,
                           AnyPropertyType, &type, &format, &length, &after, &data) == Success &&
        data) {
        if (format == 8)
            text.assign(reinterpret_cast<char *>(data), length);
        XFree(data);
    }
    return text;
}

//! The first window below `top` (depth first) whose WM_NAME or _NET_WM_NAME is `name`; 0 when
//! none.
inline Window FindByName(Display *display, Window top, const char *name) {
    if (TextProperty(display, top, "WM_NAME") == name ||
        TextProperty(display, top, "_NET_WM_NAME") == name)
        return top;
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, top, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = FindByName(display, children[i], name);
    if (children)
        XFree(children);
    return found;
}

//! True when a viewable sibling of the engine window's frame has that frame's place and size:
//! the control's start overlay, mapped.
inline bool OverlayMapped(Display *display, Window engine) {
    Window root, frame, panel, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, engine, &root, &frame, &children, &count))
        return false;
    if (children)
        XFree(children);
    if (!XQueryTree(display, frame, &root, &panel, &children, &count))
        return false;
    if (children)
        XFree(children);
    XWindowAttributes frameAttributes;
    if (!XGetWindowAttributes(display, frame, &frameAttributes) ||
        !XQueryTree(display, panel, &root, &panel, &children, &count))
        return false;
    bool mapped = false;
    for (unsigned int i = 0; i < count && !mapped; ++i) {
        XWindowAttributes a;
        if (children[i] != frame && XGetWindowAttributes(display, children[i], &a))
            mapped = a.map_state == IsViewable && a.x == frameAttributes.x &&
                     a.y == frameAttributes.y && a.width == frameAttributes.width &&
                     a.height == frameAttributes.height;
    }
    if (children)
        XFree(children);
    return mapped;
}

//! A pixel of the screen (0xRRGGBB), in root coordinates.
inline unsigned long ScreenPixel(Display *display, int x, int y) {
    return qorvtest::DrawablePixel(display, DefaultRootWindow(display), x, y);
}

//! The root coordinates of a point of `window`; false when it is gone.
inline bool OnScreen(Display *display, Window window, int x, int y, int &rootX, int &rootY) {
    Window child;
    return XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY,
                                 &child);
}

//! Moves the pointer to a root point and clicks the first button (xdotool, by argv).
inline void Click(const std::map<std::string, std::string> &env, int x, int y) {
    const pid_t pid = Spawn("/usr/bin/xdotool",
                            {"mousemove", std::to_string(x), std::to_string(y), "click", "1"}, env);
    int status = 0;
    if (pid > 0)
        waitpid(pid, &status, 0);
}

} // namespace vynaxbench
