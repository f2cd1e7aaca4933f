// Scene directions: pictures, waits, captions, supers, opening and ending, set, lighting,
// camera shots and camera switching, exact texts and their effects on the conversion state.
#include <gtest/gtest.h>

#include <algorithm>

#include "DirectionTemplates.h"
#include "PloverTestSupport.h"
#include "StateBuilder.h"
#include "directions/SceneDirectionBuilder.h"
#include "entry/ConversionState.h"
#include "entry/FilConverter.h"

namespace {

using namespace plover;
using plovertest::CloseupLine;
using plovertest::TwoshotLine;
using plovertest::Utf8;
using plovertest::Wide;

// The switch line that stands before a shot: closeups, twoshots and trackshots use Cam, the
// longshot uses CamOTHER.
const std::string kCam = "camera: switch( name=Cam )\n";
const std::string kCamOther = "camera: switch( name=CamOTHER )\n";
// Left open at the end, so that a test can add either the closing " )" alone or the speed and wait
// parameters before it.
const std::string kMoveStart = "camera: move( name=CamOTHER, ry=40.00, rx=10, rz=0.00, x=2, "
                               "y=2.0, z=1.60, vangle=37.50, transition=immediate";
const std::string kSwitchingOff = "camera: autoswitching(switch=off)\n";
const std::string kSwitchingOn = "camera: autoswitching(switch=on)\n";

// Runs single directions against a prepared conversion state. GoogleTest makes a new fixture for
// each test, so changes to the state add up within a test but do not reach the next one. Unless a
// test calls Cast, the cast is A and B.
class SceneTest : public ::testing::Test {
protected:
    SceneTest() : builder(state) {
        // Every letter has its element: the cast is what Cast makes it.
        builder.ElementForEveryLetter();
        plovertest::RegisterDirectionTemplates(state);
        plovertest::SetDefaultSceneTexts(state);
    }

    // Builds the text of one direction. An empty result means that the direction was not read or
    // had nothing to do; flags and names it changes stay in state for the next call.
    std::string Scene(const std::string &direction) {
        return Utf8(SceneDirectionBuilder(state, Wide(direction)));
    }

