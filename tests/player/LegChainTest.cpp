// The legs hold one action at a time: a line that takes them ends what held them, brings them
// to rest where they are and then does its whole own action, and its wait lasts until that
// action is done. Seeded chains of walks, steps, jumps, sits, tumbles and turns, waited for or
// not, are held to where each line put the character, to the time each wait takes, and to a
// stage at rest after the last line. Cameras stop where they are, tracking included, and a
// uniform move lasts its seconds. Scripts run through a player on the null driver, the clock at
// 16 ms a frame; one player and one loaded character serve every case of a test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "BinDir.h"
#include "FakeClock.h"
#include "PlayerLogSupport.h"
#include "QorvPlayer.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "character/Character.h"
#include "scene/Camera.h"

namespace {

using qorv::QorvPlayer;

const int kFrameMs = 16;
const int kSlackFrames = 2000 / kFrameMs; // the 2 s beyond an action's own length
const float kPlaceMost = 0.05f;           // metres off the point a leg action may end
const float kAngleMost = 2.0f;            // degrees off the heading or tilt

std::string Sample(const std::string &path) {
    return qorvtest::BinDir() + "/Datafiles/samples/" + path;
}

//! The signed difference a - b folded into (-180, 180].
float AngleGap(float a, float b) {
    float d = std::fmod(a - b, 360.0f);
    if (d > 180.0f)
        d -= 360.0f;
    else if (d <= -180.0f)
        d += 360.0f;
    return d;
}

//! Where a character stands, and how.
struct Place {
    float x = 0, y = 0, z = 0, rx = 0, ry = 0, rz = 0;
};

class LegChain : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.Enter("english"));
        player_.reset(qorv::createQorvplayer(320, 240, false));
        ASSERT_NE(player_, nullptr);
        // Loaded once: every case below places A anew.
        const std::string setup =
            "character:openmodel(model=m, filename=" + Sample("characters/sep30/char.bm") +
            ")\n"
            "character:casting(name=A, model=m)\n"
            "character:casting(name=B, model=m)\n"
            "character:position(name=B, x=1.5, z=1.5)\n"
            "camera:position(name=c1, x=0, y=1, z=-3)\n"
            "camera:switch(name=c1)\n";
        ASSERT_TRUE(Play(setup, false));
        ASSERT_GE(RunToEnd(2000), 0);
        ASSERT_NE(A(), nullptr);
    }
    void TearDown() override { player_.reset(); }

    //! Plays a script on the loaded stage (or a new one with `keep` false).
    bool Play(const std::string &body, bool keep = true) {
        logFrom_ = folder_.LogLines().size();
        std::wstring text = L"//! QORV Version 3.0\n" + std::wstring(body.begin(), body.end());
        return keep ? player_->playScriptNoReset(&text[0], nullptr, false)
                    : player_->playScript(&text[0], nullptr, false);
    }
    void Frame() {
        qorvtest::FakeClock::Advance(kFrameMs);
        player_->Draw();
    }
    //! Frames until the line counter (the last line passed) passes `line`; -1 past `limit`.
    int FramesPast(int line, int limit) {
        for (int frame = 1; frame <= limit; ++frame) {
            Frame();
            if (player_->getLinenumber() > line)
                return frame;
        }
        return -1;
    }
    //! Frames until the script has ended; -1 past `limit`.
    int RunToEnd(int limit) {
        for (int frame = 1; frame <= limit; ++frame) {
            Frame();
            if (!player_->getStatusPlay())
                return frame;
        }
        return -1;
    }
    qorv::Character *A() { return player_->getCharacterByname("A"); }
    Place Where(const char *name = "A") {
        Place p;
        float scale = 0;
        player_->getCharacterByname(name)->getPosition(p.x, p.y, p.z, p.rx, p.ry, p.rz, scale);
        return p;
    }
    //! The WARNING and ERROR lines this play wrote.
    std::vector<std::string> Told() {
        const std::vector<std::string> lines = folder_.LogLines();
        std::vector<std::string> told;
        for (std::size_t i = logFrom_; i < lines.size(); ++i) {
            if (lines[i].find("WARNING") != std::string::npos ||
                lines[i].find("ERROR") != std::string::npos)
                told.push_back(lines[i]);
        }
        return told;
    }

    qorvtest::FakeClock clock_{1000};
    playertest::NoDisplay noDisplay_;
    playertest::FixtureFolder folder_;
    std::unique_ptr<QorvPlayer> player_;
    std::size_t logFrom_ = 0;
};

