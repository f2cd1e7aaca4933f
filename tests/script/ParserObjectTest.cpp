// Parser object: the ways into a parse, list slots, the pre-3.0 side file and the capture variant.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "ExecutionFolder.h"
#include "ScriptTestSupport.h"
#include "TempDir.h"
#include "qorv_parse_dump_format.h"
#include "foundation/ConfigData.h"
#include "foundation/TextEncoding.h"
#include "script/Parser.h"

using namespace qorv;
using qorvtest::ParserLogCapture;
using qorvtest::TempDir;

namespace {

const char *const kConvertedHeader =
    "//! QORV Version 3.0  (converted to 3.0 but it needs to be corrected!)\r\n";

std::wstring Wide(const std::string &utf8) {
    std::wstring wide;
    ConvertMultiByteToWide(utf8, wide, CODE_KIND_UTF8);
    return wide;
}

//! Log lines at ERROR.
int CountErrors(const std::vector<std::string> &lines) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [](const std::string &l) {
        return l.find("[ERROR") != std::string::npos;
    }));
}

int CountRecords(const Doit *head) {
    int n = 0;
    for (const Doit *r = head->next; r && r->next; r = r->next)
        ++n;
    return n;
}

//! The side file of the pre-3.0 conversion in the engine's temporary folder.
std::string SideFilePath() {
    std::string folder = ConfigData::GetInstance()->GetTemporaryPathA();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + "convertedFrom20.txt";
}

bool ReadFile(const std::string &path, std::string &bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

//! Runs the body with the current folder switched to `folder` and a configuration store built
//! from it; the store is dropped again afterwards.
template <class Body> void WithConfigIn(const std::string &folder, Body body) {
    char previous[4096];
    ASSERT_NE(nullptr, getcwd(previous, sizeof previous));
    qorvtest::ExecutionFolder execution(folder);
    ConfigData::DeleteInstance();
    ASSERT_EQ(0, chdir(folder.c_str()));
    ConfigData::GetInstance();
    body();
    ConfigData::DeleteInstance();
    ASSERT_EQ(0, chdir(previous));
}

} // namespace

// ---- capture variant ----

TEST(Capture, VariantsOfWideParses) {
    struct Case {
        const char *script;
        const char *variant;
    };
    const std::vector<Case> cases = {
        // An existing capture() keeps the text unchanged.
        {"//! QORV Version 3.0\nwait()\ncapture()\n", "//! QORV Version 3.0\nwait()\ncapture()\n"},
        // After the line that ends the skipped region.
        {"wait()\nskipscript(switch=on)\ntitle:on(text=a)\nskipscript(switch=off)\nwait()\n",
         "wait()\nskipscript(switch=on)\ntitle:on(text=a)\nskipscript(switch=off)\ncapture()\n"
         "wait()\n"},
        // Before the first statement; the header and comments above it stay above.
        {"//! QORV Version 3.0\n// intro\ncharacter:talk(name=a)\nwait()\n",
         "//! QORV Version 3.0\n// intro\ncapture()\ncharacter:talk(name=a)\nwait()\n"},
        // The anchor's first occurrence may lie in a comment.
        {"// wait()\nwait()\n", "// capture()\nwait()\nwait()\n"},
        // Raw lines are cut at CR or LF; the inserted line ends in one LF.
        {"  wait( time = 2 ) // x\r\nend()\r\n", "capture()\n  wait( time = 2 ) // x\r\nend()\r\n"},
        {"skipscript(switch=on)\r\nwait()\r\nskipscript( switch=off )\r\nwait()\r\n",
         "skipscript(switch=on)\r\nwait()\r\nskipscript( switch=off )\ncapture()\r\nwait()\r\n"},
        // An "off" without an earlier "on" is no region.
        {"skipscript(switch=off)\nwait()\n", "capture()\nskipscript(switch=off)\nwait()\n"},
        // Several regions: the first off line is the anchor.
        {"skipscript(switch=on)\nskipscript(switch=off)\nskipscript(switch=on)\n"
         "skipscript(switch=off)\n",
         "skipscript(switch=on)\nskipscript(switch=off)\ncapture()\nskipscript(switch=on)\n"
         "skipscript(switch=off)\n"},
        // Dropped statements are no anchors.
        {"robot:talk()\nwait()\n", "robot:talk()\ncapture()\nwait()\n"},
        // No statement at all: the empty anchor is found at the start.
        {"// nothing\n", "capture()\n// nothing\n"},
        {"wait()\n\xe3\x81\x82\n", "capture()\nwait()\n\xe3\x81\x82\n"},
    };
    for (const Case &c : cases) {
        auto parser = std::make_unique<Parser>();
        const std::wstring script = Wide(c.script);
        ASSERT_NE(nullptr, parser->ParseW(script.c_str(), true)) << c.script;
        EXPECT_EQ(Wide(c.variant), std::wstring(parser->GetQorvScriptForCaptureW())) << c.script;
    }
}

