// The staging description reader: staging texts in, the whole filled state out (as the fixed
// order dump of DescriptionDump.h). Expected dumps are written by hand.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "BinDir.h"
#include "DescriptionDump.h"
#include "PloverTestSupport.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "description/BuiltInDefaults.h"
#include "description/FilDescription.h"
#include "entry/ConversionState.h"

namespace {

// Keyword texts of the shipped keyword.ini that the cases use.
#define KS "\u3000" // space: the ideographic space
#define CC "\uFF1A" // colon_colon: the fullwidth colon

// The optional model values when none is given.
const std::string kModelDefaults = "|N/A|N/A|1.0|1.0|1.0|1.0|1.0";

// The table is built on the first call and then shared, so the many Read calls don't load the
// keywords again. It is const, so no case can change what a later one sees.
const plover::KeywordTable &Keywords() {
    static const plover::KeywordTable table = plovertest::ShippedKeywords();
    return table;
}

//! The dump after reading "<staging>" + body + "</staging>".
std::string Read(const std::string &body) {
    // The walk alone; the built-in defaults have tests of their own.
    const plover::BuiltInDefaultsOff defaultsOff;
    // Each call starts from a new state. Nothing a case fills reaches the next one, and the order
    // of the cases has no effect.
    plover::ConversionState state;
    // The keywords must be in place before the reading starts: the cases count on the keyword
    // blank and the keyword colon being recognised during the walk.
    state.keywords = Keywords();
    // The body is wrapped in the root here, so top-level elements of a case body are direct
    // children of staging. Exceptions aren't caught; one thrown by the reader makes the running
    // test fail.
    plover::readFilDescription(state, plovertest::Wide("<staging>" + body + "</staging>"));
    return plovertest::DumpDescription(state);
}

// One row of a test table. The expected string is the whole dump with its last line feed, so an
// entry that shows up unasked fails the case as surely as a missing one.
struct Case {
    const char *what;
    std::string body;
    std::string expected;
};

// Uses EXPECT and not ASSERT, so a failing row doesn't hide the rows after it. The label and the
// body are printed because the line number of the failure is the same for all rows.
void RunCases(const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        EXPECT_EQ(Read(c.body), c.expected) << c.what << "\n  staging body: " << c.body;
    }
}

// Matching is by exact name and by parent. An element inside group or foo is passed over, yet the
// children of a nested staging count, so opening is read there. Unknown names, names in other case
// and loose text in the root change nothing. Without a numofchar element the walk ends with the
// letter B, which is why that line opens the expected dumps.
TEST(DescriptionWalk, DirectChildrenOfStagingOnly) {
    // In an expected dump the escaped \\n is the line feed with which the reader ends a stored
    // line, and the plain \n ends the dump line. The comment case reads ending before opening but
    // expects opening first, because the dump has its own fixed order.
    RunCases({
        {"no children", "", "letter B\n"},
        {"a grandchild", "<group><setting>s</setting></group>", "letter B\n"},
        {"inside a nested staging", "<staging><opening>o</opening></staging>",
         "letter B\ntext opening: o\\n\n"},
        {"names in another case or without the underscore",
         "<Setting>s</Setting><TALK>t</TALK><BGM>b</BGM><Happy>h</Happy>"
         "<happyswitch>toggle</happyswitch><nodNod>n</nodNod>",
         "letter B\n"},
        {"unknown names and text of the root", "x<foo>y</foo>z", "letter B\n"},
        {"in document order among comments and text",
         "<!--c--><ending>e</ending>text<opening>o</opening>",
         "letter B\ntext opening: o\\n\ntext ending: e\\n\n"},
        {"a known name below an unknown one", "<foo><ending>e</ending></foo>", "letter B\n"},
    });
}

// The text of an element is its first child, and only if that child is plain text. CDATA, a
// comment or an element in first place counts as no text, so the opening "o" read before them
// stays. For "before<b>inner</b>after" just "before" is stored.
TEST(DescriptionWalk, ElementTextIsTheFirstChildText) {
    // XML white space around a text is dropped, here blanks, a tab and line ends on both sides of
    // "o". References such as &amp; don't split the text: "a &amp; b &lt;c&gt;" arrives whole as
    // "a & b <c>".
    RunCases({
        {"CDATA, comment or element in first place",
         "<opening>o</opening><opening><![CDATA[x]]></opening>"
         "<opening><!--c-->y</opening><opening><b>z</b></opening>",
         "letter B\ntext opening: o\\n\n"},
        {"text before a child element", "<opening>before<b>inner</b>after</opening>",
         "letter B\ntext opening: before\\n\n"},
        {"XML white space around the text", "<opening> \r\n\t o \n</opening>",
         "letter B\ntext opening: o\\n\n"},
        {"an entity of the document", "<opening>a &amp; b &lt;c&gt;</opening>",
         "letter B\ntext opening: a & b <c>\\n\n"},
    });
}

// Two kinds of emptiness must be kept apart. An empty element, or one with XML white space alone,
// holds no text and leaves the earlier value. A keyword blank is a text that trims to nothing, and
// it clears the value. So A, B and an empty element end as B, while A, B and a keyword blank end
// with no setting line at all.
TEST(DescriptionTexts, SettingAndOpening) {
    // Traced for the lines case: "  a" with a keyword blank, an empty line and "\t b  " become
    // "a", "" and "b", stored as "a\n\nb\n". Trimming touches the ends of a line only, so the
    // keyword blank between a and b on a single line survives.
    RunCases({
        {"the last text wins, an empty element changes nothing",
         "<setting>A</setting><setting>B</setting><setting></setting>",
         "letter B\ntext setting: B\\n\n"},
        {"keyword blanks clear the text",
         "<setting>A</setting><setting>B</setting><setting>" KS "</setting>", "letter B\n"},
        {"keyword blanks mixed with tabs clear it",
         "<opening>A</opening><opening>" KS "\t" KS "</opening>", "letter B\n"},
        {"XML white space alone leaves it", "<setting>A</setting><setting> \n\t </setting>",
         "letter B\ntext setting: A\\n\n"},
        {"lines trimmed, the empty line kept", "<setting>  a" KS "\n\n\t b  </setting>",
         "letter B\ntext setting: a\\n\\nb\\n\n"},
        {"one line keeps its inner blanks", "<setting>" KS "a " KS " b" KS "</setting>",
         "letter B\ntext setting: a " KS " b\\n\n"},
    });
}

