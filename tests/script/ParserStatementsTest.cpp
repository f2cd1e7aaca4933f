// Statement parser: value types and numbers, line reading, tokens, records and every message of
// the parse with its exact log lines.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "RunProcess.h"
#include "ScriptTestSupport.h"
#include "TempDir.h"
#include "foundation/TextEncoding.h"
#include "qorv_parse_dump_format.h"
#include "script/Parser.h"

using namespace qorv;
using qorvtest::ParserLogCapture;

namespace {

// Copies each char into one wchar_t without decoding anything, so it is right for ASCII text only.
// Tests with other characters use ConvertMultiByteToWide or wide literals instead. "50%" becomes
// L"50%", but the three UTF-8 bytes of one kana would become three separate wide characters.
std::wstring Widen(const std::string &text) {
    return std::wstring(text.begin(), text.end());
}

//! The slot of `key` in a narrow record; fails the test when there is none.
SParameter Slot(const Doit *record, const char *key) {
    // Slots beyond the template's last parameter have a null key, and so does every narrow key
    // after a wide parse, so the key is tested before strcmp reads it.
    for (const SParameter &slot : record->Parameters()) {
        if (slot.keyC && std::strcmp(slot.keyC, key) == 0)
            return slot;
    }
    // ADD_FAILURE marks the test as failed but does not leave it, so a default slot has to be
    // returned and the checks in the caller still run.
    ADD_FAILURE() << "no slot " << key;
    return SParameter();
}

// The wide twin of Slot: it compares the wide key of each slot and suits only records from a wide
// parse, since a narrow parse leaves those keys null.
SParameter SlotW(const Doit *record, const wchar_t *key) {
    for (const SParameter &slot : record->Parameters()) {
        if (slot.keyW && std::wcscmp(slot.keyW, key) == 0)
            return slot;
    }
    ADD_FAILURE() << "no slot";
    return SParameter();
}

// Counts the records between the two end nodes of a list. `head` itself is no record, and the loop
// stops at the node without a successor, so the tail is not counted either: head, wait, tail gives
// 1, and head, tail gives 0. `head` must not be null.
int CountRecords(const Doit *head) {
    int n = 0;
    for (const Doit *r = head->next; r && r->next; r = r->next)
        ++n;
    return n;
}

// Lines of the messages as the log writes them in English (head cut), about script line `line`.
std::string Skipped(int line) {
    // The blank at the end belongs to the message. The log lines are compared as whole strings, so
    // dropping it would fail every test that expects a skipped line.
    return "[ERROR  ] Parser: Script line " + std::to_string(line) +
           ": Following line will be skipped due to error. ";
}
std::string Attention(int line) {
    // Stands for the notice about a line that has a mistake but still gives a record, while
    // Skipped stands for a line that gives none. The three literals join into one string, and its
    // last blank counts in the comparison.
    return "[ERROR  ] Parser: Script line " + std::to_string(line) +
           ": Pay attention to following line because it includes above error (This line will "
           "not be skipped). ";
}

} // namespace

// ---- value types and numbers ----

TEST(LetterType, RuleTableNarrowAndWide) {
    // The type is decided by the whole text, not by its last letter alone. Exactly six lower-case
    // or upper-case hex digits are 8, so "123456" is 8 while "12345" and "1234567" are plain
    // numbers, 2. "12345f" is 9 although it also has six hex digits, because digits followed by f
    // come first; "abcdef" stays 8. A unit without a number before it is mostly a word, 0, as in
    // "xdB", but a bare "s" is 4 and a bare "f" is 9.
    struct Case {
        const char *text;
        std::int32_t type;
    };
    const std::vector<Case> cases = {
        {"", -1},      {"transparent", 1}, {"50%", 3},     {"2s", 4},          {"s", 4},
        {"2dB", 5},    {"3pix", 6},        {"#ff0000", 7}, {"00ff00", 8},      {"123456", 8},
        {"abcdef", 8}, {"25f", 9},         {"12345f", 9},  {"-1.5", 2},        {"-", 2},
        {"*", 10},     {"g12345", 0},      {"yes", 0},     {"x%", 0},          {"abs", 0},
        {"xdB", 0},    {"apix", 0},        {"#ff00", 0},   {"#gg0000", 0},     {"#ff00000", 0},
        {"off", 0},    {"1.0", 2},         {"-1.0", 2},    {".5", 2},          {"1-2", 0},
        {"f", 9},      {"1.5f", 0},        {"**", 0},      {"Transparent", 0}, {"ABCDEF", 8},
        {"12345", 2},  {"1234567", 2},     {"100%", 3},    {"0.5s", 4},        {"+5", 2},
        {"+2s", 4},    {"5+", 0},          {"+-5", 0},
    };
    for (const Case &c : cases) {
        // Each text goes through both overloads and must give the same type, so a rule changed in
        // one width has to be changed in the other as well.
        EXPECT_EQ(c.type, Parser::CheckLetterType(c.text)) << '"' << c.text << '"';
        EXPECT_EQ(c.type, Parser::CheckLetterType(Widen(c.text).c_str())) << '"' << c.text << '"';
    }
    // Null counts as empty text and gives -1. The casts are needed to choose an overload, because
    // a bare nullptr would fit both pointer types.
    EXPECT_EQ(-1, Parser::CheckLetterType(static_cast<const CHAR8 *>(nullptr)));
    EXPECT_EQ(-1, Parser::CheckLetterType(static_cast<const WCS16 *>(nullptr)));
}

// Letter2Float is handed the type and does not work it out again: the type says which suffix or
// prefix to drop before the rest is read. "50%" with type 3 loses one character and gives 50,
// "3pix" with type 6 loses three and gives 3. Colour codes are read as hex, so "#ff0000" is 255 *
// 65536 = 16711680. Words and "*" give 0.
TEST(LetterType, NumbersByType) {
    struct Case {
        const char *text;
        std::int32_t type;
        float narrow;
        float wide;
    };
    // The two widths differ in two rows, which is why there are two result columns. For "1e2" the
    // narrow reader takes the exponent and gives 100, while the wide one stops at the e and gives
    // 1. A change that makes the readers agree would have to change these rows.
    const std::vector<Case> cases = {
        {"2s", 4, 2.0f, 2.0f},
        {"50%", 3, 50.0f, 50.0f},
        {"#ff0000", 7, 16711680.0f, 16711680.0f},
        {"00ff00", 8, 65280.0f, 65280.0f},
        {"ffffff", 8, 16777215.0f, 16777215.0f},
        {"-1.5", 2, -1.5f, -1.5f},
        {"+1.5", 2, 1.5f, 1.5f},
        {"*", 10, 0.0f, 0.0f},
        {"25f", 9, 25.0f, 25.0f},
        {"2dB", 5, 2.0f, 2.0f},
        {"3pix", 6, 3.0f, 3.0f},
        {"-", 2, 0.0f, 0.0f},
        {"s", 4, 0.0f, 0.0f},
        {".5", 2, 0.5f, 0.0f}, // the narrow reader takes a leading dot, the wide one does not
        {"1e2", 2, 100.0f, 1.0f},
        {"abc", 0, 0.0f, 0.0f},
        {"transparent", 1, 0.0f, 0.0f},
        {"ab", 6, 0.0f, 0.0f}, // shorter than what the type drops
    };
    for (const Case &c : cases) {
        // EXPECT_FLOAT_EQ allows a difference of a few units in the last place, so the decimal
        // literals in the table need not match bit for bit.
        EXPECT_FLOAT_EQ(c.narrow, Parser::Letter2Float(c.text, c.type)) << c.text;
        EXPECT_FLOAT_EQ(c.wide, Parser::Letter2Float(Widen(c.text).c_str(), c.type)) << c.text;
    }
}

// ---- lines and tokens ----

