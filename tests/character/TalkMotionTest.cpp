// The talk motion: the voice's level into the jaw, the head and the mouth, and the talk
// gestures, frame by frame with levels the fake voice gives. Expected values worked by hand:
// degree 1 and speed 1 give the stress/tilt amplitude 4 and rate 0.03, the shoulder amplitude
// 5, the elbow amplitude 30, the arm rate 0.05 and the swing step 0.15 and amplitude 8.
#include <gtest/gtest.h>

#include <algorithm>

#include "FrameTestSupport.h"

using qorvtest::FrameCharacter;

namespace {

// talk_lipsync 2, jaw -0.05, skull rotation 15.
const std::map<std::string, float> kTalkModel = {
    {"talk_lipsync", 2.0f}, {"talk_lipsync_jaw", -0.05f}, {"talk_lipsync_skull_rotation", 15.0f}};

class TalkMotion : public ::testing::Test {
protected:
    TalkMotion() : f_(kTalkModel) { f_.s().talk.lipsync = 1.0f; }
    //! One frame's talk step at the voice level `level`.
    void Frame(float level) {
        f_.voice().SetLevel(level);
        f_.a().Calctalk();
    }
    qorv::GestureData &g() { return f_.s().gesture; }
    qorv::TalkData &talk() { return f_.s().talk; }