// The rules for setting and opening hold for these elements as well: the later text replaces the
// earlier one, no text leaves it, and a keyword blank clears it. For daylight, d1 followed by d2
// gives d2, and d1 followed by an empty and a blank element stays d1.
TEST(DescriptionTexts, EndingCameraSuperOffPictureAndLightingTexts) {
    // In the case with five elements the expected lines follow the order of the dump and not that
    // of the body: longshot is second in the staging but comes after candlelight in the dump. Each
    // name has its own text, so none of the five overwrites another.
    RunCases({
        {"keyword blanks after a text clear it", "<ending>e</ending><ending>" KS "</ending>",
         "letter B\n"},
        {"an empty element or XML white space leaves it",
         "<ending>e</ending><ending></ending><ending> \n\t</ending>",
         "letter B\ntext ending: e\\n\n"},
        {"indented lines", "<ending>\n    a\n      b\n  </ending>",
         "letter B\ntext ending: a\\nb\\n\n"},
        {"each text its own",
         "<superoff>s</superoff><longshot>l</longshot><trackshot>t</trackshot>"
         "<hidebgpicture>h</hidebgpicture><candlelight>c</candlelight>",
         "letter B\ntext superoff: s\\n\ntext hidebgpicture: h\\n\ntext candlelight: c\\n\n"
         "text longshot: l\\n\ntext trackshot: t\\n\n"},
        {"the later daylight decides", "<daylight>d1</daylight><daylight>d2</daylight>",
         "letter B\ntext daylight: d2\\n\n"},
        {"a later blank daylight leaves it",
         "<daylight>d1</daylight><daylight></daylight><daylight> \t\n </daylight>",
         "letter B\ntext daylight: d1\\n\n"},
        {"keyword blanks clear daylight",
         "<daylight>d1</daylight><daylight>" KS " " KS "</daylight>", "letter B\n"},
        {"nested night and longshot", "<x><night>n</night><longshot>l</longshot></x>",
         "letter B\n"},
    });
}

// A line of set has three fields, set name, model name and file, split at the keyword colon. It
// fills three tables: set to file, set to model, and model to file. The first entry wins in each,
// and a line is taken whole or not at all. In the first case the second Hall is refused for its
// set name, and Park is refused because the model name hall is already taken.
TEST(DescriptionSet, Lines) {
    // In the second case "One" with one separator has too few fields, the next two lines have an
    // empty field, and X:y:z uses the ASCII colon, which doesn't separate. The last line splits at
    // the first two separators only, so its file is "f", the separator and "g". In the third case
    // Q is first refused because P holds m. Its set name must be free again afterwards, or the
    // line with n couldn't file it.
    RunCases({
        {"the first set name and the first model name win",
         "<set>Hall" CC "hall" CC "hall.x\nHall" CC "other" CC "o.x\nPark" CC "hall" CC
         "park.x</set>",
         "letter B\nsetName Hall: hall.x\nsetModel Hall: hall\nsetFile hall: hall.x\n"},
        {"short lines and empty fields skipped; the file name keeps further separators",
         "<set>One" CC "only\n" CC "m" CC "f\nA" CC CC "f\nX:y:z\n\n  S " CC " m " CC " f" CC
         "g  </set>",
         "letter B\nsetName S: f" CC "g\nsetModel S: m\nsetFile m: f" CC "g\n"},
        {"a refused model name takes its set name out again",
         "<set>P" CC "m" CC "p.x\nQ" CC "m" CC "q.x\nQ" CC "n" CC "q2.x</set>",
         "letter B\nsetName P: p.x\nsetName Q: q2.x\nsetModel P: m\nsetModel Q: n\n"
         "setFile m: p.x\nsetFile n: q2.x\n"},
        {"several elements accumulate, keyword blanks around fields",
         "<set>A" CC "a" CC "a.x</set><set>" KS "B" KS CC KS "b" CC "b.x" KS "</set>",
         "letter B\nsetName A: a.x\nsetName B: b.x\nsetModel A: a\nsetModel B: b\n"
         "setFile a: a.x\nsetFile b: b.x\n"},
        {"no text", "<set></set><set><!--A" CC "a" CC "a.x--></set>", "letter B\n"},
    });
}

// The number picks the last letter of the cast: 1 gives A, 3 gives C, 12 gives L and 26 gives Z.
// Larger numbers stop at Z. Zero, a sign, a leading zero, a fullwidth digit, two numbers or a word
// are not taken as a count and give the default B, so "03" is B and not C. XML white space around
// the digits does no harm.
TEST(DescriptionCast, NumberOfCharacters) {
    const struct {
        const char *text;
        const char *letter;
    } cases[] = {
        {"3", "C"},
        {" \n3\t", "C"},
        {"1", "A"},
        {"26", "Z"},
        {"03", "B"},
        {"0", "B"},
        {"27", "Z"},
        {"", "B"},
        {"\uFF13", "B"},
        {"three", "B"},
        {"+3", "B"},
        {"3 3", "B"},
        {"-1", "B"},
        {"2" KS, "B"},
        {"12", "L"},
        // More than the letters: every letter, A to Z.
        {"30", "Z"},
        {"999999999", "Z"},
    };
    // These rows compare the entire dump with a single letter line, which also shows that
    // numofchar fills nothing else.
    for (const auto &c : cases) {
        // The explicit std::string is needed because two character pointers can't be joined with
        // +.
        EXPECT_EQ(Read(std::string("<numofchar>") + c.text + "</numofchar>"),
                  std::string("letter ") + c.letter + "\n")
            << "numofchar \"" << c.text << "\"";
    }
    // A character is judged against the cast known at that moment, and filed templates don't move
    // later. With a cast of 2, D lies beyond it and goes under A; after numofchar 5 the next D
    // goes under D. Before the first numofchar a letter falls back to A, as the hatena for C
    // shows. An unreadable count after 4 doesn't keep D but gives B.
    RunCases({
        {"the last one wins, keys follow the letter of their moment",
         "<numofchar>2</numofchar><happy character=\"D\">x</happy><numofchar>5</numofchar>"
         "<happy character=\"D\">y</happy>",
         "letter E\nstore happy A 1: x\\n\nstore happy D 1: y\\n\n"},
        {"a template before numofchar files under A",
         "<hatena character=\"C\">h</hatena><numofchar>3</numofchar>",
         "letter C\nstore hatena A 1: h\\n\n"},
        {"a cast of 26 reaches Z", "<numofchar>26</numofchar><talk character=\"z\">t</talk>",
         "letter Z\nstore talk Z 1: t\\n\n"},
        {"a later unreadable one gives B", "<numofchar>4</numofchar><numofchar>x</numofchar>",
         "letter B\n"},
    });
}

