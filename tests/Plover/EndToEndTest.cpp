// End to end: every case folder under tests/Plover/cases holds a FIL text (input.fis), the
// plover-convert arguments (args: the plug-in description in tests/Plover/data, then any further
// arguments) and the script expected from it (expected.qorv3, written by hand). Each case runs
// through the plug-in in a host process. Also: the filling call of the two-call protocol gets
// the sizing call's text even when the clock moves on in between.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "BinDir.h"
#include "EndToEndCases.h"
#include "PloverTestSupport.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "entry/FilConverter.h"

namespace {

class Cases : public ::testing::TestWithParam<std::string> {};

//! The script without the FIL line marks (comments; the notes test below checks them).
std::string WithoutLineMarks(const std::string &script) {
    std::string kept;
    std::size_t start = 0;
    while (start < script.size()) {
        const std::size_t end = script.find('\n', start);
        const std::size_t next = end == std::string::npos ? script.size() : end + 1;
        if (script.compare(start, 7, "//@fil ") != 0) {
            kept.append(script, start, next - start);
        }
        start = next;
    }
    return kept;
}

TEST_P(Cases, ConvertsAsExpected) {
    const plovertest::EndToEndCase c = plovertest::LoadCase(GetParam());
    ASSERT_FALSE(c.expected.empty()) << GetParam();
    const auto result = plovertest::ConvertCase(c, c.arguments);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(WithoutLineMarks(result.out), c.expected) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Golden, Cases, ::testing::ValuesIn(plovertest::CaseNames()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

//! A converter's options with its line marks on, the shipped keywords in `folder` and a clock
//! that stands still.
plover::ConverterOptions MarkedOptions(qorvtest::TempDir &folder) {
    folder.write("keyword.ini", plovertest::ShippedKeywordBytes());
    plover::ConverterOptions options;
    options.programFolder = plovertest::Wide(folder.path());
    options.clock = [] { return std::int64_t(1000); };
    options.lineMarks = true;
    return options;
}

//! The lines of a script that begin with "//@fil ".
std::vector<std::wstring> LineMarks(const std::wstring &script) {
    std::vector<std::wstring> marks;
    std::size_t start = 0;
    while (start < script.size()) {
        const std::size_t end = script.find(L'\n', start);
        const std::size_t next = end == std::wstring::npos ? script.size() : end + 1;
        if (script.compare(start, 7, L"//@fil ") == 0) {
            marks.push_back(script.substr(start, next - start - 1));
        }
        start = next;
    }
    return marks;
}

// What the converter cannot stage is noted at the FIL line, with the writer's own text; the
// rest plays, the bow of a bow with a word it does not know included.
TEST(EndToEnd, EachDirectionLeftOutIsNotedAtItsFilLine) {
    qorvtest::TempDir folder;
    plover::ConverterOptions options = MarkedOptions(folder);
    plover::FilConverter converter(options);
    const std::wstring staging =
        L"<staging><numofchar>2</numofchar>"
        L"<model_for_char character=\"A\" japanesename=\"a\" englishname=\"a\" "
        L"default=\"yes\">character: casting( name=A, model=m )</model_for_char>"
        L"<model_for_char character=\"B\" japanesename=\"b\" englishname=\"b\" "
        L"default=\"yes\">character: casting( name=B, model=n )</model_for_char>"
        L"<talk>character: talk( name=$1, text=\"$2\", wait=$9 )</talk></staging>";
    const std::wstring input = L"A: Hello.\n"
                               L"A: (bwo)\n"
                               L"A: (bow, very very slow)\n"
                               L"(wait -5 seconds)\n"
                               L"(wait forever)\n"
                               L"A: (turn 1e30 degrees)\n"
                               L"B: (voicetype: woman_fr)\n"
                               L"B: (happy\n"
                               L"D: Who speaks?\n"
                               L"(upshot of Z)\n"
                               L"\n"
                               L"B: （お辞儀、とてもとても）\n"
                               L"B: （ほげ）\n"
                               L"B: Fine.\n"
                               L"B: (look at Q)\n"
                               L"A: (character: other)\n"
                               L"A: The end. (caption: The end\n"
                               L"A: Hello (bow\n";
    const std::wstring script = converter.Convert(input, -1, -1, staging);
    const std::vector<std::wstring> expected = {
        L"//@fil 1",
        L"//@fil 2",
        L"//@fil 2 direction (bwo)",
        L"//@fil 3",
        L"//@fil 3 parameters (bow, very very slow)",
        L"//@fil 4",
        L"//@fil 4 direction (wait -5 seconds)",
        L"//@fil 5",
        L"//@fil 5 direction (wait forever)",
        L"//@fil 6",
        L"//@fil 6 direction (turn 1e30 degrees)",
        L"//@fil 7",
        L"//@fil 7 direction (voicetype: woman_fr)",
        L"//@fil 8",
        L"//@fil 8 bracket (happy",
        L"//@fil 9",
        L"//@fil 9 speaker D",
        L"//@fil 10",
        L"//@fil 10 cast Z",
        L"//@fil 12",
        L"//@fil 12 parameters （お辞儀、とてもとても）",
        L"//@fil 13",
        L"//@fil 13 direction （ほげ）",
        L"//@fil 14",
        L"//@fil 15",
        L"//@fil 15 lookcast Q",
        L"//@fil 16",
        L"//@fil 16 model other",
        L"//@fil 17",
        L"//@fil 17 bracket (caption: The end",
        L"//@fil 18",
        L"//@fil 18 bracket (bow",
        L"//@fil 0",
    };
    EXPECT_EQ(LineMarks(script), expected) << plovertest::Utf8(script);
    // Nothing of a bracket left open after the words is spoken.
    EXPECT_EQ(script.find(L"text=\"(caption"), std::wstring::npos) << plovertest::Utf8(script);
    // The bows and the expression play; D's line is A's; the shot shows A.
    const auto after = [&script](const wchar_t *mark, const wchar_t *text) {
        const std::size_t at = script.find(mark);
        return at != std::wstring::npos && script.find(text, at) == script.find(L'\n', at) + 1;
    };
    EXPECT_TRUE(after(L"//@fil 3\n", L"character: bow( name=A,"));
    EXPECT_TRUE(after(L"//@fil 8\n", L"character: expression( name=B, type=happy,"));
    EXPECT_TRUE(after(L"//@fil 9\n", L"character: talk( name=A, text=\"Who speaks?\""));
    // The talk before the shot has ended: its caption goes as the shot begins.
    EXPECT_TRUE(after(L"//@fil 10\n", L"captionout()\ncamera: switch( name=Cam )\ncamera: "
                                      L"closeup( name=Cam, target=A,"));
    EXPECT_TRUE(after(L"//@fil 12\n", L"character: bow( name=B,"));
    EXPECT_TRUE(after(L"//@fil 14\n", L"character: talk( name=B, text=\"Fine.\""));
    EXPECT_TRUE(after(L"//@fil 17\n", L"character: talk( name=A, text=\"The end.\", wait=yes )\n"
                                      L"//@fil 17 bracket"));
    EXPECT_TRUE(after(L"//@fil 18\n", L"character: talk( name=A, text=\"Hello\", wait=yes )\n"
                                      L"//@fil 18 bracket"));
}

// A cast model with a value no float holds keeps its character and every line of it: the item
// takes its default, and the note names the item, the value and its line in the staging text.
TEST(EndToEnd, AStagingValueNoFloatHoldsIsToldAndNoLineIsLost) {
    qorvtest::TempDir folder;
    plover::ConverterOptions options = MarkedOptions(folder);
    plover::FilConverter converter(options);
    const std::wstring digits(400, L'7');
    const std::wstring staging =
        L"<staging><numofchar>2</numofchar>\n"
        L"<model_for_char character=\"A\" japanesename=\"a\" englishname=\"a\" default=\"yes\"\n"
        L"  lipsync=\"nan\" speed=\"1e39\">character: casting( name=A, model=m )</model_for_char>\n"
        L"<model_for_char character=\"B\" japanesename=\"b\" englishname=\"b\" default=\"yes\" "
        L"pitch=\"-inf\" volume=\"" +
        digits +
        L"\">character: casting( name=B, model=n )</model_for_char>\n"
        L"<talk>character: talk( name=$1, text=\"$2\", lipsync=$3, pitch=$6, volume=$8 )</talk>"
        L"</staging>";
    const std::wstring script = converter.Convert(L"A: Hello.\nB: Hi.\n", -1, -1, staging);
    const std::vector<std::wstring> expected = {
        L"//@fil 0 staging 3 lipsync nan",
        L"//@fil 0 staging 3 speed 1e39",
        L"//@fil 0 staging 4 pitch -inf",
        L"//@fil 0 staging 4 volume " + std::wstring(40, L'7') + L"...",
        L"//@fil 1",
        L"//@fil 2",
        L"//@fil 0",
    };
    EXPECT_EQ(LineMarks(script), expected) << plovertest::Utf8(script);
    EXPECT_NE(script.find(L"//@fil 1\ncharacter: talk( name=A, text=\"Hello.\", lipsync=1.0, "),
              std::wstring::npos)
        << plovertest::Utf8(script);
    EXPECT_NE(script.find(L"//@fil 2\ncharacter: talk( name=B, text=\"Hi.\", lipsync=1.0, "
                          L"pitch=1.0, volume=1.0 )"),
              std::wstring::npos)
        << plovertest::Utf8(script);
    // Both characters are cast: their models' lines are in the setting.
    EXPECT_NE(script.find(L"\ncharacter: casting( name=A, model=m )\n"), std::wstring::npos)
        << plovertest::Utf8(script);
    EXPECT_NE(script.find(L"\ncharacter: casting( name=B, model=n )\n"), std::wstring::npos)
        << plovertest::Utf8(script);
}

// A talk value of the staging that the talk would refuse (a word, a number beyond its range) is
// told once, at its staging line, and the talk lines take the default: no talk line tells it.
TEST(EndToEnd, ATalkValueTheTalkRefusesIsToldOnceAtTheStaging) {
    qorvtest::TempDir folder;
    plover::ConverterOptions options = MarkedOptions(folder);
    plover::FilConverter converter(options);
    const std::wstring staging =
        L"<staging><numofchar>1</numofchar>\n"
        L"<model_for_char character=\"A\" japanesename=\"a\" englishname=\"a\" default=\"yes\"\n"
        L"  pitch=\"abc\" volume=\"-1\">character: casting( name=A, model=m )</model_for_char>\n"
        L"<talk>character: talk( name=$1, text=\"$2\", pitch=$6, volume=$8 )</talk></staging>";
    const std::wstring script =
        converter.Convert(L"A: One.\nA: Two.\nA: Three.\n", -1, -1, staging);
    const std::vector<std::wstring> expected = {
        L"//@fil 0 staging 3 pitch abc",
        L"//@fil 0 staging 3 volume -1",
        L"//@fil 1",
        L"//@fil 2",
        L"//@fil 3",
        L"//@fil 0",
    };
    EXPECT_EQ(LineMarks(script), expected) << plovertest::Utf8(script);
    for (const wchar_t *text : {L"One.", L"Two.", L"Three."})
        EXPECT_NE(script.find(L"text=\"" + std::wstring(text) + L"\", pitch=1.0, volume=1.0 )"),
                  std::wstring::npos)
            << plovertest::Utf8(script);
}

// A refused value with line ends in it (written as character references) is told on one line:
// the note stays a comment, and no script line comes of the value.
TEST(EndToEnd, ARefusedValueWithLineEndsIsToldOnOneLine) {
    qorvtest::TempDir folder;
    plover::ConverterOptions options = MarkedOptions(folder);
    plover::FilConverter converter(options);
    const std::wstring staging =
        L"<staging><numofchar>1</numofchar>\n"
        L"<model_for_char character=\"A\" japanesename=\"a\" englishname=\"a\" default=\"yes\"\n"
        L"  speed=\"&#10;1e39\" pitch=\"&#13;&#10;-inf\">character: casting( name=A, model=m "
        L")</model_for_char>\n"
        L"<talk>character: talk( name=$1, text=\"$2\" )</talk></staging>";
    const std::wstring script = converter.Convert(L"A: Hello.\n", -1, -1, staging);
    const std::vector<std::wstring> marks = LineMarks(script);
    ASSERT_GE(marks.size(), 2u) << plovertest::Utf8(script);
    EXPECT_EQ(marks[0], L"//@fil 0 staging 3 speed  1e39") << plovertest::Utf8(script);
    EXPECT_EQ(marks[1], L"//@fil 0 staging 3 pitch   -inf") << plovertest::Utf8(script);
    EXPECT_EQ(script.find(L"\n1e39"), std::wstring::npos) << plovertest::Utf8(script);
    EXPECT_EQ(script.find(L"\n-inf"), std::wstring::npos) << plovertest::Utf8(script);
}

// A staging of 30 characters: the cast is A to Z (C to Z are no strangers to it), and a model
// of a two-letter character is left out, not filed as A's; both are told at their lines.
TEST(EndToEnd, ACastBeyondZIsAToZAndTwoLetterNamesAreNotA) {
    qorvtest::TempDir folder;
    plover::ConverterOptions options = MarkedOptions(folder);
    plover::FilConverter converter(options);
    const std::wstring staging =
        L"<staging>\n<numofchar>30</numofchar>\n"
        L"<model_for_char character=\"A\" japanesename=\"a\" englishname=\"a\" "
        L"default=\"yes\">character: casting( name=A, model=ma )</model_for_char>\n"
        L"<model_for_char character=\"AA\" japanesename=\"aa\" englishname=\"aa\" "
        L"default=\"yes\">maa</model_for_char>\n"
        L"<model_for_char character=\"C\" japanesename=\"c\" englishname=\"c\" "
        L"default=\"yes\">character: casting( name=C, model=mc )</model_for_char>\n"
        L"<model_for_char character=\"Z\" japanesename=\"z\" englishname=\"z\" "
        L"default=\"yes\">character: casting( name=Z, model=mz )</model_for_char>\n"
        L"<talk>character: talk( name=$1, text=\"$2\" )</talk></staging>";
    const std::wstring script =
        converter.Convert(L"A: One.\nC: Two.\nZ: Three.\n", -1, -1, staging);
    const std::vector<std::wstring> expected = {
        L"//@fil 0 castlimit 2 numofchar 30",
        L"//@fil 0 stagingleft 4 character AA",
        L"//@fil 1",
        L"//@fil 2",
        L"//@fil 3",
        L"//@fil 0",
    };
    EXPECT_EQ(LineMarks(script), expected) << plovertest::Utf8(script);
    EXPECT_NE(script.find(L"name=C, text=\"Two.\""), std::wstring::npos)
        << plovertest::Utf8(script);
    EXPECT_NE(script.find(L"name=Z, text=\"Three.\""), std::wstring::npos)
        << plovertest::Utf8(script);
    // A keeps its own model; the two-letter one is nowhere.
    EXPECT_NE(script.find(L"\ncharacter: casting( name=A, model=ma )\n"), std::wstring::npos)
        << plovertest::Utf8(script);
    EXPECT_EQ(script.find(L"maa"), std::wstring::npos) << plovertest::Utf8(script);
}

// A template element of the staging whose character attribute names no single letter is told
// at the attribute's line and left out, by family of element, as a model of such a name is: it
// is never filed as A's (the talk of "AA" would otherwise speak A's lines).
TEST(EndToEnd, TemplatesOfTwoLetterCharactersAreToldAndLeftOut) {
    const struct {
        const char *family;
        std::wstring element; //!< lines 4 and on of the staging
        std::vector<std::wstring> notes;
    } cases[] = {
        {"talk",
         L"<talk character=\"AA\">character: talk( name=$1, text=\"WRONG $2\" )</talk>",
         {L"//@fil 0 stagingleft 4 character AA"}},
        {"talk, the attribute on a line of its own",
         L"<talk\n character=\"AB\">character: talk( name=$1, text=\"WRONG $2\" )</talk>",
         {L"//@fil 0 stagingleft 5 character AB"}},
        {"a direction",
         L"<bow character=\"AA\">character: bow( name=$1 ) // WRONG</bow>",
         {L"//@fil 0 stagingleft 4 character AA"}},
        {"a pose",
         L"<pose character=\"1\" japanesename=\"p\" englishname=\"p\">"
         L"character: bow( name=$1 ) // WRONG</pose>",
         {L"//@fil 0 stagingleft 4 character 1"}},
        {"a two-shot",
         L"<twoshot character1=\"A\" character2=\"BB\">camera: twoshot( name=$1 ) // "
         L"WRONG</twoshot>",
         {L"//@fil 0 stagingleft 4 character2 BB"}},
        // The second of two elements of a name is found at its own line.
        {"the second talk",
         L"<talk character=\"B\">character: talk( name=$1, text=\"$2\" )</talk>\n"
         L"<talk character=\"ZZ\">character: talk( name=$1, text=\"WRONG $2\" )</talk>",
         {L"//@fil 0 stagingleft 5 character ZZ"}},
        // A single letter is a character of the cast: nothing is told.
        {"a talk of B",
         L"<talk character=\"B\">character: talk( name=$1, text=\"$2\" )</talk>",
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.family);
        qorvtest::TempDir folder;
        folder.write("keyword.ini", plovertest::ShippedKeywordBytes());
        plover::ConverterOptions options;
        options.programFolder = plovertest::Wide(folder.path());
        options.clock = [] { return std::int64_t(1000); };
        options.lineMarks = true;
        plover::FilConverter converter(options);
        const std::wstring staging =
            L"<staging>\n<numofchar>2</numofchar>\n"
            L"<model_for_char character=\"A\" japanesename=\"a\" englishname=\"a\" "
            L"default=\"yes\">character: casting( name=A, model=ma )</model_for_char>\n" +
            c.element + L"\n<talk>character: talk( name=$1, text=\"$2\" )</talk></staging>";
        const std::wstring script = converter.Convert(L"A: One.\nB: Two.\n", -1, -1, staging);
        std::vector<std::wstring> notes;
        for (const std::wstring &mark : LineMarks(script)) {
            if (mark.rfind(L"//@fil 0 ", 0) == 0 && mark != L"//@fil 0")
                notes.push_back(mark);
        }
        EXPECT_EQ(notes, c.notes) << plovertest::Utf8(script);
        EXPECT_EQ(script.find(L"WRONG"), std::wstring::npos) << plovertest::Utf8(script);
        EXPECT_NE(script.find(L"name=A, text=\"One.\""), std::wstring::npos)
            << plovertest::Utf8(script);
    }
}

TEST(EndToEnd, AboutFifteenCasesAreThere) {
    EXPECT_GE(plovertest::CaseNames().size(), 12u);
}

// Two talk templates chosen at random: the filling call must not draw again in a new second.
TEST(EndToEnd, FillingCallKeepsTheSizingText) {
    qorvtest::TempDir folder;
    folder.write("keyword.ini", plovertest::ShippedKeywordBytes());
    std::int64_t seconds = 1000;
    plover::ConverterOptions options;
    options.programFolder = plovertest::Wide(folder.path());
    options.clock = [&seconds] { return seconds; };
    plover::FilConverter converter(options);
    const std::wstring staging =
        L"<staging><model_for_char character=\"A\" japanesename=\"a\" englishname=\"a\" "
        L"default=\"yes\">character: casting( name=A, model=m )</model_for_char>"
        L"<talk>character: talk( name=$1, text=\"$2\", wait=$9 )</talk>"
        L"<talk>character: talk( name=$1, text=\"$2\", caption=\"$2\", wait=$9 )</talk>"
        L"</staging>";
    std::wstring input;
    for (int i = 0; i < 40; ++i) {
        input += L"A: line" + std::to_wstring(i) + L".\n";
    }

    // Some second gives another text; otherwise the test would prove nothing.
    const std::wstring first = converter.Convert(input, -1, -1, staging);
    bool differs = false;
    for (std::int64_t s = 1001; s < 1100 && !differs; ++s) {
        seconds = s;
        differs = converter.Convert(input, -1, -1, staging) != first;
    }
    ASSERT_TRUE(differs);

    seconds = 1000;
    const std::uint32_t size = converter.Process(input.c_str(), -1, -1, &staging, nullptr, 0);
    ASSERT_EQ(size, first.size() + 1);
    seconds = 1001;
    while (converter.Convert(input, -1, -1, staging) == first) {
        ++seconds;
    }
    std::vector<wchar_t> buffer(size);
    const std::uint32_t copied =
        converter.Process(input.c_str(), -1, -1, &staging, buffer.data(), buffer.size());
    EXPECT_EQ(copied, size - 1);
    EXPECT_EQ(std::wstring(buffer.data()), first);
}

} // namespace

namespace {

//! A random staging: its <numofchar> and its model elements, and which letters it casts, as
//! the guide says a staging casts (a letter within <numofchar> whose element of a single letter
//! casts it by a casting line; an element without one casts nobody, and an element copied from
//! an earlier one, left at its letter and names while its lines cast another letter, casts
//! nobody at all: its lines are left out).
struct RandomStaging {
    std::wstring text;
    std::vector<int> duplicatedLines; //!< staging lines of elements that repeat an earlier one
    std::vector<int> leftOutLines;    //!< staging lines of elements of no single letter
    std::vector<int> otherLines;      //!< staging lines of elements that cast another letter
    bool cast[26] = {};
    int last = 0; //!< the number of characters the staging declares, within the letters
};

RandomStaging MakeStaging(std::mt19937 &random) {
    RandomStaging staging;
    const int numbers[] = {1, 2, 3, 5, 26, 27, 40};
    const int count = numbers[random() % 7];
    // Junk takes the default, two characters.
    const bool junk = random() % 8 == 0;
    const int last = junk ? 2 : std::min(count, 26);
    staging.last = last;
    staging.text = L"<staging>\n<numofchar>" +
                   (junk ? std::wstring(L"many") : std::to_wstring(count)) + L"</numofchar>\n";
    int line = 3;
    bool filed[26] = {};
    const int elements = static_cast<int>(random() % 6);
    for (int e = 0; e < elements; ++e, ++line) {
        const int kind = static_cast<int>(random() % 10);
        const int letter = static_cast<int>(random() % 5); // A to E
        std::wstring character(1, static_cast<wchar_t>(L'A' + letter));
        if (kind == 0)
            character = L"";
        else if (kind == 1)
            character += character; // "AA"
        const std::wstring name(1, static_cast<wchar_t>(L'a' + letter));
        // A copy of an earlier element whose lines were changed to cast the next letter.
        const bool copied = kind == 2 && filed[letter];
        // An element whose lines open a model and cast nobody.
        const bool uncasting = kind == 3;
        const std::wstring lines =
            copied ? L"character: casting( name=" +
                         std::wstring(1, static_cast<wchar_t>(L'A' + (letter + 1) % 5)) +
                         L", model=m" + name + L" )"
            : uncasting ? L"character: openmodel( model=m" + name + L", filename=m.bm )"
                        : L"character: casting( name=" + character + L", model=m" + name + L" )";
        staging.text += L"<model_for_char character=\"" + character + L"\" japanesename=\"" + name +
                        L"\" englishname=\"" + name + L"\" default=\"yes\">" + lines +
                        L"</model_for_char>\n";
        if (kind <= 1) {
            staging.leftOutLines.push_back(line);
            continue;
        }
        if (filed[letter])
            staging.duplicatedLines.push_back(line);
        if (copied)
            staging.otherLines.push_back(line);
        filed[letter] = true;
        staging.cast[letter] = letter < last && !copied && !uncasting;
    }
    staging.text += L"<talk>character: talk( name=$1, text=\"$2\" )</talk></staging>";
    return staging;
}

//! The notes at FIL line `line` of kind `kind`.
bool Noted(const std::vector<std::wstring> &marks, int line, const std::wstring &kind) {
    const std::wstring head = L"//@fil " + std::to_wstring(line) + L" " + kind + L" ";
    return std::any_of(marks.begin(), marks.end(),
                       [&](const std::wstring &mark) { return mark.rfind(head, 0) == 0; });
}

} // namespace

// Random stagings (a number of characters within and beyond the letters or none, elements
// present, missing, duplicated, copied with lines that cast another letter, of no single letter
// or of none) under random FIL texts: every speaker line is spoken (by its speaker when the
// staging casts it, else by A) or told at its FIL line, and a speaker the staging does not cast
// is told at its line whatever <numofchar> says; a close-up of a letter it does not cast shows
// A and a look at one is left out, both told; a duplicated element and one of no letter are
// told at their staging lines.
TEST(EndToEnd, EverySpeakerLineIsSpokenOrToldAtItsLine) {
    qorvtest::TempDir folder;
    plover::ConverterOptions options = MarkedOptions(folder);
    std::mt19937 random(20261216);
    int lines = 0, spokenByA = 0, unspoken = 0, uncastShots = 0, uncastLooks = 0;
    for (int round = 0; round < 300; ++round) {
        const RandomStaging staging = MakeStaging(random);
        std::wstring text;
        std::vector<int> speakers; // -1: a line without a speaker
        const int count = 1 + static_cast<int>(random() % 8);
        for (int n = 1; n <= count; ++n) {
            const int speaker = random() % 6 == 0 ? -1 : static_cast<int>(random() % 7);
            speakers.push_back(speaker);
            const std::wstring words = L"Words w" + std::to_wstring(n) + L" end.";
            text += speaker < 0 ? words + L"\n"
                                : std::wstring(1, static_cast<wchar_t>(L'A' + speaker)) + L": " +
                                      words + L"\n";
        }
        // Then close-ups and looks of letters A to E: one the staging does not cast, within
        // <numofchar> or not, is shown as A, or not looked at, and told.
        std::vector<std::pair<bool, int>> shots; // a close-up (or a look), and its letter
        // The one who looks is a character of the cast; with none, all are close-ups.
        const int looker =
            static_cast<int>(std::find(staging.cast, staging.cast + 5, true) - staging.cast);
        for (int k = 0; k < 4; ++k) {
            const bool closeUp = looker == 5 || random() % 2 == 0;
            const int target = static_cast<int>(random() % 5);
            shots.emplace_back(closeUp, target);
            const std::wstring letter(1, static_cast<wchar_t>(L'A' + target));
            text += closeUp ? L"(upshot of " + letter + L")\n"
                            : std::wstring(1, static_cast<wchar_t>(L'A' + looker)) +
                                  L": (look at " + letter + L")\n";
        }
        plover::FilConverter converter(options);
        const std::wstring script = converter.Convert(text, -1, -1, staging.text);
        const std::vector<std::wstring> marks = LineMarks(script);
        SCOPED_TRACE(plovertest::Utf8(staging.text + L"\n" + text + L"\n" + script));
        for (std::size_t k = 0; k < shots.size(); ++k) {
            const int n = count + 1 + static_cast<int>(k);
            const int target = shots[k].second;
            const bool cast = staging.cast[target];
            SCOPED_TRACE("FIL line " + std::to_string(n));
            if (!shots[k].first) {
                // A look the staging has no template for, or at oneself, is told as a
                // direction; one at a letter the staging does not cast never goes unsaid.
                if (cast)
                    EXPECT_FALSE(Noted(marks, n, L"lookcast"));
                else
                    EXPECT_TRUE(Noted(marks, n, L"lookcast") || Noted(marks, n, L"direction"));
                uncastLooks += Noted(marks, n, L"lookcast") && target < staging.last;
                continue;
            }
            // A stands in for an uncast letter; with no A either the shot is left out.
            EXPECT_EQ(Noted(marks, n, L"cast"), !cast && staging.cast[0]);
            EXPECT_EQ(Noted(marks, n, L"shotnone"), !cast && !staging.cast[0]);
            // The shot's own part of the script, after its line's mark.
            const std::wstring mark = L"//@fil " + std::to_wstring(n) + L"\n";
            const std::size_t from = script.find(mark);
            ASSERT_NE(from, std::wstring::npos);
            const std::wstring part = script.substr(from, script.find(L"//@fil ", from + 1) - from);
            if (!cast && !staging.cast[0]) {
                EXPECT_EQ(part.find(L"camera:"), std::wstring::npos) << plovertest::Utf8(part);
                uncastShots += target < staging.last;
                continue;
            }
            const wchar_t shown = cast ? static_cast<wchar_t>(L'A' + target) : L'A';
            EXPECT_NE(part.find(L"target=" + std::wstring(1, shown) + L","), std::wstring::npos)
                << plovertest::Utf8(part);
            uncastShots += !cast && target < staging.last;
        }
        for (int n = 1; n <= count; ++n) {
            ++lines;
            const int speaker = speakers[static_cast<std::size_t>(n - 1)];
            const bool cast = speaker >= 0 && staging.cast[speaker];
            const wchar_t who = cast ? static_cast<wchar_t>(L'A' + speaker) : L'A';
            const bool spoken = script.find(L"name=" + std::wstring(1, who) + L", text=\"Words w" +
                                            std::to_wstring(n) + L" end.\"") != std::wstring::npos;
            const bool toldUnspoken = Noted(marks, n, L"unspoken");
            EXPECT_NE(spoken, toldUnspoken) << "FIL line " << n;
            EXPECT_EQ(spoken, staging.cast[0] || cast) << "FIL line " << n;
            if (speaker >= 0 && !cast) {
                EXPECT_TRUE(Noted(marks, n, L"speaker") || toldUnspoken) << "FIL line " << n;
            } else {
                EXPECT_FALSE(Noted(marks, n, L"speaker")) << "FIL line " << n;
            }
            spokenByA += speaker >= 0 && !cast && spoken;
            unspoken += toldUnspoken;
        }
        for (int line : staging.duplicatedLines)
            EXPECT_TRUE(Noted(marks, 0, L"stagingtwice " + std::to_wstring(line)))
                << "staging line " << line;
        for (int line : staging.leftOutLines)
            EXPECT_TRUE(Noted(marks, 0, L"stagingleft " + std::to_wstring(line)))
                << "staging line " << line;
        for (int line : staging.otherLines)
            EXPECT_TRUE(Noted(marks, 0, L"stagingcasts " + std::to_wstring(line)))
                << "staging line " << line;
        // No line of an element that casts another letter reaches the script.
        EXPECT_TRUE(script.find(L"name=B, model=ma") == std::wstring::npos &&
                    script.find(L"name=C, model=mb") == std::wstring::npos &&
                    script.find(L"name=D, model=mc") == std::wstring::npos &&
                    script.find(L"name=E, model=md") == std::wstring::npos &&
                    script.find(L"name=A, model=me") == std::wstring::npos);
    }
    // The rounds reach each outcome many times.
    EXPECT_GT(spokenByA, 100);
    EXPECT_GT(unspoken, 100);
    EXPECT_GT(lines, 1000);
    // Within <numofchar>: the shots and looks that went to an absent one.
    EXPECT_GT(uncastShots, 100);
    EXPECT_GT(uncastLooks, 50);
}

// plover-convert reads a FIL text as the player does: a NUL or a control byte is told at its
// line and dropped, and every line after it is converted; a text in UTF-16 or UTF-32 is
// refused with its encoding named, and nothing is converted.
TEST(EndToEnd, TheTestHostReadsATextAsThePlayerDoes) {
    const struct {
        const char *name;
        std::string text;
        int exitCode;
        const char *told;
        int talks;
    } cases[] = {
        {"a NUL in the first line", std::string("A: Hello\0 there.\nB: Second.\n", 28), 0,
         "input.fis line 1: bytes that cannot be read are dropped (1, the first 0x00); the rest "
         "of the line and the lines after it are read",
         2},
        {"a bell in the second line", "A: Hello.\nB: Sec\aond.\nA: Third.\n", 0,
         "input.fis line 2: bytes that cannot be read are dropped (1, the first 0x07)", 3},
        {"UTF-16 with its mark",
         std::string("\xFF\xFE"
                     "A\0:\0 \0H\0i\0.\0\n\0",
                     16),
         1,
         "input.fis: the text is written in UTF-16LE; FIL texts are written in UTF-8 or "
         "Shift-JIS",
         0},
        {"UTF-16 without a mark", std::string("\0A\0:\0 \0H\0i\0.\0\n", 14), 1,
         "input.fis: the text is written in UTF-16BE", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qorvtest::TempDir folder;
        folder.write("input.fis", c.text);
        plovertest::EndToEndCase run;
        run.folder = folder.path();
        run.description = "stage.fil";
        const auto result = plovertest::ConvertCase(run, {});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_NE(result.err.find(c.told), std::string::npos) << result.err;
        std::size_t talks = 0;
        for (std::size_t at = result.out.find("talk("); at != std::string::npos;
             at = result.out.find("talk(", at + 1))
            ++talks;
        EXPECT_EQ(talks, static_cast<std::size_t>(c.talks)) << result.out;
    }
}

// A super that ends in one English word in brackets that names no colour keeps the bracket as
// text and is told at its line; a colour word is taken, and other brackets are text untold.
TEST(EndToEnd, ASuperColourWordTheSupersDoNotTakeIsTold) {
    qorvtest::TempDir folder;
    plover::ConverterOptions options = MarkedOptions(folder);
    plover::FilConverter converter(options);
    const std::wstring script =
        converter.Convert(L"super: Hello (pink)\nsuper: Hello (red)\nsuper: Talk (two words)\n"
                          L"super: \x4F1A\x8B70\xFF08\x5348\x5F8C\xFF09\n",
                          -1, -1, L"<staging></staging>");
    const std::vector<std::wstring> marks = LineMarks(script);
    EXPECT_NE(std::find(marks.begin(), marks.end(), L"//@fil 1 supercolour pink"), marks.end())
        << plovertest::Utf8(script);
    for (const std::wstring &mark : marks)
        EXPECT_TRUE(mark.find(L"supercolour") == std::wstring::npos ||
                    mark == L"//@fil 1 supercolour pink")
            << plovertest::Utf8(mark);
    // The bracket that is no colour stays in the text; the colour word does not.
    EXPECT_NE(script.find(L"Hello (pink)"), std::wstring::npos) << plovertest::Utf8(script);
    EXPECT_EQ(script.find(L"Hello (red)"), std::wstring::npos) << plovertest::Utf8(script);
    EXPECT_NE(script.find(L"Talk (two words)"), std::wstring::npos) << plovertest::Utf8(script);
}

// An element copied from B's and left at character="B" and B's names, whose lines were changed
// to cast C, takes the place of B's own (told at its staging line): B is cast by nothing, so
// B's lines are spoken by A and a close-up of or a look at B goes to A or is left out, each
// told at its FIL line, as for C, whom no element of C's casts; no voice is set for B. The
// element's lines, which cast another character than its own, are told and left out: no body
// of C stands mute on the stage.
TEST(EndToEnd, AnElementCopiedFromAnothersCastsNobodyOfItsLetter) {
    qorvtest::TempDir folder;
    plover::ConverterOptions options = MarkedOptions(folder);
    plover::FilConverter converter(options);
    const std::wstring staging =
        L"<staging>\n<numofchar>3</numofchar>\n"
        L"<model_for_char character=\"A\" japanesename=\"a\" englishname=\"a\" default=\"yes\">"
        L"character: casting( name=A, model=m )</model_for_char>\n"
        L"<model_for_char character=\"B\" japanesename=\"b\" englishname=\"b\" default=\"yes\" "
        L"voicetype_en=\"woman_en\">character: casting( name=B, model=m )</model_for_char>\n"
        L"<model_for_char character=\"B\" japanesename=\"b\" englishname=\"b\" default=\"yes\" "
        L"voicetype_en=\"woman_en\">character: casting( name = \"C\", model=m )</model_for_char>\n"
        L"<talk>character: talk( name=$1, text=\"$2\" )</talk></staging>";
    const std::wstring script = converter.Convert(
        L"B: Hello.\n(upshot of B)\nA: (look at B)\n(upshot of C)\nA: (look at C)\nC: Hi.\n", -1,
        -1, staging);
    const std::vector<std::wstring> marks = LineMarks(script);
    for (const wchar_t *note :
         {L"//@fil 0 stagingtwice 5 character B", L"//@fil 0 stagingcasts 5 B C",
          L"//@fil 1 speaker B", L"//@fil 2 cast B", L"//@fil 3 lookcast B", L"//@fil 4 cast C",
          L"//@fil 5 lookcast C", L"//@fil 6 speaker C"})
        EXPECT_NE(std::find(marks.begin(), marks.end(), note), marks.end())
            << plovertest::Utf8(note) << "\n"
            << plovertest::Utf8(script);
    EXPECT_NE(script.find(L"character: talk( name=A, text=\"Hello.\" )"), std::wstring::npos);
    EXPECT_NE(script.find(L"character: talk( name=A, text=\"Hi.\" )"), std::wstring::npos);
    EXPECT_EQ(script.find(L"target=B"), std::wstring::npos) << plovertest::Utf8(script);
    EXPECT_EQ(script.find(L"target=C"), std::wstring::npos) << plovertest::Utf8(script);
    EXPECT_EQ(script.find(L"setvoice( name=B"), std::wstring::npos) << plovertest::Utf8(script);
    EXPECT_EQ(script.find(L"character: casting( name = \"C\""), std::wstring::npos);
}

// The cast as the stage has it: only a casting line of an element's own letter puts its
// character there. An element for C whose lines cast A is told and left out, and A keeps its
// body and place; an element for B without a casting line casts nobody, so each of B's lines
// is told and spoken by A; B's look at A is told as B's (A cannot stand in to look at itself),
// not as a direction that is not understood; a close-up of a letter nobody stands in for,
// when A is not cast either, is told as such and moves no camera.
TEST(EndToEnd, OnlyACastingLineOfItsOwnLetterPutsACharacterOnTheStage) {
    qorvtest::TempDir folder;
    plover::ConverterOptions options = MarkedOptions(folder);
    const std::wstring talk = L"<talk>character: talk( name=$1, text=\"$2\" )</talk>";
    {
        plover::FilConverter converter(options);
        const std::wstring staging =
            L"<staging>\n<numofchar>3</numofchar>\n"
            L"<model_for_char character=\"A\" japanesename=\"a\" englishname=\"a\" "
            L"default=\"yes\">character: casting( name=A, model=ma )\n"
            L"character: position( name=A, x=0.8 )</model_for_char>\n"
            L"<model_for_char character=\"B\" japanesename=\"b\" englishname=\"b\" "
            L"default=\"yes\">character: openmodel( model=mb, filename=b.bm )</model_for_char>\n"
            L"<model_for_char character=\"C\" japanesename=\"c\" englishname=\"c\" "
            L"default=\"yes\">character: casting( name=A, model=mc )\n"
            L"character: position( name=A, x=-3 )</model_for_char>\n" +
            talk + L"</staging>";
        const std::wstring script = converter.Convert(
            L"B: Hello.\nB: (look at A)\nC: Hi.\nA: Fine.\n(upshot of C)\n", -1, -1, staging);
        const std::vector<std::wstring> marks = LineMarks(script);
        const std::vector<std::wstring> expected = {
            L"//@fil 0 stagingcasts 6 C A",
            L"//@fil 1",
            L"//@fil 1 speaker B",
            L"//@fil 2",
            L"//@fil 2 speaker B",
            L"//@fil 3",
            L"//@fil 3 speaker C",
            L"//@fil 4",
            L"//@fil 5",
            L"//@fil 5 cast C",
        };
        std::vector<std::wstring> shown;
        for (const std::wstring &mark : marks)
            if (mark != L"//@fil 0")
                shown.push_back(mark);
        EXPECT_EQ(shown, expected) << plovertest::Utf8(script);
        // A's own body and place, once; none of C's element's lines.
        EXPECT_EQ(script.find(L"model=mc"), std::wstring::npos) << plovertest::Utf8(script);
        EXPECT_EQ(script.find(L"x=-3"), std::wstring::npos) << plovertest::Utf8(script);
        EXPECT_NE(script.find(L"character: casting( name=A, model=ma )"), std::wstring::npos);
        // Every line is heard: B's and C's in A's voice.
        for (const wchar_t *line : {L"character: talk( name=A, text=\"Hello.\" )",
                                    L"character: talk( name=A, text=\"Hi.\" )",
                                    L"character: talk( name=A, text=\"Fine.\" )"})
            EXPECT_NE(script.find(line), std::wstring::npos) << plovertest::Utf8(line);
        EXPECT_EQ(script.find(L"talk( name=B"), std::wstring::npos) << plovertest::Utf8(script);
    }
    {
        // Nobody casts A: a close-up of an uncast letter has nobody to stand in.
        plover::FilConverter converter(options);
        const std::wstring staging =
            L"<staging>\n<numofchar>2</numofchar>\n"
            L"<model_for_char character=\"B\" japanesename=\"b\" englishname=\"b\" "
            L"default=\"yes\">character: casting( name=B, model=mb )</model_for_char>\n" +
            talk + L"</staging>";
        const std::wstring script =
            converter.Convert(L"(upshot of C)\n(upshot of A)\n(upshot of B)\n", -1, -1, staging);
        const std::vector<std::wstring> marks = LineMarks(script);
        for (const wchar_t *note : {L"//@fil 1 shotnone C", L"//@fil 2 shotnone A"})
            EXPECT_NE(std::find(marks.begin(), marks.end(), note), marks.end())
                << plovertest::Utf8(note) << "\n"
                << plovertest::Utf8(script);
        for (const wchar_t *kind : {L" cast ", L" direction "})
            for (const std::wstring &mark : marks)
                EXPECT_EQ(mark.find(kind), std::wstring::npos) << plovertest::Utf8(mark);
        EXPECT_EQ(script.find(L"target=A"), std::wstring::npos) << plovertest::Utf8(script);
        EXPECT_NE(script.find(L"target=B"), std::wstring::npos) << plovertest::Utf8(script);
    }
}

// A corner super's letters are black on its pale band: the same mistake there is told by the
// note whose message says black, and the super's own note is not written.
TEST(EndToEnd, ACornerSuperColourWordTheSupersDoNotTakeIsToldAsBlack) {
    qorvtest::TempDir folder;
    plover::ConverterOptions options = MarkedOptions(folder);
    plover::FilConverter converter(options);
    const std::wstring script =
        converter.Convert(L"leftsuper: Hello (pink)\nrightsuper: Bye (teal)\nleftsuper: Hi (red)\n",
                          -1, -1, L"<staging></staging>");
    std::vector<std::wstring> told;
    for (const std::wstring &mark : LineMarks(script))
        if (mark.find(L"colour") != std::wstring::npos)
            told.push_back(mark);
    EXPECT_EQ(told, (std::vector<std::wstring>{L"//@fil 1 cornercolour pink",
                                               L"//@fil 2 cornercolour teal"}))
        << plovertest::Utf8(script);
    EXPECT_NE(script.find(L"Hello (pink)"), std::wstring::npos) << plovertest::Utf8(script);
    EXPECT_EQ(script.find(L"Hi (red)"), std::wstring::npos) << plovertest::Utf8(script);
}

// U+2028, U+2029 and NEL inside a FIL line end no line: each is read as a blank, told at its
// line, and the line is spoken whole.
TEST(EndToEnd, ALineSeparatorInsideAFilLineIsABlankAndTold) {
    qorvtest::TempDir folder;
    plover::ConverterOptions options = MarkedOptions(folder);
    plover::FilConverter converter(options);
    const std::wstring staging =
        L"<staging><numofchar>1</numofchar>\n"
        L"<model_for_char character=\"A\" japanesename=\"a\" englishname=\"a\" default=\"yes\">"
        L"character: casting( name=A, model=m )</model_for_char>\n"
        L"<talk>character: talk( name=$1, text=\"$2\" )</talk></staging>";
    const std::wstring script = converter.Convert(L"A: One\x2028two.\nA: Three\x85"
                                                  L"four.\nA: Five\x2029six.\n",
                                                  -1, -1, staging);
    const std::vector<std::wstring> marks = LineMarks(script);
    for (const wchar_t *told :
         {L"//@fil 1 separator U+2028", L"//@fil 2 separator NEL", L"//@fil 3 separator U+2029"})
        EXPECT_NE(std::find(marks.begin(), marks.end(), told), marks.end())
            << plovertest::Utf8(script);
    for (const wchar_t *spoken :
         {L"text=\"One two.\"", L"text=\"Three four.\"", L"text=\"Five six.\""})
        EXPECT_NE(script.find(spoken), std::wstring::npos) << plovertest::Utf8(script);
    EXPECT_EQ(script.find_first_of(L"\x2028\x2029\x85"), std::wstring::npos);
}
