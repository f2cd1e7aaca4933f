#include "platform/ThreadEntry.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <new>

namespace qorv {
namespace platform {

namespace {

std::atomic<WorkFailureTeller> g_teller{nullptr};

// Before the engine's log is there (or in a program without it): standard error, without
// allocating, since the failure may be the lack of memory.
void TellOnStandardError(const char *work) {
    const char *text = "an unknown exception";
    try {
        throw;
    } catch (const std::bad_alloc &) {
        text = "out of memory";
    } catch (const std::exception &caught) {
        text = caught.what();
    } catch (...) {
    }
    std::fprintf(stderr, "ERROR: %s failed: %s\n", work, text);
}

struct PosixStart {
    const char *work;
    void *(*start)(void *);
    void *argument;
};

void *RunPosixStart(void *raw) {
    PosixStart launch = *static_cast<PosixStart *>(raw);
    delete static_cast<PosixStart *>(raw);
    void *result = nullptr;
    RunWork(launch.work, [&launch, &result] { result = launch.start(launch.argument); });
    return result;
}

} // namespace

void SetWorkFailureTeller(WorkFailureTeller teller) {
    g_teller.store(teller);
}

void TellWorkFailure(const char *work) noexcept {
    const WorkFailureTeller teller = g_teller.load();
    try {
        if (teller != nullptr) {
            teller(work != nullptr ? work : "a thread");
        } else {
            TellOnStandardError(work != nullptr ? work : "a thread");
        }
    } catch (...) {
        // Telling must not throw either: the line is lost, not the host.
    }
}

std::thread StartThread(const char *work, std::function<void()> body) {
    return std::thread([work, body = std::move(body)]() { RunWork(work, body); });
}

int StartPosixThread(pthread_t *thread, const pthread_attr_t *attributes, const char *work,
                     void *(*start)(void *), void *argument) {
    PosixStart *launch = new (std::nothrow) PosixStart{work, start, argument};
    if (launch == nullptr) {
        return ENOMEM;
    }
    const int made = ::pthread_create(thread, attributes, RunPosixStart, launch);
    if (made != 0) {
        delete launch;
    }
    return made;
}

} // namespace platform
} // namespace qorv
