#pragma once
// The converter's pseudo-random generator: the 15-bit linear congruential recurrence of the
// original platform's C runtime, kept in the conversion state so that no other code's draws
// (nor another thread's) shift the template choices of a conversion.
#include <cstdint>

namespace plover {

class RandomGenerator {
public:
    static constexpr int kMax = 32767;

    //! Starts the sequence again from `seed` (a new generator starts from 1).
    void Seed(std::uint32_t seed) { state_ = seed; }
    //! The next value, 0 to 32767.
    int Next();
    //! Draws one value and turns it into a number from 1 to n by ChooseNumber; 0 without drawing
    //! when n < 1.
    std::int32_t Choose(std::int32_t n);

private:
    std::uint32_t state_ = 1;
};

//! The smallest k from 1 upwards with r <= floor(k * 32767 / n): equal shares of 0..32767 for
//! the numbers 1 to n, a value on a bound taking the lower number. n must be at least 1.
std::int32_t ChooseNumber(int r, std::int32_t n);

} // namespace plover
