// The whole frame of the sample characters: sep30 talking through the fake voice (its level 1
// and 0 by turns every 100 ms) and turning and bowing, and its head markers against the head
// mesh's box as assimp reads the file. sep30 has the defaults talk_lipsync 1, jaw -0.05, skull
// rotation 15 and turn_speed 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <cmath>
#include <string>

#include "FrameTestSupport.h"
#include "RunProcess.h"

using qorvtest::SampleCharacter;

namespace {

TEST(TalkSample, JawSkullAndMouthFollowTheVoiceLevel) {
    SampleCharacter f("sep30");
    ASSERT_TRUE(f.ok());
    f.Frame(); // silent: the pose's own jaw and head
    const float jaw = f.man().joints[18].my;
    const float head = f.man().joints[17].rx;
    EXPECT_EQ(f.man().mouthOpen, 0.0f);
    f.c().Talk("abcdefgh", 1.0f, "", 1, 1, 1, 1, false); // 800 ms
    // 20 ms frames: 20 to 80 ms loud, 100 to 180 quiet, 200 to 280 loud, ...
    const float levels[] = {1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0};
    int frame = 0;
    for (float level : levels) {
        f.Frame();
        ++frame;
        EXPECT_NEAR(f.man().joints[18].my, jaw - 0.05f * level, 1e-6f) << frame;
        EXPECT_NEAR(f.man().joints[17].rx, head + 15.0f * level, 1e-4f) << frame;
        EXPECT_EQ(f.man().mouthOpen, level) << frame;
        EXPECT_EQ(f.c().GetStatusTalk(), 1) << frame;
    }
    // 800 ms: the talk is over and silent.
    for (int i = 0; i < 25; ++i)
        f.Frame();
    EXPECT_EQ(f.c().GetStatusTalk(), 0);
    EXPECT_EQ(f.man().mouthOpen, 0.0f);
    EXPECT_NEAR(f.man().joints[18].my, jaw, 1e-6f);
}

TEST(JointBodySample, TurnAndBowOnTheWholeFrame) {
    SampleCharacter f("sep30");
    ASSERT_TRUE(f.ok());
    f.Frame();
    const float head = f.man().joints[17].rx;
    const float chest = f.man().joints[7].rx;
    f.c().Turn(90.0f, 1.0f, qorv::E_CHARACTER_TURN_TYPE_SPIN, qorv::E_CHARACTER_TURN_MODE_ABSOLUTE,
               false);
    f.c().Bow(10.0f, 30.0f, qorv::E_CHARACTER_BOW_TYPE_NORMAL, false);
    // Gain 1 x 1 x 0.3: 27, 27 + 0.3 x 63 = 45.9, 45.9 + 0.3 x 44.1; the bow at phase 10, 20, 30.
    const float heading[] = {27.0f, 45.9f, 59.13f};
    const float bowHead[] = {5.7f, 11.4f, 17.1f};
    for (int i = 0; i < 3; ++i) {
        f.Frame();
        EXPECT_NEAR(f.man().joints[0].ry, heading[i], 1e-3f) << i;
        EXPECT_NEAR(f.man().joints[17].rx, head + bowHead[i], 1e-4f) << i;
        EXPECT_NEAR(f.man().joints[7].rx, chest + bowHead[i] * 0.75f, 1e-4f) << i;
    }
    for (int i = 0; i < 3; ++i)
        f.Frame();
    EXPECT_EQ(f.c().GetStatusBow(), 0);
    EXPECT_NEAR(f.man().joints[17].rx, head, 1e-4f);
    for (int i = 0; i < 100; ++i)
        f.Frame();
    EXPECT_EQ(f.c().GetStatusTurn(), 0);
    EXPECT_NEAR(f.man().joints[0].ry, 90.0f, 0.5f);
}

// The head box from `assimp info` of the file: (min, max).
bool AssimpBox(const std::string &file, float min[3], float max[3]) {
    const qorvtest::ProcessResult result = qorvtest::RunProcess("assimp", {"info", file});
    if (result.exitCode != 0)
        return false;
    const std::size_t at = result.out.find("Minimum point");
    const std::size_t to = result.out.find("Maximum point");
    if (at == std::string::npos || to == std::string::npos)
        return false;
    return std::sscanf(result.out.c_str() + at, "Minimum point (%f %f %f)", &min[0], &min[1],
                       &min[2]) == 3 &&
           std::sscanf(result.out.c_str() + to, "Maximum point (%f %f %f)", &max[0], &max[1],
                       &max[2]) == 3;
}

TEST(JointHeadSample, MarkersSitOnTheHeadMeshBox) {
    if (!qorvtest::HaveProgram("assimp"))
        GTEST_SKIP() << "assimp (Debian package assimp-utils) is not installed";
    SampleCharacter f("sep30");
    ASSERT_TRUE(f.ok());
    const std::string file = qorvtest::BinDir() + "/Datafiles/samples/characters/sep30/head.obj";
    float lo[3], hi[3];
    ASSERT_TRUE(AssimpBox(file, lo, hi));
    // The OBJ loader mirrors x; the 3.0 reader moves the head by (p.x, -p.y, -p.z) of its
    // pivot.
    const qorv::JointData pivot = f.model().description.pivots.at("head");
    const float minX = -hi[0] + pivot.mx, maxX = -lo[0] + pivot.mx;
    const float minY = lo[1] - pivot.my, maxY = hi[1] - pivot.my;
    const float minZ = lo[2] - pivot.mz, maxZ = hi[2] - pivot.mz;
    const float L = std::fabs(minX), B = minY, N = std::fabs(minZ);
    const float R = std::fabs(maxX), T = maxY, F = std::fabs(maxZ);
    const float H = T * 0.5f;
    const float offsets[6][3] = {{0, B, 0}, {-R, H, 0}, {L, H, 0},
                                 {0, H, F}, {0, H, -N}, {0, T, 0}};
    f.c().Position(0.5f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 1.0f,
                   qorv::E_CHARACTER_LOCATE_POSTURE_STANDING);
    float m[6][3];
    float heading = 0.0f;
    f.c().getHeadAlignment2(m[0], m[1], m[2], m[3], m[4], m[5], heading);
    // The head node as the markers' reading left it: world position, x mirrored in script.
    irr::scene::ISceneNode *head = f.a().PartsNodes().at("head");
    const irr::core::matrix4 &world = head->getAbsoluteTransformation();
    for (int i = 0; i < 6; ++i) {
        irr::core::vector3df p(offsets[i][0], offsets[i][1], offsets[i][2]);
        world.transformVect(p);
        EXPECT_NEAR(m[i][0], -p.X, 1e-5f) << i;
        EXPECT_NEAR(m[i][1], p.Y, 1e-5f) << i;
        EXPECT_NEAR(m[i][2], p.Z, 1e-5f) << i;
    }
    // At rest the head stands unturned: the top is T above the bottom, the sides 2 x 0.09
    // apart (the box is 0.18 wide), the front 0.23 from the back.
    EXPECT_NEAR(m[5][1] - m[0][1], T, 1e-5f);
    EXPECT_NEAR(std::fabs(m[1][0] - m[2][0]), 0.18f, 1e-5f);
    EXPECT_NEAR(m[3][2] - m[4][2], 0.23f, 1e-5f);
    EXPECT_EQ(heading, 0.0f);
}

} // namespace
