// The face: the expression step, the face update (expression morph, lip sync, blink display)
// and the blink, on head parts cast from small in-memory models; the blink on the fake clock.
// NULL driver.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "FaceTestSupport.h"
#include "FakeClock.h"
#include "foundation/QorvTimer.h"
#include "foundation/SysRuntime.h"

using qorvtest::FaceCharacter;
using qorvtest::FaceFixture;

namespace {

// The first vertex's x of the mesh a node shows: every test mesh starts at an x of its own.
float X(irr::scene::ISceneNode *node) {
    return static_cast<irr::scene::IAnimatedMeshSceneNode *>(node)
        ->getMesh()
        ->getMeshBuffer(0)
        ->getPosition(0)
        .X;
}

float X(const FaceFixture &f, const std::string &mesh) {
    return f.MeshNamed(mesh)->getMeshBuffer(0)->getPosition(0).X;
}

// Every vertex position of every node below the head, in tree order.
std::vector<irr::core::vector3df> AllPositions(FaceCharacter &c) {
    std::vector<irr::core::vector3df> out;
    for (irr::scene::ISceneNode *node : c.partsNodes.at("head")->getChildren()) {
        auto *animated = static_cast<irr::scene::IAnimatedMeshSceneNode *>(node);
        irr::scene::IMesh *mesh = animated->getMesh();
        for (irr::u32 b = 0; mesh && b < mesh->getMeshBufferCount(); ++b) {
            for (irr::u32 v = 0; v < mesh->getMeshBuffer(b)->getVertexCount(); ++v)
                out.push_back(mesh->getMeshBuffer(b)->getPosition(v));
        }
    }
    return out;
}

// A morphing mouth, single eye and eyebrow. Rows (mouth_close, mouth_open, eye_close,
// eye_open, eyebrow, ear): neutral 0 1 0 1 0, happy 2 3 2 3 1, sad 1 0 3 2 2.
void CastFace(FaceFixture &f) {
    qorv::ModelDescription &d = f.model().description;
    d.version = 3;
    d.faceAnimation = "expression";
    d.animationTypes["animation_type_mouth"] = "morph";
    d.animationTypes["animation_type_eye"] = "morph";
    d.animationTypes["animation_type_eyebrow"] = "morph";
    const std::map<std::string, std::vector<int>> rows = {{"neutral", {0, 1, 0, 1, 0, 0}},
                                                          {"happy", {2, 3, 2, 3, 1, 0}},
                                                          {"sad", {1, 0, 3, 2, 2, 0}}};
    static const char *const columns[6] = {"mouth_close", "mouth_open", "eye_close",
                                           "eye_open",    "eyebrow",    "ear"};
    for (const auto &row : rows) {
        for (int c = 0; c < 6; ++c)
            d.expressions["expression_" + row.first][columns[c]] = row.second[c];
    }
    f.Group("mouth", 4);
    f.Group("eye", 4);
    f.Group("eyebrow", 3);
    FaceCharacter &c = f.character();
    c.castingMouthOfSeparatesModel30();
    c.castingEyeOfSeparatesModel30();
    c.castingEyelidOfSeparatesModel30();
    c.castingGeneralHeadPartsOfSeparatesModel30("eyebrow");
    ASSERT_EQ(c.mouthPartName, "mouth");
    ASSERT_EQ(c.eyePartName, "eye");
    ASSERT_NE(c.headPartNodes.count("eyebrow"), 0u);
    c.frameTime = 1.0f;
}

void Frame(FaceCharacter &c) {
    c.calcexpression();
    c.faceMophing();
}

float Mix(float a, float b, float w) {
    return (1.0f - w) * a + w * b;
}

TEST(FaceMorph, OffOninAndNoModeChangeNoVertex) {
    for (const char *mode : {"off", "onin", ""}) {
        SCOPED_TRACE(mode);
        FaceFixture f;
        CastFace(f);
        FaceCharacter &c = f.character();
        f.model().description.faceAnimation = mode;
        const std::vector<irr::core::vector3df> before = AllPositions(c);
        c.Expression(qorv::E_CHARACTER_EXPRESSION_TYPE_HAPPY, 1.0f, 1.0f, true);
        c.manData.mouthOpen = 1.0f;
        c.manData.eyesClosed = 1;
        for (int i = 0; i < 3; ++i)
            c.faceMophing();
        EXPECT_EQ(AllPositions(c), before);
        EXPECT_EQ(c.actions.expression.change, 1); // the face never took the change up
        EXPECT_FALSE(c.expressionChanging);
    }
}

TEST(FaceMorph, TheExpressionWeightClosesSixPercentOfTheGapAFrame) {
    FaceFixture f;
    FaceCharacter &c = f.character();
    c.frameTime = 1.0f;
    c.Expression(qorv::E_CHARACTER_EXPRESSION_TYPE_SAD, 1.0f, 1.0f, false);
    c.calcexpression();
    EXPECT_FLOAT_EQ(c.manData.expressionDegree, 0.06f);
    EXPECT_EQ(c.manData.expressionType, qorv::E_CHARACTER_EXPRESSION_TYPE_SAD);
    c.calcexpression();
    EXPECT_FLOAT_EQ(c.manData.expressionDegree, 0.1164f);
    c.calcexpression();
    EXPECT_FLOAT_EQ(c.manData.expressionDegree, 0.169416f);
    // The gap before frame n is 0.94^(n-1): 0.0103 before frame 75, 0.0097 before frame 76.
    for (int frame = 4; frame <= 75; ++frame)
        c.calcexpression();
    EXPECT_EQ(c.actions.expression.running, 1);
    c.calcexpression();
    EXPECT_EQ(c.actions.expression.running, 0);
    const float last = c.manData.expressionDegree;
    c.calcexpression();
    EXPECT_EQ(c.manData.expressionDegree, last); // nothing moves once it ended

    // At half the frame rate a frame is twice the step.
    c.frameTime = 2.0f;
    c.Expression(qorv::E_CHARACTER_EXPRESSION_TYPE_HAPPY, 0.5f, 1.0f, false);
    c.calcexpression();
    EXPECT_FLOAT_EQ(c.manData.expressionDegree, 0.06f);
}

TEST(FaceMorph, TheSkipSpeedReachesTheDegreeInFrameOneAndEndsInFrameTwo) {
    FaceFixture f;
    CastFace(f);
    FaceCharacter &c = f.character();
    c.Expression(qorv::E_CHARACTER_EXPRESSION_TYPE_HAPPY, 0.8f, 1.0f, true);
    Frame(c);
    EXPECT_EQ(c.manData.expressionDegree, 0.8f);
    EXPECT_EQ(c.actions.expression.running, 1);
    EXPECT_TRUE(c.expressionChanging);
    EXPECT_EQ(c.expressionName, "expression_happy");
    Frame(c);
    EXPECT_EQ(c.actions.expression.running, 0);
    EXPECT_FALSE(c.expressionChanging); // cleared after this frame's blend
    // Each working shape lies 0.8 of the way from its start to the happy target.
    EXPECT_NEAR(X(c.mouthCloseNode), Mix(X(f, "mouth[0]"), X(f, "mouth[2]"), 0.8f), 1e-4f);
    EXPECT_NEAR(X(c.mouthOpenNode), Mix(X(f, "mouth[1]"), X(f, "mouth[3]"), 0.8f), 1e-4f);
    EXPECT_NEAR(X(c.eyeCloseNodes[0]), Mix(X(f, "eye[0]"), X(f, "eye[2]"), 0.8f), 1e-4f);
    EXPECT_NEAR(X(c.eyeOpenNodes[0]), Mix(X(f, "eye[1]"), X(f, "eye[3]"), 0.8f), 1e-4f);
    EXPECT_NEAR(X(c.partsNodes.at("eyebrow")), Mix(X(f, "eyebrow[0]"), X(f, "eyebrow[1]"), 0.8f),
                1e-4f);
    // The shown eyebrow is the former hidden copy; the former shown one is hidden now.
    EXPECT_TRUE(c.partsNodes.at("eyebrow")->isVisible());
    EXPECT_FALSE(c.headPartNodes.at("eyebrow")->isVisible());
    EXPECT_EQ(X(c.headPartNodes.at("eyebrow")), X(f, "eyebrow[0]"));
    // The mouth shows its closed working shape, the eye its open one.
    EXPECT_EQ(X(c.partsNodes.at("mouth")), X(c.mouthCloseNode));
    EXPECT_EQ(X(c.partsNodes.at("eye")), X(c.eyeOpenNodes[0]));
}

TEST(FaceMorph, ASecondExpressionStartsFromTheShownShapesAndTheEyesFromTheirSnapshots) {
    FaceFixture f;
    CastFace(f);
    FaceCharacter &c = f.character();
    c.Expression(qorv::E_CHARACTER_EXPRESSION_TYPE_HAPPY, 1.0f, 1.0f, true);
    Frame(c);
    Frame(c);
    ASSERT_FALSE(c.expressionChanging);
    ASSERT_EQ(X(c.partsNodes.at("eyebrow")), X(f, "eyebrow[1]"));
    // Sad is type 4 (its key comes before angry's in the key table).
    c.Expression(qorv::E_CHARACTER_EXPRESSION_TYPE_SAD, 1.0f, 1.0f, false);
    Frame(c);
    EXPECT_EQ(c.expressionName, "expression_sad");
    EXPECT_FLOAT_EQ(c.manData.expressionDegree, 0.06f);
    EXPECT_NEAR(X(c.partsNodes.at("eyebrow")), Mix(X(f, "eyebrow[1]"), X(f, "eyebrow[2]"), 0.06f),
                1e-4f);
    EXPECT_NEAR(X(c.mouthCloseNode), Mix(X(f, "mouth[2]"), X(f, "mouth[1]"), 0.06f), 1e-4f);
    EXPECT_NEAR(X(c.mouthOpenNode), Mix(X(f, "mouth[3]"), X(f, "mouth[0]"), 0.06f), 1e-4f);
    EXPECT_NEAR(X(c.eyeCloseNodes[0]), Mix(X(f, "eye[0]"), X(f, "eye[3]"), 0.06f), 1e-4f);
    EXPECT_NEAR(X(c.eyeOpenNodes[0]), Mix(X(f, "eye[1]"), X(f, "eye[2]"), 0.06f), 1e-4f);
}

TEST(FaceMorph, TypeThirteenKeepsTheKeyAndMorphsTowardItAgain) {
    FaceFixture f;
    CastFace(f);
    FaceCharacter &c = f.character();
    c.Expression(qorv::E_CHARACTER_EXPRESSION_TYPE_HAPPY, 0.5f, 1.0f, true);
    Frame(c);
    Frame(c);
    const float shown = X(c.partsNodes.at("eyebrow"));
    ASSERT_NEAR(shown, Mix(X(f, "eyebrow[0]"), X(f, "eyebrow[1]"), 0.5f), 1e-4f);
    c.Expression(static_cast<qorv::E_CHARACTER_EXPRESSION_TYPE>(13), 1.0f, 1.0f, true);
    Frame(c);
    EXPECT_EQ(c.expressionName, "expression_happy");
    EXPECT_EQ(X(c.partsNodes.at("eyebrow")), X(f, "eyebrow[1]"));
    EXPECT_EQ(X(c.headPartNodes.at("eyebrow")), shown);
}

// The mouth from OBJ files: the loader mirrors x, so the box (x0..x1) of a file shows as
// (-x1..-x0). Closed: (0, 0, 0)-(1, 1, 1); open: (2, -1, 0)-(4, 1, 2).
TEST(FaceMorph, TheMouthOpeningBlendsClosedAndOpenWithoutAClamp) {
    FaceFixture f;
    qorv::ModelDescription &d = f.model().description;
    d.version = 3;
    d.faceAnimation = "expression_onin"; // the 3.0 mouth casts nothing in it...
    d.animationTypes["animation_type_mouth"] = "morph";
    d.expressions["expression_neutral"] = {{"mouth_close", 0}, {"mouth_open", 1}};
    f.GroupFromObj("mouth",
                   {qorvtest::BoxObj(0, 0, 0, 1, 1, 1), qorvtest::BoxObj(2, -1, 0, 4, 1, 2)});
    FaceCharacter &c = f.character();
    c.castingMouthOfSeparatesModel30();
    EXPECT_TRUE(c.mouthPartName.empty());
    d.faceAnimation = "expression"; // ...but the face runs in both
    c.castingMouthOfSeparatesModel30();
    ASSERT_EQ(c.mouthPartName, "mouth");
    const struct {
        float s;
        irr::core::aabbox3df box;
    } cases[] = {
        {0.0f, irr::core::aabbox3df(-1, 0, 0, 0, 1, 1)},
        {1.0f, irr::core::aabbox3df(-4, -1, 0, -2, 1, 2)},
        {1.5f, irr::core::aabbox3df(-5.5f, -1.5f, 0, -3, 1, 2.5f)},
        {0.5f, irr::core::aabbox3df(-2.5f, -0.5f, 0, -1, 1, 1.5f)},
    };
    d.faceAnimation = "expression_onin";
    for (const auto &test : cases) {
        SCOPED_TRACE(test.s);
        c.manData.mouthOpen = test.s;
        c.faceMophing();
        irr::scene::IMeshBuffer *shown =
            static_cast<irr::scene::IAnimatedMeshSceneNode *>(c.partsNodes.at("mouth"))
                ->getMesh()
                ->getMeshBuffer(0);
        irr::core::aabbox3df box(shown->getPosition(0));
        for (irr::u32 v = 1; v < shown->getVertexCount(); ++v)
            box.addInternalPoint(shown->getPosition(v));
        EXPECT_EQ(box.MinEdge, test.box.MinEdge);
        EXPECT_EQ(box.MaxEdge, test.box.MaxEdge);
    }
}

// ---- Blink ----

class Blink : public ::testing::Test {
protected:
    Blink() {
        qorv::SysSrand(1);
        CastFace(f_);
    }
    ~Blink() override { qorv::QorvTimer::ClearTimer(); }
    FaceCharacter &c() { return f_.character(); }
    // One frame of `ms` milliseconds: the clock moves, then the step runs.
    void Step(int ms = 10) {
        qorvtest::FakeClock::Advance(static_cast<std::uint64_t>(ms));
        Frame(c());
    }

