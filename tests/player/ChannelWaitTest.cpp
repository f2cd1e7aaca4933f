// Waits against every line that touches what they wait for. The vocabulary comes from the
// parser's own command templates: each command with a `wait_…` of the same object is a lasting
// action, and it is cut by every other command of its object (and by a skipscript region, an
// interrupt and playfromhere()), each case followed by the wait for the first action. Every
// wait ends within the uncut actions' lengths plus 2 s of show time, nothing moves on after the
// last line, and the script logs no WARNING or ERROR but what the guides say is told: a paused
// play's wait, and a speech cut by a speech. Interrupts asked while the main script waits for
// each kind of action run at once. Seeded generators of action chains and of triples with an
// interrupt, for two characters, hold to the same oracle. Scripts run through a player on the
// null driver, the clock at 16 ms a frame; characters speak on the fake voice, on that clock.
// The cases of a suite share one player, which keeps the sample character's model and motion
// as read once; each case starts from a reset of everything else.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BinDir.h"
#include "FakeClock.h"
#include "FakeVoice.h"
#include "MovieFixtures.h"
#include "PlayerLogSupport.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "character/Character.h"
#include "character/MotionCapture.h"
#include "scene/Camera.h"
#include "scene/Drawing.h"
#include "scene/Prop.h"
#include "script/CommandTemplates.h"

namespace {

using qorv::QorvPlayer;

const int kFrameMs = 16;
const int kSlackFrames = 2000 / kFrameMs; // the 2 s beyond the actions' own lengths
//! The fake voice's speech: 40 ms of show time a character of text, a talk file 2 s.
const unsigned kVoiceMsPerCharacter = 40;

//! One command of the vocabulary: its object word, its command word and its parameter keys.
struct Command {
    std::string object, word;
    std::vector<std::string> keys;
    bool Has(const std::string &key) const {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    }
};

//! The parser's templates, read as text: "object:word(key=default,…)".
std::vector<Command> Vocabulary() {
    std::vector<Command> commands;
    for (int i = 0; qorv::g_commandTemplatesC[i] != nullptr; ++i) {
        const std::string text = qorv::g_commandTemplatesC[i];
        const std::size_t colon = text.find(':');
        const std::size_t open = text.find('(');
        Command c;
        c.object = colon == std::string::npos || colon > open ? "direct" : text.substr(0, colon);
        c.word = text.substr(c.object == "direct" ? 0 : colon + 1,
                             open - (c.object == "direct" ? 0 : colon + 1));
        std::stringstream items(text.substr(open + 1, text.size() - open - 2));
        std::string item;
        while (std::getline(items, item, ','))
            c.keys.push_back(item.substr(0, item.find('=')));
        commands.push_back(c);
    }
    return commands;
}

std::string Sample(const std::string &path) {
    return qorvtest::BinDir() + "/Datafiles/samples/" + path;
}

//! What each object kind is set up with, and the name its lines give.
struct Kind {
    const char *object;
    const char *name;
};
const Kind kKinds[] = {
    {"character", "A"},
    {"prop", "p"},
    {"drawing", "board"},
    {"camera", "c1"},
};

//! The stage's lines that read the sample character's model and motion files; the player
//! keeps what they read from one case to the next (see ChannelWait::Play).
std::string ModelLine() {
    return "character:openmodel(model=m, filename=" + Sample("characters/sep30/char.bm") + ")";
}
std::string MotionLine() {
    return "character:openmocap(motion=wave, filename=" + Sample("motions/wave.bvh") + ")";
}

//! The stage every case starts from. `filesKept`: the model and the motion are in the player
//! already, and a line that does nothing stands in for each line that reads them, so that every
//! line keeps its number and the line counter its count.
std::string StageSetup(bool filesKept = false) {
    const std::string stand = "captionout()";
    return (filesKept ? stand : ModelLine()) +
           "\n"
           "character:casting(name=A, model=m)\n"
           "character:casting(name=B, model=m)\n"
           "character:position(name=B, x=1.5, z=1.5)\n"
           "character:definepose(name=A, pose=armup, joint=RightUpperArm, rz=-150.0)\n"
           "character:definepose(name=A, pose=nod2, joint=Head, rx=20.0)\n"
           "character:definepose(name=A, pose=chest, joint=Chest, ry=20.0)\n"
           "character:definesequencepose(name=A, sequencepose=seq, pose=armup)\n"
           "character:definesequencepose(name=A, sequencepose=seq, pose=nod2)\n" +
           (filesKept ? stand : MotionLine()) +
           "\n"
           "character:openparts(part=hat, filename=" +
           Sample("characters/skin30/hat.obj") +
           ")\n"
           "prop:openmodel(name=p, filename=" +
           Sample("props/crate.obj") +
           ")\n"
           "prop:position(name=p, x=0.5, y=0.0, z=-1.0)\n"
           "drawing:openbase(name=board, x=10, y=10, width=100, height=50)\n"
           "camera:position(name=c1, x=0, y=1, z=-3)\n"
           "sound:open(name=s, filename=" +
           Sample("sounds/chime.wav") + ")\n";
}

//! The values a line of each command is written with (besides its name and wait): for a
//! lasting action a motion that takes time, for the others a correct line. A command of the
//! vocabulary missing here fails the test: a new one needs its row.
const std::map<std::string, std::string> kValues = {
    // character
    {"character:openmodel", "model=m2, filename=" + Sample("characters/sep30/char.bm")},
    {"character:casting", "model=m"},
    {"character:visible", "switch=on"},
    {"character:position", "x=0.8, z=0.2, ry=-60.0"},
    {"character:gesture", "switch=on"},
    {"character:walk", "x=-0.6, z=1.4"},
    {"character:step", "x=0.2, z=0.1"},
    {"character:stop", ""},
    {"character:sit", ""},
    {"character:stand", ""},
    {"character:jump", "x=0.4, z=0.4"},
    {"character:turn", "d=170.0, speed=0.3"},
    {"character:bow", ""},
    {"character:tumble", "rx=90.0"},
    {"character:byebye", "hand=both"},
    {"character:look", "target=B"},
    {"character:gaze", "ry=60.0"},
    {"character:openmouth", "degree=1.0"},
    {"character:shake", "switch=on"},
    {"character:swing", "switch=on"},
    {"character:pose", "pose=armup"},
    {"character:definepose", "pose=other, joint=LeftUpperArm, rz=30.0"},
    {"character:sequencepose", "sequencepose=seq"},
    {"character:definesequencepose", "sequencepose=seq2, pose=armup"},
    {"character:action", "action=nod"},
    {"character:openmocap", "motion=wave2, filename=" + Sample("motions/wave.bvh")},
    {"character:mocap", "motion=wave"},
    {"character:expression", "type=happy"},
    {"character:blink", "switch=on"},
    {"character:autogesture", "switch=on"},
    {"character:openparts", "part=hat2, filename=" + Sample("characters/skin30/hat.obj")},
    {"character:changeparts", "joint=Head, part=hat"},
    {"character:resetparts", ""},
    {"character:move", "x=0.3, y=0.0, z=0.3, speed=1.0"},
    {"character:talk", "text=\"Good evening to you all\""},
    {"character:talkfile", "filename=" + Sample("sounds/chime.wav")},
    {"character:setvoice", "voicetype=man_en"},
    // prop
    {"prop:openmodel", "filename=" + Sample("props/crate.obj")},
    {"prop:visible", "switch=on"},
    {"prop:position", "x=0.2, y=0.0, z=-0.5"},
    {"prop:move", "x=1.5, y=0.0, z=-1.0, tspeed=0.5"},
    {"prop:throw", "vx=0.0, vy=1.0, vz=0.0, v0=2.0"},
    {"prop:attach", "target=A, joint=RightHand"},
    // drawing
    {"drawing:openbase", "x=20, y=30, width=100, height=50"},
    {"drawing:settext", "text=hello, y=40"},
    {"drawing:display", "switch=on"},
    {"drawing:position", "y=40"},
    {"drawing:move", "x=200, y=10, speed=5"},
    {"drawing:stop", ""},
    // camera
    {"camera:switch", ""},
    {"camera:position", "x=0.5, y=1.2, z=-3.0"},
    {"camera:move", "x=2.0, speed=5s, type=uniform"},
    {"camera:closeup", "target=A"},
    {"camera:twoshot", "target1=A, target2=B"},
    {"camera:catch", "target=A"},
    {"camera:stop", ""},
    {"camera:autoswitching", "switch=off"},
};

//! Commands left out, and said: content the sample set does not have (an image, a movie).
//! Speech is in, on the fake voice, which speaks on the show's clock.
const std::set<std::string> kLeftOut = {
    "prop:openimageplate", "prop:openmovieplate", "drawing:setimage",
    // A drawing plate's texture needs a renderer; the null driver has none.
    "prop:opendrawingplate"};

//! Whether a command speaks: one that speaks while the character still speaks cuts that speech
//! off, and the guide says the log tells it.
bool Speaks(const std::string &id) {
    return id == "character:talk" || id == "character:talkfile";
}
//! Words of the cut speech's message (18.57).
const char *const kSpeechCutWords = "is still speaking";

struct Line {
    std::string text;
    std::string wait; //!< the wait line for it when it is a lasting action, else empty
};

//! The line of `command` on `name`, not waited for.
Line LineOf(const Command &command, const std::string &name, const std::set<std::string> &lasting) {
    const std::string id = command.object + ":" + command.word;
    std::string values;
    const auto found = kValues.find(id);
    if (found != kValues.end())
        values = found->second;
    std::string text = id + "(";
    std::string sep;
    if (command.Has("name")) {
        text += "name=" + name;
        sep = ", ";
    }
    if (!values.empty()) {
        text += sep + values;
        sep = ", ";
    }
    if (command.Has("wait"))
        text += sep + "wait=no";
    text += ")";
    Line line{text, ""};
    if (lasting.count(id) != 0)
        line.wait = command.object + ":wait_" + command.word + "(name=" + name + ")";
    return line;
}

//! The lasting actions of the vocabulary: every command that has a wait_ of its own object.
std::set<std::string> Lasting(const std::vector<Command> &vocabulary) {
    std::set<std::string> ids;
    for (const Command &c : vocabulary) {
        if (c.word.compare(0, 5, "wait_") != 0)
            continue;
        const std::string action = c.word.substr(5);
        for (const Command &d : vocabulary) {
            if (d.object == c.object && d.word == action && d.Has("name"))
                ids.insert(c.object + ":" + action);
        }
    }
    return ids;
}

//! What the cases of one suite process share: a player on the null driver, made once, with
//! the clock, the display and the folder (its configuration and log) it was made in.
struct SharedStage {
    qorvtest::FakeClock clock{1000}; // on from the first case to the last: it never goes back
    playertest::NoDisplay noDisplay;
    playertest::FixtureFolder folder;
    bool entered = folder.Enter("english");
    std::unique_ptr<QorvPlayer> player;
};

class ChannelWait : public ::testing::Test {
protected:
    // Making and deleting a player for every case took about a sixth of the processor time:
    // the cases of a suite play on one player, each from a scene reset (see Play).
    static void SetUpTestSuite() { shared_ = new SharedStage; }
    static void TearDownTestSuite() {
        delete shared_;
        shared_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(shared_->entered);
        // Speech on the show's clock: a talk lasts as long as its text, whatever the machine.
        qorvtest::FakeVoice::InstallForCharacters(kVoiceMsPerCharacter);
    }
    void TearDown() override { qorvtest::FakeVoice::InstallForCharacters(0); }

