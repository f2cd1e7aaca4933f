// The scene-object base: the instance list, lookups, classes, per-class data, time base.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "PlayerLogSupport.h"
#include "TempDir.h"
#include "foundation/Log.h"
#include "scene/QorvObject.h"

namespace {

using qorv::QorvObject;

// Opens the base class for direct testing: the using-declarations make the listed members callable
// from the tests, and the default-built QorvObjectArgument carries no device, so constructing one
// also writes the null-device warning to the log.
class TestObject : public QorvObject {
public:
    explicit TestObject(const char *name = nullptr,
                        qorv::E_QORVOBJECT_CLASS kind = qorv::E_QORVOBJECT_CLASS_NONE,
                        qorv::E_QORVOBJECT_AUTHOR author = qorv::E_QORVOBJECT_AUTHOR_SCRIPT)
        : QorvObject(qorv::QorvObjectArgument()) {
        // A null name skips SetName altogether, so the object keeps whatever name state the base
        // constructor gave it.
        if (name != nullptr) {
            SetName(name);
        }
        // The class goes through the same check that RefusedClassesBecomeOther exercises, so a
        // refused kind passed here would be stored as OTHER and logged.
        SetQorvObjectClass(kind);
        SetAuthor(author);
    }
    using QorvObject::GetGlobalData;
    using QorvObject::GetID;
    using QorvObject::SetGlobalData;
    using QorvObject::SetQorvObjectClass;
};

// The ids, instance list, per-class data and frame-rate samples are static in QorvObject, so one
// test could disturb the next. The fixture therefore resets the object statics on both sides of
// each test and sends the log to a folder of its own, where tests can count exact lines.
class ObjectBase : public ::testing::Test {
protected:
    void SetUp() override {
        qorv::Log::SetDir(dir_.path());
        qorv::Log::SetMode(qorv::E_LANGUAGE_ENGLISH);
        // Level 4 lets both the warning and the trace lines that the tests look for reach the
        // file.
        qorv::Log::SetLevel(4);
        // Tests count matching lines exactly, so the log has to start empty.
        qorv::Log::Clear();
        QorvObject::InitQorvObject();
    }
    void TearDown() override {
        QorvObject::InitQorvObject();
        qorv::Log::SetLevel(0);
    }
    std::vector<std::string> LogLines() const {
        return playertest::ReadLines(dir_.file("VynPlayer.log"));
    }

