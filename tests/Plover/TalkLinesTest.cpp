// Talk lines: wait and caption options, the template choice per speaker and store, the voice
// values of the current model, the talk speeds, and the line loop's use of them.
#include <gtest/gtest.h>

#include <vector>

#include "PloverTestSupport.h"
#include "StateBuilder.h"
#include "entry/ConversionState.h"
#include "entry/FilConverter.h"
#include "entry/TalkLines.h"

namespace {

using namespace plover;
using plovertest::Utf8;
using plovertest::Wide;

//! A line of the default talk template, put together by hand.
std::string TalkLine(const std::string &name, const std::string &text, const std::string &caption,
                     const std::string &wait, const std::string &lipsync = "1.0",
                     const std::string &speed = "1.0", const std::string &pitch = "1.0",
                     const std::string &intonation = "1.0", const std::string &volume = "1.0") {
    // The output order is not the parameter order: lipsync lands between text and caption, so a
    // caller that sets only the speed must still write out lipsync. The closing newline lets
    // expected lines be joined with a plain +.
    return "character: talk(name=" + name + ", text=\"" + text + "\", lipsync=" + lipsync +
           ", caption=\"" + caption + "\", speed=" + speed + ", pitch=" + pitch +
           ", intonation=" + intonation + ", volume=" + volume + ", wait=" + wait + ")\n";
}

// Each test gets a fresh state, but the calls inside one test share it. Template turns, random
// draws and the body flag carry over from one Talk to the next, so the order of the checks
// matters.
class TalkTest : public ::testing::Test {
protected:
    TalkTest() : builder(state) {}

    // Takes and returns UTF-8, so the Japanese cases can be ordinary literals and failures print
    // readably, while buildTalkLines works on wide strings.
    std::string Talk(const std::string &speaker, const std::string &text) {
        return Utf8(buildTalkLines(state, Wide(speaker), Wide(text)));
    }