// Each accepted model is filed twice with the same values, by Japanese and by English name. The
// default line holds the English name of the last model marked yes or, if none is, the Japanese
// name of the first model of that letter. So J1 with no and J2 with yes give E2. With "Yes" in
// place of yes the mark doesn't count, and the result is J1.
TEST(DescriptionCast, Models) {
    // Short name for the tail of a model line whose optional values were left out; it begins with
    // the bar that follows the text.
    const std::string D = kModelDefaults;
    // An opening tag without its closing bracket. A case adds the bracket and the text itself, so
    // what differs between these cases is the text and not a missing attribute.
    const std::string model = "<model_for_char character=\"A\" japanesename=\"J\" "
                              "englishname=\"E\" default=\"no\"";
    // Required are the character, both names, the default attribute and a text; if one is missing,
    // empty or blank, the model is left out. Optional values are trimmed, so " 1.5 " is stored as
    // 1.5, while a blank hip value becomes N/A and the pitch "x" becomes 1.0. Voice types match by
    // exact known name: "robot" and "Woman_ja" are dropped, and "girl" alone prints as "|voice
    // /girl". When J is repeated, m2 replaces m1 under J, but E1 and E2 both stay in the English
    // table.
    RunCases({
        {"a lower-case letter; the cast does not limit it",
         "<model_for_char character=\"c\" japanesename=\"J\" englishname=\"E\" "
         "default=\"no\">m</model_for_char>",
         "letter B\nmodel C ja J: m\\n" + D + "\nmodel C en E: m\\n" + D + "\ndefault C: J\n"},
        {"keyword forms of a letter",
         "<model_for_char character=\"\uFF43\" japanesename=\"J1\" englishname=\"E1\" "
         "default=\"no\">m</model_for_char><model_for_char character=\"\uFF24\" "
         "japanesename=\"J2\" englishname=\"E2\" default=\"no\">m</model_for_char>",
         "letter B\nmodel C ja J1: m\\n" + D + "\nmodel D ja J2: m\\n" + D +
             "\nmodel C en E1: m\\n" + D + "\nmodel D en E2: m\\n" + D +
             "\ndefault C: J1\ndefault D: J2\n"},
        // A word, a digit or blanks name no character: filed under A it took A's place
        // (two-letter names of a cast beyond Z, an element copied and its letter cleared); it
        // is left out.
        {"a word, a digit or blanks are left out",
         "<model_for_char character=\"ab\" japanesename=\"J1\" englishname=\"E1\" "
         "default=\"no\">m</model_for_char><model_for_char character=\"1\" japanesename=\"J2\" "
         "englishname=\"E2\" default=\"no\">m</model_for_char><model_for_char character=\" \" "
         "japanesename=\"J3\" englishname=\"E3\" default=\"no\">m</model_for_char>",
         "letter B\n"},
        {"a required attribute or the text missing",
         "<model_for_char character=\"A\" japanesename=\"J\" englishname=\"E\">m</model_for_char>"
         "<model_for_char character=\"A\" japanesename=\"J\" englishname=\"E\" default=\"\">m"
         "</model_for_char>"
         "<model_for_char japanesename=\"J\" englishname=\"E\" default=\"yes\">m</model_for_char>"
         "<model_for_char character=\"A\" japanesename=\"\" englishname=\"E\" default=\"yes\">m"
         "</model_for_char>"
         "<model_for_char character=\"A\" japanesename=\"J\" default=\"yes\">m</model_for_char>"
         "<model_for_char character=\"A\" japanesename=\" \" englishname=\"E\" default=\"yes\">m"
         "</model_for_char>"
         "<model_for_char character=\"A\" japanesename=\"J\" englishname=\"" KS "\" "
         "default=\"yes\">m</model_for_char>" +
             model + "></model_for_char>" + model + "><!--c-->m</model_for_char>",
         "letter B\n"},
        {"optional values: trimmed, defaults for empty and blank ones",
         "<model_for_char character=\"A\" japanesename=\"" KS "J \" englishname=\" E\" "
         "default=\"no\" hiplevel=\"\" hipposition=\"" KS "\" lipsync=\" 0.5 \" speed=\" 1.5 \" "
         "pitch=\"x\" intonation=\"" KS "2" KS "\" volume=\"\" other=\"o\">m</model_for_char>",
         "letter B\nmodel A ja J: m\\n|N/A|N/A|0.5|1.5|1.0|2|1.0\n"
         "model A en E: m\\n|N/A|N/A|0.5|1.5|1.0|2|1.0\ndefault A: J\n"},
        {"all optional values given",
         "<model_for_char character=\"B\" japanesename=\"J\" englishname=\"E\" default=\"yes\" "
         "hiplevel=\"0.9\" hipposition=\"0.1\" lipsync=\"0.2\" speed=\"3\" pitch=\"0.7\" "
         "intonation=\"1.5\" volume=\"0.6\">m</model_for_char>",
         "letter B\nmodel B ja J: m\\n|0.9|0.1|0.2|3|0.7|1.5|0.6\n"
         "model B en E: m\\n|0.9|0.1|0.2|3|0.7|1.5|0.6\ndefault B: E\n"},
        {"voice types for each language: known names kept, others left out",
         "<model_for_char character=\"A\" japanesename=\"J1\" englishname=\"E1\" default=\"no\" "
         "voicetype_ja=\" man_ja \" voicetype_en=\"man_en\">m</model_for_char>"
         "<model_for_char character=\"B\" japanesename=\"J2\" englishname=\"E2\" default=\"no\" "
         "voicetype_ja=\"robot\" voicetype_en=\"woman_en )\nend(\">m</model_for_char>"
         "<model_for_char character=\"C\" japanesename=\"J3\" englishname=\"E3\" default=\"no\" "
         "voicetype_ja=\"Woman_ja\" voicetype_en=\"girl\">m</model_for_char>",
         "letter B\nmodel A ja J1: m\\n" + D + "|voice man_ja/man_en\nmodel B ja J2: m\\n" + D +
             "\nmodel C ja J3: m\\n" + D + "|voice /girl\nmodel A en E1: m\\n" + D +
             "|voice man_ja/man_en\nmodel B en E2: m\\n" + D + "\nmodel C en E3: m\\n" + D +
             "|voice /girl\ndefault A: J1\ndefault B: J2\ndefault C: J3\n"},
        {"the English name of the last default model",
         "<model_for_char character=\"A\" japanesename=\"J1\" englishname=\"E1\" default=\"no\">"
         "m1</model_for_char><model_for_char character=\"A\" japanesename=\"J2\" "
         "englishname=\"E2\" default=\"yes\">m2</model_for_char>",
         "letter B\nmodel A ja J1: m1\\n" + D + "\nmodel A ja J2: m2\\n" + D +
             "\nmodel A en E1: m1\\n" + D + "\nmodel A en E2: m2\\n" + D + "\ndefault A: E2\n"},
        {"without a default model, the Japanese name of the first",
         "<model_for_char character=\"A\" japanesename=\"J1\" englishname=\"E1\" default=\"no\">"
         "m1</model_for_char><model_for_char character=\"A\" japanesename=\"J2\" "
         "englishname=\"E2\" default=\"Yes\">m2</model_for_char>",
         "letter B\nmodel A ja J1: m1\\n" + D + "\nmodel A ja J2: m2\\n" + D +
             "\nmodel A en E1: m1\\n" + D + "\nmodel A en E2: m2\\n" + D + "\ndefault A: J1\n"},
        {"a trimmed yes counts; a single default model",
         "<model_for_char character=\"A\" japanesename=\"J1\" englishname=\"E1\" "
         "default=\"" KS "yes \">m1</model_for_char>",
         "letter B\nmodel A ja J1: m1\\n" + D + "\nmodel A en E1: m1\\n" + D + "\ndefault A: E1\n"},
        {"a repeated Japanese name replaces only in the Japanese table",
         "<model_for_char character=\"A\" japanesename=\"J\" englishname=\"E1\" default=\"no\">"
         "m1</model_for_char><model_for_char character=\"A\" japanesename=\"J\" "
         "englishname=\"E2\" default=\"no\">m2</model_for_char>",
         "letter B\nmodel A ja J: m2\\n" + D + "\nmodel A en E1: m1\\n" + D +
             "\nmodel A en E2: m2\\n" + D + "\ndefault A: J\n"},
        {"a letter beyond the cast is stored",
         "<numofchar>2</numofchar><model_for_char character=\"E\" japanesename=\"J\" "
         "englishname=\"E\" default=\"no\">m</model_for_char>",
         "letter B\nmodel E ja J: m\\n" + D + "\nmodel E en E: m\\n" + D + "\ndefault E: J\n"},
        {"one line keeps its keyword blanks", model + ">" KS "m" KS "</model_for_char>",
         "letter B\nmodel A ja J: " KS "m" KS "\\n" + D + "\nmodel A en E: " KS "m" KS "\\n" + D +
             "\ndefault A: J\n"},
        {"several lines are trimmed", model + ">  a" KS "\n   b  " KS "</model_for_char>",
         "letter B\nmodel A ja J: a\\nb\\n" + D + "\nmodel A en E: a\\nb\\n" + D +
             "\ndefault A: J\n"},
    });
}