    qorvtest::FakeClock clock_{100000};
    FaceFixture f_;
};

TEST_F(Blink, OpenPhasesLastUpToTwiceTheIntervalAndClosedOnesTheClosedTime) {
    const float interval = 0.5f;
    c().Blink(true, interval);
    c().actions.blink.closedTime = 0.15f;
    std::vector<int> open, closed;
    int length = 0;
    int state = 0;
    for (int frame = 0; frame < 30000; ++frame) {
        Step();
        if (c().manData.eyesClosed != state) {
            (state ? closed : open).push_back(length);
            state = c().manData.eyesClosed;
            length = 0;
        }
        length += 10;
        // The shown eye follows the blink in the same frame.
        EXPECT_EQ(X(c().partsNodes.at("eye")),
                  X(state ? c().eyeCloseNodes[0] : c().eyeOpenNodes[0]));
        if (::testing::Test::HasFailure())
            break;
    }
    ASSERT_GT(open.size(), 100u);
    ASSERT_GT(closed.size(), 100u);
    double sum = 0;
    for (int ms : open) {
        EXPECT_GE(ms, 10);
        EXPECT_LE(ms, 1000 + 10); // 2I, measured once a frame
        sum += ms;
    }
    // Spread evenly over 0 to 2I: the mean open phase is about I.
    EXPECT_NEAR(sum / open.size(), 500.0, 60.0);
    for (int ms : closed) {
        EXPECT_GT(ms, 150); // closed until the closed time is passed
        EXPECT_LE(ms, 160 + 10);
    }
}

TEST_F(Blink, SwitchingOffWhileClosedOpensTheEyesInThatFrame) {
    c().Blink(true, 0.2f);
    c().actions.blink.closedTime = 10.0f;
    int frames = 0;
    while (c().manData.eyesClosed == 0 && frames++ < 1000)
        Step();
    ASSERT_EQ(c().manData.eyesClosed, 1);
    ASSERT_EQ(X(c().partsNodes.at("eye")), X(c().eyeCloseNodes[0]));
    c().Blink(false, 0.2f);
    Step();
    EXPECT_EQ(c().manData.eyesClosed, 0);
    EXPECT_EQ(c().actions.blink.running, 0);
    EXPECT_EQ(X(c().partsNodes.at("eye")), X(c().eyeOpenNodes[0]));
    for (int i = 0; i < 100; ++i)
        Step(100);
    EXPECT_EQ(c().manData.eyesClosed, 0);
}

TEST_F(Blink, AnIntervalOfZeroOrLessKeepsTheEyesOpen) {
    for (float interval : {0.0f, -1.0f}) {
        c().Blink(true, interval);
        for (int i = 0; i < 2000; ++i) {
            Step();
            ASSERT_EQ(c().manData.eyesClosed, 0) << interval;
        }
    }
}

TEST_F(Blink, TheOpenPhaseLeavesOutPauses) {
    c().Blink(true, 0.1f);
    c().actions.blink.closedTime = 0.05f;
    Step();
    ASSERT_EQ(c().manData.eyesClosed, 0);
    // The eyes close once the open phase passes 2I x 0.5 = 100 ms.
    c().actions.blink.threshold = 0.5f;
    qorv::QorvTimer::SetPause();
    qorvtest::FakeClock::Advance(60000);
    qorv::QorvTimer::SetResume();
    Step(1);
    // A minute without the pause left out would have closed them (p = 300).
    EXPECT_EQ(c().manData.eyesClosed, 0);
    Step(98);
    EXPECT_EQ(c().manData.eyesClosed, 0); // 99 ms open since the blink began
    Step(2);
    EXPECT_EQ(c().manData.eyesClosed, 1); // 101 ms
}

} // namespace