TEST(ReadLine, CutsLinesAtLfCrLfOrALoneCrAndDropsBlanksAndComments) {
    // `next` is the offset in the original text, not in the shortened line. In "a b\tc\r\nnext"
    // the five characters before CR LF shrink to "abc", but reading goes on at offset 7. A line
    // end as the last character gives a pointer to the terminator, as for "a\r" with 2, and null
    // comes only when the text stops without a line end.
    struct Case {
        const char *text;
        const char *line;
        int next; // offset of the result, -1 for null
        uINT32 unbalanced;
    };
    // Blanks go and "//" starts a comment only outside quotes, so a URL without quotes is cut at
    // its "//". Dropping blanks does not create a comment: "a/ /b" becomes "a//b" and both slashes
    // stay. Block comment marks are passed through, since the caller deals with them.
    const std::vector<Case> cases = {
        {"a b\tc\r\nnext", "abc", 7, 0},
        {"x(t=\"a b // c\")// note\nz", "x(t=\"a b // c\")", 23, 0},
        {"go(url=http://host/x)\n", "go(url=http:", 22, 0},
        {"a/ /b\n", "a//b", 6, 0},
        {"say(\"x\ny", "say(\"x", 7, 1},
        {"say(\"x", "say(\"x", -1, 0}, // last line without a line end: not reported
        // A CR alone ends a line, inside quotes too: the quote is left open there.
        {"\"a\tb\r\"\n", "\"a\tb", 5, 1},
        {"a(x=1)\rb(y=2)\r", "a(x=1)", 7, 0},
        {"a\r\r\nb", "a", 2, 0}, // a CR alone, then a CR LF that ends the next (empty) line
        {"a\r", "a", 2, 0},
        {"x // note\ry", "x", 10, 0},
        {"abc", "abc", -1, 0},
        {"", "", -1, 0},
        {"\n", "", 1, 0},
        {"// only a comment\nx", "", 18, 0},
        {"/* block */\n", "/*block*/", 12, 0},
    };
    for (const Case &c : cases) {
        // The line and the count start with values that no case expects, so a call that leaves
        // either of them unwritten fails.
        CSTRING line = "stale";
        uINT32 unbalanced = 7;
        const CHAR8 *next = Parser::ReadLine(c.text, line, unbalanced);
        EXPECT_EQ(c.line, line) << c.text;
        // A null result is turned into -1 so that one int column can hold both outcomes;
        // subtracting from a null pointer would not be valid.
        EXPECT_EQ(c.next, next ? static_cast<int>(next - c.text) : -1) << c.text;
        EXPECT_EQ(c.unbalanced, unbalanced) << c.text;

        const std::wstring wide = Widen(c.text);
        WSTRING lineW;
        const WCS16 *nextW = Parser::ReadLine(wide.c_str(), lineW, unbalanced);
        EXPECT_EQ(Widen(c.line), lineW) << c.text;
        EXPECT_EQ(c.next, nextW ? static_cast<int>(nextW - wide.c_str()) : -1) << c.text;
        EXPECT_EQ(c.unbalanced, unbalanced) << c.text;
    }
    CSTRING line = "stale";
    uINT32 unbalanced = 1;
    // Null text is accepted: the result is null, and both outputs are still written, the line as
    // empty and the count as 0, so the caller does not go on with old values.
    EXPECT_EQ(nullptr, Parser::ReadLine(static_cast<const CHAR8 *>(nullptr), line, unbalanced));
    EXPECT_EQ("", line);
    EXPECT_EQ(0u, unbalanced);
}

TEST(ExtractToken, StopsAtTheFirstDelimiterCharacterOutsideQuotes) {
    // `rest` is the offset just behind the delimiter. In "\"x:y\":z" the colon at 2 lies within
    // quotes and is passed over, the one at 5 splits, and the rest starts at 6. An empty token, as
    // in ":x", differs from no delimiter at all, which gives null and writes nothing.
    struct Case {
        const char *text;
        const char *delimiter;
        const char *token; // null: no delimiter, token untouched
        int rest;
    };
    const std::vector<Case> cases = {
        {"a:b", ":", "a", 2},      {"\"x:y\":z", ":", "\"x:y\"", 6},
        {":x", ":", "", 1},        {"abc", ":", nullptr, -1},
        {"a;b,c", ";,", "a", 2}, // only the first character of the delimiter counts
        {"a,b;c", ";,", "a,b", 4}, {"k=\"1,2\",n=3", ",", "k=\"1,2\"", 8},
    };
    for (const Case &c : cases) {
        // The starting text shows whether the token was written: without a delimiter it must come
        // back unchanged, so the caller has to look at the returned pointer before it uses the
        // token.
        CSTRING token = "untouched";
        const CHAR8 *rest = Parser::ExtractToken(c.text, c.delimiter, token);
        EXPECT_EQ(c.rest, rest ? static_cast<int>(rest - c.text) : -1) << c.text;
        EXPECT_EQ(c.token ? c.token : "untouched", token) << c.text;

        const std::wstring wide = Widen(c.text);
        const std::wstring delimiter = Widen(c.delimiter);
        WSTRING tokenW = L"untouched";
        const WCS16 *restW = Parser::ExtractToken(wide.c_str(), delimiter.c_str(), tokenW);
        EXPECT_EQ(c.rest, restW ? static_cast<int>(restW - wide.c_str()) : -1) << c.text;
        EXPECT_EQ(Widen(c.token ? c.token : "untouched"), tokenW) << c.text;
    }
}

// ---- records ----

TEST(Statements, EmptyScriptGivesHeadAndTail) {
    auto parser = std::make_unique<Parser>();
    // One parser takes all four texts in turn, so this also shows that a parse starts afresh and
    // carries nothing over from the text before it.
    for (const char *text : {"", "\n\n", "// x\n", "/*\ncharacter:talk(name=a)\n*/\n"}) {
        Doit *head = parser->OriginalParse(text, false);
        ASSERT_NE(nullptr, head);
        // Even a script without statements has two nodes, head and tail, both without an object
        // name. Code that walks the list relies on this and reads head->next without a null test.
        ASSERT_NE(nullptr, head->next);
        EXPECT_EQ(nullptr, head->next->next) << text;
        EXPECT_EQ(nullptr, head->ObjectC());
        EXPECT_EQ(nullptr, head->next->ObjectC());
        EXPECT_EQ(0, head->StatementLines());
        EXPECT_EQ(0, head->ProgressLines());
    }
    // Null text gives a null list, unlike the empty text, which gives a list of two nodes.
    EXPECT_EQ(nullptr, parser->OriginalParse(static_cast<const CHAR8 *>(nullptr), false));
}

TEST(Statements, BlanksAroundWordsParseLikeTheCompactForm) {
    auto parser = std::make_unique<Parser>();
    // The list is dumped to a string straight away, so the comparison does not depend on the first
    // list after the same parser has parsed again.
    const std::string compact = qorvtest::DumpList(
        parser->OriginalParse("character:talk(name=bob,text=\"Hello, world\")", false), true);
    const std::string spaced = qorvtest::DumpList(
        parser->OriginalParse(" character : talk ( name = bob ,\ttext = \"Hello, world\" ) ",
                              false),
        true);
    EXPECT_EQ(compact, spaced);
    Doit *head = parser->OriginalParse("character:talk(name=bob,text=\"Hello, world\")", false);
    const Doit *talk = head->next;
    EXPECT_STREQ("character", talk->ObjectC());
    EXPECT_STREQ("talk", talk->CommandC());
    EXPECT_STREQ("Hello, world", Slot(talk, "text").valueC);
    // The state tells where a value came from: 0 for a value written in the script, 1 for a
    // parameter that was named but left empty or given as "*", and 2 for one not written at all,
    // which holds the template's default, as lipsync does below.
    EXPECT_EQ(0u, Slot(talk, "text").state);
    EXPECT_STREQ("bob", Slot(talk, "name").valueC);
    EXPECT_STREQ("1.0", Slot(talk, "lipsync").valueC);
    EXPECT_EQ(2u, Slot(talk, "lipsync").state);
    EXPECT_FLOAT_EQ(1.0f, Slot(talk, "lipsync").number);
}

TEST(Statements, CommentsBlocksAndBlankLinesLeaveNoRecord) {
    auto parser = std::make_unique<Parser>();
    const char *text = "// a comment\n"
                       "\n"
                       "   \t\n"
                       "/* block start\n"
                       "character:talk(name=a)\n"
                       "*/ block end\n"
                       "wait(time=2)  // trailing comment\n"
                       "title:on(text=a/*b*/c)\n";
    Doit *head = parser->OriginalParse(text, false);
    ASSERT_EQ(2, CountRecords(head));
    EXPECT_STREQ("wait", head->next->CommandC());
    EXPECT_STREQ("2", Slot(head->next, "time").valueC);
    EXPECT_STREQ("a/*b*/c", Slot(head->next->next, "text").valueC);
    // The head carries the totals of the parse. Comments, blank lines and the contents of the
    // block add nothing to either count, so both equal the number of records.
    EXPECT_EQ(2, head->StatementLines());
    EXPECT_EQ(2, head->ProgressLines());
}

