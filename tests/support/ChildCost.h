#pragma once
// What a piece of work costs, measured in a forked child so that the test program's own memory
// does not hide it.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "AddressChecked.h"

namespace qorvtest {

//! What a piece of work cost in a child process of its own: its peak resident memory beyond
//! what the parent had at the fork, and its processor time.
struct ChildCost {
    bool passed = false;   //!< the work returned true and the child ended normally
    long peakKiB = 0;      //!< peak resident set beyond the parent's at the fork
    double cpuSeconds = 0; //!< user and system time
};

inline long ResidentKiB() {
    long pages = 0, resident = 0;
    if (std::FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

inline double ProcessorSeconds(const rusage &usage) {
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

//! Runs `work` in a forked child and measures it. The processor time is the work's own, taken
//! by the child around it: the fork's copying of a large test program's pages and the child's
//! exit are the test's costs, not the work's.
inline ChildCost CostInAChildOnce(const std::function<bool()> &work) {
    ChildCost cost;
    const long before = ResidentKiB();
    int times[2];
    if (pipe(times) != 0) {
        return cost;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(times[0]);
        rusage start{}, end{};
        getrusage(RUSAGE_SELF, &start);
        const bool passed = work();
        getrusage(RUSAGE_SELF, &end);
        const double seconds = ProcessorSeconds(end) - ProcessorSeconds(start);
        const bool written = write(times[1], &seconds, sizeof seconds) == sizeof seconds;
        _exit(passed && written ? 0 : 1);
    }
    close(times[1]);
    double seconds = 0;
    const bool got = child > 0 && ::read(times[0], &seconds, sizeof seconds) == sizeof seconds;
    close(times[0]);
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) {
        return cost;
    }
    cost.passed = got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    cost.peakKiB = usage.ru_maxrss - before;
    cost.cpuSeconds = got ? seconds : ProcessorSeconds(usage);
    return cost;
}

//! `CostInAChildOnce`, with the processor time measured again while it is over
//! `boundSeconds`, up to five runs in all a tenth of a second apart, the cheapest run counting.
//! Other work on a shared machine only ever adds to a run's time (it takes the caches, and a
//! virtual machine's host takes the processor now and then): beside a busy build a refusal of
//! 0.02 s took 0.1 s three runs in a row, whereas work that really costs more than the bound is
//! over it in every run.
inline ChildCost CostInAChild(const std::function<bool()> &work, double boundSeconds = 0) {
    ChildCost cost = CostInAChildOnce(work);
    for (int run = 1; run < 5 && boundSeconds > 0 && cost.cpuSeconds >= boundSeconds; ++run) {
        usleep(100 * 1000);
        const ChildCost again = CostInAChildOnce(work);
        cost.passed = cost.passed && again.passed;
        cost.peakKiB = std::max(cost.peakKiB, again.peakKiB);
        cost.cpuSeconds = std::min(cost.cpuSeconds, again.cpuSeconds);
    }
    return cost;
}

//! Processor time a refusal may take: a tenth of a second, more under the address checker.
inline double RefusalSeconds() {
    return QORV_ADDRESS_CHECKED ? 1.0 : 0.1;
}

} // namespace qorvtest
