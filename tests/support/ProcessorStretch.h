#pragma once
// How much longer than its own processor time work takes by the clock while the machine is busy.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <sched.h>
#include <sys/types.h>

namespace qorvtest {

//! What a ProcessorStretch measured: 1 and 0 on an idle machine.
struct BusyMachine {
    double stretch = 1.0;     //!< clock time of the work over its processor time
    double longestWait = 0.0; //!< seconds, the longest that one piece of work waited for a core

    //! A wall-clock allowance of `idleSeconds` on an idle machine, grown with the load
    //! measured: stretched, plus the longest wait for a core.
    double Bound(double idleSeconds) const { return idleSeconds * stretch + longestWait; }
};

//! While it lives, a probe process of its own does every 100 ms 10 ms of processor work and
//! times it by the clock. Stretch() is the clock time of all that work over its processor
//! time: about 1 on an idle machine, about 2 where every core the probe may run on is shared
//! by two busy threads. The probe is a process beside this one, free to run on every core this
//! program could use when it started, so that it measures the machine beside the code under
//! test: busy threads of this process, which a test may start or pin to a core of its own, are
//! the load of the code under test, and a bound that grew with them would let that code pass
//! the slower. (On a machine of one core they share it with the probe.) The probe itself takes
//! a tenth of one core.
class ProcessorStretch {
public:
    ProcessorStretch();
    //! A probe on `cores` only (for the probe's own tests).
    explicit ProcessorStretch(const cpu_set_t &cores);
    ~ProcessorStretch();
    ProcessorStretch(const ProcessorStretch &) = delete;
    ProcessorStretch &operator=(const ProcessorStretch &) = delete;

    //! The stretch measured so far (1 before the first sample).
    double Stretch() const;
    //! The figures so far.
    BusyMachine Measured() const;
    //! Measured().Bound(idleSeconds): the wall-clock allowance for work of `idleSeconds` on an
    //! idle machine, grown with the load measured so far.
    double Bound(double idleSeconds) const { return Measured().Bound(idleSeconds); }
    //! Returns once the probe has tried `n` samples, so that a bound on a call that follows at
    //! once holds the load before it (about 100 ms a sample; longer on a busy machine).
    void AwaitSamples(int n) const;

private:
    void Run();
    void Start(const cpu_set_t &cores);

    mutable std::mutex mutex_;
    mutable std::condition_variable sampled_;
    bool stop_ = false;
    int tried_ = 0; //!< samples tried, taken or skipped
    double wallSeconds_ = 0.0;
    double cpuSeconds_ = 0.0;
    double longestWait_ = 0.0;
    pid_t probe_ = -1; //!< the probe process; -1 when none could be started
    int samples_ = -1; //!< the pipe its samples come through
    std::thread thread_;
};

} // namespace qorvtest