TEST(Statements, SlotsFollowTemplateOrderWithDefaults) {
    auto parser = std::make_unique<Parser>();
    // The slots stand in the template's order and not in the order of the script: vz is written
    // first but lands in slot 6, and name, written second, in slot 0.
    Doit *head = parser->OriginalParse("light:flat(vz=5,name=l1)", false);
    const Doit *flat = head->next;
    const char *keys[] = {"name", "r", "g", "b", "vx", "vy", "vz"};
    for (int k = 0; k < 7; ++k)
        EXPECT_STREQ(keys[k], flat->Parameters()[k].keyC);
    // Seven parameters fill slots 0 to 6, and the first unused slot is known by its null key.
    EXPECT_EQ(nullptr, flat->Parameters()[7].keyC);
    EXPECT_STREQ("l1", flat->Parameters()[0].valueC);
    EXPECT_EQ(0u, flat->Parameters()[0].state);
    EXPECT_STREQ("5", flat->Parameters()[6].valueC);
    EXPECT_FLOAT_EQ(5.0f, flat->Parameters()[6].number);
    EXPECT_EQ(2, flat->Parameters()[6].type);
    EXPECT_EQ(0u, flat->Parameters()[6].state);
    // vy was not written, so slot 5 shows the default text "-1.0", its number already worked out,
    // and state 2.
    EXPECT_STREQ("-1.0", flat->Parameters()[5].valueC);
    EXPECT_FLOAT_EQ(-1.0f, flat->Parameters()[5].number);
    EXPECT_EQ(2u, flat->Parameters()[5].state);
    // A narrow parse leaves the wide fields null, even for parameters that were given.
    EXPECT_EQ(nullptr, flat->Parameters()[0].valueW);
    EXPECT_EQ(nullptr, flat->Parameters()[0].keyW);
    EXPECT_EQ(nullptr, flat->ObjectW());
    EXPECT_EQ(1u, flat->NeverWaits());
}

TEST(Statements, ValueRules) {
    auto parser = std::make_unique<Parser>();
    // The five lines cover values in string, number and colour parameters. The expected results
    // below depend on the default in each command's template, because an empty value or a word
    // falls back on it.
    Doit *head = parser->OriginalParse(
        "character:talk(name=a,text=,caption=\"\")\n"
        "character:walk(name=w,x=50%,y=2s,z=#ff0000,step=00ff00,speed=-1.5,stride=*,raise=25f,"
        "updown=2dB,bodyswing=3pix,armswing=transparent,waistlevel=)\n"
        "character:setvoice(name=v,adjlevel=loud,adjlpf=2,adjlpf=3)\n"
        "character:casting(model=m)\n"
        "setcaption(color=00ff00,bordercolor=#ff0000,x=100000,y=+5%,height=c0ffee,width=000010)\n",
        false);
    // None of the odd values drops its statement: all five lines must give a record before the
    // chain of next pointers below can be followed.
    ASSERT_EQ(5, CountRecords(head));
    const Doit *talk = head->next;
    EXPECT_STREQ("", Slot(talk, "text").valueC); // empty value: the default stays, state 1
    EXPECT_EQ(1u, Slot(talk, "text").state);
    EXPECT_EQ(0, Slot(talk, "text").type);
    EXPECT_STREQ("", Slot(talk, "caption").valueC); // two quotes: an empty text given
    EXPECT_EQ(0u, Slot(talk, "caption").state);

    const Doit *walk = talk->next;
    // `number` is checked apart from `value` because the two can have different sources: the text
    // may come from the script while the number is still the template's default.
    struct Expected {
        const char *key;
        const char *value;
        std::int32_t type;
        float number;
        uINT32 state;
    };
    // The unit is taken off only for the number and the text stays as written, so x keeps "50%"
    // with 50. In z the text "#ff0000" stands beside 10, the default's number, with type 0 and not
    // the 7 that CheckLetterType alone gives. "*" has state 1 even though it was written out.
    const std::vector<Expected> expected = {
        {"x", "50%", 3, 50.0f, 0},
        {"y", "2s", 4, 2.0f, 0},
        // Colour codes where numbers belong: words, which keep the default's number.
        {"z", "#ff0000", 0, 10.0f, 0},
        {"step", "00ff00", 0, 1.0f, 0},
        {"speed", "-1.5", 2, -1.5f, 0},
        {"stride", "*", 10, 0.0f, 1},
        {"raise", "25f", 9, 25.0f, 0},
        {"updown", "2dB", 5, 2.0f, 0},
        {"bodyswing", "3pix", 6, 3.0f, 0},
        {"armswing", "transparent", 1, 0.0f, 0},
        {"waistlevel", "*", 10, 0.0f, 1}, // empty: default "*" kept with its type
        {"hipswing", "0.0", 2, 0.0f, 2},
        {"wait", "yes", 0, 0.0f, 2},
    };
    const auto check = [](const Doit *record, const std::vector<Expected> &cases) {
        for (const Expected &e : cases) {
            // Slot returns by value. Binding the result to a const reference keeps that temporary
            // alive until the end of the loop body.
            const SParameter &slot = Slot(record, e.key);
            EXPECT_STREQ(e.value, slot.valueC) << e.key;
            EXPECT_EQ(e.type, slot.type) << e.key;
            EXPECT_FLOAT_EQ(e.number, slot.number) << e.key;
            EXPECT_EQ(e.state, slot.state) << e.key;
        }
    };
    check(walk, expected);

    const Doit *voice = walk->next;
    // "loud" replaces the default's text and sets the type to 0, but there is no number to read in
    // it, so 1.0 stays. Code that uses the number has to look at the type to tell the two cases
    // apart.
    EXPECT_STREQ("loud", Slot(voice, "adjlevel").valueC); // a string keeps the default's number
    EXPECT_FLOAT_EQ(1.0f, Slot(voice, "adjlevel").number);
    EXPECT_EQ(0, Slot(voice, "adjlevel").type);
    EXPECT_STREQ("3", Slot(voice, "adjlpf").valueC); // given twice: the later value wins
    EXPECT_FLOAT_EQ(3.0f, Slot(voice, "adjlpf").number);

    const Doit *casting = voice->next;
    // Leaving out a required parameter does not drop the statement. The slot shows "$" from the
    // template with state 2, so whoever uses the record can recognise it.
    EXPECT_STREQ("$", Slot(casting, "name").valueC); // a required parameter left out
    EXPECT_EQ(2u, Slot(casting, "name").state);

    // Colour codes are colours where the parameter takes one; six digits elsewhere are the
    // decimal number they spell, and "+" is a sign.
    const Doit *caption = casting->next;
    // CheckLetterType alone calls any six hex digits a colour, so the parameter decides here.
    // "00ff00" is type 8 for color, but "100000" for x becomes the number 100000 with type 2.
    // "000010" is read as decimal 10, not as hex 16, and "c0ffee" for height is a word that keeps
    // the default's 50.
    const std::vector<Expected> colours = {
        {"color", "00ff00", 8, 65280.0f, 0}, {"bordercolor", "#ff0000", 7, 16711680.0f, 0},
        {"x", "100000", 2, 100000.0f, 0},    {"y", "+5%", 3, 5.0f, 0},
        {"height", "c0ffee", 0, 50.0f, 0},   {"width", "000010", 2, 10.0f, 0},
    };
    check(caption, colours);
}

// A comma after the last value leaves nothing out: the line parses as without it, and nothing
// is told (a key without "=" after the comma is still a mistake; see Messages).
TEST(Statements, ACommaAfterTheLastValueParsesAsWithoutIt) {
    for (const char *line :
         {"character:bow(name=A,)", "character:bow(name=A , )", "character:bow(name=A,\t)"}) {
        SCOPED_TRACE(line);
        qorvtest::ParserLogCapture log;
        auto parser = std::make_unique<Parser>();
        // The dump of the plain line is the yardstick. The log is captured over both parses, so
        // the empty log below holds for the plain line as well as for the one with the comma.
        const std::string plain =
            qorvtest::DumpList(parser->OriginalParse("character:bow(name=A)", false), true);
        EXPECT_EQ(qorvtest::DumpList(parser->OriginalParse(line, false), true), plain);
        // front() is evaluated only when the check fails, which means there is at least one line.
        // GoogleTest does not run the streamed part on success, so it is never called on an empty
        // vector.
        EXPECT_TRUE(log.Lines().empty()) << log.Lines().front();
    }
}

