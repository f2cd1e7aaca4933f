#pragma once
// Numbers a script writes, held to ranges where they are read, so that no value it can write
// (1e30, -2147483649, NaN) overflows a later conversion to an integer.
#include <cmath>
#include <cstdint>
#include <limits>

namespace qorv {

//! NaN gives 0, values past the int32 range its nearest end, others are truncated.
inline std::int32_t SaturatedInt32(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483647.0) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value <= -2147483648.0) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

//! The largest position, size or percentage of either sign: far past any screen, and small
//! enough that sums of a few such measures in pixels stay inside int32.
constexpr double kLargestMeasure = 16777216.0;

//! A measure held to the range (NaN gives 0).
inline double ClampedMeasure(double value) {
    if (std::isnan(value)) {
        return 0.0;
    }
    return value > kLargestMeasure    ? kLargestMeasure
           : value < -kLargestMeasure ? -kLargestMeasure
                                      : value;
}

//! A measure as whole pixels, held to the range.
inline std::int32_t MeasurePixels(double value) {
    return static_cast<std::int32_t>(ClampedMeasure(value));
}

} // namespace qorv
