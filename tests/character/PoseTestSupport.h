#pragma once
// A character on the NULL driver for the pose tests, reached through the tests' friend, and the
// frame the pose code would see: the time base at a frame rate and the fake clock moving on.
#include <cstdint>
#include <memory>

#include "CharacterTestAccess.h"
#include "FakeClock.h"
#include "ModelTestSupport.h"
#include "character/Character.h"
#include "character/PoseC.h"
#include "character/SequencePose.h"
#include "foundation/QorvTimer.h"
#include "scene/QorvObject.h"
#include "script/Doit.h"

namespace qorvtest {

const std::int32_t kGiven = qorv::E_PARAMETER_STATE_GIVEN;
const std::int32_t kCurrent = qorv::E_PARAMETER_STATE_AUTO;
const std::int32_t kFree = qorv::E_PARAMETER_STATE_DEFAULT;

class PoseCharacter {
public:
    PoseCharacter() : clock_(1000000) {
        qorv::QorvTimer::ClearTimer();
        qorv::QorvObjectArgument argument;
        argument.device = device_.get();
        character_.reset(new qorv::Character(argument));
        access_.reset(new qorv::CharacterTestAccess(*character_));
        SetFps(60);
    }
    ~PoseCharacter() {
        qorv::QorvTimer::ClearTimer();
        qorv::QorvObject::InitVrate();
    }

    qorv::Character &c() { return *character_; }
    qorv::CharacterTestAccess &a() { return *access_; }
    qorv::MotionState &s() { return access_->Actions(); }
    qorv::ManData &man() { return access_->Man(); }
    NullDevice &device() { return device_; }

    //! The time base of `fps` (five samples make the median) and the frame length with it.
    void SetFps(int fps) {
        fps_ = fps;
        for (int i = 0; i < 5; ++i)
            qorv::QorvObject::SetVrate(fps);
        access_->SetFrameTime(character_->GetVrate());
    }
    //! One frame: the clock moves on by a frame (kept exact over many frames), then the pose,
    //! action and wave steps run.
    void Frame() {
        ++frames_;
        FakeClock::Set(start_ + frames_ * 1000 / fps_);
        access_->CalcPose();
        access_->CalcAction();
        access_->CalcByebye();
    }
    //! Milliseconds since the frames began.
    std::uint64_t Elapsed() const { return frames_ * 1000 / fps_; }
    //! Frames from now on are counted from the clock as it is.
    void Restart() {
        start_ += frames_ * 1000 / fps_;
        frames_ = 0;
    }

    //! Defines a joint's rotation (moves not driven).
    void Rotation(const char *pose, const char *joint, float rx, float ry, float rz,
                  std::int32_t rxState = kGiven, std::int32_t ryState = kGiven,
                  std::int32_t rzState = kGiven) {
        character_->Definepose(pose, joint, rx, ry, rz, 0, 0, 0, rxState, ryState, rzState, kFree,
                               kFree, kFree, false);
    }

private:
    FakeClock clock_;
    NullDevice device_;
    std::unique_ptr<qorv::Character> character_;
    std::unique_ptr<qorv::CharacterTestAccess> access_;
    int fps_ = 60;
    std::uint64_t start_ = 1000000;
    std::uint64_t frames_ = 0;
};

} // namespace qorvtest
