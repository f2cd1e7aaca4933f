/*
 * Drives one object along a straight timed line or a ballistic throw by evaluating a closed
 * formula at the stopwatch's current time, not by adding up steps. An Init call stores start and
 * velocity and restarts the stopwatch; the Calc call of the same motion then gives the point and
 * clears the active flag at the end. Both motions share start, velocity, stopwatch and flag, so
 * starting one replaces the other.
 */
#include "scene/Move.h"

#include <cmath>

namespace qorv {

namespace {

// 9.80665 rounded to single precision, kept as a double: the product is rounded once.
constexpr double kGravity = 9.806650161743164;
// Marks an arc with no sample yet; the first higher point replaces it.
constexpr float kNoApex = -100000.0f;

} // namespace

Move::Move() = default;

Move::~Move() = default;

void Move::InitUniform(float x0, float y0, float z0, float x1, float y1, float z1, float duration) {
    if (duration == 0.0f) {
        duration = 0.001f;
    }
    m_endless = false;
    if (duration < 0.0f) {
        // One second makes the velocity the whole distance per second: from 0 to 5 runs on at 5
        // units a second.
        duration = 1.0f;
        m_endless = true;
    }
    m_start[0] = x0;
    m_start[1] = y0;
    m_start[2] = z0;
    m_end[0] = x1;
    m_end[1] = y1;
    m_end[2] = z1;
    for (int i = 0; i < 3; ++i) {
        m_velocity[i] = (m_end[i] - m_start[i]) / duration;
    }
    m_duration = duration;
    m_stopwatch.Reset();
    m_active = 1;
}

void Move::CalcUniform(float *x, float *y, float *z) {
    const float t = m_stopwatch.GetTime();
    float point[3];
    for (int i = 0; i < 3; ++i) {
        point[i] = m_start[i] + m_velocity[i] * t;
    }
    // At exactly the duration the move still counts as running; the next later call snaps to the
    // end point, which hides rounding in the velocity.
    if (!m_endless && t > m_duration) {
        for (int i = 0; i < 3; ++i) {
            point[i] = m_end[i];
        }
        m_active = 0;
    }
    *x = point[0];
    *y = point[1];
    *z = point[2];
}

void Move::InitThrow(float x0, float y0, float z0, float dx, float dy, float dz, float speed,
                     float floorLevel, float bounce, float gravityFactor) {
    m_start[0] = x0;
    m_start[1] = y0;
    m_start[2] = z0;
    m_directionLength = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A zero direction would divide by zero below.
    if (m_directionLength == 0.0f) {
        dx = 0.0f;
        dy = -1.0f;
        dz = 0.0f;
        m_directionLength = 1.0f;
    }
    m_velocity[0] = dx / m_directionLength * speed;
    m_velocity[1] = dy / m_directionLength * speed;
    m_velocity[2] = dz / m_directionLength * speed;
    m_gravity = static_cast<float>(gravityFactor * kGravity);
    m_bounce = bounce;
    m_floor = floorLevel;
    m_apex = kNoApex;
    m_stopwatch.Reset();
    m_active = 1;
}

void Move::CalcThrow(float *x, float *y, float *z) {
    const float t = m_stopwatch.GetTime();
    const float px = m_velocity[0] * t + m_start[0];
    float py = m_velocity[1] * t + m_start[1] - 0.5f * m_gravity * t * t;
    const float pz = m_velocity[2] * t + m_start[2];
    *x = px;
    *y = py;
    *z = pz;
    if (py > m_apex) {
        m_apex = py;
    }
    const float verticalSpeed = m_velocity[1] - m_gravity * t;
    // The speed test keeps a new arc that starts slightly below the floor from bouncing again
    // while it still rises.
    if (py < m_floor && verticalSpeed < 0.0f) {
        if (m_apex < m_floor + 0.001f) {
            m_active = 0;
            *y = m_floor;
        }
        // The next arc starts where this frame ended, even a little below the floor.
        m_stopwatch.Reset();
        m_velocity[1] = -verticalSpeed;
        for (float &v : m_velocity) {
            // All three axes lose speed, not just the vertical one: with bounce 1, landing at 6
            // leaves at 3.
            v *= 0.5f * m_bounce;
        }
        m_start[0] = px;
        m_start[1] = *y;
        m_start[2] = pz;
        m_apex = kNoApex;
    }
}

double Move::ThrowSeconds(float height, float dx, float dy, float dz, float speed, float bounce,
                          float gravityFactor) {
    const double length = std::sqrt(double(dx) * dx + double(dy) * dy + double(dz) * dz);
    const double up = length == 0.0 ? -double(speed) : dy / length * speed;
    const double g = gravityFactor * kGravity;
    // Each landing keeps this share of the speed (CalcThrow); the arcs after the first then
    // add up to a geometric series.
    const double kept = 0.5 * bounce;
    // The negated comparisons also catch NaN.
    if (!(g > 0.0) || !(kept < 1.0) || !std::isfinite(up))
        return HUGE_VAL;
    const double landing = std::sqrt(up * up + 2.0 * g * (height > 0.0f ? height : 0.0f));
    const double first = (up + landing) / g;
    // With g 10, up 5, height 0 and bounce 1, the first arc takes 1 s and the rest add 1 s.
    return first + 2.0 * landing / g * (kept > 0.0 ? kept / (1.0 - kept) : 0.0);
}

} // namespace qorv
