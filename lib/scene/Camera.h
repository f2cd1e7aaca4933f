#pragma once
// A script camera: a named scene object with one engine camera node. It is placed, moved along the
// servo, uniform or humanlike curve (optionally revolving around the last closeup's centre),
// frames characters and props by closeup, twoshot and catch, and keeps tracking them.
#include <vector>

#include "foundation/QorvTypes.h"
#include "scene/QorvObject.h"
#include "scene/CameraFraming.h"
#include "scene/SceneTargets.h"

namespace irr {
namespace scene {
class ICameraSceneNode;
}
} // namespace irr

namespace qorv {

//! The motion curve of a move or framing.
enum E_CAMERA_TYPE : std::int32_t {
    E_CAMERA_TYPE_SERVO = 0,
    E_CAMERA_TYPE_UNIFORM = 1,
    E_CAMERA_TYPE_HUMANLIKE = 2,
};

//! A plain move or an orbit around the closeup centre.
enum E_CAMERA_STYLE : std::int32_t {
    E_CAMERA_STYLE_NORMAL = 0,
    E_CAMERA_STYLE_REVOLVE = 1,
};

//! Whether a move jumps on the next frame or runs its curve.
enum E_CAMERA_TRANSITION : std::int32_t {
    E_CAMERA_TRANSITION_IMMEDIATE = 0,
    E_CAMERA_TRANSITION_CONTINUOUS = 1,
};

//! What a framing's target is: it sets the closeup's shape.
enum E_CAMERA_TARGET : std::int32_t {
    E_CAMERA_TARGET_CHARACTER = 0,
    E_CAMERA_TARGET_PROP = 1,
};

class CameraTestAccess; // tests only

class Camera : public QorvObject {
public:
    //! A camera of class 1 at (0, 1, 3) looking along -z with view angle 50; its node becomes the
    //! scene's active camera at once.
    explicit Camera(const QorvObjectArgument &argument);
    //! Removes the node (unset first when it is the active camera).
    ~Camera() override;

    //! Advances moves, framings and tracking by one frame of the time base.
    void Animation() override;
    //! Hands the pose to the engine node.
    void Setgraphics() override;

    //! Places the camera at once; ends moves, closeups, twoshots and all tracking.
    std::int32_t Position(FLOAT32 x, FLOAT32 y, FLOAT32 z, FLOAT32 rx, FLOAT32 ry, FLOAT32 rz,
                          FLOAT32 angle);
    //! Moves to the pose (with revolve, ry is the angle to orbit by); with skip at once.
    std::int32_t Move(FLOAT32 x, FLOAT32 y, FLOAT32 z, FLOAT32 rx, FLOAT32 ry, FLOAT32 rz,
                      FLOAT32 angle, FLOAT32 speed, E_CAMERA_TYPE type, E_CAMERA_STYLE style,
                      E_CAMERA_TRANSITION transition, bool skip);
    //! Ends move, closeup, twoshot and catch where the camera is, and all tracking.
    std::int32_t Stop();

    //! Frames one target; -1 for a kind other than character or prop.
    std::int32_t Closeup(FramingTarget *target, E_CAMERA_TARGET kind, FLOAT32 speed, bool dolly,
                         bool track, E_CAMERA_TYPE type, E_CAMERA_TRANSITION transition,
                         FLOAT32 adjx, FLOAT32 adjy, FLOAT32 adjz, FLOAT32 adjrx, FLOAT32 adjry,
                         FLOAT32 adjrz, FLOAT32 adjvangle, FLOAT32 adjpan, FLOAT32 adjtilt,
                         FLOAT32 adjzoom, bool skip);
    //! Frames two targets together; -1 when either kind is another value.
    std::int32_t Twoshot(FramingTarget *target1, FramingTarget *target2, E_CAMERA_TARGET kind1,
                         E_CAMERA_TARGET kind2, FLOAT32 speed, bool dolly, bool track,
                         E_CAMERA_TYPE type, E_CAMERA_TRANSITION transition, FLOAT32 adjx,
                         FLOAT32 adjy, FLOAT32 adjz, FLOAT32 adjrx, FLOAT32 adjry, FLOAT32 adjrz,
                         FLOAT32 adjvangle, FLOAT32 adjpan, FLOAT32 adjtilt, FLOAT32 adjzoom,
                         bool skip);
    //! Turns toward a target with the servo (following it with dolly); skip is ignored.
    std::int32_t Catch(FramingTarget *target, E_CAMERA_TARGET kind, bool dolly, FLOAT32 speed,
                       bool track, FLOAT32 adjx, FLOAT32 adjy, FLOAT32 adjz, FLOAT32 adjrx,
                       FLOAT32 adjry, FLOAT32 adjrz, FLOAT32 adjvangle, bool skip);