    //! Whether the last case left the player at rest, as a fresh one is after its play:
    //! nothing plays, no interrupt, no pending stop of the characters, no line held for reads.
    bool AtRest() const {
        qorv::QorvPlayerTestAccess access(*player_);
        return !player_->getStatusPlay() && player_->getStatusInterruptPlay() == 0 &&
               access.CharacterRequest() == 0 && access.HoldCounter() == 0 &&
               !access.HoldsALineForReads();
    }
    //! Whether the player holds the stage's model and motion, first of their lists.
    bool FilesKept() const {
        qorv::QorvPlayerTestAccess access(*player_);
        return !access.Models().empty() && access.Models()[0] == player_->getModelByname("m") &&
               !access.MotionCaptures().empty() &&
               std::string(access.MotionCaptures()[0]->GetMotionName()) == "wave";
    }
    //! Starts `body` from a scene reset: every object the last case made or changed goes
    //! before the first line runs, as when a writer starts a new play. The sample character's
    //! model and motion, read from files by the stage of the suite's first case, stay loaded
    //! (reading them for every case took about a sixth of the processor time too): a body on
    //! the stage starts from the stage's other lines. A player the last case left busy (it failed,
    //! or stopped mid-play) is replaced by a fresh one.
    bool Play(const std::string &body) {
        if (player_ != nullptr && !AtRest())
            player_.reset();
        if (player_ == nullptr)
            player_.reset(qorv::createQorvplayer(320, 240, false));
        if (player_ == nullptr)
            return false;
        logFrom_ = folder_.LogLines().size();
        const std::string stage = StageSetup();
        const bool onStage = body.compare(0, stage.size(), stage) == 0;
        if (!onStage || !FilesKept()) {
            // A new play's own reset, which takes the files too.
            std::wstring text = L"//! QORV Version 3.0\n" + std::wstring(body.begin(), body.end());
            return player_->playScript(&text[0], nullptr, false);
        }
        qorv::QorvPlayerTestAccess(*player_).ResetKeepingFiles(1, 1);
        const std::string lines = StageSetup(true) + body.substr(stage.size());
        std::wstring text = L"//! QORV Version 3.0\n" + std::wstring(lines.begin(), lines.end());
        return player_->playScriptNoReset(&text[0], nullptr, false);
    }
    void Frame() {
        qorvtest::FakeClock::Advance(kFrameMs);
        player_->Draw();
    }
    //! Frames until the line counter passes `line`, at most `limit`; -1 when it does not.
    int FramesPast(int line, int limit) {
        for (int frame = 1; frame <= limit; ++frame) {
            Frame();
            if (player_->getLinenumber() > line)
                return frame;
        }
        return -1;
    }
    //! The WARNING and ERROR lines the play wrote below the set-up (whose casting tells that
    //! the sample voice type is not installed here).
    std::vector<std::string> Told() {
        const std::vector<std::string> lines = folder_.LogLines();
        std::vector<std::string> told;
        for (std::size_t i = logFrom_ < lines.size() ? logFrom_ : 0; i < lines.size(); ++i) {
            const std::string &l = lines[i];
            if (l.find("WARNING") == std::string::npos && l.find("ERROR") == std::string::npos)
                continue;
            const std::size_t at = l.find("Script line ");
            if (at != std::string::npos && std::atoi(l.c_str() + at + 12) < firstLine_)
                continue;
            told.push_back(l);
        }
        return told;
    }
    //! Where the objects of every kind are.
    std::string Places() {
        std::string text;
        char part[200];
        for (const char *name : {"A", "B"}) {
            qorv::Character *c = player_->getCharacterByname(name);
            if (c == nullptr)
                continue;
            float x, y, z, rx, ry, rz, scale;
            c->getPosition(x, y, z, rx, ry, rz, scale);
            std::snprintf(part, sizeof part, "%s %.3f %.3f %.3f %.2f %.2f %.2f; ", name, x, y, z,
                          rx, ry, rz);
            text += part;
        }
        if (qorv::Prop *p = player_->getPropByname("p")) {
            float x, y, z;
            p->getPosition(x, y, z);
            std::snprintf(part, sizeof part, "p %.3f %.3f %.3f; ", x, y, z);
            text += part;
        }
        if (qorv::Camera *camera = player_->getCameraByname("c1")) {
            float x, y, z;
            camera->getPosition(x, y, z);
            std::snprintf(part, sizeof part, "c1 %.3f %.3f %.3f; ", x, y, z);
            text += part;
        }
        if (qorv::Drawing *d = player_->getDrawingByname("board")) {
            std::snprintf(part, sizeof part, "board %.1f %.1f", d->GetX().value, d->GetY().value);
            text += part;
        }
        return text;
    }