//! The first line of every case: A back on the stage's middle, facing the camera, upright.
const char *const kHome = "character:position(name=A, x=0.0, y=0.0, z=0.0, rx=0.0, ry=0.0, "
                          "rz=0.0)";

// ---- One line of a chain, and what it promises ----

enum LegKind { kWalk, kStep, kJump, kSit, kTumble, kTurn, kKinds };
const char *const kWords[kKinds] = {"walk", "step", "jump", "sit", "tumble", "turn"};

struct LegLine {
    LegKind kind;
    float x = 0, z = 0, d = 0, rx = 0;
    bool waited = false;   //!< wait=yes on the line
    bool waitLine = false; //!< its wait_ line follows (after a pause, maybe)
    float pause = 0.0f;    //!< a wait(time=…) after it, 0 none
    std::string Text() const {
        char text[200];
        const char *wait = waited ? "" : ", wait=no";
        switch (kind) {
        case kWalk:
        case kStep:
            std::snprintf(text, sizeof text, "character:%s(name=A, x=%.2f, z=%.2f%s)", kWords[kind],
                          x, z, wait);
            break;
        case kJump:
            std::snprintf(text, sizeof text,
                          "character:jump(name=A, x=%.2f, z=%.2f, d=%.1f, height=0.3%s)", x, z, d,
                          wait);
            break;
        case kSit:
            std::snprintf(text, sizeof text, "character:sit(name=A%s)", wait);
            break;
        case kTumble:
            std::snprintf(text, sizeof text, "character:tumble(name=A, rx=%.1f%s)", rx, wait);
            break;
        default:
            std::snprintf(text, sizeof text, "character:turn(name=A, d=%.1f%s)", d, wait);
            break;
        }
        return text;
    }
    std::string WaitText() const {
        return std::string("character:wait_") + kWords[kind] + "(name=A)";
    }
};

//! A line's own length in frames, alone from rest: the longest of its kind the generator makes
//! (measured once per test by playing it).
struct Lengths {
    int of[kKinds] = {};
};

//! The place a line's action promises, checked when its wait ends uncut.
::testing::AssertionResult EndsWhereItsLinePutIt(const LegLine &line, const Place &at,
                                                 const Place &home) {
    const auto fail = [&](const char *what, float got, float want) {
        return ::testing::AssertionFailure()
               << line.Text() << ": " << what << " " << got << ", the line put " << want << " (at "
               << at.x << ", " << at.z << " ry " << at.ry << " rx " << at.rx << ")";
    };
    switch (line.kind) {
    case kWalk:
    case kStep:
    case kJump:
        if (std::hypot(at.x - line.x, at.z - line.z) > kPlaceMost)
            return ::testing::AssertionFailure()
                   << line.Text() << ": ended at " << at.x << ", " << at.z << ", "
                   << std::hypot(at.x - line.x, at.z - line.z) << " m off its point";
        if (line.kind == kJump && std::fabs(AngleGap(at.ry, line.d)) > kAngleMost)
            return fail("heading", at.ry, line.d);
        if (std::fabs(at.y - home.y) > 0.01f)
            return fail("height", at.y, home.y);
        if (std::fabs(at.rx - home.rx) > 0.1f)
            return fail("leaning", at.rx, home.rx);
        break;
    case kTumble:
        if (std::fabs(at.rx - line.rx) > kAngleMost)
            return fail("tilt", at.rx, line.rx);
        break;
    case kTurn:
        if (std::fabs(AngleGap(at.ry, line.d)) > kAngleMost)
            return fail("heading", at.ry, line.d);
        break;
    default:
        break;
    }
    return ::testing::AssertionSuccess();
}

