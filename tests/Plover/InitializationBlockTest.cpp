// The initialization block: skipscript lines, pre-scans of autogesture and autoswitching, cast
// texts, the initial set, lighting and markers, and the removal of unfilled title lines. Expected
// texts are written by hand.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "PloverTestSupport.h"
#include "entry/ConversionState.h"
#include "entry/InitializationBlock.h"

namespace {

using plover::ConversionState;
const std::size_t npos = std::wstring::npos;

// The last character letter B makes the cast A and B, which is why a statement for C has no effect
// in the gesture test. The two-line night text lets the expected settings show where lighting is
// inserted.
std::unique_ptr<ConversionState> NewState() {
    auto state = std::make_unique<ConversionState>();
    state->keywords = plovertest::ShippedKeywords();
    state->lastCharacterLetter = L'B';
    state->sceneText(L"night") = L"N1\nN2\n";
    return state;
}

//! A cast model for the letter with the given text in the Japanese and English tables.
void SetModel(ConversionState &state, wchar_t letter, const std::wstring &japanese,
              const std::wstring &english) {
    // The model name is the key that joins the letter's current model to its entry in both tables,
    // so it has to be the same in all three places.
    state.currentModelByCharacter[letter] = L"m";
    state.settingsByJapaneseName[letter][L"m"].text = japanese;
    state.settingsByEnglishName[letter][L"m"].text = english;
}

// The smallest complete block: an on line, one line of content and an off line. The content line A
// shows on which side of it a text was inserted.
const std::wstring kSetting = L"skipscript( switch=on )\nA\nskipscript( switch=off )\n";

// A match must begin a line, be closed by its bracket and carry exactly the wanted value, so
// "offline" is not "off". Blanks, tabs and wide blanks between the parts are allowed.
TEST(InitializationBlock, FindSkipscriptSwitch) {
    const plover::KeywordTable keywords = plovertest::ShippedKeywords();
    const struct {
        const wchar_t *text;
        const wchar_t *value;
        // The offset at which the matching line begins. In the last case the "maybe" line takes 26
        // characters and its line feed, so the on line begins at 27.
        std::size_t expected;
    } cases[] = {
        {L"skipscript( switch=off )\n", L"off", 0},
        {L"skipscript(switch=off)", L"off", 0},
        {L"skipscript( switch = off )\n", L"off", 0},
        {L"skipscript\t(\u3000switch=on )\n", L"on", 0},
        {L"skipscript( switch=offline )\n", L"off", npos},
        {L"x skipscript( switch=off )\n", L"off", npos},
        {L"x\nskipscript( switch=on )\n", L"on", 2},
        {L"skipscript( switch=on\n", L"on", npos},
        {L"skipscript( switch=on )\n", L"off", npos},
        {L"skipscript( switch=on )\n", L"yes", npos},
        {L"skipscript( switch=maybe )\nskipscript( switch=on )\n", L"on", 27},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(plover::findSkipscriptSwitch(keywords, c.text, c.value), c.expected)
            << plovertest::Utf8(c.text) << " / " << plovertest::Utf8(c.value);
    }
    // The order of the two switches decides: an off line ahead of an on line closes a skip begun
    // earlier, while an off line behind an on line belongs to that later on line. Text without a
    // skipscript line closes nothing.
    EXPECT_TRUE(plover::openingClosesSkip(keywords, L"skipscript( switch=off )\n"));
    EXPECT_TRUE(plover::openingClosesSkip(keywords,
                                          L"skipscript( switch=off )\nskipscript( switch=on )\n"));
    EXPECT_FALSE(plover::openingClosesSkip(keywords,
                                           L"skipscript( switch=on )\nskipscript( switch=off )\n"));
    EXPECT_FALSE(plover::openingClosesSkip(keywords, L"o\n"));
}

TEST(InitializationBlock, CastLightingAndMarkers) {
    auto state = NewState();
    state->setting = kSetting;
    // Selects the night text; 0 selects daylight and -1 none, as the setting shapes below show.
    state->scene.initialLighting = 1;
    SetModel(*state, L'A', L"castA\n", L"englishA\n");
    // B has no Japanese text, so its English one is expected in the result, while A, which has
    // both, gives the Japanese one.
    SetModel(*state, L'B', L"", L"englishB\n");
    // Cast texts go directly behind the on line in letter order, ahead of what the setting already
    // holds there. The finishing call then puts the lighting in front of the off line and the
    // start marker in front of the on line.
    plover::insertCastTexts(*state);
    plover::finishInitializationBlock(*state);
    EXPECT_EQ(state->setting, L"//! initializeStart\nskipscript( switch=on )\ncastA\nenglishB\nA\n"
                              L"N1\nN2\nskipscript( switch=off )\n");
    // The setting closes its own skip here, so the end marker opens the opening, even when that
    // text is empty.
    EXPECT_EQ(state->opening, L"//! initializeEnd\n");
}

// Each cast model's voice type for the language of the text follows its model lines; a model
// without one for that language keeps the voice its character file gives.
TEST(InitializationBlock, CastVoicesFollowTheLanguageOfTheText) {
    const struct {
        const char *what;
        bool japanese;
        // B has only an English voice type, so the Japanese result holds no setvoice line for B,
        // while the English one holds a line for both letters.
        std::wstring setting;
    } cases[] = {
        {"Japanese", true,
         L"skipscript( switch=on )\ncharacter: casting( name=A, model=m )\n"
         L"character: setvoice( name=A, voicetype=man_ja )\n"
         L"character: casting( name=B, model=m )\nA\nskipscript( switch=off )\n"},
        {"English", false,
         L"skipscript( switch=on )\ncharacter: casting( name=A, model=m )\ncharacter: setvoice( "
         L"name=A, voicetype=man_en )\n"
         L"character: casting( name=B, model=m )\ncharacter: setvoice( name=B, voicetype=girl_en "
         L")\nA\n"
         L"skipscript( switch=off )\n"},
    };
    for (const auto &c : cases) {
        auto state = NewState();
        state->setting = kSetting;
        // The model lines are the same in both tables, so the two results can differ only in the
        // voice lines.
        SetModel(*state, L'A', L"character: casting( name=A, model=m )\n",
                 L"character: casting( name=A, model=m )\n");
        SetModel(*state, L'B', L"character: casting( name=B, model=m )\n",
                 L"character: casting( name=B, model=m )\n");
        // Both tables get the same voice types, so the test does not depend on which table the
        // cast text is taken from.
        for (auto *table : {&state->settingsByJapaneseName, &state->settingsByEnglishName}) {
            (*table)[L'A'][L"m"].voicetypeJa = L"man_ja";
            (*table)[L'A'][L"m"].voicetypeEn = L"man_en";
            (*table)[L'B'][L"m"].voicetypeEn = L"girl_en";
        }
        // This flag picks between voicetypeJa and voicetypeEn.
        state->japaneseText = c.japanese;
        plover::insertCastTexts(*state);
        EXPECT_EQ(state->setting, c.setting) << c.what;
    }
}

// When the opening holds the off line, the block reaches from the setting into the opening. The
// setting's own off line is then removed, since it would end the block before O, and the lighting
// goes to the end of the setting.
TEST(InitializationBlock, OpeningThatClosesTheSkip) {
    auto state = NewState();
    state->setting = kSetting;
    state->opening = L"O\nskipscript( switch=off )\n";
    state->scene.initialLighting = 1;
    plover::finishInitializationBlock(*state);
    EXPECT_EQ(state->setting, L"//! initializeStart\nskipscript( switch=on )\nA\nN1\nN2\n");
    // The end marker follows the opening's off line rather than standing at the head, so O stays
    // inside the marked block.
    EXPECT_EQ(state->opening, L"O\nskipscript( switch=off )\n//! initializeEnd\n");
}

// The start marker goes in front of the on line, not at the head of the setting, and is left out
// when there is no on line. An off line ahead of the on line does not close the block, and in that
// first shape no lighting is inserted although night is chosen.
TEST(InitializationBlock, SettingShapes) {
    const struct {
        const char *what;
        std::wstring setting;
        // The value for initialLighting: -1 for none, 0 for daylight, 1 for night.
        std::int32_t lighting;
        std::wstring expected;
    } cases[] = {
        {"an off line before the on line",
         L"skipscript( switch=off )\nskipscript( switch=on )\nX\n", 1,
         L"skipscript( switch=off )\n//! initializeStart\nskipscript( switch=on )\nX\n"},
        {"the closing line without blanks is rewritten",
         L"skipscript( switch=on )\nX\nskipscript(switch=off)\n", 0,
         L"//! initializeStart\nskipscript( switch=on )\nX\nD\nskipscript( switch=off )\n"},
        {"no lighting chosen", kSetting, -1,
         L"//! initializeStart\nskipscript( switch=on )\nA\nskipscript( switch=off )\n"},
        {"the only skipscript line is the first line: no lighting",
         L"skipscript( switch=off )\nX\n", 1, L"skipscript( switch=off )\nX\n"},
        {"no skipscript lines at all", L"X\nY\n", 1, L"X\nY\n"},
    };
    for (const auto &c : cases) {
        auto state = NewState();
        // NewState fills only the night text, so the case with lighting 0 needs this one to have
        // something to insert.
        state->sceneText(L"daylight") = L"D\n";
        state->setting = c.setting;
        state->scene.initialLighting = c.lighting;
        plover::finishInitializationBlock(*state);
        EXPECT_EQ(state->setting, c.expected) << c.what;
    }
}

// Switching the opening off drops its text but not the end marker, which still has to close the
// block begun in the setting. The ending has no marker and becomes empty.
TEST(InitializationBlock, OpeningAndEndingSwitchedOff) {
    auto state = NewState();
    state->setting = kSetting;
    state->opening = L"O\n";
    state->ending = L"E\n";
    state->scene.openingOn = false;
    state->scene.endingOn = false;
    plover::finishInitializationBlock(*state);
    EXPECT_EQ(state->opening, L"//! initializeEnd\n");
    EXPECT_EQ(state->ending, L"");

    // A new state has the ending switched on, so its text passes through unchanged. The setting
    // was never filled and stays empty, without a start marker.
    auto on = NewState();
    on->ending = L"E\n";
    plover::finishInitializationBlock(*on);
    EXPECT_EQ(on->ending, L"E\n");
    EXPECT_EQ(on->setting, L"");
}

// The on line is the place where cast texts are inserted; without one the setting stays as it is,
// even though A has a text to insert.
TEST(InitializationBlock, NoCastTextsWithoutAnOnLine) {
    auto state = NewState();
    state->setting = L"X\nskipscript( switch=off )\n";
    SetModel(*state, L'A', L"castA\n", L"");
    plover::insertCastTexts(*state);
    EXPECT_EQ(state->setting, L"X\nskipscript( switch=off )\n");
}

// A statement counts only as a whole line: blanks may follow the bracket, but other text, a
// carriage return or a missing line feed rules it out. Letters are tracked separately, so a later
// off for A leaves B on, and a value other than on or off keeps the earlier state.
TEST(InitializationBlock, AutoGestureStatements) {
    const struct {
        const char *what;
        // In the last case the first statement has no closing bracket. Matching must stop at its
        // line feed; otherwise it could swallow the good statement for B on the next line.
        std::wstring text;
        bool a;
        bool b;
    } cases[] = {
        {"on for B", L"character: autogesture( name=B, switch=on )\n", false, true},
        {"no blanks", L"character:autogesture(name=A,switch=on)\n", true, false},
        {"wide blanks", L"character\u3000:\tautogesture ( name = A , switch = on )  \n", true,
         false},
        {"beyond the cast", L"character: autogesture( name=C, switch=on )\n", false, false},
        {"a small letter", L"character: autogesture( name=b, switch=on )\n", false, false},
        {"other text behind", L"character: autogesture( name=B, switch=on ) x\n", false, false},
        {"carriage return", L"character: autogesture( name=B, switch=on )\r\n", false, false},
        {"no line feed at the end", L"character: autogesture( name=B, switch=on )", false, false},
        {"the last statement decides",
         L"character: autogesture( name=A, switch=on )\ncharacter: autogesture( name=A, "
         L"switch=off )\ncharacter: autogesture( name=B, switch=on )\n",
         false, true},
        {"another value changes nothing",
         L"character: autogesture( name=A, switch=on )\ncharacter: autogesture( name=A, "
         L"switch=yes )\n",
         true, false},
        {"a broken statement before a good one",
         L"character: autogesture( name=A\ncharacter: autogesture( name=B, switch=on )\n", false,
         true},
    };
    for (const auto &c : cases) {
        auto state = NewState();
        plover::scanAutoGesture(*state, c.text);
        EXPECT_EQ(state->characters.autoGesture[L"A"], c.a) << c.what;
        EXPECT_EQ(state->characters.autoGesture[L"B"], c.b) << c.what;
    }
}

// The whole-line rule of the gesture statements holds here too, and again the last statement
// decides. A text without a valid statement, such as a plain camera switch, gives false.
TEST(InitializationBlock, AutoSwitchingStatements) {
    const struct {
        std::wstring text;
        bool expected;
    } cases[] = {
        {L"camera: autoswitching (switch=on)\n", true},
        {L"camera: autoswitching(switch=on)\n", true},
        {L"camera : autoswitching( switch = on ) \n", true},
        {L"camera: autoswitching(switch=on)", false},
        {L"camera: autoswitching(switch=on)\r\n", false},
        {L"camera: autoswitching(switch=on)\ncamera: autoswitching(switch=off)\n", false},
        {L"camera: autoswitching(switch=off)\ncamera: autoswitching(switch=on)\n", true},
        {L"camera: switch(name=Cam)\n", false},
    };
    for (const auto &c : cases) {
        auto state = NewState();
        plover::scanAutoSwitching(*state, c.text);
        EXPECT_EQ(state->autoCameraSwitching, c.expected) << plovertest::Utf8(c.text);
    }
}

TEST(InitializationBlock, InitialSet) {
    // The blanks in the open line differ from those the function writes, so the result shows
    // whether that line was replaced or kept. The setcaption line also begins with "set" and must
    // not be taken for a set command.
    const std::wstring setting = L"skipscript( switch=on )\nset:openmodel( name=S2, filename=\"a\" "
                                 L")\nset: change( name=S2 )\nsetcaption(switch=on)\n";
    const struct {
        const char *what;
        // The chosen set; when it is empty the setting stays untouched, even if a file is known
        // for the set it already names.
        std::wstring set;
        std::map<std::wstring, std::wstring> models; //!< set name -> set model name
        std::map<std::wstring, std::wstring> files;  //!< set model name -> file
        // Hall leads to the model HM and from there to hm.obj, and both lines then name HM, not
        // Hall. X has no entry among the models, so the name itself serves as the model name. Y
        // has no file, so only its change line is rewritten.
        std::wstring expected;
    } cases[] = {
        {"no set chosen", L"", {}, {{L"S2", L"s2.obj"}}, setting},
        {"a set with a file",
         L"X",
         {},
         {{L"X", L"x.obj"}},
         L"skipscript( switch=on )\nset: openmodel( name=X, filename=\"x.obj\" )\n"
         L"set: change( name=X )\nsetcaption(switch=on)\n"},
        {"a set name of a set model",
         L"Hall",
         {{L"Hall", L"HM"}},
         {{L"HM", L"hm.obj"}},
         L"skipscript( switch=on )\nset: openmodel( name=HM, filename=\"hm.obj\" )\n"
         L"set: change( name=HM )\nsetcaption(switch=on)\n"},
        {"without a file the open line stays",
         L"Y",
         {},
         {},
         L"skipscript( switch=on )\nset:openmodel( name=S2, filename=\"a\" )\n"
         L"set: change( name=Y )\nsetcaption(switch=on)\n"},
    };
    for (const auto &c : cases) {
        auto state = NewState();
        state->setting = setting;
        state->initialSetName = c.set;
        state->setModelNames = c.models;
        state->setModelFiles = c.files;
        plover::applyInitialSet(*state);
        EXPECT_EQ(state->setting, c.expected) << c.what;
    }
}

// A title line goes when it still holds the placeholder, a dollar sign followed by the given word.
// Lines around it keep their order.
TEST(InitializationBlock, UnfilledTitleLines) {
    // Already filled: TITLETEXT in the object name contains the word TITLE but no placeholder, so
    // this line must survive both calls.
    const std::wstring title =
        L"drawing: settext( name=TITLETEXT11, text=\"<font size='41%'>News</font>\" )\n";
    const std::wstring openTitle =
        L"drawing: settext( name=TITLETEXT21, text=\"<font size='$3'>$TITLE</font>\" )\n";
    // $SUBTITLE does not contain $TITLE, because the dollar sign stands before SUB; the first call
    // must therefore leave this line for the second.
    const std::wstring openSubtitle =
        L"drawing: settext( name=TITLETEXT12, text=\"<font size='$5'>$SUBTITLE</font>\" )\n";
    // The same statement with a wide blank, a tab and uneven spacing, to show that matching does
    // not depend on the usual layout.
    const std::wstring wide = L"drawing\u3000:\tsettext(name = TITLETEXT9, text=\"$TITLE\" )\n";
    auto state = NewState();
    std::wstring output = L"a\n" + title + openSubtitle + L"b\n" + openTitle + wide + L"c\n";
    // One call removes every matching line, here both openTitle and the unevenly spaced one.
    plover::removeUnfilledTitleLines(*state, output, L"TITLE");
    EXPECT_EQ(output, L"a\n" + title + openSubtitle + L"b\nc\n");
    plover::removeUnfilledTitleLines(*state, output, L"SUBTITLE");
    EXPECT_EQ(output, L"a\n" + title + L"b\nc\n");

    // The placeholder on a later line does not count; a last line without a line feed goes.
    std::wstring split = L"drawing: settext( name=TITLETEXT1 )\n$TITLE\ndrawing: settext( "
                         L"name=TITLETEXT2, text=\"$TITLE\" )";
    plover::removeUnfilledTitleLines(*state, split, L"TITLE");
    EXPECT_EQ(split, L"drawing: settext( name=TITLETEXT1 )\n$TITLE\n");

    // The result is the offset where the last match begins: 2 for "x\n" plus the length of the
    // first title line.
    EXPECT_EQ(plover::findLastUnfilledTitleLine(state->keywords, L"x\n" + openTitle + openTitle,
                                                L"TITLE"),
              2 + openTitle.size());
    EXPECT_EQ(plover::findLastUnfilledTitleLine(state->keywords, title, L"TITLE"), npos);
}

} // namespace