    //! Plays `lines` after the set-up; each wait line (index in `waits`) must pass within its
    //! bound of frames. Then nothing may move on. Returns the longest hold in frames, -1 on a
    //! failure (reported).
    //! A line that is no wait may hold as long as `others` frames (a skipscript region's end
    //! waits for what runs) and the 2 s.
    //! An `interrupt` (returning) is asked once the line of index `interruptAfter` has passed.
    int Check(const std::vector<std::string> &lines, const std::vector<std::pair<int, int>> &waits,
              const std::string &interrupt = std::string(), int others = 0, bool settles = true,
              std::size_t interruptAfter = 0) {
        const std::string setup = StageSetup();
        const int first = 2 + static_cast<int>(std::count(setup.begin(), setup.end(), '\n'));
        firstLine_ = first;
        std::string body = setup;
        for (const std::string &line : lines)
            body += line + "\n";
        body += "captionout()\ncaptionout()\n";
        if (!Play(body)) {
            ADD_FAILURE() << "the script did not start";
            return -1;
        }
        int longest = 0;
        int done = first - 1; // the last line passed
        // The counter counts every line run, the interrupt's too: once it is asked, a main line
        // has passed only when the counter is ahead of it by all the interrupt's lines (each a
        // statement). Before they have all run the counter stays short of that, so no line
        // passes early.
        int interruptLines = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const int line = first + static_cast<int>(i);
            // A line a frame, and loading.
            int bound = std::max(200 + 4 * (line - done), others + kSlackFrames);
            for (const auto &wait : waits) {
                if (wait.first == static_cast<int>(i))
                    bound = wait.second + kSlackFrames;
            }
            // The counter is the last line passed.
            const int held = FramesPast(line - 1 + interruptLines, bound);
            if (held < 0) {
                std::string log;
                for (const std::string &t : Told())
                    log += t + "\n";
                ADD_FAILURE() << "line " << line << " held past " << bound << " frames (at line "
                              << player_->getLinenumber() << "): " << lines[i] << "\n"
                              << log;
                return -1;
            }
            done = line;
            if (!interrupt.empty() && i == interruptAfter) {
                // Asked while the first action runs: it queues until the main script may stop.
                const std::wstring text =
                    L"//! QORV Version 3.0\n" + std::wstring(interrupt.begin(), interrupt.end());
                if (!player_->interruptScriptThenReturn(text.c_str(), nullptr, false)) {
                    ADD_FAILURE() << "the interrupt was not taken";
                    return -1;
                }
                interruptLines =
                    static_cast<int>(std::count(interrupt.begin(), interrupt.end(), '\n') +
                                     (interrupt.back() != '\n' ? 1 : 0));
            }
            longest = std::max(longest, held);
        }
        if (settles)
            ExpectNothingMovesOn(120, 120);
        return longest;
    }
    //! After `before` frames, nothing moves in the `after` frames that follow. Idle motions
    //! (swing, blink) do not move the root; nothing else may.
    void ExpectNothingMovesOn(int before, int after) {
        for (int i = 0; i < before; ++i)
            Frame();
        const std::string settled = Places();
        for (int i = 0; i < after; ++i)
            Frame();
        EXPECT_EQ(Places(), settled) << "something moved on after the last line";
    }

    //! Every lasting action of `object` cut by every line of it; of the actions, only those
    //! whose place among them leaves `shard` over when divided by `shards`.
    void CutEachLastingActionOf(const std::string &object, int shard = 0, int shards = 1);

    static SharedStage *shared_;
    playertest::FixtureFolder &folder_ = shared_->folder;
    std::unique_ptr<QorvPlayer> &player_ = shared_->player;
    std::size_t logFrom_ = 0;
    int firstLine_ = 0;
};

SharedStage *ChannelWait::shared_ = nullptr;

//! Every lasting action of one object kind against every line of its kind and the contexts.
void ChannelWait::CutEachLastingActionOf(const std::string &object, int shard, int shards) {
    const std::vector<Command> vocabulary = Vocabulary();
    const std::set<std::string> lasting = Lasting(vocabulary);
    ASSERT_GE(lasting.size(), 20u) << "the vocabulary was not read";
    std::map<std::string, int> length; // uncut frames of each lasting action
    int cases = 0, longestHeld = 0;
    std::string longestCase;
    for (const Kind &kind : kKinds) {
        if (kind.object != object)
            continue;
        std::vector<Command> own;
        for (const Command &c : vocabulary) {
            const std::string id = c.object + ":" + c.word;
            if (c.object != kind.object || c.word.compare(0, 5, "wait_") == 0 ||
                kLeftOut.count(id) != 0)
                continue;
            ASSERT_TRUE(kValues.count(id) != 0) << id << " has no line in the table of values";
            own.push_back(c);
        }
        for (const Command &action : own) {
            const std::string id = action.object + ":" + action.word;
            if (lasting.count(id) == 0)
                continue;
            SCOPED_TRACE(id);
            const Line first = LineOf(action, kind.name, lasting);
            // Its own length, uncut: the bound of every case below.
            const int uncut = Check({first.text, first.wait}, {{1, 600 * 1000 / kFrameMs}});
            ASSERT_GE(uncut, 0);
            length[id] = uncut;
            EXPECT_TRUE(Told().empty()) << Told().front();
        }
        int place = 0; // among the lasting actions
        for (const Command &action : own) {
            const std::string id = action.object + ":" + action.word;
            if (lasting.count(id) == 0 || place++ % shards != shard)
                continue;
            const Line first = LineOf(action, kind.name, lasting);
            // Every line of the object, then the contexts that touch every object.
            std::vector<std::pair<std::vector<std::string>, std::string>> cuts;
            for (const Command &cut : own) {
                const Line line = LineOf(cut, kind.name, lasting);
                std::vector<std::string> lines = {line.text};
                cuts.push_back({lines, cut.object + ":" + cut.word});
                cuts.push_back({{"skipscript(switch=on)", line.text, "skipscript(switch=off)"},
                                cut.object + ":" + cut.word});
            }
            for (const auto &cut : cuts) {
                std::string cutText;
                for (const std::string &l : cut.first)
                    cutText += l + " ";
                SCOPED_TRACE(first.text + " / " + cutText);
                std::vector<std::string> lines = {first.text};
                lines.insert(lines.end(), cut.first.begin(), cut.first.end());
                const int waitAt = static_cast<int>(lines.size());
                lines.push_back(first.wait);
                const bool cutLasts = lasting.count(cut.second) != 0;
                const int bound = length[id] + (cutLasts ? length[cut.second] : 0);
                std::vector<std::pair<int, int>> waits = {{waitAt, bound}};
                if (cutLasts) {
                    // Then wait for the cutting line's own action too, so all is at rest.
                    const Command *c = nullptr;
                    for (const Command &o : own) {
                        if (o.object + ":" + o.word == cut.second)
                            c = &o;
                    }
                    lines.push_back(LineOf(*c, kind.name, lasting).wait);
                    waits.push_back({waitAt + 1, bound});
                }
                const int held = Check(lines, waits, std::string(), bound);
                ++cases;
                ASSERT_GE(held, 0);
                if (held > longestHeld) {
                    longestHeld = held;
                    longestCase = first.text + " / " + cut.first.front();
                }
                const std::vector<std::string> told = Told();
                // A speech cut by a speech is told at the cutting line; a skipped line speaks
                // nothing and cuts nothing.
                if (Speaks(id) && Speaks(cut.second) && cut.first.size() == 1) {
                    ASSERT_EQ(told.size(), 1u) << "the cut speech was not told once";
                    EXPECT_NE(told[0].find("Script line " + std::to_string(firstLine_ + 1) + ":"),
                              std::string::npos)
                        << told[0];
                    EXPECT_NE(told[0].find(kSpeechCutWords), std::string::npos) << told[0];
                } else {
                    EXPECT_TRUE(told.empty()) << told.front();
                }
            }
            // playfromhere() below the action, an interrupt while it runs.
            SCOPED_TRACE(first.text + " / playfromhere, interrupt");
            ASSERT_GE(Check({first.text, "playfromhere()", first.wait}, {{2, length[id]}},
                            std::string(), length[id]),
                      0);
            SCOPED_TRACE("the interrupt");
            // The interrupt lets the main script's waits go: the second wait holds the action. A
            // camera's move goes on after an interrupt with its wait let go (not this test's
            // matter): for cameras only the waits are held to their bound.
            ASSERT_GE(Check({first.text, "captionout()", first.wait, first.wait},
                            {{2, length[id]}, {3, length[id]}}, "captionout()\nwait(time=0.2)\n",
                            length[id], object != "camera"),
                      0);
            cases += 2;
            EXPECT_TRUE(Told().empty()) << Told().front();
        }
    }
    std::printf("[ channels ] %s (%d of %d): %d cases; the longest wait %d frames (%.2f s): %s\n",
                object.c_str(), shard + 1, shards, cases, longestHeld,
                longestHeld * kFrameMs / 1000.0, longestCase.c_str());
    EXPECT_GT(cases, 0);
}