TEST_F(LegChain, RandomLegChainsEndEveryWaitWhereTheLinePutTheCharacter) {
    // Each chain starts at home. A waited line must pass within the longest of its own kind
    // plus the longest action it may cut, plus 2 s. An action its wait finds uncut ends where
    // its line put it; a turn travels the short way; 300 frames after the last line nothing has
    // moved.
    const float lying[] = {90.0f, -90.0f, 45.0f};
    // Own lengths, alone from home: the farthest walk, a step, the farthest jump, a sit, a
    // tumble to lying and back, a half turn.
    Lengths most;
    const std::string alone[kKinds] = {
        "character:walk(name=A, x=1.5, z=-1.5)\ncharacter:walk(name=A, x=-1.5, z=1.5)",
        "character:step(name=A, x=0.3, z=0.1)",
        "character:jump(name=A, x=0.6, z=0.6, d=180.0, height=0.3)",
        "character:sit(name=A)",
        "character:tumble(name=A, rx=90.0)\ncharacter:tumble(name=A, rx=0.0)",
        "character:turn(name=A, d=180.0)"};
    for (int kind = 0; kind < kKinds; ++kind) {
        ASSERT_TRUE(Play(std::string(kHome) + "\n" + alone[kind] + "\n"));
        most.of[kind] = RunToEnd(600 * 1000 / kFrameMs);
        ASSERT_GT(most.of[kind], 0) << alone[kind];
    }
    // The walk alone went twice as far as any walk of a chain; a sit is stood up from first
    // (as long again as sitting down).
    most.of[kSit] *= 2;
    int longestAny = 0;
    for (int kind = 0; kind < kKinds; ++kind)
        longestAny = std::max(longestAny, most.of[kind]);

    std::mt19937 random(20261218u);
    const auto unit = [&random]() { return static_cast<float>(random() % 1000) / 1000.0f; };
    const int kChains = 200;
    int longestWait = 0, checkedEnds = 0;
    for (int chain = 0; chain < kChains; ++chain) {
        std::vector<LegLine> lines;
        const int count = 2 + static_cast<int>(random() % 4);
        float x = 0.0f, z = 0.0f; // where the last walk, step or jump puts A
        for (int i = 0; i < count; ++i) {
            LegLine line;
            // A second walk after a walk is made often: it is the case most easily got wrong.
            line.kind = !lines.empty() && lines.back().kind == kWalk && random() % 2 == 0
                            ? kWalk
                            : static_cast<LegKind>(random() % kKinds);
            if (line.kind == kWalk) {
                line.x = -1.5f + 3.0f * unit();
                line.z = -1.5f + 3.0f * unit();
            } else if (line.kind == kStep) {
                line.x = x - 0.3f + 0.6f * unit();
                line.z = z - 0.3f + 0.6f * unit();
            } else if (line.kind == kJump) {
                line.x = x - 0.4f + 0.8f * unit();
                line.z = z - 0.4f + 0.8f * unit();
                line.d = -180.0f + 360.0f * unit();
            }
            line.rx = lying[random() % 3];
            if (line.kind == kTumble && random() % 2 == 0)
                line.rx = 0.0f;
            line.d = line.kind == kTurn ? -180.0f + 360.0f * unit() : line.d;
            line.waited = random() % 2 == 0;
            if (!line.waited && random() % 2 == 0)
                line.pause = 0.1f * static_cast<float>(1 + random() % 9);
            line.waitLine = !line.waited && random() % 3 == 0;
            if (line.kind == kWalk || line.kind == kStep || line.kind == kJump) {
                x = line.x;
                z = line.z;
            }
            lines.push_back(line);
        }
        // The last action is waited for, so that the stage comes to rest within the chain.
        if (!lines.back().waited)
            lines.back().waitLine = true;
        // So is every kind the chain started: a turn goes on under a tumble, which takes the
        // legs but not the heading.
        std::vector<bool> used(kKinds, false);
        for (const LegLine &l : lines)
            used[l.kind] = true;

        std::string script = std::string(kHome) + "\n";
        struct Row {
            int line;    // index into lines
            bool isWait; // the line's wait=yes or its wait_ line
            int bound;   // frames the script line may hold
        };
        std::vector<Row> rows;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const LegLine &l = lines[i];
            const int cuts = i == 0 ? 0 : most.of[lines[i - 1].kind];
            const int own = most.of[l.kind] + cuts + kSlackFrames;
            script += l.Text() + "\n";
            rows.push_back({static_cast<int>(i), l.waited, l.waited ? own : 200});
            if (l.pause > 0.0f) {
                char pause[40];
                std::snprintf(pause, sizeof pause, "wait(time=%.1f)", l.pause);
                script += std::string(pause) + "\n";
                rows.push_back({static_cast<int>(i), false, 200 + static_cast<int>(l.pause * 70)});
            }
            if (l.waitLine) {
                script += l.WaitText() + "\n";
                rows.push_back({static_cast<int>(i), true, own});
            }
        }
        for (int kind = 0; kind < kKinds; ++kind) {
            if (used[kind])
                script += std::string("character:wait_") + kWords[kind] + "(name=A)\n";
        }
        SCOPED_TRACE("chain " + std::to_string(chain) + ":\n" + script);
        ASSERT_TRUE(Play(script));
        // The home line.
        ASSERT_GT(FramesPast(1, 200), 0);
        const Place home = Where();
        int scriptLine = 2;
        float travel = 0.0f, turnFrom = 0.0f;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const Row &row = rows[r];
            const LegLine &l = lines[row.line];
            const bool isTurn = l.kind == kTurn && row.isWait;
            // A line's first row starts its turn's travel; its later rows go on adding.
            if (r == 0 || rows[r - 1].line != row.line) {
                travel = 0.0f;
                turnFrom = Where().ry;
            }
            float heading = Where().ry;
            int held = -1;
            // The place as the wait ended: the frame before the counter moved on, since the
            // next line may act in the frame that passes this one.
            Place ended = Where();
            for (int frame = 1; frame <= row.bound + kSlackFrames; ++frame) {
                ended = Where();
                Frame();
                if (player_->getLinenumber() > scriptLine) {
                    held = frame;
                    break;
                }
                const float now = Where().ry;
                travel += std::fabs(now - heading);
                heading = now;
            }
            ASSERT_GE(held, 0) << "line " << r << " held past " << row.bound << " frames";
            ASSERT_LE(held, row.bound) << "line " << r << " held too long";
            if (row.isWait)
                longestWait = std::max(longestWait, held);
            ++scriptLine;
            if (!row.isWait)
                continue;
            // Each wait row follows its own line at once (a pause between): no later line
            // has cut the action it waits for.
            EXPECT_TRUE(EndsWhereItsLinePutIt(l, ended, home));
            ++checkedEnds;
            if (isTurn) {
                // A waited turn from standing: the short way round, and no farther.
                const float shortest = std::fabs(AngleGap(l.d, turnFrom));
                EXPECT_LE(travel, shortest + kAngleMost)
                    << l.Text() << " swung " << travel << " degrees from " << turnFrom;
            }
        }
        // The chain's closing waits.
        ASSERT_GE(RunToEnd(longestAny + kSlackFrames), 0) << "a closing wait held";
        // Nothing moves on after the last line.
        const Place end = Where();
        for (int i = 0; i < 300; ++i)
            Frame();
        const Place later = Where();
        EXPECT_LT(std::hypot(later.x - end.x, later.z - end.z), 0.001f) << "A moved on";
        EXPECT_NEAR(later.y, end.y, 0.001f) << "A moved on";
        EXPECT_NEAR(AngleGap(later.ry, end.ry), 0.0f, 0.1f) << "A turned on";
        EXPECT_NEAR(later.rx, end.rx, 0.1f) << "A tilted on";
        const std::vector<std::string> told = Told();
        EXPECT_TRUE(told.empty()) << told.front();
        if (HasFatalFailure() || testing::Test::HasFailure())
            break;
    }
    std::printf("[ legs ] %d chains, %d ends checked; the longest wait %d frames (%.2f s), the "
                "longest action alone %d frames\n",
                kChains, checkedEnds, longestWait, longestWait * kFrameMs / 1000.0, longestAny);
}

