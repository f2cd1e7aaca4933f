// The conversion driver: line loop, dispatch, range markers, the kept text of the two-call
// protocol and the fresh state of every call, with recording handlers in place of the builders.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "PloverTestSupport.h"
#include "TempDir.h"
#include "entry/ConversionState.h"
#include "entry/FilConverter.h"
#include "entry/FilText.h"
#include "foundation/QorvException.h"

namespace {

using namespace plover;
using plovertest::Utf8;
using plovertest::Wide;

// With an empty setting, opening and ending, the initialization block is its end marker.
const std::wstring kHeader = L"//! QORV Version 3.0\n//! initializeEnd\n";

//! Handlers that write what they were given into the body, so the body shows the dispatch.
struct Recorder {
    bool sceneAnswers = false; //!< whether the scene builder claims directions
    // Names in the order the handlers ran. The list grows over every conversion of a test, so a
    // test that compares it case by case has to clear it first.
    std::vector<std::wstring> calls;

    // The closures hold this recorder's address, not a copy, so the recorder must outlive every
    // converter given them. In return, a change to `sceneAnswers` reaches a converter that already
    // exists.
    LineHandlers Handlers() {
        LineHandlers handlers;
        // This handler appends to the body itself, while the other three return their text for the
        // line loop to add. It gets the line twice, trimmed and raw, so the body shows both forms
        // with a bar between them.
        handlers.tagLine = [this](ConversionState &, const std::wstring &line,
                                  const std::wstring &raw, std::wstring &body) {
            calls.push_back(L"tag");
            body += L"tag[" + line + L"|" + raw + L"]\n";
        };
        handlers.talk = [this](ConversionState &, const std::wstring &speaker,
                               const std::wstring &text) {
            calls.push_back(L"talk");
            return L"talk[" + speaker + L"|" + text + L"]\n";
        };
        // An empty answer means the direction is not claimed. The line loop then offers it to
        // `characterDirection` with the speaker NO, so a claimed direction must never come back as
        // empty text.
        handlers.sceneDirection = [this](ConversionState &, const std::wstring &direction) {
            calls.push_back(L"scene");
            return sceneAnswers ? L"scene[" + direction + L"]\n" : std::wstring();
        };
        handlers.characterDirection = [this](ConversionState &, const std::wstring &speaker,
                                             const std::wstring &direction) {
            calls.push_back(L"character");
            return L"character[" + speaker + L"|" + direction + L"]\n";
        };
        return handlers;
    }
};

//! A staging's cast of A to `last`: the number of characters, and a model element for each.
void CastUpTo(ConversionState &state, wchar_t last) {
    state.lastCharacterLetter = last;
    for (wchar_t letter = L'A'; letter <= last; ++letter) {
        // The value set here is the key of the element filled in next: letter A leads to "m", and
        // "m" under A holds the casting line. Change one and the other has to follow.
        state.currentModelByCharacter[letter] = L"m";
        // Each element casts its letter by a casting line, as a staging's do.
        state.settingsByEnglishName[letter][L"m"].text =
            std::wstring(L"character: casting( name=") + letter + L", model=m )\n";
    }
}

// Runs the driver against a temporary program folder, a settable clock and the recorder.
// Googletest builds a new fixture for each test, so changes to the cast, the clock or the folder
// do not reach the next one.
class FilConverterTest : public ::testing::Test {
protected:
    // The conversion reads its keywords from the program folder at every call and ends with an
    // exception when they cannot be loaded, so the file has to be there before any test converts.
    void SetUp() override { folder.write("keyword.ini", plovertest::ShippedKeywordBytes()); }

    // The clock and the description reader capture the fixture and read `seconds` and `castEnd`
    // when they are called. A test may therefore change either after building its converter, and
    // the next call sees the new value.
    ConverterOptions Options() {
        ConverterOptions options;
        options.programFolder = Wide(folder.path());
        options.clock = [this] { return seconds; };
        options.handlers = recorder.Handlers();
        // The staging text is ignored and the cast comes from `castEnd`, so the text a test passes
        // has no effect on who may speak unless the test replaces this reader.
        options.readDescription = [this](ConversionState &state, const std::wstring &) {
            CastUpTo(state, castEnd);
        };
        return options;
    }

