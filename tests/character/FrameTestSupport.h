#pragma once
// A character for the frame's tests: a model with hand-set parameters and no meshes on the NULL
// driver, the fake voice, a fixed time base and the fake clock; the steps run one by one
// through the tests' friend.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "BinDir.h"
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

//! A sample character (Datafiles/samples/characters/NAME/char.bm) cast on the NULL driver,
//! with the fake voice in clock mode, a time base of 1 and the fake clock; frames run the
//! character's whole frame.
class SampleCharacter {
public:
    explicit SampleCharacter(const std::string &sample, std::uint32_t voiceMs = 100)
        : clock_(1000000) {
        qorv::QorvTimer::ClearTimer();
        for (int i = 0; i < 5; ++i)
            qorv::QorvObject::SetVrate(60);
        qorv::QorvObjectArgument argument;
        argument.device = device_.get();
        FakeVoice::InstallForCharacters(voiceMs);
        character_.reset(new qorv::Character(argument));
        FakeVoice::InstallForCharacters(0);
        access_.reset(new qorv::CharacterTestAccess(*character_));
        model_ = device_.NewModel();
        const std::string file = BinDir() + "/Datafiles/samples/characters/" + sample + "/char.bm";
        opened_ = model_->Open(file.c_str()) == 0;
        if (opened_)
            character_->casting(model_.get());
    }
    ~SampleCharacter() {
        character_.reset();
        model_.reset();
        qorv::QorvTimer::ClearTimer();
        qorv::QorvObject::InitVrate();
    }
    SampleCharacter(const SampleCharacter &) = delete;
    SampleCharacter &operator=(const SampleCharacter &) = delete;

    bool ok() const { return opened_ && character_->IsCasting(); }
    qorv::Character &c() { return *character_; }
    qorv::CharacterTestAccess &a() { return *access_; }
    qorv::MotionState &s() { return access_->Actions(); }
    qorv::ManData &man() { return access_->Man(); }
    qorv::Model &model() { return *model_; }
    NullDevice &device() { return device_; }
    //! The clock moves on by `ms`, then the character's frame runs.
    void Frame(std::uint64_t ms = 20) {
        FakeClock::Advance(ms);
        character_->Animation();
    }

private:
    FakeClock clock_;
    NullDevice device_;
    std::unique_ptr<qorv::Model> model_;
    std::unique_ptr<qorv::Character> character_;
    std::unique_ptr<qorv::CharacterTestAccess> access_;
    bool opened_ = false;
};

} // namespace qorvtest