// The largest float is about 3.4028e38, so 1e39 and 3.5e38 don't fit, and 1e400 is too large even
// for a double. Such a value, an infinity or a nan costs only that one item, which falls back to
// its default. The model is still filed, as are its neighbours.
TEST(DescriptionCast, AValueNoFloatHoldsTakesItsDefaultAndTheModelStays) {
    // Ends with a blank and without the closing bracket, so a case can append the one attribute it
    // is about.
    const std::string head = "<model_for_char character=\"A\" japanesename=\"J\" "
                             "englishname=\"E\" default=\"no\" ";
    // A sound model for the same letter, placed before the one under test. It must come through
    // unchanged, and as the first model without a yes it also decides the default line, "default
    // A: K".
    const std::string kept = "<model_for_char character=\"A\" japanesename=\"K\" "
                             "englishname=\"F\" default=\"no\">k</model_for_char>";
    const std::string D = kModelDefaults;
    // Both models are filed; the refused item of the second reads as its default.
    const std::string alone = "letter B\nmodel A ja J: m\\n" + D + "\nmodel A ja K: k\\n" + D +
                              "\nmodel A en E: m\\n" + D + "\nmodel A en F: k\\n" + D +
                              "\ndefault A: K\n";
    // The last two cases draw the limits of the talk values. 3.4e38 fits a float but lies beyond
    // the range of the talk, 1e-50 is too small for a float, and the hexadecimal 0x10 isn't
    // accepted; all three become 1.0. Hip values follow another rule: "1e39x" and "inf inf" aren't
    // single numbers and stay as texts. Values at the ends, such as speed 600 or lipsync 0, are
    // kept as they were written.
    RunCases({
        {"a hip level beyond a float", kept + head + "hiplevel=\"1e39\">m</model_for_char>", alone},
        {"a hip position beyond a float, blanks around it",
         kept + head + "hipposition=\" -3.5e38 \">m</model_for_char>", alone},
        {"an infinite lip sync", kept + head + "lipsync=\"inf\">m</model_for_char>", alone},
        {"an infinite speed spelled out", kept + head + "speed=\"-Infinity\">m</model_for_char>",
         alone},
        {"a pitch that is not a number", kept + head + "pitch=\"nan\">m</model_for_char>", alone},
        {"an intonation beyond a float", kept + head + "intonation=\"1e400\">m</model_for_char>",
         alone},
        {"a volume beyond a float", kept + head + "volume=\"3.5E38\">m</model_for_char>", alone},
        // The hip values that are no single number stay texts; a talk value the talk would
        // refuse, a text or a number beyond the talk's range, takes its default.
        {"texts and numbers beyond the talk's ranges",
         head + "hiplevel=\"1e39x\" hipposition=\"inf inf\" lipsync=\"3.4e38\" "
                "speed=\"-3.4e38\" pitch=\"1e-50\" intonation=\"infinite\" "
                "volume=\"0x10\">m</model_for_char>",
         "letter B\nmodel A ja J: m\\n|1e39x|inf inf|1.0|1.0|1.0|1.0|1.0\n"
         "model A en E: m\\n|1e39x|inf inf|1.0|1.0|1.0|1.0|1.0\ndefault A: J\n"},
        {"the ends of the talk's ranges are kept",
         head + "lipsync=\"0\" speed=\"600\" pitch=\"0.5\" intonation=\"2\" "
                "volume=\"1\">m</model_for_char>",
         "letter B\nmodel A ja J: m\\n|N/A|N/A|0|600|0.5|2|1\n"
         "model A en E: m\\n|N/A|N/A|0|600|0.5|2|1\ndefault A: J\n"},
    });
}

// After trimming, only the exact word toggle selects toggle mode; any other text means random, so
// "Toggle" and "word" both give random. An element without text leaves the mode alone, and sit
// stays on toggle after two empty switches. A keyword blank is a text here and sets random, where
// it would clear a setting or an ending.
TEST(DescriptionSwitches, Modes) {
    // The last switch with a text decides, in either direction. A mode is recorded even when no
    // template of that name was read, so these bodies need no talk or sit element. As before, the
    // expected lines follow the order of the dump, with closeup and twoshot ahead of title and the
    // supers.
    RunCases({
        {"toggle within white space", "<talk_switch> \n toggle \n </talk_switch>",
         "letter B\nswitch talk: toggle\n"},
        {"anything else is random; keyword blanks are trimmed",
         "<happy_switch>Toggle</happy_switch><angry_switch>random</angry_switch>"
         "<sad_switch>word</sad_switch><fear_switch>" KS "</fear_switch>"
         "<komatta_switch>" KS "toggle\t</komatta_switch>",
         "letter B\nswitch happy: random\nswitch angry: random\nswitch sad: random\n"
         "switch komatta: toggle\nswitch fear: random\n"},
        {"no text leaves the mode",
         "<talk_switch></talk_switch><subimagetalk_switch> \n </subimagetalk_switch>"
         "<sit_switch>toggle</sit_switch><sit_switch/><sit_switch><!--c--></sit_switch>",
         "letter B\nswitch sit: toggle\n"},
        {"random then toggle", "<sit_switch>random</sit_switch><sit_switch>toggle</sit_switch>",
         "letter B\nswitch sit: toggle\n"},
        {"toggle then random", "<sit_switch>toggle</sit_switch><sit_switch>random</sit_switch>",
         "letter B\nswitch sit: random\n"},
        {"the shot, title, super and picture switches",
         "<closeup_switch>toggle</closeup_switch><twoshot_switch>toggle</twoshot_switch>"
         "<title_switch>toggle</title_switch><leftsuper_switch>toggle</leftsuper_switch>"
         "<bgm_switch>x</bgm_switch><subimagetalk_switch>toggle</subimagetalk_switch>",
         "letter B\nswitch subimagetalk: toggle\nswitch closeup: toggle\nswitch twoshot: toggle\n"
         "switch title: toggle\nswitch leftsuper: toggle\nswitch bgm: random\n"},
    });
}