// A character has the most lasting actions (about 1,600 cases, three minutes on one core): they
// are played in shards, each a suite of its own, which ctest runs side by side. Together the
// shards take every lasting action once.
const int kCharacterShards = 6;
#define QORV_CHARACTER_SHARD(n)                                                                    \
    class ChannelWaitCharacters##n : public ChannelWait {};                                        \
    TEST_F(ChannelWaitCharacters##n, CharacterActionsCutByEveryLineEndTheirWaits) {                \
        CutEachLastingActionOf("character", n, kCharacterShards);                                  \
    }
QORV_CHARACTER_SHARD(0)
QORV_CHARACTER_SHARD(1)
QORV_CHARACTER_SHARD(2)
QORV_CHARACTER_SHARD(3)
QORV_CHARACTER_SHARD(4)
QORV_CHARACTER_SHARD(5)
#undef QORV_CHARACTER_SHARD
TEST_F(ChannelWait, PropActionsCutByEveryLineEndTheirWaits) {
    CutEachLastingActionOf("prop");
}
TEST_F(ChannelWait, DrawingActionsCutByEveryLineEndTheirWaits) {
    CutEachLastingActionOf("drawing");
}
TEST_F(ChannelWait, CameraActionsCutByEveryLineEndTheirWaits) {
    CutEachLastingActionOf("camera");
}

TEST_F(ChannelWait, AWaitForAPausedPlayEndsAtOnceAndIsTold) {
    // Sounds play on the device's clock, not the show's: only what ends at once is held to
    // frames here. A paused play goes on only when a line resumes it.
    const struct {
        const char *lines;
    } cases[] = {
        {"sound:play(name=s, wait=no)\nsound:pause(name=s)\nsound:wait_play(name=s)"},
        {"sound:play(name=s, wait=no)\nsound:fade(name=s, level=off, speed=5.0)\n"
         "sound:pause(name=s)\nsound:wait_play(name=s)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines);
        std::vector<std::string> lines;
        std::stringstream text(c.lines);
        std::string line;
        while (std::getline(text, line))
            lines.push_back(line);
        ASSERT_GE(Check(lines, {{static_cast<int>(lines.size()) - 1, 1}}), 0);
        const std::vector<std::string> told = Told();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find("Script line " + std::to_string(firstLine_ + lines.size() - 1) +
                               ": sound:wait_play"),
                  std::string::npos)
            << told[0];
        EXPECT_NE(told[0].find("is paused"), std::string::npos) << told[0];
    }
}

//! The scene's nodes below the root, counted by their type and whether they show, with the
//! layer of each drawing: what a case leaves behind in the scene shows here.
std::map<std::string, int> SceneNodes(QorvPlayer &player) {
    qorv::QorvPlayerTestAccess access(player);
    std::map<std::string, int> counts;
    std::vector<irr::scene::ISceneNode *> open = {
        access.Device()->getSceneManager()->getRootSceneNode()};
    while (!open.empty()) {
        irr::scene::ISceneNode *node = open.back();
        open.pop_back();
        for (irr::scene::ISceneNode *child : node->getChildren()) {
            const irr::u32 type = child->getType(); // four letters
            const std::string letters = {static_cast<char>(type), static_cast<char>(type >> 8),
                                         static_cast<char>(type >> 16),
                                         static_cast<char>(type >> 24)};
            ++counts[letters + (child->isVisible() ? " shown" : " hidden")];
            open.push_back(child);
        }
    }
    for (const qorv::Drawing *drawing : access.Drawings())
        ++counts["drawing at layer " + std::to_string(drawing->GetLayer())];
    return counts;
}

TEST_F(ChannelWait, ACaseFindsTheStageAsAFreshPlayerSetsIt) {
    // The stage on a fresh player; then a case that changes what it can (places, a pose, the
    // face, parts, a prop held, the camera, drawings, files opened); then the stage on the
    // shared player, which read no file again: it is as the fresh player set it.
    const std::string stage = StageSetup();
    const int setupLines = static_cast<int>(std::count(stage.begin(), stage.end(), '\n'));
    const auto playStage = [&] {
        EXPECT_TRUE(Play(stage + "captionout()\n"));
        EXPECT_GT(FramesPast(setupLines + 1, 400), 0) << "the stage did not play";
        for (int i = 0; i < 30; ++i)
            Frame();
    };
    player_.reset();
    playStage();
    ASSERT_NE(player_, nullptr);
    const std::string freshPlaces = Places();
    const std::map<std::string, int> freshNodes = SceneNodes(*player_);
    // Where the stage's lines put them (the root stands at the body's own height).
    const struct {
        const char *name;
        float x, z;
    } placed[] = {{"A", 0.0f, 0.0f}, {"B", 1.5f, 1.5f}};
    for (const auto &p : placed) {
        qorv::Character *c = player_->getCharacterByname(p.name);
        ASSERT_NE(c, nullptr) << p.name;
        float x, y, z, rx, ry, rz, scale;
        c->getPosition(x, y, z, rx, ry, rz, scale);
        EXPECT_NEAR(x, p.x, 0.001f) << p.name;
        EXPECT_NEAR(z, p.z, 0.001f) << p.name;
    }
    const qorv::Model *model = player_->getModelByname("m");
    ASSERT_NE(model, nullptr);

    ASSERT_GE(
        Check({"character:walk(name=A, x=-0.6, z=1.4)",
               "character:position(name=B, x=-1.0, z=0.5, ry=90.0)",
               "character:pose(name=A, pose=armup)", "character:expression(name=A, type=happy)",
               "character:changeparts(name=A, joint=Head, part=hat)",
               "character:visible(name=B, switch=off)",
               "character:definepose(name=A, pose=other, joint=LeftUpperArm, rz=30.0)",
               "character:openmodel(model=m2, filename=" + Sample("characters/sep30/char.bm") + ")",
               "character:casting(name=C, model=m2)",
               "character:openmocap(motion=wave2, filename=" + Sample("motions/wave.bvh") + ")",
               "prop:attach(name=p, target=A, joint=RightHand)",
               "camera:position(name=c1, x=0.5, y=1.2, z=-3.0)",
               "drawing:position(name=board, y=40)",
               "drawing:openbase(name=board2, x=20, y=30, width=100, height=50)"},
              {}),
        0);
    ASSERT_NE(Places(), freshPlaces) << "the case changed nothing";
    ASSERT_NE(SceneNodes(*player_), freshNodes) << "the case changed nothing";

    playStage();
    EXPECT_EQ(player_->getModelByname("m"), model) << "the model was read again";
    EXPECT_EQ(player_->getModelByname("m2"), nullptr);
    EXPECT_EQ(player_->getCharacterByname("C"), nullptr);
    qorv::QorvPlayerTestAccess access(*player_);
    EXPECT_EQ(access.Models().size(), 1u);
    EXPECT_EQ(access.MotionCaptures().size(), 1u);
    EXPECT_EQ(Places(), freshPlaces);
    EXPECT_EQ(SceneNodes(*player_), freshNodes);
    const std::vector<std::string> told = Told();
    EXPECT_TRUE(told.empty()) << told.front();
}

TEST_F(ChannelWait, EveryObjectKindWithALastingActionIsCovered) {
    // Movies and sounds play on the sound device's clock while this test steps the show's: only
    // their waits that end at once (a paused play's) are held to frames here.
    std::set<std::string> kinds;
    for (const Kind &kind : kKinds)
        kinds.insert(kind.object);
    for (const std::string &id : Lasting(Vocabulary())) {
        const std::string object = id.substr(0, id.find(':'));
        EXPECT_TRUE(kinds.count(object) != 0 || object == "movie" || object == "sound") << id;
    }
}

