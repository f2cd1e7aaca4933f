// The default pose from the body measures: legs solved in their own plane, the root's height
// and the arms from the model; a table of standing and seated bodies checked by hand-worked
// angles and by where the legs put the ankle, and bodies that used to give non-numbers.
#include <gtest/gtest.h>

#include <cmath>

#include "PoseTestSupport.h"
#include "character/Model.h"

using namespace qorv;

namespace {

class DefaultPose : public ::testing::Test, protected qorvtest::PoseCharacter {
protected:
    void Body(float hipLevel, float foot, float upper, float lower, float root = 0,
              float sitHipLevel = 0) {
        BodyDimensions &body = a().Body();
        body.initposeHipLevel = hipLevel;
        body.lengthFoot = foot;
        body.lengthLegUpper = upper;
        body.lengthLegLower = lower;
        body.rootLevel = root;
        body.sitHipLevel = sitHipLevel;
    }
};

const double kPi = 3.14159265358979323846;

struct Row {
    const char *name;
    E_CHARACTER_LOCATE_POSTURE posture;
    float initposeHipLevel, lengthFoot; //!< standing: a = their difference
    float hipLevel, hipPosition;        //!< seated: a and b
    float upper, lower;
};

const E_CHARACTER_LOCATE_POSTURE kStand = E_CHARACTER_LOCATE_POSTURE_STANDING;
const E_CHARACTER_LOCATE_POSTURE kSit = E_CHARACTER_LOCATE_POSTURE_SITTING;

const Row kReachable[] = {
    // Lengths exact in binary, so the leg is exactly as long as the distance.
    {"standing straight", kStand, 0.875f, 0.125f, 0, 0, 0.5f, 0.25f},
    {"standing bent", kStand, 0.9f, 0.1f, 0, 0, 0.45f, 0.40f},
    {"standing deep", kStand, 0.5f, 0.1f, 0, 0, 0.45f, 0.40f},
    {"seated", kSit, 0, 0, 0.40f, 0.45f, 0.45f, 0.40f},
    {"seated, hip behind", kSit, 0, 0, 0.5f, -0.2f, 0.45f, 0.40f},
    {"seated high", kSit, 0, 0, 0.7f, 0.3f, 0.45f, 0.40f},
    {"short thigh", kStand, 0.6f, 0.05f, 0, 0, 0.3f, 0.5f},
};

TEST_F(DefaultPose, LegsReachTheAnkleAndKeepTheFootLevel) {
    for (const Row &row : kReachable) {
        SCOPED_TRACE(row.name);
        Body(row.initposeHipLevel, row.lengthFoot, row.upper, row.lower);
        const ManData pose = a().DefaultPose(row.posture, row.hipLevel, row.hipPosition);
        const float a = row.posture == kSit ? row.hipLevel : row.initposeHipLevel - row.lengthFoot;
        const float b = row.posture == kSit ? row.hipPosition : 0.0f;
        for (int thigh : {E_JOINT_LHIP, E_JOINT_RHIP}) {
            const JointData &hip = pose.joints[thigh];
            const JointData &knee = pose.joints[thigh + 1];
            const JointData &ankle = pose.joints[thigh + 2];
            EXPECT_NEAR(hip.rx + knee.rx + ankle.rx, 0.0, 1e-4);
            EXPECT_EQ(hip.rz, 0.0f);
            EXPECT_EQ(ankle.rz, 0.0f);
            // In the leg's plane (forward, up) a bone hanging down turned by rx points at
            // (−sin rx, −cos rx): a negative rx swings it forward.
            const double t = hip.rx * kPi / 180;
            const double s = (hip.rx + knee.rx) * kPi / 180;
            const double forward = -row.upper * std::sin(t) - row.lower * std::sin(s);
            const double up = -row.upper * std::cos(t) - row.lower * std::cos(s);
            EXPECT_NEAR(forward, b, 1e-5);
            EXPECT_NEAR(up, -a, 1e-5);
        }
    }
}

TEST_F(DefaultPose, HandWorkedAngles) {
    const struct {
        Row row;
        float thigh, shin, foot;
    } cases[] = {
        // Hip level − foot = L1 + L2: every leg angle 0.
        {kReachable[0], 0, 0, 0},
        // a = 0.8: cos α = (0.16 + 0.64 − 0.2025) / 0.64, α = 20.998°; cos β = 0.2775 / 0.36,
        // β = 39.571°; A = −α.
        {kReachable[1], -18.5733f, 39.5712f, -20.9979f},
        // Thigh level forward, shin straight down.
        {kReachable[3], -90, 90, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row.name);
        Body(c.row.initposeHipLevel, c.row.lengthFoot, c.row.upper, c.row.lower);
        const ManData pose = a().DefaultPose(c.row.posture, c.row.hipLevel, c.row.hipPosition);
        for (int thigh : {E_JOINT_LHIP, E_JOINT_RHIP}) {
            EXPECT_NEAR(pose.joints[thigh].rx, c.thigh, 1e-3);
            EXPECT_NEAR(pose.joints[thigh + 1].rx, c.shin, 1e-3);
            EXPECT_NEAR(pose.joints[thigh + 2].rx, c.foot, 1e-3);
        }
    }
}

TEST_F(DefaultPose, RootHeightByPostureAndNothingElseOfTheRoot) {
    Body(0.9f, 0.1f, 0.45f, 0.40f, 0.95f, 0.4f);
    a().BaseHeight() = 0.5f;
    ManData pose = a().DefaultPose(kStand, 0, 0);
    EXPECT_FLOAT_EQ(pose.joints[E_JOINT_ROOT].my, 0.95f + 0.5f);
    // Seated: sit hip level + foot + root level − standing hip level + base height.
    pose = a().DefaultPose(kSit, 0.4f, 0.45f);
    EXPECT_FLOAT_EQ(pose.joints[E_JOINT_ROOT].my, 0.4f + 0.1f + 0.95f - 0.9f + 0.5f);
    const JointData &root = pose.joints[E_JOINT_ROOT];
    EXPECT_EQ(root.rx, 0.0f);
    EXPECT_EQ(root.ry, 0.0f);
    EXPECT_EQ(root.mx, 0.0f);
    EXPECT_EQ(root.mz, 0.0f);
    // Another posture value stands.
    pose = a().DefaultPose(static_cast<E_CHARACTER_LOCATE_POSTURE>(5), 0.4f, 0.45f);
    EXPECT_FLOAT_EQ(pose.joints[E_JOINT_ROOT].my, 0.95f + 0.5f);
}

TEST_F(DefaultPose, AHipBelowTheAnkleTurnsTheLegOver) {
    Body(0.9f, 0.1f, 0.45f, 0.40f);
    const ManData pose = a().DefaultPose(kSit, -0.3f, 0.1f);
    EXPECT_FLOAT_EQ(pose.joints[E_JOINT_LHIP].rz, 180.0f);
    EXPECT_FLOAT_EQ(pose.joints[E_JOINT_LANKLE].rz, -180.0f);
}

TEST_F(DefaultPose, ArmsComeFromTheModel) {
    std::unique_ptr<Model> model = device().NewModel();
    const struct {
        const char *parameter;
        int joint;
        float JointData::*component;
        float value;
    } arms[] = {
        {"initpose_l_shoulder_rotx", E_JOINT_LSHOULDER, &JointData::rx, 1},
        {"initpose_l_shoulder_roty", E_JOINT_LSHOULDER, &JointData::ry, 2},
        {"initpose_l_shoulder_rotz", E_JOINT_LSHOULDER, &JointData::rz, 3},
        {"initpose_r_shoulder_rotx", E_JOINT_RSHOULDER, &JointData::rx, 4},
        {"initpose_r_shoulder_roty", E_JOINT_RSHOULDER, &JointData::ry, 5},
        {"initpose_r_shoulder_rotz", E_JOINT_RSHOULDER, &JointData::rz, 6},
        {"initpose_l_elbow_rotx", E_JOINT_LELBOW, &JointData::rx, 7},
        {"initpose_r_elbow_rotx", E_JOINT_RELBOW, &JointData::rx, 8},
        {"initpose_l_wrist_roty", E_JOINT_LWRIST, &JointData::ry, 9},
        {"initpose_r_wrist_roty", E_JOINT_RWRIST, &JointData::ry, 10},
    };
    for (const auto &arm : arms)
        model->description.parameters[arm.parameter] = arm.value;
    a().Model() = model.get();
    Body(0.95f, 0.1f, 0.45f, 0.40f);
    const ManData pose = a().DefaultPose(kStand, 0, 0);
    a().Model() = nullptr;
    float total = 0;
    for (const auto &arm : arms) {
        EXPECT_EQ(pose.joints[arm.joint].*arm.component, arm.value) << arm.parameter;
        total += arm.value;
    }
    // Nothing else is set: the sum of every rotation is the arms' and the legs' (0 here).
    float sum = 0;
    for (int joint = 1; joint < E_JOINT_COUNT; ++joint)
        sum += pose.joints[joint].rx + pose.joints[joint].ry + pose.joints[joint].rz;
    EXPECT_FLOAT_EQ(sum, total);
    // The lookups added nothing to the model's parameters.
    EXPECT_EQ(model->description.parameters.size(), 10u);
    // Without a model the arms hang at 0.
    const ManData bare = a().DefaultPose(kStand, 0, 0);
    EXPECT_EQ(bare.joints[E_JOINT_RSHOULDER].rz, 0.0f);
}

TEST_F(DefaultPose, UnreachableAndDegenerateBodiesGiveFiniteAngles) {
    const Row rows[] = {
        // Hip 0.02 above the ankle: nearer than |L1 − L2| = 0.05.
        {"hip nearly on the ankle", kStand, 0.12f, 0.1f, 0, 0, 0.45f, 0.40f},
        {"seated, hip nearly on the ankle", kSit, 0, 0, 0.02f, 0, 0.45f, 0.40f},
        {"hip on the ankle", kStand, 0.1f, 0.1f, 0, 0, 0.45f, 0.40f},
        {"hip on the ankle, equal bones", kSit, 0, 0, 0, 0, 0.4f, 0.4f},
        {"no bones", kStand, 0.9f, 0.1f, 0, 0, 0, 0},
        {"no bones, no distance", kSit, 0, 0, 0, 0, 0, 0},
        {"out of reach", kStand, 2.0f, 0.1f, 0, 0, 0.45f, 0.40f},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Body(row.initposeHipLevel, row.lengthFoot, row.upper, row.lower);
        const ManData pose = a().DefaultPose(row.posture, row.hipLevel, row.hipPosition);
        for (int joint = E_JOINT_LHIP; joint <= E_JOINT_RANKLE; ++joint) {
            const JointData &j = pose.joints[joint];
            EXPECT_TRUE(std::isfinite(j.rx) && std::isfinite(j.ry) && std::isfinite(j.rz)) << joint;
        }
        EXPECT_NEAR(pose.joints[1].rx + pose.joints[2].rx + pose.joints[3].rx, 0.0, 1e-4);
    }
    // Nearer than |L1 − L2|: both acos ratios read as −1, so thigh 0, shin and foot ±180: the
    // shin folds back up along the thigh.
    Body(0.12f, 0.1f, 0.45f, 0.40f);
    const ManData folded = a().DefaultPose(kStand, 0, 0);
    EXPECT_NEAR(folded.joints[E_JOINT_LHIP].rx, 0, 1e-3);
    EXPECT_NEAR(folded.joints[E_JOINT_LKNEE].rx, 180, 1e-3);
    EXPECT_NEAR(folded.joints[E_JOINT_LANKLE].rx, -180, 1e-3);
    // Out of reach: a straight leg pointing at the target.
    Body(2.0f, 0.1f, 0.45f, 0.40f);
    const ManData straight = a().DefaultPose(kStand, 0, 0);
    EXPECT_NEAR(straight.joints[E_JOINT_LHIP].rx, 0, 1e-3);
    EXPECT_NEAR(straight.joints[E_JOINT_LKNEE].rx, 0, 1e-3);
}

} // namespace