TEST_F(LegChain, AStepOrJumpThatCutsALegsActionDoesItsWholeAction) {
    // The line after a walk, a sit or a jump that is not waited for: the legs come to rest,
    // then the line's own action is done, and its wait lasts until then. The points are the
    // lines' own; a jump lands at its height of the floor, facing its d.
    const struct {
        const char *before;
        LegLine line;
    } cases[] = {
        {"character:walk(name=A, x=0.0, z=2.0, wait=no)\nwait(time=0.8)",
         {kJump, 0.3f, 0.9f, 45.0f}},
        {"character:walk(name=A, x=0.0, z=2.0, wait=no)\nwait(time=0.8)", {kStep, -0.2f, 0.7f}},
        {"character:walk(name=A, step=3, wait=no)", {kJump, 0.2f, 0.2f, -90.0f}},
        {"character:sit(name=A, wait=no)\nwait(time=0.3)", {kStep, 0.2f, 0.1f}},
        {"character:sit(name=A, wait=no)\nwait(time=0.3)", {kJump, -0.3f, 0.3f, 90.0f}},
        {"character:jump(name=A, x=0.5, z=0.5, height=0.3, wait=no)\nwait(time=0.3)",
         {kStep, 0.3f, 0.6f}},
        {"character:jump(name=A, x=0.5, z=0.5, height=0.3, wait=no)\nwait(time=0.3)",
         {kJump, 0.0f, 0.0f, 180.0f}},
        {"character:step(name=A, x=0.3, z=0.0, wait=no)", {kJump, 0.5f, -0.2f, 10.0f}},
        // A second walk: it stops first, then walks the whole way to its own point.
        {"character:walk(name=A, x=0.0, z=2.0, wait=no)\nwait(time=1.0)", {kWalk, 1.2f, -0.5f}},
        {"character:walk(name=A, x=1.5, z=1.5, wait=no)\nwait(time=1.5)", {kWalk, 0.6f, 0.3f}},
    };
    for (const auto &c : cases) {
        LegLine line = c.line;
        line.waited = true;
        const std::string script = std::string(kHome) + "\n" + c.before + "\n" + line.Text() + "\n";
        SCOPED_TRACE(script);
        ASSERT_TRUE(Play(script));
        ASSERT_GT(FramesPast(1, 200), 0);
        const Place home = Where();
        const int lines = 2 + static_cast<int>(std::count(script.begin(), script.end(), '\n'));
        // Up to the cutting line, then its wait: within 8 s (the longest line alone here is a
        // walk of 2 m, under 6 s).
        ASSERT_GT(FramesPast(lines - 3, 600), 0);
        Place ended = Where();
        int held = -1;
        for (int frame = 1; frame <= 8000 / kFrameMs; ++frame) {
            ended = Where();
            Frame();
            if (player_->getLinenumber() > lines - 2) {
                held = frame;
                break;
            }
        }
        ASSERT_GT(held, 0) << "the wait held";
        EXPECT_TRUE(EndsWhereItsLinePutIt(line, ended, home));
        for (int i = 0; i < 300; ++i)
            Frame();
        const Place later = Where();
        EXPECT_LT(std::hypot(later.x - ended.x, later.z - ended.z), 0.001f) << "A moved on";
        EXPECT_NEAR(later.y, ended.y, 0.001f) << "A moved on";
        const std::vector<std::string> told = Told();
        EXPECT_TRUE(told.empty()) << told.front();
    }
}

