// The dispatcher's command reader over lines from the real parser, and the handler tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DispatchTestSupport.h"
#include "player/CommandReader.h"

namespace {

using playertest::OneLine;
using qorv::CommandHandler;
using qorv::CommandReader;
using qorv::CommandWord;
using qorv::FoundFile;

TEST(CommandReader, SwitchesTakeTheirFallbackForAnyOtherWord) {
    const struct {
        const wchar_t *statement;
        bool withTrue;  // Switch("switch", true)
        bool withFalse; // Switch("switch", false)
    } cases[] = {
        {L"character:blink(name=A, switch=on)", true, true},
        {L"character:blink(name=A, switch=off)", false, false},
        {L"character:blink(name=A, switch=maybe)", true, false},
        {L"character:blink(name=A, switch=ON)", true, false},
    };
    for (const auto &c : cases) {
        OneLine line(c.statement);
        ASSERT_NE(line.line(), nullptr);
        const CommandReader reader(line.line(), nullptr);
        EXPECT_EQ(reader.Switch("switch", true), c.withTrue);
        EXPECT_EQ(reader.Switch("switch", false), c.withFalse);
        // A key the line lacks.
        EXPECT_TRUE(reader.Switch("nosuchkey", true));
        EXPECT_FALSE(reader.Switch("nosuchkey", false));
    }
}

TEST(CommandReader, TheLineNumberIsTheLineTheFileCounts) {
    // OneLine puts a header line above the statement; comments and blank lines count too.
    const struct {
        const wchar_t *text;
        int line;
    } cases[] = {
        {L"captionout()", 2},
        {L"\n// a comment\n\ncaptionout()", 5},
        {L"/*\nold\n*/\r\ncaptionout() // end", 5},
    };
    for (const auto &c : cases) {
        OneLine line(c.text);
        ASSERT_NE(line.line(), nullptr);
        EXPECT_EQ(CommandReader(line.line(), nullptr).LineNumber(), c.line);
    }
}

TEST(CommandReader, WordsOfAListAndTheirFallback) {
    static const CommandWord kHands[] = {{"right", 10}, {"left", 20}, {"both", 30}};
    const struct {
        const wchar_t *statement;
        int value;
    } cases[] = {
        {L"character:byebye(name=A, hand=left)", 20},
        {L"character:byebye(name=A, hand=both)", 30},
        {L"character:byebye(name=A, hand=Left)", -1},
        {L"character:byebye(name=A, hand=*)", -1},
    };
    for (const auto &c : cases) {
        OneLine line(c.statement);
        ASSERT_NE(line.line(), nullptr);
        EXPECT_EQ(CommandReader(line.line(), nullptr).Word("hand", kHands, -1), c.value);
    }
}

TEST(CommandReader, WrittenDefaultedAndText) {
    OneLine walk(L"character:walk(name=A, stride=*, raise=0.5)");
    ASSERT_NE(walk.line(), nullptr);
    const CommandReader reader(walk.line(), nullptr);
    EXPECT_STREQ(reader.Command(), "walk");
    EXPECT_STREQ(reader.Text("name"), "A");
    EXPECT_FLOAT_EQ(reader.Number("raise"), 0.5f);
    EXPECT_TRUE(reader.Written("raise"));
    EXPECT_FALSE(reader.Written("stride")); // "*"
    EXPECT_FALSE(reader.Defaulted("stride"));
    EXPECT_FALSE(reader.Written("updown")); // left to the template
    EXPECT_TRUE(reader.Defaulted("updown"));
    EXPECT_TRUE(reader.Is("name", "A"));
    EXPECT_FALSE(reader.Is("name", "a"));
    EXPECT_EQ(reader.Text("nosuchkey"), nullptr);
}

TEST(CommandReader, PathsWithoutASearchAreTheTextAsWritten) {
    OneLine open(L"movie:open(name=m, filename=clips/a.avi)");
    ASSERT_NE(open.line(), nullptr);
    const CommandReader reader(open.line(), nullptr);
    const FoundFile written = reader.Path("filename");
    EXPECT_TRUE(written.found);
    EXPECT_STREQ(written.OrNull(), "clips/a.avi");
    const FoundFile missing = reader.Path("nosuchkey", true);
    EXPECT_FALSE(missing.found);
    EXPECT_EQ(missing.OrNull(), nullptr);
    EXPECT_STREQ(missing.OrEmpty(), "");
}

// Records which handler ran.
class Recorder : public CommandReader {
public:
    explicit Recorder(const qorv::Doit *line) : CommandReader(line, nullptr) {}
    void First() { ran.push_back("first"); }
    void Second() { ran.push_back("second"); }
    std::vector<std::string> ran;
};

TEST(CommandReader, HandlerTablesRunTheFirstRowOfTheWordOnly) {
    const CommandHandler<Recorder> table[] = {
        {"stop", &Recorder::First},
        {"stop", &Recorder::Second},
        {"play", &Recorder::Second},
    };
    const struct {
        const wchar_t *statement;
        bool run;
        const char *handler;
    } cases[] = {
        {L"sound:stop(name=s)", true, "first"},
        {L"sound:play(name=s)", true, "second"},
        {L"sound:pause(name=s)", false, nullptr},
    };
    for (const auto &c : cases) {
        OneLine line(c.statement);
        ASSERT_NE(line.line(), nullptr);
        Recorder recorder(line.line());
        EXPECT_EQ(qorv::RunCommand(recorder, table), c.run);
        ASSERT_EQ(recorder.ran.size(), c.run ? 1u : 0u);
        if (c.run) {
            EXPECT_EQ(recorder.ran[0], c.handler);
        }
    }
}

} // namespace