    // Uses a new converter each time, so nothing can carry over from one call to the next. With
    // the default of -1 for both bounds no marker is written.
    std::wstring Convert(const std::wstring &input, std::int32_t start = -1,
                         std::int32_t end = -1) {
        FilConverter converter(Options());
        return converter.Convert(input, start, end, L"<staging></staging>");
    }

    qorvtest::TempDir folder;
    Recorder recorder;
    // What the clock returns. It moves only when a test assigns it, which makes the random draws
    // seeded from it repeatable.
    std::int64_t seconds = 1000;
    // Last letter of the cast. The default gives A and B, so C is the first speaker outside it.
    wchar_t castEnd = L'B';
};

TEST_F(FilConverterTest, RangeMarkers) {
    const std::wstring five = L"l1\nl2\nl3\nl4\nl5";
    const std::wstring t1 = L"talk[A|l1]\n", t2 = L"talk[A|l2]\n", t3 = L"talk[A|l3]\n",
                       t4 = L"talk[A|l4]\n", t5 = L"talk[A|l5]\n";
    const std::wstring play = L"playfromhere()\n", end = L"end()\n";
    const struct {
        std::wstring input;
        std::int32_t start;
        std::int32_t end;
        std::wstring body;
    } cases[] = {
        {five, -1, -1, t1 + t2 + t3 + t4 + t5},
        {five, 3, -1, t1 + t2 + play + t3 + t4 + t5},
        {five, -1, 3, t1 + t2 + t3 + end + t4 + t5},
        {five, -1, 5, t1 + t2 + t3 + t4 + t5 + end},
        {five, -1, 6, t1 + t2 + t3 + t4 + t5 + end},
        {five, -1, 7, t1 + t2 + t3 + t4 + t5},
        {five, -1, 4, t1 + t2 + t3 + t4 + end + t5},
        {five, -1, 0, end + t1 + t2 + t3 + t4 + t5},
        {five, 0, -1, t1 + t2 + t3 + t4 + t5},
        {five, 6, -1, t1 + t2 + t3 + t4 + t5},
        {five, 1, 1, play + t1 + end + t2 + t3 + t4 + t5},
        {five, 4, 2, t1 + t2 + end + t3 + play + t4 + t5},
        {five, 3, 3, t1 + t2 + play + t3 + end + t4 + t5},
        {five + L"\n", -1, 6, t1 + t2 + t3 + t4 + t5 + end}, // no empty sixth line
        {five, 2147483647, 2147483647, t1 + t2 + t3 + t4 + t5},
        // Blank lines count and still get their marker.
        {L"l1\nl2\n  \nl4", 3, -1, t1 + t2 + play + t4},
        {L"l1\n\nl3", -1, 1, t1 + end + t3},
        {L"", -1, 0, end},
        {L"", -1, 1, end},
        {L"", -1, 2, L""},
        {L"", 1, -1, L""},
    };
    // The header is added here because it comes before the markers too: even end 0 puts its end()
    // after the header.
    for (const auto &c : cases) {
        EXPECT_EQ(Convert(c.input, c.start, c.end), kHeader + c.body)
            << Utf8(c.input) << " start " << c.start << " end " << c.end;
    }
}

// The cast is A and B. A speaker outside it loses the prefix but not the text, so "C: hello"
// becomes A's talk "hello", the same as a line with no speaker. A text counts as a direction when
// it both opens and closes with a bracket. Hence "(x)(y)" is one direction, while "(happy) hello"
// and "(" are talk.
TEST_F(FilConverterTest, Dispatch) {
    const std::wstring fullA = L"\xFF41\xFF1A"; // ａ：
    const struct {
        const char *what;
        std::wstring line;
        // Matters just for a direction without a speaker; with a speaker, as in "B: (happy)", the
        // scene handler is not asked.
        bool sceneAnswers;
        std::wstring body;
        // Needed beside the body because a handler may run and leave no trace in it: an unclaimed
        // "(happy)" shows the character text alone, yet the scene handler was asked first.
        std::vector<std::wstring> calls;
    } cases[] = {
        {"character talk", L"A: hello", false, L"talk[A|hello]\n", {L"talk"}},
        {"lower case letter", L"a: hello", false, L"talk[A|hello]\n", {L"talk"}},
        {"keyword letter and colon", fullA + L"hello", false, L"talk[A|hello]\n", {L"talk"}},
        {"blanks around the colon", L"  B :  hi ", false, L"talk[B|hi]\n", {L"talk"}},
        {"no speaker", L"hello", false, L"talk[A|hello]\n", {L"talk"}},
        {"beyond the cast", L"C: hello", false, L"talk[A|hello]\n", {L"talk"}},
        {"nothing after the colon", L"B:", false, L"talk[B|]\n", {L"talk"}},
        {"character direction", L"B: (happy)", false, L"character[B|(happy)]\n", {L"character"}},
        {"keyword brackets",
         L"B: \xFF08\x559C\x3076\xFF09",
         false,
         L"character[B|\xFF08\x559C\x3076\xFF09]\n",
         {L"character"}},
        {"mixed brackets",
         L"B: (happy\xFF09",
         false,
         L"character[B|(happy\xFF09]\n",
         {L"character"}},
        {"direction then text", L"B: (happy) hello", false, L"talk[B|(happy) hello]\n", {L"talk"}},
        {"text then direction", L"B: hello (happy)", false, L"talk[B|hello (happy)]\n", {L"talk"}},
        {"two directions stay one", L"A: (x)(y)", false, L"character[A|(x)(y)]\n", {L"character"}},
        {"scene direction claimed", L"(longshot)", true, L"scene[(longshot)]\n", {L"scene"}},
        {"scene direction passed on",
         L"(happy)",
         false,
         L"character[NO|(happy)]\n",
         {L"scene", L"character"}},
        {"tag line",
         L"  title: Morning ",
         false,
         L"tag[title: Morning|  title: Morning ]\n",
         {L"tag"}},
        {"blank line", L" \x3000 ", false, L"", {}},
        {"a lone bracket is talk", L"(", false, L"talk[A|(]\n", {L"talk"}},
    };
    for (const auto &c : cases) {
        // One recorder serves all the rows, so without this the calls of earlier rows would be
        // compared as well.
        recorder.calls.clear();
        recorder.sceneAnswers = c.sceneAnswers;
        EXPECT_EQ(Convert(c.line), kHeader + c.body) << c.what;
        EXPECT_EQ(recorder.calls, c.calls) << c.what;
    }
}

TEST_F(FilConverterTest, CastOfOneSendsBToA) {
    // With A alone in the cast, B is already beyond it and its line falls to A. The later switch
    // to Z checks the other end, where the last letter of the alphabet still speaks for itself.
    castEnd = L'A';
    EXPECT_EQ(Convert(L"B: hello\nA: hi"), kHeader + L"talk[A|hello]\ntalk[A|hi]\n");
    castEnd = L'Z';
    EXPECT_EQ(Convert(L"Z: hello"), kHeader + L"talk[Z|hello]\n");
}

TEST_F(FilConverterTest, AByteOrderMarkOpensTheTextAndTheFirstLineFollowsIt) {
    const std::wstring t1 = L"talk[A|l1]\n", t2 = L"talk[A|l2]\n";
    // The mark is no character of the first line, and the lines are counted as without it.
    EXPECT_EQ(Convert(L"\xFEFFl1\nl2"), kHeader + t1 + t2);
    // Start 2 has to fall before l2. If the mark were counted as a line of its own, the marker
    // would come before l1 instead.
    EXPECT_EQ(Convert(L"\xFEFFl1\nl2", 2, -1), kHeader + t1 + L"playfromhere()\n" + t2);
    EXPECT_EQ(Convert(L"\xFEFFl1\nl2", -1, 1), kHeader + t1 + L"end()\n" + t2);
    // A text of nothing but the mark is an empty text: the header remains and no handler adds to
    // the body.
    EXPECT_EQ(Convert(L"\xFEFF"), kHeader);
    // Only a mark that opens the text: one inside a line is that line's.
    EXPECT_EQ(Convert(L"l1\n\xFEFFl2"), kHeader + t1 + L"talk[A|\xFEFFl2]\n");
}

TEST_F(FilConverterTest, LinesEndAtLineFeedOnly) {
    // The carriage return stays part of the line and reaches the talk handler, so a text with CR
    // LF ends keeps one at the end of each such line.
    EXPECT_EQ(Convert(L"a\r\nb"), kHeader + L"talk[A|a\r]\ntalk[A|b]\n");
    EXPECT_EQ(Convert(L"a\rb"), kHeader + L"talk[A|a\rb]\n");
}

// Calls the line loop without a converter, so the test has to supply what a converter would
// prepare: the keywords and the cast. The loop returns the body alone, with no header.
TEST_F(FilConverterTest, LineLoopRunsOnAPreparedState) {
    ConversionState state;
    state.keywords = plovertest::ShippedKeywords();
    CastUpTo(state, L'C');
    const std::wstring body =
        ConvertLines(state, L"C: one\nD: two\n\n(x)", 2, -1, recorder.Handlers());
    EXPECT_EQ(body, L"talk[C|one]\nplayfromhere()\ntalk[A|two]\ncharacter[NO|(x)]\n");
    // The blank third line is counted though it wrote nothing. The count stays in the state after
    // the loop, and the call below relies on it.
    EXPECT_EQ(state.lineNumber, 4);
    std::wstring tail;
    // End 5 is one past the four lines read, so no line in the loop could carry it. This step
    // writes it after the loop from the line number left in the state.
    AppendRangeEndAfterLastLine(state, 5, tail);
    EXPECT_EQ(tail, L"end()\n");
}

// The limit is passed as 100 so that a few short lines reach it. Output is measured, not input: 9
// x 11 = 99 fits and 10 x 11 = 110 does not.
TEST_F(FilConverterTest, ScriptPastItsLimitStopsAtTheLineThatPassedIt) {
    // Each line writes "talk[A|hi]\n", 11 characters: nine lines make 99, the tenth 110.
    std::wstring nine;
    for (int i = 0; i < 9; ++i) {
        nine += L"A: hi\n";
    }
    const struct {
        // The refused text has eleven lines. The eleventh is there to show that reading stops at
        // the tenth, the line whose output went over.
        std::wstring text;
        const char *refusal; // null: converted whole
    } cases[] = {{nine, nullptr}, {nine + L"A: hi\nA: hi\n", "at its line 10,"}};
    for (const auto &c : cases) {
        ConversionState state;
        state.keywords = plovertest::ShippedKeywords();
        state.lastCharacterLetter = L'B';
        try {
            const std::wstring body = ConvertLines(state, c.text, -1, -1, recorder.Handlers(), 100);
            // Reached when nothing was thrown, so a row that names a refusal fails here. The
            // handler below makes the opposite check, so that a row without one fails if it
            // throws.
            EXPECT_EQ(c.refusal, nullptr) << "converted " << body.size() << " characters";
            EXPECT_EQ(body.size(), 99u);
        } catch (const qorv::QorvException &e) {
            ASSERT_NE(c.refusal, nullptr) << e.GetMessage();
            EXPECT_NE(std::string(e.GetMessage()).find(c.refusal), std::string::npos)
                << e.GetMessage();
            EXPECT_EQ(state.lineNumber, 10); // no line after it was read
        }
    }
}

TEST_F(FilConverterTest, TextOrStagingOverTheLimitIsRefusedUnread) {
    // One character over the limit, the smallest text to be refused: 16 x 1024 x 1024 + 1 =
    // 16777217, the figure the messages quote.
    const std::wstring tooLong(kFilTextLimit + 1, L'x');
    const std::wstring staging = L"<staging></staging>";
    const struct {
        // Pointers keep the rows from each copying a string of over sixteen million characters.
        // Both strings are declared before the table and outlive it.
        const std::wstring *text;
        const std::wstring *staging;
        const char *what;
    } cases[] = {
        {&tooLong, &staging, "The FIL text holds 16777217 characters, more than the 16 MiB"},
        {&staging, &tooLong, "The staging description holds 16777217 characters"}};
    for (const auto &c : cases) {
        FilConverter converter(Options());
        try {
            converter.Process(c.text->c_str(), -1, -1, c.staging, nullptr, 0);
            ADD_FAILURE() << "no refusal for " << c.what;
        } catch (const qorv::QorvException &e) {
            EXPECT_NE(std::string(e.GetMessage()).find(c.what), std::string::npos)
                << e.GetMessage();
        }
        // A refused sizing call must leave nothing behind, or a later filling call could be served
        // from it. The empty call list shows that the refusal came before any line was dispatched.
        EXPECT_FALSE(converter.HasKeptText());
        EXPECT_TRUE(recorder.calls.empty());
    }
}

TEST_F(FilConverterTest, RandomDrawsAreSeededWithTheClock) {
    recorder.sceneAnswers = false;
    ConverterOptions options = Options();
    // Writes the next draw in place of the talk text, so the body lists the series directly, one
    // number for each line.
    options.handlers.talk = [](ConversionState &state, const std::wstring &, const std::wstring &) {
        return std::to_wstring(state.random.Next()) + L"\n";
    };
    seconds = 1;
    FilConverter converter(options);
    // Seed 1 gives the series known from rand() of the Windows C runtime after srand(1). A change
    // to the generator or to the number of draws made before the first line shows up here.
    EXPECT_EQ(converter.Convert(L"x\ny\nz", -1, -1, L""), kHeader + L"41\n18467\n6334\n");
    // Every call starts again from its own seed.
    EXPECT_EQ(converter.Convert(L"x", -1, -1, L""), kHeader + L"41\n");
}

//! A conversion whose talk lines pick templates of different lengths at random.
class KeptTextTest : public FilConverterTest {
protected:
    // Three templates of different lengths share the key "$", and the random switch picks one per
    // talk line, so the length of the result depends on the seed. The handler asks for A and is
    // served from "$". No model elements are set up, as the replaced talk handler needs none.
    ConverterOptions RandomOptions() {
        ConverterOptions options = Options();
        options.readDescription = [](ConversionState &state, const std::wstring &) {
            state.lastCharacterLetter = L'B';
            SwitchedStore &bow = state.store(L"bow");
            bow.store.Register(L"$", L"a\n");
            bow.store.Register(L"$", L"bbbbbbbbbb\n");
            bow.store.Register(L"$", L"cccccccccccccccccccccccccccccc\n");
            bow.switchText = L"random";
        };
        options.handlers.talk = [](ConversionState &state, const std::wstring &,
                                   const std::wstring &) {
            return state.store(L"bow").Get(L"A", state.random);
        };
        return options;
    }
    // Twelve talk lines make twelve draws, which gives two different seeds ample room to end in
    // results of different length.
    const std::wstring input = L"1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12";
    const std::wstring staging = L"<staging></staging>";
};

// A caller first passes a null output to learn the size, then calls again with a buffer. If the
// second call converted anew in a later second, other templates could be drawn and the text might
// not fit the size announced, so the first call's text is kept.
TEST_F(KeptTextTest, FillingCallGetsTheSizingCallsText) {
    seconds = 5000;
    // Reference results from converters of their own, one for each second. Their sizes leave out
    // the terminator.
    const std::wstring atFirst = FilConverter(RandomOptions()).Convert(input, -1, -1, staging);
    seconds = 5001;
    const std::wstring atSecond = FilConverter(RandomOptions()).Convert(input, -1, -1, staging);
    // Without this the test would prove nothing: equal results could not tell a kept text from a
    // new conversion.
    ASSERT_NE(atFirst.size(), atSecond.size()) << "the seconds must pick other templates";

    FilConverter converter(RandomOptions());
    seconds = 5000;
    const std::uint32_t size = converter.Process(input.c_str(), -1, -1, &staging, nullptr, 0);
    // The sizing call counts the terminator and the filling call does not, hence the + 1 here and
    // the size - 1 below.
    EXPECT_EQ(size, atFirst.size() + 1);
    EXPECT_TRUE(converter.HasKeptText());

    seconds = 5001; // the filling call falls into the next second
    std::vector<wchar_t> buffer(size, L'#');
    EXPECT_EQ(converter.Process(input.c_str(), -1, -1, &staging, buffer.data(), size), size - 1);
    EXPECT_EQ(std::wstring(buffer.data()), atFirst);
    EXPECT_FALSE(converter.HasKeptText()); // the kept text is freed

    // Without a kept text the next filling call converts afresh, in its own second.
    std::vector<wchar_t> large(atSecond.size() + 10, L'#');
    EXPECT_EQ(converter.Process(input.c_str(), -1, -1, &staging, large.data(), large.size()),
              atSecond.size());
    EXPECT_EQ(std::wstring(large.data()), atSecond);
}

// The kept text is held packed: every character value comes back as it was, whatever its
// width (beyond sixteen bits, a lone surrogate, past the last code point, negative).
TEST_F(KeptTextTest, KeptTextComesBackCharacterForCharacter) {
    ConverterOptions options = Options();
    // Passes the text through unchanged, so the odd values reach the result and the kept copy has
    // to hold them.
    options.handlers.talk = [](ConversionState &, const std::wstring &, const std::wstring &text) {
        return text + L"\n";
    };
    // The values step across widths, such as 0x7F to 0x80 (7 to 8 bits) and 0x3FFF to 0x4000 (14
    // to 15 bits). Those above 0xFFFF need a wchar_t of 32 bits, and -1 is negative just where
    // wchar_t is signed.
    const wchar_t odd[] = {L'a',
                           L'\x7F',
                           L'\x80',
                           L'\xE9',
                           L'\x3FFF',
                           L'\x4000',
                           L'\x3042',
                           static_cast<wchar_t>(0xD800),
                           static_cast<wchar_t>(0x1F600),
                           static_cast<wchar_t>(0x10FFFF),
                           static_cast<wchar_t>(0x7FFFFFFF),
                           static_cast<wchar_t>(-1)};
    const std::wstring words(std::begin(odd), std::end(odd));
    const std::wstring text = L"A: " + words + L"\nB: " + words + words + L"\n";
    const std::wstring expected = FilConverter(options).Convert(text, -1, -1, staging);
    // Shows that the conversion itself leaves the odd values intact, so a difference found further
    // down must come from the keeping.
    ASSERT_NE(expected.find(words + words + L"\n"), std::wstring::npos);

    FilConverter converter(options);
    const std::uint32_t size = converter.Process(text.c_str(), -1, -1, &staging, nullptr, 0);
    ASSERT_EQ(size, expected.size() + 1);
    std::vector<wchar_t> buffer(size, L'#');
    EXPECT_EQ(converter.Process(text.c_str(), -1, -1, &staging, buffer.data(), size), size - 1);
    EXPECT_FALSE(converter.HasKeptText()); // the kept text served the call
    // Built with an explicit length, so the whole text is compared and not merely the part before
    // a first zero.
    EXPECT_EQ(std::wstring(buffer.data(), size - 1), expected);
}

// Each row sizes one call at second 5000, then fills for a different call at 5001. The different
// call must get a result of second 5001, and the first must still get its own of 5000 afterwards,
// so a filling call that does not match neither uses nor frees the kept text.
TEST_F(KeptTextTest, OtherCallsConvertAfresh) {
    seconds = 5000;
    const std::wstring atFirst = FilConverter(RandomOptions()).Convert(input, -1, -1, staging);
    seconds = 5001;
    const std::wstring atSecond = FilConverter(RandomOptions()).Convert(input, -1, -1, staging);
    const std::wstring rangedAtSecond =
        FilConverter(RandomOptions()).Convert(input, 2, -1, staging);
    const std::wstring otherStaging = L"<staging><x/></staging>";

    // Several rows expect `atSecond` though their arguments differ: the description reader and the
    // talk handler ignore the texts they are given, and a line feed at the end adds no line. The
    // result then depends on the seed alone, which tells a new conversion from the kept one.
    const struct {
        const char *what;
        std::wstring input;
        std::int32_t start;
        std::int32_t end;
        std::wstring staging;
        std::wstring expected;
    } cases[] = {
        {"other range", input, 2, -1, staging, rangedAtSecond},
        {"other staging", input, -1, -1, otherStaging, atSecond},
        {"other input", input + L"\n", -1, -1, staging, atSecond},
        // What is kept is compared character for character, not by its length.
        {"other input of the same length", input.substr(0, input.size() - 1) + L"3", -1, -1,
         staging, atSecond},
        {"other staging of the same length", input, -1, -1, L"<staging></staginG>", atSecond},
    };
    for (const auto &c : cases) {
        FilConverter converter(RandomOptions());
        seconds = 5000;
        converter.Process(input.c_str(), -1, -1, &staging, nullptr, 0);
        seconds = 5001;
        // Roomy enough for every result, so no row can fail for want of space. The same buffer is
        // reused for the second filling call.
        std::vector<wchar_t> buffer(4096, L'#');
        EXPECT_EQ(converter.Process(c.input.c_str(), c.start, c.end, &c.staging, buffer.data(),
                                    buffer.size()),
                  c.expected.size())
            << c.what;
        EXPECT_EQ(std::wstring(buffer.data()), c.expected) << c.what;
        // The sizing call's text still waits for its own filling call.
        EXPECT_EQ(converter.Process(input.c_str(), -1, -1, &staging, buffer.data(), buffer.size()),
                  atFirst.size())
            << c.what;
        EXPECT_EQ(std::wstring(buffer.data()), atFirst) << c.what;
    }
}

// Covers the buffer sizes around the exact fit, with a null staging throughout. The exact fill
// uses up the kept text, so the calls after it convert again; with the clock unmoved and no draws
// in the handlers, the result is the same.
TEST_F(FilConverterTest, CopyOut) {
    FilConverter converter(Options());
    const std::wstring expected = kHeader + L"talk[A|hi]\n";
    const std::wstring input = L"hi";
    const std::uint32_t size = converter.Process(input.c_str(), -1, -1, nullptr, nullptr, 0);
    ASSERT_EQ(size, expected.size() + 1);

    std::vector<wchar_t> exact(size, L'#');
    EXPECT_EQ(converter.Process(input.c_str(), -1, -1, nullptr, exact.data(), size), size - 1);
    EXPECT_EQ(std::wstring(exact.data()), expected);

    // Short by one, the place of the terminator. The call returns 0 and writes a terminator at the
    // front and nothing behind it, so the caller finds an empty string and not a cut one.
    std::vector<wchar_t> shortBuffer(size - 1, L'#');
    EXPECT_EQ(
        converter.Process(input.c_str(), -1, -1, nullptr, shortBuffer.data(), shortBuffer.size()),
        0u);
    EXPECT_EQ(shortBuffer[0], L'\0');
    EXPECT_EQ(shortBuffer[1], L'#');

    // With a size of 0 there is no room even for the terminator, so the buffer must stay as it was
    // although the pointer is not null.
    wchar_t untouched[2] = {L'#', L'#'};
    EXPECT_EQ(converter.Process(input.c_str(), -1, -1, nullptr, untouched, 0), 0u);
    EXPECT_EQ(untouched[0], L'#');

    // A null input reads as the empty text.
    EXPECT_EQ(converter.Process(nullptr, -1, 0, nullptr, nullptr, 0),
              (kHeader + L"end()\n").size() + 1);
}

TEST_F(FilConverterTest, ConversionsShareNothing) {
    ConverterOptions options = Options();
    // The staging text names one user tag.
    options.readDescription = [](ConversionState &state, const std::wstring &staging) {
        state.lastCharacterLetter = L'B';
        // The name table leads to the key of the tag table: for the staging "intro", "u-intro"
        // gives "intro", and "intro" gives the template. A line is a tag line if its tag is in the
        // tables of its own call.
        state.userTagNames[L"u-" + staging] = staging;
        state.userTagTable[staging] = L"tag $1\n";
    };
    FilConverter converter(options);
    const std::wstring input = L"intro: x\noutro: y";
    // "outro" is unknown in this call and is no speaker letter either, so the whole line, colon
    // included, becomes A's talk. The second call turns the roles round; a tag left from the first
    // would make both lines tag lines.
    EXPECT_EQ(converter.Convert(input, -1, -1, L"intro"),
              kHeader + L"tag[intro: x|intro: x]\ntalk[A|outro: y]\n");
    EXPECT_EQ(converter.Convert(input, -1, -1, L"outro"),
              kHeader + L"talk[A|intro: x]\ntag[outro: y|outro: y]\n");
}

TEST_F(FilConverterTest, FreshStateEveryCall) {
    std::vector<std::int32_t> lineNumbers;
    std::vector<std::size_t> userTags;
    ConverterOptions options = Options();
    // Records what it finds before adding its own entries. An entry that outlived the call would
    // make the second recorded size 1 instead of 0.
    options.handlers.talk = [&](ConversionState &state, const std::wstring &,
                                const std::wstring &) {
        lineNumbers.push_back(state.lineNumber);
        userTags.push_back(state.userTagTable.size());
        state.userTagTable[L"left over"] = L"x\n";
        state.store(L"happy").store.Register(L"$", L"x\n");
        return std::wstring();
    };
    FilConverter converter(options);
    converter.Convert(L"a", -1, -1, L"");
    converter.Convert(L"a", -1, -1, L"");
    EXPECT_EQ(lineNumbers, (std::vector<std::int32_t>{1, 1}));
    EXPECT_EQ(userTags, (std::vector<std::size_t>{0, 0}));
}

TEST_F(FilConverterTest, KeywordsAreReadAfreshAtEveryCall) {
    FilConverter converter(Options());
    const std::wstring line = L"B: \xFF08x\xFF09"; // B: （x）
    EXPECT_EQ(converter.Convert(line, -1, -1, L""), kHeader + L"character[B|\xFF08x\xFF09]\n");
    // Replaces the file under a converter already in use. The full-width brackets are then plain
    // characters and the same line turns from a direction into talk, while square brackets take
    // over their part.
    folder.write("keyword.ini", plovertest::SmallKeywordIni({{"kakko", "["}, {"toji_kakko", "]"}}));
    EXPECT_EQ(converter.Convert(line, -1, -1, L""), kHeader + L"talk[B|\xFF08x\xFF09]\n");
    EXPECT_EQ(converter.Convert(L"B: [x]", -1, -1, L""), kHeader + L"character[B|[x]]\n");
}

TEST_F(FilConverterTest, FailedKeywordLoadEndsTheConversion) {
    qorvtest::TempDir empty;
    qorvtest::TempDir withoutSet;
    // The null value leaves the key out of the file, so this folder has a readable file with one
    // key missing, while the other has no file at all.
    withoutSet.write("keyword.ini", plovertest::SmallKeywordIni({{"set", nullptr}}));
    const struct {
        const qorvtest::TempDir *folder;
        const char *key;
        const char *reason;
    } cases[] = {{&empty, "'title'", "missing or cannot be read"},
                 {&withoutSet, "'set'", "key is missing"}};
    for (const auto &c : cases) {
        ConverterOptions options = Options();
        options.programFolder = Wide(c.folder->path());
        FilConverter converter(options);
        try {
            converter.Process(L"hi", -1, -1, nullptr, nullptr, 0);
            ADD_FAILURE() << "no exception for " << c.key;
        } catch (const qorv::QorvException &e) {
            ASSERT_NE(e.GetMessage(), nullptr);
            // The message has to name the full path of the file, the key and the reason, so that a
            // user can tell a missing file from an incomplete one.
            const std::string message = e.GetMessage();
            EXPECT_NE(message.find(c.folder->path() + "/keyword.ini"), std::string::npos)
                << message;
            EXPECT_NE(message.find(c.key), std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
        // The failure comes before the first line is dispatched, so no handler has run and no text
        // waits for a filling call.
        EXPECT_FALSE(converter.HasKeptText());
        EXPECT_TRUE(recorder.calls.empty());
    }
}

// Unlike the keywords, settings that fail to load do not end the conversion. The value of 300
// digits makes the load fail, and the handler then reads 0.7 for the setting, not the digits from
// the file.
TEST_F(FilConverterTest, FailedSettingsLoadGoesOn) {
    folder.write("Plover.ini", "[TALK]\nspeak_slow=" + std::string(300, '1') + "\n");
    std::wstring slow;
    ConverterOptions options = Options();
    options.handlers.talk = [&](ConversionState &state, const std::wstring &,
                                const std::wstring &) {
        slow = state.settings.Get(qorv::QorvIniPlover::E_SPEAK_SLOW);
        return std::wstring(L"ok\n");
    };
    FilConverter converter(options);
    EXPECT_EQ(converter.Convert(L"x", -1, -1, L""), kHeader + L"ok\n");
    EXPECT_EQ(slow, L"0.7");
}

} // namespace
