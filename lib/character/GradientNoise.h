#pragma once
// qorv::GradientNoise: a periodic one-dimensional gradient noise. The table holds a value
// (always 0) and a random slope at each integer point; between them a cubic Hermite blend. Each
// character draws its own table once, when it is made.
#include <cstdint>

namespace qorv {

class GradientNoise {
public:
    static const std::int32_t kPeriod = 256;

    //! Period 256; every value and slope 0 until Init.
    GradientNoise();
    virtual ~GradientNoise();

    //! Values to 0 and one draw of the engine generator per slope, 2·r − 1, in index order.
    void Init();
    //! The noise at t, 0 at every integer, within ±0.25, period 256; 0 for a non-finite t.
    float Value(float t) const;
    //! The cubic Hermite blend at s of (p0, slope m0) and (p1, slope m1).
    static float Hermite(float s, float p0, float m0, float p1, float m1);

    std::int32_t GetCount() const { return period; }
    //! The slope at integer point k (0 outside the table).
    float GetSlope(std::int32_t k) const { return k >= 0 && k < kPeriod ? slope[k] : 0.0f; }

private:
    std::int32_t period;
    float value[kPeriod] = {};
    float slope[kPeriod] = {};
};

} // namespace qorv
