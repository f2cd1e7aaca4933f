// Script header: version line, encoding clause and line, header text, and header writing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ScriptTestSupport.h"
#include "TempDir.h"
#include "foundation/TextEncoding.h"
#include "script/Parser.h"

using namespace qorv;

namespace {

// Feeds header texts to the parser and checks the version, encoding, line count and header text it
// takes from them. One table serves the narrow and the wide analysis, so both widths must agree on
// its rows. Further tests call the version and encoding readers directly, where the first hands
// the second a pointer to the comma, then check the writer that edits a script in place and the
// warning a full file parse logs for an encoding it cannot use. Widening copies char by char,
// which is right only because the table is ASCII.
std::wstring Widen(const std::string &text) {
    return std::wstring(text.begin(), text.end());
}

// One text and what the analysis must report for it. Version 0 and E_TYPE_ENCODE_NONE mean none
// was found. The line count covers recognised header lines, while the header field is the exact
// text kept, line ends included, so the two can disagree: with a blank line between version and
// encoding lines, the count is 2 but the text stops after the blank line.
struct HeaderCase {
    const char *text;
    float version;
    E_TYPE_ENCODE encoding;
    int lines;
    const char *header;
};

// The rows fix these rules: letter case and spacing are free, but no other word may stand between
// QORV and Version. An encoding counts only as utf-8 or shift-jis in closed double quotes;
// otherwise the version line still counts and the encoding stays NONE. A version line without a
// number counts as one header line with version 0. A header has to start the script, so one below
// a statement is ignored.
const std::vector<HeaderCase> &HeaderCases() {
    static const std::vector<HeaderCase> cases = {
        {"//! QORV Version 3.0\ncharacter:talk(name=a)\n", 3.0f, E_TYPE_ENCODE_NONE, 1,
         "//! QORV Version 3.0\n"},
        {"//! qorv version 2.1, encoding= \"utf-8\"\nwait()\n", 2.1f, E_TYPE_ENCODE_UTF8, 1,
         "//! qorv version 2.1, encoding= \"utf-8\"\n"},
        {"//!QORVVersion3.5\nwait()\n", 3.5f, E_TYPE_ENCODE_NONE, 1, "//!QORVVersion3.5\n"},
        {"//! QORV script Version 3.0\nwait()\n", 0.0f, E_TYPE_ENCODE_NONE, 0, ""},
        {"//! encoding = \"shift-jis\"\n//! QORV Version 3.0\nwait()\n", 3.0f, E_TYPE_ENCODE_SJIS,
         2, "//! encoding = \"shift-jis\"\n//! QORV Version 3.0\n"},
        {"//! encoding = \"shift-jis\"\nwait()\n", 0.0f, E_TYPE_ENCODE_SJIS, 1,
         "//! encoding = \"shift-jis\"\n"},
        {"//! QORV Version 3.0, encoding = utf-8\n", 3.0f, E_TYPE_ENCODE_NONE, 1,
         "//! QORV Version 3.0, encoding = utf-8\n"},
        {"//! QORV Version 3.0, encoding = \"euc-jp\"\n", 3.0f, E_TYPE_ENCODE_NONE, 1,
         "//! QORV Version 3.0, encoding = \"euc-jp\"\n"},
        {"//! QORV Version 3.0, encoding = \"utf-8\n", 3.0f, E_TYPE_ENCODE_NONE, 1,
         "//! QORV Version 3.0, encoding = \"utf-8\n"},
        // A bad comma clause: the next line is not tried.
        {"//! QORV Version 3.0, by me\n//! encoding = \"utf-8\"\n", 3.0f, E_TYPE_ENCODE_NONE, 1,
         "//! QORV Version 3.0, by me\n"},
        {"//! QORV Version 3.0\n//! encoding = \"UTF-8\"\nwait()\n", 3.0f, E_TYPE_ENCODE_UTF8, 2,
         "//! QORV Version 3.0\n//! encoding = \"UTF-8\"\n"},
        {"//! QORV Version 3.0 , Encoding = \"Shift-JIS\" \r\nwait()\r\n", 3.0f, E_TYPE_ENCODE_SJIS,
         1, "//! QORV Version 3.0 , Encoding = \"Shift-JIS\" \r\n"},
        // The second header line is the next non-empty line; the header text counts line ends.
        {"//! QORV Version 3.0\r\n\r\n//! encoding=\"utf-8\"\r\nwait()", 3.0f, E_TYPE_ENCODE_UTF8,
         2, "//! QORV Version 3.0\r\n\r\n"},
        {"//! QORV Version 3.0, encoding = \"utf-8\"", 3.0f, E_TYPE_ENCODE_UTF8, 1,
         "//! QORV Version 3.0, encoding = \"utf-8\""},
        {"", 0.0f, E_TYPE_ENCODE_NONE, 0, ""},
        {"wait()\n//! QORV Version 3.0\n", 0.0f, E_TYPE_ENCODE_NONE, 0, ""},
        {"//! QORV Version\nwait()\n", 0.0f, E_TYPE_ENCODE_NONE, 1, "//! QORV Version\n"},
        // An encoding line first: the version line's own comma clause is not read.
        {"//! encoding = \"utf-8\"\n//! QORV Version 2.0, encoding = \"shift-jis\"\n", 2.0f,
         E_TYPE_ENCODE_UTF8, 2,
         "//! encoding = \"utf-8\"\n//! QORV Version 2.0, encoding = "
         "\"shift-jis\"\n"},
        {"// QORV Version 3.0\n", 0.0f, E_TYPE_ENCODE_NONE, 0, ""},
        {"//! QORV Version 3.0\n\n\nwait()\n", 3.0f, E_TYPE_ENCODE_NONE, 1,
         "//! QORV Version 3.0\n"},
        {"//! QORV\tVersion\t 4.25\n", 4.25f, E_TYPE_ENCODE_NONE, 1, "//! QORV\tVersion\t 4.25\n"},
        {"//! QORV Version 3.0\n//! encoding = \"shift_jis\"\n", 3.0f, E_TYPE_ENCODE_NONE, 1,
         "//! QORV Version 3.0\n"},
    };
    return cases;
}

} // namespace