TEST(Capture, NarrowVariantAfterParseC) {
    auto parser = std::make_unique<Parser>();
    Doit *head = parser->ParseC(L"//! QORV Version 3.0\nskipscript(switch=on)\nwait()\n"
                                L"skipscript(switch=off)\nend()\n",
                                true);
    ASSERT_TRUE(parser->SetQorvScriptForCapture(head, true));
    EXPECT_STREQ("//! QORV Version 3.0\nskipscript(switch=on)\nwait()\nskipscript(switch=off)\n"
                 "capture()\nend()\n",
                 parser->GetQorvScriptForCaptureC());
    // The wide variant is only built by ParseW.
    EXPECT_STREQ(L"", parser->GetQorvScriptForCaptureW());
    EXPECT_FALSE(parser->SetQorvScriptForCapture(nullptr, true));
}

// A script that holds its capture line is its own variant; the variant stays when later parses
// replace the script, until a variant of that width is made again.
TEST(Capture, AVariantThatIsItsScriptOutlivesIt) {
    TempDir dir;
    const std::string path = dir.write("file.qorv3", "//! QORV Version 3.0\nend()\n");
    auto parser = std::make_unique<Parser>();
    const wchar_t *withCapture = L"//! QORV Version 3.0\ncapture()\nwait() // \u3042\n";
    ASSERT_NE(nullptr, parser->ParseW(withCapture, true));
    EXPECT_STREQ(withCapture, parser->GetQorvScriptForCaptureW());
    Doit *head = parser->ParseC(L"wait()\ncapture()\n", true);
    ASSERT_TRUE(parser->SetQorvScriptForCapture(head, true));
    EXPECT_STREQ("wait()\ncapture()\n", parser->GetQorvScriptForCaptureC());
    EXPECT_STREQ(withCapture, parser->GetQorvScriptForCaptureW());
    ASSERT_NE(nullptr, parser->Parse(Wide(path).c_str(), true));
    EXPECT_STREQ("wait()\ncapture()\n", parser->GetQorvScriptForCaptureC());
    EXPECT_STREQ(withCapture, parser->GetQorvScriptForCaptureW());
    // A wide parse makes the wide variant again and leaves the narrow one.
    ASSERT_NE(nullptr, parser->ParseW(L"wait()\n", true));
    EXPECT_STREQ(L"capture()\nwait()\n", parser->GetQorvScriptForCaptureW());
    EXPECT_STREQ("wait()\ncapture()\n", parser->GetQorvScriptForCaptureC());
    // The script kept is the last one all the same.
    EXPECT_EQ(L"wait()\n", parser->GetScriptTextW());
    EXPECT_EQ("wait()\n", parser->GetScriptTextC());
}

TEST(Capture, AnchorMissingFromTheTextLeavesTheVariant) {
    auto parser = std::make_unique<Parser>();
    parser->ParseW(L"wait()\n", true);
    ASSERT_STREQ(L"capture()\nwait()\n", parser->GetQorvScriptForCaptureW());
    // A list parsed from other text: its first line is not in the kept script text.
    Doit *other = parser->OriginalParse(L"end()\n", true);
    EXPECT_FALSE(parser->SetQorvScriptForCapture(other, false));
    EXPECT_STREQ(L"capture()\nwait()\n", parser->GetQorvScriptForCaptureW());
}

TEST(Capture, ListQueries) {
    struct Case {
        const char *script;
        bool capture;
        bool region;
    };
    const std::vector<Case> cases = {
        {"wait()\ncapture()\n", true, false},
        {"skipscript(switch=on)\nskipscript(switch=off)\n", false, true},
        {"skipscript(switch=off)\nskipscript(switch=on)\n", false, false},
        {"skipscript(switch=on)\n", false, false},
        {"skipscript()\nskipscript(switch=on)\nwait()\nskipscript()\n", false, true},
        {"wait()\n", false, false},
    };
    for (const Case &c : cases) {
        auto parser = std::make_unique<Parser>();
        Doit *narrow = parser->OriginalParse(c.script, true);
        EXPECT_EQ(c.capture, parser->IsExistCaptureCommand(narrow, true)) << c.script;
        EXPECT_EQ(c.region, parser->IsExistSkipScriptCommand(narrow, true)) << c.script;
        EXPECT_FALSE(parser->IsExistCaptureCommand(narrow, false)) << "wide fields are empty";
        const std::wstring wide = Wide(c.script);
        Doit *wideList = parser->OriginalParse(wide.c_str(), false);
        EXPECT_EQ(c.capture, parser->IsExistCaptureCommand(wideList, false)) << c.script;
        EXPECT_EQ(c.region, parser->IsExistSkipScriptCommand(wideList, false)) << c.script;
    }
    auto parser = std::make_unique<Parser>();
    Doit *head = parser->OriginalParse("skipscript(switch=off)\nskipscript(switch=on)\n"
                                       "skipscript()\nwait(time=off)\n",
                                       true);
    EXPECT_TRUE(parser->IsSkipScriptOffCommand(head->next, true));
    EXPECT_FALSE(parser->IsSkipScriptOffCommand(head->next->next, true));
    EXPECT_TRUE(parser->IsSkipScriptOffCommand(head->next->next->next, true)); // default "off"
    EXPECT_FALSE(parser->IsSkipScriptOffCommand(head->next->next->next->next, true));
    EXPECT_FALSE(parser->IsSkipScriptOffCommand(head->next, false));
    EXPECT_FALSE(parser->IsSkipScriptOffCommand(nullptr, true));
}