TEST_F(LegChain, ATumbleTakesTheLegs) {
    // A tumble during a walk ends the walk where it is: the walker lies down, its wait ends at
    // once, and nothing walks on. A second tumble while the character gets up for a walk is
    // the line the legs take: it lies as the tumble says.
    ASSERT_TRUE(Play(std::string(kHome) +
                     "\ncharacter:walk(name=A, x=0.0, z=2.0, wait=no)\nwait(time=0.8)\n"
                     "character:tumble(name=A, rx=90.0)\ncharacter:wait_walk(name=A)\n"));
    ASSERT_GT(FramesPast(3, 400), 0);
    const Place cut = Where();
    ASSERT_GT(FramesPast(4, 600), 0) << "the tumble held";
    EXPECT_GT(FramesPast(5, 3), 0) << "the cut walk's wait held";
    for (int i = 0; i < 300; ++i)
        Frame();
    Place lying = Where();
    EXPECT_NEAR(lying.rx, 90.0f, kAngleMost);
    // The tumble pivots on the feet: the root may swing over them, not walk on.
    EXPECT_LT(std::hypot(lying.x - cut.x, lying.z - cut.z), 1.0f);
    EXPECT_LT(lying.z, 1.9f) << "it walked on to its point";
    for (int i = 0; i < 300; ++i)
        Frame();
    const Place later = Where();
    EXPECT_LT(std::hypot(later.x - lying.x, later.z - lying.z), 0.001f) << "A moved on";

    // Lying, a walk gets it up first; a tumble line during the get-up (the line after the
    // walk's) lays it down again, and the walk it cut does not start.
    ASSERT_TRUE(Play(std::string(kHome) +
                     "\ncharacter:tumble(name=A, rx=-90.0)\n"
                     "character:walk(name=A, x=1.0, z=0.0, wait=no)\n"
                     "character:tumble(name=A, rx=45.0)\ncharacter:wait_walk(name=A)\n"));
    ASSERT_GT(RunToEnd(1500), 0);
    for (int i = 0; i < 300; ++i)
        Frame();
    lying = Where();
    EXPECT_NEAR(lying.rx, 45.0f, kAngleMost) << "the second tumble was lost";
    // A tumble about the left-right axis moves the root in z and y only; the walk went along x.
    EXPECT_NEAR(lying.x, 0.0f, 0.05f) << "the cut walk walked";
    const std::vector<std::string> told = Told();
    EXPECT_TRUE(told.empty()) << told.front();
}