TEST(Statements, QuotesOfStringValues) {
    auto parser = std::make_unique<Parser>();
    // Traced for the second text, four quotes: one is dropped at the front and one cut at the end,
    // so two remain as the value. Doubled quotes are thus not folded into one, and "say ""hi"""
    // keeps both pairs around hi.
    Doit *head = parser->OriginalParse("character:talk(name=\"bob\",text=\"say \"\"hi\"\"\")\n"
                                       "character:talk(name=a,text=\"\"\"\")\n"
                                       "wait(time=\"5\")\n",
                                       false);
    ASSERT_EQ(3, CountRecords(head));
    EXPECT_STREQ("bob", Slot(head->next, "name").valueC);
    // One trailing quote is cut and the leading one dropped; inner quotes stay.
    EXPECT_STREQ("say \"\"hi\"\"", Slot(head->next, "text").valueC);
    EXPECT_STREQ("\"\"", Slot(head->next->next, "text").valueC);
    // A quoted number is a string: the default's number stays.
    const SParameter &time = Slot(head->next->next->next, "time");
    // Without quotes the 5 would be type 2 with number 5. The quotes are gone from the text by
    // now, so only the type 0 still shows that the value was given as a string.
    EXPECT_STREQ("5", time.valueC);
    EXPECT_EQ(0, time.type);
    EXPECT_FLOAT_EQ(1.0f, time.number);
}

TEST(Statements, WaitFlag) {
    auto parser = std::make_unique<Parser>();
    // Only the exact word "yes" sets the flag; "YES" does not. An empty value falls back on the
    // command's default, which is to wait for talk (1) and not to wait for movie:play (0). "*" is
    // not treated like the empty value: for talk it gives 0. Commands such as wait and casting do
    // not set the flag.
    struct Case {
        const char *line;
        uINT32 wait;
    };
    const std::vector<Case> cases = {
        {"character:talk(name=a)", 1},
        {"character:talk(name=a,wait=no)", 0},
        {"character:talk(name=a,wait=*)", 0},
        {"character:talk(name=a,wait=)", 1},
        {"character:talk(name=a,wait=YES)", 0},
        {"character:talk(name=a,wait=yes)", 1},
        {"movie:play(name=m)", 0},
        {"movie:play(name=m,wait=yes)", 1},
        {"movie:play(name=m,wait=)", 0},
        {"character:casting(name=a)", 0},
        {"wait(time=1)", 0},
    };
    for (const Case &c : cases) {
        Doit *head = parser->OriginalParse(c.line, false);
        ASSERT_EQ(1, CountRecords(head)) << c.line;
        EXPECT_EQ(c.wait, head->next->Wait()) << c.line;
        // The same parser reads the line again as wide text. The flag must come out the same,
        // although the wait value now sits in the wide fields.
        head = parser->OriginalParse(Widen(c.line).c_str(), false);
        ASSERT_EQ(1, CountRecords(head)) << c.line;
        EXPECT_EQ(c.wait, head->next->Wait()) << c.line;
    }
}

TEST(Statements, EndStopsTheReadAndIsCounted) {
    auto parser = std::make_unique<Parser>();
    // The end() line gives a record of its own and is counted. Nothing behind it is read, so the
    // talk line leaves no record, and neither does "bogus line", which could not be parsed.
    Doit *head =
        parser->OriginalParse("wait()\nend()\ncharacter:talk(name=a)\nbogus line\n", false);
    ASSERT_EQ(2, CountRecords(head));
    EXPECT_STREQ("end", head->next->next->CommandC());
    EXPECT_EQ(2, head->StatementLines());
    EXPECT_EQ(2, head->ProgressLines());
}

TEST(Statements, SkipscriptRegionsAndPlayFromHere) {
    auto parser = std::make_unique<Parser>();
    // StatementLines counts all four statements, but ProgressLines leaves out what lies in the
    // skip region. In the second script below only the wait() in front of the region counts, so
    // the opening switch adds nothing, and the 1 here comes from the closing one.
    Doit *head = parser->OriginalParse("skipscript(switch=on)\n"
                                       "character:talk(name=a)\n"
                                       "wait()\n"
                                       "skipscript(switch=off)\n",
                                       false);
    EXPECT_EQ(4, head->StatementLines());
    EXPECT_EQ(1, head->ProgressLines());
    EXPECT_FALSE(head->PlayFromHere());

    // The region is never closed, so everything after the switch is left out of ProgressLines. The
    // playfromhere() inside it still sets the flag on the head.
    head = parser->OriginalParse("wait()\nskipscript(switch=on)\nplayfromhere()\nwait()\n", false);
    EXPECT_EQ(4, head->StatementLines());
    EXPECT_EQ(1, head->ProgressLines());
    EXPECT_TRUE(head->PlayFromHere());
}

TEST(Statements, LastLineWithoutLineEndAndAnOpenQuoteIsParsed) {
    ParserLogCapture log;
    auto parser = std::make_unique<Parser>();
    // An open quote drops a line only when a line end follows it. ReadLine does not report it on a
    // last line without one, so this statement goes on to the parameter reader and comes out as a
    // record with a complaint about ")".
    Doit *head = parser->OriginalParse("wait()\ncharacter:talk(name=a,text=\"open", false);
    ASSERT_EQ(2, CountRecords(head));
    // No ")" outside the open quote: the slot keeps its default.
    EXPECT_STREQ("", Slot(head->next->next, "text").valueC);
    // State 2 and not 1: the text parameter counts as not written at all, since its value was
    // never completed, while a bare "text=" would give 1.
    EXPECT_EQ(2u, Slot(head->next->next, "text").state);
    EXPECT_EQ(std::vector<std::string>({"[ERROR  ] Parser: Script line 2: ')' may be missing.",
                                        Attention(2), "character:talk(name=a,text=\"open"}),
              log.Lines());
}

TEST(Statements, LeadingDotReadsDifferentlyInTheTwoWidths) {
    auto parser = std::make_unique<Parser>();
    // Both widths give ".5" type 2, and only the conversion differs. This is the same difference
    // as in NumbersByType, seen here through a whole parse: 0.5 from narrow text and 0 from wide
    // text.
    Doit *head = parser->OriginalParse("wait(time=.5)", false);
    EXPECT_EQ(2, Slot(head->next, "time").type);
    EXPECT_FLOAT_EQ(0.5f, Slot(head->next, "time").number);
    head = parser->OriginalParse(L"wait(time=.5)", false);
    EXPECT_EQ(2, SlotW(head->next, L"time").type);
    EXPECT_FLOAT_EQ(0.0f, SlotW(head->next, L"time").number);
}

TEST(Statements, WideParseFillsOnlyWideFields) {
    auto parser = std::make_unique<Parser>();
    // The values are given as wide characters directly, since Widen could not produce them. They
    // must reach the slots unchanged.
    Doit *head =
        parser->OriginalParse(L"character:talk(name=\u30dc\u30d6,text=\"\u3053\u3093\")", false);
    ASSERT_EQ(1, CountRecords(head));
    const Doit *talk = head->next;
    EXPECT_EQ(nullptr, talk->ObjectC());
    EXPECT_EQ(nullptr, talk->CommandC());
    EXPECT_STREQ(L"character", talk->ObjectW());
    EXPECT_STREQ(L"talk", talk->CommandW());
    EXPECT_STREQ(L"\u30dc\u30d6", SlotW(talk, L"name").valueW);
    EXPECT_STREQ(L"\u3053\u3093", SlotW(talk, L"text").valueW);
    // The check runs over every slot, including defaults and unused ones, so a default filled in
    // from the narrow template would show up here.
    for (const SParameter &slot : talk->Parameters()) {
        EXPECT_EQ(nullptr, slot.keyC);
        EXPECT_EQ(nullptr, slot.valueC);
    }
}