    FrameCharacter f_;
};

TEST_F(TalkMotion, LevelTimesGainsDrivesJawHeadAndMouth) {
    talk().lipsync = 2.0f;
    Frame(0.25f); // L = 0.5
    EXPECT_FLOAT_EQ(talk().talkOffset.my, 0.5f * -0.05f * 2.0f);
    EXPECT_FLOAT_EQ(talk().talkRotation.rx, 15.0f);
    EXPECT_FLOAT_EQ(talk().talkRotation.rz, 0.0f);
    EXPECT_FLOAT_EQ(talk().lipsyncLevel, 1.0f);
    // Silence: all three back to 0 at once, nothing clamped or smoothed here.
    Frame(0.0f);
    EXPECT_EQ(talk().talkOffset.my, 0.0f);
    EXPECT_EQ(talk().talkRotation.rx, 0.0f);
    EXPECT_EQ(talk().lipsyncLevel, 0.0f);
}

TEST_F(TalkMotion, WithoutAVoiceTheLevelIsZero) {
    f_.a().SetVoice(nullptr);
    talk().talkRotation.rx = 3.0f;
    f_.a().Calctalk();
    EXPECT_EQ(talk().talkOffset.my, 0.0f);
    EXPECT_EQ(talk().talkRotation.rx, 0.0f);
}

TEST_F(TalkMotion, StressAndTiltLeftShareOneTargetAndTheHeadTurnsAboutZ) {
    f_.c().Gesture(true, "stress+tiltleft", 1.0f, 1.0f);
    Frame(0.0f); // takes the words over
    EXPECT_EQ(g().bits, 5);
    talk().talkRotation.rx = 7.0f; // the axis not chosen keeps its value
    Frame(1.0f);
    EXPECT_FLOAT_EQ(talk().talkRotation.rz, 30.0f);
    EXPECT_EQ(talk().talkRotation.rx, 7.0f);
    // Loud edge: target 4, both move 0.03 of the way.
    EXPECT_FLOAT_EQ(g().stress, 0.12f);
    EXPECT_FLOAT_EQ(g().tiltLeft, 0.12f);
    EXPECT_FLOAT_EQ(g().chest.rx, 0.12f);
    EXPECT_FLOAT_EQ(g().chest.rz, 0.12f);
    EXPECT_FLOAT_EQ(g().head.rx, -0.12f);
    // The first quiet frame after a loud one turns the target to 0: both decay towards it.
    Frame(0.0f);
    EXPECT_FLOAT_EQ(g().stress, 0.12f - 0.03f * 0.12f);
    EXPECT_FLOAT_EQ(g().tiltLeft, 0.12f - 0.03f * 0.12f);
    EXPECT_FLOAT_EQ(g().counterStress, -g().stress);
}

TEST_F(TalkMotion, BothTiltsCancelInTheChestAndTheHeadFollowsTiltLeft) {
    f_.c().Gesture(true, "tiltleft+tiltright", 1.0f, 1.0f);
    Frame(0.0f);
    EXPECT_EQ(g().bits, 12);
    for (int i = 0; i < 5; ++i)
        Frame(1.0f);
    EXPECT_GT(g().tiltLeft, 0.5f);
    EXPECT_FLOAT_EQ(g().tiltRight, -g().tiltLeft);
    EXPECT_EQ(g().chest.rz, 0.0f);
    EXPECT_FLOAT_EQ(talk().talkRotation.rz, 30.0f);
}

TEST_F(TalkMotion, TiltRightTurnsTheHeadTheOtherWay) {
    f_.c().Gesture(false, "tiltright", 1.0f, 1.0f);
    Frame(0.0f);
    Frame(1.0f);
    // The bits count with the gestures off; the gesture values do not move.
    EXPECT_FLOAT_EQ(talk().talkRotation.rz, -30.0f);
    EXPECT_EQ(g().tiltRight, 0.0f);
}

TEST_F(TalkMotion, ArmsMoveTowardsTheLevelWithTheirSigns) {
    f_.c().Gesture(true, "arm", 1.0f, 1.0f);
    Frame(0.0f);
    Frame(1.0f);
    EXPECT_FLOAT_EQ(g().leftUpperArm.rz, 0.05f * 5.0f);
    EXPECT_FLOAT_EQ(g().rightUpperArm.rz, -0.05f * 5.0f);
    EXPECT_FLOAT_EQ(g().leftLowerArm.rx, -0.05f * 30.0f);
    EXPECT_FLOAT_EQ(g().rightLowerArm.rx, -0.05f * 30.0f);
    // A new gesture without the arm: the values decay by 0.8 a frame.
    f_.c().Gesture(true, "stress", 1.0f, 1.0f);
    Frame(1.0f);
    EXPECT_FLOAT_EQ(g().leftUpperArm.rz, 0.25f * 0.8f);
    EXPECT_FLOAT_EQ(g().rightLowerArm.rx, -1.5f * 0.8f);
}

TEST_F(TalkMotion, TheArmRateIsScaledByTheTimeBaseAndCappedAtOne) {
    f_.SetFps(30); // ratio 2
    f_.c().Gesture(true, "arm", 1.0f, 1.0f);
    Frame(0.0f);
    Frame(1.0f);
    EXPECT_FLOAT_EQ(g().leftUpperArm.rz, 0.1f * 5.0f);
    f_.c().Gesture(true, "arm", 1.0f, 100.0f); // rate 5 x 2, capped: there in one frame
    Frame(1.0f);
    Frame(1.0f);
    EXPECT_FLOAT_EQ(g().leftUpperArm.rz, 5.0f);
    EXPECT_FLOAT_EQ(g().leftLowerArm.rx, -30.0f);
}

TEST_F(TalkMotion, TheSwingPhaseTurnsBeyondOneAndMinusOne) {
    f_.c().Gesture(true, "swing", 1.0f, 1.0f);
    Frame(0.0f);
    // Chest rz = 8 x L x phase with L = 1: the phase itself, times 8.
    float phase = 0.0f, step = 0.15f, highest = 0.0f, lowest = 0.0f;
    int turns = 0;
    for (int i = 0; i < 40; ++i) {
        if (phase > 1.0f || phase < -1.0f) {
            step = -step;
            ++turns;
        }
        phase += step;
        Frame(1.0f);
        ASSERT_NEAR(g().chest.rz / 8.0f, phase, 1e-5f) << "frame " << i;
        highest = std::max(highest, phase);
        lowest = std::min(lowest, phase);
    }
    EXPECT_GE(turns, 2);
    EXPECT_NEAR(highest, 1.05f, 1e-5f);
    EXPECT_NEAR(lowest, -1.05f, 1e-4f);
    // Quiet speech (below 0.1) lets the phase decay by 0.8; chest rz = 8 x 0.05 x phase.
    Frame(0.05f);
    EXPECT_NEAR(g().chest.rz / (8.0f * 0.05f), phase * 0.8f, 1e-5f);
}

TEST_F(TalkMotion, SwitchingOffFreezesTheOffsets) {
    f_.c().Gesture(true, "stress+arm+swing", 1.0f, 1.0f);
    Frame(0.0f);
    for (int i = 0; i < 4; ++i)
        Frame(1.0f);
    const qorv::GestureData before = g();
    f_.c().Gesture(false, "stress+arm+swing", 1.0f, 1.0f);
    for (int i = 0; i < 4; ++i)
        Frame(i % 2 ? 0.0f : 1.0f);
    EXPECT_EQ(g().stress, before.stress);
    EXPECT_EQ(g().arm[0], before.arm[0]);
    EXPECT_EQ(g().chest.rx, before.chest.rx);
    EXPECT_EQ(g().chest.rz, before.chest.rz);
    EXPECT_EQ(g().leftLowerArm.rx, before.leftLowerArm.rx);
}

TEST_F(TalkMotion, WordsAreTakenOverInTheNextFrame) {
    f_.c().Gesture(true, "tiltleft", 1.0f, 1.0f);
    // This frame's head step still sees the old bits (none): rx.
    Frame(1.0f);
    EXPECT_FLOAT_EQ(talk().talkRotation.rx, 30.0f);
    EXPECT_EQ(talk().talkRotation.rz, 0.0f);
    EXPECT_EQ(g().bits, 4);
    Frame(1.0f);
    EXPECT_FLOAT_EQ(talk().talkRotation.rz, 30.0f);
    // The words are matched as substrings, case and all.
    f_.c().Gesture(true, "Stress+armswing+pitchtwist", 1.0f, 1.0f);
    Frame(0.0f);
    EXPECT_EQ(g().bits, 2 + 16 + 32 + 64);
}

} // namespace
