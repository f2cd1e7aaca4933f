// The frame's pose work allocates nothing: a counting operator new over 600 frames of a slow
// servo pose, a script sequence, an action and two waves; only frames in which a pose starts may
// allocate. Its own program, since it replaces the global operator new.
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "PoseTestSupport.h"

namespace {

std::atomic<bool> &counting = qorvtest::AllocationCounter::counting;
std::atomic<long> &allocations = qorvtest::AllocationCounter::allocations;

using namespace qorv;

class PosePlaybackAllocation : public ::testing::Test, protected qorvtest::PoseCharacter {
protected:
    //! A pose starts in this frame when a record asks for one or a sequence moves to a step.
    bool Starting() {
        const MotionState &m = s();
        const SequencePoseData *sequences[] = {&m.sequencepose, &m.action, &m.byebye};
        const PoseData *poses[] = {&m.pose, &m.actionPose, &m.byebyePose};
        for (int i = 0; i < 3; ++i) {
            if (poses[i]->request == 1 || sequences[i]->request == 1 ||
                (sequences[i]->running == 1 && sequences[i]->nextStep == 1))
                return true;
        }
        return false;
    }
};

TEST_F(PosePlaybackAllocation, FramesWithoutAPoseStartAllocateNothing) {
    Rotation("slow", "Head", 40, 0, 0);
    Rotation("lean", "Chest", 10, 5, 0);
    Rotation("lean", "Neck", 0, 0, 8);
    c().Definesequencepose("seq", "lean", 0.3f, E_CHARACTER_POSE_TYPE_UNIFORM);
    c().Definesequencepose("seq", "slow", 2, E_CHARACTER_POSE_TYPE_SERVO);
    c().Definesequencepose("seq", "default", 0.5f, E_CHARACTER_POSE_TYPE_GRAVITY);
    // So slow it runs through all 600 frames.
    c().Pose("slow", 0.02f, E_CHARACTER_POSE_TYPE_SERVO, false);
    c().Action("nodnod", 1, 1, false);
    c().Byebye(E_CHARACTER_BYEBYE_HAND_RIGHT, 1, 1, false);
    int startFrames = 0;
    int quietFrames = 0;
    for (int frame = 0; frame < 600; ++frame) {
        if (frame == 200) {
            c().Sequencepose("seq", 1, false);
            c().Byebye(E_CHARACTER_BYEBYE_HAND_BOTH, 2, 1, false);
        }
        if (frame == 400)
            c().Action("no", 1, 1, false);
        const bool starting = Starting();
        allocations = 0;
        counting = true;
        Frame();
        counting = false;
        if (starting) {
            ++startFrames;
        } else {
            ++quietFrames;
            ASSERT_EQ(allocations.load(), 0) << "frame " << frame;
        }
    }
    EXPECT_GT(startFrames, 20);
    EXPECT_GT(quietFrames, 400);
    // Everything ran: the sequence and the second wave are over, the action is not yet.
    EXPECT_EQ(c().GetStatusSequencepose(), 0);
    EXPECT_EQ(c().GetStatusByebye(), 0);
}

TEST_F(PosePlaybackAllocation, TheCounterCounts) {
    counting = true;
    allocations = 0;
    ManData *copy = new ManData(man());
    counting = false;
    delete copy;
    EXPECT_GE(allocations.load(), 1);
}

} // namespace