TEST(Header, NarrowTable) {
    // One parser serves all rows, so a value left over from the row before would show up as a
    // failure here.
    auto parser = std::make_unique<Parser>();
    for (const HeaderCase &c : HeaderCases()) {
        // The result tells whether an encoding was found, not whether there is a header: a plain
        // "//! QORV Version 3.0" line returns false and still sets version 3.0.
        EXPECT_EQ(c.encoding != E_TYPE_ENCODE_NONE, parser->AnalyzeScriptHeaderC(c.text)) << c.text;
        EXPECT_FLOAT_EQ(c.version, parser->GetQorvVersion()) << c.text;
        EXPECT_EQ(c.encoding, parser->GetScriptEncoding()) << c.text;
        EXPECT_EQ(c.lines, parser->GetScriptHeaderLines()) << c.text;
        EXPECT_EQ(c.header, parser->GetScriptHeaderC()) << c.text;
    }
}

TEST(Header, WideTable) {
    auto parser = std::make_unique<Parser>();
    for (const HeaderCase &c : HeaderCases()) {
        const std::wstring text = Widen(c.text);
        EXPECT_EQ(c.encoding != E_TYPE_ENCODE_NONE, parser->AnalyzeScriptHeaderW(text.c_str()))
            << c.text;
        EXPECT_FLOAT_EQ(c.version, parser->GetQorvVersion()) << c.text;
        EXPECT_EQ(c.encoding, parser->GetScriptEncoding()) << c.text;
        EXPECT_EQ(c.lines, parser->GetScriptHeaderLines()) << c.text;
        EXPECT_EQ(Widen(c.header), parser->GetScriptHeaderW()) << c.text;
    }
}

TEST(Header, NullTextResetsTheState) {
    auto parser = std::make_unique<Parser>();
    // Fills the version, encoding and header text first, so that the null call has something to
    // clear.
    parser->AnalyzeScriptHeaderC("//! QORV Version 3.0, encoding = \"utf-8\"\n");
    EXPECT_FALSE(parser->AnalyzeScriptHeaderC(nullptr));
    EXPECT_FLOAT_EQ(0.0f, parser->GetQorvVersion());
    EXPECT_EQ(E_TYPE_ENCODE_NONE, parser->GetScriptEncoding());
    EXPECT_EQ("", parser->GetScriptHeaderC());
    EXPECT_FALSE(parser->AnalyzeScriptHeaderW(nullptr));
    EXPECT_EQ(L"", parser->GetScriptHeaderW());
}

TEST(Header, EachWidthKeepsItsOwnHeaderText) {
    auto parser = std::make_unique<Parser>();
    parser->AnalyzeScriptHeaderW(L"//! QORV Version 3.0\nwait()\n");
    // The narrow call comes second with another version, so a shared header text would be
    // overwritten and the wide check below would fail.
    parser->AnalyzeScriptHeaderC("//! QORV Version 2.0\nwait()\n");
    EXPECT_EQ("//! QORV Version 2.0\n", parser->GetScriptHeaderC());
    EXPECT_EQ(L"//! QORV Version 3.0\n", parser->GetScriptHeaderW());
}