// How character picks the key: a missing or empty attribute gives "$", a letter within the cast
// gives that letter in upper case, and a letter beyond the cast or a blank value gives A. Numbers
// count up from 1 for each key in document order. So B, none, B are filed as B 1, $ 1 and B 2, and
// the dump prints the "$" line first.
TEST(DescriptionTemplates, KeysAndNumbering) {
    // Traced for the cast of three: b and both fullwidth forms go to B 1 to B 3, D is beyond C and
    // becomes A 1, the blank value becomes A 2, and c with blanks around it becomes C 1. Templates
    // 5, 6 and 7 are left out and use up no number. A template whose text is blank, or isn't the
    // first child, registers nothing either.
    RunCases({
        {"templates without a character, in document order",
         "<talk>1</talk><talk>2</talk><talk>3</talk>",
         "letter B\nstore talk $ 1: 1\\n\nstore talk $ 2: 2\\n\nstore talk $ 3: 3\\n\n"},
        {"numbering per key",
         "<numofchar>2</numofchar><talk character=\"B\">x</talk><talk>y</talk>"
         "<talk character=\"B\">z</talk>",
         "letter B\nstore talk $ 1: y\\n\nstore talk B 1: x\\n\nstore talk B 2: z\\n\n"},
        // A value that is no single letter (1, AB, A,B) is told and left out, never filed as A's.
        {"the forms of character in a cast of three",
         "<numofchar>3</numofchar><talk character=\"b\">1</talk>"
         "<talk character=\"\uFF42\">2</talk><talk character=\"\uFF22\">3</talk>"
         "<talk character=\"D\">4</talk><talk character=\"1\">5</talk>"
         "<talk character=\"AB\">6</talk><talk character=\"A,B\">7</talk>"
         "<talk character=\"  \">8</talk><talk character=\"\">9</talk>"
         "<talk character=\" c \">10</talk><talk character=\"" KS "C" KS "\">11</talk>",
         "letter C\nstore talk $ 1: 9\\n\nstore talk A 1: 4\\n\nstore talk A 2: 8\\n\n"
         "store talk B 1: 1\\n\nstore talk B 2: 2\\n\nstore talk B 3: 3\\n\n"
         "store talk C 1: 10\\n\nstore talk C 2: 11\\n\n"},
        {"a character before numofchar files under A",
         "<talk character=\"B\">t</talk><numofchar>2</numofchar>",
         "letter B\nstore talk A 1: t\\n\n"},
        {"indented lines with an empty line",
         "<talk>\n    line one" KS "\n\n    say( $1 )\n  </talk>",
         "letter B\nstore talk $ 1: line one\\n\\nsay( $1 )\\n\n"},
        {"blank texts and texts that are not first register nothing",
         "<talk>" KS "</talk><talk>" KS " " KS "</talk><talk></talk><talk><!--c-->t</talk>"
         "<talk><![CDATA[t]]></talk><talk><b>t</b></talk><x><talk>t</talk></x>",
         "letter B\n"},
        {"the two talk stores are apart",
         "<subimagetalk>s</subimagetalk><talk>t</talk><subimagetalk_switch>toggle"
         "</subimagetalk_switch>",
         "letter B\nswitch subimagetalk: toggle\nstore talk $ 1: t\\n\n"
         "store subimagetalk $ 1: s\\n\n"},
        {"two angry keys each start at 1",
         "<numofchar>2</numofchar><angry character=\"A\">a</angry><angry character=\"B\">b"
         "</angry><angry>c</angry><angry>d</angry>",
         "letter B\nstore angry $ 1: c\\n\nstore angry $ 2: d\\n\nstore angry A 1: a\\n\n"
         "store angry B 1: b\\n\n"},
        {"the switch element reads no attribute",
         "<numofchar>2</numofchar><bow_switch character=\"B\">toggle</bow_switch>"
         "<bow character=\"B\">b</bow>",
         "letter B\nswitch bow: toggle\nstore bow B 1: b\\n\n"},
        {"closeup keys like a direction",
         "<numofchar>2</numofchar><closeup character=\"b\">c</closeup><closeup>d</closeup>"
         "<closeup character=\"C\">e</closeup>",
         "letter B\nstore closeup $ 1: d\\n\nstore closeup A 1: e\\n\n"
         "store closeup B 1: c\\n\n"},
    });
}

// Many element names contain others: nono holds no, nodnod holds nod, fallbackward holds fall, and
// subimagetalk holds both subimage and talk. A lookup by prefix or by part of a name would fill
// the shorter one. The expected dumps have lines for the full names alone, so such a mix-up would
// show as a wrong or an extra line.
TEST(DescriptionTemplates, NamesInsideOtherNames) {
    // Names with a _switch ending are covered too: leftsuper_switch has to set leftsuper and
    // neither super nor a template. In the second case subimagetalk lands in a store under "$",
    // whereas subimage lands in a selector that has no key.
    RunCases({
        {"direction names that hold other names",
         "<nono>a</nono><nodnod>b</nodnod><lookatfellow>c</lookatfellow>"
         "<fallbackward_switch>toggle</fallbackward_switch>"
         "<walknsteps_switch>toggle</walknsteps_switch>"
         "<turnndegrees_switch>toggle</turnndegrees_switch>"
         "<invisible_switch>toggle</invisible_switch>",
         "letter B\nswitch walknsteps: toggle\nswitch turnndegrees: toggle\n"
         "switch fallbackward: toggle\nswitch invisible: toggle\nstore nodnod $ 1: b\\n\n"
         "store nono $ 1: a\\n\nstore lookatfellow $ 1: c\\n\n"},
        {"picture, super and talk names",
         "<subimagetalk>st</subimagetalk><subimage>si</subimage><hidebgpicture>hb"
         "</hidebgpicture><superoff>so</superoff><leftsuper_switch>toggle</leftsuper_switch>"
         "<leftimage_switch>toggle</leftimage_switch>",
         "letter B\ntext superoff: so\\n\ntext hidebgpicture: hb\\n\n"
         "switch leftsuper: toggle\nswitch leftimage: toggle\n"
         "store subimagetalk $ 1: st\\n\nselector subimage 1: si\\n\n"},
    });
}

