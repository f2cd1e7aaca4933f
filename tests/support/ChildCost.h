#pragma once
// What a piece of work costs, measured in a forked child so that the test program's own memory
// does not hide it.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

//! Runs `work` in a forked child and measures it.
inline ChildCost CostInAChild(const std::function<bool()> &work) {
    ChildCost cost;
    const long before = ResidentKiB();
    const pid_t child = fork();
    if (child == 0) {
        _exit(work() ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) {
        return cost;
    }
    cost.passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    cost.peakKiB = usage.ru_maxrss - before;
    cost.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                      usage.ru_stime.tv_usec / 1e6;
    return cost;
}

//! Processor time a refusal may take: a tenth of a second, more under the address checker.
inline double RefusalSeconds() {
    return QORV_ADDRESS_CHECKED ? 1.0 : 0.1;
}

} // namespace qorvtest