// ---- list slots ----

TEST(Slots, MainAndInterruptListsAreIndependent) {
    auto parser = std::make_unique<Parser>();
    Doit *main = parser->ParseC(L"//! QORV Version 3.0\ncharacter:talk(name=a)\nwait()\n", true);
    Doit *interrupt = parser->ParseC(L"//! QORV Version 3.0\nend()\n", false);
    ASSERT_NE(main, interrupt);
    EXPECT_EQ(main, *parser->GetMainListSlot());
    EXPECT_EQ(interrupt, *parser->GetInterruptListSlot());
    EXPECT_EQ(2, CountRecords(main));
    EXPECT_STREQ("a", main->next->Parameters()[0].valueC);

    // A new interrupt list replaces only the interrupt one, and the reverse.
    Doit *interrupt2 = parser->ParseW(L"//! QORV Version 3.0\nwait()\nwait()\nwait()\n", false);
    EXPECT_EQ(main, *parser->GetMainListSlot());
    EXPECT_EQ(2, CountRecords(main));
    EXPECT_STREQ("a", main->next->Parameters()[0].valueC);
    EXPECT_EQ(3, CountRecords(interrupt2));
    Doit *main2 = parser->ParseC(L"//! QORV Version 3.0\nend()\n", true);
    EXPECT_EQ(interrupt2, *parser->GetInterruptListSlot());
    EXPECT_EQ(3, CountRecords(interrupt2));
    EXPECT_EQ(1, CountRecords(main2));

    EXPECT_TRUE(parser->FreeDoit(parser->GetMainListSlot()));
    EXPECT_EQ(nullptr, *parser->GetMainListSlot());
    EXPECT_FALSE(parser->FreeDoit(parser->GetMainListSlot()));
    EXPECT_FALSE(parser->FreeDoit(nullptr));
    EXPECT_EQ(3, CountRecords(interrupt2));
    // The interrupt list goes with the parser.
}

TEST(Slots, NullInputsChangeNothing) {
    auto parser = std::make_unique<Parser>();
    Doit *head = parser->ParseC(L"//! QORV Version 3.0\nwait()\n", true);
    EXPECT_EQ(nullptr, parser->ParseC(nullptr, true));
    EXPECT_EQ(nullptr, parser->ParseW(nullptr, true));
    EXPECT_EQ(nullptr, parser->Parse(nullptr, true));
    EXPECT_EQ(head, *parser->GetMainListSlot());
    EXPECT_EQ(L"//! QORV Version 3.0\nwait()\n", parser->GetScriptTextW());
    EXPECT_FLOAT_EQ(3.0f, parser->GetQorvVersion());
}

// ---- widths and encodings ----

TEST(Widths, ParseCConvertsWithTheHeadersEncoding) {
    auto parser = std::make_unique<Parser>();
    // No encoding: Shift-JIS.
    Doit *head = parser->ParseC(L"//! QORV Version 3.0\ncharacter:talk(name=\u3042)\n", true);
    EXPECT_STREQ("\x82\xa0", head->next->Parameters()[0].valueC);
    EXPECT_EQ("//! QORV Version 3.0\ncharacter:talk(name=\x82\xa0)\n", parser->GetScriptTextC());
    head = parser->ParseC(
        L"//! QORV Version 3.0, encoding = \"utf-8\"\ncharacter:talk(name=\u3042)\n", true);
    EXPECT_STREQ("\xe3\x81\x82", head->next->Parameters()[0].valueC);
    EXPECT_EQ(nullptr, head->next->Parameters()[0].valueW);
}

TEST(Widths, ParseWKeepsANarrowCopy) {
    auto parser = std::make_unique<Parser>();
    Doit *head = parser->ParseW(
        L"//! QORV Version 3.0, encoding = \"shift-jis\"\ncharacter:talk(name=\u3042)\n", true);
    EXPECT_STREQ(L"\u3042", head->next->Parameters()[0].valueW);
    EXPECT_EQ(nullptr, head->next->Parameters()[0].valueC);
    EXPECT_EQ("//! QORV Version 3.0, encoding = \"shift-jis\"\ncharacter:talk(name=\x82\xa0)\n",
              parser->GetScriptTextC());
}

