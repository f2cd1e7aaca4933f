// The process's own memory as the benchmarks report it: resident now and its peak so far.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

namespace qorvbench {

//! The process's resident memory now, in MB.
inline double ResidentMB() {
    long pages = 0;
    long resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

//! The process's peak resident memory so far, in MB.
inline double PeakMB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

} // namespace qorvbench
