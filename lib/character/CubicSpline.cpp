/*
 * Fits a smooth piecewise cubic through a table of knots and evaluates it. Set copies the table
 * and hands it to Solve, which solves a tridiagonal system for z; Value then finds the segment
 * around t and builds its cubic from x, y and z. A refused table leaves n at 0, which Value and
 * GetZ test before reading the arrays.
 */
#include "character/CubicSpline.h"

namespace qorv {

CubicSpline::CubicSpline() = default;

CubicSpline::~CubicSpline() = default;

bool CubicSpline::Acceptable(const float *xs, const float *ys, std::int32_t count) {
    if (!xs || !ys || count < 3)
        return false;
    for (std::int32_t i = 0; i + 1 < count; ++i) {
        // Written so that a NaN abscissa is refused too.
        if (!(xs[i + 1] > xs[i]))
            return false;
    }
    return true;
}

void CubicSpline::Clear() {
    n = 0;
    x.clear();
    y.clear();
    z.clear();
    h.clear();
    d.clear();
}

bool CubicSpline::Set(const float *xs, const float *ys, std::int32_t count) {
    Clear();
    if (!Acceptable(xs, ys, count))
        return false;
    n = count;
    x.assign(xs, xs + count);
    y.assign(ys, ys + count);
    z.assign(count, 0.0f);
    h.assign(count, 0.0f);
    d.assign(count, 0.0f);
    return Solve(x.data(), y.data());
}

bool CubicSpline::Solve(const float *xs, const float *ys) {
    if (n < 3 || !Acceptable(xs, ys, n)) {
        Clear();
        return false;
    }
    // Natural ends: no curvature at the first and last knot.
    z[0] = 0.0f;
    z[n - 1] = 0.0f;
    for (std::int32_t i = 0; i <= n - 2; ++i) {
        h[i] = xs[i + 1] - xs[i];
        d[i + 1] = (ys[i + 1] - ys[i]) / h[i];
    }
    // d[1] is read here as the slope of segment 0 before the next line reuses it as the first
    // diagonal entry, so the two lines cannot be swapped.
    z[1] = d[2] - d[1] - h[0] * z[0];
    d[1] = 2.0f * (xs[2] - xs[0]);
    for (std::int32_t i = 1; i <= n - 3; ++i) {
        const float t = h[i] / d[i];
        // d[i + 1] is still the slope of segment i here; it becomes a diagonal entry below.
        z[i + 1] = d[i + 2] - d[i + 1] - z[i] * t;
        d[i + 1] = 2.0f * (xs[i + 2] - xs[i]) - h[i] * t;
    }
    z[n - 2] = z[n - 2] - h[n - 2] * z[n - 1];
    // Back substitution from the last inner knot. For x 0, 1, 2 and y 0, 1, 0, z[1] arrives as -1
    // - 1 = -2 and is divided by d[1] = 4, giving -0.5.
    for (std::int32_t i = n - 2; i >= 1; --i)
        z[i] = (z[i] - h[i] * z[i + 1]) / d[i];
    return true;
}

float CubicSpline::Value(float t) const {
    if (n < 3)
        return 0.0f;
    std::int32_t i = 0;
    std::int32_t j = n - 1;
    while (i < j) {
        const std::int32_t k = (i + j) / 2;
        if (x[k] < t)
            i = k + 1;
        else
            j = k;
    }
    // The search stops at the first knot not below t, or at the last knot; the segment starts one
    // knot earlier, so i + 1 stays inside the table.
    if (i > 0)
        --i;
    const float hi = x[i + 1] - x[i];
    const float u = t - x[i];
    const double zi = z[i];
    const double zj = z[i + 1];
    const double value =
        ((((zj - zi) * u / hi + 3.0 * zi) * u) + ((y[i + 1] - y[i]) / hi - (2.0 * zi + zj) * hi)) *
            u +
        y[i];
    return static_cast<float>(value);
}

float *CubicSpline::Get(float t, float *out) const {
    if (out)
        *out = Value(t);
    return out;
}

float CubicSpline::GetZ(std::int32_t i) const {
    return i >= 0 && i < n ? z[i] : 0.0f;
}

} // namespace qorv
