#pragma once
// Wall and process CPU time of frames, for benchmark programs that compare frame costs: on a
// busy machine the CPU time (with Mesa's rasteriser on the calling thread, LP_NUM_THREADS=0)
// moves far less than the wall time. Header only: the bare reference programs link nothing
// else.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace qorvtest {

class FrameTimes {
public:
    void Start() {
        m_wall = Now(CLOCK_MONOTONIC);
        m_cpu = Now(CLOCK_PROCESS_CPUTIME_ID);
    }
    void Stop() {
        m_walls.push_back(Now(CLOCK_MONOTONIC) - m_wall);
        m_cpus.push_back(Now(CLOCK_PROCESS_CPUTIME_ID) - m_cpu);
    }
    //! "LABEL ms: median W over N frames, cpu ms: median C" on standard error.
    void Print(const char *label = "frame") const {
        if (m_walls.empty())
            return;
        std::fprintf(stderr, "%s ms: median %.4f over %zu frames, cpu ms: median %.4f\n", label,
                     Median(m_walls), m_walls.size(), Median(m_cpus));
    }

private:
    static double Now(clockid_t clock) {
        timespec t{};
        clock_gettime(clock, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    }
    static double Median(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }
    double m_wall = 0.0;
    double m_cpu = 0.0;
    std::vector<double> m_walls;
    std::vector<double> m_cpus;
};

} // namespace qorvtest