TEST_F(ChannelWait, RandomActionChainsOfTwoCharactersEndEveryWait) {
    // Chains of lines on A and B, none waited for, then the wait of each action started, in
    // a random order. Each wait ends within the uncut lengths of all the chain's actions plus
    // 2 s, and nothing moves on after the last.
    const std::vector<Command> vocabulary = Vocabulary();
    const std::set<std::string> lasting = Lasting(vocabulary);
    const char *const words[] = {"sit",    "stand", "walk",   "step", "stop",
                                 "turn",   "jump",  "tumble", "pose", "sequencepose",
                                 "byebye", "look",  "gaze",   "bow",  "expression"};
    std::map<std::string, const Command *> byWord;
    for (const Command &c : vocabulary) {
        if (c.object == "character")
            byWord[c.word] = &c;
    }
    for (const char *word : words)
        ASSERT_TRUE(byWord.count(word) != 0) << word << " is not in the vocabulary";
    // The sound's play, touched by the chain's pause and resume, waits too.
    const int longest = 600 * 1000 / kFrameMs;
    const int kChains = 100;
    std::mt19937 random(20261216u);
    int worst = 0;
    std::map<std::string, int> uncutOf; // by wait line
    for (int chain = 0; chain < kChains; ++chain) {
        std::vector<std::string> lines, waits;
        int links = 3 + static_cast<int>(random() % 5);
        for (int i = 0; i < links; ++i) {
            const std::string name = random() % 3 == 0 ? "B" : "A";
            const Command &c = *byWord[words[random() % (sizeof words / sizeof *words)]];
            Line line = LineOf(c, name, lasting);
            if (name == "B")
                // B looks at A, and its pose is its own: B has no pose of A's.
                line.text = c.word == "look" ? "character:look(name=B, target=A, wait=no)"
                            : c.word == "pose" || c.word == "sequencepose"
                                ? "character:bow(name=B, wait=no)"
                                : line.text;
            if (c.word == "look" || c.word == "pose" || c.word == "sequencepose")
                line.wait = line.wait.empty()
                                ? line.wait
                                : (name == "B" && c.word != "look" ? "character:wait_bow(name=B)"
                                                                   : line.wait);
            lines.push_back(line.text);
            if (!line.wait.empty())
                waits.push_back(line.wait);
            if (random() % 3 == 0)
                lines.push_back("wait(time=0." + std::to_string(1 + random() % 9) + ")");
        }
        std::shuffle(waits.begin(), waits.end(), random);
        SCOPED_TRACE("chain " + std::to_string(chain));
        std::vector<std::pair<int, int>> bounds;
        for (const std::string &wait : waits) {
            bounds.push_back({static_cast<int>(lines.size()), longest});
            lines.push_back(wait);
        }
        std::string script;
        for (const std::string &line : lines)
            script += line + "\n";
        SCOPED_TRACE(script);
        // The chain's bound: each of its actions' uncut length from the set-up, summed.
        int sum = 0;
        for (const std::string &wait : waits) {
            const std::size_t colon = wait.find(":wait_");
            const std::string word = wait.substr(colon + 6, wait.find('(') - colon - 6);
            const std::string name = wait.substr(wait.find("name=") + 5, 1);
            if (uncutOf.count(wait) == 0) {
                Line alone = LineOf(*byWord[word], name, lasting);
                if (name == "B" && word == "look")
                    alone.text = "character:look(name=B, target=A, wait=no)";
                if (name == "B" && word == "bow")
                    alone.text = "character:bow(name=B, wait=no)";
                uncutOf[wait] = Check({alone.text, wait}, {{1, longest}});
            }
            ASSERT_GE(uncutOf[wait], 0);
            sum += uncutOf[wait];
        }
        for (auto &bound : bounds)
            bound.second = sum;
        const int held = Check(lines, bounds, std::string(), sum);
        ASSERT_GE(held, 0);
        worst = std::max(worst, held);
        const std::vector<std::string> told = Told();
        EXPECT_TRUE(told.empty()) << told.front();
    }
    std::printf("[ chains ] %d chains; the longest wait %d frames (%.2f s)\n", kChains, worst,
                worst * kFrameMs / 1000.0);
}

//! The rows of script.md's table of cut-off actions: the object, the actions that run (their
//! command words) and the lines that cut them (object:command).
struct TableRow {
    std::string object;
    std::vector<std::string> actions, cuts;
    bool told = false; //!< the row says the log tells the cut
};

std::vector<TableRow> CutOffTable() {
    std::ifstream file(std::string(QORV_SOURCE_DIR) + "/docs/script.md");
    std::string line;
    bool inTable = false;
    std::vector<TableRow> rows;
    const std::map<std::string, std::string> words = {{"wave", "byebye"}};
    while (std::getline(file, line)) {
        if (line.rfind("| running action | line that cuts it off |", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable || line.rfind("|---", 0) == 0)
            continue;
        if (line.empty() || line[0] != '|')
            break;
        std::vector<std::string> cells;
        std::stringstream split(line.substr(1));
        std::string cell;
        while (std::getline(split, cell, '|'))
            cells.push_back(cell);
        const std::string running = cells.at(0);
        const std::size_t owner = running.find("'s ");
        TableRow row;
        row.object = running.substr(running.find("a ") + 2, owner - running.find("a ") - 2);
        // "walk, step, stop, sit, stand or jump (`…`)": the words up to a parenthesis.
        std::string list = running.substr(owner + 3);
        list = list.substr(0, list.find('('));
        for (char &c : list)
            c = c == ',' ? ' ' : c;
        std::stringstream items(list);
        std::string item;
        while (items >> item) {
            if (item == "or" || item == "action")
                continue;
            row.actions.push_back(words.count(item) ? words.at(item) : item);
        }
        const std::string cutting = cells.at(1);
        for (std::size_t at = cutting.find('`'); at != std::string::npos;
             at = cutting.find('`', cutting.find('`', at + 1) + 1)) {
            const std::string command = cutting.substr(at + 1, cutting.find('`', at + 1) - at - 1);
            row.cuts.push_back(command.substr(0, command.find('(')));
        }
        row.told = cells.size() > 2 && cells[2].find("The log tells") != std::string::npos;
        if (cutting.find("another of these lines") != std::string::npos) {
            for (const std::string &action : row.actions)
                row.cuts.push_back(row.object + ":" + action);
        }
        rows.push_back(row);
    }
    return rows;
}

TEST_F(ChannelWait, TheGuidesTableOfCutOffActionsHolds) {
    // Each row's running actions against each line it names: the actions are lasting actions
    // of the vocabulary, the lines its commands, and every wait ends in time, untold.
    const std::vector<Command> vocabulary = Vocabulary();
    const std::set<std::string> lasting = Lasting(vocabulary);
    const std::vector<TableRow> rows = CutOffTable();
    ASSERT_GE(rows.size(), 8u) << "the table was not read";
    std::map<std::string, const Command *> byId;
    for (const Command &c : vocabulary)
        byId[c.object + ":" + c.word] = &c;
    int pairs = 0;
    for (const TableRow &row : rows) {
        for (const std::string &word : row.actions) {
            const std::string id = row.object + ":" + word;
            // Sounds and movies play on the device's clock (see above); the row of objects
            // opened again names several kinds and no command.
            if (row.object == "sound" || row.object == "movie" ||
                row.object.find('\'') != std::string::npos)
                continue;
            ASSERT_TRUE(lasting.count(id) != 0) << id << " is named a running action";
            const Kind *kind = nullptr;
            for (const Kind &k : kKinds) {
                if (row.object == k.object)
                    kind = &k;
            }
            ASSERT_NE(kind, nullptr) << row.object;
            const Line first = LineOf(*byId[id], kind->name, lasting);
            const int uncut = Check({first.text, first.wait}, {{1, 600 * 1000 / kFrameMs}});
            ASSERT_GE(uncut, 0) << id;
            for (const std::string &cutId : row.cuts) {
                ASSERT_TRUE(byId.count(cutId) != 0) << cutId << " is no command";
                if (kLeftOut.count(cutId) != 0)
                    continue;
                SCOPED_TRACE(id + " / " + cutId);
                const Line cut = LineOf(*byId[cutId], kind->name, lasting);
                int bound = uncut;
                if (!cut.wait.empty()) {
                    const Line alone = LineOf(*byId[cutId], kind->name, lasting);
                    bound += Check({alone.text, alone.wait}, {{1, 600 * 1000 / kFrameMs}});
                }
                std::vector<std::string> lines = {first.text, cut.text, first.wait};
                std::vector<std::pair<int, int>> waits = {{2, bound}};
                if (!cut.wait.empty()) {
                    lines.push_back(cut.wait);
                    waits.push_back({3, bound});
                }
                ASSERT_GE(Check(lines, waits, std::string(), bound), 0);
                const std::vector<std::string> told = Told();
                if (row.told) {
                    ASSERT_EQ(told.size(), 1u) << "the row says the cut is told";
                    EXPECT_NE(told[0].find("Script line " + std::to_string(firstLine_ + 1) + ":"),
                              std::string::npos)
                        << told[0];
                } else {
                    EXPECT_TRUE(told.empty()) << told.front();
                }
                ++pairs;
            }
        }
    }
    EXPECT_GE(pairs, 30);
}

TEST_F(ChannelWait, TheCasesNextToTheTableEndTheirWaits) {
    // Each script's last line waits; it ends within `most` frames (an action's length, measured
    // by hand on the sample character, plus the 2 s).
    const struct {
        const char *lines;
        int most;
    } cases[] = {
        {"character:sit(name=A)\ncharacter:stop(name=A)", 1 + kSlackFrames},
        {"character:position(name=A, posture=sitting)\ncharacter:stop(name=A, wait=no)\n"
         "character:wait_stop(name=A)",
         1 + kSlackFrames},
        {"character:walk(name=A, x=-0.6, z=1.4, wait=no)\nwait(time=0.5)\n"
         "character:stand(name=A, wait=no)\ncharacter:wait_walk(name=A)",
         1 + kSlackFrames},
        {"character:byebye(name=A, hand=both, wait=no)\nwait(time=0.3)\n"
         "character:pose(name=A, pose=armup, wait=no)\ncharacter:wait_byebye(name=A)",
         1 + kSlackFrames},
        {"character:pose(name=A, pose=armup, wait=no)\n"
         "character:byebye(name=A, hand=right, wait=no)\ncharacter:wait_pose(name=A)",
         200 + kSlackFrames},
        {"character:look(name=A, target=B)\ncharacter:pose(name=A, pose=nod2)", 200 + kSlackFrames},
        {"character:gaze(name=A, ry=40.0)\ncharacter:pose(name=A, pose=chest)", 200 + kSlackFrames},
        {"character:gaze(name=A, ry=40.0, wait=no)\n"
         "character:sequencepose(name=A, sequencepose=seq)",
         400 + kSlackFrames},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines);
        std::vector<std::string> lines;
        std::stringstream text(c.lines);
        std::string line;
        while (std::getline(text, line))
            lines.push_back(line);
        const int last = static_cast<int>(lines.size()) - 1;
        std::vector<std::pair<int, int>> waits;
        for (int i = 0; i <= last; ++i)
            waits.push_back({i, i == last ? c.most - kSlackFrames : 300});
        ASSERT_GE(Check(lines, waits), 0);
        const std::vector<std::string> told = Told();
        EXPECT_TRUE(told.empty()) << told.front();
    }
}