    //! The current pose.
    void getPosition(FLOAT32 &x, FLOAT32 &y, FLOAT32 &z, FLOAT32 &rx, FLOAT32 &ry, FLOAT32 &rz,
                     FLOAT32 &angle) const;
    void getPosition(FLOAT32 &x, FLOAT32 &y, FLOAT32 &z) const;

    //! 1 while the action runs.
    std::int32_t GetStatusMove() const { return m_move.running; }
    std::int32_t GetStatusCloseup() const { return m_closeup.running; }
    std::int32_t GetStatusTwoshot() const { return m_twoshot.running; }
    std::int32_t GetStatusCatch() const { return m_catch.running; }

    //! The wait flags the dispatcher stores and the frame loop reads.
    void setMoveAsync(std::int32_t wait) { m_move.wait = wait; }
    std::int32_t getMoveAsync() const { return m_move.wait; }
    void setCloseupAsync(std::int32_t wait) { m_closeup.wait = wait; }
    std::int32_t getCloseupAsync() const { return m_closeup.wait; }
    void setTwoshotAsync(std::int32_t wait) { m_twoshot.wait = wait; }
    std::int32_t getTwoshotAsync() const { return m_twoshot.wait; }
    void setCatchAsync(std::int32_t wait) { m_catch.wait = wait; }
    std::int32_t getCatchAsync() const { return m_catch.wait; }

    //! The engine camera node (null without a scene manager).
    irr::scene::ICameraSceneNode *GetSceneNode() const { return m_node; }

private:
    friend class CameraTestAccess;

    struct Pose {
        FLOAT32 rx = 0.0f, ry = 0.0f, rz = 0.0f;
        FLOAT32 x = 0.0f, y = 1.0f, z = 3.0f;
        FLOAT32 angle = 50.0f;
    };
    // Starts at the new camera's pose: tracking that cannot measure its target servoes toward
    // it before any command has set it, and a zero view angle there would give NaN.
    struct TargetPose {
        FLOAT32 x = 0.0f, y = 1.0f, z = 3.0f;
        FLOAT32 rx = 0.0f, ry = 0.0f, rz = 0.0f;
        FLOAT32 angle = 50.0f;
        FLOAT32 horizontalAngle = 0.0f;
    };
    struct MoveRecord {
        std::int32_t request = 0;
        std::int32_t running = 0;
        E_CAMERA_TRANSITION transition = E_CAMERA_TRANSITION_IMMEDIATE;
        std::int32_t wait = 0;
    };
    struct Aim {
        FLOAT32 rx = 0.0f, ry = 0.0f, rz = 0.0f;
    };
    struct TwoshotRecord {
        std::int32_t request = 0;
        std::int32_t running = 0;
        FramingTarget *target1 = nullptr;
        FramingTarget *target2 = nullptr;
        E_CAMERA_TARGET kind1 = E_CAMERA_TARGET_CHARACTER;
        E_CAMERA_TARGET kind2 = E_CAMERA_TARGET_CHARACTER;
        FLOAT32 speed = 0.0f;
        uCHAR8 dolly = 0;
        E_CAMERA_TYPE type = E_CAMERA_TYPE_SERVO;
        E_CAMERA_TRANSITION transition = E_CAMERA_TRANSITION_IMMEDIATE;
        uCHAR8 tracking = 0;
        FramingAdjust adjust{0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        Aim aim;
        FLOAT32 extraTilt = 0.0f, panOffset = 0.0f, tiltOffset = 0.0f;
        std::int32_t wait = 0;
    };
    struct CloseupRecord {
        std::int32_t request = 0;
        std::int32_t running = 0;
        FramingTarget *target = nullptr;
        E_CAMERA_TARGET kind = E_CAMERA_TARGET_CHARACTER;
        FLOAT32 speed = 0.0f;
        uCHAR8 dolly = 0;
        E_CAMERA_TYPE type = E_CAMERA_TYPE_SERVO;
        E_CAMERA_TRANSITION transition = E_CAMERA_TRANSITION_IMMEDIATE;
        uCHAR8 tracking = 0;
        FramingAdjust adjust{0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        Aim aim;
        FLOAT32 tiltOffset = 0.0f;
        FLOAT32 centre[3] = {0.0f, 0.0f, 0.0f};
        std::int32_t wait = 0;
    };
    struct CatchRecord {
        std::int32_t request = 0;
        std::int32_t running = 0;
        FramingTarget *target = nullptr;
        E_CAMERA_TARGET kind = E_CAMERA_TARGET_CHARACTER;
        uCHAR8 dolly = 0;
        uCHAR8 tracking = 0;
        FramingAdjust adjust{0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        std::int32_t wait = 0;
    };
    struct RevolveState {
        FLOAT32 azimuth = 0.0f, radius = 0.0f, angle = 0.0f;
        FLOAT32 startX = 0.0f, startZ = 0.0f;
        FLOAT32 step = 0.0f, endAngle = 0.0f, startRy = 0.0f;
    };
    struct HumanlikeChannel {
        FLOAT32 acceleration = 0.0f, switchDistance = 0.0f, nearGain = 0.0f;
        FLOAT32 topSpeed = 0.0f, speed = 0.0f, remaining = 0.0f;
    };
    struct UniformState {
        FLOAT32 step[7] = {};
        FLOAT32 remaining[7] = {};
        FLOAT32 growth[7] = {};
        FLOAT32 previous[7] = {};
        std::int32_t arrived[7] = {};
        //! The view angle as log tan, kept from frame to frame: read back from the angle each
        //! frame, its rounding ate the small steps of a slow zoom.
        FLOAT32 zoom = 0.0f;
    };
    struct CatchStart {
        Pose pose;
        FLOAT32 centre[3] = {0.0f, 0.0f, 0.0f};
    };

