#pragma once
// A character for the frame's tests: a model with hand-set parameters and no meshes on the NULL
// driver, the fake voice, a fixed time base and the fake clock; the steps run one by one
// through the tests' friend.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "CharacterTestAccess.h"
#include "FakeClock.h"
#include "FakeVoice.h"
#include "ModelTestSupport.h"
#include "character/Character.h"
#include "character/Model.h"
#include "foundation/QorvTimer.h"
#include "scene/QorvObject.h"

namespace qorvtest {

class FrameCharacter {
public:
    //! `parameters` are the model's; the time base is 60 / `fps`.
    explicit FrameCharacter(const std::map<std::string, float> &parameters = {}, int fps = 60)
        : clock_(1000000) {
        qorv::QorvTimer::ClearTimer();
        qorv::QorvObjectArgument argument;
        argument.device = device_.get();
        character_.reset(new qorv::Character(argument));
        access_.reset(new qorv::CharacterTestAccess(*character_));
        model_ = device_.NewModel();
        for (const auto &entry : parameters)
            model_->description.parameters[entry.first] = entry.second;
        access_->Model() = model_.get();
        access_->ReadFrameParameters();
        voice_ = new FakeVoice;
        access_->SetVoice(voice_);
        SetFps(fps);
    }
    ~FrameCharacter() {
        access_->Model() = nullptr;
        character_.reset();
        qorv::QorvTimer::ClearTimer();
        qorv::QorvObject::InitVrate();
    }
    FrameCharacter(const FrameCharacter &) = delete;
    FrameCharacter &operator=(const FrameCharacter &) = delete;

    qorv::Character &c() { return *character_; }
    qorv::CharacterTestAccess &a() { return *access_; }
    qorv::MotionState &s() { return access_->Actions(); }
    qorv::ManData &man() { return access_->Man(); }
    qorv::ManData &working() { return access_->Actions().pose.poseLayer; }
    qorv::ManData &action() { return access_->Actions().actionPose.poseLayer; }
    FakeVoice &voice() { return *voice_; }
    NullDevice &device() { return device_; }

    //! The time base of `fps` (five samples make the median), as the frame takes it.
    void SetFps(int fps) {
        fps_ = fps;
        for (int i = 0; i < 5; ++i)
            qorv::QorvObject::SetVrate(fps);
        access_->SetFrameTime(character_->GetVrate());
    }
    //! The clock moves on by one frame.
    void Tick() { FakeClock::Advance(1000 / fps_); }

private:
    FakeClock clock_;
    NullDevice device_;
    std::unique_ptr<qorv::Model> model_;
    std::unique_ptr<qorv::Character> character_;
    std::unique_ptr<qorv::CharacterTestAccess> access_;
    FakeVoice *voice_ = nullptr; //!< owned by the character
    int fps_ = 60;
};

} // namespace qorvtest
