#include "character/GradientNoise.h"

#include <cmath>

#include "foundation/SysRuntime.h"

namespace qorv {

GradientNoise::GradientNoise() : period(kPeriod) {}

GradientNoise::~GradientNoise() = default;

void GradientNoise::Init() {
    for (std::int32_t k = 0; k < period; ++k) {
        value[k] = 0.0f;
        slope[k] = 2.0f * SysRandUnit() - 1.0f;
    }
}

float GradientNoise::Value(float t) const {
    if (!std::isfinite(t))
        return 0.0f;
    // Folding by the period first keeps far arguments from stalling the wrap (adding 256 to a
    // float beyond 2^32 changes nothing) and from overflowing the integer part; within that
    // range the fold is exact, so it equals adding the period until t is not negative.
    t = std::fmod(t, static_cast<float>(period));
    while (t < 0.0f)
        t += static_cast<float>(period);
    const std::int32_t i = static_cast<std::int32_t>(t);
    const float s = t - static_cast<float>(i);
    const std::int32_t i0 = i % period;
    std::int32_t i1 = i0 + 1;
    if (i1 >= period)
        i1 = 0;
    return Hermite(s, value[i0], slope[i0], value[i1], slope[i1]);
}

float GradientNoise::Hermite(float s, float p0, float m0, float p1, float m1) {
    const float s2 = s * s;
    const float s3 = s2 * s;
    const double blend = (2.0 * s3 - 3.0 * s2 + 1.0) * p0 +
                         (static_cast<double>(s3) - 2.0 * s2 + s) * m0 +
                         (-2.0 * s3 + 3.0 * s2) * p1 + (static_cast<double>(s3) - s2) * m1;
    return static_cast<float>(blend);
}

} // namespace qorv
