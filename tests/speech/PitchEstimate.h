#pragma once
// A small pitch estimate for speech checks: the normalised autocorrelation of short frames, the
// median of the voiced ones. Enough to tell a low voice from a high one, not a pitch tracker.
#include <cstdint>
#include <string>
#include <vector>

namespace audiotest {

//! The median fundamental frequency (Hz) of the voiced frames of 16-bit mono samples at `rate`
//! samples a second, searched between 60 and 500 Hz; 0 when no frame is voiced.
double MedianPitch(const std::vector<std::int16_t> &samples, unsigned rate);

//! The first channel of a WAVE file as 16-bit samples, through sox (any format sox reads);
//! empty when sox fails. `rate` receives the sample rate.
std::vector<std::int16_t> WaveSamples(const std::string &path, unsigned &rate);

} // namespace audiotest
