/*
 * Pins down what the string helpers return for ordinary, empty, null and awkward input, on narrow
 * text and mostly on wide text too. Most tests walk a table of rows and name the row in a trace,
 * so a failure shows which text caused it. Narrow cases use Shift-JIS bytes where a second byte
 * looks like an ASCII character, because a plain byte scan would go wrong there. The tests share
 * no data, but the case and decimal tests switch the process locale and put the saved one back at
 * the end.
 */
#include "foundation/StringHelpers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

using namespace qorv;

namespace {

// The scan goes on after the inserted text, so "aaa" with "a" to "aa" gives six letters instead of
// growing without end. An empty replacement deletes the match, while a null replacement, or an
// empty or null search text, leaves the text as it was.
TEST(StringHelpersReplace, ScansOnAfterEachReplacement) {
    const struct {
        const char *text, *search, *replacement, *expected;
    } cases[] = {
        {"aaa", "a", "aa", "aaaaaa"},     {"a.b.c", ".", "::", "a::b::c"},
        {"abcabc", "abc", "", ""},        {"hello", "x", "y", "hello"},
        {"hello", "", "y", "hello"},      {"hello", nullptr, "y", "hello"},
        {"hello", "l", nullptr, "hello"}, {"", "a", "b", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        CSTRING text = c.text;
        // The helper edits its argument in place and also gives back the result, so both are
        // compared.
        EXPECT_EQ(ReplaceAllA(text, c.search, c.replacement), c.expected);
        EXPECT_EQ(text, c.expected);
    }
    WSTRING wide = L"aaa";
    EXPECT_EQ(ReplaceAllW(wide, L"a", L"aa"), L"aaaaaa");
    EXPECT_EQ(wide, L"aaaaaa");
    wide = L"C:\\x\\y";
    ReplaceAllW(wide, L"\\", L"/");
    EXPECT_EQ(wide, L"C:/x/y");
}

// A null on either side gives false, even a null text with an empty affix. An empty affix on a
// real text gives true at both ends.
TEST(StringHelpersAffix, StartsAndEnds) {
    const struct {
        const char *text, *affix;
        bool starts, ends;
    } cases[] = {
        {"qorv.txt", "qorv", true, false},
        {"qorv.txt", ".txt", false, true},
        {"abcab", "ab", true, true},
        {"xab", "ab", false, true},  // prefix only later in the text
        {"ab", "abc", false, false}, // longer than the text
        {"abc", "", true, true},     // an empty suffix gives true
        {"", "", true, true},
        {"Abc", "abc", false, false}, // with case
        {nullptr, "a", false, false},
        {"abc", nullptr, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(StartsWithA(c.text, c.affix), c.starts);
        EXPECT_EQ(EndsWithA(c.text, c.affix), c.ends);
    }
    EXPECT_TRUE(StartsWithW(L"//! QORV", L"//!"));
    EXPECT_TRUE(EndsWithW(L"script.qorv3", L".qorv3"));
    // The text is shorter than the suffix, so the lengths must be compared before counting back
    // from the end.
    EXPECT_FALSE(EndsWithW(L"v3", L".qorv3"));
    EXPECT_TRUE(EndsWithW(L"x", L""));
    EXPECT_FALSE(StartsWithW(nullptr, L""));
}

// Narrow text turns each byte from 0x80 up into a percent sign and two uppercase hex digits, wide
// text each 16-bit unit into four. 0x7F is still ASCII and stays.
TEST(StringHelpersEscape, NonAscii) {
    EXPECT_EQ(EscapeNonAsciiA("\x82\xA0"), "%82%A0");
    EXPECT_EQ(EscapeNonAsciiA("a b\x7F\x80/\xFF"), "a b\x7F%80/%FF");
    EXPECT_EQ(EscapeNonAsciiA(""), "");
    EXPECT_EQ(EscapeNonAsciiA(nullptr), "");
    EXPECT_EQ(EscapeNonAsciiW(L"\u3042"), L"%3042");
    EXPECT_EQ(EscapeNonAsciiW(L"x\u00A5y\u007F"), L"x%00A5y\u007F");
    // A character above U+FFFF is written as its surrogate pair: 0x1F600 - 0x10000 is 0xF600,
    // whose upper ten bits give D83D and lower ten bits DE00.
    EXPECT_EQ(EscapeNonAsciiW(L"\U0001F600"), L"%D83D%DE00");
    EXPECT_EQ(EscapeNonAsciiW(nullptr), L"");
}

// The result runs from the start marker to the last end marker and includes both, so the first row
// keeps the inner "</s>". A null start or an empty end marker returns the whole text; a marker
// that is given but not found returns nothing.
TEST(StringHelpersMarkers, ExtractBetween) {
    const struct {
        const wchar_t *text, *start, *end, *expected;
    } cases[] = {
        {L"x<s>a</s>b</s>y", L"<s>", L"</s>", L"<s>a</s>b</s>"},
        {L"<s>a</s>", L"<s>", L"", L"<s>a</s>"},
        {L"<s>a</s>", nullptr, L"</s>", L"<s>a</s>"},
        {L"<s>a", L"<s>", L"</s>", L""},
        {L"a</s>", L"<s>", L"</s>", L""},
        {L"</s><s>", L"<s>", L"</s>", L""}, // end marker before the start marker
        {L"<s></s>", L"<s>", L"</s>", L"<s></s>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ExtractBetweenMarkersW(c.text, c.start, c.end), c.expected);
    }
    EXPECT_EQ(ExtractBetweenMarkersW(nullptr, L"a", L"b"), L"");
}

// The first character must belong to the set, and the last later character of the set closes. So
// "'a' b 'c'" loses only its outer quotes. A text that is not enclosed gives an empty result, but
// an empty or null set gives the text back unchanged.
TEST(StringHelpersStrip, EnclosingChars) {
    const struct {
        const char *text, *set, *expected;
    } cases[] = {
        {"\"name\"", "\"", "name"},
        {"'a' b 'c'", "'", "a' b 'c"},
        {"\"a'", "\"'", "a"}, // any character of the set closes
        {"name\"", "\"", ""}, // does not begin with one
        {"\"", "\"", ""},     // no later one
        {"name", "", "name"},
        {"name", nullptr, "name"},
        {"", "\"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StripEnclosingCharsA(c.text, c.set), c.expected);
    }
    EXPECT_EQ(StripEnclosingCharsA(nullptr, "\""), "");
    // The second byte of ソ (83 5C) is no backslash.
    EXPECT_EQ(StripEnclosingCharsA("\\a\x83\x5C", "\\"), "");
    // The real backslash after the two-byte character closes, and the 0x5C inside that character
    // stays in the result.
    EXPECT_EQ(StripEnclosingCharsA("\\a\x83\x5C\\", "\\"), "a\x83\x5C");
    // Opening and closing brackets differ, so the set has to list both.
    EXPECT_EQ(StripEnclosingCharsW(L"\u300C台詞\u300D", L"\u300C\u300D"), L"台詞");
    EXPECT_EQ(StripEnclosingCharsW(L"x", nullptr), L"x");
}

// The keys must follow each other in order with nothing but blanks between them, and the result
// points just behind the last key. In the first row "version" covers offsets 9 to 15, so the
// result is 16, the blank before "3.0", which is not skipped. A null later key is left out, but a
// null first key finds nothing.
TEST(StringHelpersKeys, FindValueAfterKey) {
    const struct {
        const char *text, *k1, *k2, *k3;
        long offset; // -1: null
    } cases[] = {
        {"//! qorv version 3.0", "//!", "qorv", "version", 16},
        {"//!QORV", "//!", "QORV", nullptr, 7},
        {"//!\tqorv  version3.0", "//!", "qorv", "version", 17},
        {"//! qorv x version 3.0", "//!", "qorv", "version", -1}, // not next to each other
        {"version //! qorv", "//!", "qorv", "version", -1},       // out of order
        {"abc", nullptr, "b", nullptr, -1},
        {"encoding=utf-8", "encoding", "=", nullptr, 9},
        {"no key here", "//!", nullptr, nullptr, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // EXPECT_EQ compares two char pointers by address, so the check also proves that the
        // result points into the caller's text and is no copy.
        const char *result = FindValueAfterKeyA(c.text, c.k1, c.k2, c.k3);
        if (c.offset < 0)
            EXPECT_EQ(result, nullptr);
        else
            EXPECT_EQ(result, c.text + c.offset);
    }
    const wchar_t *text = L"//! QORV Version 3.0, utf-8";
    EXPECT_EQ(FindValueAfterKeyW(text, L"//!", L"QORV", L"Version"), text + 16);
    EXPECT_EQ(FindValueAfterKeyW(nullptr, L"a", nullptr, nullptr), nullptr);
}

// A line ends at "\r\n", "\r" or "\n", and "\r\n" counts as one end. The single-line form drops
// the line end, the counted form keeps it, and asking for more lines than there are gives what is
// there.
TEST(StringHelpersLines, FirstLinesAndSkip) {
    EXPECT_EQ(GetFirstLineA("one\r\ntwo"), "one");
    EXPECT_EQ(GetFirstLineA("one\ntwo"), "one");
    EXPECT_EQ(GetFirstLineA("only"), "only");
    EXPECT_EQ(GetFirstLineA(nullptr), "");
    EXPECT_EQ(GetFirstLineW(L"a\rb"), L"a");

    const struct {
        const char *text;
        std::size_t n;
        const char *expected;
    } cases[] = {
        {"a\r\nb\r\nc", 2, "a\r\nb\r\n"},
        {"a\r\nb\r\nc", 1, "a\r\n"},
        {"a\nb\rc\r\nd", 3, "a\nb\rc\r\n"},
        {"a\r\n", 5, "a\r\n"},
        {"a\nb", 0, ""},
        {"a\n\nb", 2, "a\n\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GetFirstLinesA(c.text, c.n), c.expected);
    }
    EXPECT_EQ(GetFirstLinesA(nullptr, 1), "");
    EXPECT_EQ(GetFirstLinesW(L"x\r\ny\r\n", 2), L"x\r\ny\r\n");

    // Skipping the first line also skips the empty lines behind it: "one" takes 3 characters, the
    // two "\r\n" take 4 and the "\n" takes 1, so "two" starts at 8. If nothing follows the line
    // end, the result is null.
    const char *text = "one\r\n\r\n\ntwo";
    EXPECT_EQ(SkipFirstLineA(text), text + 8);
    EXPECT_EQ(SkipFirstLineA("one line\r\n"), nullptr);
    EXPECT_EQ(SkipFirstLineA("no end"), nullptr);
    EXPECT_EQ(SkipFirstLineA(nullptr), nullptr);
    const wchar_t *wide = L"a\nb";
    EXPECT_EQ(SkipFirstLineW(wide), wide + 2);
}

TEST(StringHelpersTrim, BlanksAndShiftJis) {
    EXPECT_EQ(TrimA(" \t a b \r\n"), "a b");
    EXPECT_EQ(TrimA("   "), "");
    EXPECT_EQ(TrimA(nullptr), "");
    // A byte of 128 or more ends the trim (0xA0 is no blank here).
    EXPECT_EQ(TrimA("\xA0 x \xA0"), "\xA0 x \xA0");
    EXPECT_EQ(TrimA(" \x81\x40 "), "\x81\x40"); // Shift-JIS ideographic space stays
    // The wide trim takes the ideographic space off both ends, unlike the narrow one above, and
    // leaves the tab inside alone.
    EXPECT_EQ(TrimW(L"\u3000 a\tb\u3000\n"), L"a\tb");
    EXPECT_EQ(TrimW(L"\u00A0x\u00A0"), L"\u00A0x\u00A0"); // not in the fixed set
    EXPECT_EQ(TrimW(nullptr), L"");
}

TEST(StringHelpersCase, AsciiOnlyWhateverTheLocale) {
    // The name is copied into a string because a later setlocale call may overwrite the buffer it
    // returns.
    std::string saved = std::setlocale(LC_ALL, nullptr);
    // In this locale the C library's wide case functions can map letters such as U+00E4, so the
    // checks below show that the helpers change A to Z only.
    std::setlocale(LC_ALL, "C.UTF-8");
    EXPECT_EQ(ToUpperW(L"abc\u00E4z"), L"ABC\u00E4Z");
    EXPECT_EQ(ToLowerW(L"ABC\u00C4\uFF21Z"), L"abc\u00C4\uFF21z");
    EXPECT_EQ(ToLowerA("ABC.PNG"), "abc.png");
    // ア is 83 41: its second byte is no letter.
    EXPECT_EQ(ToLowerA("\x83\x41X"), "\x83\x41x");
    EXPECT_EQ(ToLowerA(nullptr), "");
    EXPECT_TRUE(EqualsIgnoreCaseA("Data.ZIP", "data.zip"));
    EXPECT_FALSE(EqualsIgnoreCaseA("\x83\x41", "\x83\x61")); // ア and ャ differ
    EXPECT_FALSE(EqualsIgnoreCaseA("a", nullptr));
    EXPECT_TRUE(EqualsIgnoreCaseW(L"TeXt", L"tExT"));
    EXPECT_FALSE(EqualsIgnoreCaseW(L"\u00C4", L"\u00E4"));
    std::setlocale(LC_ALL, saved.c_str());
}

// The two parsers accept different texts, hence two expected values per row. The wide one needs a
// digit before the point, skips no leading blanks and stops at an exponent, so "1e3" is 1000
// narrow but 1 wide.
TEST(StringHelpersNumbers, Decimal) {
    const struct {
        const char *narrow;
        const wchar_t *wide;
        double a, w;
    } cases[] = {
        {".5", L".5", 0.5, 0.0},           {"5.", L"5.", 5.0, 5.0},
        {"-1.25", L"-1.25", -1.25, -1.25}, {"+2", L"+2", 2.0, 2.0},
        {"  3", L"  3", 3.0, 0.0},         {"1e3", L"1e3", 1000.0, 1.0},
        {"12abc", L"12abc", 12.0, 12.0},   {"1.2.3", L"1.2.3", 1.2, 1.2},
        {"abc", L"abc", 0.0, 0.0},         {"", L"", 0.0, 0.0},
        {"0.1", L"0.1", 0.1, 0.1},
    };
    std::string saved = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C.UTF-8");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.narrow);
        EXPECT_DOUBLE_EQ(ParseDecimalA(c.narrow), c.a);
        EXPECT_DOUBLE_EQ(ParseDecimalW(c.wide), c.w);
    }
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(ParseDecimalA(nullptr), 0.0);
    EXPECT_EQ(ParseDecimalW(nullptr), 0.0);
}

// Digits after the point count as sixteenths, then 256ths: "a.08" is 10 + 0/16 + 8/256 = 10.03125.
// A text must begin with a hex digit, so a sign or a leading point gives 0, and reading stops at
// the first other character.
TEST(StringHelpersNumbers, Hexadecimal) {
    const struct {
        const char *text;
        double expected;
    } cases[] = {
        {"ffffff", 16777215.0},
        {"1.8", 1.5},
        {"FF", 255.0},
        {"a.08", 10.03125},
        {"-1", 0.0},
        {".8", 0.0},
        {"2.", 2.0},
        {"1g", 1.0},
        {"", 0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(ParseHexadecimalA(c.text), c.expected);
        // The rows are plain ASCII, so widening them byte by byte gives the same text.
        std::wstring wide(c.text, c.text + std::strlen(c.text));
        EXPECT_DOUBLE_EQ(ParseHexadecimalW(wide.c_str()), c.expected);
    }
    EXPECT_EQ(ParseHexadecimalA(nullptr), 0.0);
}

// A code is exactly six hex digits in either case, with no prefix. Names must match in lower case
// and in this spelling.
TEST(StringHelpersColors, CodesAndNames) {
    EXPECT_TRUE(IsColorCode("00ffAA"));
    EXPECT_FALSE(IsColorCode("00ffA"));
    EXPECT_FALSE(IsColorCode("00ffAA0"));
    EXPECT_FALSE(IsColorCode("00ffAg"));
    EXPECT_FALSE(IsColorCode(nullptr));
    for (const char *name :
         {"black", "white", "gray", "red", "green", "blue", "yellow", "cyan", "magenta"})
        EXPECT_TRUE(IsColorName(name)) << name;
    EXPECT_FALSE(IsColorName("Red"));
    EXPECT_FALSE(IsColorName("grey"));
    EXPECT_FALSE(IsColorName(nullptr));
}

TEST(StringHelpersYen, BecomesBackslash) {
    WSTRING wide = L"data\u00A5tex\u00A5a.png";
    ReplaceYenWithBackslashW(wide);
    EXPECT_EQ(wide, L"data\\tex\\a.png");
    // In UTF-8 the yen sign is the pair C2 A5, which shrinks to one backslash. The lone C2 at the
    // end has no partner and must stay, without a look past the end of the text.
    CSTRING narrow = "data\xC2\xA5tex\xC2\xA5\xC2";
    ReplaceYenWithBackslashA(narrow);
    EXPECT_EQ(narrow, "data\\tex\\\xC2");
}

// Empty pieces are dropped, so delimiters alone give an empty list. The delimiter is matched as a
// whole: "::" does not split at the single colon in "b:c".
TEST(StringHelpersSplit, WordsAndDelimiters) {
    EXPECT_EQ(SplitWords("  one\ttwo \r\n three "), (VECTOR<CSTRING>{"one", "two", "three"}));
    EXPECT_TRUE(SplitWords("   ").empty());
    EXPECT_TRUE(SplitWords(nullptr).empty());
    EXPECT_EQ(SplitByDelimiter("a,,b,c,", ","), (VECTOR<CSTRING>{"a", "b", "c"}));
    EXPECT_EQ(SplitByDelimiter("a::b:c", "::"), (VECTOR<CSTRING>{"a", "b:c"}));
    EXPECT_EQ(SplitByDelimiter("abc", ","), (VECTOR<CSTRING>{"abc"}));
    EXPECT_TRUE(SplitByDelimiter(",,", ",").empty());
    EXPECT_TRUE(SplitByDelimiter(nullptr, ",").empty());
}

TEST(StringHelpersBuffer, LinesOfBuffer) {
    const std::string text = "first\r\nsecond\rthird\n\nfifth";
    // The buffer holds no terminating null, so the functions must go by its size.
    const VECTOR<CHAR8> buffer(text.begin(), text.end());
    // Lines count from 0. An empty line (3) and a line past the end (5) both give false. Size 4
    // leaves room for "sec" and the terminator, and size 1 has no room for text.
    const struct {
        std::size_t line, size;
        bool result;
        const char *expected;
    } cases[] = {
        {0, 64, true, "first"}, {1, 64, true, "second"}, {2, 64, true, "third"}, {3, 64, false, ""},
        {4, 64, true, "fifth"}, {5, 64, false, ""},      {1, 4, true, "sec"},    {0, 1, false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        char output[64];
        // The filler makes a missing terminator show up, including in the last byte of the given
        // size, which must be zero even after a short line.
        std::memset(output, 'z', sizeof output);
        EXPECT_EQ(GetLineOfBuffer(buffer, c.line, output, c.size), c.result);
        EXPECT_STREQ(output, c.expected);
        EXPECT_EQ(output[c.size - 1], '\0');
    }
    char output[4];
    EXPECT_FALSE(GetLineOfBuffer(buffer, 0, nullptr, 4));
    EXPECT_FALSE(GetLineOfBuffer(buffer, 0, output, 0));

    // A line end closes a line but does not open another, so "a\r\n" is one line, while "\r\r\n\n"
    // is three: "\r", "\r\n" and "\n".
    const struct {
        const char *text;
        std::size_t lines;
    } counts[] = {
        {"", 0},      {"a", 1},        {"a\r\n", 1},   {"a\r\nb", 2},
        {"a\n\n", 2}, {"\r\r\n\n", 3}, {"a\rb\rc", 3},
    };
    for (const auto &c : counts) {
        SCOPED_TRACE(c.text);
        std::string t = c.text;
        EXPECT_EQ(CountLinesOfBuffer(VECTOR<CHAR8>(t.begin(), t.end())), c.lines);
    }
}

} // namespace
