#pragma once
// The framing maths of the cameras' closeup, twoshot, catch and tracking: where a camera stands
// and how it turns and zooms to frame a target's six reference points. Pure functions in script
// coordinates and degrees; a computation that would divide by zero gives no result.
#include "scene/IrrlichtHeaders.h"

#include <vector>

namespace qorv {

//! A target's six reference points (script coordinates) and its yaw in degrees: p[0] the bottom,
//! p[5] the top, the others its sides, front and back.
struct FramingPoints {
    irr::core::vector3df p[6];
    float yaw = 0.0f;
};

//! A camera pose: position, angles (degrees) and vertical view angle (degrees).
struct FramingPose {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float rx = 0.0f, ry = 0.0f, rz = 0.0f;
    float angle = 0.0f;
};

//! The adjust values of closeup and twoshot (catch uses the first seven).
struct FramingAdjust {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float rx = 0.0f, ry = 0.0f, rz = 0.0f;
    float angle = 0.0f;
    float pan = 0.0f, tilt = 0.0f, zoom = 1.0f;
};

//! The closeup's constants of one kind of target.
struct CloseupShape {
    float distance;
    float tiltFactor;
    float zoomFactor;
};

//! Centre of the bottom and top points.
irr::core::vector3df FramingCentre(const FramingPoints &points);
//! Top minus bottom.
float FramingHeight(const FramingPoints &points);

//! Pan and tilt (degrees) that aim a camera at `eye` on `centre`; false when they coincide.
bool AimAt(const irr::core::vector3df &eye, const irr::core::vector3df &centre, float &pan,
           float &tilt);

//! Screen slopes u = x'/z', v = y'/z' of `point` seen from `eye` turned by (pan, tilt); false
//! when the point lies in the camera's plane.
bool ProjectSlopes(const irr::core::vector3df &eye, float pan, float tilt,
                   const irr::core::vector3df &point, float &u, float &v);

//! A closeup's raw pose and tilt offset.
struct CloseupFrame {
    FramingPose pose;
    float tiltOffset = 0.0f;
};

//! Frames one target from `eye`; false without a finite result.
bool FrameCloseup(const FramingPoints &points, const CloseupShape &shape,
                  const irr::core::vector3df &eye, CloseupFrame &frame);
//! Where a dollying closeup stands: `distance` in front of the centre along the yaw.
irr::core::vector3df CloseupEye(const FramingPoints &points, float distance);

//! A twoshot's raw pose and its three offsets.
struct TwoshotFrame {
    FramingPose pose;
    float extraTilt = 0.0f;
    float panOffset = 0.0f;
    float tiltOffset = 0.0f;
};

//! Where a dollying twoshot stands: 2 x the centres' distance in front of their mid-point and
//! 0.3 x the larger height below it.
irr::core::vector3df TwoshotEye(const FramingPoints &first, const FramingPoints &second);
//! Frames two targets from `eye` so that they fill three quarters of the frame; false without a
//! finite result.
bool FrameTwoshot(const FramingPoints &first, const FramingPoints &second,
                  const irr::core::vector3df &eye, TwoshotFrame &frame);

//! A body that a framing's line of sight must not cross: its box (script coordinates) and the
//! index of the framing's face it belongs to (-1 for none), whose own line it does not block.
struct FramingBody {
    irr::core::aabbox3df box;
    int face = -1;
};

//! What it took to see the faces.
enum class FramingSight {
    Clear,    //!< nothing in the way: the eye as it was
    Swung,    //!< swung around the pivot's vertical axis
    Advanced, //!< moved along its line toward the goal, in front of what is in the way
    Blocked,  //!< nowhere clear: the eye as it was
};

//! True when the segment from `from` to `to` touches the box (a start inside counts).
bool SegmentMeetsBox(const irr::core::vector3df &from, const irr::core::vector3df &to,
                     const irr::core::aabbox3df &box);
//! True when every line from `eye` to a face passes no body but that face's own.
bool FacesInSight(const irr::core::vector3df &eye, const std::vector<irr::core::vector3df> &faces,
                  const std::vector<FramingBody> &bodies);
//! Where a framing's camera sees the faces: `eye` when every line is clear; else `eye` swung
//! around the vertical axis through `pivot` (same distance and height) to the nearest clear
//! angle, searched both ways in steps of 1 degree up to 90 (of two as near, the one nearer
//! `current`); else the first clear point on the way from `eye` to `goal`. `seen` is the place.
FramingSight SightedEye(const irr::core::vector3df &eye, const irr::core::vector3df &pivot,
                        const irr::core::vector3df &goal, const irr::core::vector3df &current,
                        const std::vector<irr::core::vector3df> &faces,
                        const std::vector<FramingBody> &bodies, irr::core::vector3df &seen);

//! A view angle a projection can be made of: an adjustment added to an angle may leave the
//! range a script's own angle is held to (1 to 170 degrees); it is then held to the nearest
//! end, and an angle that is not finite is the default 50.
float DrawableViewAngle(float angle);

//! Adds the adjust values, zooms, and tilts and pans by fractions of the view angles; returns the
//! horizontal view angle (4:3 frame). The view angle stays drawable (DrawableViewAngle).
float FinishFraming(FramingPose &pose, const FramingAdjust &adjust);

//! The horizontal view angle of a vertical one on a 4:3 frame (degrees).
float HorizontalViewAngle(float verticalAngle);

} // namespace qorv
