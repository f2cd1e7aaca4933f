// The automatic camera director on the NULL driver: characters made through the registry and
// cast on the sample model, voices that speak when the test says, the engine's clock moved in
// 1/60 s frames. Each frame's decisions are read through the director's seam, and what reached
// the characters through their records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <memory>
#include <string>
#include <vector>

#include "AutomationTestAccess.h"
#include "BinDir.h"
#include "CharacterTestAccess.h"
#include "FakeClock.h"
#include "PlayerLogSupport.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "speech/Voice.h"
#include "character/Character.h"
#include "character/Model.h"
#include "character/SequencePose.h"
#include "foundation/QorvTimer.h"
#include "foundation/SysRuntime.h"
#include "player/Automation.h"
#include "scene/Camera.h"

namespace {

using qorv::Automation;
using qorv::AutomationFrame;
using qorv::AutomationTestAccess;
using qorv::Character;
using qorv::QorvPlayer;
using qorv::QorvPlayerTestAccess;

// ---- The engine's generator, worked from its formula, to pick seeds for the branches ----

//! The percentages a seed gives, as the director draws them: state * 214013 + 2531011, the
//! upper 15 bits, / 32768 * 100 truncated.
std::vector<int> PercentsOf(unsigned seed, std::size_t n) {
    // Unsigned 32-bit arithmetic wraps, which is the modulus the generator relies on. Seed 1 gives
    // 1 * 214013 + 2531011 = 2745024; shifted right by 16 that is 41, and 41 / 32768 * 100 = 0.125
    // truncates to 0. The next state gives 18467, hence 56.
    std::uint32_t state = seed;
    std::vector<int> out;
    for (std::size_t i = 0; i < n; ++i) {
        state = state * 214013u + 2531011u;
        const int value = static_cast<int>((state >> 16) & 0x7FFF);
        // Dividing by a double keeps the fraction until the cast, so the result runs from 0 to 99:
        // the largest value, 32767, gives 99.997 and truncates to 99.
        out.push_back(static_cast<int>(value / 32768.0 * 100));
    }
    return out;
}

using Band = std::function<bool(int)>;

// Below(n) and AtLeast(n) split the percentages at n without overlap: with 80, a draw of 79 is in
// the first and 80 in the second. The tests pick the two sides of a limit in the director's rules
// this way.
Band Below(int limit) {
    return [limit](int r) { return r < limit; };
}
Band AtLeast(int limit) {
    return [limit](int r) { return r >= limit; };
}
// The low end belongs to the band and the high end does not, so Below(10), Between(10, 60) and
// Between(60, 80) join up with no gap and no draw in two bands.
Band Between(int low, int high) {
    return [low, high](int r) { return r >= low && r < high; };
}

//! The first seed whose first draws fall in the bands, in order; 0 when none below a million.
unsigned SeedFor(const std::vector<Band> &bands) {
    // The search starts at 1 because 0 is kept for "none found", and Talk() reads a seed of 0 as
    // "leave the generator alone". Draws after the last band are not constrained, so a test may
    // rely on the first bands.size() draws after seeding and no more.
    for (unsigned seed = 1; seed < 1000000; ++seed) {
        const std::vector<int> r = PercentsOf(seed, bands.size());
        bool all = true;
        // The loop ends at the first draw outside its band, so a seed is taken if each draw
        // matched its band in order. With no bands at all the first seed, 1, would be returned.
        for (std::size_t i = 0; i < bands.size() && all; ++i) {
            all = bands[i](r[i]);
        }
        if (all) {
            return seed;
        }
    }
    return 0;
}

// ---- Characters' voices ----

//! A voice that speaks while the test says so.
class FakeVoice : public qorv::Voice {
public:
    FakeVoice() : qorv::Voice(qorv::QorvObjectArgument()) {}
    bool GetStatus() override { return speaking; }
    // Speak() flips this between frames, and GetStatus() reports it as it stands, so a turn starts
    // and ends exactly at the frame the test picks, without any sound being made.
    bool speaking = false;
};

std::string Letter(int index) {
    // Character numbers count from 1: 1 gives 'A' + 1 - 1 = "A" and 10 gives "J". The director's
    // fields use 0 for nobody, so callers check for 0 before asking for a letter where it can
    // occur.
    return std::string(1, static_cast<char>('A' + index - 1));
}

// ---- Names and the random percentage ----

TEST(DirectorNames, LettersOneToTen) {
    // The name is preset to "keep", so the failing rows check two things: the conversion returns
    // false and it leaves the caller's string as it was. 0 and 11 lie just outside the accepted
    // range of 1 to 10.
    const struct {
        int number;
        bool ok;
        const char *name;
    } cases[] = {{1, true, "A"},     {2, true, "B"},      {10, true, "J"},
                 {0, false, "keep"}, {11, false, "keep"}, {-1, false, "keep"}};
    for (const auto &c : cases) {
        std::string name = "keep";
        EXPECT_EQ(Automation::convertCharNumToName(c.number, name), c.ok) << c.number;
        EXPECT_EQ(name, c.name) << c.number;
    }
}

TEST(DirectorNames, ShotCodesToCameraNames) {
    const struct {
        int code;
        bool ok;
        const char *name;
    } cases[] = {
        {101, true, "CamA"},   {202, true, "CamB"},   {1010, true, "CamJ"},
        {201, true, "CamAB"},  {302, true, "CamBC"},  {301, true, "CamAC"},
        {1009, true, "CamIJ"}, {1001, true, "CamAJ"}, {3001, true, "CamOTHER"},
        {0, false, "keep"},    {99, false, "keep"},   {102, false, "keep"},
        {3002, false, "keep"}, {1100, false, "keep"}, {1111, false, "keep"},
        {-101, false, "keep"}, {100, false, "keep"},
    };
    for (const auto &c : cases) {
        std::string name = "keep";
        EXPECT_EQ(Automation::convertCameraNumToName(c.code, name), c.ok) << c.code;
        EXPECT_EQ(name, c.name) << c.code;
    }
}

TEST(DirectorRandom, PercentagesFromTheEnginesGenerator) {
    // Seed 1 gives 41, 18467, 6334, 26500, 19169, 15724: times 100 / 32768, truncated.
    qorv::SysSrand(1);
    // The last value tells truncation from rounding: 15724 * 100 / 32768 is 47.98 and must give
    // 47, not 48.
    const int expected[] = {0, 56, 19, 80, 58, 47};
    for (int e : expected) {
        EXPECT_EQ(Automation::randomInt(), e);
    }
    qorv::SysSrand(12345);
    // The start values lie outside what a draw can give on the side that matters, so both must be
    // replaced by real draws. Reaching exactly 0 and 99 shows that the whole range occurs and that
    // 100 does not.
    int low = 100, high = -1;
    for (int i = 0; i < 100000; ++i) {
        const int r = Automation::randomInt();
        low = std::min(low, r);
        high = std::max(high, r);
    }
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 99);
}

// ---- The director in a player ----

//! One frame as the test saw it.
struct FrameSeen {
    float now = 0.0f; //!< the director's stopwatch after the step
    // The "Before" fields are copied before the director steps. A decision restarts the time it
    // was based on, so the age that led to it can be worked out only from the value held before
    // the step.
    std::int32_t speakerBefore = 0;
    std::int32_t gazeBefore = 0;
    float gazeStartBefore = 0.0f;
    float gazedNodBefore = 0.0f;
    float othersNodBefore = 0.0f;
    float shotStartBefore = 0.0f;
    std::int32_t shotBefore = 0;
    AutomationFrame frame;
    std::int32_t shot = 0;
    std::int32_t gaze = 0;
    std::vector<std::string> lookRecords;   //!< characters whose look record was raised
    std::vector<std::string> actionRecords; //!< characters whose action record was raised
    std::string line; //!< the trace line of a frame in which the director did anything
};

