#pragma once
// The two emulated speech engines' tests: a pumped sound world, waits, and the samples a
// sound holds.
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "SoundTestSupport.h"
#include "speech/QorvSpeech.h"

namespace audiotest {

//! Waits (in real time) until `done` holds; false after `limitMs`.
template <class Done> bool WaitUntil(Done done, int limitMs = 20000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

//! Runs 60 Hz frames (1 ms apart) until the engine no longer speaks: the loud output samples,
//! or -1 past the limit. `levels` (may be null) receives the engine's audio level each frame.
int PlayOut(SoundWorld &world, qorv::Sound *sound, qorv::QorvSpeech &engine,
            std::vector<double> *levels = nullptr, int limitMs = 30000);

//! The PCM that a sound's buffer holds, as 16-bit samples.
std::vector<std::int16_t> SoundSamples(qorv::Sound *sound);

} // namespace audiotest
