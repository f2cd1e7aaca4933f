#pragma once
// STUB: the character's noise table, sized but not yet drawn; the motion math replaces this file
// with the table of values and random gradients that the idle swing reads.
#include <cstdint>

namespace qorv {

class GradientNoise {
public:
    //! A table of `count` entries.
    explicit GradientNoise(std::int32_t count);
    virtual ~GradientNoise();

    std::int32_t GetCount() const { return m_count; }

private:
    std::int32_t m_count;
};

} // namespace qorv