TEST_F(LegChain, ATurnGoesTheShortWayRound) {
    // Facing a direction turns the short way from wherever walks and turns have left the
    // heading: from -135 (a walk to the back left) to 180 is 45 degrees, not 315; after a
    // relative turn of 300, facing 0 is 60 degrees on.
    const struct {
        const char *before;
        float d, most;
    } cases[] = {
        {"character:walk(name=A, x=-2.0, z=-2.0)", 180.0f, 45.0f},
        {"character:turn(name=A, d=300.0, mode=relative)", 0.0f, 60.0f},
        {"character:turn(name=A, d=-170.0)", 170.0f, 20.0f},
    };
    for (const auto &c : cases) {
        char turn[80];
        std::snprintf(turn, sizeof turn, "character:turn(name=A, d=%.1f)", c.d);
        const std::string script = std::string(kHome) + "\n" + c.before + "\n" + turn + "\n";
        SCOPED_TRACE(script);
        ASSERT_TRUE(Play(script));
        ASSERT_GT(FramesPast(2, 1000), 0);
        float heading = Where().ry, travel = 0.0f;
        for (int frame = 0; frame < 600 && player_->getLinenumber() <= 3; ++frame) {
            Frame();
            travel += std::fabs(Where().ry - heading);
            heading = Where().ry;
        }
        ASSERT_GT(player_->getLinenumber(), 3) << "the turn held";
        EXPECT_LE(travel, c.most + 1.0f);
        EXPECT_NEAR(AngleGap(heading, c.d), 0.0f, kAngleMost);
    }
}

TEST_F(LegChain, TheGuidesStepExamplesReachTheirPoints) {
    // commands.md: B, standing at x 0.8, steps 0.3 m along x, onto x 0.5; and the scene with
    // characters, where B (skin30) stands at x -0.8 turned 60 degrees and steps onto x -0.3.
    // Each sample model, each way round.
    const struct {
        float fromX, ry, toX;
    } steps[] = {
        {0.8f, 0.0f, 0.5f}, {-0.8f, 60.0f, -0.3f}, {0.8f, -60.0f, 0.3f}, {0.0f, 90.0f, 0.0f}};
    for (const char *model : {"sep30", "skin30", "sep12"}) {
        for (const auto &step : steps) {
            char lines[300];
            std::snprintf(lines, sizeof lines,
                          "character:position(name=B, x=%.1f, z=0.0, ry=%.1f)\n"
                          "character:step(name=B, x=%.1f, z=%.1f)\n",
                          step.fromX, step.ry, step.toX, step.fromX == step.toX ? 0.3 : 0.0);
            SCOPED_TRACE(std::string(model) + "\n" + lines);
            const std::string file = Sample(std::string("characters/") + model + "/char.bm");
            ASSERT_TRUE(Play(std::string("character:openmodel(model=") + model + ", filename=" +
                             file + ")\ncharacter:casting(name=B, model=" + model + ")\n" + lines));
            ASSERT_GT(RunToEnd(1000), 0);
            const Place b = Where("B");
            EXPECT_NEAR(b.x, step.toX, 0.005f);
            EXPECT_NEAR(b.z, step.fromX == step.toX ? 0.3f : 0.0f, 0.005f);
            EXPECT_NEAR(b.ry, step.ry, 0.01f) << "a step does not turn";
            for (int i = 0; i < 300; ++i)
                Frame();
            EXPECT_NEAR(Where("B").x, b.x, 0.001f) << "B moved on";
        }
    }
}