TEST(Statements, LinesUpTo64KiBAreReadWholeALongerOneIsToldWithItsLengthAndTheLimit) {
    ParserLogCapture log;
    auto parser = std::make_unique<Parser>();
    // A caption of 2,000 Japanese characters is 6,000 bytes of UTF-8: read whole.
    std::string caption;
    // Each round adds one character of three bytes, which gives 6,000 bytes but only 2,000
    // characters.
    for (int i = 0; i < 2000; ++i)
        caption += "\xE3\x81\x82"; // あ
    const std::string talk = "character:talk(name=a,text=\"" + caption + "\")";
    // Exactly 65,536 characters after blanks are dropped still fits; one more does not.
    const std::string fits =
        "title:on(text=" + std::string(65536 - std::strlen("title:on(text=)"), 'y') + ")";
    // "title:on(text=)" has 15 characters, so 65,521 letters y bring the line to exactly 65,536.
    // The check guards the arithmetic: if the frame text changes without the number, the limit
    // would no longer be met exactly.
    ASSERT_EQ(65536u, fits.size());
    // The frame around the letters, including both quotes and the bracket, is 30 characters long,
    // so 65,507 letters x give 65,537, one more than the limit.
    const std::string longLine =
        "character:talk(name=a,text=\"" + std::string(65537 - 30, 'x') + "\")";
    ASSERT_EQ(65537u, longLine.size());
    const std::string text = "wait()\n" + talk + "\n" + longLine + "\n" + fits + "\nwait()\n";
    Doit *head = parser->OriginalParse(text.c_str(), false);
    // Five lines go in and four records come out. Only the line that is too long is dropped, and
    // the two lines after it are read as usual, so reading goes on at the right place.
    ASSERT_EQ(4, CountRecords(head));
    EXPECT_EQ(caption, Slot(head->next->next, "text").valueC);
    EXPECT_STREQ("on", head->next->next->next->CommandC());
    // All 65,521 letters arrive in the slot, which shows that the longest allowed line is not cut
    // on its way into the record.
    EXPECT_EQ(65536u - 15u, std::strlen(Slot(head->next->next->next, "text").valueC));
    const std::vector<std::string> told = {
        "[ERROR  ] Parser: Script line 3: The line is too long and will be skipped (65537 "
        "characters without blanks and comments; the limit is 65536)."};
    EXPECT_EQ(told, log.Lines());

    // Without clearing, the message of the narrow parse would still be in the log and the same
    // expectation below would see two lines.
    log.Clear();
    std::wstring wide;
    // The caption must be decoded here. Widen would turn its 6,000 bytes into 6,000 characters,
    // and the length check of 2,000 below would fail.
    qorv::ConvertMultiByteToWide(text, wide, qorv::CODE_KIND_UTF8);
    head = parser->OriginalParse(wide.c_str(), false);
    ASSERT_EQ(4, CountRecords(head));
    EXPECT_EQ(2000u, std::wcslen(SlotW(head->next->next, L"text").valueW));
    EXPECT_EQ(told, log.Lines());
}

// A file's line is counted in characters, whatever bytes its encoding gives them: 65,536 kanji
// (196,608 bytes of UTF-8, 131,072 of Shift-JIS) are read whole, and 65,537 are refused and told
// as 65537 characters, in either encoding.
TEST(Statements, TheLineLimitCountsCharactersInUtf8AndShiftJisFiles) {
    // Builds a line of exactly `characters` characters. The opening part has 28 and the closing
    // quote and bracket 2, so the loop starts at 30; for 65,536 it adds 65,506 kanji. The count is
    // kept in characters, although each kanji adds three bytes to the string.
    const auto talk = [](std::size_t characters) {
        const std::string open = "character:talk(name=a,text=\"";
        std::string line = open;
        for (std::size_t i = open.size() + 2; i < characters; ++i)
            line += "\xE6\xBC\xA2"; // a kanji
        return line + "\")";
    };
    for (const std::string encoding : {"utf-8", "shift-jis"}) {
        SCOPED_TRACE(encoding);
        const std::string utf8 = "//! QORV Version 3.0, encoding = \"" + encoding + "\"\n" +
                                 talk(65536) + "\n" + talk(65537) + "\nwait()\n";
        std::string bytes = utf8;
        // The header inside the text already names the encoding, so the bytes have to be converted
        // to match it. The way leads through wide text, as the source string is UTF-8.
        if (encoding == "shift-jis") {
            std::wstring wide;
            ASSERT_TRUE(qorv::ConvertMultiByteToWide(utf8, wide, qorv::CODE_KIND_UTF8));
            ASSERT_TRUE(qorv::ConvertWideToSjis(wide, bytes));
        }
        qorvtest::TempDir dir;
        std::wstring path;
        qorv::ConvertMultiByteToWide(dir.write("long.qorv3", bytes), path, qorv::CODE_KIND_UTF8);
        ParserLogCapture log;
        auto parser = std::make_unique<Parser>();
        // Parse takes a path and reads the file itself, so the encoding named in the header is
        // applied to real bytes, which the OriginalParse calls on plain strings do not cover.
        Doit *head = parser->Parse(path.c_str(), true);
        ASSERT_EQ(2, CountRecords(head));
        EXPECT_STREQ("talk", head->next->CommandC());
        std::vector<std::string> told;
        // A main parse may also log other lines, such as those about the header, so only the
        // messages about the length are compared.
        for (const std::string &line : log.Lines())
            if (line.find("too long") != std::string::npos)
                told.push_back(line);
        const std::vector<std::string> expected = {
            "[ERROR  ] Parser: Script line 3: The line is too long and will be skipped (65537 "
            "characters without blanks and comments; the limit is 65536)."};
        EXPECT_EQ(expected, told);
    }
}

// ---- messages: every statement error with its exact lines ----

TEST(Messages, EveryStatementErrorWithItsLines) {
    // `records` counts the statements that survive. The log shows three patterns: a dropped
    // statement gives its message, the Skipped notice and the line; a statement that is kept gives
    // its messages, one Attention notice and the line; an unpaired quote gives one message and the
    // line without a notice. Two mistakes on one line share one notice.
    struct Case {
        const char *script;
        int records;
        std::vector<std::string> lines;
    };
    // Each message names the line as the text counts it: blank lines, comments and block
    // comments before the mistake count too.
    const std::vector<Case> cases = {
        {"character:talk(name=\"a)\nwait()\n",
         1,
         {"[ERROR  ] Parser: Script line 1: There may be missing or mismatched double quotation "
          "mark. Following line will be skipped. ",
          "character:talk(name=\"a)"}},
        {"\n// a comment\n\nrobot:talk(name=a)\n",
         0,
         {"[ERROR  ] Parser: Script line 4: There is no such event: robot.", Skipped(4),
          "robot:talk(name=a)"}},
        {"wait()\ncharacter:talk\n",
         1,
         {"[ERROR  ] Parser: Script line 2: '(' after command may be missing.", Skipped(2),
          "character:talk"}},
        {"/*\ncharacter:fly(name=a)\n*/\ncharacter:fly(name=a)\n",
         0,
         {"[ERROR  ] Parser: Script line 4: There is no such command: fly.", Skipped(4),
          "character:fly(name=a)"}},
        {"fly(name=a)\n",
         0,
         {"[ERROR  ] Parser: Script line 1: There is no such direct command: fly.", Skipped(1),
          "fly(name=a)"}},
        {"wait() // one\nwait() // two\ncharacter:talk(name=a,text)\n",
         2,
         {"[ERROR  ] Parser: Script line 3: ')' after parameters may be missing.", Skipped(3),
          "character:talk(name=a,text)"}},
        {"character:talk(name=a,=b)\n",
         1,
         {"[ERROR  ] Parser: Script line 1: Parameter may be NULL. This parameter will be "
          "ignored.",
          Attention(1), "character:talk(name=a,=b)"}},
        {"\r\n\r\ncharacter:talk(name=a,colour=red)\r\n",
         1,
         {"[ERROR  ] Parser: Script line 3: There is no such parameter: colour. This parameter "
          "will be ignored.",
          Attention(3), "character:talk(name=a,colour=red)"}},
        {"character:talk(name=a\n",
         1,
         {"[ERROR  ] Parser: Script line 1: ')' may be missing.", Attention(1),
          "character:talk(name=a"}},
        {"character:talk(colour=red\n",
         1,
         {"[ERROR  ] Parser: Script line 1: There is no such parameter: colour. This parameter "
          "will be ignored.",
          "[ERROR  ] Parser: Script line 1: ')' may be missing.", Attention(1),
          "character:talk(colour=red"}},
        // A key error before a later key without "=": logged, then the statement is dropped.
        {"character:talk(colour=red,text)\n",
         0,
         {"[ERROR  ] Parser: Script line 1: There is no such parameter: colour. This parameter "
          "will be ignored.",
          "[ERROR  ] Parser: Script line 1: ')' after parameters may be missing.", Skipped(1),
          "character:talk(colour=red,text)"}},
        // An unpaired quote's line counts, and so does a line skipped for it.
        {"wait(\"\nwait()\nfly()\n",
         1,
         {"[ERROR  ] Parser: Script line 1: There may be missing or mismatched double quotation "
          "mark. Following line will be skipped. ",
          "wait(\"", "[ERROR  ] Parser: Script line 3: There is no such direct command: fly.",
          Skipped(3), "fly()"}},
        // A byte-order mark opens the text: the first line is read after it, with no message.
        {"\xEF\xBB\xBF"
         "character:talk(name=a)\nfly()\n",
         1,
         {"[ERROR  ] Parser: Script line 2: There is no such direct command: fly.", Skipped(2),
          "fly()"}},
    };
    for (const Case &c : cases) {
        for (bool wide : {false, true}) {
            std::wstring wideText = Widen(c.script);
            // In UTF-8 the byte-order mark is three bytes, in wide text the single character
            // U+FEFF. Widen would make three characters of it, so the bytes are cut off and the
            // mark is put in front by hand.
            if (c.script[0] == '\xEF')
                wideText = L"\xFEFF" + Widen(c.script + 3); // the mark as a character
            ParserLogCapture log;
            auto parser = std::make_unique<Parser>();
            Doit *head = wide ? parser->OriginalParse(wideText.c_str(), false)
                              : parser->OriginalParse(c.script, false);
            EXPECT_EQ(c.records, CountRecords(head)) << c.script;
            // The count on the head must match the list: a statement dropped for an error is not
            // counted as a statement line.
            EXPECT_EQ(c.records, head->StatementLines()) << c.script;
            EXPECT_EQ(c.lines, log.Lines()) << c.script << (wide ? " (wide)" : "");
        }
    }
}