// Fixture that runs the director frame by frame. Cast() and MakeCameras() build the scene, Speak()
// chooses who talks, and Step() moves the clock, runs the director once and appends what it saw to
// seen_, which the tests then read. Talk() and Start() are made of Step() calls, so time passes in
// no other way here.
class Director : public ::testing::Test {
protected:
    static const std::uint64_t kStart = 5000000;

    void SetUp() override {
        // The value is copied before unsetenv(), since the pointer from getenv() need not stay
        // valid after the environment changes. The separate flag tells an unset DISPLAY from an
        // empty one. The variable belongs to the whole process, so TearDown() must put it back for
        // later tests.
        const char *display = std::getenv("DISPLAY");
        if (display != nullptr) {
            savedDisplay_ = display;
            hadDisplay_ = true;
        }
        unsetenv("DISPLAY");
        ASSERT_TRUE(folder_.Enter("english"));
        // The fake clock is made before the player and given up after it in TearDown(), so the
        // player lives its whole life on the test's time.
        clock_.reset(new qorvtest::FakeClock(kStart));
        player_.reset(qorv::createQorvplayer(160, 120, false));
        access_.reset(new QorvPlayerTestAccess(*player_));
        ASSERT_TRUE(access_->CanVideoEngineBeUsed());
        director_ = access_->Director();
        // A fatal failure in SetUp() makes GoogleTest skip the test body but still run TearDown(),
        // so the tests may use director_ and model_ without checking them, while TearDown() must
        // cope with pointers that were not set yet.
        ASSERT_NE(director_, nullptr);
        seam_.reset(new AutomationTestAccess(*director_));
        const std::string model =
            qorvtest::BinDir() + "/Datafiles/samples/characters/sep30/char.bm";
        model_ = access_->AddModel(model.c_str());
        ASSERT_NE(model_, nullptr) << model;
    }
    void TearDown() override {
        // The timer is reached through static calls, so a pause left by a test that stopped early
        // would carry over to the next one. After that the access objects go before the player
        // they were built on.
        qorv::QorvTimer::ClearTimer();
        seam_.reset();
        access_.reset();
        player_.reset();
        clock_.reset();
        if (hadDisplay_) {
            setenv("DISPLAY", savedDisplay_.c_str(), 1);
        }
    }

    //! A cast character with a voice the test drives.
    Character *Cast(const std::string &name, bool autogesture = true) {
        // The maps keep plain pointers for driving and inspecting the character; the fixture does
        // not delete through voices_. Casting a second character under the same name would replace
        // both map entries, and the first could no longer be made to speak or be silenced.
        Character *character = access_->AddCharacter();
        character->SetName(name.c_str());
        character->casting(model_);
        FakeVoice *voice = new FakeVoice;
        qorv::CharacterTestAccess(*character).SetVoice(voice);
        voices_[name] = voice;
        characters_[name] = character;
        if (autogesture) {
            character->Autogesture(true, "normal");
        }
        return character;
    }
    //! Characters "A" .. the count-th letter.
    void CastLetters(int count) {
        for (int i = 1; i <= count; ++i) {
            Cast(Letter(i));
        }
    }
    //! Every camera the director may ask for with `count` characters, optionally one left out.
    void MakeCameras(int count, const std::string &without = "") {
        // For a count of 3 this gives CamOTHER, CamA, CamAB, CamAC, CamB, CamBC and CamC. Pairs
        // are built with the lower letter first, which is the order convertCameraNumToName() uses,
        // so each code for these characters finds its camera unless it is the one left out.
        std::vector<std::string> names = {"CamOTHER"};
        for (int i = 1; i <= count; ++i) {
            names.push_back("Cam" + Letter(i));
            for (int j = i + 1; j <= count; ++j) {
                names.push_back("Cam" + Letter(i) + Letter(j));
            }
        }
        for (const std::string &name : names) {
            if (name != without) {
                qorv::Camera *camera = access_->AddCamera();
                camera->SetName(name.c_str());
                cameras_[name] = camera;
            }
        }
    }
    //! Only `name` speaks ("" for nobody).
    void Speak(const std::string &name) {
        // Each voice is set, not just the named one, so a change of speaker silences the previous
        // one in the same frame. A name without a voice, such as "", silences everybody.
        for (auto &voice : voices_) {
            voice.second->speaking = voice.first == name;
        }
    }
    //! One frame: the clock moves 1/60 s, the records are cleared, the director steps.
    const FrameSeen &Step() {
        // The time is computed from the frame count rather than added up, so whole milliseconds do
        // not drift: frames 1, 2 and 3 fall at 16, 33 and 50 ms after kStart, and frame 60 at
        // exactly 1000 ms.
        ++frame_;
        qorvtest::FakeClock::Set(kStart + frame_ * 1000 / 60);
        for (auto &character : characters_) {
            qorv::CharacterTestAccess records(*character.second);
            // Clearing the request marks first means that a mark found after the step was raised
            // in this very frame. The rest of the record stays, so LookOf() and ActionOf() can
            // still show the target or motion of an earlier frame.
            records.Actions().look.request = 0;
            records.Actions().action.request = 0;
        }
        FrameSeen seen;
        seen.speakerBefore = seam_->Speaker(0);
        seen.gazeBefore = seam_->GazeTarget();
        seen.gazeStartBefore = seam_->GazeStart();
        seen.gazedNodBefore = seam_->GazedNod();
        seen.othersNodBefore = seam_->OthersNod();
        seen.shotStartBefore = seam_->ShotStart();
        seen.shotBefore = seam_->ShotCode();
        // This call is the frame's single director step: everything copied above is the state it
        // started from, everything below is its result. Moving a copy across it would break the
        // age checks in the tests.
        director_->ExecuteAuto();
        seen.now = seam_->Now();
        seen.frame = seam_->Frame();
        seen.shot = seam_->ShotCode();
        seen.gaze = seam_->GazeTarget();
        if (seen.frame.Any()) {
            seen.line = seam_->Line();
        }
        for (auto &character : characters_) {
            qorv::CharacterTestAccess records(*character.second);
            if (records.Actions().look.request != 0) {
                seen.lookRecords.push_back(character.first);
            }
            if (records.Actions().action.request != 0) {
                seen.actionRecords.push_back(character.first);
            }
        }
        // The returned reference points into seen_, so it holds until the next Step() or
        // seen_.clear(): the vector may move its elements when it grows. Tests that go on stepping
        // use an index into seen_ instead.
        seen_.push_back(seen);
        return seen_.back();
    }
    void Steps(int frames) {
        for (int i = 0; i < frames; ++i) {
            Step();
        }
    }
    //! `name` speaks for `seconds` (at least one frame); a non-zero seed is set right before
    //! the first frame.
    void Talk(const std::string &name, double seconds, unsigned seed = 0) {
        // The voices are switched before the first frame, so that frame is the one where the
        // director can notice the new speaker. Seeding right before it makes the seed's first
        // draws the ones of the speaker change, which is what SeedFor() searches for.
        Speak(name);
        // Adding 0.5 rounds to the nearest frame, so 1.0 / 60 gives one frame despite
        // floating-point error and 1.0 - 2.0 / 60 gives 58. Zero seconds still makes one frame.
        const int frames = std::max(1, static_cast<int>(seconds * 60 + 0.5));
        for (int i = 0; i < frames; ++i) {
            if (i == 0 && seed != 0) {
                qorv::SysSrand(seed);
            }
            Step();
        }
    }
    //! The first speech: the director starts in one frame and takes the speaker in the next.
    void Start(const std::string &name) {
        // Uses up two frames, which tests with exact turn lengths subtract from the first turn.
        // The ASSERT macros leave this helper alone, not the calling test, so the caller goes on
        // after a failure here.
        Speak(name);
        Step();
        ASSERT_TRUE(seen_.back().frame.started);
        Step();
        ASSERT_TRUE(seen_.back().frame.speakerChanged);
    }
    qorv::LookData &LookOf(const std::string &name) {
        // The name must belong to a cast character: operator[] would add a null entry for an
        // unknown one, and Step() dereferences each entry of characters_.
        return qorv::CharacterTestAccess(*characters_[name]).Actions().look;
    }
    //! Deletes every character, as a deletion by the registry would.
    void RemoveCharacters() {
        // The registry's list and both maps are emptied together with the deletion, because Step()
        // walks characters_ and Speak() walks voices_ and both would otherwise follow pointers to
        // deleted objects. Cameras and the model stay for the next cast.
        for (Character *character : access_->Characters()) {
            delete character;
        }
        access_->Characters().clear();
        characters_.clear();
        voices_.clear();
    }
    qorv::ActionData &ActionOf(const std::string &name) {
        return qorv::CharacterTestAccess(*characters_[name]).Actions().action;
    }
    std::string Looks(const AutomationFrame &frame) const {
        std::string text;
        // Writes the looks as "who>at" in the order the director made them, for example "A>B,C>B",
        // so one comparison covers the pairs, their number and their order.
        for (const auto &look : frame.looks) {
            text += (text.empty() ? "" : ",") + Letter(look.who) + ">" + Letter(look.at);
        }
        return text;
    }