TEST_F(LegChain, AJumpInAFilTextLandsBeforeTheNextLine) {
    // A FIL text through the shipped converter: A walks without blocking, then jumps; B bows
    // after the jump's line. The jump is waited for: A is on the floor, where its walk stopped,
    // for the whole of B's bow.
    qorvtest::TempDir dir;
    const std::string in = dir.write("jump.fil", "A: (walk 3 steps, no blocking)\n"
                                                 "A: (jump)\n"
                                                 "B: (bow)\n"
                                                 "A: Landed.\n");
    const std::string out = dir.file("jump.qorv3");
    const std::string plugins = qorvtest::BinDir() + "/plugins/filter/Plover";
    const qorvtest::ProcessResult run =
        qorvtest::RunProcess(qorvtest::BinDir() + "/plover-convert",
                             {"--plugin", plugins + "/libPlover.so", "--fil",
                              plugins + "/defaultFil.fil", "--in", in, "--out", out});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::ifstream file(out, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    std::string script = bytes.str();
    // The shipped description names the sample content by its folder beside the program.
    const std::string samples = "filename=\"samples/";
    for (std::size_t at = script.find(samples); at != std::string::npos;
         at = script.find(samples, at + 1))
        script.replace(at, samples.size(),
                       "filename=\"" + qorvtest::BinDir() + "/Datafiles/samples/");
    // The lines as the player counts them: the marks the converter leaves between the lines
    // (comment lines) are dropped, the version line is line 1.
    std::string played;
    int jumpLine = 0, bowLine = 0, line = 1;
    std::istringstream lines(script);
    std::string text;
    while (std::getline(lines, text)) {
        if (text.rfind("//", 0) == 0)
            continue;
        ++line;
        if (text.find("character: jump( name=A") != std::string::npos)
            jumpLine = line;
        if (text.find("character: bow( name=B") != std::string::npos)
            bowLine = line;
        played += text + "\n";
    }
    ASSERT_GT(jumpLine, 0) << script;
    ASSERT_EQ(bowLine, jumpLine + 1) << script;
    SCOPED_TRACE(played);
    ASSERT_TRUE(Play(played, false));
    // The counter is the last line passed: the walk's line, then the jump's once it ended.
    int frames = 0;
    while (player_->getLinenumber() < jumpLine - 1 && frames++ < 3000)
        Frame();
    ASSERT_LE(frames, 3000) << "the script did not reach the jump: at line "
                            << player_->getLinenumber();
    Place before = Where();
    const Place walking = before;
    // The jump's wait: A leaves the floor and comes back down.
    float highest = before.y;
    frames = 0;
    while (player_->getLinenumber() < jumpLine && frames++ < 1000) {
        before = Where();
        Frame();
        highest = std::max(highest, Where().y);
    }
    ASSERT_LE(frames, 1000) << "the jump held";
    EXPECT_GT(highest, walking.y + 0.3f) << "A did not jump within its line";
    const Place landed = before;
    // The bow: A stays on the floor, where it landed.
    frames = 0;
    while (player_->getLinenumber() < bowLine && frames++ < 1000) {
        Frame();
        const Place a = Where();
        ASSERT_NEAR(a.y, landed.y, 0.01f) << "A is in the air during B's bow";
        ASSERT_LT(std::hypot(a.x - landed.x, a.z - landed.z), 0.001f) << "A moved during the bow";
    }
    ASSERT_LE(frames, 1000) << "the bow held";
}

//! A camera's whole pose.
struct CameraPose {
    float x = 0, y = 0, z = 0, rx = 0, ry = 0, rz = 0, angle = 0;
    bool operator==(const CameraPose &o) const {
        return x == o.x && y == o.y && z == o.z && rx == o.rx && ry == o.ry && rz == o.rz &&
               angle == o.angle;
    }
};

std::ostream &operator<<(std::ostream &out, const CameraPose &p) {
    return out << "(" << p.x << ", " << p.y << ", " << p.z << "; " << p.rx << ", " << p.ry << ", "
               << p.rz << "; " << p.angle << ")";
}

class CameraStop : public LegChain {
protected:
    CameraPose Camera() {
        CameraPose p;
        player_->getCameraByname("c1")->getPosition(p.x, p.y, p.z, p.rx, p.ry, p.rz, p.angle);
        return p;
    }
};

TEST_F(CameraStop, AStopEndsAFramingsTrackingWhereTheCameraIs) {
    // The framing has come to rest on A, tracking; A walks off, and the camera stops: it stays
    // as it is while A walks on, from the main script and from an interrupt alike.
    const char *const framings[] = {"camera:closeup(name=c1, target=A, track=on)",
                                    "camera:twoshot(name=c1, target1=A, target2=B, track=on)"};
    for (const char *framing : framings) {
        for (bool interrupt : {false, true}) {
            const std::string script =
                std::string(kHome) + "\n" + "camera:position(name=c1, x=0, y=1, z=-3)\n" + framing +
                "\ncharacter:walk(name=A, x=2.5, z=1.0, wait=no)\n" + "wait(time=1.0)\n" +
                (interrupt ? "wait(time=6.0)\n" : "camera:stop(name=c1)\n") +
                "character:wait_walk(name=A)\n";
            SCOPED_TRACE(script);
            ASSERT_TRUE(Play(script));
            // Through the framing, then a second of the walk.
            ASSERT_GT(FramesPast(3, 3000), 0) << "the framing held";
            ASSERT_GT(FramesPast(5, 200), 0);
            if (interrupt) {
                const std::wstring text = L"//! QORV Version 3.0\ncamera:stop(name=c1)\n";
                ASSERT_TRUE(player_->interruptScriptThenReturn(text.c_str(), nullptr, false));
                for (int i = 0; i < 10; ++i)
                    Frame();
            } else {
                ASSERT_GT(FramesPast(6, 10), 0);
            }
            const CameraPose stopped = Camera();
            const Place from = Where();
            for (int i = 0; i < 120; ++i)
                Frame();
            ASSERT_GT(std::hypot(Where().x - from.x, Where().z - from.z), 0.3f)
                << "A did not walk on: the case shows nothing";
            EXPECT_EQ(Camera(), stopped) << "the camera moved on after its stop";
            ASSERT_GT(RunToEnd(1500), 0);
            const std::vector<std::string> told = Told();
            EXPECT_TRUE(told.empty()) << told.front();
        }
    }
}

TEST_F(CameraStop, AUniformMoveLastsItsSpeedInSeconds) {
    // type=uniform moves at an even pace over `speed` seconds, whatever the angle of view: a
    // line without vangle (which moves the view angle to its default) lasts as long as one with
    // it. At 16 ms a frame, 2 s is 125 frames, 5 s 312.5, 50 s 3125.
    const struct {
        const char *line;
        int frames;
    } cases[] = {
        {"camera:move(name=c1, x=2.0, y=1.0, z=-3.0, speed=2, type=uniform)", 125},
        {"camera:move(name=c1, x=2.0, y=1.0, z=-3.0, vangle=50.0, speed=2, type=uniform)", 125},
        {"camera:move(name=c1, x=-1.0, y=2.0, z=-4.0, ry=30.0, speed=5, type=uniform)", 313},
        {"camera:move(name=c1, x=2.0, speed=50, type=uniform)", 3125},
    };
    for (const auto &c : cases) {
        for (const char *angle : {"", ", vangle=20.0", ", vangle=80.0", ", vangle=5.0"}) {
            const std::string script = std::string("camera:position(name=c1, x=0, y=1, z=-3") +
                                       angle + ")\n" + c.line + "\n";
            SCOPED_TRACE(script);
            ASSERT_TRUE(Play(script));
            ASSERT_GT(FramesPast(1, 100), 0);
            const int held = FramesPast(2, 4 * c.frames);
            ASSERT_GT(held, 0) << "the move held past four times its length";
            // Within a frame or two, or 1 % of a long move (the clock's rate is taken per frame).
            EXPECT_NEAR(held, c.frames, std::max(3, c.frames / 100));
            const CameraPose end = Camera();
            for (int i = 0; i < 300; ++i)
                Frame();
            EXPECT_EQ(Camera(), end) << "the camera moved on";
        }
    }
    const std::vector<std::string> told = Told();
    EXPECT_TRUE(told.empty()) << told.front();
}

} // namespace