// Mistakes the parse reads through: each told once at its line, as a WARNING, and the record
// kept as it always was (the last of two values stands, a nameless value is not read, only
// "yes" waits, an open skip region runs to the end).
TEST(Messages, MistakesThatParseAreToldOnceAtTheirLine) {
    // When `key` is null neither the value nor the wait flag is compared, so the 0 in those rows
    // has no effect and only the log lines are checked.
    struct Case {
        const char *script;
        const char *key; //!< a slot of the last record to check; null for none
        const char *value;
        uINT32 wait;
        std::vector<std::string> lines;
    };
    const std::string warning = "[WARNING] Parser: Script line ";
    // The repeated-name rows fix how often the message comes: once for each repetition, with the
    // value that replaces the one before. name=A, name=B, name=C therefore gives two lines, naming
    // B and then C, and C stays in the record.
    const std::vector<Case> cases = {
        {"wait()\ncharacter:bow(name=A,speed=2.0,speed=0.5)\n",
         "speed",
         "0.5",
         1,
         {warning + "2: Parameter speed is written more than once; the last value 0.5 is used."}},
        {"character:bow(name=A,name=B,name=C)\n",
         "name",
         "C",
         1,
         {warning + "1: Parameter name is written more than once; the last value B is used.",
          warning + "1: Parameter name is written more than once; the last value C is used."}},
        {"\nwait(2.0)\n",
         "time",
         "1.0",
         0,
         {warning + "2: The value 2.0 has no parameter name (name=). This value will be "
                    "ignored."}},
        {"wait()\n", "time", "1.0", 0, {}},
        {"character:talk(name=A,wait=maybe)\n",
         "wait",
         "maybe",
         0,
         {warning + "1: wait=maybe is neither yes nor no; the line does not wait."}},
        {"character:talk(name=A,wait=false)\n",
         "wait",
         "false",
         0,
         {warning + "1: wait=false is neither yes nor no; the line does not wait."}},
        {"character:talk(name=A,wait=No)\n",
         "wait",
         "No",
         0,
         {warning + "1: wait=No is neither yes nor no; the line does not wait."}},
        {"character:talk(name=A,wait=0)\n",
         "wait",
         "0",
         0,
         {warning + "1: wait=0 is neither yes nor no; the line does not wait."}},
        // The words of the language: no line.
        {"character:talk(name=A,wait=yes)\n", "wait", "yes", 1, {}},
        {"character:talk(name=A,wait=no)\n", "wait", "no", 0, {}},
        {"character:talk(name=A,wait=*)\n", "wait", "*", 0, {}},
        {"character:talk(name=A,wait=)\n", "wait", "yes", 1, {}},
        {"wait()\nskipscript(switch=on)\nwait()\nwait()\n",
         nullptr,
         nullptr,
         0,
         {warning + "2: skipscript(switch=on) is never closed by skipscript(switch=off); every "
                    "later line is played unseen."}},
        {"skipscript(switch=on)\nwait()\nskipscript(switch=off)\nwait()\n",
         nullptr,
         nullptr,
         0,
         {}},
        // The last opening switch is the one named.
        {"skipscript(switch=on)\nskipscript(switch=off)\nskipscript(switch=on)\nwait()\n",
         nullptr,
         nullptr,
         0,
         {warning + "3: skipscript(switch=on) is never closed by skipscript(switch=off); every "
                    "later line is played unseen."}},
        // One command a line: the first ")" outside quotes ends it; what follows is told as
        // written.
        {"wait(time=0.2), wait(time=5)\n",
         "time",
         "0.2",
         0,
         {warning + "1: The text after ')' was left out (one command a line): , wait(time=5)"}},
        {"character:bow(name=A) ; character:bow(name=B) // B too\n",
         "name",
         "A",
         1,
         {warning + "1: The text after ')' was left out (one command a line): "
                    "; character:bow(name=B)"}},
        {"character:talk(name=A, text=\"(laughs) yes\")x\n",
         "text",
         "(laughs) yes",
         1,
         {warning + "1: The text after ')' was left out (one command a line): x"}},
        {"wait()\nend()wait()\nwait(time=3)\n",
         nullptr,
         nullptr,
         0,
         {warning + "2: The text after ')' was left out (one command a line): wait()"}},
        // Block comments: closed on their line, on a later one, or never.
        {"/* a note */ wait(time=2)\n/**/\n  /* x */\nwait(time=3)\n",
         "time",
         "3",
         0,
         {warning + "1: The text after '*/' was left out (one command a line): wait(time=2)"}},
        {"/* a\nwait(time=2)\nb */\nwait(time=3)\n", "time", "3", 0, {}},
        // The play is shown from the first playfromhere(): a second one is told, a third too.
        {"playfromhere()\nwait(time=2)\nplayfromhere()\nwait(time=3)\nplayfromhere()\n",
         nullptr,
         nullptr,
         0,
         {warning + "3: playfromhere() stands on an earlier line already; the play is shown from "
                    "the first one, and this line changes nothing.",
          warning + "5: playfromhere() stands on an earlier line already; the play is shown from "
                    "the first one, and this line changes nothing."}},
        {"wait(time=2)\nplayfromhere()\nwait(time=3)\n", nullptr, nullptr, 0, {}},
        {"wait(time=3)\n/* the rest\nwait(time=2)\n",
         "time",
         "3",
         0,
         {warning + "2: The block comment /* is never closed by */; every later line is left "
                    "out."}},
    };
    for (const Case &c : cases) {
        for (bool wide : {false, true}) {
            ParserLogCapture log;
            auto parser = std::make_unique<Parser>();
            Doit *head = wide ? parser->OriginalParse(Widen(c.script).c_str(), false)
                              : parser->OriginalParse(c.script, false);
            const Doit *last = head->next;
            // Walks to the last record, the one whose successor is the tail. For head, wait, bow,
            // tail it starts at wait, moves to bow because the tail stands two steps ahead of
            // wait, and stops there.
            while (last && last->next && last->next->next)
                last = last->next;
            // In a list without records head->next is the tail, which has no successor. The test
            // must stop here then, because the tail is no record that could be checked.
            ASSERT_TRUE(last && last->next) << c.script;
            if (c.key != nullptr) {
                if (wide)
                    EXPECT_EQ(Widen(c.value), SlotW(last, Widen(c.key).c_str()).valueW) << c.script;
                else
                    EXPECT_STREQ(c.value, Slot(last, c.key).valueC) << c.script;
                // The flag is read from the same last record, whose wait value may be a word such
                // as "maybe": the word stays in the slot and the flag is 0.
                EXPECT_EQ(c.wait, last->Wait()) << c.script;
            }
            EXPECT_EQ(c.lines, log.Lines()) << c.script << (wide ? " (wide)" : "");
        }
    }
}

