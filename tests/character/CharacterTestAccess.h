#pragma once
// The tests' way into a character: its records and private fields, and the fake voice that
// records what the character asks of it.
#include "FakeVoice.h"
#include "character/Character.h"

namespace qorvtest {

//! The voice the character tests swap in (one fake for every test that needs a voice).
using RecordingVoice = FakeVoice;

} // namespace qorvtest

namespace qorv {

//! A friend of the character: its records and private fields.
class CharacterTestAccess {
public:
    explicit CharacterTestAccess(qorv::Character &character) : c_(character) {}

    //! Replaces the character's voice by a recording one, which the character then owns.
    qorvtest::RecordingVoice *RecordVoice() {
        delete c_.voice;
        qorvtest::RecordingVoice *voice = new qorvtest::RecordingVoice;
        c_.voice = voice;
        return voice;
    }
    void SetVoice(qorv::Voice *voice) {
        delete c_.voice;
        c_.voice = voice;
    }
    qorv::Voice *Voice() const { return c_.voice; }

    qorv::MotionState &Actions() { return c_.actions; }
    qorv::MotionState &PushedActions() { return c_.pushedActions; }
    qorv::ManData &Man() { return c_.manData; }
    qorv::GaitData &Gait() { return c_.actions.gait; }
    qorv::BodyDimensions &Body() { return c_.bodyDimensions; }
    qorv::Model *&Model() { return c_.model; }
    irr::scene::ISceneNode *&RootNode() { return c_.rootNode; }
    float &SpeedFactor() { return c_.speedFactor; }
    float &BaseHeight() { return c_.baseHeight; }
    float FrameTime() const { return c_.frameTime; }
    std::int32_t &HeadDriver() { return c_.headDriver; }
    std::int32_t &ExpressionSet() { return c_.expressionSet; }
    std::int32_t PushedHeadDriver() const { return c_.pushedHeadDriver; }
    std::int32_t PushedExpressionSet() const { return c_.pushedExpressionSet; }
    const std::string &ExpressionName() const { return c_.expressionName; }
    std::int32_t PoseCount() const { return c_.poses.count; }
    qorv::PoseC *Pose(int i) const { return c_.poses.items[i]; }
    std::int32_t SequenceCount() const { return c_.sequencePoses.count; }
    std::int32_t Pose2Count() const { return c_.poses2.count; }
    std::int32_t Sequence2Count() const { return c_.sequencePoses2.count; }
    std::int32_t NoiseCount() const { return c_.noise.GetCount(); }
    const qorv::MocapMix &Mix() const { return c_.mocapMix; }
    const qorv::MocapChannel &Channel(int i) const { return c_.mocapChannels[i]; }
    std::int32_t MocapPrimed() const { return c_.mocapPrimed; }
    // Motion-capture playback.
    void Calcmocap() { c_.calcmocap(); }
    void Putmocapdata(irr::core::quaternion *q, const qorv::ManData &pose) {
        c_.putmocapdata(q, pose);
    }
    void Mixmocapdata(irr::core::quaternion *q, const qorv::ManData &a, const qorv::ManData &b,
                      float w) {
        c_.mixmocapdata(q, a, b, w);
    }
    void Mixmocapdata777(irr::core::quaternion *q, const qorv::ManData &pose, float w) {
        c_.mixmocapdata777(q, pose, w);
    }

    // ---- Motion math, poses and their playback ----
    const qorv::GradientNoise &Noise() const { return c_.noise; }
    qorv::PoseC *Pose2(int i) const { return c_.poses2.items[i]; }
    qorv::SequencePose *Sequence(int i) const { return c_.sequencePoses.items[i]; }
    qorv::SequencePose *Sequence2(int i) const { return c_.sequencePoses2.items[i]; }
    qorv::PoseC *FindPose(const char *name) const { return c_.getPoseByname(name); }
    qorv::PoseC *FindPose2(const char *name) const { return c_.getPoseByname2(name); }
    qorv::SequencePose *FindSequence(const char *name) const {
        return c_.getSequencePoseByname(name);
    }
    qorv::SequencePose *FindSequence2(const char *name) const {
        return c_.getSequencePoseByname2(name);
    }
    qorv::ManData DefaultPose(qorv::E_CHARACTER_LOCATE_POSTURE posture, float hipLevel,
                              float hipPosition) {
        return c_.defaultpose(posture, hipLevel, hipPosition);
    }
    void SetFrameTime(float frameTime) { c_.frameTime = frameTime; }
    //! The pose, action and wave steps of one frame, in the order the frame runs them.
    void CalcPose() { c_.calcpose(); }
    void CalcAction() { c_.calcaction(); }
    void CalcByebye() { c_.calcbyebye(); }

    // ---- Talk motion and the frame's joints ----
    qorv::Character::FrameParameters &Parameters() { return c_.frameParameters; }
    void ReadFrameParameters() { c_.readFrameParameters(); }
    bool &EyesPaired() { return c_.eyesPaired; }
    qorv::MocapMix &MixRef() { return c_.mocapMix; }
    irr::core::quaternion Mixq2(const irr::core::quaternion &a, const irr::core::quaternion &b,
                                float wa, float wb) const {
        return c_.mixq2(a, b, wa, wb);
    }
    void Calctalk() { c_.calctalk(); }
    void Composemove() { c_.composemove(); }
    void Calcarm() { c_.calcarm(); }
    void Calcbody() { c_.calcbody(); }
    void Calchead() { c_.calchead(); }
    std::map<std::string, irr::scene::ISceneNode *> &PartsNodes() { return c_.partsNodes; }
    irr::scene::ISceneNode *&HeadAlignmentNode(int i) { return c_.headAlignmentNodes[i]; }

private:
    qorv::Character &c_;
};

} // namespace qorv