TEST(Widths, ParseReadsTheFileAsBytes) {
    ParserLogCapture log;
    TempDir dir;
    const std::string path =
        dir.write("utf8.qorv3", "//! QORV Version 3.0, encoding = \"utf-8\"\r\n"
                                "character:talk(name=\xe3\x81\x82)\r\n");
    auto parser = std::make_unique<Parser>();
    std::wstring widePath = Wide(path);
    Doit *head = parser->Parse(widePath.c_str(), true);
    ASSERT_NE(nullptr, head);
    EXPECT_STREQ("\xe3\x81\x82", head->next->Parameters()[0].valueC);
    EXPECT_EQ(L"//! QORV Version 3.0, encoding = \"utf-8\"\r\ncharacter:talk(name=\u3042)\r\n",
              parser->GetScriptTextW());
    EXPECT_EQ(std::vector<std::string>({"[INFO   ] Parser: Script file name: " + path,
                                        "[INFO   ] Parser: QORV Version 3.0",
                                        "[INFO   ] Parser: Encoding = UTF-8"}),
              log.Lines());
}

TEST(Widths, ParseFailures) {
    ParserLogCapture log;
    TempDir dir;
    auto parser = std::make_unique<Parser>();
    const std::string missing = dir.file("missing.qorv3");
    EXPECT_EQ(nullptr, parser->Parse(Wide(missing).c_str(), true));
    const std::string empty = dir.write("empty.qorv3", "");
    EXPECT_EQ(nullptr, parser->Parse(Wide(empty).c_str(), true));
    // A missing file and an empty one are each told, with the path.
    EXPECT_EQ(std::vector<std::string>(
                  {"[ERROR  ] Parser: Cannot find file '" + missing + ".'",
                   "[WARNING] Parser: Script file '" + empty + "' is empty (0 bytes)."}),
              log.Lines());
}

// A pipe or a folder at the script's name is told as what it is, once, never as a file that
// cannot be found; the pipe is not waited for.
TEST(Widths, AScriptThatIsNoFileIsToldAsWhatItIs) {
    ParserLogCapture log;
    TempDir dir;
    auto parser = std::make_unique<Parser>();
    const std::string pipe = dir.file("show.qorv3");
    ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
    EXPECT_EQ(nullptr, parser->Parse(Wide(pipe).c_str(), true));
    const std::string folder = dir.file("folder.qorv3");
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    EXPECT_EQ(nullptr, parser->Parse(Wide(folder).c_str(), true));
    EXPECT_EQ(std::vector<std::string>(
                  {"[ERROR  ] File: This is not a regular file (a pipe, a device or a socket); "
                   "it is not read. " +
                       pipe,
                   "[ERROR  ] File: This is a folder, not a file; it is not read. " + folder}),
              log.Lines());
}

TEST(Widths, AByteOrderMarkOpensAUtf8TextAndTheHeaderFollowsIt) {
    struct Case {
        const char *label;
        std::string afterMark; // the file's bytes after EF BB BF
        FLOAT32 version;
        int headerLines;
    };
    // あ in UTF-8; the mark makes the text UTF-8 whatever the header names, or with none.
    const std::vector<Case> cases = {
        {"no header", "character:talk(name=\xe3\x81\x82)\nwait()\n", 0.0f, 0},
        {"a version line", "//! QORV Version 3.0\ncharacter:talk(name=\xe3\x81\x82)\n", 3.0f, 1},
        {"a header naming Shift-JIS",
         "//! QORV Version 3.0, encoding = \"shift-jis\"\ncharacter:talk(name=\xe3\x81\x82)\n",
         3.0f, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ParserLogCapture log;
        TempDir dir;
        const std::string path = dir.write("bom.qorv3", "\xef\xbb\xbf" + c.afterMark);
        auto parser = std::make_unique<Parser>();
        parser->SetUseConverter(false);
        Doit *head = parser->Parse(Wide(path).c_str(), true);
        ASSERT_NE(nullptr, head);
        EXPECT_EQ(E_TYPE_ENCODE_UTF8, parser->GetScriptEncoding());
        EXPECT_EQ(c.version, parser->GetQorvVersion());
        EXPECT_EQ(c.headerLines, parser->GetScriptHeaderLines());
        ASSERT_NE(nullptr, head->next->CommandC());
        EXPECT_STREQ("talk", head->next->CommandC());
        EXPECT_STREQ("\xe3\x81\x82", head->next->Parameters()[0].valueC);
        // The first statement after the mark is on the file's first or second line.
        EXPECT_EQ(c.headerLines + 1, head->next->fileLine);
        EXPECT_EQ(std::wstring::npos, parser->GetScriptTextW().find(L'\xFEFF'));
        EXPECT_EQ(0, CountErrors(log.Lines()));
        const std::vector<std::string> lines = log.Lines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "[INFO   ] Parser: Encoding = UTF-8"),
                  lines.end());

        // The same text given as wide text with the mark as its first character.
        ParserLogCapture wideLog;
        auto again = std::make_unique<Parser>();
        again->SetUseConverter(false);
        const std::wstring wide = L"\xFEFF" + Wide(c.afterMark);
        Doit *wideHead = again->ParseC(wide.c_str(), true);
        ASSERT_NE(nullptr, wideHead);
        EXPECT_EQ(E_TYPE_ENCODE_UTF8, again->GetScriptEncoding());
        EXPECT_STREQ("\xe3\x81\x82", wideHead->next->Parameters()[0].valueC);
        EXPECT_EQ(c.headerLines + 1, wideHead->next->fileLine);
        EXPECT_EQ(0, CountErrors(wideLog.Lines()));
    }
}

