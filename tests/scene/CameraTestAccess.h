/*
 * Lets the camera tests look at state that the camera keeps to itself: the target pose and the
 * tracking, request and offset values behind its close-up, two-shot and catch shots. Every getter
 * reads the live camera when it is called and keeps nothing, so a test advances the camera first
 * and asks afterwards. The int flags come back as bool, true for any value but 0.
 */
#pragma once
// Tests only: reads a camera's private records.
#include "scene/Camera.h"

namespace qorv {

class CameraTestAccess {
public:
    explicit CameraTestAccess(Camera &camera) : camera_(camera) {}

    struct Target {
        float x, y, z, rx, ry, rz, angle, horizontalAngle;
    };
    Target TargetPose() const {
        const Camera::TargetPose &t = camera_.m_target;
        return {t.x, t.y, t.z, t.rx, t.ry, t.rz, t.angle, t.horizontalAngle};
    }
    bool CloseupTracking() const { return camera_.m_closeup.tracking != 0; }
    bool TwoshotTracking() const { return camera_.m_twoshot.tracking != 0; }
    bool CatchTracking() const { return camera_.m_catch.tracking != 0; }
    bool CloseupRequest() const { return camera_.m_closeup.request != 0; }
    bool TwoshotRequest() const { return camera_.m_twoshot.request != 0; }
    float CloseupTiltOffset() const { return camera_.m_closeup.tiltOffset; }
    void CloseupCentre(float &x, float &y, float &z) const {
        x = camera_.m_closeup.centre[0];
        y = camera_.m_closeup.centre[1];
        z = camera_.m_closeup.centre[2];
    }
    float TwoshotPanOffset() const { return camera_.m_twoshot.panOffset; }
    float TwoshotTiltOffset() const { return camera_.m_twoshot.tiltOffset; }
    float TwoshotExtraTilt() const { return camera_.m_twoshot.extraTilt; }
    bool InMotion() const { return camera_.m_inMotion != 0; }

private:
    // Held by reference, so the camera must outlive this object; the CameraTest fixture resets the
    // accessor before the camera.
    Camera &camera_;
};

} // namespace qorv