// U+2028, U+2029 and NEL do not end a line: told once, in a UTF-8 text and in a wide one, with
// the text after them; within quotes they are the value's, and told so. A Shift-JIS text cannot
// hold them.
TEST(Messages, CharactersThatDoNotEndALineAreTold) {
    const std::string warning = "[WARNING] Parser: Script line ";
    // The expected lines name the character, the script line and, outside quotes, the text that
    // follows it. In the second row the character stands in a comment and is still reported, with
    // the blank after it left out of the quoted text.
    const struct {
        const char *script; // UTF-8
        std::vector<std::string> lines;
    } cases[] = {
        {"wait(time=3)\u2028wait(time=5)\n",
         {warning + "1: U+2028 does not end a line (a line ends at LF, CR LF or a CR); the text "
                    "after it is no line of its own: wait(time=5)"}},
        {"wait()\n// note\u2029 wait(time=5)\n",
         {warning + "2: U+2029 does not end a line (a line ends at LF, CR LF or a CR); the text "
                    "after it is no line of its own: wait(time=5)"}},
        {"wait(time=3)\u0085wait()\n",
         {warning + "1: U+0085 (NEL) does not end a line (a line ends at LF, CR LF or a CR); the "
                    "text after it is no line of its own: wait()"}},
        {"character:talk(name=A, text=\"a\u2028b\")\n",
         {warning + "1: U+2028 inside double quotes does not break the text; it is read as part "
                    "of the text."}},
        {"title:on(text=\"a\u2029b\")\u2028wait()\n",
         {warning + "1: U+2029 inside double quotes does not break the text; it is read as part "
                    "of the text.",
          warning + "1: U+2028 does not end a line (a line ends at LF, CR LF or a CR); the text "
                    "after it is no line of its own: wait()"}},
        {"// \"a\u0085b\"\n", // in a comment a quote opens nothing
         {warning + "1: U+0085 (NEL) does not end a line (a line ends at LF, CR LF or a CR); the "
                    "text after it is no line of its own: b\""}},
    };
    for (const auto &c : cases) {
        for (bool wide : {false, true}) {
            ParserLogCapture log;
            auto parser = std::make_unique<Parser>();
            // Tells the parser that narrow text is UTF-8 before the script is parsed. The header
            // is not part of the script, so the line numbers still start at 1 with the first
            // statement.
            parser->AnalyzeScriptHeaderC("//! QORV Version 3.0, encoding = \"utf-8\"\n");
            std::wstring text;
            qorv::ConvertMultiByteToWide(c.script, text, qorv::CODE_KIND_UTF8);
            if (wide)
                parser->OriginalParse(text.c_str(), false);
            else
                parser->OriginalParse(c.script, false);
            EXPECT_EQ(c.lines, log.Lines()) << c.script << (wide ? " (wide)" : "");
        }
    }
    // Read as Shift-JIS, the same bytes are two characters of their own.
    ParserLogCapture log;
    // This parser is given no header, so it reads narrow text as Shift-JIS, and the character must
    // go unnoticed.
    auto parser = std::make_unique<Parser>();
    // U+2028 is E2 80 A8 in UTF-8. In Shift-JIS, E2 is a lead byte that takes 80 as its second
    // byte, and A8 is a half-width katakana by itself, so there is nothing to report.
    parser->OriginalParse("wait(time=3) // \u2028 x\n", false);
    EXPECT_EQ(std::vector<std::string>{}, log.Lines());
}

TEST(Messages, BlanksInsideAnUnquotedValueAreTold) {
    const std::string told = "[WARNING] Parser: Script line ";
    const std::string keep = ". Put the value in double quotes to keep them.";
    // The message shows the value twice, as written and as read, so "bl  ack" keeps both of its
    // blanks in the first place and becomes "black" in the second. Two such values on one line
    // give two messages in the order of the line. A value that mixes quoted and open parts loses
    // only the blanks outside the quotes.
    const std::vector<std::pair<const char *, std::vector<std::string>>> cases = {
        {"title:on(text=two words)\n",
         {told + "1: The blanks in the value two words are dropped; it reads twowords" + keep}},
        {"wait()\ntitle:on(text=a b, bg=bl  ack)\n",
         {told + "2: The blanks in the value a b are dropped; it reads ab" + keep,
          told + "2: The blanks in the value bl  ack are dropped; it reads black" + keep}},
        {"title:on(text=say \"a b\" c)\n",
         {told + "1: The blanks in the value say \"a b\" c are dropped; it reads say\"a b\"c" +
          keep}},
        // Blanks around a value, and any inside quotes, are no part of it.
        {"title:on(text=\"two words\")\n", {}},
        {"title:on( text = word , bg = black  )\n", {}},
        {"title:on(text=\"a, b\" , bg=black)\n", {}},
        // A comment is not read.
        {"title:on(text=a) // bg=b c,\n", {}},
    };
    for (const auto &c : cases) {
        for (bool wide : {false, true}) {
            ParserLogCapture log;
            auto parser = std::make_unique<Parser>();
            Doit *head = wide ? parser->OriginalParse(Widen(c.first).c_str(), false)
                              : parser->OriginalParse(c.first, false);
            // Only the log is compared here; the pointer check makes sure that the parse gave a
            // list at all.
            ASSERT_NE(nullptr, head->next) << c.first;
            EXPECT_EQ(c.second, log.Lines()) << c.first << (wide ? " (wide)" : "");
        }
    }
}

TEST(Messages, EachRecordKeepsItsLineAsTheTextCountsIt) {
    // Header, comments, a block comment, blank lines, CR LF ends and a dropped statement all
    // count; the statements stand on lines 3, 8 and 10.
    const char *script = "//! QORV Version 3.0\r\n"
                         "// cast\r\n"
                         "wait(time=1)\r\n"
                         "/*\r\n"
                         "wait(time=2)\r\n"
                         "*/\r\n"
                         "\r\n"
                         "wait(time=3) // after a comment\r\n"
                         "fly()\r\n"
                         "wait(time=4)\r\n";
    for (bool wide : {false, true}) {
        ParserLogCapture log;
        auto parser = std::make_unique<Parser>();
        Doit *head = wide ? parser->OriginalParse(Widen(script).c_str(), false)
                          : parser->OriginalParse(script, false);
        std::vector<int> lines;
        // The same walk as in CountRecords, so the tail is left out and only the line numbers of
        // real records are gathered.
        for (const Doit *r = head->next; r && r->next; r = r->next)
            lines.push_back(r->fileLine);
        EXPECT_EQ(std::vector<int>({3, 8, 10}), lines) << (wide ? "wide" : "narrow");
        // The head comes from no script line and keeps 0, so real lines, which start at 1, cannot
        // be confused with it.
        EXPECT_EQ(0, head->fileLine);
    }
}

TEST(Messages, EmptyTemplateTablesAreReported) {
    ParserLogCapture log;
    auto parser = std::make_unique<Parser>();
    // A table ends with a null entry, so one that holds nothing else is empty. The one-entry
    // tables are there to pair a good width with an empty one, which shows that both widths are
    // needed.
    const CHAR8 *emptyC[] = {nullptr};
    const WCS16 *emptyW[] = {nullptr};
    const WCS16 *oneW[] = {L"wait(time=1.0)", nullptr};
    const CHAR8 *oneC[] = {"wait(time=1.0)", nullptr};
    // An empty table of either width makes the call return false and write one line, even when the
    // other table is in order.
    EXPECT_FALSE(parser->ReadQorvSpec(emptyC, oneW));
    EXPECT_FALSE(parser->ReadQorvSpec(oneC, emptyW));
    EXPECT_EQ(std::vector<std::string>({"[ERROR  ] Parser: Cannot find QORV spec data.",
                                        "[ERROR  ] Parser: Cannot find QORV spec data."}),
              log.Lines());
    // With empty tables every statement fails the object lookup.
    log.Clear();
    // A command without an object is looked up under the name "direct". With the normal tables
    // that name is found and a wrong command is reported as a missing direct command; with empty
    // tables the lookup fails one step earlier, and even wait() is refused.
    Doit *head = parser->OriginalParse("wait()\n", false);
    EXPECT_EQ(0, head->StatementLines());
    EXPECT_EQ(std::vector<std::string>(
                  {"[ERROR  ] Parser: Script line 1: There is no such event: direct.", Skipped(1),
                   "wait()"}),
              log.Lines());
}

TEST(Messages, HeaderLinesOfAMainParse) {
    ParserLogCapture log;
    auto parser = std::make_unique<Parser>();
    const char *text = "//! QORV Version 3.5, encoding = \"utf-8\"\nwait()\n";
    // The header is analysed first and the version and encoding are kept in the parser. The lines
    // about them are written only by the parse that follows with `true`.
    parser->AnalyzeScriptHeaderC(text);
    parser->OriginalParse(text, true);
    // An interrupt parse writes no header lines.
    parser->OriginalParse(text, false);
    // The narrow text is parsed twice, yet each line appears once. The second parse, with `false`,
    // also leaves out the version warning, although the text still has the same header.
    EXPECT_EQ(std::vector<std::string>(
                  {"[INFO   ] Parser: QORV Version 3.5", "[INFO   ] Parser: Encoding = UTF-8",
                   "[WARNING] Parser: Script line 1: The header names version 3.5; this player "
                   "plays scripts of version 3.0, and reads this one as 3.0."}),
              log.Lines());
}

