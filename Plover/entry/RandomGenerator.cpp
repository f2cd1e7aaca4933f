/*
 * Steps a wrapping 32-bit state and maps 15 of its bits to 1..n.
 */
#include "entry/RandomGenerator.h"

namespace plover {

int RandomGenerator::Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFFu);
}

std::int32_t RandomGenerator::Choose(std::int32_t n) {
    if (n < 1) {
        return 0;
    }
    return ChooseNumber(Next(), n);
}

std::int32_t ChooseNumber(int r, std::int32_t n) {
    // 64-bit products: k * 32767 overflows 32 bits for large n.
    for (std::int64_t k = 1; k < n; ++k) {
        // For n = 3 the bounds are 10922 and 21844: r = 10922 gives 1, 10923 gives 2, 21845 gives
        // 3.
        if (r <= k * RandomGenerator::kMax / n) {
            return static_cast<std::int32_t>(k);
        }
    }
    return n;
}

} // namespace plover
