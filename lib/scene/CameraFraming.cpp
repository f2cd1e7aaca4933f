/*
 * Works out where a camera stands and how it turns and opens to frame one or two targets. The eye
 * comes from CloseupEye, TwoshotEye or the caller, and SightedEye can move it clear of bodies.
 * FrameCloseup and FrameTwoshot aim that eye with AimAt, measure the points' slopes around the aim
 * through Span, and turn the slopes into a view angle and offsets. FinishFraming takes a raw pose
 * and applies the adjust values, settling the view angle before the tilt and pan that are
 * fractions of it.
 */
#include "scene/CameraFraming.h"

#include <algorithm>
#include <cmath>

#include "foundation/AngleConstants.h"
#include "scene/TransformHelpers.h"

namespace qorv {

namespace {

using irr::core::vector3df;

constexpr float kDegToRad = 0.017453289f;
constexpr float kHalfDegToRad = 0.008726646f; // a full angle to its half in radians
constexpr float kRadToFullDeg = 114.59156f;   // and back
constexpr float kAspect = 1.3333334f;         // every framing assumes 4:3

// Rounding can carry a cosine or sine past 1; the angle is then the nearest one.
float ClampUnit(float value) {
    return std::max(-1.0f, std::min(1.0f, value));
}

// One NaN or infinity in any of the seven fields fails the pose. The framings test this last,
// before they touch the caller's frame.
bool Finite(const FramingPose &pose) {
    return std::isfinite(pose.x) && std::isfinite(pose.y) && std::isfinite(pose.z) &&
           std::isfinite(pose.rx) && std::isfinite(pose.ry) && std::isfinite(pose.rz) &&
           std::isfinite(pose.angle);
}

// Smallest and largest slopes in u and v. They are signed and relative to the aim, whose own slope
// is 0, so a span can lie wholly on one side of it.
struct SlopeSpan {
    float minU = 0.0f, maxU = 0.0f, minV = 0.0f, maxV = 0.0f;
};

// Slopes of every point; false when one lies in the camera's plane.
bool Span(const vector3df &eye, float pan, float tilt, const FramingPoints *const *targets,
          int count, SlopeSpan &span) {
    // The span starts from the first point, not from zero: slopes of 0.2 to 0.4 would otherwise
    // become 0 to 0.4, as if the aim itself were a point.
    bool first = true;
    for (int t = 0; t < count; ++t) {
        for (const vector3df &point : targets[t]->p) {
            float u = 0.0f;
            float v = 0.0f;
            if (!ProjectSlopes(eye, pan, tilt, point, u, v)) {
                return false;
            }
            if (first) {
                span = {u, u, v, v};
                first = false;
            } else {
                span.minU = std::min(span.minU, u);
                span.maxU = std::max(span.maxU, u);
                span.minV = std::min(span.minV, v);
                span.maxV = std::max(span.maxV, v);
            }
        }
    }
    return true;
}

// The offset (degrees) that centres an asymmetric span of slopes whose full angle is `full`
// degrees; `c` is minus the sum of the span's ends. Nothing when the angle is zero.
bool CentringAngle(float full, float c, float &degrees) {
    const float t = std::tan(full * kDegToRad);
    if (t == 0.0f) {
        return false;
    }
    // For a symmetric span c is 0: a full angle of 60 gives t = 1.732, s = (4 - 2) / 3.464 = 0.577
    // and so 30 degrees, which leaves the caller an offset of 0.
    const float s = (std::sqrt(4.0f * t * t + t * c + 4.0f) + t * c - 2.0f) / (2.0f * t);
    degrees = std::atan(s) * kRadToDegSevenFigures;
    // A negative number under the root gives NaN, which is refused here before it reaches a pose.
    return std::isfinite(degrees);
}

} // namespace

vector3df FramingCentre(const FramingPoints &points) {
    return (points.p[0] + points.p[5]) / 2.0f;
}

float FramingHeight(const FramingPoints &points) {
    return points.p[5].Y - points.p[0].Y;
}

bool AimAt(const vector3df &eye, const vector3df &centre, float &pan, float &tilt) {
    const float dist = (eye - centre).getLength();
    if (dist == 0.0f) {
        return false;
    }
    // Pan 0 looks toward negative Z. An eye at Z 10 aiming at a centre at X 10, Z 0 gets atan2(10,
    // 10), so a pan of -45 degrees.
    pan = -std::atan2(centre.X - eye.X, eye.Z - centre.Z) * kRadToDegSevenFigures;
    // Positive tilt looks down, since it grows as the eye rises above the centre. Rounding can
    // carry the quotient past 1 when the eye is straight above, and asin would then give NaN.
    tilt = std::asin(ClampUnit((eye.Y - centre.Y) / dist)) * kRadToDegSevenFigures;
    return true;
}

bool ProjectSlopes(const vector3df &eye, float pan, float tilt, const vector3df &point, float &u,
                   float &v) {
    irr::core::matrix4 view;
    MatrixRotateX(view, tilt);
    MatrixRotateY(view, -pan);
    MatrixTranslate(view, -eye.X, -eye.Y, -eye.Z);
    vector3df q;
    view.transformVect(q, point);
    if (q.Z == 0.0f) {
        return false;
    }
    u = q.X / q.Z;
    v = q.Y / q.Z;
    return true;
}

// The eye keeps the centre's height, so AimAt gives it no tilt. Yaw 0 puts it on the positive Z
// side and yaw 90 on the positive X side. A distance of 0 puts it on the centre, and FrameCloseup
// then fails.
vector3df CloseupEye(const FramingPoints &points, float distance) {
    const vector3df c = FramingCentre(points);
    const float yaw = points.yaw * kDegToRad;
    return vector3df(c.X + distance * std::sin(yaw), c.Y, c.Z + distance * std::cos(yaw));
}

bool FrameCloseup(const FramingPoints &points, const CloseupShape &shape, const vector3df &eye,
                  CloseupFrame &frame) {
    float pan = 0.0f;
    float tilt = 0.0f;
    if (!AimAt(eye, FramingCentre(points), pan, tilt)) {
        return false;
    }
    const FramingPoints *targets[] = {&points};
    SlopeSpan span;
    if (!Span(eye, pan, tilt, targets, 1, span)) {
        return false;
    }
    // A closeup stays aimed at the centre across, so the frame has to reach the farther end on
    // either side; the nearer end gets spare room.
    const float maxU = std::max(std::fabs(span.minU), std::fabs(span.maxU));
    const float maxV = std::max(std::fabs(span.minV), std::fabs(span.maxV));
    // k is the slope of half the frame's height. With maxU 0.2 and maxV 0.3 the height decides and
    // k is 0.3; with maxU 0.8 the width decides and k is 0.8 / 1.333 = 0.6.
    float k = maxU < maxV * kAspect ? maxV : maxU / kAspect;
    k *= shape.zoomFactor;
    CloseupFrame result;
    // The tilt is a fraction of the half frame, taken after the zoom factor so that it follows the
    // final size. A tiltFactor of 0.5 aims halfway from the middle to the lower edge.
    result.tiltOffset = std::atan(k * shape.tiltFactor) * kRadToDegSevenFigures;
    result.pose.x = eye.X;
    result.pose.y = eye.Y;
    result.pose.z = eye.Z;
    result.pose.rx = tilt + result.tiltOffset;
    result.pose.ry = pan;
    result.pose.rz = 0.0f;
    result.pose.angle = 2.0f * std::atan(k) * kRadToDegSevenFigures;
    if (!Finite(result.pose) || !std::isfinite(result.tiltOffset)) {
        return false;
    }
    frame = result;
    return true;
}

vector3df TwoshotEye(const FramingPoints &first, const FramingPoints &second) {
    const vector3df c1 = FramingCentre(first);
    const vector3df c2 = FramingCentre(second);
    const vector3df m = (c1 + c2) / 2.0f;
    const float d = (c1 - c2).getLength();
    const float h = std::max(FramingHeight(first), FramingHeight(second));
    // In front means positive Z here, whatever the targets' yaw. Centres at (0, 10, 0) and (4, 10,
    // 0) with a larger height of 10 give the eye (2, 7, 8).
    return vector3df(m.X, m.Y - 0.3f * h, m.Z + 2.0f * d);
}

bool FrameTwoshot(const FramingPoints &first, const FramingPoints &second, const vector3df &eye,
                  TwoshotFrame &frame) {
    const vector3df m = (FramingCentre(first) + FramingCentre(second)) / 2.0f;
    float pan = 0.0f;
    float tilt = 0.0f;
    if (!AimAt(eye, m, pan, tilt)) {
        return false;
    }
    const FramingPoints *targets[] = {&first, &second};
    SlopeSpan span;
    if (!Span(eye, pan, tilt, targets, 2, span)) {
        return false;
    }
    const float wspan = std::fabs(span.maxU - span.minU);
    const float hspan = std::fabs(span.maxV - span.minV);
    float horizontal = 0.0f;
    float vertical = 0.0f;
    float panOffset = 0.0f;
    float tiltOffset = 0.0f;
    float centring = 0.0f;
    // The side that fills more of a 4:3 frame fixes the view angle, and its offset puts the span's
    // two ends on the frame's edges. The other angle follows from the aspect, and CentringAngle
    // places the shorter span inside it.
    if (hspan * kAspect <= wspan) {
        const float a = std::sqrt(span.minU * span.minU + 1.0f);
        const float b = std::sqrt(span.maxU * span.maxU + 1.0f);
        // Law of cosines: a and b are the distances from the eye to the two ends at depth 1, and
        // wspan is the side between them. Slopes of -1 and 1 give (2 + 2 - 4) / 4 = 0, so 90
        // degrees.
        horizontal = std::acos(ClampUnit((a * a + b * b - wspan * wspan) / (2.0f * a * b))) *
                     kRadToDegSevenFigures;
        vertical = 2.0f * std::atan(std::tan(horizontal * kHalfDegToRad) / kAspect) *
                   kRadToDegSevenFigures;
        // The lower end must lie half the angle from the new aim. Slopes of -1 and 1 give 45 - 45
        // = 0; a span shifted to one side turns the camera toward it.
        panOffset = horizontal / 2.0f + std::atan(span.minU) * kRadToDegSevenFigures;
        if (!CentringAngle(vertical, -span.minV - span.maxV, centring)) {
            return false;
        }
        tiltOffset = vertical / 2.0f - centring;
    } else {
        // The same steps as above with the axes exchanged, so the aspect multiplies where it
        // divided before.
        const float a = std::sqrt(span.minV * span.minV + 1.0f);
        const float b = std::sqrt(span.maxV * span.maxV + 1.0f);
        vertical = std::acos(ClampUnit((a * a + b * b - hspan * hspan) / (2.0f * a * b))) *
                   kRadToDegSevenFigures;
        horizontal =
            2.0f * std::atan(std::tan(vertical * kHalfDegToRad) * kAspect) * kRadToDegSevenFigures;
        tiltOffset = vertical / 2.0f + std::atan(span.minV) * kRadToDegSevenFigures;
        if (!CentringAngle(horizontal, -span.minU - span.maxU, centring)) {
            return false;
        }
        panOffset = horizontal / 2.0f - centring;
    }
    // The pair fills three quarters of the frame.
    const float angle = std::atan(std::tan(vertical * kHalfDegToRad) / 0.75f) * kRadToFullDeg;
    TwoshotFrame result;
    // Taken from the widened angle: a vertical of 60 degrees becomes 2 * atan(0.577 / 0.75), about
    // 75.2, and adds some 9.8 degrees of downward tilt.
    result.extraTilt = angle * 0.13f;
    result.panOffset = panOffset;
    result.tiltOffset = tiltOffset;
    result.pose.x = eye.X;
    result.pose.y = eye.Y;
    result.pose.z = eye.Z;
    result.pose.rx = tilt + tiltOffset + result.extraTilt;
    result.pose.ry = pan + panOffset;
    result.pose.rz = 0.0f;
    result.pose.angle = angle;
    // The three offsets are summed into rx and ry, so a value that is not finite among them shows
    // up in the pose as well.
    if (!Finite(result.pose)) {
        return false;
    }
    frame = result;
    return true;
}

bool SegmentMeetsBox(const vector3df &from, const vector3df &to, const irr::core::aabbox3df &box) {
    // Slabs: the part of the segment (0..1) inside each pair of planes, intersected.
    const float start[3] = {from.X, from.Y, from.Z};
    const float delta[3] = {to.X - from.X, to.Y - from.Y, to.Z - from.Z};
    const float low[3] = {box.MinEdge.X, box.MinEdge.Y, box.MinEdge.Z};
    const float high[3] = {box.MaxEdge.X, box.MaxEdge.Y, box.MaxEdge.Z};
    float enter = 0.0f;
    float leave = 1.0f;
    for (int axis = 0; axis < 3; ++axis) {
        // A segment that does not move along this axis would divide by zero. It is either between
        // the two planes for its whole length or outside them for good.
        if (delta[axis] == 0.0f) {
            if (start[axis] < low[axis] || start[axis] > high[axis]) {
                return false;
            }
            continue;
        }
        float t1 = (low[axis] - start[axis]) / delta[axis];
        float t2 = (high[axis] - start[axis]) / delta[axis];
        // Travelling in the negative direction meets the high plane first, so the two crossings
        // are put in order.
        if (t1 > t2) {
            std::swap(t1, t2);
        }
        enter = std::max(enter, t1);
        leave = std::min(leave, t2);
        // Equal values pass, so touching a face or edge counts as meeting the box. Going from X 0
        // to 10 past a box from 2 to 4 narrows the range to 0.2 to 0.4.
        if (enter > leave) {
            return false;
        }
    }
    return true;
}

bool FacesInSight(const vector3df &eye, const std::vector<vector3df> &faces,
                  const std::vector<FramingBody> &bodies) {
    for (std::size_t f = 0; f < faces.size(); ++f) {
        for (const FramingBody &body : bodies) {
            // A body with face -1 matches no index and so blocks the line to every face. With no
            // faces at all the answer is true.
            if (body.face != static_cast<int>(f) && SegmentMeetsBox(eye, faces[f], body.box)) {
                return false;
            }
        }
    }
    return true;
}

FramingSight SightedEye(const vector3df &eye, const vector3df &pivot, const vector3df &goal,
                        const vector3df &current, const std::vector<vector3df> &faces,
                        const std::vector<FramingBody> &bodies, vector3df &seen) {
    // Set before any search, so that Clear and Blocked both hand back the eye unmoved.
    seen = eye;
    if (FacesInSight(eye, faces, bodies)) {
        return FramingSight::Clear;
    }
    const float dx = eye.X - pivot.X;
    const float dz = eye.Z - pivot.Z;
    // Rotates the eye's horizontal offset from the pivot and leaves the height alone. Positive
    // degrees turn from positive Z toward positive X, the sense of the yaw in CloseupEye.
    const auto swung = [&](int degrees) {
        const float a = static_cast<float>(degrees) * kDegToRad;
        return vector3df(pivot.X + dx * std::cos(a) + dz * std::sin(a), eye.Y,
                         pivot.Z - dx * std::sin(a) + dz * std::cos(a));
    };
    for (int step = 1; step <= 90; ++step) {
        vector3df ways[2] = {swung(step), swung(-step)};
        // Both ways are equally far from the eye, so the order decides which one wins when both
        // are clear. On a tie the positive turn stays first.
        if (ways[1].getDistanceFromSQ(current) < ways[0].getDistanceFromSQ(current)) {
            std::swap(ways[0], ways[1]);
        }
        for (const vector3df &way : ways) {
            if (FacesInSight(way, faces, bodies)) {
                seen = way;
                return FramingSight::Swung;
            }
        }
    }
    // Nowhere around: closer, centimetre by centimetre, until past what is in the way.
    const float length = (goal - eye).getLength();
    // The walk starts again from the unswung eye. When eye and goal coincide there are no steps,
    // so the division by length below is not reached. The goal itself is not tried, as n stays
    // below steps.
    const int steps = static_cast<int>(length / 0.01f);
    for (int n = 1; n < steps; ++n) {
        const vector3df point = eye + (goal - eye) * (static_cast<float>(n) * 0.01f / length);
        if (FacesInSight(point, faces, bodies)) {
            seen = point;
            return FramingSight::Advanced;
        }
    }
    return FramingSight::Blocked;
}

// The aspect scales the tangent of the half angle, not the angle: 50 degrees vertical gives about
// 63.7 horizontal, not 66.7.
float HorizontalViewAngle(float verticalAngle) {
    return std::atan(std::tan(verticalAngle * kHalfDegToRad) * kAspect) * kRadToFullDeg;
}

float DrawableViewAngle(float angle) {
    // Tested before the clamp, because comparisons with NaN are false and min would turn it into
    // 170.
    if (!std::isfinite(angle))
        return 50.0f;
    return std::max(1.0f, std::min(170.0f, angle));
}

float FinishFraming(FramingPose &pose, const FramingAdjust &adjust) {
    // The position moves along the script's axes, not along the camera's own directions.
    pose.x += adjust.x;
    pose.y += adjust.y;
    pose.z += adjust.z;
    pose.rx += adjust.rx;
    pose.ry += adjust.ry;
    pose.rz += adjust.rz;
    // Past 0 or 180 degrees the zoom's tangent turns over and the angle is no longer one.
    pose.angle = DrawableViewAngle(pose.angle + adjust.angle);
    // Zoom divides the half angle's tangent: 50 degrees at zoom 2 becomes about 26. A zoom of 0
    // gives an infinite quotient and 180 degrees, so the result is held to the range a second
    // time.
    pose.angle = DrawableViewAngle(std::atan(std::tan(pose.angle * kHalfDegToRad) / adjust.zoom) *
                                   kRadToFullDeg);
    // Tilt and pan come after the zoom, so the same fraction shifts the picture by the same share
    // of the view at any zoom.
    pose.rx += pose.angle * adjust.tilt;
    const float horizontal = HorizontalViewAngle(pose.angle);
    pose.ry += horizontal * adjust.pan;
    return horizontal;
}

} // namespace qorv
