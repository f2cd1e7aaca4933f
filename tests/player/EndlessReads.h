#pragma once
// A read that never ends, planted to show that a test waiting for reads fails on one.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "foundation/LoadAhead.h"

namespace playertest {

//! While it lives every read of a worker is held at its end until its owner cancels it (a stop,
//! the player's end): a line held for its reads is never let go.
class EndlessReads {
public:
    EndlessReads() { qorv::LoadAhead::SetPointHook(&Hold); }
    ~EndlessReads() { qorv::LoadAhead::SetPointHook(nullptr); }
    EndlessReads(const EndlessReads &) = delete;
    EndlessReads &operator=(const EndlessReads &) = delete;

private:
    static void Hold(const char *point, const std::atomic<bool> &cancelled) {
        if (std::strcmp(point, "read-ended") != 0)
            return;
        while (!cancelled.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

} // namespace playertest
