#pragma once
// qorv::CubicSpline: a natural cubic spline y(x) through a table of knots, evaluated in single
// precision. The gait's keyframe curves are built on it.
#include <cstdint>
#include <vector>

namespace qorv {

class CubicSpline {
public:
    //! No knots: Value gives 0 until Set accepts a table.
    CubicSpline();
    virtual ~CubicSpline();

    //! Copies n knots and solves the curve. Refuses (false, Value then gives 0) fewer than three
    //! knots, null arrays, or abscissae that are not strictly increasing.
    bool Set(const float *xs, const float *ys, std::int32_t n);
    //! Solves the second derivatives for the knots held (x and y as stored by Set); false, and
    //! the curve emptied, for a table that Set would refuse.
    bool Solve(const float *xs, const float *ys);
    //! The curve at t; outside the knots the first or last segment's cubic goes on.
    float Value(float t) const;
    //! Stores Value(t) in *out and returns out.
    float *Get(float t, float *out) const;

    //! Knot count, 0 while no table is held.
    std::int32_t GetCount() const { return n; }
    //! One sixth of the second derivative at knot i (0 outside the table).
    float GetZ(std::int32_t i) const;

private:
    static bool Acceptable(const float *xs, const float *ys, std::int32_t count);
    void Clear();

    std::int32_t n = 0;
    std::vector<float> x, y, z, h, d;
};

} // namespace qorv
