// Motion-capture playback of a character: two channels that alternate, so that a new motion
// fades in over the one still playing, sampled each frame into the motion-capture mix.
#include <algorithm>
#include <cmath>

#include "character/Character.h"
#include "character/MotionCapture.h"
#include "foundation/FiniteNumbers.h"
#include "scene/TransformHelpers.h"

namespace qorv {

namespace {

// The joints a motion drives: root to jaw.
const std::int32_t kMocapJoints = E_JOINT_JAW + 1;

irr::core::quaternion JointQuaternion(const JointData &joint) {
    irr::core::quaternion q;
    MakeQuaternionYXZ(q, joint.rx, joint.ry, joint.rz);
    return q;
}

//! The rotations of the joints the ignore list names, or of every joint, become none.
void ClearRotations(ManData &sample, const std::uint8_t *ignored) {
    for (std::int32_t j = 0; j < kMocapJoints; ++j) {
        if (ignored == nullptr || ignored[j] != 0) {
            JointData &joint = sample.joints[j];
            joint.rx = joint.ry = joint.rz = 0.0f;
        }
    }
}

//! Starts the channel's motion over when its line's repeat asks for another round: from the
//! first frame, the root going on from where this round left it. False after the last round.
bool NextRound(MocapChannel &channel) {
    if (channel.roundsLeft == 1)
        return false;
    if (channel.roundsLeft > 1)
        --channel.roundsLeft;
    channel.timer.Reset();
    channel.prevRootX = channel.prevRootZ = 0.0f;
    return true;
}

} // namespace

void Character::calcmocap() {
    MocapData &mocap = actions.mocap;
    if (mocap.request == 1)
        startMocap();

    const float heading = manData.joints[E_JOINT_ROOT].ry * irr::core::DEGTORAD;
    const float cosHeading = std::cos(heading);
    const float sinHeading = std::sin(heading);
    for (MocapChannel &channel : mocapChannels) {
        if (channel.playing == 1)
            sampleMocapChannel(channel, cosHeading, sinHeading);
    }

    for (std::int32_t c = 0; c < 2; ++c) {
        MocapChannel &own = mocapChannels[c];
        const MocapChannel &other = mocapChannels[1 - c];
        if (own.start == 1) {
            own.start = 0;
            own.mixing = 1;
            mocapChannels[1 - c].mixing = 0;
            own.blendingIn = mocap.preResetTime != 0.0f && mocap.skip == 0 ? 1 : 0;
        }
        if (own.mixing == 1)
            MixChannel(own, other);
    }

    if (mocapChannels[0].playing == 0 && mocapChannels[1].playing == 0) {
        mocapMix.mocapRootX = 0.0f;
        mocapMix.mocapRootZ = 0.0f;
        mocap.running = 0;
    }
}

void Character::startMocap() {
    MocapData &mocap = actions.mocap;
    mocap.request = 0;
    // The motion now gives the root height, fading in from the pose's.
    mocapMix.mocapDrivesRoot = 1;
    mocapMix.fadeIn = 1;
    mocapMix.ending = 0;
    mocapMix.fadeOut = 0;
    MocapChannel &channel = mocapChannels[mocap.channelIndex != 0 ? 1 : 0];
    // The motion it takes over from ends with the round it plays.
    mocapChannels[mocap.channelIndex != 0 ? 0 : 1].roundsLeft = 1;
    channel.roundsLeft = mocap.skip != 0 ? 1 : mocap.repeat;
    channel.start = 1;
    channel.playing = 1;
    channel.elapsed = 0.0f;
    channel.speed = mocap.speed > 0.0f ? mocap.speed : 1.0f;
    channel.motion = mocap.motion;
    channel.duration =
        mocap.motion != nullptr ? mocap.motion->getTotaltime(mocap.fromFrame, mocap.toFrame) : 0.0f;
    channel.rootScale = bodyDimensions.rootLevel;
    channel.prevRootX = channel.prevRootZ = 0.0f;
    channel.timer.Reset();
    channel.fromFrame = mocap.fromFrame;
    channel.toFrame = mocap.toFrame;
    channel.yDiff = mocap.yDiff;
    const float height = manData.joints[E_JOINT_ROOT].my - baseHeight;
    mocapChannels[0].startRootHeight = mocapChannels[1].startRootHeight = height;
    if (mocapPrimed == 0) {
        // The first motion ever fades in from rest and from where the root stands.
        mocapChannels[1].sample.joints[E_JOINT_ROOT].my = height;
        mocapPrimed = 1;
    }
    mocap.channelIndex = mocap.channelIndex != 0 ? 0 : 1;
}

void Character::sampleMocapChannel(MocapChannel &channel, float cosHeading, float sinHeading) {
    const MocapData &mocap = actions.mocap;
    channel.elapsed = mocap.skip != 0 ? 100000.0f : channel.timer.GetTime() * channel.speed;
    // The root as the last step left it: a component that the scale below overflows keeps it.
    const JointData last = channel.sample.joints[E_JOINT_ROOT];
    // A channel without a motion has nothing to play: it ends at once.
    const bool going =
        channel.motion != nullptr &&
        channel.motion->getMotiondata(channel.sample, channel.elapsed, channel.fromFrame,
                                      channel.toFrame, channel.yDiff != 0);
    ClearRotations(channel.sample, mocap.jointIgnored);
    JointData &sampled = channel.sample.joints[E_JOINT_ROOT];
    const float x = sampled.mx * channel.rootScale;
    const float z = sampled.mz * channel.rootScale;
    float y = sampled.my * channel.rootScale;
    if (mocap.yDiff != 0)
        y += channel.startRootHeight;
    sampled.mx = last.mx;
    sampled.my = last.my;
    sampled.mz = last.mz;
    KeepFinite(sampled.mx, x);
    KeepFinite(sampled.my, y);
    KeepFinite(sampled.mz, z);
    const float dx = sampled.mx - channel.prevRootX;
    const float dz = sampled.mz - channel.prevRootZ;
    // A step too large for a float moves the root nowhere.
    if (!KeepFinite(channel.deltaX, cosHeading * dx + sinHeading * dz) ||
        !KeepFinite(channel.deltaZ, cosHeading * dz - sinHeading * dx))
        channel.deltaX = channel.deltaZ = 0.0f;
    channel.prevRootX = sampled.mx;
    channel.prevRootZ = sampled.mz;
    if (going || NextRound(channel))
        return;
    channel.playing = 0;
    channel.mixing = 0;
    if (mocap.stopMode != E_CHARACTER_MOCAP_STOPMODE_RESET)
        return;
    // Reset: the body goes back to rest, the root to its level.
    const float rootLevel = bodyDimensions.rootLevel;
    mixmocapdata777(mocapMix.mocapQuats, channel.sample, 1.0f);
    mocapMix.mocapRootX = 0.0f;
    mocapMix.mocapRootY = rootLevel;
    mocapMix.mocapRootZ = 0.0f;
    ClearRotations(channel.sample, nullptr);
    sampled.my = rootLevel;
    channel.deltaX = channel.deltaZ = 0.0f;
}

void Character::putmocapdata(irr::core::quaternion *q, const ManData &pose) {
    for (std::int32_t i = 0; i < kMocapJoints; ++i)
        q[i] = JointQuaternion(pose.joints[i]);
}

void Character::mixmocapdata(irr::core::quaternion *q, const ManData &a, const ManData &b,
                             float w) {
    for (std::int32_t i = 0; i < kMocapJoints; ++i)
        q[i].slerp(JointQuaternion(a.joints[i]), JointQuaternion(b.joints[i]), w);
}

void Character::mixmocapdata777(irr::core::quaternion *q, const ManData &pose, float w) {
    const irr::core::quaternion identity;
    for (std::int32_t i = 0; i < kMocapJoints; ++i)
        q[i].slerp(JointQuaternion(pose.joints[i]), identity, w);
}

void Character::MixChannel(MocapChannel &own, const MocapChannel &other) {
    const MocapData &mocap = actions.mocap;
    const float rootLevel = bodyDimensions.rootLevel;
    const float height = own.sample.joints[E_JOINT_ROOT].my;
    // The blends last their seconds of show time, whatever the motion's speed.
    const float shown = own.elapsed / own.speed;
    if (own.blendingIn == 1) {
        float a = shown / mocap.preResetTime;
        if (mocap.preResetTime <= shown) {
            own.blendingIn = 0;
            a = 1.0f;
        }
        mixmocapdata(mocapMix.mocapQuats, own.sample, other.sample, 1.0f - a);
        mocapMix.mocapRootX = a * own.deltaX + (1.0f - a) * other.deltaX;
        mocapMix.mocapRootY = a * height + (1.0f - a) * other.startRootHeight;
        mocapMix.mocapRootZ = a * own.deltaZ + (1.0f - a) * other.deltaZ;
        return;
    }
    const float blendOutFrom = own.duration / own.speed - mocap.resetTime;
    // Without a blend-out time there is nothing to blend out over; only the last round ends.
    if (mocap.stopMode == E_CHARACTER_MOCAP_STOPMODE_REMAIN || mocap.resetTime <= 0.0f ||
        own.roundsLeft != 1 || shown < blendOutFrom) {
        putmocapdata(mocapMix.mocapQuats, own.sample);
        mocapMix.mocapRootX = own.deltaX;
        mocapMix.mocapRootY = height;
        mocapMix.mocapRootZ = own.deltaZ;
        return;
    }
    const float b = std::min((shown - blendOutFrom) / mocap.resetTime, 1.0f);
    mixmocapdata777(mocapMix.mocapQuats, own.sample, b);
    mocapMix.mocapRootX = (1.0f - b) * own.deltaX;
    mocapMix.mocapRootY = (1.0f - b) * height + b * rootLevel;
    mocapMix.mocapRootZ = (1.0f - b) * own.deltaZ;
}

} // namespace qorv
