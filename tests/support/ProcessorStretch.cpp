#include "ProcessorStretch.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qorvtest {

namespace {

//! The cores this program could use when it started, before a test pinned a thread anywhere.
cpu_set_t StartCores() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) != 0)
        CPU_ZERO(&cores);
    return cores;
}
const cpu_set_t g_startCores = StartCores();

double Seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

constexpr double kWork = 0.010;

//! The cores on which a thread of process `owner` runs now (state R), from /proc.
cpu_set_t Running(pid_t owner) {
    cpu_set_t running;
    CPU_ZERO(&running);
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task", static_cast<int>(owner));
    DIR *tasks = opendir(path);
    if (tasks == nullptr)
        return running;
    while (const dirent *task = readdir(tasks)) {
        if (task->d_name[0] == '.')
            continue;
        char stat[sizeof path + sizeof task->d_name + 8];
        std::snprintf(stat, sizeof stat, "%s/%s/stat", path, task->d_name);
        const int fd = open(stat, O_RDONLY);
        if (fd < 0)
            continue;
        char text[1024];
        const ssize_t got = read(fd, text, sizeof text - 1);
        close(fd);
        if (got <= 0)
            continue;
        text[got] = '\0';
        // After the name in parentheses: the state (field 3) ... the processor (field 39).
        const char *at = std::strrchr(text, ')');
        if (at == nullptr)
            continue;
        char state = '?';
        int field = 2;
        for (const char *p = at + 1; *p != '\0'; ++p) {
            if (*p != ' ')
                continue;
            ++field;
            if (field == 3)
                state = p[1];
            if (field == 39) {
                const int core = std::atoi(p + 1);
                if (state == 'R' && core >= 0 && core < CPU_SETSIZE)
                    CPU_SET(core, &running);
                break;
            }
        }
    }
    closedir(tasks);
    return running;
}

//! The core of `cores` after `last` (round the set) on which no thread of `owner` runs now, or
//! the next one of the set when every one is taken; -1 for an empty set.
int NextCore(const cpu_set_t &cores, int last, pid_t owner) {
    if (CPU_COUNT(&cores) == 0)
        return -1;
    const cpu_set_t taken = Running(owner);
    int fallback = -1;
    for (int step = 1; step <= CPU_SETSIZE; ++step) {
        const int core = (last + step) % CPU_SETSIZE;
        if (!CPU_ISSET(core, &cores))
            continue;
        if (fallback < 0)
            fallback = core;
        if (!CPU_ISSET(core, &taken))
            return core;
    }
    return fallback;
}

//! The probe process: every 100 ms, spins until it has had kWork of processor time and writes
//! the clock time that took. Each sample is taken on the next of `cores` where no thread of the
//! process under test runs at that moment, so that the samples go round the machine and what
//! they meet is the load beside that process, not its own. Forked from a process that may run
//! many threads; it ends once nobody reads its samples.
[[noreturn]] void Probe(int out, const cpu_set_t &cores) {
    std::signal(SIGPIPE, SIG_IGN);
    // Nothing of the test's stays open in it: a pipe whose reader waits for its end, a socket.
    if (out != 3) {
        dup2(out, 3);
        out = 3;
    }
    for (int fd = 0; fd < 1024; ++fd) {
        if (fd != out)
            close(fd);
    }
    const pid_t owner = getppid();
    int next = 0;
    for (;;) {
        const timespec pause{0, 100 * 1000 * 1000};
        nanosleep(&pause, nullptr);
        next = NextCore(cores, next, owner);
        if (next >= 0) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(next, &one);
            sched_setaffinity(0, sizeof one, &one);
            sched_yield(); // onto that core before the clock starts
        }
        const double start = Seconds(CLOCK_MONOTONIC);
        const double until = Seconds(CLOCK_PROCESS_CPUTIME_ID) + kWork;
        volatile unsigned sink = 0;
        while (Seconds(CLOCK_PROCESS_CPUTIME_ID) < until) {
            for (unsigned i = 0; i < 1000; ++i)
                sink = sink * 33u + i;
        }
        const double wall = Seconds(CLOCK_MONOTONIC) - start;
        if (write(out, &wall, sizeof wall) != static_cast<ssize_t>(sizeof wall))
            _exit(0);
    }
}

} // namespace

ProcessorStretch::ProcessorStretch() {
    Start(g_startCores);
}

ProcessorStretch::ProcessorStretch(const cpu_set_t &cores) {
    Start(cores);
}

void ProcessorStretch::Start(const cpu_set_t &cores) {
    int fds[2];
    // Close-on-exec: a program another thread starts meanwhile keeps no end of it open.
    if (pipe2(fds, O_CLOEXEC) == 0) {
        probe_ = fork();
        if (probe_ == 0)
            Probe(fds[1], cores);
        close(fds[1]);
        if (probe_ > 0)
            samples_ = fds[0];
        else
            close(fds[0]);
    }
    thread_ = std::thread([this] { Run(); });
}

ProcessorStretch::~ProcessorStretch() {
    if (probe_ > 0) {
        kill(probe_, SIGKILL);
        while (waitpid(probe_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    thread_.join();
    if (samples_ >= 0)
        close(samples_);
}

double ProcessorStretch::Stretch() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cpuSeconds_ > 0.0 ? std::max(1.0, wallSeconds_ / cpuSeconds_) : 1.0;
}

void ProcessorStretch::AwaitSamples(int n) const {
    std::unique_lock<std::mutex> lock(mutex_);
    sampled_.wait(lock, [this, n] { return tried_ >= n || stop_; });
}

BusyMachine ProcessorStretch::Measured() const {
    BusyMachine measured;
    measured.stretch = Stretch();
    std::lock_guard<std::mutex> lock(mutex_);
    measured.longestWait = longestWait_;
    return measured;
}

// Reads the probe's samples until it ends (killed by the destructor). Without a probe (a test
// that holds its process to too little memory to start one) the bound stays the idle one.
void ProcessorStretch::Run() {
    for (;;) {
        double wall = 0.0;
        ssize_t got = 0;
        while (samples_ >= 0 && got < static_cast<ssize_t>(sizeof wall)) {
            const ssize_t n = read(samples_, reinterpret_cast<char *>(&wall) + got,
                                   sizeof wall - static_cast<std::size_t>(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (got != static_cast<ssize_t>(sizeof wall)) {
            stop_ = true;
            sampled_.notify_all();
            return;
        }
        wallSeconds_ += wall;
        cpuSeconds_ += kWork;
        longestWait_ = std::max(longestWait_, wall - kWork);
        ++tried_;
        sampled_.notify_all();
    }
}

} // namespace qorvtest