TEST(Header, VersionLineReportsItsFirstComma) {
    auto parser = std::make_unique<Parser>();
    char withComma[] = "//! QORV Version 3.0, encoding = \"utf-8\"\nnext, line";
    FLOAT32 version = 0.0f;
    char *comma = nullptr;
    ASSERT_TRUE(parser->GetScriptVersion(withComma, version, &comma));
    EXPECT_FLOAT_EQ(3.0f, version);
    // "//! QORV Version 3.0" is 20 characters long (3 + 1 + 4 + 1 + 7 + 1 + 3), so the comma is at
    // index 20.
    EXPECT_EQ(withComma + 20, comma);
    E_TYPE_ENCODE encoding = E_TYPE_ENCODE_NONE;
    // With true the reader expects a clause that starts at the comma; with false it expects a
    // whole "//!" encoding line.
    EXPECT_TRUE(parser->GetScriptEncoding(comma, encoding, true));
    EXPECT_EQ(E_TYPE_ENCODE_UTF8, encoding);

    char noComma[] = "//! QORV Version 2.5\nnext, line";
    ASSERT_TRUE(parser->GetScriptVersion(noComma, version, &comma));
    EXPECT_FLOAT_EQ(2.5f, version);
    // The comma in "next, line" is past the line end and must not be found. The pointer still held
    // the previous text's comma, so the call has to set it to null.
    EXPECT_EQ(nullptr, comma);

    wchar_t wide[] = L"//! QORV Version 3.0, encoding = \"shift-jis\"";
    wchar_t *commaW = nullptr;
    ASSERT_TRUE(parser->GetScriptVersion(wide, version, &commaW));
    EXPECT_EQ(wide + 20, commaW);
    EXPECT_TRUE(parser->GetScriptEncoding(commaW, encoding, true));
    EXPECT_EQ(E_TYPE_ENCODE_SJIS, encoding);

    char notAVersion[] = "//! QORV script Version 3.0";
    EXPECT_FALSE(parser->GetScriptVersion(notAVersion, version, &comma));
    char encodingLine[] = "//! Encoding = \"UTF-8\"";
    // Cleared so that the value left by the wide clause cannot be mistaken for a new result.
    encoding = E_TYPE_ENCODE_NONE;
    EXPECT_TRUE(parser->GetScriptEncoding(encodingLine, encoding, false));
    EXPECT_EQ(E_TYPE_ENCODE_UTF8, encoding);
    // The same line fails as a comma clause, since it opens with "//!" and not with a comma.
    EXPECT_FALSE(parser->GetScriptEncoding(encodingLine, encoding, true));
}

TEST(Header, SetScriptHeaderW) {
    // The result is the whole script after the call. The added flag is true only when the script
    // had no header line at all; a lone encoding line gives false, even though the version line
    // written is new.
    struct Case {
        const wchar_t *script;
        E_TYPE_ENCODE encoding;
        const wchar_t *result;
        bool added;
    };
    // An existing version is kept and a missing one becomes 3.0. It is written with one decimal,
    // so 2.25 comes out as 2.2. The new header line ends in LF even where the old one ended in CR
    // LF, and the lines below keep their own ends. The encoding value 7 is no known one and leaves
    // the script as it was.
    const std::vector<Case> cases = {
        {L"wait()\n", E_TYPE_ENCODE_UTF8, L"//! QORV Version 3.0, encoding = \"UTF-8\"\nwait()\n",
         true},
        {L"//! QORV Version 2.0\nwait()\n", E_TYPE_ENCODE_SJIS,
         L"//! QORV Version 2.0, encoding = \"SHIFT-JIS\"\nwait()\n", false},
        {L"wait()\n", E_TYPE_ENCODE_NONE, L"//! QORV Version 3.0\nwait()\n", true},
        {L"//! encoding = \"shift-jis\"\n//! QORV Version 3.5\nwait()\n", E_TYPE_ENCODE_UTF8,
         L"//! QORV Version 3.5, encoding = \"UTF-8\"\nwait()\n", false},
        {L"//! encoding = \"utf-8\"\nwait()\n", E_TYPE_ENCODE_UTF8,
         L"//! QORV Version 3.0, encoding = \"UTF-8\"\nwait()\n", false},
        {L"//! QORV Version 3.0\nwait()\n", static_cast<E_TYPE_ENCODE>(7),
         L"//! QORV Version 3.0\nwait()\n", false},
        {L"//! QORV Version 3.0\r\nwait()\r\n", E_TYPE_ENCODE_SJIS,
         L"//! QORV Version 3.0, encoding = \"SHIFT-JIS\"\nwait()\r\n", false},
        {L"", E_TYPE_ENCODE_NONE, L"//! QORV Version 3.0\n", true},
        // The old header text runs through the second line end: a blank line between the
        // header lines is replaced, the encoding line after it stays.
        {L"//! QORV Version 3.0\n\n//! encoding=\"utf-8\"\nwait()\n", E_TYPE_ENCODE_UTF8,
         L"//! QORV Version 3.0, encoding = \"UTF-8\"\n//! encoding=\"utf-8\"\nwait()\n", false},
        {L"//!QORVVersion2.25, encoding=\"utf-8\"\nwait()\n", E_TYPE_ENCODE_SJIS,
         L"//! QORV Version 2.2, encoding = \"SHIFT-JIS\"\nwait()\n", false},
    };
    auto parser = std::make_unique<Parser>();
    for (const Case &c : cases) {
        // The call edits its argument in place, so each row works on a copy and the messages can
        // still show the input.
        WSTRING script = c.script;
        EXPECT_EQ(c.added, parser->SetScriptHeaderW(script, c.encoding)) << c.script;
        EXPECT_EQ(std::wstring(c.result), script) << c.script;
    }
}