    playertest::FixtureFolder folder_;
    std::unique_ptr<qorvtest::FakeClock> clock_;
    std::unique_ptr<QorvPlayer> player_;
    std::unique_ptr<QorvPlayerTestAccess> access_;
    std::unique_ptr<AutomationTestAccess> seam_;
    Automation *director_ = nullptr;
    qorv::Model *model_ = nullptr;
    std::map<std::string, FakeVoice *> voices_;
    std::map<std::string, Character *> characters_;
    std::map<std::string, qorv::Camera *> cameras_;
    // Grows by one entry a frame. Tests that run many seeds clear it after each one; indexes
    // remembered before the clearing are then void.
    std::vector<FrameSeen> seen_;
    // Neither ResetAuto() nor clearing seen_ sets this back, so the fake clock moves forward over
    // all the cases of a test.
    std::uint64_t frame_ = 0;
    std::string savedDisplay_;
    bool hadDisplay_ = false;
};

// Follows the first speech frame by frame: silence leaves the director idle, the first speaking
// frame starts it and counts the characters, and the frame after it takes the speaker and turns
// the listeners. No draw is made at this first change and no shot or gaze target is set, since
// there is no earlier speaker yet.
TEST_F(Director, WaitsForTheFirstSpeechThenTurnsTheOthersToTheSpeaker) {
    CastLetters(3);
    MakeCameras(3);
    Speak("");
    Steps(30);
    EXPECT_TRUE(seam_->FirstRun());
    for (const FrameSeen &seen : seen_) {
        EXPECT_FALSE(seen.frame.Any());
    }
    Speak("B");
    Step();
    EXPECT_TRUE(seen_.back().frame.started);
    EXPECT_FALSE(seam_->FirstRun());
    EXPECT_EQ(seam_->CharacterCount(), 3);
    EXPECT_EQ(Looks(seen_.back().frame), "");
    // In the starting frame the listeners have not been turned yet; the looks come with the
    // speaker change in the next frame.
    EXPECT_EQ(LookOf("A").request, 0);

    const FrameSeen &change = Step();
    EXPECT_TRUE(change.frame.speakerChanged);
    EXPECT_EQ(Looks(change.frame), "A>B,C>B");
    EXPECT_TRUE(change.frame.draws.empty());
    EXPECT_EQ(seam_->Speaker(0), 2);
    EXPECT_EQ(seam_->SpeakerName(0), "B");
    EXPECT_EQ(seam_->Speaker(1), 0);
    EXPECT_EQ(seam_->ShotCode(), 0);
    EXPECT_EQ(seam_->GazeTarget(), 0);
    EXPECT_FLOAT_EQ(seam_->TurnStart(), change.now);
    EXPECT_FLOAT_EQ(seam_->ShotStart(), change.now);
    EXPECT_FLOAT_EQ(seam_->OthersNod(), change.now);
    EXPECT_GT(change.now, 0.0f);
    // The looks reached the characters as looks at the speaker.
    for (const char *name : {"A", "C"}) {
        const qorv::LookData &look = LookOf(name);
        EXPECT_EQ(look.request, 1) << name;
        EXPECT_EQ(look.target, characters_["B"]) << name;
        EXPECT_EQ(look.targetKind, qorv::E_LOOK_TARGET_CHARACTER) << name;
        EXPECT_EQ(look.type, qorv::E_CHARACTER_LOOK_TYPE_NORMAL) << name;
        EXPECT_EQ(look.track, 1) << name;
        EXPECT_FLOAT_EQ(look.speed, 1.0f) << name;
    }
    EXPECT_EQ(LookOf("B").request, 0);
    // The same speaker talks on: nothing new before the listeners' nod window.
    Steps(60);
    for (std::size_t i = seen_.size() - 60; i < seen_.size(); ++i) {
        EXPECT_FALSE(seen_[i].frame.Any()) << i;
    }
}