TEST_F(ChannelWait, ALyingCharacterGetsUpBeforeItWalksAndATurnCutsAWalkWhereItIs) {
    // Laid down by a tumble, then a walk: it walks upright, and arrives.
    ASSERT_GE(Check({"character:tumble(name=A, rx=90.0)", "character:walk(name=A, x=0.0, z=1.2)"},
                    {{0, 300}, {1, 600}}),
              0);
    qorv::Character *a = player_->getCharacterByname("A");
    ASSERT_NE(a, nullptr);
    float x, y, z, rx, ry, rz, scale;
    a->getPosition(x, y, z, rx, ry, rz, scale);
    EXPECT_NEAR(z, 1.2f, 0.05f) << "x " << x << " y " << y << " rx " << rx << " ry " << ry;
    EXPECT_NEAR(x, 0.0f, 0.05f);
    // The tumble tilts the root; up again, it stands straight.
    EXPECT_NEAR(rx, 0.0f, 1.0f) << "the character walked lying";
    EXPECT_TRUE(Told().empty());

    // A turn that cuts a walk turns the walker where the walk left it.
    ASSERT_TRUE(Play(StageSetup() + "character:walk(name=A, x=0.0, z=3.0, wait=no)\n"
                                    "wait(time=0.7)\n"
                                    "character:turn(name=A, d=90.0)\ncaptionout()\n"));
    const std::string setup = StageSetup();
    const int first = 2 + static_cast<int>(std::count(setup.begin(), setup.end(), '\n'));
    ASSERT_GT(FramesPast(first - 1, 400), 0); // the walk line passed, the wait runs
    // Where the walker is as the wait before the turn ends (the counter: the last line passed).
    ASSERT_GT(FramesPast(first, 200), 0);
    float before[3] = {0, 0, 0};
    a = player_->getCharacterByname("A");
    a->getPosition(before[0], y, before[2], rx, ry, rz, scale);
    ASSERT_GT(FramesPast(first + 1, 600), 0);
    a = player_->getCharacterByname("A");
    a->getPosition(x, y, z, rx, ry, rz, scale);
    EXPECT_NEAR(ry, 90.0f, 1.0f);
    EXPECT_LT(std::hypot(x - before[0], z - before[2]), 0.05f) << "the walker slid on";
}

TEST_F(ChannelWait, PopDoesNotWait) {
    // pop() gives back the look and the face push() kept, and the next line runs in the
    // frame after it, while the head and the face move back.
    const std::string setup = StageSetup();
    const int first = 2 + static_cast<int>(std::count(setup.begin(), setup.end(), '\n'));
    ASSERT_TRUE(Play(setup + "character:look(name=A, target=B)\n"
                             "character:expression(name=A, type=happy)\n"
                             "push()\n"
                             "character:gaze(name=A, ry=-40.0)\n"
                             "character:expression(name=A, type=neutral)\n"
                             "pop()\n"
                             "captionout()\n"));
    firstLine_ = first;
    const int pop = first + 5;
    // The counter is the last line passed: the lines before pop(), each waited for, then pop()
    // and the line after it, a frame or two each.
    ASSERT_GT(FramesPast(pop - 2, 2000), 0);
    EXPECT_GT(FramesPast(pop - 1, 3), 0) << "pop() held the script";
    EXPECT_GT(FramesPast(pop, 3), 0) << "the line after pop() was held";
    const std::vector<std::string> told = Told();
    EXPECT_TRUE(told.empty()) << told.front();
}

//! The lines of a text, one a line.
std::vector<std::string> LinesOf(const std::string &text) {
    std::vector<std::string> lines;
    std::stringstream split(text);
    std::string line;
    while (std::getline(split, line))
        lines.push_back(line);
    return lines;
}

TEST_F(ChannelWait, AnInterruptRunsAtOnceWhateverTheMainLineWaitsFor) {
    // The main script waits (a direct wait, a walk, a camera move, a sound); an interrupt asked
    // at several frames of that wait runs its own lines at once: it returns within its own
    // 0.2 s wait plus the 2 s. The main script then goes on after its line, whose next line
    // waits for the rest of the action, and nothing moves on after the last line. Each main
    // action lasts longer than the interrupt's bound, so an interrupt held behind it fails.
    const struct {
        std::string line, wait;
    } mains[] = {
        {"wait(time=5.0)", "captionout()"},
        {"character:walk(name=A, x=0.0, z=5.0)", "character:wait_walk(name=A)"},
        {"camera:move(name=c1, x=2.0, z=-6.0, speed=5s, type=uniform)",
         "camera:wait_move(name=c1)"},
        {"prop:move(name=p, x=1.5, y=0.0, z=-1.0, tspeed=5)", "prop:wait_move(name=p)"},
        {"character:talk(name=A, text=" + std::string(150, 'a') + ")",
         "character:wait_talk(name=A)"},
    };
    const char *const interrupts[] = {
        "captionout()\nwait(time=0.2)\ncaptionout()\n",
        // Pause and resume by the interrupt, of a sound the main script plays.
        "sound:pause(name=s)\nsuper:on(text=hold)\nwait(time=0.2)\nsound:resume(name=s)\n",
        // A wait for what the interrupt itself started.
        "character:turn(name=B, d=90.0, speed=1.0)\ncaptionout()\n",
    };
    const int interruptBound = 200 / kFrameMs + 2 * 600 / kFrameMs + kSlackFrames;
    int cases = 0, longest = 0;
    for (const auto &main : mains) {
        SCOPED_TRACE(main.line);
        const int uncut = Check({main.line, main.wait}, {{0, 600 * 1000 / kFrameMs}});
        ASSERT_GE(uncut, 0);
        ASSERT_GT(uncut, interruptBound) << "the main action ends before an interrupt's bound";
        for (const char *interrupt : interrupts) {
            for (const int at : {1, 20, 90}) {
                SCOPED_TRACE(std::string(interrupt) + " at frame " + std::to_string(at));
                const std::string setup = StageSetup();
                firstLine_ = 2 + static_cast<int>(std::count(setup.begin(), setup.end(), '\n'));
                ASSERT_TRUE(Play(setup + "sound:play(name=s, repeat=0, wait=no)\n" + main.line +
                                 "\n" + main.wait + "\nsound:stop(name=s)\ncaptionout()\n"));
                // The counter is the last line passed; the interrupt's lines count on it.
                const int mainLine = firstLine_ + 1;
                ASSERT_GT(FramesPast(mainLine - 2, 400), 0);
                for (int i = 0; i < at; ++i)
                    Frame();
                ASSERT_EQ(player_->getLinenumber(), mainLine - 1) << "the main line did not wait";
                const std::string text = "//! QORV Version 3.0\n" + std::string(interrupt);
                const std::wstring wide(text.begin(), text.end());
                ASSERT_TRUE(player_->interruptScriptThenReturn(wide.c_str(), nullptr, false));
                int frames = 0;
                bool began = false;
                while (frames < 600 * 1000 / kFrameMs) {
                    Frame();
                    ++frames;
                    const bool running = player_->getStatusInterruptPlay() != 0;
                    if (began && !running)
                        break;
                    began = began || running;
                }
                EXPECT_LE(frames, interruptBound) << "the interrupt was held";
                longest = std::max(longest, frames);
                // The main script goes on after its line: the wait for the rest of its action,
                // then the end.
                int end = 0;
                while (player_->getStatusPlay() && end <= uncut + kSlackFrames) {
                    Frame();
                    ++end;
                }
                EXPECT_FALSE(player_->getStatusPlay()) << "the main script did not reach its end";
                ExpectNothingMovesOn(60, 300);
                const std::vector<std::string> told = Told();
                EXPECT_TRUE(told.empty()) << told.front();
                ++cases;
            }
        }
    }
    std::printf("[ interrupts ] %d cases; the longest interrupt %d frames (%.2f s)\n", cases,
                longest, longest * kFrameMs / 1000.0);
}