// An encoding clause that names no encoding scripts are read in is told once, at the header's
// line, with what the script is read as; the script plays. A known one is told nothing.
TEST(Header, AnEncodingNoScriptIsReadInIsTold) {
    // The expected text continues with the header line's number: 1 for a clause on the version
    // line, 2 for an encoding line below it. What the script is read as is Shift-JIS, or UTF-8
    // when the file opens with a byte order mark.
    const std::string told = "[WARNING] Parser: Script line ";
    const struct {
        const char *script;
        const char *said; // null: nothing told
    } cases[] = {
        {"//! QORV Version 3.0, encoding = \"latin-1\"\nwait(time=1)\n",
         "1: The header's encoding \"latin-1\" is not one scripts are read in; the script is "
         "read as Shift-JIS. Write utf-8 or shift-jis in double quotes."},
        {"//! QORV Version 3.0\n//! encoding = utf-16\nwait(time=1)\n",
         "2: The header's encoding utf-16 is not one scripts are read in; the script is read as "
         "Shift-JIS. Write utf-8 or shift-jis in double quotes."},
        {"\xEF\xBB\xBF//! QORV Version 3.0, encoding = \"cp1252\"\nwait(time=1)\n",
         "1: The header's encoding \"cp1252\" is not one scripts are read in; the script is "
         "read as UTF-8. Write utf-8 or shift-jis in double quotes."},
        {"//! QORV Version 3.0, encoding = utf-8\nwait(time=1)\n",
         "1: The header's encoding utf-8 is not one scripts are read in; the script is read as "
         "Shift-JIS. Write utf-8 or shift-jis in double quotes."},
        {"//! QORV Version 3.0, encoding = \"Shift-JIS\"\nwait(time=1)\n", nullptr},
        {"//! QORV Version 3.0\nwait(time=1)\n", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script);
        qorvtest::TempDir dir;
        const std::string path = dir.write("s.qorv3", c.script);
        // The capture has to exist before the parse, or the lines logged by it would be missed.
        qorvtest::ParserLogCapture log;
        Parser parser;
        std::wstring wide;
        ConvertMultiByteToWide(path, wide, CODE_KIND_UTF8);
        Doit *head = parser.Parse(wide.c_str(), true);
        ASSERT_NE(head, nullptr);
        ASSERT_NE(head->next, nullptr); // the wait
        std::vector<std::string> warnings;
        // Only INFO lines are left out, so an ERROR line would be counted as well and fail the
        // case.
        for (const std::string &line : log.Lines())
            if (line.rfind("[INFO", 0) != 0)
                warnings.push_back(line);
        if (c.said == nullptr) {
            // The streamed message is evaluated only when the check fails, and then the list is
            // not empty, so front() is valid.
            EXPECT_TRUE(warnings.empty()) << warnings.front();
        } else {
            // Asserted, not just expected, because the next line reads the first element.
            ASSERT_EQ(warnings.size(), 1u);
            EXPECT_EQ(warnings[0], told + c.said);
        }
    }
}
