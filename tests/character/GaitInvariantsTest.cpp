// What must hold of the legs whatever the formulas: on straight walks and forward steps of
// sep30 the stance foot stays where it was put down, at the height of the ankle over the
// floor; the swinging foot never goes below it and comes down where the next step locks it;
// the leg angles stay numbers and the knees bend one way. The ankles come from the root and
// the leg joints of the pose layer by forward kinematics in the leg's plane.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "GaitTestSupport.h"

using namespace qorv;
using namespace qorvtest;

namespace {

const double kPi = 3.14159265358979323846;

struct Point {
    double x, y, z;
};

double Distance(const Point &a, const Point &b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                     (a.z - b.z) * (a.z - b.z));
}

//! One frame seen from outside.
struct Sample {
    bool written;   //!< the frame moved the legs (the gait is not at rest after it)
    bool stepEnded; //!< the legs changed over in this frame
    Point stance, swing;
    float kneeL, kneeR;
    bool finite;
};

struct Motion {
    std::string name;
    std::function<void(GaitCharacter &)> start;
};

//! The time bases of 60 and 24 frames a second.
const float kRatios[] = {1.0f, 2.5f};

class GaitInvariants : public ::testing::Test, protected GaitCharacter {
protected:
    //! The ankle of the leg whose thigh is `hip`: the hip joint lies the root level less the
    //! standing hip level below the root; a hanging bone turned by rx points at
    //! (−sin rx, −cos rx) in (forward, up), and forward runs along the heading.
    Point Ankle(int hip) {
        const JointData &r = root();
        const double a = layer().joints[hip].rx * kPi / 180.0;
        const double b = (layer().joints[hip].rx + layer().joints[hip + 1].rx) * kPi / 180.0;
        const double forward = -kUpper * std::sin(a) - kLower * std::sin(b);
        const double up = -kUpper * std::cos(a) - kLower * std::cos(b);
        const double heading = r.ry * kPi / 180.0;
        return {r.mx + std::sin(heading) * forward, r.my - (kRootLevel - kHipLevel) + up,
                r.mz + std::cos(heading) * forward};
    }

    //! The frames of a motion until the gait rests and the command is over.
    std::vector<Sample> Run() {
        std::vector<Sample> samples;
        for (int i = 0; i < 3000; ++i) {
            const int before = gait().swingFoot;
            Frame();
            const int after = gait().swingFoot;
            const int state = gait().gaitState;
            Sample sample;
            sample.written = state != 3 && state != 8;
            sample.stepEnded = before != after;
            // The legs written in the frame are those of the step under way; at rest, the one
            // that swung last stands where it came down.
            const int swinging = sample.written ? before : after;
            const Point left = Ankle(E_JOINT_LHIP);
            const Point right = Ankle(E_JOINT_RHIP);
            sample.swing = swinging == 0 ? left : right;
            sample.stance = swinging == 0 ? right : left;
            sample.kneeL = layer().joints[E_JOINT_LKNEE].rx;
            sample.kneeR = layer().joints[E_JOINT_RKNEE].rx;
            sample.finite = LegsFinite(layer());
            samples.push_back(sample);
            if (!sample.written && c().GetStatusWalk() == 0 && c().GetStatusStep() == 0)
                break;
        }
        return samples;
    }

    //! The foot lock, the swing height, the landings and the angles of one motion.
    void Check(const Motion &motion) {
        SCOPED_TRACE(motion.name);
        c().Position(0.5f, 0.25f, -1.0f, 0, 30, 0, 1, E_CHARACTER_LOCATE_POSTURE_STANDING);
        motion.start(*this);
        const std::vector<Sample> samples = Run();
        ASSERT_FALSE(samples.empty());
        ASSERT_FALSE(samples.back().written) << "the motion did not end";
        const double floor = 0.25 + kFoot;
        // The most a foot moves in a frame: a stride over the frame's phase step.
        double phaseStep = gait().gaitPhaseSpeed * Ratio();
        if (phaseStep > 0.9)
            phaseStep = 0.9;
        const double travel = kStride * phaseStep;

        int steps = 0;
        const Point *locked = nullptr;
        for (size_t i = 0; i < samples.size(); ++i) {
            const Sample &sample = samples[i];
            SCOPED_TRACE(testing::Message() << "frame " << i);
            ASSERT_TRUE(sample.finite);
            for (float knee : {sample.kneeL, sample.kneeR}) {
                EXPECT_GE(knee, 0.0f);
                EXPECT_LE(knee, 180.0f);
            }
            if (!sample.written)
                continue;
            // The stance foot stays where the step put it down.
            EXPECT_NEAR(sample.stance.y, floor, 1e-4);
            if (locked) {
                EXPECT_NEAR(sample.stance.x, locked->x, 1e-4);
                EXPECT_NEAR(sample.stance.z, locked->z, 1e-4);
            } else {
                locked = &sample.stance;
            }
            EXPECT_GE(sample.swing.y, floor - 1e-4);
            if (sample.stepEnded) {
                ++steps;
                // The swinging foot comes down where the next frame locks it.
                ASSERT_LT(i + 1, samples.size());
                const Sample &next = samples[i + 1];
                EXPECT_LE(Distance(sample.swing, next.stance), travel);
                locked = nullptr;
            }
        }
        EXPECT_GE(steps, 1);
    }
};

TEST_F(GaitInvariants, StraightWalksHoldTheStanceFoot) {
    for (float ratio : kRatios) {
        SCOPED_TRACE(ratio);
        SetRatio(ratio);
        for (float steps : {1.0f, 2.0f, 5.0f}) {
            Check({"walk " + std::to_string(steps),
                   [steps](GaitCharacter &g) { g.WalkSteps(steps); }});
        }
    }
}

TEST_F(GaitInvariants, ForwardStepsUpToHalfAStrideHoldTheStanceFoot) {
    for (float ratio : kRatios) {
        SCOPED_TRACE(ratio);
        SetRatio(ratio);
        for (float length : {0.1f, 0.25f, kStride / 2.0f}) {
            Check({"step " + std::to_string(length), [length](GaitCharacter &g) {
                       // Straight ahead along the heading of 30 degrees.
                       const float h = 30.0f * static_cast<float>(kPi) / 180.0f;
                       const JointData &r = g.root();
                       g.StepTo(r.mx + std::sin(h) * length, r.mz + std::cos(h) * length);
                   }});
        }
    }
}

TEST_F(GaitInvariants, AStepEndsWithTheRootOverThePoint) {
    // The closing foot comes beside the lead one.
    const float h = 30.0f * static_cast<float>(kPi) / 180.0f;
    for (float ratio : kRatios) {
        SCOPED_TRACE(ratio);
        SetRatio(ratio);
        c().Position(0.5f, 0.0f, -1.0f, 0, 30, 0, 1, E_CHARACTER_LOCATE_POSTURE_STANDING);
        const float x = 0.5f + std::sin(h) * 0.3f;
        const float z = -1.0f + std::cos(h) * 0.3f;
        StepTo(x, z);
        Run();
        EXPECT_EQ(gait().gaitState, 3);
        // The last frame's bit of the closing step is not made.
        const double travel = 0.3 * kPhaseUnit * Ratio();
        EXPECT_NEAR(root().mx, x, travel);
        EXPECT_NEAR(root().mz, z, travel);
        EXPECT_FLOAT_EQ(root().my, kRootLevel);
    }
}

} // namespace