TEST_F(Director, TurnHistoryCountsShortAndLongTurns) {
    // The entry is 1 for a short turn and 2 for a long one, and the rows 4.9 and 5.1 close in on
    // the limit of 5 s from both sides.
    const struct {
        double seconds;
        int entry;
    } cases[] = {{1.0, 1}, {3.0, 1}, {4.9, 1}, {5.1, 2}, {6.0, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        // The characters are cast once and reused, as the fixture lives through all rows. The
        // reset makes the next speech a first speech again, and that start clears the history of
        // the row before.
        director_->ResetAuto();
        if (characters_.empty()) {
            CastLetters(2);
        }
        Start("A");
        // One frame less than the wanted length, because the turn ends in the frame where B is
        // taken as speaker. For 1.0 s that is 59 frames of A and 1 of B, which makes 60 frames
        // from change to change.
        Talk("A", c.seconds - 1.0 / 60);
        Talk("B", 1.0 / 60);
        EXPECT_EQ(seam_->Speaker(1), 1);
        EXPECT_EQ(seam_->History(1, 0), c.entry);
        EXPECT_EQ(seam_->History(1, 1), 0);
        EXPECT_EQ(seam_->History(2, 0), 0);
        EXPECT_FLOAT_EQ(seam_->TurnStart(), seen_.back().now);
    }
}

TEST_F(Director, TurnHistoryKeepsFifteenTurnsNewestFirst) {
    CastLetters(2);
    Start("A");
    // The only turn above 5 s, so its entry of 2 marks the oldest place in the history. The loop
    // below adds fourteen short turns of A, and its position then shows whether entries are
    // shifted, kept or dropped.
    Talk("A", 6.0);
    for (int turn = 2; turn <= 15; ++turn) {
        Talk("B", 0.2);
        Talk("A", 0.2);
    }
    Talk("B", 0.2);
    // Fifteen turns of A: fourteen short ones, then the first, long one, at the end.
    for (int k = 0; k < 14; ++k) {
        EXPECT_EQ(seam_->History(1, k), 1) << k;
    }
    EXPECT_EQ(seam_->History(1, 14), 2);
    Talk("A", 0.2);
    Talk("B", 0.2);
    // The sixteenth pushes the long one out.
    for (int k = 0; k < 15; ++k) {
        EXPECT_EQ(seam_->History(1, k), 1) << k;
    }
}

//! One row of the choice table: the turns before, then the speaker change where the shot is
//! chosen, with the bands its draws must fall in.
struct ChoiceCase {
    const char *label;
    std::vector<std::pair<std::string, std::vector<Band>>> turns; //!< 1 s each but the last
    // The shot code the director must hold after the last change, whether chosen there or kept
    // from before; 0 means no shot so far.
    int code;
    bool chosen;   //!< a shot is chosen in the change's frame
    bool reaction; //!< the out-of-shot time is set to the choice's time
    // Number of random draws in the change's frame. It tells apart ways to the same shot: 303
    // comes from one draw when C has talked less than the previous speaker and from two when both
    // have talked as much.
    std::size_t draws;
};

TEST_F(Director, SpeakerChangeChoosesByTheTable) {
    const std::vector<Band> none;
    // The first draw of a change decides whether to choose at all (below 80), the second picks the
    // shot. Earlier turns set up the history: a B turn with AtLeast(80) gives B one short turn
    // without taking a shot, so when A returns the sums are equal at 1. In the rows that open with
    // C, C and B have one short turn each when C comes back, which leads to the 30 and 85 limits
    // instead of the direct single shot.
    const std::vector<ChoiceCase> cases = {
        // sum(S0) < sum(S1): B has no turn yet, A one.
        {"shorter, r<80: single",
         {{"A", none}, {"B", {Below(80), Below(80)}}},
         202,
         true,
         false,
         2},
        {"shorter, r>=80: two-shot",
         {{"A", none}, {"B", {Below(80), AtLeast(80)}}},
         201,
         true,
         false,
         2},
        {"no choice at r>=80", {{"A", none}, {"B", {AtLeast(80)}}}, 0, false, false, 1},
        // sum(S0) = sum(S1): A and B one short turn each.
        {"r<10: single",
         {{"A", none}, {"B", {AtLeast(80)}}, {"A", {Below(80), Below(10)}}},
         101,
         true,
         false,
         2},
        {"10<=r<60: two-shot",
         {{"A", none}, {"B", {AtLeast(80)}}, {"A", {Below(80), Between(10, 60)}}},
         201,
         true,
         false,
         2},
        {"60<=r<80: reaction shot",
         {{"A", none}, {"B", {AtLeast(80)}}, {"A", {Below(80), Between(60, 80)}}},
         202,
         true,
         true,
         2},
        {"r>=80: wide shot",
         {{"A", none}, {"B", {AtLeast(80)}}, {"A", {Below(80), AtLeast(80)}}},
         3001,
         true,
         false,
         2},
        {"the wide shot is kept",
         {{"A", none}, {"B", {AtLeast(80)}}, {"A", {Below(80), AtLeast(80)}}, {"B", {Below(80)}}},
         3001,
         false,
         false,
         1},
        // The new speaker C is not in CamB.
        {"out of shot, shorter: single",
         {{"A", none}, {"B", {Below(80), Below(80)}}, {"C", {Below(80)}}},
         303,
         true,
         false,
         1},
        {"out of shot, r<30: single",
         {{"C", none},
          {"A", {AtLeast(80)}},
          {"B", {Below(80), Below(80)}},
          {"C", {Below(80), Below(30)}}},
         303,
         true,
         false,
         2},
        {"out of shot, 30<=r<85: two-shot",
         {{"C", none},
          {"A", {AtLeast(80)}},
          {"B", {Below(80), Below(80)}},
          {"C", {Below(80), Between(30, 85)}}},
         302,
         true,
         false,
         2},
        {"out of shot, r>=85: wide shot",
         {{"C", none},
          {"A", {AtLeast(80)}},
          {"B", {Below(80), Below(80)}},
          {"C", {Below(80), AtLeast(85)}}},
         3001,
         true,
         false,
         2},
    };
    CastLetters(3);
    MakeCameras(3);
    director_->SetCameraAutoswitching(true, "normal");
    for (const ChoiceCase &c : cases) {
        SCOPED_TRACE(c.label);
        director_->ResetAuto();
        // ResetAuto() turns camera switching off, so it has to be turned on again for each row, or
        // the checks on the operating camera would fail.
        director_->SetCameraAutoswitching(true, "normal");
        // Taken after the reset but before any choice. It may be the camera of the previous row,
        // and a row that takes no shot must leave it in place.
        qorv::Camera *before = player_->getCameraOperatingNow();
        Start(c.turns.front().first);
        for (std::size_t t = 0; t < c.turns.size(); ++t) {
            const bool last = t + 1 == c.turns.size();
            unsigned seed = 0;
            if (!c.turns[t].second.empty()) {
                seed = SeedFor(c.turns[t].second);
                ASSERT_NE(seed, 0u);
            }
            // The first turn is shortened by the two frames Start() has used. Middle turns last 1
            // s, so they enter the history as short ones, and the last lasts a single frame, so
            // seen_.back() is the change itself and no later decision can cover it.
            Talk(c.turns[t].first, last ? 1.0 / 60 : (t == 0 ? 1.0 - 2.0 / 60 : 1.0), seed);
        }
        const FrameSeen &change = seen_.back();
        EXPECT_TRUE(change.frame.speakerChanged);
        EXPECT_EQ(change.frame.draws.size(), c.draws);
        EXPECT_EQ(seam_->ShotCode(), c.code);
        EXPECT_EQ(change.frame.shotChosen, c.chosen);
        EXPECT_FLOAT_EQ(seam_->OutOfShot(), c.reaction ? change.now : 0.0f);
        std::string name;
        // Code 0 has no camera name, so the row without a choice takes the other branch and checks
        // that the operating camera did not move.
        if (Automation::convertCameraNumToName(c.code, name)) {
            EXPECT_EQ(seam_->ShotName(), name);
            EXPECT_EQ(player_->getCameraOperatingNow(), cameras_[name]);
        } else {
            EXPECT_EQ(player_->getCameraOperatingNow(), before);
        }
    }
}

// A frame's slack on the time windows: decisions fall on the first frame past a bound.
const float kFrame = 1.0f / 60 + 0.002f;

bool Holds(int code, int s) {
    // Tests a range of character numbers: 201 holds 1 and 2, 202 holds 2 alone. 3001 runs from 1
    // to 30, so the wide shot holds all ten possible characters. Code 0 holds no character, which
    // is why callers looking for a missing speaker exclude it first.
    return code % 100 <= s && s <= code / 100;
}

// Lets B talk for a minute under fifty seeds and measures the time between shot changes. Switching
// the cameras is not turned on, as the director makes its choices either way. A speaks just long
// enough to be the earlier speaker, without which no shot is taken.
TEST_F(Director, OneSpeakerGetsAShotChangeEveryFiveToTwentySeconds) {
    CastLetters(2);
    MakeCameras(2);
    for (unsigned seed = 1; seed <= 50; ++seed) {
        SCOPED_TRACE(seed);
        director_->ResetAuto();
        qorv::SysSrand(seed);
        Start("A");
        Talk("A", 1.0);
        // Index of the frame in which B takes over. A choice made there comes from the speaker
        // change and may end a shot of any age, so it is left out of the 5 to 20 s check.
        const std::size_t change = seen_.size();
        Talk("B", 60.0);
        int choices = 0;
        for (std::size_t i = change; i < seen_.size(); ++i) {
            const FrameSeen &f = seen_[i];
            if (!f.frame.shotChosen) {
                continue;
            }
            ++choices;
            // B has had no turn yet: every choice holds B.
            EXPECT_TRUE(Holds(f.shot, 2)) << f.shot;
            if (i == change) {
                continue; // chosen at once at the speaker change
            }
            // Measured from the start time held before the step, because the choice sets the
            // shot's start to the present.
            const float age = f.now - f.shotStartBefore;
            EXPECT_GT(age, 5.0f) << "frame " << i;
            EXPECT_LE(age, 20.0f + kFrame) << "frame " << i;
        }
        // With at most 20 s between choices a minute must contain several, so this also shows that
        // the age checks above were reached.
        EXPECT_GE(choices, 2);
        seen_.clear();
    }
}

// Brings about the two ways a speaker can be outside the shot, a kept shot and a reaction shot,
// and checks that the director corrects both at the first frame after 3 s with a shot holding the
// speaker.
TEST_F(Director, SpeakerOutOfTheShotIsShownAfterThreeSeconds) {
    const std::vector<Band> none;
    const struct {
        const char *label;
        std::vector<std::pair<std::string, std::vector<Band>>> turns;
        int outCode;
    } cases[] = {
        // C starts talking in CamB, which is kept.
        {"kept shot", {{"A", none}, {"B", {Below(80), Below(80)}}, {"C", {AtLeast(80)}}}, 202},
        // The reaction shot of B while A talks.
        {"reaction shot",
         {{"A", none}, {"B", {AtLeast(80)}}, {"A", {Below(80), Between(60, 80)}}},
         202},
    };
    CastLetters(3);
    MakeCameras(3);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        director_->ResetAuto();
        Start(c.turns.front().first);
        for (std::size_t t = 0; t < c.turns.size(); ++t) {
            const bool last = t + 1 == c.turns.size();
            const unsigned seed = c.turns[t].second.empty() ? 0 : SeedFor(c.turns[t].second);
            Talk(c.turns[t].first, last ? 1.0 / 60 : (t == 0 ? 1.0 - 2.0 / 60 : 1.0), seed);
        }
        const float out = seen_.back().now;
        const std::int32_t speaker = seam_->Speaker(0);
        ASSERT_EQ(seam_->ShotCode(), c.outCode);
        // The out-of-shot time must start in the very frame of the change; the 3 s below are
        // counted from it.
        EXPECT_FLOAT_EQ(seam_->OutOfShot(), out);
        const std::size_t from = seen_.size();
        Talk(c.turns.back().first, 5.0);
        // 0 can stand for "not found" because the search starts at an index above 0. Only the
        // first choice after the change is measured; 5 s leave room for it but end before the new
        // shot could reach the age of 5 s.
        std::size_t shown = 0;
        for (std::size_t i = from; i < seen_.size() && shown == 0; ++i) {
            if (seen_[i].frame.shotChosen) {
                shown = i;
            }
        }
        ASSERT_NE(shown, 0u);
        EXPECT_GE(seen_[shown].now - out, 3.0f);
        EXPECT_LE(seen_[shown].now - out, 3.0f + kFrame);
        EXPECT_TRUE(Holds(seen_[shown].shot, speaker)) << seen_[shown].shot;
        EXPECT_FLOAT_EQ(seam_->OutOfShot(), 0.0f);
        seen_.clear();
    }
}

