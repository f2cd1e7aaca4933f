#pragma once
// The timed straight move and the ballistic throw of props and characters, on a stopwatch that
// stands still while the player is paused.
#include <cstdint>

#include "foundation/QorvTimer.h"

namespace qorv {

class Move {
public:
    //! An idle driver.
    Move();
    virtual ~Move();
    Move(const Move &) = delete;
    Move &operator=(const Move &) = delete;

    //! Starts a straight move in `duration` seconds: 0 becomes 1 ms, a negative one runs on
    //! without end at the speed of a one-second move.
    void InitUniform(float x0, float y0, float z0, float x1, float y1, float z1, float duration);
    //! The point of the straight move now; ends (at the end point exactly) once the time is past
    //! the duration.
    void CalcUniform(float *x, float *y, float *z);
    //! Starts a throw from (x0, y0, z0) along (dx, dy, dz) (straight down when zero) at `speed`;
    //! the gravity is `gravityFactor` times standard gravity.
    void InitThrow(float x0, float y0, float z0, float dx, float dy, float dz, float speed,
                   float floorLevel, float bounce, float gravityFactor);
    //! The point of the throw now; bounces on the floor and ends once an arc stays below it.
    void CalcThrow(float *x, float *y, float *z);

    //! Seconds until a throw that starts `height` metres above its floor ends, arcs and bounces
    //! together; infinite for one that never lands (no gravity, or a bounce that keeps its speed).
    static double ThrowSeconds(float height, float dx, float dy, float dz, float speed,
                               float bounce, float gravityFactor);

    //! 1 while the motion runs, 0 when idle or finished (either name, either motion).
    std::int32_t IsMoving() const { return m_active; }
    std::int32_t IsThrowing() const { return m_active; }

private:
    std::int32_t m_active = 0;
    float m_end[3] = {0.0f, 0.0f, 0.0f};
    float m_start[3] = {0.0f, 0.0f, 0.0f};
    float m_duration = 0.0f;
    float m_velocity[3] = {0.0f, 0.0f, 0.0f};
    float m_gravity = 0.0f;
    float m_directionLength = 0.0f;
    float m_bounce = 0.0f;
    float m_apex = 0.0f;
    float m_floor = 0.0f;
    QorvTimer m_stopwatch;
    bool m_endless = false;
};

} // namespace qorv