TEST(Widths, BytesThatAreNotUtf8InAUtf8ScriptAreToldAtEachLineThatHoldsThem) {
    ParserLogCapture log;
    TempDir dir;
    // Line 3 holds a Latin-1 e-acute, line 5 a cut-off three-byte character; line 4 is fine.
    const std::string path =
        dir.write("latin1.qorv3", "//! QORV Version 3.0, encoding = \"utf-8\"\r\n"
                                  "// cast\r\n"
                                  "character:talk(name=a, text=caf\xe9)\r\n"
                                  "character:talk(name=\xe3\x81\x82)\r\n"
                                  "character:talk(name=b, text=x\xe3\x81)\r\n");
    auto parser = std::make_unique<Parser>();
    Doit *head = parser->Parse(Wide(path).c_str(), true);
    ASSERT_NE(nullptr, head);
    ASSERT_EQ(3, CountRecords(head));
    // Decoded as far as it goes: each bad part one replacement character, the rest kept.
    EXPECT_STREQ("caf\xef\xbf\xbd", head->next->Parameters()[1].valueC);
    EXPECT_STREQ("\xe3\x81\x82", head->next->next->Parameters()[0].valueC);
    EXPECT_STREQ("x\xef\xbf\xbd", head->next->next->next->Parameters()[1].valueC);
    EXPECT_EQ(std::wstring(L"caf\uFFFD"),
              parser->GetScriptTextW().substr(parser->GetScriptTextW().find(L"caf"), 4));
    EXPECT_EQ(std::vector<std::string>(
                  {"[INFO   ] Parser: Script file name: " + path,
                   "[WARNING] Parser: Script line 3: The script is declared UTF-8 but holds bytes "
                   "that are not UTF-8. They are read as replacement characters.",
                   "[WARNING] Parser: Script line 5: The script is declared UTF-8 but holds bytes "
                   "that are not UTF-8. They are read as replacement characters.",
                   "[INFO   ] Parser: QORV Version 3.0", "[INFO   ] Parser: Encoding = UTF-8"}),
              log.Lines());

    // Well-formed UTF-8, and the same bytes in a Shift-JIS script, say nothing.
    for (const char *header : {"//! QORV Version 3.0, encoding = \"utf-8\"\n",
                               "//! QORV Version 3.0, encoding = \"shift-jis\"\n"}) {
        ParserLogCapture quiet;
        const std::string body =
            std::string(header) +
            (std::strstr(header, "utf-8") ? "wait() // \xe3\x81\x82\n" : "wait() // \x82\xa0\n");
        const std::string other = dir.write("quiet.qorv3", body);
        ASSERT_NE(nullptr, parser->Parse(Wide(other).c_str(), true));
        for (const std::string &line : quiet.Lines())
            EXPECT_EQ(std::string::npos, line.find("WARNING")) << line;
    }
}

namespace {

//! Each record's script line and FIL line, which the dump leaves out.
std::string Places(const Doit *head) {
    std::string out;
    for (const Doit *r = head->next; r && r->next; r = r->next)
        out += std::to_string(r->fileLine) + "/" + std::to_string(r->sourceLine) + " ";
    return out;
}

} // namespace