TEST_F(Director, CountOutsideTwoToTenTurnsTheDirectorOffUntilTheReset) {
    const struct {
        int count;
        bool on;
    } cases[] = {{1, false}, {2, true}, {10, true}, {11, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        // Removed before the reset so that each row counts its own characters alone. The count is
        // taken at the first speech, not when characters are cast.
        RemoveCharacters();
        director_->ResetAuto();
        CastLetters(c.count);
        Speak("A");
        Step();
        EXPECT_EQ(seen_.back().frame.started, c.on);
        EXPECT_EQ(seen_.back().frame.turnedOff, !c.on);
        EXPECT_EQ(seam_->Valid(), c.on);
        Step();
        EXPECT_EQ(seen_.back().frame.speakerChanged, c.on);
        if (c.on) {
            continue;
        }
        // Off: another character changes nothing, until the reset.
        Cast(Letter(c.count + 1));
        const std::size_t from = seen_.size();
        Talk("B", 2.0);
        Talk("A", 2.0);
        for (std::size_t i = from; i < seen_.size(); ++i) {
            EXPECT_FALSE(seen_[i].frame.Any()) << i;
            EXPECT_TRUE(seen_[i].lookRecords.empty()) << i;
        }
        director_->ResetAuto();
        EXPECT_TRUE(seam_->Valid());
        EXPECT_TRUE(seam_->FirstRun());
        Step();
        // A is still speaking, so the first step after the reset is a start and counts afresh: 1 +
        // 1 = 2 is accepted, 11 + 1 = 12 is rejected again.
        EXPECT_EQ(seen_.back().frame.started, c.count + 1 <= 10);
    }
}

TEST_F(Director, OtherNamesGetNoDirection) {
    Cast("X");
    Cast("Y");
    // Cameras for A and B exist, so a camera that stays put is due to the names and not to a
    // missing camera. With two characters the director looks for "A" and "B" and finds neither.
    MakeCameras(2);
    director_->SetCameraAutoswitching(true, "normal");
    qorv::Camera *before = player_->getCameraOperatingNow();
    Talk("X", 3.0);
    Talk("Y", 30.0);
    Talk("X", 3.0);
    EXPECT_TRUE(seam_->FirstRun());
    for (const FrameSeen &f : seen_) {
        EXPECT_FALSE(f.frame.Any());
        EXPECT_TRUE(f.lookRecords.empty());
        EXPECT_TRUE(f.actionRecords.empty());
    }
    EXPECT_EQ(player_->getCameraOperatingNow(), before);
}

TEST_F(Director, CountIsReadAtTheFirstSpeechOnly) {
    CastLetters(2);
    Start("A");
    Cast("C");
    Talk("C", 2.0);
    // Skips the two frames of Start(), which do hold a speaker change and looks.
    for (std::size_t i = 2; i < seen_.size(); ++i) {
        EXPECT_FALSE(seen_[i].frame.speakerChanged);
        EXPECT_TRUE(seen_[i].frame.looks.empty());
    }
    EXPECT_EQ(seam_->Speaker(0), 1);
    Talk("B", 1.0 / 60);
    const FrameSeen &change = seen_.back();
    EXPECT_TRUE(change.frame.speakerChanged);
    // C is not counted: it does not turn to the speaker.
    EXPECT_EQ(Looks(change.frame), "A>B,B>A");
    EXPECT_EQ(seam_->CharacterCount(), 2);
}

TEST_F(Director, UncastCharacterCountsButIsNeverFound) {
    // A narrator has a voice but no body: it raises the count, so "C" must exist, and the
    // director idles.
    CastLetters(2);
    // Made directly instead of through Cast(), so it has no model and no entry in characters_, and
    // Step() leaves it alone. The count of 3 makes the director expect A, B and C, and C does not
    // exist.
    Character *narrator = access_->AddCharacter();
    narrator->SetName("N");
    MakeCameras(3);
    Speak("A");
    Step();
    EXPECT_TRUE(seen_.back().frame.started);
    EXPECT_EQ(seam_->CharacterCount(), 3);
    Talk("A", 2.0);
    Talk("B", 10.0);
    for (std::size_t i = 1; i < seen_.size(); ++i) {
        EXPECT_FALSE(seen_[i].frame.Any()) << i;
    }
    EXPECT_EQ(seam_->Speaker(0), 0);
}

TEST_F(Director, DeletedCharacterStopsTheDirectorUntilTheReset) {
    CastLetters(3);
    Start("A");
    std::vector<Character *> &list = access_->Characters();
    Character *c = characters_["C"];
    // The character leaves the registry's list before it is deleted, and both maps drop it before
    // the next step. Any entry left over would be followed by the director or by Step() after the
    // object is gone.
    list.erase(std::find(list.begin(), list.end(), c));
    delete c;
    characters_.erase("C");
    voices_.erase("C");
    const std::size_t from = seen_.size();
    Talk("B", 2.0);
    Talk("A", 20.0);
    for (std::size_t i = from; i < seen_.size(); ++i) {
        EXPECT_FALSE(seen_[i].frame.Any()) << i;
    }
    director_->ResetAuto();
    // Two frames: the first starts the director with the two remaining characters, the second
    // takes B as speaker. That is why the checks look at the last two entries.
    Talk("B", 2.0 / 60);
    EXPECT_TRUE(seen_[seen_.size() - 2].frame.started);
    EXPECT_TRUE(seen_.back().frame.speakerChanged);
}

TEST_F(Director, SwitchingOffStillTurnsAndNodsButLeavesTheCamera) {
    CastLetters(3);
    MakeCameras(3);
    director_->SetCameraAutoswitching(false, "normal");
    qorv::Camera *before = player_->getCameraOperatingNow();
    Start("A");
    Talk("A", 1.0);
    // The seed makes the first draw fall below 80, so a shot is surely chosen at this change and
    // the count of shots below cannot be 0 by chance.
    Talk("B", 14.0, SeedFor({Below(80)}));
    Talk("C", 14.0);
    int looks = 0, nods = 0, shots = 0;
    for (const FrameSeen &f : seen_) {
        looks += static_cast<int>(f.frame.looks.size());
        nods += static_cast<int>(f.frame.nods.size());
        shots += f.frame.shotChosen ? 1 : 0;
        EXPECT_EQ(f.actionRecords.size(), f.frame.nods.size());
    }
    // The changes to A and B alone give five looks: B and C at A, then A and C at B and B back at
    // A.
    EXPECT_GT(looks, 4);
    EXPECT_GE(nods, 2); // the gazed listener surely after 10 s, the others after 12 s
    EXPECT_GE(shots, 1);
    EXPECT_EQ(player_->getCameraOperatingNow(), before);
    // Switched on, the next choice takes its camera.
    director_->SetCameraAutoswitching(true, "close");
    EXPECT_EQ(seam_->Type(), "close");
    // Seeded again so that the change surely chooses. Which shot it takes is left open, since
    // MakeCameras(3) has a camera for each one and the check goes by the chosen name.
    Talk("A", 1.0 / 60, SeedFor({Below(80)}));
    ASSERT_TRUE(seen_.back().frame.shotChosen);
    EXPECT_EQ(player_->getCameraOperatingNow(), cameras_[seam_->ShotName()]);
}

TEST_F(Director, CharacterWithAutogestureOffNeverReacts) {
    Cast("A");
    Cast("B", false);
    Cast("C");
    MakeCameras(3);
    for (unsigned seed = 1; seed <= 5; ++seed) {
        director_->ResetAuto();
        qorv::SysSrand(seed);
        Start("A");
        Talk("A", 12.0);
        Talk("B", 12.0);
        // Autogesture off affects B as a speaker too: it gets no gaze target, where another second
        // speaker would look at the one before.
        EXPECT_EQ(seam_->GazeTarget(), 0); // the speaker B does not look at anybody
        Talk("C", 12.0);
        Talk("A", 12.0);
    }
    // Counts the reactions of the other characters. Without it the loops would also pass if nobody
    // had reacted at all.
    int othersReacting = 0;
    for (const FrameSeen &f : seen_) {
        for (const auto &look : f.frame.looks) {
            EXPECT_NE(look.who, 2);
            ++othersReacting;
        }
        for (std::int32_t nod : f.frame.nods) {
            EXPECT_NE(nod, 2);
            ++othersReacting;
        }
        for (const std::string &name : f.lookRecords) {
            EXPECT_NE(name, "B");
        }
        for (const std::string &name : f.actionRecords) {
            EXPECT_NE(name, "B");
        }
    }
    EXPECT_GT(othersReacting, 10);
}

TEST_F(Director, MissingCameraLeavesTheCameraAlone) {
    CastLetters(2);
    // The two-shot of A and B is the one camera missing. The director still records the code and
    // name of such a choice, but the player stays on its present camera.
    MakeCameras(2, "CamAB");
    director_->SetCameraAutoswitching(true, "normal");
    qorv::Camera *before = player_->getCameraOperatingNow();
    Start("A");
    Talk("A", 1.0);
    // B has had no turn and A one, so B has the smaller sum and a second draw of 80 or more gives
    // the two-shot 201.
    Talk("B", 1.0 / 60, SeedFor({Below(80), AtLeast(80)}));
    EXPECT_EQ(seam_->ShotCode(), 201);
    EXPECT_EQ(seam_->ShotName(), "CamAB");
    EXPECT_EQ(player_->getCameraOperatingNow(), before);
    // Now A and B have one short turn each, so the sums are equal and a second draw below 10 gives
    // A's single shot. Its camera exists, which shows that the missing one did not stop later
    // switches.
    Talk("A", 1.0 / 60, SeedFor({Below(80), Below(10)}));
    EXPECT_EQ(seam_->ShotCode(), 101);
    EXPECT_EQ(player_->getCameraOperatingNow(), cameras_["CamA"]);
}

// Checks the time windows of nods and gaze against each frame of a long turn of D. The three turns
// before it fix the roles: C spoke last and is D's main gaze target, while A and B are the others.
TEST_F(Director, FourCharactersNodAndTheSpeakersGazeWanders) {
    CastLetters(4);
    MakeCameras(4);
    int leaves = 0, returns = 0, gazedNods = 0, otherNods = 0;
    for (unsigned seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(seed);
        director_->ResetAuto();
        qorv::SysSrand(seed);
        Start("A");
        Talk("A", 1.0);
        Talk("B", 1.0);
        Talk("C", 1.0);
        const std::size_t from = seen_.size();
        Talk("D", 40.0);
        ASSERT_EQ(seam_->Speaker(1), 3);
        ASSERT_EQ(seam_->Speaker(2), 2);
        ASSERT_EQ(seam_->Speaker(3), 1);
        // The frame of the change to D is skipped, because the values held before it still belong
        // to C's turn.
        for (std::size_t i = from + 1; i < seen_.size(); ++i) {
            const FrameSeen &f = seen_[i];
            int others = 0;
            for (std::int32_t nod : f.frame.nods) {
                ASSERT_NE(nod, 4);
                // Compared with the gaze target held before the step, as the step may move the
                // gaze in the same frame. The gazed listener nods 3 to 10 s after its last nod,
                // the others 5 to 12 s after theirs.
                if (nod == f.gazeBefore) {
                    ++gazedNods;
                    EXPECT_GE(f.now - f.gazedNodBefore, 3.0f) << i;
                    EXPECT_LE(f.now - f.gazedNodBefore, 10.0f + kFrame) << i;
                } else {
                    ++others;
                    ++otherNods;
                    EXPECT_GE(f.now - f.othersNodBefore, 5.0f) << i;
                    EXPECT_LE(f.now - f.othersNodBefore, 12.0f + kFrame) << i;
                }
            }
            EXPECT_LE(others, 1) << i;
            const float d = f.now - f.gazeStartBefore;
            // The gaze stays on the previous speaker for 3 to 10 s, then goes to A or B for 2 to 4
            // s and comes back. The branches without a change check the upper limits: a gaze older
            // than that must already have moved.
            if (f.gazeBefore == 3) {
                if (f.frame.gazeChanged) {
                    ++leaves;
                    EXPECT_GE(d, 3.0f) << i;
                    EXPECT_LE(d, 10.0f + kFrame) << i;
                    EXPECT_TRUE(f.gaze == 1 || f.gaze == 2) << f.gaze;
                } else {
                    EXPECT_LE(d, 10.0f) << i;
                }
            } else {
                ASSERT_TRUE(f.gazeBefore == 1 || f.gazeBefore == 2) << f.gazeBefore;
                if (f.frame.gazeChanged) {
                    ++returns;
                    EXPECT_GE(d, 2.0f) << i;
                    EXPECT_LE(d, 4.0f + kFrame) << i;
                    EXPECT_EQ(f.gaze, 3);
                } else {
                    EXPECT_LE(d, 4.0f) << i;
                }
            }
            // Each decision reached the characters.
            EXPECT_EQ(f.actionRecords.size(), f.frame.nods.size());
            for (std::int32_t nod : f.frame.nods) {
                EXPECT_NE(std::find(f.actionRecords.begin(), f.actionRecords.end(), Letter(nod)),
                          f.actionRecords.end());
            }
            // The speaker's look is raised again in each frame while there is a gaze target, not
            // just when the target changes.
            if (f.gaze != 0) {
                EXPECT_NE(std::find(f.lookRecords.begin(), f.lookRecords.end(), "D"),
                          f.lookRecords.end());
            }
        }
        seen_.clear();
    }
    // The checks above run only when something happens, so these counts make sure that each kind
    // of event occurred often enough to mean something.
    EXPECT_GT(leaves, 10);
    EXPECT_GT(returns, 10);
    EXPECT_GT(gazedNods, 10);
    EXPECT_GT(otherNods, 10);
    // The last look of the speaker is at its gaze target.
    EXPECT_EQ(LookOf("D").target, characters_[Letter(seam_->GazeTarget())]);
    // A nod is the built-in "nod" at speed 1.
    const qorv::ActionData &nod = ActionOf("A");
    ASSERT_NE(nod.sequence, nullptr);
    EXPECT_STREQ(nod.sequence->GetNameC(), "nod");
    EXPECT_FLOAT_EQ(nod.speed, 1.0f);
}

TEST_F(Director, ResetKeepsTheHistoryCountAndTypeWord) {
    CastLetters(2);
    MakeCameras(2);
    director_->SetCameraAutoswitching(true, "wide");
    Start("A");
    Talk("A", 1.0);
    Talk("B", 6.0, SeedFor({Below(80)}));
    Talk("A", 1.0);
    // Makes sure there is a shot and a gaze target to clear, or the zeros after the reset would
    // prove nothing.
    ASSERT_NE(seam_->ShotCode(), 0);
    ASSERT_NE(seam_->GazeTarget(), 0);
    director_->ResetAuto();
    EXPECT_TRUE(seam_->FirstRun());
    EXPECT_TRUE(seam_->Valid());
    EXPECT_FALSE(seam_->Switching());
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(seam_->Speaker(k), 0);
        EXPECT_EQ(seam_->SpeakerName(k), "");
    }
    EXPECT_EQ(seam_->ShotCode(), 0);
    EXPECT_EQ(seam_->ShotName(), "");
    EXPECT_EQ(seam_->GazeTarget(), 0);
    EXPECT_EQ(seam_->TurnStart(), 0.0f);
    EXPECT_EQ(seam_->ShotStart(), 0.0f);
    EXPECT_EQ(seam_->OutOfShot(), 0.0f);
    EXPECT_EQ(seam_->GazeStart(), 0.0f);
    EXPECT_EQ(seam_->GazedNod(), 0.0f);
    EXPECT_EQ(seam_->OthersNod(), 0.0f);
    // Kept: the history, the count, the type word and the stopwatch.
    EXPECT_EQ(seam_->History(1, 0), 1);
    EXPECT_EQ(seam_->History(2, 0), 2);
    EXPECT_EQ(seam_->CharacterCount(), 2);
    EXPECT_EQ(seam_->Type(), "wide");
    // The turns add up to about 8 s, so a stopwatch set back by the reset would show here.
    EXPECT_GT(seam_->Now(), 7.5f);
    // The next start clears the history and restarts the stopwatch.
    Step();
    EXPECT_TRUE(seen_.back().frame.started);
    EXPECT_EQ(seam_->History(1, 0), 0);
    EXPECT_EQ(seam_->History(2, 0), 0);
    EXPECT_LT(seam_->Now(), 0.1f);
}