TEST_F(ChannelWait, AWaitAfterAReturnedInterruptHoldsForTheRestOfItsAction) {
    // B walks; the interrupt (two lines, 0.3 s) is asked while the first wait for the walk holds
    // and lets that wait go; the second wait holds the rest of the walk, nearly all of it: the
    // interrupt's lines count on the line counter, yet no line after it passes before the main
    // script has run it. Then the walk is over and nothing moves on.
    const std::string walk = "character:walk(name=B, x=-0.6, z=1.4, wait=no)";
    const std::string wait = "character:wait_walk(name=B)";
    const int longest = 600 * 1000 / kFrameMs;
    const int uncut = Check({walk, wait}, {{1, longest}});
    ASSERT_GT(uncut, 60) << "the walk is too short to tell a wait from the interrupt";
    const std::string interrupt = "captionout()\nwait(time=0.3)\n";
    const int held = Check({walk, wait, wait}, {{1, uncut}, {2, uncut}}, interrupt, 0, true, 0);
    ASSERT_GE(held, 0);
    // The interrupt takes its 0.3 s (19 frames) and a frame a line; 40 frames leave room.
    EXPECT_GE(held, uncut - 40) << "the second wait passed before the walk ended";
    EXPECT_LE(held, uncut);
    // Every line run counts: the set-up, the three lines, the two closing lines, the two of the
    // interrupt and the step that ends the play.
    const std::string setup = StageSetup();
    const int setupLines = static_cast<int>(std::count(setup.begin(), setup.end(), '\n'));
    EXPECT_EQ(player_->getLinenumber(), setupLines + 3 + 2 + 2 + 1);
    EXPECT_FALSE(player_->getStatusPlay()) << "the main script did not reach its end";
}

TEST_F(ChannelWait, EveryWaitOnAPausedPlayEndsAtOnceAndIsToldOnce) {
    // Whatever line waits for a paused sound, and whichever script paused it, the wait ends in
    // the frame of its line and is told once there. `told` is the waiting line's index, or -1
    // when nothing is told; an interrupt's lines are in `interrupt`, asked after the first line,
    // and `interruptTold` is the line of it that is told (its header is line 1).
    const struct {
        std::string lines;
        int told;
        const char *interrupt;
        int interruptTold;
        std::size_t after; //!< the line after which the interrupt is asked
    } cases[] = {
        {"sound:play(name=s, wait=no)\nsound:pause(name=s)\nsound:wait_play(name=s)", 2, "", -1, 0},
        // A paused sound takes no fade: nothing runs, nothing holds.
        {"sound:play(name=s, wait=no)\nsound:pause(name=s)\n"
         "sound:fade(name=s, level=off, speed=5.0, wait=yes)",
         -1, "", -1, 0},
        {"sound:play(name=s, wait=no)\nsound:fade(name=s, level=off, speed=5.0, wait=no)\n"
         "sound:pause(name=s)\nsound:wait_fade(name=s)",
         3, "", -1, 0},
        {"sound:play(name=s, wait=no)\nsound:pause(name=s)\nsound:play(name=s, wait=yes)", 2, "",
         -1, 0},
        {"sound:playfile(filename=" + Sample("sounds/chime.wav") +
             ", wait=no)\nsound:pause(name=" + Sample("sounds/chime.wav") +
             ")\nsound:wait_playfile(filename=" + Sample("sounds/chime.wav") + ")",
         2, "", -1, 0},
        // Resumed, the play is waited for again: nothing is told.
        {"sound:play(name=s, wait=no)\nsound:pause(name=s)\nsound:resume(name=s)\n"
         "sound:stop(name=s)\nsound:wait_play(name=s)",
         -1, "", -1, 0},
        // The main script's wait on a sound the interrupt pauses lets go when the interrupt
        // starts, untold; the interrupt's own wait on it is told at the interrupt's line.
        {"sound:play(name=s, wait=no)\nsound:wait_play(name=s)\ncaptionout()", -1,
         "sound:pause(name=s)\nsuper:on(text=hold)\nwait(time=0.2)\nsound:wait_play(name=s)\n", 5,
         0},
        // A movie (3 s) alike.
        {"movie:open(name=mv, filename=thirds.avi)\nmovie:play(name=mv, wait=no)\n"
         "movie:pause(name=mv)\nmovie:wait_play(name=mv)",
         3, "", -1, 0},
        {"movie:open(name=mv, filename=thirds.avi)\nmovie:play(name=mv, wait=no)\n"
         "movie:wait_play(name=mv)\ncaptionout()",
         -1,
         "movie:pause(name=mv)\nsuper:on(text=hold)\nwait(time=0.2)\nmovie:wait_play(name=mv)\n", 5,
         1},
    };
    ASSERT_TRUE(movietest::MakeColourThirds(folder_.dir().file("thirds.avi"), "160x120", false));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines);
        const std::vector<std::string> lines = LinesOf(c.lines);
        std::vector<std::pair<int, int>> waits;
        for (int i = 0; i < static_cast<int>(lines.size()); ++i)
            waits.push_back({i, i == c.told ? 1 : 60});
        ASSERT_GE(Check(lines, waits, c.interrupt, 0, true, c.after), 0);
        const std::vector<std::string> told = Told();
        const std::size_t expected = (c.told >= 0 ? 1u : 0u) + (c.interruptTold >= 0 ? 1u : 0u);
        std::string all;
        for (const std::string &t : told)
            all += t + "\n";
        ASSERT_EQ(told.size(), expected) << all;
        const auto toldAt = [&](const std::string &place) {
            return std::count_if(told.begin(), told.end(), [&](const std::string &t) {
                return t.find(place) != std::string::npos &&
                       t.find("is paused") != std::string::npos;
            });
        };
        if (c.told >= 0) {
            const std::string line = lines[static_cast<std::size_t>(c.told)];
            EXPECT_EQ(toldAt("] Script line " + std::to_string(firstLine_ + c.told) + ": " +
                             line.substr(0, line.find('('))),
                      1)
                << all;
        }
        if (c.interruptTold >= 0) {
            const std::string waitLine = LinesOf(c.interrupt).back();
            EXPECT_EQ(toldAt("Interrupt script line " + std::to_string(c.interruptTold) + ": " +
                             waitLine.substr(0, waitLine.find('('))),
                      1)
                << all;
        }
    }
}