    // Must stay declared before builder, whose constructor takes a reference to it: members are
    // built in the order of their declaration.
    ConversionState state;
    plovertest::StateBuilder builder;
};

// The plate name takes its number from pictureCount: a count of 2 gives IMAGEPLATE2. Hiding clears
// pictureShown but leaves the count, so showing the picture again without a new count names the
// same plate.
TEST_F(SceneTest, HidePictureUsesTheLatestPlateOnce) {
    EXPECT_EQ(Scene("(hide picture)"), "");
    state.pictureShown = true;
    state.pictureCount = 2;
    EXPECT_EQ(Scene("(hide picture)"), "prop: visible( name=IMAGEPLATE2, switch=off )\n");
    EXPECT_FALSE(state.pictureShown);
    EXPECT_EQ(Scene("(hide picture)"), "");
    // The user-language word.
    state.pictureShown = true;
    EXPECT_EQ(Scene("（画像を消す）"), "prop: visible( name=IMAGEPLATE2, switch=off )\n");
}

// The same three steps for each direction: nothing while its flag is off, its line once when the
// flag is on, nothing again afterwards. The cases name the flag by pointer to member; counter is
// null where the line has a fixed name with no number in it.
TEST_F(SceneTest, HidingDirectionsClearTheirFlag) {
    const struct {
        const char *direction;
        bool ConversionState::*flag;
        std::int32_t ConversionState::*counter;
        const char *text;
    } cases[] = {
        {"(hide bg picture)", &ConversionState::bgPictureShown, &ConversionState::bgPictureCount,
         "prop: visible( name=BGIMAGEPLATE3, switch=off )\n"},
        {"(hide right picture)", &ConversionState::rightPictureShown, nullptr,
         "drawing: display( name=RIGHTIMAGEBASE, switch=off )\n"},
        {"(hide left picture, fast)", &ConversionState::leftPictureShown, nullptr,
         "drawing: display( name=LEFTIMAGEBASE, switch=off )\n"},
        {"(back to studio)", &ConversionState::mainImageShown, nullptr,
         "drawing: display( name=MAINIMAGEBASE, switch=off )\n"},
        {"(left super off)", &ConversionState::leftSuperShown, nullptr,
         "drawing: display( name=LEFTSUPERBASE, switch=off )\n"},
        {"(right super off)", &ConversionState::rightSuperShown, nullptr,
         "drawing: display( name=RIGHTSUPERBASE, switch=off )\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Scene(c.direction), "") << c.direction << " before it was shown";
        state.*c.flag = true;
        if (c.counter != nullptr) {
            // Only the background picture has a counter here; 3 yields BGIMAGEPLATE3.
            state.*c.counter = 3;
        }
        EXPECT_EQ(Scene(c.direction), c.text) << c.direction;
        EXPECT_FALSE(state.*c.flag) << c.direction;
        EXPECT_EQ(Scene(c.direction), "") << c.direction << " repeated";
    }
}

// Unlike the left and right forms, this direction does not depend on a flag: it writes its line on
// every call and leaves both super flags as they were, even the one that is set.
TEST_F(SceneTest, SuperOffTouchesNoFlag) {
    state.leftSuperShown = true;
    state.rightSuperShown = false;
    EXPECT_EQ(Scene("(super off)"), "super: off()\n");
    EXPECT_EQ(Scene("(super off)"), "super: off()\n");
    EXPECT_TRUE(state.leftSuperShown);
    EXPECT_FALSE(state.rightSuperShown);
}

// A fixed word may be followed by parameters after a comma, ASCII or Japanese, with blanks around
// them. Each parameter must be a known word: "quickly" or an empty one after the comma makes the
// whole direction unread. Known parameters are accepted even where they change nothing, so
// "(caption on, fast)" gives the same line as "(caption on)".
TEST_F(SceneTest, FixedWordsAndTheirParameterForms) {
    const struct {
        const char *direction;
        const char *text;
    } cases[] = {
        {"(caption on)", "setcaption( switch=on, border=on )\n"},
        {"(caption on, fast)", "setcaption( switch=on, border=on )\n"},
        {"(caption on、大きく)", "setcaption( switch=on, border=on )\n"},
        {"( caption on , slow , no blocking )", "setcaption( switch=on, border=on )\n"},
        {"(caption on, quickly)", ""},
        {"(caption on,)", ""},
        {"(caption onward)", ""},
        {"(caption off)", "setcaption( switch=off )\n"},
        {"(offline)", "skipscript( switch=on )\n"},
        {"(online, very slow)", "skipscript( switch=off )\n"},
        {"(online now)", ""},
        {"（字幕を出す）", "setcaption( switch=on, border=on )\n"},
        {"()", ""},
        {"(", ""},
        {"", ""},
        {"(unknown)", ""},
        // A word followed by anything but a comma ends the tests.
        {"(night owl)", ""},
        {"(setting)", ""},
        // Canonical phrases without a test of their own.
        {"(bustshot of A)", ""},
        {"(waistshot of A)", ""},
        {"(fullshot of B)", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Scene(c.direction), c.text) << c.direction;
    }
}

// The number goes into the line as it was written, 2.5 as time=2.5, with full-width digits turned
// into ASCII ones. Zero, negative and non-numeric times are refused, and so is a number without
// its unit. A bare "(wait)" gives time=1.0. Singular and plural units are both taken whatever the
// number, and known parameters have no effect on the line.
TEST_F(SceneTest, Waits) {
    const struct {
        const char *direction;
        const char *text;
    } cases[] = {
        {"(wait 3 seconds)", "wait( time=3 )\n"},
        {"(wait 1 second)", "wait( time=1 )\n"},
        {"(wait 2.5 seconds, no blocking)", "wait( time=2.5 )\n"},
        {"(wait 2.5 second, slow, much)", "wait( time=2.5 )\n"},
        {"(wait   3   seconds)", "wait( time=3 )\n"},
        {"(wait 3 seconds, quickly)", ""},
        {"(wait 3 seconds slow)", ""},
        {"(wait 3 secondss)", ""},
        {"(wait 3 minutes)", ""},
        {"(wait -2 seconds)", ""},
        {"(wait 0 seconds)", ""},
        {"(wait x seconds)", ""},
        {"(wait 3)", ""},
        {"(wait , slow)", ""},
        {"(wait)", "wait( time=1.0 )\n"},
        {"(wait, no blocking)", "wait( time=1.0 )\n"},
        {"(waiting)", ""},
        {"（3秒待つ）", "wait( time=3 )\n"},
        {"（３．５秒待つ）", "wait( time=3.5 )\n"},
        {"（3秒待つ、待たずに）", "wait( time=3 )\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Scene(c.direction), c.text) << c.direction;
    }
}

// These words take no parameters at all: even "fast", which is valid elsewhere, leaves the opening
// on. The two flags are independent, so turning the ending off does not touch the opening.
TEST_F(SceneTest, OpeningAndEndingOffOnlyAsTheWholeDirection) {
    EXPECT_TRUE(isOpeningOn(state));
    EXPECT_EQ(Scene("(opening off, fast)"), "");
    EXPECT_TRUE(isOpeningOn(state));
    EXPECT_EQ(Scene("(opening off)"), "// Opening is off.\n");
    EXPECT_FALSE(isOpeningOn(state));
    EXPECT_TRUE(isEndingOn(state));
    EXPECT_EQ(Scene("(ending offf)"), "");
    EXPECT_EQ(Scene("（エンディングなし）"), "// Ending is off.\n");
    EXPECT_FALSE(isEndingOn(state));
    EXPECT_FALSE(isOpeningOn(state));
    // The reset turns both flags on again and leaves the initial lighting at -1, which means that
    // no preset is chosen.
    resetSceneFlags(state);
    EXPECT_TRUE(isOpeningOn(state));
    EXPECT_TRUE(isEndingOn(state));
    EXPECT_EQ(getInitialLighting(state), -1);
    EXPECT_EQ(Scene("（オープニングなし）"), "// Opening is off.\n");
}

// A set name is looked up in two steps: "hall" gives the model name S2, and S2 gives the file.
// Before the body starts, the direction only stores the model name and writes a comment;
// afterwards it writes the lines that open the model and change to it.
TEST_F(SceneTest, SetBeforeAndAfterTheBody) {
    state.setModelNames[L"hall"] = L"S2";
    state.setModelFiles[L"S2"] = L"Set\\hall\\hall.obj";
    EXPECT_EQ(Scene("(set: hall)"), "// Initial set is set to \"S2.\"\n");
    EXPECT_EQ(Utf8(state.initialSetName), "S2");
    EXPECT_FALSE(state.scene.bodyStarted);
    EXPECT_EQ(Scene("(set hall)"), "");
    EXPECT_EQ(Scene("(set: nowhere)"), "");
    EXPECT_EQ(Scene("(set: hall、quickly)"), "");
    EXPECT_EQ(Scene("(set: hall、)"), "");
    // The directions refused above, with no colon, an unknown name or a bad parameter, must not
    // disturb the name chosen earlier.
    EXPECT_EQ(Utf8(state.initialSetName), "S2");

    // From here the same direction writes script lines. The accepted spellings cover both colons,
    // blanks around the name, the model name S2 used directly, and known parameters.
    markBodyStarted(state);
    const std::string lines = "set: openmodel( name=S2, filename=\"Set\\hall\\hall.obj\" )\n"
                              "set: change( name=S2 )\n";
    const char *const accepted[] = {"(set: hall)", "(set：hall)", "(set : S2 )",
                                    "(set: hall、slow、待たずに)", "（セット：hall，速く）"};
    for (const char *direction : accepted) {
        EXPECT_EQ(Scene(direction), lines) << direction;
    }
}

// Inside a quoted text a double quote becomes an apostrophe, because it would end the text early:
// a"b.obj is written as a'b.obj. The unquoted name parameter and the stored initialSetName keep
// the quote, so the model is still known by its real name.
TEST_F(SceneTest, SetNamesWithADoubleQuoteStayBalanced) {
    state.setModelNames[L"odd"] = L"O\"1";
    state.setModelFiles[L"O\"1"] = L"Set\\a\"b.obj";
    const std::string before = Scene("(set: odd)");
    EXPECT_EQ(before, "// Initial set is set to \"O'1.\"\n");
    EXPECT_EQ(Utf8(state.initialSetName), "O\"1");
    markBodyStarted(state);
    const std::string after = Scene("(set: odd)");
    EXPECT_EQ(after, "set: openmodel( name=O\"1, filename=\"Set\\a'b.obj\" )\n"
                     "set: change( name=O\"1 )\n");
    const std::string line = after.substr(0, after.find('\n'));
    // Counting starts at filename= because the unquoted name before it holds a quote of its own;
    // over the whole line the count would be 3.
    const std::string quoted = line.substr(line.find("filename="));
    EXPECT_EQ(std::count(quoted.begin(), quoted.end(), '"'), 2);
}

// Before the body, a lighting direction stores an index, 0 for daylight, 1 for night, 2 for
// candlelight and 3 for light off, and writes only a comment. The last one read wins; an unread
// word such as "nightfall" leaves the index at 3.
TEST_F(SceneTest, LightingBeforeTheBodyOnlyChoosesThePreset) {
    EXPECT_EQ(Scene("(daylight)"), "// Initial lighting is set to \"daylight.\"\n");
    EXPECT_EQ(getInitialLighting(state), 0);
    EXPECT_EQ(Scene("(night)"), "// Initial lighting is set to \"night.\"\n");
    EXPECT_EQ(getInitialLighting(state), 1);
    EXPECT_EQ(Scene("(candlelight, slow)"), "// Initial lighting is set to \"candlelight.\"\n");
    EXPECT_EQ(getInitialLighting(state), 2);
    EXPECT_EQ(Scene("(light off)"), "// Initial lighting is set to \"light off.\"\n");
    EXPECT_EQ(getInitialLighting(state), 3);
    EXPECT_EQ(Scene("(nightfall)"), "");
    EXPECT_EQ(getInitialLighting(state), 3);
    EXPECT_FALSE(state.scene.bodyStarted);
}

// After the body has started, the lines come from the scene text stored under the lighting's name.
// When that text is empty, a comment naming it is written in place of the lines, without the
// skipscript pair around it.
TEST_F(SceneTest, LightingAfterTheBodyWritesItsText) {
    markBodyStarted(state);
    const struct {
        const char *direction;
        const char *text;
        const char *missing;
    } cases[] = {
        {"(daylight)", "daylight", "// daylight_qorv cannot be retrieved.\n"},
        {"(night)", "night", "// night_qorv cannot be retrieved.\n"},
        {"(candlelight)", "candlelight", "// candlelight_qorv cannot be retrieved.\n"},
        {"(light off)", "lightoff", "// lightoff_qorv cannot be retrieved.\n"},
    };
    // The lines of a change run in a skipscript region: no frame shows them half done.
    for (const auto &c : cases) {
        EXPECT_EQ(Scene(c.direction), "skipscript( switch=on )\n" +
                                          Utf8(state.sceneText(Wide(c.text))) +
                                          "skipscript( switch=off )\n")
            << c.direction;
        // sceneText returns a reference, so this empties the stored text itself. It has to follow
        // the first check, which still needs the text.
        state.sceneText(Wide(c.text)).clear();
        EXPECT_EQ(Scene(c.direction), c.missing) << c.direction;
    }
    // Lighting changes inside the body do not choose a preset: the index is still at its starting
    // value.
    EXPECT_EQ(getInitialLighting(state), -1);
    state.sceneText(L"night") = L"light: night()\n";
    EXPECT_EQ(Scene("（夜）"),
              "skipscript( switch=on )\nlight: night()\nskipscript( switch=off )\n");
}

// With a single character, a bare upshot or trackshot can only mean that one. A letter outside the
// cast falls back to A, so "(upshot of B)" shows A. A twoshot needs two characters and gives
// nothing, even when letters are named.
TEST_F(SceneTest, CastOfOne) {
    builder.Cast(L'A');
    const struct {
        const char *direction;
        std::string text;
    } cases[] = {
        {"(upshot)", kCam + CloseupLine("A", "1.0", "yes")},
        {"(upshot, fast, no blocking)", kCam + CloseupLine("A", "2.0", "no")},
        {"(upshot of B)", kCam + CloseupLine("A", "1.0", "yes")},
        {"(trackshot)", kCam + "camera: catch( name=Cam, target=A )\n"},
        {"(trackshot, much)", kCam + "camera: catch( name=Cam, target=A )\n"},
        {"(twoshot)", ""},
        {"(twoshot of AB)", ""},
        {"(upshots)", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Scene(c.direction), c.text) << c.direction;
    }
}

TEST_F(SceneTest, CastOfTwo) {
    const struct {
        const char *direction;
        std::string text;
    } cases[] = {
        {"(upshot)", ""},
        {"(trackshot)", ""},
        {"(twoshot)", kCam + TwoshotLine("A", "B", "1.0", "yes")},
        {"(twoshot, very slow, blocking)", kCam + TwoshotLine("A", "B", "0.25", "yes")},
        {"(twoshot of BA)", kCam + TwoshotLine("B", "A", "1.0", "yes")},
        {"(upshot of b)", kCam + CloseupLine("B", "1.0", "yes")},
        {"(upshot of B)", kCam + CloseupLine("B", "1.0", "yes")},
        {"(upshot of Ｂ)", kCam + CloseupLine("B", "1.0", "yes")},
        {"(upshot of C)", kCam + CloseupLine("A", "1.0", "yes")},
        {"(upshot of B, slow)", kCam + CloseupLine("B", "0.5", "yes")},
        {"(upshot of B slow)", ""},
        {"(upshot of B, quickly)", ""},
        {"(upshot of 3)", ""},
        {"(upshot of )", ""},
        {"(twoshot of A)", ""},
        {"(twoshot of A3)", ""},
        {"(trackshot on B)", kCam + "camera: catch( name=Cam, target=B )\n"},
        {"(trackshot on B, fast)", kCam + "camera: catch( name=Cam, target=B, speed=2.0 )\n"},
        {"(trackshot on B, no blocking, slow)",
         kCam + "camera: catch( name=Cam, target=B, speed=0.5, wait=no )\n"},
        {"(trackshot on z)", kCam + "camera: catch( name=Cam, target=A )\n"},
        {"(longshot)", kCamOther + kMoveStart + " )\n"},
        {"(longshot, slow, no blocking)", kCamOther + kMoveStart + ", speed=0.5, wait=no )\n"},
        {"(longshot, much)", kCamOther + kMoveStart + " )\n"},
        {"(longshots)", ""},
        // The user-language words: the letter stands before the word.
        {"（Ａのアップ）", kCam + CloseupLine("A", "1.0", "yes")},
        {"（Ｂを追う、速く）", kCam + "camera: catch( name=Cam, target=B, speed=2.0 )\n"},
        {"（ロングショット）", kCamOther + kMoveStart + " )\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Scene(c.direction), c.text) << c.direction;
    }
}

// A twoshot text is found by its pair of letters in either order, but $1 and $2 keep the order of
// the direction: "CA" uses the text of AC and fills in C, then A. A pair without a text of its
// own, such as BC, takes the general one. The same letter twice gives A and B, and an unknown Z
// counts as A, so "ZB" also becomes A and B.
TEST_F(SceneTest, CastOfThreeTwoshotKeys) {
    builder.Cast(L'C');
    state.twoshot.Register(L"AC", L"pair AC $1 $2 $3 $4\n");
    state.twoshot.Register(L"AB", L"pair AB $1 $2 $3 $4\n");
    const struct {
        const char *direction;
        std::string text;
    } cases[] = {
        {"(twoshot of CA)", kCam + "pair AC C A 1.0 yes\n"},
        {"(twoshot of AC, fast)", kCam + "pair AC A C 2.0 yes\n"},
        {"(twoshot of AA)", kCam + "pair AB A B 1.0 yes\n"},
        {"(twoshot of CC, no blocking)", kCam + "pair AB A B 1.0 no\n"},
        {"(twoshot of BA)", kCam + "pair AB B A 1.0 yes\n"},
        {"(twoshot of BC)", kCam + TwoshotLine("B", "C", "1.0", "yes")},
        {"(twoshot of ZB)", kCam + "pair AB A B 1.0 yes\n"},
        {"(twoshot)", ""},
        {"(upshot)", ""},
        {"(upshot of c)", kCam + CloseupLine("C", "1.0", "yes")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Scene(c.direction), c.text) << c.direction;
    }
}

TEST_F(SceneTest, ALetterThatNamesNobodyBecomesA) {
    // 'ｂ' stays a letter by its range but no longer maps to a character.
    state.keywords.Set(KeywordId::b1, L"β");
    EXPECT_EQ(Scene("(upshot of ｂ)"), kCam + CloseupLine("A", "1.0", "yes"));
    EXPECT_EQ(Scene("(trackshot on ｂ)"), kCam + "camera: catch( name=Cam, target=A )\n");
    // Only the letter that fails is replaced: B keeps the first place and the unmapped one becomes
    // A.
    EXPECT_EQ(Scene("(twoshot of Bｂ)"), kCam + TwoshotLine("B", "A", "1.0", "yes"));
}

// A scene text stored under trackshot or longshot replaces the built-in line. Its placeholders are
// filled even when the direction gives no parameters, with speed 1.0 and wait yes, where the
// built-in line would leave both out. The longshot has no target, so its $1 is the speed.
TEST_F(SceneTest, DescriptionTextsForTrackshotAndLongshot) {
    state.sceneText(L"trackshot") = L"camera: catch( name=Cam, target=$1, speed=$2, wait=$3 )\n";
    state.sceneText(L"longshot") = L"camera: longshot( speed=$1, wait=$2 )\n";
    EXPECT_EQ(Scene("(trackshot on B)"),
              kCam + "camera: catch( name=Cam, target=B, speed=1.0, wait=yes )\n");
    EXPECT_EQ(Scene("(trackshot on B, no blocking)"),
              kCam + "camera: catch( name=Cam, target=B, speed=1.0, wait=no )\n");
    EXPECT_EQ(Scene("(longshot, fast)"), kCamOther + "camera: longshot( speed=2.0, wait=yes )\n");
}

// A shot without a template is still a direction that was read: the camera switch is written and
// only the shot line is absent.
TEST_F(SceneTest, EmptyTemplatesLeaveTheSwitchLine) {
    state.store(L"closeup").store.Clear();
    state.twoshot.Clear();
    EXPECT_EQ(Scene("(upshot of A)"), kCam);
    EXPECT_EQ(Scene("(twoshot)"), kCam);
}

// With the switch text "toggle", texts registered under one key take turns. The turn belongs to
// the store and not to the letter: A gets the first text, B the second, and the next A the first
// again.
TEST_F(SceneTest, ToggledCloseups) {
    plover::SwitchedStore &closeup = state.store(L"closeup");
    closeup.store.Clear();
    closeup.store.Register(L"$", L"one $1\n");
    closeup.store.Register(L"$", L"two $1\n");
    closeup.switchText = L"toggle";
    EXPECT_EQ(Scene("(upshot of A)"), kCam + "one A\n");
    EXPECT_EQ(Scene("(upshot of B)"), kCam + "two B\n");
    EXPECT_EQ(Scene("(upshot of A)"), kCam + "one A\n");
}

// While automatic switching is on, each shot is enclosed in a line that turns it off and one that
// turns it on again, so the engine does not cut away during the shot. The flag itself stays set
// throughout. An unknown parameter changes neither the output nor the flag, and asking for
// automatic switching twice writes its line twice.
TEST_F(SceneTest, AutomaticCameraSwitchingWrapsShots) {
    const std::string shot = kCam + CloseupLine("A", "1.0", "yes");
    EXPECT_EQ(Scene("(auto camera switching, quickly)"), "");
    EXPECT_FALSE(state.autoCameraSwitching);
    EXPECT_EQ(Scene("(auto camera switching)"), kSwitchingOn);
    EXPECT_TRUE(state.autoCameraSwitching);
    EXPECT_EQ(Scene("(upshot of A)"), kSwitchingOff + shot + kSwitchingOn);
    EXPECT_EQ(Scene("(longshot)"), kSwitchingOff + kCamOther + kMoveStart + " )\n" + kSwitchingOn);
    EXPECT_EQ(Scene("(auto camera switching)"), kSwitchingOn);
    EXPECT_EQ(Scene("(manual camera switching, quickly)"), "");
    EXPECT_TRUE(state.autoCameraSwitching);
    EXPECT_EQ(Scene("(manual camera switching, slow)"), kSwitchingOff);
    EXPECT_FALSE(state.autoCameraSwitching);
    EXPECT_EQ(Scene("(upshot of A)"), shot);
    EXPECT_EQ(Scene("（カメラ自動切替）"), kSwitchingOn);
    EXPECT_TRUE(state.autoCameraSwitching);
}

// The scene builder must leave bodyStarted alone, whether the direction writes lines, only stores
// a choice or is not read. The set and lighting directions depend on it: if an earlier direction
// started the body, they would write script lines where they should choose the initial state.
TEST_F(SceneTest, NeverStartsTheBody) {
    state.setModelNames[L"hall"] = L"S2";
    state.setModelFiles[L"S2"] = L"hall.obj";
    for (const char *direction : {"(night)", "(set: hall)", "(upshot of A)", "(wait 2 seconds)",
                                  "(opening off)", "(nothing)"}) {
        Scene(direction);
        EXPECT_FALSE(state.scene.bodyStarted) << direction;
    }
}

// Through the line loop: lines without a speaker go to the scene builder first.
class SceneLineLoopTest : public SceneTest {
protected:
    // Converts a whole text with the standard handlers; -1 for both ends sets no range. Defaults
    // runs first on each call, and a scene text that the test stored beforehand is still used.
    std::string Convert(const std::string &input) {
        builder.Defaults();
        return Utf8(ConvertLines(state, Wide(input), -1, -1, LineHandlers::Standard()));
    }
};

// The talk line starts the body, so the same direction gives the comment before it and the
// lighting lines after it.
TEST_F(SceneLineLoopTest, NightBeforeAndAfterTheFirstTalkLine) {
    state.sceneText(L"night") = L"light: night()\n";
    const std::string body = Convert("(night)\nA: Hello.\n(night)\n");
    EXPECT_EQ(getInitialLighting(state), 1);
    const std::string comment = "// Initial lighting is set to \"night.\"\n";
    ASSERT_GT(body.size(), comment.size());
    EXPECT_EQ(body.substr(0, comment.size()), comment);
    EXPECT_NE(body.find("character: talk(name=A, text=\"Hello.\""), std::string::npos);
    const std::string night = "skipscript( switch=on )\nlight: night()\nskipscript( switch=off )\n";
    EXPECT_EQ(body.substr(body.size() - night.size()), night);
}

// The last line has no line end and must still be read.
TEST_F(SceneLineLoopTest, OpeningOffOnTheLastLine) {
    const std::string body = Convert("A: Hi.\nB: Bye.\n(opening off)");
    EXPECT_FALSE(isOpeningOn(state));
    EXPECT_TRUE(isEndingOn(state));
    const std::string comment = "// Opening is off.\n";
    // Guards the subtraction below: with a shorter body the unsigned difference would wrap and
    // substr would throw.
    ASSERT_GT(body.size(), comment.size());
    EXPECT_EQ(body.substr(body.size() - comment.size()), comment);
}

TEST_F(SceneLineLoopTest, BustshotAddsNothing) {
    // An empty result does not mean that nothing happened: the state still shows a started body.
    EXPECT_EQ(Convert("(bustshot of A)\n（Ａのバストショット）\n"), "");
    // Handed on to the character builder, which knows no such word either.
    EXPECT_TRUE(state.scene.bodyStarted);
}

// With no picture shown, the scene builder returns nothing for the first line, and the character
// builder adds nothing either. The bow has no speaker and is given to A.
TEST_F(SceneLineLoopTest, UnreadSceneDirectionsGoToTheCharacterBuilder) {
    EXPECT_EQ(Convert("(hide picture)\n(bow)\n"),
              "character: bow( name=A, speed=1.0, level=30.0, type=normal, wait=yes )\n");
}

} // namespace