// A header is read on the first line only, as written: one below blank lines, a first line
// that is meant as a header but lacks its version word or number, and a version the player
// does not play are each told once, at the header's line; a header read as written, an older
// version's header and a script without any header are not.
TEST(Messages, AHeaderNotReadAsWrittenIsTold) {
    const std::string below = "[WARNING] Parser: Script line ";
    // The number names the first header line below the blank ones. When an encoding line on 3 is
    // followed by a version line on 4, the message says 3.
    const std::string belowWords =
        ": The header stands below blank lines; a header is read on the first line only, so the "
        "script is read as one without it (an older version 2.0 script, naming no encoding). "
        "Remove the blank lines above it.";
    // The offending line is repeated exactly as written, blanks and letter case included, so each
    // row passes its own first line.
    const auto noHeader = [](const char *line) {
        return std::string("[WARNING] Parser: Script line 1: The first line ") + line +
               " is no header (the word Version or its number is missing); the script is read as "
               "one without a header (an older version 2.0 script). Write //! QORV Version 3.0.";
    };
    const std::string version = "[WARNING] Parser: Script line ";
    // Letter case and blanks in a header do not matter, but the word Version and the number do.
    // Version 2.0 passes without a message while 3.1 and 4.0 do not. A header below a comment is
    // not reported, only one below blank lines. For a wrong version the message names the line
    // that holds the version, which is 2 when an encoding line comes first.
    const struct {
        const char *text;
        std::vector<std::string> told;
    } cases[] = {
        {"\n//! QORV Version 3.0, encoding = \"utf-8\"\nwait()\n", {below + "2" + belowWords}},
        {" \r\n\t\r\n//! QORV Version 3.0\r\nwait()\n", {below + "3" + belowWords}},
        {"\n\n//! encoding = \"utf-8\"\n//! QORV Version 3.0\nwait()\n",
         {below + "3" + belowWords}},
        {"//!QORV\nwait()\n", {noHeader("//!QORV")}},
        {"//! QORV Version\nwait()\n", {noHeader("//! QORV Version")}},
        {"//! qorv 3.0\nwait()\n", {noHeader("//! qorv 3.0")}},
        {"//! QORV Version 3.1\nwait()\n",
         {version + "1: The header names version 3.1; this player plays scripts of version 3.0, "
                    "and reads this one as 3.0."}},
        {"//! encoding = \"utf-8\"\n//! QORV Version 4.0\nwait()\n",
         {version + "2: The header names version 4.0; this player plays scripts of version 3.0, "
                    "and reads this one as 3.0."}},
        {"//! QORV Version 3.0\nwait()\n", {}},
        {"//! qorv version 3.0, encoding = \"utf-8\"\nwait()\n", {}},
        {"//!QORVVersion3.0\nwait()\n", {}},
        {"//! QORV Version 2.0\nwait()\n", {}},
        {"wait()\n", {}},
        {"\nwait()\n", {}},
        {"// a comment\n//! QORV Version 3.0\nwait()\n", {}},
    };
    for (const auto &c : cases) {
        ParserLogCapture log;
        auto parser = std::make_unique<Parser>();
        parser->SetUseConverter(false); // no converted copy written by a test
        // The analysis has to come before the parse, since the parse reports what the analysis
        // found. Both get the same text so that the line numbers agree.
        parser->AnalyzeScriptHeaderC(c.text);
        parser->OriginalParse(c.text, true);
        std::vector<std::string> warnings;
        for (const std::string &line : log.Lines())
            if (line.rfind("[WARNING]", 0) == 0)
                warnings.push_back(line);
        EXPECT_EQ(c.told, warnings) << c.text;
    }
}

TEST(Messages, VersionIsPrintedWithADotWhateverTheLocale) {
    // A German locale, built into a private folder, prints numbers with a decimal comma.
    qorvtest::TempDir locales;
    // The locale is compiled into the temporary folder, so the test does not need a German locale
    // installed on the machine, only the localedef tool and its source files.
    const qorvtest::ProcessResult made = qorvtest::RunProcess(
        "localedef", {"-i", "de_DE", "-f", "UTF-8", locales.file("de_DE.UTF-8")});
    ASSERT_TRUE(made.exitCode == 0 || made.exitCode == 1) << made.err; // 1: warnings only
    const char *oldPath = std::getenv("LOCPATH");
    // The value is copied because the text getenv points to may change once setenv is called.
    // Later `oldPath` is only tested for null, to tell an unset variable from an empty one.
    const std::string saved = oldPath ? oldPath : "";
    // LOCPATH makes the C library look for locales in the private folder, so it must be set before
    // setlocale is called.
    setenv("LOCPATH", locales.path().c_str(), 1);
    ASSERT_NE(nullptr, std::setlocale(LC_ALL, "de_DE.UTF-8"));
    char printed[16];
    // Without this check the test would also pass where the locale kept the dot, and would then
    // prove nothing about the parser.
    std::snprintf(printed, sizeof printed, "%.1f", 3.5);
    EXPECT_STREQ("3,5", printed); // the locale is really in force

    ParserLogCapture log;
    auto parser = std::make_unique<Parser>();
    const char *text = "//! QORV Version 3.5\nwait()\n";
    parser->AnalyzeScriptHeaderC(text);
    parser->OriginalParse(text, true);
    // SetScriptHeaderW replaces the header in the string it is given. The new line is printed from
    // the parsed version, so a comma from the locale could show up there, too.
    WSTRING script = L"//!QORVVersion2.5\nwait()\n";
    parser->SetScriptHeaderW(script, E_TYPE_ENCODE_UTF8);

    // The locale and the variable belong to the whole process, so they are put back before the
    // comparisons and before other tests run.
    std::setlocale(LC_ALL, "C");
    if (oldPath)
        setenv("LOCPATH", saved.c_str(), 1);
    else
        unsetenv("LOCPATH");
    // This header names no encoding, so there is no line about one. Both lines that print the
    // version must show 3.5 with a dot.
    EXPECT_EQ(std::vector<std::string>(
                  {"[INFO   ] Parser: QORV Version 3.5",
                   "[WARNING] Parser: Script line 1: The header names version 3.5; this player "
                   "plays scripts of version 3.0, and reads this one as 3.0."}),
              log.Lines());
    EXPECT_EQ(L"//! QORV Version 2.5, encoding = \"UTF-8\"\nwait()\n", script);
}

// The header's and playfromhere()'s lines in the Japanese log, read back from its Shift-JIS.
TEST(Messages, HeaderAndPlayFromHereLinesInJapanese) {
    // The language is fixed when the capture is made, before the parser exists, so all messages of
    // the test are written in Japanese.
    ParserLogCapture log(E_LANGUAGE_JAPANESE);
    auto parser = std::make_unique<Parser>();
    parser->SetUseConverter(false);
    const char *text = "//! QORV Version 3.1\nplayfromhere()\nwait()\nplayfromhere()\n";
    parser->AnalyzeScriptHeaderC(text);
    parser->OriginalParse(text, true);
    std::vector<std::string> warnings;
    for (const std::string &line : log.Lines()) {
        if (line.rfind("[WARNING]", 0) != 0)
            continue;
        // The log holds Shift-JIS bytes while the expected strings in this source are UTF-8. There
        // is no direct step between the two here, so each line goes through wide text.
        std::wstring wide;
        ConvertMultiByteToWide(line, wide, CODE_KIND_SJIS);
        std::string utf8;
        ConvertWideToMultiByte(wide, utf8, CODE_KIND_UTF8);
        warnings.push_back(utf8);
    }
    EXPECT_EQ(
        std::vector<std::string>(
            {"[WARNING] Parser: スクリプト 1 行目: ヘッダーのバージョンは 3.1 です。このプレー"
             "ヤーはバージョン 3.0 のスクリプトを再生するため、3.0 として読みます。",
             "[WARNING] Parser: スクリプト 4 行目: playfromhere() はすでに前の行にあります。再"
             "生は最初の playfromhere() から見せるため、この行は何も変えません。"}),
        warnings);
}

TEST(Messages, JapaneseLinesAreShiftJis) {
    ParserLogCapture log(E_LANGUAGE_JAPANESE);
    auto parser = std::make_unique<Parser>();
    // An unknown object is refused before the command and the parameters matter, so the name robot
    // alone is enough to bring out the message.
    parser->OriginalParse("robot:talk()\n", false);
    // "Parser: スクリプト 1 行目: 該当イベントがない: robot" in code page 932.
    const std::string expected = "[ERROR  ] Parser: \x83\x58\x83\x4e\x83\x8a\x83\x76\x83\x67 1 "
                                 "\x8d\x73\x96\xda: \x8a\x59\x93\x96\x83\x43\x83\x78\x83\x93\x83"
                                 "\x67\x82\xaa\x82\xc8\x82\xa2: robot";
    const std::vector<std::string> lines = log.Lines();
    // A dropped statement writes its message, the skip notice and the script line, which makes
    // three. The test must stop if the count is wrong, because lines[0] is read next.
    ASSERT_EQ(3u, lines.size());
    // The bytes are compared without conversion, so this test pins the encoding of the log itself,
    // while the test above compares only the decoded words.
    EXPECT_EQ(expected, lines[0]);
}