// The two letters are resolved like a single character and then sorted, so C with A and A with C
// share the key AC and count as 1 and 2. If both turn out equal, or one attribute is missing or
// empty, the key is "$".
TEST(DescriptionTemplates, TwoShotPairKeys) {
    // In a cast of three, E becomes A. The pair C and E is therefore filed under AC, while A and E
    // collapses to A twice and goes to "$". Before numofchar every letter resolves to A, so B and
    // C also end under "$". That is why the other cases with letters put numofchar first.
    RunCases({
        {"the pair sorted",
         "<numofchar>3</numofchar><twoshot character1=\"C\" character2=\"A\">1</twoshot>"
         "<twoshot character1=\"A\" character2=\"C\">2</twoshot>",
         "letter C\npair twoshot AC 1: 1\\n\npair twoshot AC 2: 2\\n\n"},
        {"equal letters, one attribute or an empty one give $",
         "<numofchar>3</numofchar><twoshot character1=\"B\" character2=\"b\">1</twoshot>"
         "<twoshot character1=\"B\">2</twoshot><twoshot character1=\"\" character2=\"C\">3"
         "</twoshot>",
         "letter C\npair twoshot $ 1: 1\\n\npair twoshot $ 2: 2\\n\npair twoshot $ 3: 3\\n\n"},
        {"a letter beyond the cast is A",
         "<numofchar>3</numofchar><twoshot character1=\"C\" character2=\"E\">1</twoshot>"
         "<twoshot character1=\"A\" character2=\"E\">2</twoshot>",
         "letter C\npair twoshot $ 1: 2\\n\npair twoshot AC 1: 1\\n\n"},
        {"lower-case and keyword forms",
         "<numofchar>3</numofchar><twoshot character1=\"c\" character2=\"\uFF42\">1</twoshot>",
         "letter C\npair twoshot BC 1: 1\\n\n"},
        {"before numofchar both letters are A",
         "<twoshot character1=\"B\" character2=\"C\">1</twoshot><numofchar>3</numofchar>",
         "letter C\npair twoshot $ 1: 1\\n\n"},
        {"blank text", "<twoshot character1=\"A\" character2=\"B\">" KS "</twoshot>", "letter B\n"},
    });
}

// These elements go into plain numbered lists without a key. A character attribute is therefore
// ignored: the supers for A and B are simply number 1 and number 2. Each list counts on its own in
// document order, and a refused entry takes no number.
TEST(DescriptionSelectors, TitlesSupersPicturesAndMusic) {
    // A complete set of fonts. A title lacking one of the four, or with a blank or empty one, is
    // left out, so cases about the text need all of them.
    const std::string fonts =
        "titlefont_ja=\"TJ\" titlefont_en=\"TE\" subtitlefont_ja=\"SJ\" subtitlefont_en=\"SE\"";
    // In the second title the fonts " a " and a keyword blank before "d" are trimmed to a and d.
    // Its text "t2\n  $1 " is stored as "t2\n$1\n"; the $1 stays as it is, since reading replaces
    // nothing. The dump pairs each title with the fonts of the same number, so fonts mixed up
    // between titles would be seen.
    RunCases({
        {"a title needs four fonts and a text",
         "<title titlefont_ja=\"TJ\" titlefont_en=\"TE\" subtitlefont_ja=\"SJ\">t</title>"
         "<title titlefont_ja=\"" KS "\" titlefont_en=\"TE\" subtitlefont_ja=\"SJ\" "
         "subtitlefont_en=\"SE\">t</title>"
         "<title titlefont_ja=\"TJ\" titlefont_en=\"\" subtitlefont_ja=\"SJ\" "
         "subtitlefont_en=\"SE\">t</title>"
         "<title " +
             fonts + "></title><title " + fonts + ">" KS "</title>",
         "letter B\n"},
        {"three titles with their own fonts, trimmed",
         "<title " + fonts +
             ">t1</title><title titlefont_ja=\" a \" titlefont_en=\"b\" "
             "subtitlefont_ja=\"c\" subtitlefont_en=\"" KS "d\">t2\n  $1 </title>"
             "<title " +
             fonts + " character=\"B\">t3</title>",
         "letter B\ntitle 1: t1\\n | TJ|TE|SJ|SE\ntitle 2: t2\\n$1\\n | a|b|c|d\n"
         "title 3: t3\\n | TJ|TE|SJ|SE\n"},
        {"supers whatever their character",
         "<super character=\"A\">A</super><super character=\"B\">B</super>"
         "<leftsuper>l</leftsuper><rightsuper>" KS "</rightsuper>",
         "letter B\nselector leftsuper 1: l\\n\nselector super 1: A\\n\nselector super 2: B\\n\n"},
        {"music in document order; BGM is no element",
         "<bgm>a</bgm><bgm>b</bgm><BGM>x</BGM><bgm>c</bgm>",
         "letter B\nselector bgm 1: a\\n\nselector bgm 2: b\\n\nselector bgm 3: c\\n\n"},
        {"a picture over several lines, with a character",
         "<subimage character=\"B\">\n  show( $1 )" KS "\n\t wait( 1 )\n</subimage>"
         "<bgimage>b</bgimage><rightimage>r</rightimage><leftimage>l</leftimage>",
         "letter B\nselector subimage 1: show( $1 )\\nwait( 1 )\\n\nselector bgimage 1: b\\n\n"
         "selector rightimage 1: r\\n\nselector leftimage 1: l\\n\n"},
    });
}

// A pose fills two tables: Japanese to English name, and English name with a character key to the
// template. In both a later entry replaces the earlier one, and there is no numbering. When j is
// given with e1 and then e2, j points to e2, yet the template of e1 stays in its table.
TEST(DescriptionUserEntries, Poses) {
    // Keys follow the rules of the templates: in a cast of two, C becomes A, and b or its
    // fullwidth form becomes B. Names are taken with their blanks, so " j" prints with two blanks
    // after poseName. Both names must be non-empty and the text must not be blank, or neither
    // table gets an entry.
    RunCases({
        {"a repeated Japanese name takes the later English name",
         "<pose japanesename=\"j\" englishname=\"e1\">a</pose>"
         "<pose japanesename=\"j\" englishname=\"e2\">b</pose>",
         "letter B\nposeName j: e2\npose e1 $: a\\n\npose e2 $: b\\n\n"},
        {"one English name, two letters",
         "<numofchar>2</numofchar><pose japanesename=\"j\" englishname=\"e\" character=\"A\">a"
         "</pose><pose japanesename=\"j\" englishname=\"e\" character=\"B\">b</pose>",
         "letter B\nposeName j: e\npose e A: a\\n\npose e B: b\\n\n"},
        {"the same letter again replaces",
         "<pose japanesename=\"j\" englishname=\"e\">a</pose>"
         "<pose japanesename=\"k\" englishname=\"e\">b</pose>",
         "letter B\nposeName j: e\nposeName k: e\npose e $: b\\n\n"},
        {"letters beyond the cast, lower case and keyword forms",
         "<numofchar>2</numofchar><pose japanesename=\"j\" englishname=\"e\" character=\"C\">c"
         "</pose><pose japanesename=\"j\" englishname=\"f\" character=\"b\">b</pose>"
         "<pose japanesename=\"j\" englishname=\"g\" character=\"\uFF42\">k</pose>",
         "letter B\nposeName j: g\npose e A: c\\n\npose f B: b\\n\npose g B: k\\n\n"},
        {"names are not trimmed", "<pose japanesename=\" j\" englishname=\"e" KS "\">a</pose>",
         "letter B\nposeName  j: e" KS "\npose e" KS " $: a\\n\n"},
        {"missing names or blank texts register nothing",
         "<pose japanesename=\"j\">a</pose><pose japanesename=\"\" englishname=\"e\">a</pose>"
         "<pose japanesename=\"j\" englishname=\"e\">" KS "</pose>"
         "<pose japanesename=\"j\" englishname=\"e\"></pose>"
         "<x><pose japanesename=\"j\" englishname=\"e\">a</pose></x>",
         "letter B\n"},
        {"several lines; one line keeps inner blanks",
         "<pose japanesename=\"j\" englishname=\"e\">\n  a" KS "\n\n   b\n</pose>"
         "<pose japanesename=\"k\" englishname=\"f\">a" KS "b</pose>",
         "letter B\nposeName j: e\nposeName k: f\npose e $: a\\n\\nb\\n\npose f $: a" KS "b\\n\n"},
        {"a character before numofchar files under A",
         "<pose japanesename=\"j\" englishname=\"e\" character=\"B\">a</pose>"
         "<numofchar>2</numofchar>",
         "letter B\nposeName j: e\npose e A: a\\n\n"},
    });
}