    // Must stay above the builder: members are initialised in declaration order, and the builder's
    // constructor is handed this state.
    ConversionState state;
    plovertest::StateBuilder builder;
};

// A final wait bracket sets the wait value and is removed; a caption bracket is then cut off the
// spoken text. A bracket that is neither, such as "(smile)" or "(caption)" without a colon, stays
// in the text. Without a caption each sentence becomes its own line.
TEST_F(TalkTest, ExampleTable) {
    builder.Defaults();
    const struct {
        const char *text;
        std::string lines;
    } cases[] = {
        {"Hello. How are you?",
         TalkLine("A", "Hello.", "", "yes") + TalkLine("A", "How are you?", "", "yes")},
        {"Hello. (no blocking)", TalkLine("A", "Hello.", "", "no")},
        {"Hello (caption: Hi there)", TalkLine("A", "Hello", "Hi there", "yes")},
        {"Hello (caption: Hi there) (no blocking)", TalkLine("A", "Hello", "Hi there", "no")},
        {"Hello (smile)", TalkLine("A", "Hello (smile)", "", "yes")},
        {"Hello (caption)", TalkLine("A", "Hello (caption)", "", "yes")},
        // The same with the keyword brackets, colon and words.
        {"こんにちは（字幕：やあ）", TalkLine("A", "こんにちは", "やあ", "yes")},
        {"こんにちは（字幕：やあ）（待たずに）", TalkLine("A", "こんにちは", "やあ", "no")},
        {"こんにちは。（待たずに）", TalkLine("A", "こんにちは。", "", "no")},
        {"こんにちは。(no blocking)", TalkLine("A", "こんにちは。", "", "no")},
        {"Hello (caption：Hi)", TalkLine("A", "Hello", "Hi", "yes")},
        {"Hello (字幕: Hi)", TalkLine("A", "Hello", "Hi", "yes")},
        {"Hello （caption: Hi）", TalkLine("A", "Hello", "Hi", "yes")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Talk("A", c.text), c.lines) << c.text;
    }
}

// The caption runs from its colon to the bracket that closes the whole text, which is why "Hi
// (caption: x) (smile)" gives the caption "x) (smile". A final wait bracket is taken off before
// that, so it never ends up in a caption.
TEST_F(TalkTest, EdgeCases) {
    builder.Defaults();
    const struct {
        const char *speaker;
        const char *text;
        std::string lines;
    } cases[] = {
        // A blocking bracket changes nothing.
        {"A", "Hello. Bye. (blocking)",
         TalkLine("A", "Hello.", "", "yes") + TalkLine("A", "Bye.", "", "yes")},
        {"A", "Hello. Bye. (待って)",
         TalkLine("A", "Hello.", "", "yes") + TalkLine("A", "Bye.", "", "yes")},
        // A wait direction counts only in a final bracket.
        {"A", "Hi (no blocking) there", TalkLine("A", "Hi (no blocking) there", "", "yes")},
        {"A", "Hi (smile) (no blocking)", TalkLine("A", "Hi (smile)", "", "no")},
        // A caption word without a colon: the whole text is spoken.
        {"A", "Hello (caption Hi)", TalkLine("A", "Hello (caption Hi)", "", "yes")},
        {"A", "Hi (captionx: y)", TalkLine("A", "Hi (captionx: y)", "", "yes")},
        // The caption bracket may be any bracket; the talk text is all before it.
        {"A", "Hi (smile) (caption: x)", TalkLine("A", "Hi (smile)", "x", "yes")},
        {"A", "Hi (caption: x) (smile)", TalkLine("A", "Hi", "x) (smile", "yes")},
        // A caption line is not split.
        {"B", "One. Two. (caption: x)", TalkLine("B", "One. Two.", "x", "yes")},
        // Only a caption.
        {"A", "(caption: hi)", TalkLine("A", "", "hi", "yes")},
        {"A", "（字幕：こんにちは）（待たずに）", TalkLine("A", "", "こんにちは", "no")},
        // Double quotes are spoken as single quotes, in the caption too.
        {"A", "Say \"hi\" (caption: \"yo\")", TalkLine("A", "Say 'hi'", "'yo'", "yes")},
        {"A", "Say \"hi\".", TalkLine("A", "Say 'hi'.", "", "yes")},
        // Brackets without an opening one.
        {"A", "Hello)", TalkLine("A", "Hello)", "", "yes")},
        // Speakers outside the cast make nothing.
        {"C", "Hello.", ""},
        {"C", "Hello (caption: x)", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Talk(c.speaker, c.text), c.lines) << c.text;
    }
}

TEST_F(TalkTest, TheSplitterIsChosenForTheWholeText) {
    builder.Defaults();
    // One Japanese character makes the whole text Japanese: ". " ends no sentence there.
    EXPECT_EQ(Talk("A", "Hello. World. はい。"), TalkLine("A", "Hello. World. はい。", "", "yes"));
    // Without the Japanese sentence the same words are split after each full stop, so the
    // difference comes from the text as a whole and not from the first sentences.
    EXPECT_EQ(Talk("A", "Hello. World."),
              TalkLine("A", "Hello.", "", "yes") + TalkLine("A", "World.", "", "yes"));
}

// The flag lives in the shared state, so both empty inputs must be checked while it is still
// false. Speaker "C" comes last because it sets the flag.
TEST_F(TalkTest, BodyStartedForEveryNonEmptySpeakerAndText) {
    builder.Defaults();
    EXPECT_EQ(Talk("A", ""), "");
    EXPECT_FALSE(state.scene.bodyStarted);
    EXPECT_EQ(Talk("", "Hello."), "");
    EXPECT_FALSE(state.scene.bodyStarted);
    // No line results (outside the cast), yet the body has started.
    EXPECT_EQ(Talk("C", "Hello."), "");
    EXPECT_TRUE(state.scene.bodyStarted);
}

// Three things must come together: an opening bracket, the caption word and a colon directly after
// the word. "(captions: x)" fails on the extra letter, "(caption)" on the missing colon and
// "caption: x" on the missing bracket. Another bracket may stand in front.
TEST_F(TalkTest, CaptionDirection) {
    const struct {
        const char *text;
        bool caption;
    } cases[] = {
        {"(caption: x)", true}, {"（字幕：x）", true},         {"(caption：x)", true},
        {"(字幕:x)", true},     {"(smile)(caption: x)", true}, {"(no blocking)", false},
        {"(caption x)", false}, {"(captions: x)", false},      {"(caption)", false},
        {"(smile)", false},     {"caption: x", false},         {"(字幕)", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(hasCaptionDirection(state, Wide(c.text)), c.caption) << c.text;
    }
}

// A has templates of its own, while B has none and falls back on those stored under "$". The two
// lists keep separate turns: B's call between A's first and second does not move A's turn, so A
// still goes on to A2.
TEST_F(TalkTest, ToggleGivesOneTwoOneAndSharesTheAnyTurn) {
    builder.Talk(L"A", L"A1 $2\n")
        .Talk(L"A", L"A2 $2\n")
        .Talk(L"$", L"S1 $2\n")
        .Talk(L"$", L"S2 $2\n")
        .TalkSwitch(L"toggle")
        .Defaults();
    EXPECT_EQ(Talk("A", "a."), "A1 a.\n");
    EXPECT_EQ(Talk("B", "b."), "S1 b.\n");
    EXPECT_EQ(Talk("A", "a."), "A2 a.\n");
    EXPECT_EQ(Talk("A", "a."), "A1 a.\n");
    EXPECT_EQ(Talk("B", "b."), "S2 b.\n");
    // Every sentence chooses afresh.
    EXPECT_EQ(Talk("A", "x. y. z."), "A2 x.\nA1 y.\nA2 z.\n");
    // Toggle mode draws nothing from the generator.
    RandomGenerator fresh;
    // Both generators begin at the same default position, so equal next values prove that nothing
    // was drawn from the state's generator. A single draw would shift it by one.
    EXPECT_EQ(state.random.Next(), fresh.Next());
}

// The draws are not reduced by remainder: 41 and 18467 are both odd yet pick templates 1 and 2.
// The choice goes by size, as 15724 still gives the first template and 18467 already the second.
TEST_F(TalkTest, RandomDrawsOncePerLine) {
    builder.Talk(L"A", L"A1 $2\n").Talk(L"A", L"A2 $2\n").TalkSwitch(L"random").Defaults();
    state.random.Seed(1);
    // Seed 1 draws 41, 18467, 6334, 26500, 19169, 15724: templates 1, 2, 1, 2, 2, 1 of two.
    EXPECT_EQ(Talk("A", "a. b. c."), "A1 a.\nA2 b.\nA1 c.\n");
    // Uses the fourth draw, 26500, since the three sentences before it took one draw each.
    EXPECT_EQ(Talk("A", "d."), "A2 d.\n");
    // A caption line is not split, so its two sentences cost one draw, the fifth. The sixth,
    // 15724, is then left for "g." and gives A1.
    EXPECT_EQ(Talk("A", "e. f. (caption: x)"), "A2 e. f.\n");
    EXPECT_EQ(Talk("A", "g."), "A1 g.\n");
}

TEST_F(TalkTest, AnyOtherSwitchTextTakesTheTurnWithoutMovingIt) {
    // The capitalised words are here because the mode is matched by case: "Toggle" and "Random"
    // are neither of the two known modes.
    for (const wchar_t *mode : {L"", L"Toggle", L"Random"}) {
        // A new state for each mode, so that the turn and the generator start from the beginning
        // every time.
        ConversionState other;
        // The switch is set after Defaults() so that the mode under test is the last value
        // written.
        plovertest::StateBuilder(other)
            .Talk(L"A", L"A1 $2\n")
            .Talk(L"A", L"A2 $2\n")
            .Defaults()
            .TalkSwitch(mode);
        std::wstring lines;
        for (int i = 0; i < 3; ++i) {
            // Three calls are needed to tell the cases apart: toggling would give A1, A2, A1,
            // whereas a turn that is read but not moved gives A1 each time.
            lines += buildTalkLines(other, L"A", L"a.");
        }
        EXPECT_EQ(lines, L"A1 a.\nA1 a.\nA1 a.\n") << Utf8(mode);
        RandomGenerator fresh;
        EXPECT_EQ(other.random.Next(), fresh.Next()) << Utf8(mode);
    }
}

// The ordinary and the subimage store each keep their own turn. Two subimage lines between T1 and
// the next ordinary line do not disturb it, so that line is T2; the subimage turn likewise resumes
// where it stopped and wraps round to S1.
TEST_F(TalkTest, SubimageTalkWhileAPictureIsShown) {
    builder.Talk(L"$", L"T1 $2\n")
        .Talk(L"$", L"T2 $2\n")
        .SubimageTalk(L"$", L"S1 $2\n")
        .SubimageTalk(L"$", L"S2 $2\n")
        .TalkSwitch(L"toggle")
        .SubimageTalkSwitch(L"toggle")
        .Defaults();
    EXPECT_EQ(Talk("A", "a."), "T1 a.\n");
    state.pictureShown = true;
    EXPECT_EQ(Talk("A", "b."), "S1 b.\n");
    // A and B both fall back on "$" here and so share one turn: A took S1, which leaves S2 for B.
    EXPECT_EQ(Talk("B", "c."), "S2 c.\n");
    state.pictureShown = false;
    EXPECT_EQ(Talk("A", "d."), "T2 d.\n");
    state.pictureShown = true;
    EXPECT_EQ(Talk("A", "e."), "S1 e.\n");
}

TEST_F(TalkTest, NoTemplateDropsTheWholeText) {
    // The subimagetalk store of this state is empty: every line fails.
    builder.Talk(L"$", plovertest::kDefaultTalkTemplate).TalkSwitch(L"random");
    // A needs a model with voice values; without one, lines would be dropped for that reason and
    // the test would prove nothing about templates.
    builder.Model(L'A', L"太郎", L"Taro");
    state.pictureShown = true;
    EXPECT_EQ(Talk("A", "One. Two."), "");
    EXPECT_EQ(Talk("A", "One (caption: x)"), "");
    state.pictureShown = false;
    // The same speaker and model now produce a line, so the empty results above came from the
    // store and not from the voice lookup.
    EXPECT_EQ(Talk("A", "One."), TalkLine("A", "One.", "", "yes"));
}

// The model's four voice values are taken as a set from one table, the Japanese one first, and are
// never mixed. The speed does not come from the model at this point but from the talkSpeed table.
// The two tables use distinct numbers (0.x and 1.x), so each result shows its source.
TEST_F(TalkTest, VoiceValuesOfTheCurrentModel) {
    plover::ModelSettings japanese = plovertest::DefaultModel();
    japanese.lipsync = L"0.1";
    japanese.pitch = L"0.2";
    japanese.intonation = L"0.3";
    japanese.volume = L"0.4";
    plover::ModelSettings english = plovertest::DefaultModel();
    english.lipsync = L"1.1";
    english.pitch = L"1.2";
    english.intonation = L"1.3";
    english.volume = L"1.4";
    // Lacks just the volume. If the tables were mixed per value, C would show 0.1, 0.2 and 0.3
    // with only the volume from the English table.
    plover::ModelSettings partial = japanese;
    partial.volume.clear();
    // C, D and E have to be speakers here; with the defaults alone, a line for "C" makes nothing.
    builder.Cast(L'E').Defaults();
    // A: the Japanese table has the current model.
    builder.JapaneseModel(L'A', L"花子", japanese).EnglishModel(L'A', L"花子", english);
    builder.Current(L'A', L"花子");
    // B: the current model is known only under its English name.
    builder.JapaneseModel(L'B', L"次郎", japanese).EnglishModel(L'B', L"Jiro", english);
    builder.Current(L'B', L"Jiro");
    // C: one Japanese voice value is empty, so all four come from the English table.
    builder.JapaneseModel(L'C', L"三郎", partial).EnglishModel(L'C', L"三郎", english);
    builder.Current(L'C', L"三郎");
    // D: neither table has the current model; E: no current model at all.
    builder.Current(L'D', L"nobody");
    state.currentModelByCharacter.erase(L'E');
    state.characters.talkSpeed[L'A'] = L"1.5";
    // With no entry in the speed table, C is expected to speak at "1.0".
    state.characters.talkSpeed.erase(L'C');

    EXPECT_EQ(Talk("A", "a."), TalkLine("A", "a.", "", "yes", "0.1", "1.5", "0.2", "0.3", "0.4"));
    EXPECT_EQ(Talk("B", "b."), TalkLine("B", "b.", "", "yes", "1.1", "1.0", "1.2", "1.3", "1.4"));
    EXPECT_EQ(Talk("C", "c."), TalkLine("C", "c.", "", "yes", "1.1", "1.0", "1.2", "1.3", "1.4"));
    EXPECT_EQ(Talk("D", "d. e."), "");
    EXPECT_EQ(Talk("E", "e."), "");

    // Marker values: a failed choice must leave all six outputs as they were, and any write would
    // replace one of the markers.
    std::wstring talkTemplate = L"kept";
    std::wstring lipsync = L"kept";
    std::wstring speed = L"kept";
    std::wstring pitch = L"kept";
    std::wstring intonation = L"kept";
    std::wstring volume = L"kept";
    EXPECT_FALSE(
        chooseTalkTemplate(state, L"D", talkTemplate, lipsync, speed, pitch, intonation, volume));
    EXPECT_EQ(talkTemplate + lipsync + speed + pitch + intonation + volume,
              L"keptkeptkeptkeptkeptkept");
    // The same variables are passed again, so this also shows that a successful choice overwrites
    // each of them.
    EXPECT_TRUE(
        chooseTalkTemplate(state, L"B", talkTemplate, lipsync, speed, pitch, intonation, volume));
    EXPECT_EQ(talkTemplate, plovertest::kDefaultTalkTemplate);
    EXPECT_EQ(lipsync + L"|" + speed + L"|" + pitch + L"|" + intonation + L"|" + volume,
              L"1.1|1.0|1.2|1.3|1.4");
}

// The speed of the current model is looked up in the Japanese table, then in the English one, and
// falls back to "1.0". An empty speed counts as missing, so C moves on from its Japanese entry to
// the English "2.0".
TEST_F(TalkTest, InitTalkSpeeds) {
    plover::ModelSettings fast = plovertest::DefaultModel();
    fast.speed = L"1.3";
    plover::ModelSettings slow = plovertest::DefaultModel();
    slow.speed = L"0.7";
    plover::ModelSettings noSpeed = plovertest::DefaultModel();
    noSpeed.speed.clear();
    plover::ModelSettings quick = plovertest::DefaultModel();
    quick.speed = L"2.0";
    builder.Cast(L'F');
    builder.JapaneseModel(L'A', L"a", fast).EnglishModel(L'A', L"a", slow).Current(L'A', L"a");
    builder.EnglishModel(L'B', L"b", slow).Current(L'B', L"b");
    builder.JapaneseModel(L'C', L"c", noSpeed).EnglishModel(L'C', L"c", quick).Current(L'C', L"c");
    builder.JapaneseModel(L'D', L"d", fast); // no current model
    builder.Current(L'E', L"missing");
    initTalkSpeeds(state);
    // Read with at(), which throws for a missing key, so the checks also prove that an entry
    // exists, even for "Z", which was given no model.
    const auto &speeds = state.characters.talkSpeed;
    EXPECT_EQ(speeds.at(L'A'), L"1.3");
    EXPECT_EQ(speeds.at(L'B'), L"0.7");
    EXPECT_EQ(speeds.at(L'C'), L"2.0");
    EXPECT_EQ(speeds.at(L'D'), L"1.0");
    EXPECT_EQ(speeds.at(L'E'), L"1.0");
    EXPECT_EQ(speeds.at(L'Z'), L"1.0");
    // Talk lines read the speed.
    builder.Defaults();
    // The "1.0" is the default lipsync, written out because speed follows it in the parameter
    // list. Speed 1.3 also shows that the later Defaults() call left the computed table alone.
    EXPECT_EQ(Talk("A", "a."), TalkLine("A", "a.", "", "yes", "1.0", "1.3"));
}

TEST_F(TalkTest, PlaceholdersFilledInOnePass) {
    // A caption holding "$2" keeps it: the caption is never searched for placeholders.
    builder.Talk(L"$", L"$4 says $2\n").TalkSwitch(L"random").Defaults();
    // A second pass over the filled line would turn the caption's "$2" into the talk text and give
    // "Hello dollars says Hello".
    EXPECT_EQ(Talk("A", "Hello (caption: $2 dollars)"), "$2 dollars says Hello\n");
    // Talk text holding placeholders stays as spoken.
    EXPECT_EQ(Talk("A", "Cost $1 and $9."), " says Cost $1 and $9.\n");
}

// The two kinds of line differ: a caption line fills just the first $2 and leaves later ones as
// they stand, while split lines fill every one. The other placeholders are filled in both.
TEST_F(TalkTest, TextPlaceholderOnCaptionAndSplitLines) {
    ConversionState twice;
    plovertest::StateBuilder(twice).Talk(L"$", L"$2|$2|$4|$9\n").TalkSwitch(L"random").Defaults();
    EXPECT_EQ(buildTalkLines(twice, L"A", L"Hi (caption: x)"), L"Hi|$2|x|yes\n");
    EXPECT_EQ(buildTalkLines(twice, L"A", L"Hi. Bye."), L"Hi.|Hi.||yes\nBye.|Bye.||yes\n");

    ConversionState none;
    plovertest::StateBuilder(none).Talk(L"$", L"say($4)\n").TalkSwitch(L"random").Defaults();
    // A template without $2 is still used for a caption line; the spoken text "Hi" is simply lost.
    EXPECT_EQ(buildTalkLines(none, L"A", L"Hi (caption: x)"), L"say(x)\n");
}

// Placeholder $n takes values[n - 1], so $2 is the talk text at index 1. A dollar sign not
// followed by 1 to 9 is copied as it is: in "$$1" the first one stays and the second forms $1,
// giving "$A". Just one digit is read, so "$12" is $1 followed by a literal 2.
TEST(TalkPlaceholders, OneDigitAfterTheDollar) {
    const std::wstring v[9] = {L"A", L"T", L"3", L"C", L"5", L"6", L"7", L"8", L"W"};
    const std::wstring *const values[9] = {&v[0], &v[1], &v[2], &v[3], &v[4],
                                           &v[5], &v[6], &v[7], &v[8]};
    const struct {
        const wchar_t *in;
        bool firstTextOnly;
        const wchar_t *out;
    } cases[] = {
        {L"$1$2$3$4$5$6$7$8$9", false, L"AT3C5678W"},
        {L"$$1 $0 $x $", false, L"$A $0 $x $"},
        {L"$12 $21", false, L"A2 T1"},
        {L"$2 $2 $2", false, L"T T T"},
        {L"$2 $2 $2", true, L"T $2 $2"},
        {L"", false, L""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(fillPlaceholders(c.in, values, c.firstTextOnly), c.out) << Utf8(c.in);
    }
}

TEST_F(TalkTest, ThroughTheLineLoop) {
    builder.Defaults();
    std::vector<std::wstring> directions;
    LineHandlers handlers = LineHandlers::Standard();
    // Returning an empty string makes the loop go on to the character direction handler. The
    // vector is captured by reference to record the order of the calls.
    handlers.sceneDirection = [&](ConversionState &, const std::wstring &direction) {
        directions.push_back(L"scene " + direction);
        return std::wstring();
    };
    handlers.characterDirection = [&](ConversionState &, const std::wstring &speaker,
                                      const std::wstring &direction) {
        directions.push_back(L"character " + speaker + L" " + direction);
        return L"// " + direction + L"\n";
    };
    // Bare caption lines are spoken by A, even the last one, which follows lines of B. The bare
    // wait bracket is not a caption and goes to the direction handlers instead.
    const std::wstring input = Wide("(caption: hello)\n"
                                    "(no blocking)\n"
                                    "B: Hi. (no blocking)\n"
                                    "B: (caption: bye)\n"
                                    "（字幕：やあ）\n");
    const std::wstring body = ConvertLines(state, input, -1, -1, handlers);
    EXPECT_EQ(Utf8(body), TalkLine("A", "", "hello", "yes") + "// (no blocking)\n" +
                              TalkLine("B", "Hi.", "", "no") + TalkLine("B", "", "bye", "yes") +
                              TalkLine("A", "", "やあ", "yes"));
    // An ASSERT, since the indexing below would be out of range otherwise. Two entries also prove
    // that no caption line and no line with a speaker reached a direction handler.
    ASSERT_EQ(directions.size(), 2u);
    EXPECT_EQ(directions[0], L"scene (no blocking)");
    EXPECT_EQ(directions[1], L"character NO (no blocking)");
    EXPECT_TRUE(state.scene.bodyStarted);
}

} // namespace