    // As a fixture member the folder outlives TearDown, so it still exists while the final reset
    // runs.
    qorvtest::TempDir dir_;
};

// Removes the middle, then the head, then the only remaining node, which covers each way an unlink
// can touch the head, the tail and the neighbours' links.
TEST_F(ObjectBase, ListStaysLinkedWhenTheMiddleGoes) {
    auto first = std::make_unique<TestObject>();
    auto middle = std::make_unique<TestObject>();
    auto last = std::make_unique<TestObject>();
    EXPECT_EQ(first->GetID(), 0u);
    EXPECT_EQ(middle->GetID(), 1u);
    EXPECT_EQ(last->GetID(), 2u);
    // Destroying the object is what unlinks it; first and last must then point at each other.
    middle.reset();
    EXPECT_EQ(QorvObject::GetInstanceHead(), first.get());
    EXPECT_EQ(QorvObject::GetInstanceTail(), last.get());
    EXPECT_EQ(first->GetInstanceNext(), last.get());
    EXPECT_EQ(last->GetInstancePrev(), first.get());
    EXPECT_EQ(first->GetInstancePrev(), nullptr);
    EXPECT_EQ(last->GetInstanceNext(), nullptr);

    first.reset();
    EXPECT_EQ(QorvObject::GetInstanceHead(), last.get());
    EXPECT_EQ(last->GetInstancePrev(), nullptr);
    last.reset();
    EXPECT_EQ(QorvObject::GetInstanceHead(), nullptr);
    EXPECT_EQ(QorvObject::GetInstanceTail(), nullptr);

    // Ids are never reused until the statics are reset.
    TestObject next;
    // Ids 0 to 2 were handed out above, so the count continues at 3 although the list had become
    // empty.
    EXPECT_EQ(next.GetID(), 3u);
    EXPECT_EQ(QorvObject::GetInstanceHead(), &next);
    EXPECT_EQ(QorvObject::GetInstanceTail(), &next);
}

TEST_F(ObjectBase, InitQorvObjectRestartsIds) {
    { TestObject gone; }
    // Without this reset the next object would get id 1, since the destroyed one used 0.
    QorvObject::InitQorvObject();
    TestObject again;
    EXPECT_EQ(again.GetID(), 0u);
}

TEST_F(ObjectBase, NullDeviceIsLoggedAndAccepted) {
    TestObject object;
    EXPECT_EQ(QorvObject::GetInstanceHead(), &object);
    const auto lines = LogLines();
    // Exactly one warning in total, and the next check pins its text, so construction without a
    // device logs nothing else at that level.
    EXPECT_EQ(playertest::CountContaining(lines, "[WARNING] "), 1);
    EXPECT_EQ(playertest::CountContaining(
                  lines, "QorvObject: Specified device for creating object is NULL."),
              1);
    // With no device to ask, the driver rate comes back as 1 rather than 0.
    EXPECT_EQ(object.GetFPS(qorv::E_KIND_OF_FPS_DRIVER), 1);
}

// The names repeat on purpose: two objects called A differ in class, two called B differ in
// author. Where several match, the earliest created wins, so A with class ALL gives cameraA and
// not propA, while B by SCRIPT passes over the older systemB.
TEST_F(ObjectBase, LookupsByNameClassAndAuthor) {
    TestObject cameraA("A", qorv::E_QORVOBJECT_CLASS_CAMERA);
    TestObject systemB("B", qorv::E_QORVOBJECT_CLASS_DRAWING, qorv::E_QORVOBJECT_AUTHOR_SYSTEM);
    TestObject propA("A", qorv::E_QORVOBJECT_CLASS_PROP);
    TestObject scriptB("B", qorv::E_QORVOBJECT_CLASS_DRAWING);

    struct Case {
        const char *name;
        qorv::E_QORVOBJECT_CLASS kind;
        qorv::E_QORVOBJECT_AUTHOR author;
        const QorvObject *expected;
    };
    const Case cases[] = {
        {"A", qorv::E_QORVOBJECT_CLASS_ALL, qorv::E_QORVOBJECT_AUTHOR_SCRIPT, &cameraA},
        {"A", qorv::E_QORVOBJECT_CLASS_PROP, qorv::E_QORVOBJECT_AUTHOR_SCRIPT, &propA},
        {"A", qorv::E_QORVOBJECT_CLASS_LIGHT, qorv::E_QORVOBJECT_AUTHOR_SCRIPT, nullptr},
        {"B", qorv::E_QORVOBJECT_CLASS_ALL, qorv::E_QORVOBJECT_AUTHOR_SCRIPT, &scriptB},
        {"B", qorv::E_QORVOBJECT_CLASS_DRAWING, qorv::E_QORVOBJECT_AUTHOR_SYSTEM, &systemB},
        {"b", qorv::E_QORVOBJECT_CLASS_ALL, qorv::E_QORVOBJECT_AUTHOR_SCRIPT, nullptr},
        {"A", qorv::E_QORVOBJECT_CLASS_ALL, qorv::E_QORVOBJECT_AUTHOR_SYSTEM, nullptr},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(cameraA.GetQorvObjectByName(c.name, c.kind, c.author), c.expected)
            << c.name << " class " << c.kind << " author " << c.author;
        // Widens only the first character, which is enough because the names in the table are one
        // ASCII letter long; a longer name would be cut short here.
        const std::wstring wide(c.name, c.name + 1);
        EXPECT_EQ(cameraA.GetQorvObjectByName(wide.c_str(), c.kind, c.author), c.expected)
            << "wide " << c.name;
    }
    // The cast picks the overload, since a bare nullptr would be ambiguous between the narrow and
    // wide versions.
    EXPECT_EQ(cameraA.GetQorvObjectByName(static_cast<const char *>(nullptr),
                                          qorv::E_QORVOBJECT_CLASS_ALL,
                                          qorv::E_QORVOBJECT_AUTHOR_SCRIPT),
              nullptr);
    EXPECT_EQ(cameraA.GetQorvObjectByName(static_cast<const wchar_t *>(nullptr),
                                          qorv::E_QORVOBJECT_CLASS_ALL,
                                          qorv::E_QORVOBJECT_AUTHOR_SCRIPT),
              nullptr);
}

TEST_F(ObjectBase, RefusedClassesBecomeOther) {
    struct Case {
        qorv::E_QORVOBJECT_CLASS kind;
        bool accepted;
        qorv::E_QORVOBJECT_CLASS stored;
    };
    const Case cases[] = {
        {qorv::E_QORVOBJECT_CLASS_NONE, true, qorv::E_QORVOBJECT_CLASS_NONE},
        {qorv::E_QORVOBJECT_CLASS_PARTS, true, qorv::E_QORVOBJECT_CLASS_PARTS},
        {qorv::E_QORVOBJECT_CLASS_OTHER, true, qorv::E_QORVOBJECT_CLASS_OTHER},
        {qorv::E_QORVOBJECT_CLASS_END, false, qorv::E_QORVOBJECT_CLASS_OTHER},
        {qorv::E_QORVOBJECT_CLASS_ALL, false, qorv::E_QORVOBJECT_CLASS_OTHER},
    };
    // Built with class NONE, which is accepted, so construction adds no line to the count of
    // refusals below.
    TestObject object;
    for (const Case &c : cases) {
        EXPECT_EQ(object.SetQorvObjectClass(c.kind), c.accepted) << c.kind;
        EXPECT_EQ(object.GetQorvObjectClass(), c.stored) << c.kind;
    }
    // One line for each refused row, END and ALL; the accepted rows log nothing of the kind.
    EXPECT_EQ(playertest::CountContaining(LogLines(), "QorvObject: Invalid object type"), 2);
}

// The data belongs to the stored class and not to the object: a value set through one object is
// read through another of the same class, and a refused class shares its slot with OTHER.
TEST_F(ObjectBase, GlobalDataIsOnePerClass) {
    TestObject refused("r");
    refused.SetQorvObjectClass(qorv::E_QORVOBJECT_CLASS_END); // stored as 11
    TestObject other("o", qorv::E_QORVOBJECT_CLASS_OTHER);
    TestObject prop("p", qorv::E_QORVOBJECT_CLASS_PROP);
    refused.SetGlobalData(42);
    EXPECT_EQ(other.GetGlobalData(), 42);
    EXPECT_EQ(prop.GetGlobalData(), 0);
    prop.SetGlobalData(-7);
    EXPECT_EQ(prop.GetGlobalData(), -7);
    EXPECT_EQ(refused.GetGlobalData(), 42);
    // The reset clears the data while the objects are still alive, so they read 0 afterwards.
    QorvObject::InitQorvObject();
    EXPECT_EQ(other.GetGlobalData(), 0);
    EXPECT_EQ(prop.GetGlobalData(), 0);
}

// A sample is 60 divided by the rate, and the ring behaves as if it started with five samples of
// 1.0. Three equal rates are thus needed to move the median: after 30, 30 it holds 1, 1, 1, 2, 2
// and gives 1.0; a third 30 makes it 1, 1, 2, 2, 2 and gives 2.0. A rate of 5 yields 12, which is
// capped at 5.0.
TEST_F(ObjectBase, SetVrateTakesTheMedianOfFiveCappedAtFive) {
    struct Case {
        std::vector<int> rates;
        std::vector<float> ratios; // after each call
    };
    const Case cases[] = {
        {{60, 60, 30, 30, 30}, {1.0f, 1.0f, 1.0f, 1.0f, 2.0f}},
        {{30, 30, 30, 60, 60}, {1.0f, 1.0f, 2.0f, 2.0f, 2.0f}},
        {{0, 0, 0}, {1.0f, 1.0f, 5.0f}}, // the sample of 0 fps is 60.0
        {{5, 5, 5, 5, 5, 5}, {1.0f, 1.0f, 5.0f, 5.0f, 5.0f, 5.0f}},
        {{120, 120, 120}, {1.0f, 1.0f, 0.5f}},
        {{20, 20, 20, 20, 20, 60, 60, 60}, {1.0f, 1.0f, 3.0f, 3.0f, 3.0f, 3.0f, 3.0f, 1.0f}},
    };
    TestObject object;
    for (const Case &c : cases) {
        // The samples are shared statics, so each sequence needs a fresh ring or the previous case
        // would shift its median.
        QorvObject::InitVrate();
        for (std::size_t i = 0; i < c.rates.size(); ++i) {
            QorvObject::SetVrate(c.rates[i]);
            EXPECT_FLOAT_EQ(object.GetVrate(), c.ratios[i])
                << "call " << i << " of the sequence starting " << c.rates[0];
        }
    }
}

// A rate of -1 sets the ratio straight to 10.0, above the cap that applies to the median, and the
// measured rate to 600, without entering a sample.
TEST_F(ObjectBase, StepRequestLeavesTheSamplesAlone) {
    TestObject object;
    QorvObject::InitVrate();
    QorvObject::SetVrate(30);
    QorvObject::SetVrate(30);
    for (int i = 0; i < 5; ++i) {
        QorvObject::SetVrate(-1);
        EXPECT_FLOAT_EQ(object.GetVrate(), 10.0f);
        EXPECT_EQ(object.GetFPS(qorv::E_KIND_OF_FPS_MEASURED), 600);
    }
    // Five samples of -1 would have filled the ring; untouched, a third 30 makes the median.
    QorvObject::SetVrate(30);
    EXPECT_FLOAT_EQ(object.GetVrate(), 2.0f);
    EXPECT_EQ(object.GetFPS(qorv::E_KIND_OF_FPS_MEASURED), 30);
}

TEST_F(ObjectBase, FrameRateKinds) {
    TestObject object;
    struct Case {
        std::vector<int> rates;
        qorv::E_KIND_OF_FPS kind;
        int expected;
    };
    // MEASURED follows the last rate given, so a single 45 shows at once, while VRATE is 60
    // divided by the median ratio and needs three: 30 gives 60 / 2.0 = 30, and 7 gives 60 / 5.0 =
    // 12 because of the cap.
    const Case cases[] = {
        {{}, qorv::E_KIND_OF_FPS_MEASURED, 60},
        {{}, qorv::E_KIND_OF_FPS_VRATE, 60},
        {{120, 120, 120}, qorv::E_KIND_OF_FPS_VRATE, 60}, // ratio 0.5 counts as 1.0
        {{30, 30, 30}, qorv::E_KIND_OF_FPS_VRATE, 30},
        {{7, 7, 7}, qorv::E_KIND_OF_FPS_VRATE, 12}, // ratio capped at 5.0
        {{0}, qorv::E_KIND_OF_FPS_MEASURED, 1},     // at least 1
        {{45}, qorv::E_KIND_OF_FPS_MEASURED, 45},
        {{45}, static_cast<qorv::E_KIND_OF_FPS>(7), 60}, // any other kind: the default
        {{45}, qorv::E_KIND_OF_FPS_DRIVER, 1},           // no device
    };
    for (const Case &c : cases) {
        QorvObject::InitVrate();
        for (int rate : c.rates) {
            QorvObject::SetVrate(rate);
        }
        EXPECT_EQ(object.GetFPS(c.kind), c.expected)
            << "kind " << c.kind << " after " << c.rates.size() << " rates";
    }
}

TEST_F(ObjectBase, ComCallsLogAndSucceed) {
    EXPECT_TRUE(QorvObject::InitializeComObject("Here"));
    // A null caller name is accepted, and the log line then starts with QorvObject in place of the
    // caller.
    EXPECT_TRUE(QorvObject::TerminateComObject(nullptr));
    // Sets both values in turn, so the getter is proven whatever the flag was before.
    QorvObject::SetComStatusInit(true);
    EXPECT_TRUE(QorvObject::GetComStatusInit());
    QorvObject::SetComStatusInit(false);
    EXPECT_FALSE(QorvObject::GetComStatusInit());
    const auto lines = LogLines();
    const auto at = playertest::FindInOrder(lines, {"Here: CoInitialize succeeded. HRESULT = 0",
                                                    "QorvObject: CoUninitialize was executed."});
    // The positions index into lines below, so a missing line has to end the test here.
    ASSERT_NE(at[0], -1);
    ASSERT_NE(at[1], -1);
    EXPECT_NE(lines[at[0]].find("[TRACE  ] "), std::string::npos) << lines[at[0]];
    EXPECT_NE(lines[at[1]].find("[TRACE  ] "), std::string::npos) << lines[at[1]];
}

} // namespace