// Tags go the other way round from poses: the first entry stays, and a tag needs both of its names
// to be free. After j with e1, the pair j and e2 is refused whole, so there is no text for e2.
// After j with e, the pair k and e is refused too, and k gets no name entry.
TEST(DescriptionUserEntries, Tags) {
    // The names keep their blanks: "j " and " e" give "tagName j :  e". The character attribute
    // plays no part, so a tag has one text for the whole cast. Lines of the text are trimmed as
    // elsewhere.
    RunCases({
        {"the first tag of a Japanese name stays",
         "<tag japanesename=\"j\" englishname=\"e1\">a</tag>"
         "<tag japanesename=\"j\" englishname=\"e2\">b</tag>",
         "letter B\ntagName j: e1\ntag e1: a\\n\n"},
        {"an English name taken refuses the whole tag",
         "<tag japanesename=\"j\" englishname=\"e\">a</tag>"
         "<tag japanesename=\"k\" englishname=\"e\">b</tag>",
         "letter B\ntagName j: e\ntag e: a\\n\n"},
        {"a character attribute is not read; names untrimmed; lines trimmed",
         "<tag japanesename=\"j \" englishname=\" e\" character=\"B\">\n  show( $1 )" KS
         "\n  wait( 1 )\n</tag>",
         "letter B\ntagName j :  e\ntag  e: show( $1 )\\nwait( 1 )\\n\n"},
        {"missing names, blank texts, nested tags",
         "<tag englishname=\"e\">a</tag><tag japanesename=\"\" englishname=\"e\">a</tag>"
         "<tag japanesename=\"j\" englishname=\"e\">" KS "</tag>"
         "<x><tag japanesename=\"j\" englishname=\"e\">a</tag></x>",
         "letter B\n"},
    });
}