// The same script read from a file and given as wide text: the same records, places, header,
// texts and log lines (bar the file's name).
TEST(Widths, ParseCGivesWhatParseGivesForTheSameText) {
    struct Case {
        const char *label;
        std::string bytes;  // the file
        int kind;           // its encoding, to make the wide text
        std::string talk;   // the talk's text value, as the file's bytes
        const char *places; // each record's script line / FIL line
    };
    // "日本語, です // not a comment" and "あ" in each encoding; comments, a block, FIL marks, a
    // blank line, a dropped statement, and the line ends of each kind.
    const std::string body8 =
        "// \xe9\x96\x8b\xe5\xb9\x95: a comment, with a comma\n"
        "//@fil 12\n"
        "character:talk(name=\xe3\x81\x82, text=\"\xe6\x97\xa5\xe6\x9c\xac"
        "\xe8\xaa\x9e, \xe3\x81\xa7\xe3\x81\x99 // not a comment\")  // tail\n"
        "\n/* a block\nwait()\n*/\n"
        "//@fil 14\r\n"
        "title:on(text=\"  \xe4\xba\x8c\xe3\x81\xa4  \", bg=black)\r\n"
        "robot:talk(name=x)\r"
        "wait(time=2s)";
    const std::string talk8 = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e, \xe3\x81\xa7\xe3\x81\x99 // "
                              "not a comment";
    const std::string bodySjis = "// \x8a\x4a\x96\x8b: a comment, with a comma\n"
                                 "//@fil 12\n"
                                 "character:talk(name=\x82\xa0, text=\"\x93\xfa\x96\x7b\x8c\xea, "
                                 "\x82\xc5\x82\xb7 // not a comment\")  // tail\n"
                                 "\n/* a block\nwait()\n*/\n"
                                 "//@fil 14\r\n"
                                 "title:on(text=\"  \x93\xf1\x82\xc2  \", bg=black)\r\n"
                                 "robot:talk(name=x)\r"
                                 "wait(time=2s)";
    const std::string talkSjis = "\x93\xfa\x96\x7b\x8c\xea, \x82\xc5\x82\xb7 // not a comment";
    const char *places = "4/12 10/14 12/14 ";
    const std::vector<Case> cases = {
        {"utf-8", "//! QORV Version 3.0, encoding = \"utf-8\"\n" + body8, CODE_KIND_UTF8, talk8,
         places},
        {"shift-jis", "//! QORV Version 3.0, encoding = \"shift-jis\"\n" + bodySjis, CODE_KIND_SJIS,
         talkSjis, places},
        {"no encoding: shift-jis", "//! QORV Version 3.0\n" + bodySjis, CODE_KIND_SJIS, talkSjis,
         places},
        {"a byte order mark and no header", "\xef\xbb\xbf" + body8, CODE_KIND_UTF8, talk8,
         "3/12 9/14 11/14 "},
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = dir.write("same.qorv3", c.bytes);
        auto fromFile = std::make_unique<Parser>();
        fromFile->SetUseConverter(false);
        fromFile->SetFilMarks(true); // a converted show's marks, as a front end says
        ParserLogCapture fileLog;
        const Doit *fileHead = fromFile->Parse(Wide(path).c_str(), true);
        ASSERT_NE(nullptr, fileHead);
        std::vector<std::string> fileLines = fileLog.Lines();
        ASSERT_FALSE(fileLines.empty());
        fileLines.erase(fileLines.begin()); // the file's name

        std::wstring wide;
        const bool marked = c.bytes.compare(0, 3, "\xef\xbb\xbf") == 0;
        ConvertMultiByteToWide(c.bytes.substr(marked ? 3 : 0), wide, c.kind);
        if (marked)
            wide.insert(wide.begin(), L'\xFEFF');
        auto fromText = std::make_unique<Parser>();
        fromText->SetUseConverter(false);
        fromText->SetFilMarks(true);
        ParserLogCapture textLog;
        const Doit *textHead = fromText->ParseC(wide.c_str(), true);
        ASSERT_NE(nullptr, textHead);

        EXPECT_EQ(3, textHead->StatementLines());
        EXPECT_EQ(c.talk, textHead->next->Parameters()[1].valueC);
        EXPECT_EQ(c.places, Places(textHead));
        EXPECT_EQ(qorvtest::DumpList(fileHead, true), qorvtest::DumpList(textHead, true));
        EXPECT_EQ(Places(fileHead), Places(textHead));
        EXPECT_EQ(qorvtest::DumpHeader(*fromFile), qorvtest::DumpHeader(*fromText));
        EXPECT_EQ(fileLines, textLog.Lines());
        EXPECT_EQ(c.bytes.substr(marked ? 3 : 0), fromText->GetScriptTextC());
        EXPECT_EQ(fromFile->GetScriptTextC(), fromText->GetScriptTextC());
        EXPECT_EQ(wide.substr(marked ? 1 : 0), fromText->GetScriptTextW());
        EXPECT_EQ(fromFile->GetScriptTextW(), fromText->GetScriptTextW());
    }
}

