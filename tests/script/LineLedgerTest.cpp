// Every line of a script file ends in one place: run, a comment or blank, skipped after end(),
// or told with what was left out. A table by family of line (commands without an object word,
// object:command lines, comments, regions) against each fault that once lost a line in silence:
// a NUL or a control byte, a second command after a ")", a "*/" that closes nothing.
#include <gtest/gtest.h>

#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "ScriptTestSupport.h"
#include "TempDir.h"
#include "foundation/TextEncoding.h"
#include "script/Parser.h"
#include "script/Utf8Check.h"

using namespace qorv;
using qorvtest::ParserLogCapture;
using qorvtest::TempDir;

namespace {

const std::string kHeader = "//! QORV Version 3.0, encoding = \"utf-8\"\n";

//! The bytes of a literal, NULs included.
template <std::size_t N> std::string B(const char (&text)[N]) {
    return std::string(text, N - 1);
}

std::wstring Wide(const std::string &text) {
    std::wstring wide;
    ConvertMultiByteToWide(text, wide, CODE_KIND_UTF8);
    return wide;
}

std::string Narrow(const wchar_t *text) {
    return std::string(text, text + std::wcslen(text)); // words are ASCII
}

//! "object:command" of each record, in order.
std::vector<std::string> Commands(Doit *head) {
    std::vector<std::string> out;
    for (Doit *record = head ? head->next : nullptr; record && record->next; record = record->next)
        out.push_back(record->ObjectC()
                          ? std::string(record->ObjectC()) + ":" + record->CommandC()
                          : Narrow(record->ObjectW()) + ":" + Narrow(record->CommandW()));
    return out;
}

const std::string W = "[WARNING] Parser: Script line ";
const std::string E = "[ERROR  ] Parser: Script line ";
const std::string kLeftOut = ": The text after ')' was left out (one command a line): ";
const std::string kBytes = "[WARNING] Parser: DIR/s.qorv3 line ";
const std::string kDropped =
    " are dropped (1, the first 0x00); the rest of the line and the lines after it are read.";

struct Case {
    const char *family;
    std::string body; // after the header line
    std::vector<std::string> commands;
    LineLedger ledger; // run, comment, skipped, told
    std::vector<std::string> told;
};

std::vector<Case> Cases() {
    return {
        // A NUL or a control byte: told at its line, and every line after it read.
        {"comment",
         B("// a note\n// a NUL here:\0 in the note\nwait(time=1)\nend()\n"),
         {"direct:wait", "direct:end"},
         {2, 3, 0, 0},
         {kBytes + "3: Bytes that cannot be read" + kDropped}},
        {"object-less",
         B("wait(time=\0"
           "1)\nend()\n"),
         {"direct:wait", "direct:end"},
         {2, 1, 0, 0},
         {kBytes + "2: Bytes that cannot be read" + kDropped}},
        {"object:command",
         B("character:bow(name=A\0B)\nwait(time=1)\nwait(time=1)\nwait(time=1)\nend()\n"),
         {"character:bow", "direct:wait", "direct:wait", "direct:wait", "direct:end"},
         {5, 1, 0, 0},
         {kBytes + "2: Bytes that cannot be read" + kDropped}},
        {"object:command, a control byte in a quoted text",
         "title:on(text=\"a\x01"
         "b\x1b"
         "c\")\nend()\n",
         {"title:on", "direct:end"},
         {2, 1, 0, 0},
         {kBytes + "2: Bytes that cannot be read are dropped (2, the first 0x01); the rest of "
                   "the line and the lines after it are read."}},
        {"blank lines: a NUL between a CR and an LF keeps them two line ends",
         B("wait()\r\0\nwait()\n"),
         {"direct:wait", "direct:wait"},
         {2, 2, 0, 0},
         {kBytes + "3: Bytes that cannot be read" + kDropped}},
        {"region",
         B("skipscript(switch=on)\n/* \0 */\nskipscript(switch=off)\n"),
         {"direct:skipscript", "direct:skipscript"},
         {2, 2, 0, 0},
         {kBytes + "3: Bytes that cannot be read" + kDropped}},
        // A command without an object word, then a second command: the first runs, the second is
        // told as after any ")".
        {"object-less",
         "end() character:bow(name=A)\nwait(time=9)\n\n",
         {"direct:end"},
         {1, 1, 2, 0},
         {W + "2" + kLeftOut + "character:bow(name=A)"}},
        {"object-less",
         "wait(time=0.5) character:bow(name=A)\n",
         {"direct:wait"},
         {1, 1, 0, 0},
         {W + "2" + kLeftOut + "character:bow(name=A)"}},
        {"object-less",
         "reset() camera:closeup(name=cam)\npush() character:bow(name=A)\n"
         "captionout() camera:closeup(name=cam)\n",
         {"direct:reset", "direct:push", "direct:captionout"},
         {3, 1, 0, 0},
         {W + "2" + kLeftOut + "camera:closeup(name=cam)",
          W + "3" + kLeftOut + "character:bow(name=A)",
          W + "4" + kLeftOut + "camera:closeup(name=cam)"}},
        {"region",
         "skipscript(switch=on) character:bow(name=A)\nskipscript(switch=off)\n",
         {"direct:skipscript", "direct:skipscript"},
         {2, 1, 0, 0},
         {W + "2" + kLeftOut + "character:bow(name=A)"}},
        {"object-less, a colon in a value", "wait(time=0:5)\n", {"direct:wait"}, {1, 1, 0, 0}, {}},
        {"object:command",
         "character:bow(name=A) wait(time=1)\n",
         {"character:bow"},
         {1, 1, 0, 0},
         {W + "2" + kLeftOut + "wait(time=1)"}},
        // Comments: a "*/" that closes nothing is told; a nested block shows the line it meant to
        // hide, which runs.
        {"comment",
         "/* outer\n/* inner */\nwait(time=7)\n*/\nend()\n",
         {"direct:wait", "direct:end"},
         {2, 3, 0, 1},
         {W + "5: This */ closes no block comment (a block ends at its first */; blocks do not "
              "nest)."}},
        {"comment",
         "*/ wait(time=7)\n",
         {},
         {0, 1, 0, 1},
         {W + "2: This */ closes no block comment (a block ends at its first */; blocks do not "
              "nest).",
          W + "2: The text after '*/' was left out (one command a line): wait(time=7)"}},
        // Lines that are told and left out, and a block never closed, still end in the ledger.
        {"object:command",
         "nothing:bow(name=A)\ncharacter:bow(name=\"A)\nwait(time=1)\n",
         {"direct:wait"},
         {1, 1, 0, 2},
         {E + "2: There is no such event: nothing.",
          E + "2: Following line will be skipped due to error. ", "nothing:bow(name=A)",
          E + "3: There may be missing or mismatched double quotation mark. Following line will "
              "be skipped. ",
          "character:bow(name=\"A)"}},
        {"region",
         "wait()\n/* never closed\nend()\n",
         {"direct:wait"},
         {1, 3, 0, 0},
         {W + "3: The block comment /* is never closed by */; every later line is left out."}},
    };
}

TEST(LineLedger, EveryLineOfAFileEndsInOnePlace) {
    for (const Case &c : Cases()) {
        TempDir dir;
        const std::string path = dir.write("s.qorv3", kHeader + c.body);
        ParserLogCapture log;
        auto parser = std::make_unique<Parser>();
        Doit *head = parser->Parse(Wide(path).c_str(), true);
        ASSERT_NE(nullptr, head) << c.family << ": " << c.body;
        EXPECT_EQ(3.0f, parser->GetQorvVersion()) << c.body;
        EXPECT_EQ(c.commands, Commands(head)) << c.family << ": " << c.body;
        const LineLedger &got = parser->GetLineLedger();
        EXPECT_EQ(c.ledger.run, got.run) << c.family << ": " << c.body;
        EXPECT_EQ(c.ledger.comment, got.comment) << c.family << ": " << c.body;
        EXPECT_EQ(c.ledger.skipped, got.skipped) << c.family << ": " << c.body;
        EXPECT_EQ(c.ledger.told, got.told) << c.family << ": " << c.body;
        // A message of two lines is read as two; its second holds the line as written.
        EXPECT_EQ(c.told,
                  [&] {
                      std::vector<std::string> all;
                      for (const std::string &line : log.Lines()) {
                          std::string shown = line;
                          for (std::size_t at; (at = shown.find(dir.path())) != std::string::npos;)
                              shown.replace(at, dir.path().size(), "DIR");
                          if (shown.rfind("[INFO", 0) != 0)
                              all.push_back(shown);
                      }
                      return all;
                  }())
            << c.family << ": " << c.body;
    }
}

// A file of a byte-order mark and one unreadable byte, with no line end, is one line, told.
TEST(LineLedger, AMarkAndAnUnreadableByteAreALine) {
    TempDir dir;
    const std::string path = dir.write("s.qorv3", B("\xEF\xBB\xBF\0"));
    ParserLogCapture log;
    auto parser = std::make_unique<Parser>();
    parser->Parse(Wide(path).c_str(), true);
    EXPECT_EQ(1, parser->GetLineLedger().Total());
    int told = 0;
    for (const std::string &line : log.Lines())
        told += line.find("[WARNING] Parser: ") == 0 &&
                line.find("s.qorv3 line 1: Bytes that cannot be read are dropped (1, the first "
                          "0x00)") != std::string::npos;
    EXPECT_EQ(1, told);
}

// A NUL in the header leaves the header read: the version and the encoding, and the lines.
TEST(LineLedger, ANulInTheHeaderLeavesItRead) {
    TempDir dir;
    const std::string path = dir.write("s.qorv3", B("//! QORV Version 3.\0"
                                                    "0\n//! encoding = \"utf-8\"\nend()\n"));
    ParserLogCapture log;
    auto parser = std::make_unique<Parser>();
    Doit *head = parser->Parse(Wide(path).c_str(), true);
    ASSERT_NE(nullptr, head);
    EXPECT_EQ(3.0f, parser->GetQorvVersion());
    EXPECT_EQ(E_TYPE_ENCODE_UTF8, parser->GetScriptEncoding());
    EXPECT_EQ(std::vector<std::string>{"direct:end"}, Commands(head));
    EXPECT_EQ(3, parser->GetLineLedger().Total());
}

// Text a host hands over holds no NUL, but may hold control characters: the line walk drops
// them, tells the line, and reads the rest, in both widths.
TEST(LineLedger, ControlCharactersOfAHostsTextAreToldAtTheirLine) {
    const std::string script = "wait()\ntitle:on(text=\"a\x07"
                               "b\x7f\")\n";
    for (bool wide : {false, true}) {
        ParserLogCapture log;
        auto parser = std::make_unique<Parser>();
        parser->SetUseConverter(false);
        Doit *head = wide ? parser->OriginalParse(Wide(script).c_str(), true)
                          : parser->OriginalParse(script.c_str(), true);
        ASSERT_NE(nullptr, head);
        ASSERT_EQ((std::vector<std::string>{"direct:wait", "title:on"}), Commands(head));
        const SParameter &text = head->next->next->Parameters()[1];
        if (wide)
            EXPECT_EQ(std::wstring(L"ab"), text.valueW);
        else
            EXPECT_STREQ("ab", text.valueC);
        EXPECT_EQ(std::vector<std::string>{W + "2: Control characters are dropped (2, the first "
                                               "0x07); the rest of the line is read."},
                  log.Lines())
            << (wide ? "wide" : "narrow");
    }
}

// The same by family of line: a control character in a "//" comment (after a command or on a
// line of its own), in a block comment, or on a line after end() is told at its line as one in
// a statement is, and what the line is does not change. Every line is still in the ledger.
TEST(LineLedger, ControlCharactersOfAHostsTextAreToldOnEveryKindOfLine) {
    const std::string dropped = ": Control characters are dropped (";
    const std::string rest = "); the rest of the line is read.";
    const struct {
        const char *family;
        std::string script;
        std::vector<std::string> commands;
        std::vector<std::string> told;
    } cases[] = {
        {"a comment after a command",
         "wait() // a\x07"
         "b\n",
         {"direct:wait"},
         {W + "1" + dropped + "1, the first 0x07" + rest}},
        {"a comment after a quoted text",
         "title:on(text=\"a//b\") // \x1b\x1b\x01\n",
         {"title:on"},
         {W + "1" + dropped + "3, the first 0x1B" + rest}},
        {"a comment line",
         "wait()\n// note\x7f\nwait()\n",
         {"direct:wait", "direct:wait"},
         {W + "2" + dropped + "1, the first 0x7F" + rest}},
        {"a block comment",
         "/* a\x01\n b\x02 */\nwait()\n",
         {"direct:wait"},
         {W + "1" + dropped + "1, the first 0x01" + rest,
          W + "2" + dropped + "1, the first 0x02" + rest}},
        {"a line after end()",
         "end()\nwait() \x0c\n// \x0b\n",
         {"direct:end"},
         {W + "2" + dropped + "1, the first 0x0C" + rest,
          W + "3" + dropped + "1, the first 0x0B" + rest}},
        {"a comment with no control character", "wait() // a\tb\n", {"direct:wait"}, {}},
    };
    for (const auto &c : cases) {
        for (bool wide : {false, true}) {
            SCOPED_TRACE(std::string(c.family) + (wide ? " (wide)" : " (narrow)"));
            ParserLogCapture log;
            auto parser = std::make_unique<Parser>();
            parser->SetUseConverter(false);
            Doit *head = wide ? parser->OriginalParse(Wide(c.script).c_str(), true)
                              : parser->OriginalParse(c.script.c_str(), true);
            ASSERT_NE(nullptr, head);
            EXPECT_EQ(c.commands, Commands(head));
            EXPECT_EQ(c.told, log.Lines());
            std::int32_t lines = 0;
            for (char ch : c.script)
                lines += ch == '\n' ? 1 : 0;
            EXPECT_EQ(lines, parser->GetLineLedger().Total());
        }
    }
}

// The byte check alone: lines are counted as the parse counts them, the text keeps its line
// ends, a file of nothing but NULs is told once a line up to 20 and then counted.
TEST(LineLedger, UnreadableBytesAreDroppedAndCounted) {
    ParserLogCapture log;
    std::string bytes("a\0b\r\nc\rd\x0c\n", 10);
    EXPECT_EQ(1, TellUnreadableBytes(bytes, "f"));
    EXPECT_EQ(std::string("ab\r\nc\rd\n"), bytes);
    // A last line of nothing but such bytes stays a line (the fuzzer's first finding: the line
    // vanished, and the lines no longer added up).
    std::string last("wait()\n\x0b\0", 9);
    EXPECT_EQ(2, TellUnreadableBytes(last, "h"));
    EXPECT_EQ("wait()\n ", last);
    // Nor does one after a byte-order mark (the fuzzer's second: the parse drops the mark).
    std::string marked("\xEF\xBB\xBF\0", 4);
    EXPECT_EQ(1, TellUnreadableBytes(marked, "m"));
    EXPECT_EQ("\xEF\xBB\xBF ", marked);
    std::string clean = "plain\ttext\r\n";
    EXPECT_EQ(0, TellUnreadableBytes(clean, "f"));
    EXPECT_EQ("plain\ttext\r\n", clean);
    std::string many;
    for (int i = 0; i < 25; ++i)
        many += std::string("x\0\n", 3);
    EXPECT_EQ(1, TellUnreadableBytes(many, "g"));
    EXPECT_EQ(50u, many.size());
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(4u + 20u + 1u, lines.size());
    EXPECT_EQ("[WARNING] Parser: f line 1: Bytes that cannot be read are dropped (1, the first "
              "0x00); the rest of the line and the lines after it are read.",
              lines[0]);
    EXPECT_EQ("[WARNING] Parser: f line 3: Bytes that cannot be read are dropped (1, the first "
              "0x0C); the rest of the line and the lines after it are read.",
              lines[1]);
    EXPECT_EQ("[WARNING] Parser: g: 5 more lines hold bytes that cannot be read (the last is "
              "line 25).",
              lines.back());
}

} // namespace