    // The framings' measures of a target; false for another kind or without a target.
    static bool TargetPoints(FramingTarget *target, E_CAMERA_TARGET kind, FramingPoints &points);
    // Where a framing's line of sight ends on a target: a character's face, a prop's centre.
    static irr::core::vector3df FacePoint(const FramingPoints &points, E_CAMERA_TARGET kind);
    // Every shown script character's body, padded; the targets' own marked as faces 0 and 1.
    static std::vector<FramingBody> ShownBodies(const FramingTarget *first,
                                                const FramingTarget *second);
    void SetTargetPose(const FramingPose &pose, FLOAT32 horizontalAngle);
    void TargetFromCurrentPose();
    void RevolveEndPose(FLOAT32 angle);
    // The camera stands at once where the target pose puts it.
    void JumpToTarget();
    // A framing's request from a command: taken on the next frame, or its pose at once when
    // skipped.
    template <typename Record>
    void RequestFraming(Record &record, FLOAT32 speed, E_CAMERA_TYPE type,
                        E_CAMERA_TRANSITION transition, bool skip);
    // The requested framing runs alone: every other one stops, and its tracking with it.
    void RunAlone(std::int32_t &running, uCHAR8 *ownTracking);
    // A close-up's or two-shot's request as a frame takes it.
    template <typename Record> void StartFraming(Record &record);

    void initCalcCatch(FramingTarget *target);
    std::int32_t CalcCatch(FramingTarget *target, bool dolly, const FramingAdjust &adjust,
                           bool keepTargetWithoutAim);
    std::int32_t CalcCloseuptracking();
    std::int32_t CalcTwoshottracking();

    void StartGenerator(E_CAMERA_TYPE type);
    void StepGenerator(E_CAMERA_TYPE type, FLOAT32 speed);
    void initServo();
    void Servo(const TargetPose &target, FLOAT32 speed);
    void initUniform(const TargetPose &target, FLOAT32 speed);
    void Uniform(const TargetPose &target);
    void initHumanlike(const TargetPose &target);
    void Humanlike(const TargetPose &target, FLOAT32 speed);
    void initRevolve(FLOAT32 x, FLOAT32 y, FLOAT32 z, FLOAT32 cx, FLOAT32 cy, FLOAT32 cz);
    void Revolve();

    FLOAT32 m_vrate = 1.0f;
    MoveRecord m_move;
    TwoshotRecord m_twoshot;
    CloseupRecord m_closeup;
    CatchRecord m_catch;
    Pose m_pose;
    RevolveState m_revolve;
    HumanlikeChannel m_humanlike[7];
    UniformState m_uniform;
    CatchStart m_catchStart;
    TargetPose m_target;
    FLOAT32 m_speed = 0.0f;
    E_CAMERA_TYPE m_type = E_CAMERA_TYPE_SERVO;
    E_CAMERA_STYLE m_style = E_CAMERA_STYLE_NORMAL;
    std::int32_t m_inMotion = 0;
    irr::scene::ICameraSceneNode *m_node = nullptr;
};

} // namespace qorv
