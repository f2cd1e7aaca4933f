/*
 * Averages how much the sound changes around a play position: the format decides how far a step
 * reads, then up to 50 steps, one byte offset apart, add the absolute differences between values
 * one frame apart.
 */
#include "sound/SignalLevel.h"

#include <cstdlib>

namespace qorv {

sLONG32 ComputeSignalLevel(const uCHAR8 *d, uINT32 size, uINT32 channels, uINT32 bits,
                           uLONG32 position) {
    // The last byte a step at offset k reads, counted from k.
    long reach = 0;
    if (channels == 1 && bits == 8) {
        reach = 1;
    } else if ((channels == 1 && bits == 16) || (channels == 2 && bits == 8)) {
        reach = 3;
    } else if (channels == 2 && bits == 16) {
        reach = 7;
    } else {
        return 0;
    }
    if (d == nullptr) {
        return 0;
    }
    long p = static_cast<long>(position) - 1;
    if (p < 0) {
        p = 0;
    }
    auto s8 = [d](long x) { return static_cast<long>(static_cast<std::int8_t>(d[x])); };
    auto be16 = [d](long x) {
        return static_cast<long>(static_cast<std::int16_t>((d[x] << 8) | d[x + 1]));
    };
    long sum = 0;
    long steps = 0;
    for (long i = p; i > p - 50; --i) {
        // Below 0 the offset folds back up: position 4 gives p = 3, and k runs 3, 2, 1, 0, 1, 2,
        // 3, then ends the loop at 4.
        const long k = std::labs(i);
        if (k > p) {
            break;
        }
        // Skipped rather than ended: k falls at first, so later steps may still fit.
        if (k + reach >= static_cast<long>(size)) {
            continue;
        }
        if (channels == 1 && bits == 8) {
            sum += std::labs(s8(k + 1) - s8(k));
        } else if (channels == 1) {
            sum += std::labs(be16(k + 2) - be16(k));
        } else if (bits == 8) {
            sum += std::labs(s8(k + 2) - s8(k)) + std::labs(s8(k + 3) - s8(k + 1));
        } else {
            sum += std::labs(be16(k + 4) - be16(k)) + std::labs(be16(k + 6) - be16(k + 2));
        }
        ++steps;
    }
    if (steps == 0) {
        return 0;
    }
    long level = sum / steps;
    // A stereo step adds both channels' changes: 4 and 2 make 6, halved to 3.
    if (channels == 2) {
        level /= 2;
    }
    return static_cast<sLONG32>(level);
}

} // namespace qorv