TEST_F(Director, NothingAgesWhileThePlayerIsPaused) {
    CastLetters(3);
    MakeCameras(3);
    Start("A");
    Talk("A", 1.0);
    // A choice at the change gives the shot a known start. The 0.5 s before the pause and the 2 s
    // after it add up to 2.5 s, below the earliest time for a nod (3 s), a gaze change (3 s) or a
    // new shot (5 s).
    Talk("B", 0.5, SeedFor({Below(80)}));
    const float before = seam_->Now();
    qorv::QorvTimer::SetPause();
    const std::size_t from = seen_.size();
    // The frames and the fake clock go on for 30 s while the engine's timer stands still. If that
    // time counted, the 20 s limit of the shot would force a choice during or after the pause.
    Talk("B", 30.0);
    for (std::size_t i = from; i < seen_.size(); ++i) {
        EXPECT_FALSE(seen_[i].frame.Any()) << i;
        EXPECT_FLOAT_EQ(seen_[i].now, before);
    }
    qorv::QorvTimer::SetResume();
    const std::size_t after = seen_.size();
    Talk("B", 2.0);
    EXPECT_NEAR(seam_->Now(), before + 2.0f, 0.02f);
    for (std::size_t i = after; i < seen_.size(); ++i) {
        EXPECT_FALSE(seen_[i].frame.Any()) << i;
    }
}

