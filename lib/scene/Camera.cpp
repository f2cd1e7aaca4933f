/*
 * Turns camera commands into a pose that changes frame by frame. A command either writes the pose
 * at once or stores a target pose and raises a request; Animation takes the request up, stops the
 * other commands, starts a motion generator and steps it until the shared m_inMotion flag falls to
 * 0. Tracked framings renew their target before each step. Setgraphics then carries the pose to
 * the engine's camera node, so it shows what Animation last left. The centre stored by the last
 * closeup is also the pivot of the revolve style.
 */
#include "scene/Camera.h"

#include "scene/IrrlichtHeaders.h"

#include <algorithm>
#include <cmath>

#include "foundation/AngleConstants.h"
#include "scene/TransformHelpers.h"

namespace qorv {

namespace {

constexpr FLOAT32 kRevolvePi = 3.1415927f;
constexpr FLOAT32 kHalfDegToRad = 0.0087266f; // the zoom's log-tangent domain
constexpr FLOAT32 kRadToFullDeg = 114.59f;

// Zoom runs on the logarithm of the half angle's tangent, where equal steps change the picture's
// scale by equal factors. 90 degrees gives 0 and 60 degrees about -0.55. The angle must lie
// strictly between 0 and 180.
FLOAT32 LogTan(FLOAT32 angle) {
    return std::log(std::tan(angle * kHalfDegToRad));
}

// The inverse of LogTan; 114.59 is twice 180/pi, so the half angle comes back as a full one.
FLOAT32 FromLogTan(FLOAT32 value) {
    return std::atan(std::exp(value)) * kRadToFullDeg;
}

// Into [-180, 180], the whole turns cut off toward zero.
FLOAT32 NormaliseRy(FLOAT32 ry) {
    // 270 has no whole turn and becomes -90; 540 loses one turn and stays at 180; -270 becomes 90.
    const auto turns = static_cast<std::int32_t>(ry / 360.0f);
    FLOAT32 result = ry - 360.0f * static_cast<FLOAT32>(turns);
    if (ry > 0.0f) {
        if (result > 180.0f) {
            result -= 360.0f;
        }
    } else if (result < -180.0f) {
        result += 360.0f;
    }
    return result;
}

// The humanlike curve's constants by channel row: scale bounds, the scale between them, and the
// acceleration, switch distance and top speed at scale 1.
struct HumanlikeRow {
    FLOAT32 nearDistance, farDistance;
    // The line meets both bounds: for positions 1.8 × 0.1 - 0.08 = 0.1 and 1.8 × 0.6 - 0.08 = 1.
    // Change a distance and these two must follow, or the scale jumps at the bound.
    FLOAT32 slope, offset;
    FLOAT32 acceleration, switchDistance, topSpeed;
    // A channel with less than this left counts as arrived.
    FLOAT32 arrival;
};
constexpr HumanlikeRow kHumanlikePosition = {0.1f,     0.6f, 1.8f,   -0.08f,
                                             0.00015f, 0.2f, 0.015f, 0.001f};
constexpr HumanlikeRow kHumanlikeAngle = {5.0f, 30.0f, 0.036f, -0.08f, 0.0025f, 10.0f, 0.35f, 0.1f};
constexpr HumanlikeRow kHumanlikeZoom = {0.1f, 1.0f, 1.0f, 0.0f, 0.00015f, 0.3f, 0.015f, 0.01f};
// The order is x, y, z, rx, ry, rz, zoom, and must match the arrays in initHumanlike and
// Humanlike.
const HumanlikeRow *const kHumanlikeRows[7] = {
    &kHumanlikePosition, &kHumanlikePosition, &kHumanlikePosition, &kHumanlikeAngle,
    &kHumanlikeAngle,    &kHumanlikeAngle,    &kHumanlikeZoom};

// How far past a body's shown box a framing's line of sight keeps: a hair, a sleeve.
constexpr FLOAT32 kBodyPadding = 0.05f;

// The closeup's constants by target kind.
constexpr CloseupShape kCloseupShapes[2] = {
    {2.0f, 0.27f, 1.65f}, // character: a head, a little from above
    {2.0f, 0.0f, 1.0f},   // prop
};

} // namespace

Camera::Camera(const QorvObjectArgument &argument) : QorvObject(argument) {
    SetQorvObjectClass(E_QORVOBJECT_CLASS_CAMERA);
    // Pan limits and pan adjustments are measured in the horizontal angle, so it has to agree with
    // the view angle from the start.
    m_target.horizontalAngle = HorizontalViewAngle(m_target.angle);
    irr::IrrlichtDevice *device = GetDevice();
    // Without a device or scene manager the node stays null; the commands still work on the pose
    // and Setgraphics returns early.
    if (device != nullptr && device->getSceneManager() != nullptr) {
        m_node = device->getSceneManager()->addCameraSceneNode(
            nullptr, irr::core::vector3df(0, 0, 0), irr::core::vector3df(0, 0, 100), -1, true);
        if (m_node != nullptr) {
            // Our own reference keeps the node alive beside the scene's; the destructor gives it
            // back with drop after remove has taken the node out of the scene.
            m_node->grab();
            m_node->setNearValue(0.01f);
        }
    }
}

Camera::~Camera() {
    if (m_node != nullptr) {
        // The scene manager holds its own reference to the active camera.
        irr::scene::ISceneManager *scene = GetDevice()->getSceneManager();
        if (scene->getActiveCamera() == m_node) {
            scene->setActiveCamera(nullptr);
        }
        m_node->remove();
        m_node->drop();
    }
}

// ---- Commands ----

std::int32_t Camera::Position(FLOAT32 x, FLOAT32 y, FLOAT32 z, FLOAT32 rx, FLOAT32 ry, FLOAT32 rz,
                              FLOAT32 angle) {
    m_pose.x = x;
    m_pose.y = y;
    m_pose.z = z;
    m_pose.rx = rx;
    m_pose.ry = ry;
    m_pose.rz = rz;
    m_pose.angle = angle;
    m_move.running = 0;
    m_closeup.running = 0;
    m_twoshot.running = 0;
    // Tracking would otherwise turn the camera back to its old target in the next Animation.
    m_closeup.tracking = 0;
    m_twoshot.tracking = 0;
    m_catch.tracking = 0;
    m_inMotion = 0;
    return 0;
}

std::int32_t Camera::Move(FLOAT32 x, FLOAT32 y, FLOAT32 z, FLOAT32 rx, FLOAT32 ry, FLOAT32 rz,
                          FLOAT32 angle, FLOAT32 speed, E_CAMERA_TYPE type, E_CAMERA_STYLE style,
                          E_CAMERA_TRANSITION transition, bool skip) {
    // Nothing moves yet, even for an immediate transition: Animation acts on the request. The
    // meaning of the speed depends on the type: a uniform move takes it as a duration, the others
    // as a rate.
    if (!skip) {
        m_target.x = x;
        m_target.y = y;
        m_target.z = z;
        m_target.rx = rx;
        m_target.ry = ry;
        m_target.rz = rz;
        m_target.angle = angle;
        m_move.request = 1;
        m_move.running = 1;
        m_speed = speed;
        m_type = type;
        m_style = style;
        m_move.transition = transition;
    } else if (style == E_CAMERA_STYLE_REVOLVE) {
        // For a revolve, ry is the angle to sweep and not a heading; the other coordinates are not
        // used.
        RevolveEndPose(ry);
    } else {
        m_pose.x = x;
        m_pose.y = y;
        m_pose.z = z;
        m_pose.rx = rx;
        m_pose.ry = ry;
        m_pose.rz = rz;
        m_pose.angle = angle;
        m_move.running = 0;
    }
    return 0;
}

std::int32_t Camera::Stop() {
    // Where it is: a framing's tracking would go on turning the camera after its target.
    m_move.running = 0;
    m_twoshot.running = 0;
    m_closeup.running = 0;
    m_catch.running = 0;
    m_closeup.tracking = 0;
    m_twoshot.tracking = 0;
    m_catch.tracking = 0;
    m_inMotion = 0;
    return 0;
}

void Camera::getPosition(FLOAT32 &x, FLOAT32 &y, FLOAT32 &z, FLOAT32 &rx, FLOAT32 &ry, FLOAT32 &rz,
                         FLOAT32 &angle) const {
    x = m_pose.x;
    y = m_pose.y;
    z = m_pose.z;
    rx = m_pose.rx;
    ry = m_pose.ry;
    rz = m_pose.rz;
    angle = m_pose.angle;
}

void Camera::getPosition(FLOAT32 &x, FLOAT32 &y, FLOAT32 &z) const {
    x = m_pose.x;
    y = m_pose.y;
    z = m_pose.z;
}

// ---- Framing commands ----

bool Camera::TargetPoints(FramingTarget *target, E_CAMERA_TARGET kind, FramingPoints &points) {
    // On false the points are left untouched. A null target is an accepted case: the framing
    // commands then hold the present pose.
    if (target == nullptr || (kind != E_CAMERA_TARGET_CHARACTER && kind != E_CAMERA_TARGET_PROP)) {
        return false;
    }
    target->GetFramingPoints(points);
    return true;
}

irr::core::vector3df Camera::FacePoint(const FramingPoints &points, E_CAMERA_TARGET kind) {
    // The fourth framing point serves as a character's face; a prop is looked at in its centre.
    return kind == E_CAMERA_TARGET_CHARACTER ? points.p[3] : FramingCentre(points);
}

// Walks the list of all objects and keeps the script's characters that report a body box. These
// are what may stand in a framing's line of sight.
std::vector<FramingBody> Camera::ShownBodies(const FramingTarget *first,
                                             const FramingTarget *second) {
    std::vector<FramingBody> bodies;
    for (QorvObject *object = GetInstanceHead(); object != nullptr;
         object = object->GetInstanceNext()) {
        if (object->GetQorvObjectClass() != E_QORVOBJECT_CLASS_CHARACTER ||
            object->GetAuthor() != E_QORVOBJECT_AUTHOR_SCRIPT) {
            continue;
        }
        const auto *target = dynamic_cast<const FramingTarget *>(object);
        FramingBody body;
        if (target == nullptr || !target->GetFramingBody(body.box)) {
            continue;
        }
        body.box.MinEdge -= irr::core::vector3df(kBodyPadding, kBodyPadding, kBodyPadding);
        body.box.MaxEdge += irr::core::vector3df(kBodyPadding, kBodyPadding, kBodyPadding);
        // The number refers to the list of faces handed to SightedEye: 0 is the first target's, 1
        // the second's, and -1 a bystander. Both lists must keep the same order. With a null
        // `second` nobody gets 1.
        body.face = target == first ? 0 : (target == second ? 1 : -1);
        bodies.push_back(body);
    }
    return bodies;
}

void Camera::SetTargetPose(const FramingPose &pose, FLOAT32 horizontalAngle) {
    m_target.x = pose.x;
    m_target.y = pose.y;
    m_target.z = pose.z;
    m_target.rx = pose.rx;
    m_target.ry = pose.ry;
    m_target.rz = pose.rz;
    m_target.angle = pose.angle;
    m_target.horizontalAngle = horizontalAngle;
}

// A framing without an aim (the camera on the target's centre, a point in its plane) holds the
// camera where it is instead of filling the pose with NaN.
void Camera::TargetFromCurrentPose() {
    m_target.x = m_pose.x;
    m_target.y = m_pose.y;
    m_target.z = m_pose.z;
    m_target.rx = m_pose.rx;
    m_target.ry = m_pose.ry;
    m_target.rz = m_pose.rz;
    m_target.angle = m_pose.angle;
    m_target.horizontalAngle = HorizontalViewAngle(m_pose.angle);
}

void Camera::JumpToTarget() {
    m_pose.x = m_target.x;
    m_pose.y = m_target.y;
    m_pose.z = m_target.z;
    m_pose.rx = m_target.rx;
    m_pose.ry = m_target.ry;
    m_pose.rz = m_target.rz;
    m_pose.angle = m_target.angle;
}

// Serves the closeup and twoshot records alike, as both have these fields. With `skip` the pose
// takes the target at once and no request is left, but the tracking flag stays, so a tracked
// framing goes on following its target.
template <typename Record>
void Camera::RequestFraming(Record &record, FLOAT32 speed, E_CAMERA_TYPE type,
                            E_CAMERA_TRANSITION transition, bool skip) {
    if (skip) {
        JumpToTarget();
        record.running = 0;
        return;
    }
    record.request = 1;
    record.running = 1;
    m_speed = speed;
    m_type = type;
    record.transition = transition;
}

// Works out the target pose in stages: an eye, a frame seen from it, a clear line of sight, then
// the caller's adjustments. An unknown kind returns -1 before any request is made; a target that
// cannot be framed still returns 0 and holds the camera where it is.
std::int32_t Camera::Closeup(FramingTarget *target, E_CAMERA_TARGET kind, FLOAT32 speed, bool dolly,
                             bool track, E_CAMERA_TYPE type, E_CAMERA_TRANSITION transition,
                             FLOAT32 adjx, FLOAT32 adjy, FLOAT32 adjz, FLOAT32 adjrx, FLOAT32 adjry,
                             FLOAT32 adjrz, FLOAT32 adjvangle, FLOAT32 adjpan, FLOAT32 adjtilt,
                             FLOAT32 adjzoom, bool skip) {
    m_closeup.target = target;
    m_closeup.kind = kind;
    m_closeup.speed = speed;
    m_closeup.dolly = dolly ? 1 : 0;
    m_closeup.tracking = track ? 1 : 0;
    m_closeup.type = type;
    m_closeup.adjust = {adjx, adjy, adjz, adjrx, adjry, adjrz, adjvangle, adjpan, adjtilt, adjzoom};
    if (kind != E_CAMERA_TARGET_CHARACTER && kind != E_CAMERA_TARGET_PROP) {
        return -1;
    }
    FramingPoints points;
    CloseupFrame frame;
    bool framed = false;
    if (TargetPoints(target, kind, points)) {
        const irr::core::vector3df centre = FramingCentre(points);
        // Stored even if the framing then fails, because the revolve style turns round this point.
        m_closeup.centre[0] = centre.X;
        m_closeup.centre[1] = centre.Y;
        m_closeup.centre[2] = centre.Z;
        // The kind is the index, so the table must follow the enum's values; the check above keeps
        // it within the two rows.
        const CloseupShape &shape = kCloseupShapes[kind];
        const irr::core::vector3df here(m_pose.x, m_pose.y, m_pose.z);
        // Without dolly the camera keeps its place and the framing just turns and zooms it.
        const irr::core::vector3df eye = dolly ? CloseupEye(points, shape.distance) : here;
        framed = FrameCloseup(points, shape, eye, frame);
        if (framed && dolly) {
            // Another character between the placed camera and the face: look past it.
            const irr::core::vector3df face = FacePoint(points, kind);
            irr::core::vector3df seen;
            const FramingSight sight =
                SightedEye(eye, centre, face, here, {face}, ShownBodies(target, nullptr), seen);
            FLOAT32 pan = 0.0f;
            FLOAT32 tilt = 0.0f;
            // A swung eye keeps the view angle already found and is aimed at the centre again. An
            // advanced eye is framed anew instead. If either attempt fails, the first frame
            // stands.
            if (sight == FramingSight::Swung && AimAt(seen, centre, pan, tilt)) {
                frame.pose.x = seen.X;
                frame.pose.y = seen.Y;
                frame.pose.z = seen.Z;
                frame.pose.rx = tilt + frame.tiltOffset;
                frame.pose.ry = pan;
            } else if (sight == FramingSight::Advanced) {
                CloseupFrame nearer;
                if (FrameCloseup(points, shape, seen, nearer)) {
                    frame = nearer;
                }
            }
        }
    }
    if (framed) {
        m_closeup.tiltOffset = frame.tiltOffset;
        // Stored without the adjustments, which CalcCloseuptracking adds itself; an aim that
        // already held them would count them twice.
        m_closeup.aim = {frame.pose.rx, frame.pose.ry, frame.pose.rz};
        const FLOAT32 horizontal = FinishFraming(frame.pose, m_closeup.adjust);
        SetTargetPose(frame.pose, horizontal);
    } else {
        TargetFromCurrentPose();
    }
    RequestFraming(m_closeup, speed, type, transition, skip);
    return 0;
}

std::int32_t Camera::Twoshot(FramingTarget *target1, FramingTarget *target2, E_CAMERA_TARGET kind1,
                             E_CAMERA_TARGET kind2, FLOAT32 speed, bool dolly, bool track,
                             E_CAMERA_TYPE type, E_CAMERA_TRANSITION transition, FLOAT32 adjx,
                             FLOAT32 adjy, FLOAT32 adjz, FLOAT32 adjrx, FLOAT32 adjry,
                             FLOAT32 adjrz, FLOAT32 adjvangle, FLOAT32 adjpan, FLOAT32 adjtilt,
                             FLOAT32 adjzoom, bool skip) {
    m_twoshot.target1 = target1;
    m_twoshot.target2 = target2;
    m_twoshot.kind1 = kind1;
    m_twoshot.kind2 = kind2;
    m_twoshot.speed = speed;
    m_twoshot.dolly = dolly ? 1 : 0;
    m_twoshot.tracking = track ? 1 : 0;
    m_twoshot.type = type;
    m_twoshot.adjust = {adjx, adjy, adjz, adjrx, adjry, adjrz, adjvangle, adjpan, adjtilt, adjzoom};
    const auto known = [](E_CAMERA_TARGET kind) {
        return kind == E_CAMERA_TARGET_CHARACTER || kind == E_CAMERA_TARGET_PROP;
    };
    // Both kinds must be known, or -1 is returned before a target pose is set or a request raised.
    if (!known(kind1) || !known(kind2)) {
        return -1;
    }
    FramingPoints first;
    FramingPoints second;
    TwoshotFrame frame;
    bool framed = false;
    // One missing target is enough to give up the framing and hold the present pose.
    if (TargetPoints(target1, kind1, first) && TargetPoints(target2, kind2, second)) {
        const irr::core::vector3df here(m_pose.x, m_pose.y, m_pose.z);
        const irr::core::vector3df eye = dolly ? TwoshotEye(first, second) : here;
        framed = FrameTwoshot(first, second, eye, frame);
        if (framed && dolly) {
            // Each face in sight; from another side the pair is framed anew.
            const irr::core::vector3df middle =
                (FramingCentre(first) + FramingCentre(second)) / 2.0f;
            irr::core::vector3df seen;
            // The eye is sought for the middle of the pair, yet both faces are tested, in the
            // order ShownBodies numbers them.
            const FramingSight sight = SightedEye(
                eye, middle, middle, here, {FacePoint(first, kind1), FacePoint(second, kind2)},
                ShownBodies(target1, target2), seen);
            // Framed into a separate variable, so a failure leaves the first frame whole. A swung
            // eye is framed anew too, unlike in Closeup, since another side changes how the pair
            // is spread across the picture.
            TwoshotFrame moved;
            if ((sight == FramingSight::Swung || sight == FramingSight::Advanced) &&
                FrameTwoshot(first, second, seen, moved)) {
                frame = moved;
            }
        }
    }
    if (framed) {
        // These offsets lead from the plain direction to the middle to the framed aim.
        // CalcTwoshottracking adds them to each new direction, so the composition is kept while
        // the pair moves.
        m_twoshot.extraTilt = frame.extraTilt;
        m_twoshot.panOffset = frame.panOffset;
        m_twoshot.tiltOffset = frame.tiltOffset;
        m_twoshot.aim = {frame.pose.rx, frame.pose.ry, frame.pose.rz};
        const FLOAT32 horizontal = FinishFraming(frame.pose, m_twoshot.adjust);
        SetTargetPose(frame.pose, horizontal);
    } else {
        TargetFromCurrentPose();
    }
    RequestFraming(m_twoshot, speed, type, transition, skip);
    return 0;
}

// Just stores the request. The target pose is computed in Animation, where the starting pose and
// the target's centre are taken at the same moment.
std::int32_t Camera::Catch(FramingTarget *target, E_CAMERA_TARGET kind, bool dolly, FLOAT32 speed,
                           bool track, FLOAT32 adjx, FLOAT32 adjy, FLOAT32 adjz, FLOAT32 adjrx,
                           FLOAT32 adjry, FLOAT32 adjrz, FLOAT32 adjvangle, bool /*skip*/) {
    m_catch.request = 1;
    m_catch.running = 1;
    m_speed = speed;
    m_catch.target = target;
    m_catch.kind = kind;
    m_catch.dolly = dolly ? 1 : 0;
    m_catch.tracking = track ? 1 : 0;
    // CalcCatch reads the first seven values; pan, tilt and zoom take no part in a catch.
    m_catch.adjust = {adjx, adjy, adjz, adjrx, adjry, adjrz, adjvangle, 0.0f, 0.0f, 1.0f};
    return 0;
}

// Everything CalcCatch adds is measured from this snapshot and not from the moving pose. Repeating
// the calculation each frame therefore does not pile up the adjustments.
void Camera::initCalcCatch(FramingTarget *target) {
    m_catchStart.pose = m_pose;
    FramingPoints points;
    if (TargetPoints(target, m_catch.kind, points)) {
        const irr::core::vector3df centre = FramingCentre(points);
        m_catchStart.centre[0] = centre.X;
        m_catchStart.centre[1] = centre.Y;
        m_catchStart.centre[2] = centre.Z;
    }
}

std::int32_t Camera::CalcCatch(FramingTarget *target, bool dolly, const FramingAdjust &adjust,
                               bool keepTargetWithoutAim) {
    FramingPoints points;
    if (!TargetPoints(target, m_catch.kind, points)) {
        return -1;
    }
    const irr::core::vector3df centre = FramingCentre(points);
    FLOAT32 pan = 0.0f;
    FLOAT32 tilt = 0.0f;
    if (!AimAt(irr::core::vector3df(m_pose.x, m_pose.y, m_pose.z), centre, pan, tilt)) {
        // With no direction to aim in, the first calculation falls back to the present pose, as
        // there may be no fitting target yet. During tracking the last target is kept instead.
        if (!keepTargetWithoutAim) {
            TargetFromCurrentPose();
        }
        return 0;
    }
    const CatchStart &start = m_catchStart;
    m_target.ry = pan + adjust.ry;
    m_target.rx = tilt + adjust.rx;
    m_target.rz = start.pose.rz + adjust.rz;
    m_target.angle = DrawableViewAngle(start.pose.angle + adjust.angle);
    m_target.x = start.pose.x + adjust.x;
    m_target.y = start.pose.y + adjust.y;
    m_target.z = start.pose.z + adjust.z;
    // The camera shifts by as much as the target has moved since the start: from X 1 to X 3 adds
    // 2. The target's rise or fall is not followed here, though the tilt above still answers to
    // it.
    if (dolly) {
        m_target.x += centre.X - start.centre[0];
        m_target.z += centre.Z - start.centre[2];
    }
    return 0;
}

// Renews the turn alone; the target's place and view angle stay as the closeup set them.
std::int32_t Camera::CalcCloseuptracking() {
    FramingPoints points;
    if (!TargetPoints(m_closeup.target, m_closeup.kind, points)) {
        return -1;
    }
    FLOAT32 pan = 0.0f;
    FLOAT32 tilt = 0.0f;
    if (!AimAt(irr::core::vector3df(m_pose.x, m_pose.y, m_pose.z), FramingCentre(points), pan,
               tilt)) {
        return 0;
    }
    const FLOAT32 aimRx = tilt + m_closeup.tiltOffset;
    // The aim follows once it is off by more than a tenth of the view, so small movements do not
    // shake the picture. At a view angle of 30 degrees a tilt difference of up to 3 degrees is
    // ignored.
    if (std::fabs(m_closeup.aim.rx - aimRx) > 0.1f * m_target.angle ||
        std::fabs(m_closeup.aim.ry - pan) > 0.1f * m_target.horizontalAngle) {
        m_closeup.aim.rx = aimRx;
        m_closeup.aim.ry = pan;
    }
    const FramingAdjust &adjust = m_closeup.adjust;
    // Tilt and pan are shares of the view: a tilt of 0.1 at 30 degrees turns by 3 degrees, while
    // adjust.rx is in plain degrees.
    m_target.rx = m_closeup.aim.rx + adjust.rx + m_target.angle * adjust.tilt;
    m_target.ry = m_closeup.aim.ry + adjust.ry + m_target.horizontalAngle * adjust.pan;
    return 0;
}

// Tracks the middle of the pair as CalcCloseuptracking tracks one centre, with the same tolerance.
// If either target gives no points, the last aim stays.
std::int32_t Camera::CalcTwoshottracking() {
    FramingPoints first;
    FramingPoints second;
    if (!TargetPoints(m_twoshot.target1, m_twoshot.kind1, first) ||
        !TargetPoints(m_twoshot.target2, m_twoshot.kind2, second)) {
        return -1;
    }
    const irr::core::vector3df middle = (FramingCentre(first) + FramingCentre(second)) / 2.0f;
    FLOAT32 pan = 0.0f;
    FLOAT32 tilt = 0.0f;
    if (!AimAt(irr::core::vector3df(m_pose.x, m_pose.y, m_pose.z), middle, pan, tilt)) {
        return 0;
    }
    const FLOAT32 aimRx = tilt + m_twoshot.tiltOffset + m_twoshot.extraTilt;
    const FLOAT32 aimRy = pan + m_twoshot.panOffset;
    if (std::fabs(m_twoshot.aim.rx - aimRx) > 0.1f * m_target.angle ||
        std::fabs(m_twoshot.aim.ry - aimRy) > 0.1f * m_target.horizontalAngle) {
        m_twoshot.aim.rx = aimRx;
        m_twoshot.aim.ry = aimRy;
    }
    const FramingAdjust &adjust = m_twoshot.adjust;
    m_target.rx = m_twoshot.aim.rx + adjust.rx + m_target.angle * adjust.tilt;
    m_target.ry = m_twoshot.aim.ry + adjust.ry + m_target.horizontalAngle * adjust.pan;
    return 0;
}

// ---- Per frame ----

void Camera::RunAlone(std::int32_t &running, uCHAR8 *ownTracking) {
    // The pointer leads to one of the flags cleared below, so its value has to be read first. For
    // the same reason `running` is set after the clearing. A move passes null, having no tracking
    // of its own.
    const uCHAR8 keep = ownTracking != nullptr ? *ownTracking : 0;
    m_move.running = 0;
    m_closeup.running = 0;
    m_twoshot.running = 0;
    m_catch.running = 0;
    m_closeup.tracking = 0;
    m_twoshot.tracking = 0;
    m_catch.tracking = 0;
    running = 1;
    if (ownTracking != nullptr) {
        *ownTracking = keep;
    }
}

template <typename Record> void Camera::StartFraming(Record &record) {
    record.request = 0;
    RunAlone(record.running, &record.tracking);
    // An immediate framing lands here and stops running, while its restored tracking flag lets it
    // go on following.
    if (record.transition == E_CAMERA_TRANSITION_IMMEDIATE) {
        JumpToTarget();
        record.running = 0;
    }
    StartGenerator(m_type);
}

void Camera::Animation() {
    // Read once before anything moves, so every step in this frame uses the same time factor.
    m_vrate = GetVrate();

    // Requests are taken in a fixed order: move, closeup, twoshot, catch. Each one stops those
    // before it, so with several in one frame the last in this order goes on, whichever was called
    // last.
    if (m_move.request != 0) {
        m_move.request = 0;
        RunAlone(m_move.running, nullptr);
        if (m_move.transition == E_CAMERA_TRANSITION_IMMEDIATE) {
            // For a revolve the target's ry is a sweep, so copying the target pose would put the
            // camera in the wrong place.
            if (m_style == E_CAMERA_STYLE_REVOLVE) {
                RevolveEndPose(m_target.ry);
            } else {
                JumpToTarget();
            }
            m_move.running = 0;
        }
        if (m_style == E_CAMERA_STYLE_REVOLVE) {
            initRevolve(m_pose.x, m_pose.y, m_pose.z, m_closeup.centre[0], m_closeup.centre[1],
                        m_closeup.centre[2]);
        } else {
            StartGenerator(m_type);
        }
    }

    if (m_closeup.request != 0) {
        StartFraming(m_closeup);
    }

    if (m_twoshot.request != 0) {
        StartFraming(m_twoshot);
    }

    if (m_catch.request != 0) {
        m_catch.request = 0;
        RunAlone(m_catch.running, &m_catch.tracking);
        // The snapshot must come before CalcCatch, which measures from it.
        initCalcCatch(m_catch.target);
        initServo();
        CalcCatch(m_catch.target, m_catch.dolly != 0, m_catch.adjust, false);
    }

    // The aim is renewed before the servo steps toward it. This does not depend on `running`, so
    // the camera keeps following at the fixed rate of 0.2 after the framing has arrived.
    if (m_closeup.tracking != 0) {
        CalcCloseuptracking();
        Servo(m_target, 0.2f);
    }
    if (m_twoshot.tracking != 0) {
        CalcTwoshottracking();
        Servo(m_target, 0.2f);
    }
    // A catch uses the servo whatever the motion type. Arrival ends `running` but not the
    // tracking, so a target that walks on is still followed.
    if (m_catch.tracking != 0) {
        CalcCatch(m_catch.target, m_catch.dolly != 0, m_catch.adjust, true);
        Servo(m_target, m_speed);
        if (m_inMotion == 0) {
            m_catch.running = 0;
        }
    }
    // Without tracking, the target pose computed at the start is kept until the servo arrives.
    if (m_catch.running != 0 && m_catch.tracking == 0) {
        Servo(m_target, m_speed);
        if (m_inMotion == 0) {
            m_catch.running = 0;
        }
    }

    if (m_move.running != 0 || m_closeup.running != 0 || m_twoshot.running != 0) {
        // m_style stays from the last move, so the style alone would make a closeup after a
        // revolve circle as well.
        if (m_style == E_CAMERA_STYLE_REVOLVE && m_move.running != 0) {
            Revolve();
        } else {
            StepGenerator(m_type, m_speed);
        }
        if (m_inMotion == 0) {
            m_move.running = 0;
            m_closeup.running = 0;
            m_twoshot.running = 0;
        }
    }
}

void Camera::Setgraphics() {
    if (m_node == nullptr) {
        return;
    }
    // The pose's X axis runs opposite to the engine's. Mirroring X goes together with the signs
    // and the order of the three rotations below; change them as one.
    const irr::core::vector3df position(-m_pose.x, m_pose.y, m_pose.z);
    m_node->setPosition(position);
    irr::core::matrix4 rotation;
    MatrixRotateY(rotation, -m_pose.ry);
    MatrixRotateX(rotation, -m_pose.rx);
    MatrixRotateZ(rotation, m_pose.rz);
    irr::core::vector3df look(0.0f, 0.0f, -1.0f);
    rotation.rotateVect(look);
    irr::core::vector3df up(0.0f, 1.0f, 0.0f);
    rotation.rotateVect(up);
    // The engine wants a point to look at, not a direction, so the rotated vector is added to the
    // position. The up vector is rotated too, or the roll would be lost.
    m_node->setTarget(position + look);
    m_node->setUpVector(up);
    m_node->setFOV(DrawableViewAngle(m_pose.angle) * 3.141592f / 180.0f);
}

// ---- Motion generators ----

void Camera::StartGenerator(E_CAMERA_TYPE type) {
    // Each generator steps on state its init function prepared, so this choice and the one in
    // StepGenerator must agree for every type. An unknown type runs as servo in both.
    switch (type) {
    case E_CAMERA_TYPE_UNIFORM:
        initUniform(m_target, m_speed);
        break;
    case E_CAMERA_TYPE_HUMANLIKE:
        initHumanlike(m_target);
        break;
    case E_CAMERA_TYPE_SERVO:
    default:
        initServo();
        break;
    }
}

void Camera::StepGenerator(E_CAMERA_TYPE type, FLOAT32 speed) {
    switch (type) {
    case E_CAMERA_TYPE_UNIFORM:
        Uniform(m_target);
        break;
    case E_CAMERA_TYPE_HUMANLIKE:
        Humanlike(m_target, speed);
        break;
    case E_CAMERA_TYPE_SERVO:
    default:
        Servo(m_target, speed);
        break;
    }
}

void Camera::initServo() {
    // The servo works from the distance still left in each frame, so it has nothing else to
    // prepare.
    m_inMotion = 1;
}

void Camera::Servo(const TargetPose &target, FLOAT32 speed) {
    // The part of the remaining way covered in one frame. At speed 1 and time factor 1 it is a
    // tenth: a distance of 10 shrinks to 9, then 8.1. The limit of 1 keeps a fast servo from
    // overshooting.
    const FLOAT32 gain = std::min(speed * 0.1f * m_vrate, 1.0f);
    const FLOAT32 dx = target.x - m_pose.x;
    const FLOAT32 dy = target.y - m_pose.y;
    const FLOAT32 dz = target.z - m_pose.z;
    const FLOAT32 drx = target.rx - m_pose.rx;
    const FLOAT32 dry = target.ry - m_pose.ry;
    const FLOAT32 drz = target.rz - m_pose.rz;
    // Near a far target a float no longer holds a step finer than its own spacing: a channel
    // that a step no longer moves takes the target, or the move would never end.
    const auto approach = [gain](FLOAT32 &value, FLOAT32 goal) {
        const FLOAT32 next = value + (goal - value) * gain;
        value = next == value ? goal : next;
    };
    approach(m_pose.x, target.x);
    approach(m_pose.y, target.y);
    approach(m_pose.z, target.z);
    approach(m_pose.rx, target.rx);
    approach(m_pose.ry, target.ry);
    approach(m_pose.rz, target.rz);
    const FLOAT32 current = LogTan(m_pose.angle);
    const FLOAT32 dzoom = LogTan(target.angle) - current;
    m_pose.angle = FromLogTan(current + dzoom * gain);
    // Uses the distances from before this frame's step, and all seven channels must be close at
    // once. The last small remainder is left as it is.
    if (std::fabs(dx) < 0.001f && std::fabs(dy) < 0.001f && std::fabs(dz) < 0.001f &&
        std::fabs(drx) < 0.1f && std::fabs(dry) < 0.1f && std::fabs(drz) < 0.1f &&
        std::fabs(dzoom) < 0.01f) {
        m_inMotion = 0;
    }
}

void Camera::initUniform(const TargetPose &target, FLOAT32 speed) {
    // The speed is a duration in units of 60 frames: 2 gives 120 frames, so a distance of 6 moves
    // 0.05 a frame at time factor 1. The minimum of one frame avoids a division by zero.
    const FLOAT32 frames = std::max(speed * 60.0f, 1.0f);
    const FLOAT32 distance[7] = {target.x - m_pose.x,
                                 target.y - m_pose.y,
                                 target.z - m_pose.z,
                                 target.rx - m_pose.rx,
                                 target.ry - m_pose.ry,
                                 target.rz - m_pose.rz,
                                 LogTan(target.angle) - LogTan(m_pose.angle)};
    for (int i = 0; i < 7; ++i) {
        m_uniform.step[i] = distance[i] / frames;
        m_uniform.arrived[i] = 0;
        // Larger than any distance expected, so the first step is not mistaken for one that moved
        // away from the goal.
        m_uniform.previous[i] = 1e10f;
    }
    // The zoom keeps its own running value, so it does not pass through the angle and back in
    // every frame.
    m_uniform.zoom = LogTan(m_pose.angle);
    m_inMotion = 1;
}

void Camera::Uniform(const TargetPose &target) {
    FLOAT32 *values[6] = {&m_pose.x, &m_pose.y, &m_pose.z, &m_pose.rx, &m_pose.ry, &m_pose.rz};
    const FLOAT32 targets[6] = {target.x, target.y, target.z, target.rx, target.ry, target.rz};
    UniformState &u = m_uniform;
    // One channel: the value steps, a channel past its target snaps there and stays.
    const auto channel = [&u, this](int i, FLOAT32 &value, FLOAT32 goal) {
        // From 0 to 1 in steps of 0.4, the second frame reaches 0.8 and is marked arrived, as the
        // next step would pass the goal; the third frame then lands on 1 exactly.
        value += u.step[i] * m_vrate;
        u.remaining[i] = goal - value;
        u.growth[i] = std::fabs(u.remaining[i]) - u.previous[i];
        u.previous[i] = std::fabs(u.remaining[i]);
        if (u.arrived[i] != 0) {
            value = goal;
        }
        // A channel with no way to go has step 0 and remainder 0, so it arrives in the first
        // frame.
        if (std::fabs(u.step[i]) * m_vrate >= std::fabs(u.remaining[i])) {
            u.arrived[i] = 1;
        }
        // A growing distance means the goal was passed, for example after a frame with a large
        // time factor.
        if (u.growth[i] > 0.0f) {
            value = goal;
            u.arrived[i] = 1;
        }
    };
    for (int i = 0; i < 6; ++i) {
        channel(i, *values[i], targets[i]);
    }
    channel(6, u.zoom, LogTan(target.angle));
    m_pose.angle = FromLogTan(u.zoom);
    // The motion ends when the slowest channel is there. The exact target is then copied, which
    // also clears the rounding of the zoom's conversion.
    for (int i = 0; i < 7; ++i) {
        if (u.arrived[i] == 0) {
            return;
        }
    }
    m_pose.x = target.x;
    m_pose.y = target.y;
    m_pose.z = target.z;
    m_pose.rx = target.rx;
    m_pose.ry = target.ry;
    m_pose.rz = target.rz;
    m_pose.angle = target.angle;
    m_inMotion = 0;
}

void Camera::initHumanlike(const TargetPose &target) {
    const FLOAT32 distance[7] = {target.x - m_pose.x,
                                 target.y - m_pose.y,
                                 target.z - m_pose.z,
                                 target.rx - m_pose.rx,
                                 target.ry - m_pose.ry,
                                 target.rz - m_pose.rz,
                                 LogTan(target.angle) - LogTan(m_pose.angle)};
    for (int i = 0; i < 7; ++i) {
        const HumanlikeRow &row = *kHumanlikeRows[i];
        const FLOAT32 d = std::fabs(distance[i]);
        // Short moves get a lower top speed and a shorter braking distance. A position change of
        // 0.35 gives 1.8 × 0.35 - 0.08 = 0.55. The scale does not fall below 0.1, so dividing by
        // it is possible.
        FLOAT32 scale = row.slope * d + row.offset;
        if (d <= row.nearDistance) {
            scale = 0.1f;
        } else if (d > row.farDistance) {
            scale = 1.0f;
        }
        HumanlikeChannel &channel = m_humanlike[i];
        channel.acceleration = row.acceleration / scale;
        channel.switchDistance = row.switchDistance * scale;
        channel.topSpeed = row.topSpeed * scale;
        // The scale cancels out: positions have 0.015 / 0.2 = 0.075 whatever the distance. At the
        // switch distance this gain yields exactly the top speed, so braking begins without a jerk
        // for a channel at full speed.
        channel.nearGain = channel.topSpeed / channel.switchDistance;
        channel.speed = 0.0f;
    }
    m_inMotion = 1;
}

void Camera::Humanlike(const TargetPose &target, FLOAT32 speed) {
    const FLOAT32 t = speed * m_vrate * 1.5f;
    // The zoom moves in a local copy so the loop can treat it like the other channels; it is
    // written back as an angle after the loop.
    FLOAT32 zoom = LogTan(m_pose.angle);
    FLOAT32 *values[7] = {&m_pose.x,  &m_pose.y,  &m_pose.z, &m_pose.rx,
                          &m_pose.ry, &m_pose.rz, &zoom};
    const FLOAT32 targets[7] = {
        target.x, target.y, target.z, target.rx, target.ry, target.rz, LogTan(target.angle)};
    bool arrived = true;
    for (int i = 0; i < 7; ++i) {
        HumanlikeChannel &channel = m_humanlike[i];
        FLOAT32 &value = *values[i];
        const FLOAT32 gain = std::min(channel.nearGain * t, 1.0f);
        channel.remaining = targets[i] - value;
        // One channel still outside its tolerance keeps the whole motion going. The test uses the
        // distance before this frame's step.
        if (std::fabs(channel.remaining) >= kHumanlikeRows[i]->arrival) {
            arrived = false;
        }
        // Far from the goal the channel runs at its built-up speed, which is 0 in the first frame.
        // Within the switch distance it covers a fixed share of what is left and so slows down.
        if (std::fabs(channel.remaining) > channel.switchDistance) {
            if (channel.remaining > 0.0f) {
                value += channel.speed * t;
            } else {
                value -= channel.speed * t;
            }
            // Once a frame, whatever the time base.
            channel.speed = std::min(channel.speed + channel.acceleration, channel.topSpeed);
        } else {
            value += channel.remaining * gain;
        }
    }
    m_pose.angle = FromLogTan(zoom);
    if (arrived) {
        m_pose.x = target.x;
        m_pose.y = target.y;
        m_pose.z = target.z;
        m_pose.rx = target.rx;
        m_pose.ry = target.ry;
        m_pose.rz = target.rz;
        m_pose.angle = target.angle;
        m_inMotion = 0;
    }
}

void Camera::initRevolve(FLOAT32 x, FLOAT32 y, FLOAT32 z, FLOAT32 cx, FLOAT32 cy, FLOAT32 cz) {
    m_revolve.startX = x;
    m_revolve.startZ = z;
    // The direction from the pivot to the camera on the ground plane, measured from the Z axis; a
    // camera straight along +Z from the pivot has 0.
    m_revolve.azimuth = -std::atan2(cx - x, z - cz);
    m_revolve.radius = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz));
    m_revolve.angle = 0.0f;
    m_revolve.endAngle = m_target.ry * kRevolvePi / 180.0f;
    m_revolve.startRy = m_pose.ry;
    // The sign of the sweep gives the direction. At speed 1 and time factor 1 a step is 0.03
    // radians, so 90 degrees (1.571) take about 53 frames.
    m_revolve.step = m_target.ry > 0.0f ? 0.03f * m_speed : -0.03f * m_speed;
    m_inMotion = 1;
}

