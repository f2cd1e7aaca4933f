// FIL line reading and the shared text functions, with the shipped keyword.ini.
#include <gtest/gtest.h>

#include "PloverTestSupport.h"
#include "entry/ConversionState.h"
#include "entry/FilText.h"

namespace {

using namespace plover;
using plovertest::Utf8;

// The largest size_t value, so a plain minimum would already pass over it, while a plain maximum
// would wrongly return it; the lastPosition cases below cover that.
const std::size_t npos = std::wstring::npos;

// GoogleTest builds a new fixture for each TEST_F, so a test may overwrite keywords in its own
// state without changing what the next test sees.
class FilText : public ::testing::Test {
protected:
    // Sets up one user tag that can be written two ways: the first map leads from the Japanese
    // name to the tag name, the second holds the text under the tag name. The cases below expect
    // both spellings to classify as a tag.
    void SetUp() override {
        state.keywords = plovertest::ShippedKeywords();
        state.userTagNames[L"\x7D39\x4ECB"] = L"intro"; // 紹介
        state.userTagTable[L"intro"] = L"intro $1\n";
    }
    // Reads through state rather than a copy, so a keyword changed with state.keywords.Set counts
    // in the calls that follow.
    const KeywordTable &keywords() const { return state.keywords; }
    ConversionState state;
};

// A speaker line is one letter, optional blanks and a colon; a tag line is a listed word, optional
// blanks and a colon. Without the colon even a known word gives "other", as in "title Morning",
// and a longer word such as "titles" does not count as its beginning. A line of blanks gives an
// empty kind.
TEST_F(FilText, ClassifyLine) {
    // A literal is split after \x3000 where a character such as A follows, because the hex escape
    // would otherwise take that character in as another digit.
    const struct {
        std::wstring line;
        std::wstring kind;
        // What classifyLine leaves in its argument, which it trims in place.
        std::wstring trimmed;
    } cases[] = {
        {L"", L"", L""},
        {L"  ", L"", L""},
        {L"\x3000\t ", L"", L""},
        {L"  B: hi  ", L"character", L"B: hi"},
        {L"\x3000"
         L"A: x\x3000",
         L"character", L"A: x"},
        {L"A: hello", L"character", L"A: hello"},
        {L"a : hello", L"character", L"a : hello"},
        {L"\xFF42\xFF1A\x3053\x3093", L"character", L"\xFF42\xFF1A\x3053\x3093"}, // ｂ：こん
        {L"\xFF22 : x", L"character", L"\xFF22 : x"},                             // Ｂ : x
        {L"A:", L"character", L"A:"},
        {L"s: x", L"character", L"s: x"},
        {L"A", L"other", L"A"},
        {L"A hello", L"other", L"A hello"},
        {L"AB: hello", L"other", L"AB: hello"},
        {L"1: x", L"other", L"1: x"},
        {L": x", L"other", L": x"},
        {L"hello", L"other", L"hello"},
        {L"title: Morning", L"tag", L"title: Morning"},
        {L"title : Morning", L"tag", L"title : Morning"},
        {L"title Morning", L"other", L"title Morning"},
        {L"titles: x", L"other", L"titles: x"},
        {L"Title: x", L"other", L"Title: x"},
        {L"subtitle: x", L"tag", L"subtitle: x"},
        {L"super star", L"other", L"super star"},
        {L"super: star", L"tag", L"super: star"},
        {L"rightsuper: x", L"tag", L"rightsuper: x"},
        {L"leftimage\x3000\xFF1Ax", L"tag", L"leftimage\x3000\xFF1Ax"},
        {L"BGM: song", L"tag", L"BGM: song"},
        {L"bgm: song", L"tag", L"bgm: song"},
        {L"Bgm: song", L"other", L"Bgm: song"},
        {L"qorv: camera: switch(name=C1)", L"tag", L"qorv: camera: switch(name=C1)"},
        {L"QORV: x", L"tag", L"QORV: x"},
        {L"\x30BF\x30A4\x30C8\x30EB\xFF1A\x671D", L"tag", L"\x30BF\x30A4\x30C8\x30EB\xFF1A\x671D"},
        {L"\x52B9\x679C\x97F3: x", L"tag", L"\x52B9\x679C\x97F3: x"}, // 効果音 (sound)
        {L"intro: x", L"tag", L"intro: x"},
        {L"intro x", L"other", L"intro x"},
        {L"\x7D39\x4ECB\xFF1Ax", L"tag", L"\x7D39\x4ECB\xFF1Ax"},
        {L"\x7D39\x4ECB x", L"other", L"\x7D39\x4ECB x"},
        {L"a\r", L"other", L"a\r"},
    };
    for (const auto &c : cases) {
        // A copy, since classifyLine changes its argument and the case is still needed for the
        // messages.
        std::wstring line = c.line;
        EXPECT_EQ(classifyLine(state, line), c.kind) << Utf8(c.line);
        EXPECT_EQ(line, c.trimmed) << Utf8(c.line);
        // The line is now trimmed; classifying it a second time must not change the answer.
        EXPECT_EQ(classifyLine(state, line), c.kind) << "again: " << Utf8(c.line);
    }
}

TEST_F(FilText, LetterInsideAKeywordRangeThatIsNoLetterForm) {
    state.keywords.Set(KeywordId::B2, L"\x3042"); // the B form is now another character
    std::wstring line = L"\xFF22: x";             // Ｂ still lies between Ａ and Ｚ
    // The two functions disagree here: the range test alone makes this a speaker line, while the
    // name lookup finds no matching form and returns an empty name. Code that relies on
    // "character" must therefore cope with an empty name.
    EXPECT_EQ(classifyLine(state, line), L"character");
    EXPECT_EQ(toCharacterName(keywords(), L"\xFF22"), L"");
    // The new form lies outside both ranges, so it fails the letter test before any compare.
    EXPECT_EQ(toCharacterName(keywords(), L"\x3042"), L"");
}

// A plain string search finds an empty word at every position, so a keyword left empty has to be
// treated as absent in each lookup.
TEST_F(FilText, EmptyKeywordsNeverMatch) {
    state.keywords.Set(KeywordId::title, L"");
    state.keywords.Set(KeywordId::colon, L"");
    state.keywords.Set(KeywordId::A2, L"");
    state.keywords.Set(KeywordId::space, L"");
    std::wstring line = L"x: y"; // an empty title would otherwise begin every line
    EXPECT_EQ(classifyLine(state, line), L"character");
    EXPECT_EQ(tagWordLength(keywords(), L"anything", E_TAG_TITLE), 0u);
    // With the keyword colon empty, the ASCII colon is still accepted, which is also why "x: y"
    // above remains a speaker line.
    EXPECT_FALSE(beginsWithColon(keywords(), L"x"));
    EXPECT_TRUE(beginsWithColon(keywords(), L":x"));
    EXPECT_FALSE(isLetter(keywords(), L'\xFF25')); // the upper keyword range is gone
    EXPECT_TRUE(isLetter(keywords(), L'\xFF45'));  // the lower one is still there
    // The wide blank is trimmed only through the space keyword, so it stays once that keyword is
    // empty.
    EXPECT_EQ(trimBlanks(keywords(), L"\x3000x"), L"\x3000x");
    EXPECT_FALSE(HasWordAt(L"abc", L""));
    EXPECT_EQ(FindWord(L"abc", L""), npos);
    EXPECT_TRUE(HasWordAt(L"abc", L"bc", 1));
    // An offset beyond the end of the text must give false; std::wstring::compare would throw for
    // such a position.
    EXPECT_FALSE(HasWordAt(L"abc", L"bc", 9));
}

// Blanks, tabs and wide blanks go from both ends, and those between words stay. A carriage return
// or line feed is not a blank here and stops the trimming, so "\r a" keeps even the blank behind
// it.
TEST_F(FilText, TrimBlanks) {
    const struct {
        std::wstring in;
        std::wstring out;
    } cases[] = {
        {L"\t a b \t", L"a b"},
        {L"   ", L""},
        {L"", L""},
        {L"a\r", L"a\r"},
        {L"\r a", L"\r a"},
        {L"\x3000x\x3000", L"x"},
        {L" a\x3000 b ", L"a\x3000 b"},
        {L"\n a", L"\n a"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(trimBlanks(keywords(), c.in), c.out) << Utf8(c.in);
    }
}

// Lines are trimmed only when the text holds a line feed: "a \n  b" becomes "a\nb\n", but " y "
// keeps its blanks and just gains the final line feed. Empty lines are kept, and empty text stays
// empty instead of becoming one empty line.
TEST_F(FilText, SplitLines) {
    const struct {
        std::wstring in;
        std::wstring out;
    } cases[] = {
        {L"", L""},
        {L"a \n  b", L"a\nb\n"},
        {L"x\n\n  y  \n", L"x\n\ny\n"},
        {L" y ", L" y \n"},
        {L"a\n", L"a\n"},
        {L"\x3000"
         L"a\x3000\n\x3000"
         L"b",
         L"a\nb\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(splitLines(keywords(), c.in), c.out) << Utf8(c.in);
    }
}

// Small, capital and full-width forms all lead to the ASCII capital. An empty result means that
// the text is not exactly one letter.
TEST_F(FilText, ToCharacterName) {
    const struct {
        std::wstring in;
        std::wstring out;
    } cases[] = {
        {L"b", L"B"}, {L"B", L"B"},      {L"\xFF42", L"B"}, {L"\xFF22", L"B"},
        {L"a", L"A"}, {L"\xFF3A", L"Z"}, {L"\xFF5A", L"Z"}, {L"AB", L""},
        {L"", L""},   {L"1", L""},       {L"$", L""},       {L"\x3042", L""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(toCharacterName(keywords(), c.in), c.out) << Utf8(c.in);
    }
}

TEST_F(FilText, SmallFunctions) {
    std::wstring quoted = L"say \"hi\"";
    escapeQuotes(quoted);
    EXPECT_EQ(quoted, L"say 'hi'");

    // The search goes on behind the inserted text, so replacing $1 by $1$1 ends, and "aaa" with aa
    // to a gives "aa", not "a". There is no word boundary: $1 is also replaced inside $10. An
    // empty search text changes nothing.
    const struct {
        std::wstring text;
        std::wstring from;
        std::wstring to;
        std::wstring out;
    } replacements[] = {
        {L"$1 and $1", L"$1", L"A", L"A and A"},
        {L"$1 and $1", L"$1", L"$1$1", L"$1$1 and $1$1"},
        {L"$10", L"$1", L"2", L"20"},
        {L"aaa", L"aa", L"a", L"aa"},
        {L"abc", L"", L"x", L"abc"},
    };
    for (const auto &c : replacements) {
        std::wstring text = c.text;
        replaceAll(text, c.from, c.to);
        EXPECT_EQ(text, c.out) << Utf8(c.text) << " " << Utf8(c.from);
    }

    // npos stands for "not found" and loses against any real position in both functions; it comes
    // back only when both arguments are npos.
    EXPECT_EQ(firstPosition(3, npos), 3u);
    EXPECT_EQ(firstPosition(npos, 3), 3u);
    EXPECT_EQ(firstPosition(npos, npos), npos);
    EXPECT_EQ(firstPosition(5, 2), 2u);
    EXPECT_EQ(firstPosition(4, 4), 4u);
    EXPECT_EQ(lastPosition(3, 7), 7u);
    EXPECT_EQ(lastPosition(npos, 7), 7u);
    EXPECT_EQ(lastPosition(4, npos), 4u);
    EXPECT_EQ(lastPosition(npos, npos), npos);

    // Empty text does not count as ASCII, so a caller cannot read false as proof of a wide
    // character.
    EXPECT_FALSE(isAsciiText(L""));
    EXPECT_TRUE(isAsciiText(L"Hello, world."));
    EXPECT_TRUE(isAsciiText(L"\x7F"));
    EXPECT_FALSE(isAsciiText(L"Hello \x3042"));
    EXPECT_FALSE(isAsciiText(L"\x80"));
}

// The result is the length of the matched form in characters, or 0 for no match, so it differs
// between the forms of one tag.
TEST_F(FilText, TagWordLengthTakesTheFirstFormInListOrder) {
    EXPECT_EQ(tagWordLength(keywords(), L"BGM: x", E_TAG_BGM), 3u);
    EXPECT_EQ(tagWordLength(keywords(), L"\x97F3\x697D: x", E_TAG_BGM), 2u);       // 音楽
    EXPECT_EQ(tagWordLength(keywords(), L"\x52B9\x679C\x97F3: x", E_TAG_BGM), 3u); // 効果音
    EXPECT_EQ(tagWordLength(keywords(), L"QORV: x", E_TAG_QORV), 4u);
    // Forms are compared exactly: QORV and qorv are listed, the mixed spelling is not.
    EXPECT_EQ(tagWordLength(keywords(), L"Qorv: x", E_TAG_QORV), 0u);
    // The word must stand at the beginning; "title" inside "subtitle" does not count.
    EXPECT_EQ(tagWordLength(keywords(), L"subtitle", E_TAG_TITLE), 0u);
}

} // namespace
