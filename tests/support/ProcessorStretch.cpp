#include "ProcessorStretch.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <system_error>

namespace qorvtest {

namespace {

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

//! Spins until this thread has had `seconds` of processor time; returns the clock time taken.
double WorkFor(double seconds) {
    const auto start = std::chrono::steady_clock::now();
    const double until = ThreadCpuSeconds() + seconds;
    volatile unsigned sink = 0;
    while (ThreadCpuSeconds() < until) {
        for (unsigned i = 0; i < 1000; ++i) {
            sink = sink * 33u + i;
        }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

ProcessorStretch::ProcessorStretch() : thread_([this] { Run(); }) {}

ProcessorStretch::~ProcessorStretch() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

double ProcessorStretch::Stretch() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cpuSeconds_ > 0.0 ? std::max(1.0, wallSeconds_ / cpuSeconds_) : 1.0;
}

void ProcessorStretch::AwaitSamples(int n) const {
    std::unique_lock<std::mutex> lock(mutex_);
    sampled_.wait(lock, [this, n] { return tried_ >= n; });
}

BusyMachine ProcessorStretch::Measured() const {
    BusyMachine measured;
    measured.stretch = Stretch();
    std::lock_guard<std::mutex> lock(mutex_);
    measured.longestWait = longestWait_;
    return measured;
}

void ProcessorStretch::Run() {
    constexpr double kWork = 0.010;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stop_; })) {
        lock.unlock();
        double wall = 0.0;
        try {
            std::thread([&wall] { wall = WorkFor(kWork); }).join();
        } catch (const std::system_error &) {
            // No thread to be had (a test that holds its process to little memory for a
            // while): this sample is skipped, the test goes on.
            lock.lock();
            ++tried_;
            sampled_.notify_all();
            continue;
        }
        lock.lock();
        wallSeconds_ += wall;
        cpuSeconds_ += kWork;
        longestWait_ = std::max(longestWait_, wall - kWork);
        ++tried_;
        sampled_.notify_all();
    }
}

} // namespace qorvtest