// Each pose is computed from the start and the swept angle, so errors do not add up. With the
// pivot at the origin and the camera at (0, 0, 5), a sweep of 90 degrees gives s = 5 and k = -5,
// which puts the camera at (5, 0, 0). The height is not changed.
void Camera::Revolve() {
    RevolveState &r = m_revolve;
    const FLOAT32 theta = r.angle;
    const FLOAT32 s = std::sin(theta) * r.radius;
    const FLOAT32 k = (1.0f - std::cos(theta)) * -r.radius;
    m_pose.x = r.startX + std::cos(r.azimuth) * s + std::sin(r.azimuth) * k;
    m_pose.z = r.startZ - std::sin(r.azimuth) * s + std::cos(r.azimuth) * k;
    // The heading turns by the same angle as the arc, so the pivot keeps its place across the
    // picture.
    m_pose.ry = NormaliseRy(theta * kRadToDegSevenFigures + r.startRy);
    r.angle += r.step * m_vrate;
    // Tested after the pose is set, so the pose does not pass the end angle. A sweep of 0 steps to
    // the negative side and ends after one frame, still at its start.
    if (r.endAngle > 0.0f ? r.angle > r.endAngle : r.angle <= r.endAngle) {
        m_inMotion = 0;
    }
}

// Goes straight to the end of the arc with the formulas of initRevolve and Revolve; a change to
// either must be made here too. The old position is copied first, since the new X would otherwise
// spoil the calculation of Z.
void Camera::RevolveEndPose(FLOAT32 angle) {
    const FLOAT32 cx = m_closeup.centre[0];
    const FLOAT32 cy = m_closeup.centre[1];
    const FLOAT32 cz = m_closeup.centre[2];
    const FLOAT32 px = m_pose.x;
    const FLOAT32 py = m_pose.y;
    const FLOAT32 pz = m_pose.z;
    const FLOAT32 a = -std::atan2(cx - px, pz - cz);
    const FLOAT32 r =
        std::sqrt((px - cx) * (px - cx) + (py - cy) * (py - cy) + (pz - cz) * (pz - cz));
    const FLOAT32 theta = angle * kRevolvePi / 180.0f;
    const FLOAT32 s = std::sin(theta) * r;
    const FLOAT32 k = (1.0f - std::cos(theta)) * -r;
    m_pose.x = px + std::cos(a) * s + std::sin(a) * k;
    m_pose.z = pz - std::sin(a) * s + std::cos(a) * k;
    m_pose.ry = NormaliseRy(theta * kRadToDegSevenFigures + m_pose.ry);
}

} // namespace qorv