// ---- The rule checker of director traces ----

const std::string kPython = qorvtest::Python();

//! The checker on traces; `draws` > 0 also replays every line's draws for that many characters.
qorvtest::ProcessResult RunChecker(const std::vector<std::string> &traces, int draws = 0) {
    // The script comes first because the Python interpreter is what gets run, then the option with
    // its number, then the traces. Without a count the option is left out and the draws themselves
    // are not replayed.
    std::vector<std::string> args = {QORV_DIRECTOR_CHECKER};
    if (draws > 0) {
        args.push_back("--draws");
        args.push_back(std::to_string(draws));
    }
    args.insert(args.end(), traces.begin(), traces.end());
    return qorvtest::RunProcess(kPython, args);
}

TEST_F(Director, LongRandomDialoguesKeepTheCheckedRules) {
    CastLetters(4);
    MakeCameras(4);
    qorvtest::TempDir folder;
    std::vector<std::string> traces;
    int choices = 0, outOfShot = 0;
    for (unsigned seed = 2; seed <= 11; ++seed) {
        director_->ResetAuto();
        director_->SetCameraAutoswitching(true, "normal");
        qorv::SysSrand(seed);
        // The dialogue has its own generator, so the director's draws, whose number depends on its
        // decisions, cannot change who speaks or for how long.
        std::mt19937 turns(seed);
        std::string previous;
        for (int turn = 0; turn < 40; ++turn) {
            std::string speaker;
            // Draws again until the speaker differs, so each turn is a real change even without a
            // pause between.
            do {
                speaker = Letter(1 + static_cast<int>(turns() % 4));
            } while (speaker == previous);
            previous = speaker;
            // 0.3 to 13.99 s, which gives turns on both sides of the 5 s limit of the history as
            // well as turns long enough for nods, gaze changes and new shots. About three turns in
            // ten are followed by 0.2 to 1.99 s of silence.
            Talk(speaker, 0.3 + (turns() % 1370) / 100.0);
            if (turns() % 10 < 3) {
                Talk("", 0.2 + (turns() % 180) / 100.0);
            }
        }
        std::string text;
        for (const FrameSeen &f : seen_) {
            if (!f.line.empty()) {
                // The two spaces in front match the form of the handwritten traces in the
                // checker's own tests.
                text += "  " + f.line + "\n";
            }
            choices += f.frame.shotChosen ? 1 : 0;
        }
        for (std::size_t i = 1; i < seen_.size(); ++i) {
            // Frames whose speaker was out of the shot before them.
            const FrameSeen &f = seen_[i];
            // Judged by the state before the step, since the step may mend it at once. Shot 0 is
            // excluded because without a shot nobody can be out of it.
            outOfShot += f.shotBefore != 0 && !Holds(f.shotBefore, f.speakerBefore) ? 1 : 0;
        }
        traces.push_back(folder.write("seed" + std::to_string(seed) + ".trace", text));
        seen_.clear();
    }
    // The checker would accept traces in which hardly anything happened, so the dialogues must
    // first prove to have enough choices and enough frames with the speaker out of shot.
    EXPECT_GT(choices, 200);
    EXPECT_GT(outOfShot, 100);
    const qorvtest::ProcessResult checked = RunChecker(traces, 4);
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
    EXPECT_EQ(checked.out, "");
}