// The element index, written out: each name fills something as a direct child of staging and
// nothing as a grandchild.
TEST(DescriptionWalk, EveryElementOfTheIndex) {
    // Written out by hand and not taken from the reader, so an element that is lost, renamed or
    // moved there makes the comparison below fail. A new element has to be added here at the same
    // position, and the count has to be raised with it.
    const std::vector<std::wstring> index = {L"numofchar",
                                             L"model_for_char",
                                             L"set",
                                             L"setting",
                                             L"opening",
                                             L"talk_switch",
                                             L"talk",
                                             L"subimagetalk_switch",
                                             L"subimagetalk",
                                             L"happy_switch",
                                             L"happy",
                                             L"angry_switch",
                                             L"angry",
                                             L"sad_switch",
                                             L"sad",
                                             L"surprise_switch",
                                             L"surprise",
                                             L"komatta_switch",
                                             L"komatta",
                                             L"hatena_switch",
                                             L"hatena",
                                             L"fear_switch",
                                             L"fear",
                                             L"disgust_switch",
                                             L"disgust",
                                             L"neutral_switch",
                                             L"neutral",
                                             L"bow_switch",
                                             L"bow",
                                             L"nod_switch",
                                             L"nod",
                                             L"nodnod_switch",
                                             L"nodnod",
                                             L"no_switch",
                                             L"no",
                                             L"nono_switch",
                                             L"nono",
                                             L"well_switch",
                                             L"well",
                                             L"lookforward_switch",
                                             L"lookforward",
                                             L"lookatfellow_switch",
                                             L"lookatfellow",
                                             L"lookatn_switch",
                                             L"lookatn",
                                             L"lookatcamera_switch",
                                             L"lookatcamera",
                                             L"lookatpicture_switch",
                                             L"lookatpicture",
                                             L"lookaside_switch",
                                             L"lookaside",
                                             L"lookright_switch",
                                             L"lookright",
                                             L"lookleft_switch",
                                             L"lookleft",
                                             L"lookup_switch",
                                             L"lookup",
                                             L"lookdown_switch",
                                             L"lookdown",
                                             L"lookbehind_switch",
                                             L"lookbehind",
                                             L"shake_switch",
                                             L"shake",
                                             L"stopshaking_switch",
                                             L"stopshaking",
                                             L"openmouth_switch",
                                             L"openmouth",
                                             L"closemouth_switch",
                                             L"closemouth",
                                             L"stand_switch",
                                             L"stand",
                                             L"sit_switch",
                                             L"sit",
                                             L"walk_switch",
                                             L"walk",
                                             L"walknsteps_switch",
                                             L"walknsteps",
                                             L"turn_switch",
                                             L"turn",
                                             L"turnndegrees_switch",
                                             L"turnndegrees",
                                             L"bye_switch",
                                             L"bye",
                                             L"fall_switch",
                                             L"fall",
                                             L"fallbackward_switch",
                                             L"fallbackward",
                                             L"getup_switch",
                                             L"getup",
                                             L"jump_switch",
                                             L"jump",
                                             L"invisible_switch",
                                             L"invisible",
                                             L"visible_switch",
                                             L"visible",
                                             L"ending",
                                             L"closeup_switch",
                                             L"closeup",
                                             L"twoshot_switch",
                                             L"twoshot",
                                             L"longshot",
                                             L"trackshot",
                                             L"title_switch",
                                             L"title",
                                             L"leftsuper_switch",
                                             L"leftsuper",
                                             L"leftsuperoff",
                                             L"rightsuper_switch",
                                             L"rightsuper",
                                             L"rightsuperoff",
                                             L"super_switch",
                                             L"super",
                                             L"superoff",
                                             L"subimage_switch",
                                             L"subimage",
                                             L"hidepicture",
                                             L"bgimage_switch",
                                             L"bgimage",
                                             L"hidebgpicture",
                                             L"rightimage_switch",
                                             L"rightimage",
                                             L"hiderightpicture",
                                             L"leftimage_switch",
                                             L"leftimage",
                                             L"hideleftpicture",
                                             L"bgm_switch",
                                             L"bgm",
                                             L"daylight",
                                             L"night",
                                             L"candlelight",
                                             L"lightoff",
                                             L"pose",
                                             L"tag"};
    // Checks the list in this test before it is used as the yardstick. It is an ASSERT, since the
    // later steps mean little with a wrong list.
    ASSERT_EQ(index.size(), 133u);
    // Compares names and order, as vectors are equal only position by position.
    EXPECT_EQ(plover::descriptionElementNames(), index);

    // One set of attributes that meets the needs of every element in the index, so the loop can
    // build them all alike. Elements pass over attributes they don't read. The default of yes and
    // the four fonts are there because models and titles would otherwise be left out.
    const std::string attributes =
        " character=\"A\" character1=\"A\" character2=\"B\" japanesename=\"j\" "
        "englishname=\"e\" default=\"yes\" titlefont_ja=\"a\" titlefont_en=\"b\" "
        "subtitlefont_ja=\"c\" subtitlefont_en=\"d\"";
    // The dump of a staging without children, which is just the letter B. It is the yardstick for
    // "filled nothing" in the loop.
    const std::string empty = Read("");
    std::vector<std::string> dumps;
    for (const std::wstring &wide : index) {
        const std::string name = plovertest::Utf8(wide);
        // Most elements take any text, and even a switch shows "x" as random. Two need their own:
        // "x" as numofchar would give B and look like the empty staging, so 3 is used to get C,
        // and set needs three fields to file a line.
        const std::string text = name == "numofchar" ? "3"
                                 : name == "set"     ? "s" CC "m" CC "f"
                                                     : "x";
        const std::string element = "<" + name + attributes + ">" + text + "</" + name + ">";
        // Read starts from a new state, so this dump shows what this one element does and nothing
        // else.
        const std::string direct = Read(element);
        EXPECT_NE(direct, empty) << name << " as a child of staging";
        // The same element one level deeper must leave no trace. This proves that the reader skips
        // it for its place, since the same text was accepted just before.
        EXPECT_EQ(Read("<group>" + element + "</group>"), empty) << name << " as a grandchild";
        dumps.push_back(direct);
    }
    // No two elements fill the same thing.
    std::vector<std::string> sorted = dumps;
    // Sorting puts equal dumps side by side, so a single pass over neighbours finds a duplicate.
    // With 133 different dumps adjacent_find returns the end. Two names filling the same entry
    // would give the same text and stop it earlier.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}

// A plug-in description that declares its own cast and templates, converted through the plug-in
// by a host: the talk lines carry the default models' voice values, and the directions take the
// declared templates.
TEST(DescriptionFixtures, StudioConverts) {
    qorvtest::TempDir dir;
    // Five lines that touch the three things looked for: a talk line for both characters, the same
    // bow direction for both, and a happy expression for A. The first line is Japanese and the
    // second English, so both kinds of text pass through the voice values.
    const std::string in = dir.write("in.txt", "A: \u3053\u3093\u306B\u3061\u306F\n"
                                               "B: hello\nA: (bow)\nB: (bow)\nA: (happy)\n");
    // The converter runs as a process of its own and loads the plug-in by path, so the description
    // file takes the same way as in a real host and isn't handed to the reader directly.
    const auto result = qorvtest::RunProcess(
        qorvtest::BinDir() + "/plover-convert",
        {"--plugin", qorvtest::BinDir() + "/plugins/filter/Plover/libPlover.so", "--fil",
         qorvtest::TestsDir() + "/Plover/data/studio.fil", "--in", in});
    // Stops here when the run failed and prints what the converter reported; the checks below
    // would otherwise only list missing lines.
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string &script = result.out;
    // Pieces the script must contain. The first holds two lines in one string, which also checks
    // that they follow each other directly. The last three begin with a line feed to pin them to
    // the start of a line, and stop before the number, so the value itself isn't tested.
    const char *const lines[] = {
        "light: point( name=key, r=1.0, g=1.0, b=1.0, x=0.0, y=2.0, z=1.0 )\n"
        "skipscript( switch=off )\n",
        "camera: switch( name=wide )\n",
        "character: talk( name=A, text=\"\u3053\u3093\u306B\u3061\u306F\", lipsync=0.8, "
        "caption=\"\", speed=1.2, pitch=1.1, intonation=0.9, volume=0.7, wait=yes )\n",
        "character: talk( name=B, text=\"hello\", lipsync=0.6, caption=\"\", speed=0.9, pitch=0.8, "
        "intonation=1.3, volume=0.5, wait=yes )\n",
        // A's own bow template, the "$" one for B.
        "\ncharacter: bow( name=A, speed=",
        "\ncharacter: action( name=B, action=nod, speed=",
        "\ncharacter: expression( name=A, type=happy, degree=",
    };
    // Each piece is searched from the beginning of the script, so their order among themselves
    // isn't checked. The whole script is printed on failure.
    for (const char *line : lines) {
        EXPECT_NE(script.find(line), std::string::npos) << line << "\nin:\n" << script;
    }
    // The script has to finish with exactly these two lines, so anything written after end() is
    // noticed.
    const std::string ending = "wait( time=2 )\nend()\n";
    // Must come before the subtraction below: sizes are unsigned, so a script shorter than the 21
    // characters of the ending would wrap round to a huge position and make substr throw.
    ASSERT_GE(script.size(), ending.size());
    EXPECT_EQ(script.substr(script.size() - ending.size()), ending) << script;
}

// Checks the description files in the data folder with a parser other than the reader's own. The
// folder is listed at run time, so a new .fil file is covered without touching this test.
TEST(DescriptionFixtures, WellFormed) {
    // The program is optional on a test machine. Without it the test is reported as skipped, which
    // keeps it apart from a pass.
    if (!qorvtest::HaveProgram("xmllint")) {
        GTEST_SKIP() << "xmllint is not installed";
    }
    const std::string folder = qorvtest::TestsDir() + "/Plover/data";
    std::vector<std::string> files;
    // A null result means that the folder can't be opened. The ASSERT has to come before the loop,
    // because readdir needs a valid handle.
    DIR *dir = opendir(folder.c_str());
    ASSERT_NE(dir, nullptr) << folder;
    // The loop ends when readdir returns null. Entries come in no particular order, which doesn't
    // matter as the files are only checked.
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // The length is tested first so that size() - 4 can't wrap for short names such as "." and
        // "..". More than 4 also leaves out a file named just ".fil", while "a.fil" with 5
        // characters passes.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".fil") == 0) {
            // The folder is put in front because readdir gives bare names, which wouldn't be found
            // from another working directory.
            files.push_back(folder + "/" + name);
        }
    }
    // Closed before the next ASSERT, which returns from the test at once when it fails and would
    // leave the handle open.
    closedir(dir);
    // An empty or wrong folder would otherwise give xmllint nothing to check. At least two files
    // are expected, so losing them is noticed.
    ASSERT_GE(files.size(), 2u);
    // With --noout xmllint doesn't print the parsed documents, and what remains are its error
    // messages.
    std::vector<std::string> args = {"--noout"};
    args.insert(args.end(), files.begin(), files.end());
    // One run takes all files together. A single malformed file is enough for a non-zero exit
    // code, and the error text shown on failure says which one it was.
    const auto result = qorvtest::RunProcess("xmllint", args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

} // namespace
