// The frame's joints allocate nothing: a counting operator new over 300 frames of the sample
// character sep30 talking through the fake voice with talk gestures, a dance swing, a shake and
// a tracking look at a prop that moves every frame. Its own program, since it replaces the
// global operator new.
#include <gtest/gtest.h>

#include <cmath>

#include "AllocationCounter.h"
#include "FrameTestSupport.h"
#include "scene/Prop.h"

namespace {

std::atomic<bool> &counting = qorvtest::AllocationCounter::counting;
std::atomic<long> &allocations = qorvtest::AllocationCounter::allocations;

TEST(ComposeAllocation, TalkingGesturingSwingingAndLookingFramesAllocateNothing) {
    qorvtest::SampleCharacter f("sep30");
    ASSERT_TRUE(f.ok());
    qorv::QorvObjectArgument argument;
    argument.device = f.device().get();
    qorv::Prop prop(argument);
    prop.Position(1.0f, 1.5f, 2.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    // 80 characters at 100 ms: the talk lasts past the 330 frames of 20 ms.
    f.c().Talk("Eighty characters of speech: enough to last the whole run of frames in this test.",
               1.0f, "", 1, 1, 1, 1, false);
    f.c().Gesture(true, "stress+arm+tiltleft+swing+twist+pitch", 1.0f, 1.0f);
    f.c().Swing(true, 1.0f, 1.0f, qorv::E_CHARACTER_SWING_TYPE_DANCE);
    f.c().Shake(true, 1.0f);
    f.c().Look(&prop, 1.0f, qorv::E_CHARACTER_LOOK_TYPE_WITHEYE, true, false);
    f.c().Bow(1.0f, 20.0f, qorv::E_CHARACTER_BOW_TYPE_NORMAL, false);
    for (int frame = 0; frame < 330; ++frame) {
        const float angle = frame * 0.05f;
        prop.Position(2.0f * std::sin(angle), 1.5f, 2.0f * std::cos(angle), 0.0f, 0.0f, 0.0f, 1.0f);
        allocations = 0;
        counting = frame >= 30; // warm-up
        f.Frame();
        counting = false;
        ASSERT_EQ(allocations.load(), 0) << "frame " << frame;
    }
    // Everything ran to the end.
    EXPECT_EQ(f.c().GetStatusTalk(), 1);
    EXPECT_NE(f.s().gesture.chest.rx, 0.0f);
    EXPECT_NE(f.s().swing.hipSwayChange.mx, 0.0f);
    EXPECT_NE(f.man().joints[17].ry, 0.0f);
}

TEST(ComposeAllocation, TheCounterCounts) {
    counting = true;
    allocations = 0;
    qorv::ManData *copy = new qorv::ManData();
    counting = false;
    delete copy;
    EXPECT_GE(allocations.load(), 1);
}

} // namespace