// The wide text given to ParseC comes back whole, also where its narrow form lost characters:
// ones Shift-JIS lacks, and values that are no Unicode scalar in a UTF-8 script; in a short
// text and deep in a long one.
TEST(Widths, ParseCKeepsTheWideTextItWasGiven) {
    const std::wstring sjisHeader = L"//! QORV Version 3.0\n";
    const std::wstring utf8Header = L"//! QORV Version 3.0, encoding = \"utf-8\"\n";
    std::wstring longBody;
    for (int i = 0; i < 20000; ++i)
        longBody += L"character:talk(name=\u3042, text=\"\u65e5\u672c\")\n";
    struct Case {
        const char *label;
        std::wstring text;
        std::string narrowTail; // the end of the narrow text
    };
    const std::vector<Case> cases = {
        {"Shift-JIS", sjisHeader + L"wait() // \u3042\n", "wait() // \x82\xa0\n"},
        {"a character Shift-JIS lacks", sjisHeader + L"wait() // caf\u00e9\n", "wait() // caf?\n"},
        {"a long Shift-JIS text", sjisHeader + longBody + L"wait()\n", "\x96\x7b\")\nwait()\n"},
        {"a character Shift-JIS lacks deep in a long text",
         sjisHeader + longBody + L"wait() // caf\u00e9\n" + longBody, "\x93\xfa\x96\x7b\")\n"},
        {"UTF-8", utf8Header + L"wait() // caf\u00e9 \U0001F600\n",
         "wait() // caf\xc3\xa9 \xf0\x9f\x98\x80\n"},
        {"a lone surrogate in UTF-8", utf8Header + L"wait() // \xD800\n",
         "wait() // \xef\xbf\xbd\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        auto parser = std::make_unique<Parser>();
        const Doit *head = parser->ParseC(c.text.c_str(), true);
        ASSERT_NE(nullptr, head);
        EXPECT_LE(1, head->StatementLines());
        const std::string &narrow = parser->GetScriptTextC();
        ASSERT_LE(c.narrowTail.size(), narrow.size());
        EXPECT_EQ(c.narrowTail, narrow.substr(narrow.size() - c.narrowTail.size()));
        EXPECT_TRUE(parser->GetScriptTextW() == c.text);
        // A parse of another text after it replaces it.
        parser->ParseC(L"wait()\n", true);
        EXPECT_EQ(L"wait()\n", parser->GetScriptTextW());
    }
}

// Each way into a parse replaces both widths of the kept script, whichever of them it made
// itself and whichever waits to be made from the other.
TEST(Widths, BothWidthsAreTheLastScriptsWhicheverWayItCame) {
    TempDir dir;
    const std::string path = dir.write("file.qorv3", "//! QORV Version 3.0\nwait() // \x82\xa0\n");
    auto parser = std::make_unique<Parser>();
    struct Step {
        const char *label;
        std::function<Doit *()> parse;
        std::string narrow;
        std::wstring wide;
    };
    const std::vector<Step> steps = {
        {"ParseW, Shift-JIS",
         [&] { return parser->ParseW(L"//! QORV Version 3.0\nend() // \u3042\n", true); },
         "//! QORV Version 3.0\nend() // \x82\xa0\n", L"//! QORV Version 3.0\nend() // \u3042\n"},
        {"ParseC, UTF-8",
         [&] {
             return parser->ParseC(
                 L"//! QORV Version 3.0, encoding = \"utf-8\"\nwait() // \u3044\n", true);
         },
         "//! QORV Version 3.0, encoding = \"utf-8\"\nwait() // \xe3\x81\x84\n",
         L"//! QORV Version 3.0, encoding = \"utf-8\"\nwait() // \u3044\n"},
        {"Parse", [&] { return parser->Parse(Wide(path).c_str(), true); },
         "//! QORV Version 3.0\nwait() // \x82\xa0\n", L"//! QORV Version 3.0\nwait() // \u3042\n"},
        {"ParseW, UTF-8",
         [&] {
             return parser->ParseW(L"//! QORV Version 3.0, encoding = \"utf-8\"\nwait()\n", true);
         },
         "//! QORV Version 3.0, encoding = \"utf-8\"\nwait()\n",
         L"//! QORV Version 3.0, encoding = \"utf-8\"\nwait()\n"},
        {"ParseW, a character Shift-JIS lacks",
         [&] { return parser->ParseW(L"//! QORV Version 3.0\nwait() // \u00e9\n", true); },
         "//! QORV Version 3.0\nwait() // ?\n", L"//! QORV Version 3.0\nwait() // \u00e9\n"},
    };
    // Asked for in either order.
    for (bool narrowFirst : {true, false}) {
        for (const Step &step : steps) {
            SCOPED_TRACE(std::string(step.label) + (narrowFirst ? ", narrow first" : ""));
            ASSERT_NE(nullptr, step.parse());
            if (narrowFirst) {
                EXPECT_EQ(step.narrow, parser->GetScriptTextC());
            }
            EXPECT_TRUE(step.wide == parser->GetScriptTextW());
            EXPECT_EQ(step.narrow, parser->GetScriptTextC());
        }
    }
    // The narrow variant of a wide parse is made from the narrow form.
    Doit *head = parser->ParseW(L"//! QORV Version 3.0\nwait() // \u3042\n", true);
    ASSERT_TRUE(parser->SetQorvScriptForCapture(head, true));
    EXPECT_STREQ("//! QORV Version 3.0\ncapture()\nwait() // \x82\xa0\n",
                 parser->GetQorvScriptForCaptureC());
}

// ---- the pre-3.0 side file ----

TEST(SideFile, WrittenForANarrowMainParseOfAPre30Script) {
    ParserLogCapture log;
    const std::string side = SideFilePath();
    std::filesystem::remove(side);
    auto parser = std::make_unique<Parser>();
    const std::wstring text = L"character:talk(name=a)\r\nwait()";
    Doit *head = parser->ParseC(text.c_str(), true);
    // The parse reads the text it was given, not the converted text.
    EXPECT_EQ(2, head->StatementLines());
    std::string bytes;
    ASSERT_TRUE(ReadFile(side, bytes));
    // The old talk is rewritten with every default; the direct wait is no old statement and
    // is copied; every line ends in CR LF, the last one too.
    EXPECT_EQ(std::string(kConvertedHeader) +
                  "character: talk(name=a, text=, lipsync=1.00, caption=, speed=1.00, pitch=1.00, "
                  "intonation=1.00, volume=1.00, wait=yes)\r\nwait()\r\n",
              bytes);
    EXPECT_EQ(std::vector<std::string>(
                  {"[INFO   ] Parser: Converted file was successfully written. " + side}),
              log.Lines());
}

TEST(SideFile, NotWrittenForOtherParses) {
    ParserLogCapture log;
    const std::string side = SideFilePath();
    auto parser = std::make_unique<Parser>();
    struct Case {
        const char *what;
        std::function<void()> parse;
    };
    const std::vector<Case> cases = {
        {"interrupt", [&] { parser->ParseC(L"wait()\n", false); }},
        {"wide", [&] { parser->ParseW(L"wait()\n", true); }},
        {"version 3.0", [&] { parser->ParseC(L"//! QORV Version 3.0\nwait()\n", true); }},
        {"converter off",
         [&] {
             parser->SetUseConverter(false);
             parser->ParseC(L"wait()\n", true);
             parser->SetUseConverter(true);
         }},
    };
    for (const Case &c : cases) {
        std::filesystem::remove(side);
        c.parse();
        EXPECT_FALSE(std::filesystem::exists(side)) << c.what;
    }
    for (const std::string &line : log.Lines())
        EXPECT_EQ(std::string::npos, line.find("Converted file")) << line;
    EXPECT_TRUE(parser->GetUseConverter());
}

TEST(SideFile, VersionBelow30IsConvertedToo) {
    ParserLogCapture log;
    const std::string side = SideFilePath();
    std::filesystem::remove(side);
    auto parser = std::make_unique<Parser>();
    parser->ParseC(L"//! QORV Version 2.9\nwait()\n", true);
    std::string bytes;
    ASSERT_TRUE(ReadFile(side, bytes));
    EXPECT_EQ(std::string(kConvertedHeader) + "//! QORV Version 2.9\r\nwait()\r\n", bytes);
    EXPECT_EQ(std::vector<std::string>(
                  {"[INFO   ] Parser: QORV Version 2.9",
                   "[INFO   ] Parser: Converted file was successfully written. " + side}),
              log.Lines());
}

TEST(SideFile, FailedWriteIsReported) {
    ParserLogCapture log;
    const std::string side = SideFilePath();
    std::filesystem::remove(side);
    std::filesystem::create_directory(side); // a folder in the way
    auto parser = std::make_unique<Parser>();
    Doit *head = parser->ParseC(L"wait()\n", true);
    EXPECT_EQ(1, head->StatementLines());
    std::filesystem::remove(side);
    EXPECT_EQ(
        std::vector<std::string>({"[ERROR  ] Parser: Failed to write converted file. " + side}),
        log.Lines());
}

TEST(SideFile, NotWrittenInReadOnlyMode) {
    TempDir config;
    config.write("VynConfig.xml", "<?xml version=\"1.0\"?>\n<VynCoreConfig>\n"
                                  "  <Item name=\"ReadOnlyMode\" type=\"bool\">true</Item>\n"
                                  "</VynCoreConfig>\n");
    WithConfigIn(config.path(), [] {
        ASSERT_TRUE(ConfigData::GetInstance()->GetReadOnlyMode());
        ParserLogCapture log;
        const std::string side = SideFilePath();
        std::filesystem::remove(side);
        auto parser = std::make_unique<Parser>();
        Doit *head = parser->ParseC(L"wait()\n", true);
        EXPECT_EQ(1, head->StatementLines());
        EXPECT_FALSE(std::filesystem::exists(side));
        EXPECT_TRUE(log.Lines().empty());
    });
}