TEST_F(ChannelWait, ASecondSpeechOfTheSameCharacterCutsTheFirstAndIsTold) {
    // The fake voice speaks 40 ms a character on the show's clock. `lines` end with the wait
    // that is timed: it ends no sooner than `least` and no later than `most` frames (by hand:
    // a text's characters × 40 ms, a talk file 2 s); `told` is the cutting line, -1 for none.
    const std::string longText(100, 'a'); // 4 s
    const struct {
        std::string lines;
        int told;
        int least, most;
    } cases[] = {
        // The second talk is spoken whole, the first no more: the wait is the second's (0.4 s).
        {"character:talk(name=A, text=" + longText +
             ", wait=no)\ncharacter:talk(name=A, text=aaaaaaaaaa)\ncharacter:wait_talk(name=A)",
         1, 0, 400 / kFrameMs},
        // A talk file cuts a talk, and a talk a talk file: the new speech's own length.
        {"character:talk(name=A, text=" + longText +
             ", wait=no)\ncharacter:talkfile(name=A, "
             "filename=" +
             Sample("sounds/chime.wav") + ")",
         1, 2000 / kFrameMs - 2, 2000 / kFrameMs},
        {"character:talkfile(name=A, filename=" + Sample("sounds/chime.wav") +
             ", wait=no)\ncharacter:talk(name=A, text=aaaaaaaaaa)",
         1, 400 / kFrameMs - 2, 400 / kFrameMs},
        // Another character's talk cuts nothing: A speaks on for its whole 4 s.
        {"character:talk(name=A, text=" + longText +
             ", wait=no)\ncharacter:talk(name=B, text=aaaaaaaaaa)\ncharacter:wait_talk(name=A)",
         -1, 4000 / kFrameMs - 400 / kFrameMs - 4, 4000 / kFrameMs},
        // Skipped through, a talk speaks nothing and cuts nothing.
        {"character:talk(name=A, text=" + longText +
             ", wait=no)\nskipscript(switch=on)\ncharacter:talk(name=A, text=aaaaaaaaaa)\n"
             "skipscript(switch=off)\ncharacter:wait_talk(name=A)",
         -1, 4000 / kFrameMs - 16, 4000 / kFrameMs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lines);
        const std::vector<std::string> lines = LinesOf(c.lines);
        const int last = static_cast<int>(lines.size()) - 1;
        std::vector<std::pair<int, int>> waits;
        for (int i = 0; i < last; ++i)
            waits.push_back({i, 60});
        waits.push_back({last, c.most});
        const int held = Check(lines, waits);
        ASSERT_GE(held, 0);
        EXPECT_GE(held, c.least) << "the wait ended before its speech";
        const std::vector<std::string> told = Told();
        if (c.told < 0) {
            EXPECT_TRUE(told.empty()) << told.front();
            continue;
        }
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(
            told[0].find("Script line " + std::to_string(firstLine_ + c.told) + ": character:talk"),
            std::string::npos)
            << told[0];
        EXPECT_NE(told[0].find("A " + std::string(kSpeechCutWords)), std::string::npos) << told[0];
    }
}

TEST_F(ChannelWait, SeededTriplesOfSpeechAndMotionWithAnInterruptEndEveryWait) {
    // Three lines drawn from a pool of speech and motion, none waited for, each on A or B, then
    // their waits in a drawn order; an interrupt drawn from a pool (speech of its own, a wait,
    // a walk of B, a pause or resume of a sound) is asked after a drawn line. Every wait ends
    // within the uncut lengths of all the triple's and the interrupt's actions plus 2 s, nothing
    // moves on after the last line, and the only thing told is a speech cut (18.57), at a speech
    // line of a character that has another speech line in the triple or the interrupt.
    const struct {
        const char *line, *wait; // "%s": the character's name
    } pool[] = {
        {"character:talk(name=%s, text=\"Good evening to you all\", wait=no)",
         "character:wait_talk(name=%s)"},
        {"character:talkfile(name=%s, filename=@chime, wait=no)",
         "character:wait_talkfile(name=%s)"},
        {"character:walk(name=%s, x=-0.6, z=1.4, wait=no)", "character:wait_walk(name=%s)"},
        {"character:turn(name=%s, d=170.0, speed=0.3, wait=no)", "character:wait_turn(name=%s)"},
        {"character:bow(name=%s, wait=no)", "character:wait_bow(name=%s)"},
        {"character:gaze(name=%s, ry=60.0, wait=no)", "character:wait_gaze(name=%s)"},
    };
    const char *const interrupts[] = {
        "",
        "captionout()\nwait(time=0.3)\n",
        "character:talk(name=A, text=\"Wait a moment\", wait=no)\nwait(time=0.2)\n",
        "character:walk(name=B, x=0.5, z=0.5)\n",
        "sound:play(name=s, wait=no)\nsound:pause(name=s)\nwait(time=0.1)\n",
        "sound:resume(name=s)\nwait(time=0.1)\n",
    };
    const auto fill = [](const char *pattern, const std::string &name) {
        std::string text = pattern;
        const std::size_t at = text.find("%s");
        if (at != std::string::npos)
            text.replace(at, 2, name);
        const std::size_t file = text.find("@chime");
        if (file != std::string::npos)
            text.replace(file, 6, Sample("sounds/chime.wav"));
        return text;
    };
    const auto speaker = [](const std::string &line) -> std::string {
        if (line.find("character:talk") != 0)
            return std::string();
        return line.substr(line.find("name=") + 5, 1);
    };
    const int longest = 600 * 1000 / kFrameMs;
    std::map<std::string, int> uncutOf; // by line, waited for
    const auto uncut = [&](const std::string &line, const std::string &wait) {
        const std::string key = line + "|" + wait;
        if (uncutOf.count(key) == 0) {
            const std::vector<std::string> alone = wait.empty()
                                                       ? std::vector<std::string>{line}
                                                       : std::vector<std::string>{line, wait};
            uncutOf[key] = Check(alone, {{static_cast<int>(alone.size()) - 1, longest}});
        }
        return uncutOf[key];
    };
    const int kTriples = 40;
    std::mt19937 random(20261218u);
    int worst = 0, cut = 0;
    for (int triple = 0; triple < kTriples; ++triple) {
        std::vector<std::string> lines, waits;
        std::map<std::string, int> speeches; // speech lines by character
        int sum = 0;
        for (int i = 0; i < 3; ++i) {
            const auto &drawn = pool[random() % (sizeof pool / sizeof *pool)];
            const std::string name = random() % 2 == 0 ? "A" : "B";
            lines.push_back(fill(drawn.line, name));
            waits.push_back(fill(drawn.wait, name));
            if (!speaker(lines.back()).empty())
                ++speeches[name];
            const int alone = uncut(lines.back(), waits.back());
            ASSERT_GE(alone, 0);
            sum += alone;
        }
        const std::string interrupt =
            interrupts[random() % (sizeof interrupts / sizeof *interrupts)];
        for (const std::string &line : LinesOf(interrupt)) {
            if (!speaker(line).empty())
                ++speeches[speaker(line)];
            const int alone = uncut(line, std::string());
            ASSERT_GE(alone, 0);
            sum += alone;
        }
        std::shuffle(waits.begin(), waits.end(), random);
        std::vector<std::pair<int, int>> bounds;
        for (const std::string &wait : waits) {
            bounds.push_back({static_cast<int>(lines.size()), sum});
            lines.push_back(wait);
        }
        // After any line but the last: while the triple starts, or while one of its waits holds.
        const std::size_t after = random() % (lines.size() - 1);
        std::string script;
        for (const std::string &line : lines)
            script += line + "\n";
        SCOPED_TRACE(script + "interrupt after line " + std::to_string(after) + ":\n" + interrupt);
        const int held = Check(lines, bounds, interrupt, sum, true, after);
        ASSERT_GE(held, 0);
        worst = std::max(worst, held);
        for (const std::string &told : Told()) {
            EXPECT_NE(told.find(kSpeechCutWords), std::string::npos) << told;
            const std::size_t at = told.find(": character:talk");
            ASSERT_NE(at, std::string::npos) << "told at a line that does not speak: " << told;
            const std::string who = told.substr(told.find(": ", at + 2) + 2, 1);
            EXPECT_GE(speeches[who], 2) << "a cut told of a character that spoke once: " << told;
            ++cut;
        }
    }
    std::printf("[ triples ] %d triples; the longest wait %d frames (%.2f s); %d cuts told\n",
                kTriples, worst, worst * kFrameMs / 1000.0, cut);
}

} // namespace
