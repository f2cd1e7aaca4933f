#pragma once
// How much longer than its own processor time work takes by the clock while the machine is busy.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qorvtest {

//! What a ProcessorStretch measured: 1 and 0 on an idle machine.
struct BusyMachine {
    double stretch = 1.0;     //!< clock time of the work over its processor time
    double longestWait = 0.0; //!< seconds, the longest that one piece of work waited for a core

    //! A wall-clock allowance of `idleSeconds` on an idle machine, grown with the load
    //! measured: stretched, plus the longest wait for a core.
    double Bound(double idleSeconds) const { return idleSeconds * stretch + longestWait; }
};

//! While it lives, starts every 100 ms a new thread (as a program starts one to make a talk's
//! speech) that does 10 ms of processor work, and times it by the clock. Stretch() is the clock
//! time of all that work over its processor time: about 1 on an idle machine, about 2 where
//! every core this process may run on is shared by two busy threads. The probe itself takes
//! a tenth of one core.
class ProcessorStretch {
public:
    ProcessorStretch();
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

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    mutable std::condition_variable sampled_;
    bool stop_ = false;
    int tried_ = 0; //!< samples tried, taken or skipped
    double wallSeconds_ = 0.0;
    double cpuSeconds_ = 0.0;
    double longestWait_ = 0.0;
    std::thread thread_;
};

} // namespace qorvtest
