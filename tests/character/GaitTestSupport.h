#pragma once
// The sample separates character (sep30) cast on the NULL driver for the gait tests: its
// records through the tests' friends, the time base set as the player sets it, and frames of
// the locomotion step alone.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "BinDir.h"
#include "CharacterTestAccess.h"
#include "ModelTestSupport.h"
#include "character/Character.h"
#include "character/Model.h"
#include "scene/QorvObject.h"

namespace qorv {

//! The gait's own way into a character.
class GaitTestAccess {
public:
    explicit GaitTestAccess(Character &character) : c_(character) {}
    void Calcwalk() { c_.calcwalk(); }
    void Smachine() { c_.smachine(); }
    MocapMix &Mix() { return c_.mocapMix; }

private:
    Character &c_;
};

} // namespace qorv

namespace qorvtest {

//! sep30's measures (the samples' README): hip 0.93, thigh 0.45, shin 0.40, foot 0.08,
//! root 0.98, stride 0.85, raise 0.0425, waist 0.8875, sitting hip 0.40 and -0.45.
const float kHipLevel = 0.93f;
const float kUpper = 0.45f;
const float kLower = 0.40f;
const float kFoot = 0.08f;
const float kRootLevel = 0.98f;
const float kStride = 0.85f;
const float kRaise = 0.0425f;
const float kWaist = 0.8875f;
//! Phase per frame at 60 frames a second for speed 1 and sep30's "walk_speed" 1.
const float kPhaseUnit = 0.0494f;

class GaitCharacter {
public:
    GaitCharacter() {
        model_ = device_.NewModel();
        const std::string path = BinDir() + "/Datafiles/samples/characters/sep30/char.bm";
        EXPECT_EQ(model_->Open(path.c_str()), 0) << path;
        qorv::QorvObjectArgument argument;
        argument.device = device_.get();
        character_.reset(new qorv::Character(argument));
        access_.reset(new qorv::CharacterTestAccess(*character_));
        gait_.reset(new qorv::GaitTestAccess(*character_));
        voice_ = access_->RecordVoice();
        character_->casting(model_.get());
        character_->initialize();
        SetRatio(1.0f);
    }
    ~GaitCharacter() {
        gait_.reset();
        access_.reset();
        character_.reset();
        qorv::QorvObject::InitVrate();
    }

    qorv::Character &c() { return *character_; }
    qorv::CharacterTestAccess &a() { return *access_; }
    qorv::GaitTestAccess &g() { return *gait_; }
    qorv::Model &model() { return *model_; }
    qorv::MotionState &s() { return access_->Actions(); }
    qorv::GaitData &gait() { return access_->Gait(); }
    qorv::JointData &root() { return access_->Man().joints[qorv::E_JOINT_ROOT]; }
    qorv::ManData &layer() { return access_->Actions().pose.poseLayer; }
    const qorv::BodyDimensions &body() { return access_->Body(); }
    RecordingVoice &voice() { return *voice_; }
    NullDevice &device() { return device_; }

    //! The time base of 60 / `ratio` frames a second, set five times as the player sets it
    //! every frame (it is a median), and the character's copy of it.
    void SetRatio(float ratio) {
        const int fps = static_cast<int>(std::lround(60.0f / ratio));
        for (int i = 0; i < 5; ++i)
            qorv::QorvObject::SetVrate(fps);
        access_->SetFrameTime(character_->GetVrate());
    }
    float Ratio() { return character_->GetVrate(); }
    //! One frame of locomotion.
    void Frame() { gait_->Calcwalk(); }
    //! Frames until the walk stops running, at most `limit`; the frames run.
    int WalkFrames(int limit = 3000) {
        int n = 0;
        while (c().GetStatusWalk() == 1 && n < limit) {
            Frame();
            ++n;
        }
        return n;
    }

    //! The ten-value walk with the model's defaults.
    void WalkSteps(float steps, float speed = 1.0f) {
        qorv::WalkRequest request;
        request.steps = steps;
        request.speed = speed;
        c().Walk(request);
    }
    //! The twelve-value walk to (x, z) with the model's defaults.
    void WalkTo(float x, float z, float speed = 1.0f, bool skip = false) {
        qorv::WalkRequest request;
        request.x = x;
        request.z = z;
        request.speed = speed;
        request.skip = skip;
        c().Walk(request);
    }
    //! A normal step to (x, z) with the model's defaults.
    void StepTo(float x, float z, float speed = 1.0f, bool skip = false,
                qorv::E_CHARACTER_STEP_TYPE type = qorv::E_CHARACTER_STEP_TYPE_NORMAL) {
        qorv::StepRequest request;
        request.x = x;
        request.z = z;
        request.speed = speed;
        request.type = type;
        request.skip = skip;
        c().Step(request);
    }

private:
    NullDevice device_;
    std::unique_ptr<qorv::Model> model_;
    std::unique_ptr<qorv::Character> character_;
    std::unique_ptr<qorv::CharacterTestAccess> access_;
    std::unique_ptr<qorv::GaitTestAccess> gait_;
    RecordingVoice *voice_ = nullptr;
};

//! Whether every angle of the six leg joints of `pose` is a number.
inline bool LegsFinite(const qorv::ManData &pose) {
    for (int joint = qorv::E_JOINT_LHIP; joint <= qorv::E_JOINT_RANKLE; ++joint) {
        const qorv::JointData &j = pose.joints[joint];
        if (!std::isfinite(j.rx) || !std::isfinite(j.ry) || !std::isfinite(j.rz))
            return false;
    }
    return true;
}

} // namespace qorvtest