TEST(DirectorTraceChecker, FindsEachBrokenRule) {
    // Shared beginning of the traces: the start, then A taken as first speaker. Each row adds
    // lines that break a single rule, apart from the first row, which keeps them.
    const std::string start =
        "  director T=0.000 S=-,-,-,- shot=- gaze=- looks=- nods=- r=- do=start\n"
        "  director T=0.017 S=A,-,-,- shot=- gaze=- looks=B>A,C>A nods=- "
        "r=- do=speaker\n";
    // B takes over at 2 s in CamB, chosen at once.
    const std::string second =
        "  director T=2.000 S=B,A,-,- shot=202:CamB gaze=A looks=A>B,C>B,B>A "
        "nods=- r=10,5 do=speaker,shot\n";
    // The times in the rows carry the faults: a shot from 2.0 to 5.5 s lasts 3.5 s and is under
    // the 5 s minimum, one still held at 23.0 s is 21 s old and above 20, and C out of shot from
    // 3.0 to 6.5 s exceeds the 3 s limit.
    const struct {
        const char *label;
        std::string trace;
        const char *error; //!< null: the trace keeps the rules
    } cases[] = {
        {"kept rules",
         start + second +
             "  director T=9.000 S=B,A,-,- shot=201:CamAB gaze=A looks=- nods=- "
             "r=3 do=shot\n",
         nullptr},
        {"camera name",
         start + "  director T=2.000 S=B,A,-,- shot=202:CamA gaze=A looks=- nods=- "
                 "r=10,5 do=speaker,shot\n",
         "camera CamA for shot 202"},
        {"shot before the second speaker",
         start + "  director T=6.000 S=A,-,-,- shot=101:CamA "
                 "gaze=- looks=- nods=- r=1 do=shot\n",
         "a shot before the second speaker"},
        {"hold too short",
         start + second +
             "  director T=5.500 S=B,A,-,- shot=201:CamAB gaze=A looks=- "
             "nods=- r=3 do=shot\n",
         "shot changed after 3.500 s"},
        {"hold too long",
         start + second +
             "  director T=23.000 S=B,A,-,- shot=202:CamB gaze=A looks=- "
             "nods=A r=- do=-\n",
         "shot 202 held since 2.000"},
        {"out of shot too long",
         start + "  director T=2.000 S=B,A,-,- shot=101:CamA gaze=A "
                 "looks=- nods=- r=10,5 do=speaker,shot\n"
                 "  director T=3.000 S=C,B,A,- shot=101:CamA gaze=B "
                 "looks=- nods=- r=90 do=speaker\n"
                 "  director T=6.500 S=C,B,A,- shot=101:CamA gaze=B "
                 "looks=- nods=- r=40 do=-\n",
         "speaker C out of shot 101 since 3.000"},
        {"out-of-shot choice not holding the speaker",
         start +
             "  director T=2.000 S=B,A,-,- shot=101:CamA gaze=A looks=- nods=- r=10,5 "
             "do=speaker,shot\n"
             "  director T=3.000 S=C,B,A,- shot=101:CamA gaze=B looks=- nods=- r=90 do=speaker\n"
             "  director T=6.000 S=C,B,A,- shot=202:CamB gaze=B looks=- nods=- r=40 do=shot\n",
         "new shot 202 does not hold the speaker"},
        {"two other listeners nod",
         start + second +
             "  director T=4.000 S=B,A,-,- shot=202:CamB gaze=A "
             "looks=- nods=A,C,D r=1,2 do=-\n",
         "2 other listeners nod together"},
        {"the speaker nods",
         start + second +
             "  director T=4.000 S=B,A,-,- shot=202:CamB gaze=A looks=- "
             "nods=B r=1 do=-\n",
         "the speaker nods"},
    };
    qorvtest::TempDir folder;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const qorvtest::ProcessResult checked = RunChecker({folder.write("case.trace", c.trace)});
        if (c.error == nullptr) {
            EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
        } else {
            // Exit code 1 means that a rule was broken. The text is compared as well, so a row
            // cannot pass because of some other error than the one it was written for.
            EXPECT_EQ(checked.exitCode, 1) << checked.err;
            EXPECT_NE(checked.out.find(c.error), std::string::npos) << checked.out;
        }
    }
}

TEST(DirectorTraceChecker, ReplaysEachLinesDrawsByTheRules) {
    // Two characters. A speaks first; B takes over at 2 s: A's turn (1.983 s) is short, so
    // sum(B) 0 < sum(A) 1, and r=10 < 80 chooses at once, r=5 < 80 the single shot of B.
    const std::string opening =
        "  director T=0.000 S=-,-,-,- shot=- gaze=- looks=- nods=- r=- do=start\n"
        "  director T=0.017 S=A,-,-,- shot=- gaze=- looks=B>A nods=- r=- do=speaker\n"
        "  director T=2.000 S=B,A,-,- shot=202:CamB gaze=A looks=A>B,B>A nods=- "
        "r=10,5 do=speaker,shot\n";
    // The gazed A at 3.5 s after its last nod: chance 7.14 > 3.
    const std::string nod =
        "  director T=5.500 S=B,A,-,- shot=202:CamB gaze=A looks=- nods=A r=3 do=-\n";
    // The chance grows evenly over a window: (3.5 - 3) / (10 - 3) gives the 7.14 for the nod and
    // (5.5 - 5) / (20 - 5) the 3.33 for the shot. So r=9 forbids the nod and r=4 the switch, and a
    // forbidden switch makes no second draw. At 4.0 s nod and shot are both 2 s old, so no draw is
    // due at all.
    const struct {
        const char *label;
        std::string trace;
        const char *error; //!< null: every line follows from its r values
    } cases[] = {
        // At 7.5 s the shot is 5.5 s old: chance trunc(3.33) = 3 > r=1 switches; B is in it and
        // sum(B) < sum(A), so r=50 < 80 takes CamB again. A's last nod is 2 s old: no draw.
        {"kept rules",
         opening + nod +
             "  director T=7.500 S=B,A,-,- shot=202:CamB gaze=A looks=- nods=- r=1,50 do=shot\n",
         nullptr},
        {"a band of the choice at the speaker change",
         "  director T=0.000 S=-,-,-,- shot=- gaze=- looks=- nods=- r=- do=start\n"
         "  director T=0.017 S=A,-,-,- shot=- gaze=- looks=B>A nods=- r=- do=speaker\n"
         "  director T=2.000 S=B,A,-,- shot=202:CamB gaze=A looks=A>B,B>A nods=- "
         "r=10,85 do=speaker,shot\n",
         "the r values give nods=- gaze=A shot=201 (chosen) from 2 r"},
        {"a nod its r forbids",
         opening + "  director T=5.500 S=B,A,-,- shot=202:CamB gaze=A looks=- nods=A r=9 do=-\n",
         "the r values give nods=- gaze=A shot=202 from 1 r"},
        {"a draw no rule makes",
         opening + "  director T=4.000 S=B,A,-,- shot=202:CamB gaze=A looks=- nods=- r=7 do=-\n",
         "the r values give nods=- gaze=A shot=202 from 0 r"},
        {"a hold without its draw",
         opening + nod + "  director T=7.500 S=B,A,-,- shot=202:CamB gaze=A looks=- nods=- r=- do=-\n",
         "more r values than the line prints"},
        {"a switch above its chance",
         opening + nod +
             "  director T=7.500 S=B,A,-,- shot=202:CamB gaze=A looks=- nods=- r=4,50 do=shot\n",
         "the r values give nods=- gaze=A shot=202 from 1 r"},
    };
    qorvtest::TempDir folder;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string trace = folder.write("case.trace", c.trace);
        // Without the replay only the other rules are checked, which these lines keep.
        EXPECT_EQ(RunChecker({trace}).exitCode, 0);
        const qorvtest::ProcessResult checked = RunChecker({trace}, 2);
        if (c.error == nullptr) {
            EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
        } else {
            EXPECT_EQ(checked.exitCode, 1) << checked.err;
            EXPECT_NE(checked.out.find(c.error), std::string::npos) << checked.out;
        }
    }
    // A count of 1 is below the two characters a director needs. The checker answers with 2, which
    // keeps a wrong call apart from the 1 of a broken rule.
    const qorvtest::ProcessResult badCount =
        qorvtest::RunProcess(kPython, {QORV_DIRECTOR_CHECKER, "--draws", "1", "x.trace"});
    EXPECT_EQ(badCount.exitCode, 2);
}

} // namespace
