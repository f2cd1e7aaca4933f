// The dispatcher's command reader over lines from the real parser, and the handler tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DispatchTestSupport.h"
#include "player/CommandReader.h"
#include "script/CommandTemplates.h"

namespace {

using playertest::OneLine;
using qorv::CommandHandler;
using qorv::CommandReader;
using qorv::CommandWord;
using qorv::FoundFile;

// Each line is read twice with opposite fallbacks: equal answers show the word itself decided,
// differing answers show the fallback did. "on" and "off" match by case, so "ON" gets the fallback
// just as "maybe" does.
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
        // A failed ASSERT leaves the whole test, so the later rows of the table are not tried. It
        // has to come before the reader is built, which would otherwise be given a null line.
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
    // The values differ from the positions in the list and from the fallback of -1, so neither an
    // index nor a fallback can pass for a match.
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
        // Matching is by case here too, so "Left" gives -1. A "*" is treated as a word the list
        // lacks.
        EXPECT_EQ(CommandReader(line.line(), nullptr).Word("hand", kHands, -1), c.value);
    }
}

TEST(CommandReader, WrittenDefaultedAndText) {
    // One line with the three states a parameter can be in: raise is written, stride is given as
    // "*", and updown is left out.
    OneLine walk(L"character:walk(name=A, stride=*, raise=0.15)");
    ASSERT_NE(walk.line(), nullptr);
    const CommandReader reader(walk.line(), nullptr);
    EXPECT_STREQ(reader.Command(), "walk");
    EXPECT_STREQ(reader.Text("name"), "A");
    EXPECT_FLOAT_EQ(reader.Number("raise"), 0.15f);
    EXPECT_TRUE(reader.Written("raise"));
    EXPECT_FALSE(reader.Written("stride")); // "*"
    // Written and Defaulted are not opposites. Both are false for "*", so code that needs to know
    // about an automatic value must ask both.
    EXPECT_FALSE(reader.Defaulted("stride"));
    EXPECT_FALSE(reader.Written("updown")); // left to the template
    EXPECT_TRUE(reader.Defaulted("updown"));
    EXPECT_TRUE(reader.Is("name", "A"));
    EXPECT_FALSE(reader.Is("name", "a"));
    // An unknown key gives null rather than an empty string, so a caller has to check before using
    // the text.
    EXPECT_EQ(reader.Text("nosuchkey"), nullptr);
}

TEST(CommandReader, PathsWithoutASearchAreTheTextAsWritten) {
    OneLine open(L"movie:open(name=m, filename=clips/a.avi)");
    ASSERT_NE(open.line(), nullptr);
    // With null as the second argument, Path hands the text back unchanged and reports it as
    // found, which says nothing about whether the file exists.
    const CommandReader reader(open.line(), nullptr);
    const FoundFile written = reader.Path("filename");
    EXPECT_TRUE(written.found);
    EXPECT_STREQ(written.OrNull(), "clips/a.avi");
    // A key the line lacks is not found even without a search. OrNull and OrEmpty then differ only
    // in what the caller gets: null, or an empty string that can be used as text straight away.
    const FoundFile missing = reader.Path("nosuchkey", true);
    EXPECT_FALSE(missing.found);
    EXPECT_EQ(missing.OrNull(), nullptr);
    EXPECT_STREQ(missing.OrEmpty(), "");
}

// A speed or a time that its rule refuses stands as the template's default, value and type.
TEST(CommandReader, TimesARuleRefusesAreTheTemplatesDefault) {
    const auto kAboveZero = CommandReader::kAboveZero;
    const auto kZeroOrMore = CommandReader::kZeroOrMore;
    const auto kPosition = CommandReader::kPosition;
    const auto kPositionOrAll = CommandReader::kPositionOrAll;
    const std::int32_t kNumber = qorv::E_LETTER_TYPE_NUMBER;
    const std::int32_t kSecond = qorv::E_LETTER_TYPE_SECOND;
    const struct {
        const wchar_t *statement;
        const char *key;
        // The rules differ at their low end. kAboveZero refuses 0, kZeroOrMore keeps 0 and refuses
        // -1, kPosition keeps 0 and turns -1 into the default 0, and kPositionOrAll also accepts
        // -1 but refuses -2. For that last rule the default in these rows is -1 as well, so -1 and
        // -2 read the same.
        CommandReader::TimeRule rule;
        float number;
        // The type has to follow the number. "2s" is accepted and stays 2 with the second type,
        // while "0s" is refused and becomes 1 as a plain number. Keeping the written unit there
        // would turn the default into one second.
        std::int32_t type;
    } cases[] = {
        {L"character:walk(name=A, speed=0.5)", "speed", kAboveZero, 0.5f, kNumber},
        {L"character:walk(name=A)", "speed", kAboveZero, 1.0f, kNumber},
        {L"character:walk(name=A, speed=0)", "speed", kAboveZero, 1.0f, kNumber},
        {L"character:walk(name=A, speed=-2)", "speed", kAboveZero, 1.0f, kNumber},
        {L"character:walk(name=A, speed=fast)", "speed", kAboveZero, 1.0f, kNumber},
        {L"character:walk(name=A, speed=*)", "speed", kAboveZero, 1.0f, kNumber},
        {L"character:walk(name=A, speed=" // past the largest float
         L"99999999999999999999999999999999999999999999999999)",
         "speed", kAboveZero, 1.0f, kNumber},
        {L"wait(time=2.5)", "time", kAboveZero, 2.5f, kNumber},
        {L"wait(time=0)", "time", kAboveZero, 1.0f, kNumber},
        {L"sound:fade(name=s, speed=2s)", "speed", kAboveZero, 2.0f, kSecond},
        {L"sound:fade(name=s, speed=0s)", "speed", kAboveZero, 1.0f, kNumber},
        {L"character:blink(name=A, frequency=-1)", "frequency", kAboveZero, 3.0f, kNumber},
        {L"drawing:move(name=d, speed=0)", "speed", kZeroOrMore, 0.0f, kNumber},
        {L"drawing:move(name=d, speed=-1)", "speed", kZeroOrMore, 1.0f, kNumber},
        {L"character:mocap(name=A, motion=m, resettime=0)", "resettime", kZeroOrMore, 0.0f,
         kNumber},
        {L"character:mocap(name=A, motion=m, resettime=-0.5)", "resettime", kZeroOrMore, 0.5f,
         kNumber},
        {L"character:mocap(name=A, motion=m, from=12)", "from", kPositionOrAll, 12.0f, kNumber},
        {L"character:mocap(name=A, motion=m, from=-1)", "from", kPositionOrAll, -1.0f, kNumber},
        {L"character:mocap(name=A, motion=m, from=-2)", "from", kPositionOrAll, -1.0f, kNumber},
        {L"movie:goto(name=m, time=0)", "time", kPosition, 0.0f, kNumber},
        {L"movie:goto(name=m, time=4.5)", "time", kPosition, 4.5f, kNumber},
        {L"movie:goto(name=m, time=-1)", "time", kPosition, 0.0f, kNumber},
        {L"movie:wait_play(name=m, time=-1)", "time", kPositionOrAll, -1.0f, kNumber},
        {L"movie:wait_play(name=m, time=-3)", "time", kPositionOrAll, -1.0f, kNumber},
        {L"movie:play(name=m, from=30f)", "from", kPositionOrAll, 30.0f, qorv::E_LETTER_TYPE_FRAME},
    };
    for (const auto &c : cases) {
        OneLine line(c.statement);
        ASSERT_NE(line.line(), nullptr);
        const CommandReader reader(line.line(), nullptr);
        const qorv::SParameter timed = reader.Timed(c.key, c.rule);
        EXPECT_FLOAT_EQ(timed.number, c.number) << c.key;
        EXPECT_EQ(timed.type, c.type) << c.key;
        // Speed takes no rule of its own and must agree with Timed under kAboveZero, so rows with
        // other rules are left out. It returns the number alone: "2s" gives 2, and the unit is
        // known only through Timed.
        if (c.rule == kAboveZero) {
            EXPECT_FLOAT_EQ(reader.Speed(c.key), c.number);
        }
    }
}

// Words keep the values they always had: a word where a number belongs the parser's number (the
// template's), a word no list holds the fallback.
TEST(CommandReader, UnknownWordsKeepTheirValues) {
    OneLine position(L"camera:position(name=c, x=left, z=far)");
    ASSERT_NE(position.line(), nullptr);
    const CommandReader numbers(position.line(), nullptr);
    EXPECT_FLOAT_EQ(numbers.Number("x"), 0.0f);
    // The default for z is 3, which shows the number comes from the template and is not simply 0
    // for a word that cannot be read. Integer below must reach the same 3.
    EXPECT_FLOAT_EQ(numbers.Number("z"), 3.0f);
    EXPECT_EQ(numbers.Integer("z"), 3);

    OneLine text(L"drawing:settext(name=d, parent=none, text=t, align=middle, refmode=left, "
                 L"language=ja)");
    ASSERT_NE(text.line(), nullptr);
    const CommandReader drawing(text.line(), nullptr);
    EXPECT_EQ(drawing.DrawingWord("align", qorv::E_DRAWING_PARAMETER_KIND_TEXT_ALIGN), 0);
    // The fallback belongs to the kind of word: refmode gets 4 where align and language get 0. A
    // result of 0 is therefore no general sign of an unknown word.
    EXPECT_EQ(drawing.DrawingWord("refmode", qorv::E_DRAWING_PARAMETER_KIND_REFMODE), 4);
    EXPECT_EQ(drawing.DrawingWord("language", qorv::E_DRAWING_PARAMETER_KIND_LANGUAGE), 0);

    const struct {
        const wchar_t *statement;
        // OnOff takes no fallback, unlike Switch. It returns -1 for a word it does not know, so
        // the caller can tell that from "off". A switch left out of the line reads as 1, the same
        // as "on".
        int onOff;
    } switches[] = {
        {L"light:switch(name=l, switch=on)", 1},
        {L"light:switch(name=l, switch=off)", 0},
        {L"light:switch(name=l, switch=maybe)", -1},
        {L"light:switch(name=l)", 1},
    };
    for (const auto &c : switches) {
        OneLine line(c.statement);
        ASSERT_NE(line.line(), nullptr);
        EXPECT_EQ(CommandReader(line.line(), nullptr).OnOff("switch"), c.onOff);
    }

    const struct {
        const wchar_t *statement;
        // The kind tells how the level was written: 0 for an unknown word, 1 for "off", 2 for
        // "bg", 3 for decibels and 4 for a plain number. The value carries something only for 3
        // and 4. An unknown word and "off" both have the value 0, so the kind must be looked at
        // first.
        int kind;
        float value;
    } levels[] = {
        {L"sound:level(name=s, level=off)", 1, 0.0f},
        {L"sound:level(name=s, level=bg)", 2, 0.0f},
        {L"sound:level(name=s, level=loud)", 0, 0.0f},
        {L"sound:level(name=s, level=-6dB)", 3, -6.0f},
        {L"sound:level(name=s, level=0.5)", 4, 0.5f},
    };
    for (const auto &c : levels) {
        OneLine line(c.statement);
        ASSERT_NE(line.line(), nullptr);
        const qorv::ValueSoundLevel level = CommandReader(line.line(), nullptr).Level("level");
        EXPECT_EQ(level.kind, c.kind);
        EXPECT_FLOAT_EQ(level.value, c.value);
    }
}

// Records which handler ran.
class Recorder : public CommandReader {
public:
    explicit Recorder(const qorv::Doit *line) : CommandReader(line, nullptr) {}
    void First() { ran.push_back("first"); }
    void Second() { ran.push_back("second"); }
    // Holds one entry for each call, in order, so its size shows a handler that ran twice as well
    // as one that did not run.
    std::vector<std::string> ran;
};

TEST(CommandReader, HandlerTablesRunTheFirstRowOfTheWordOnly) {
    // Two rows share the word "stop" with different handlers, so the recorded name shows which was
    // taken. The rows hold the command word without its object: "sound:stop" is matched by "stop".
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
        // A new recorder for each case, so that ran starts empty and its size counts this case
        // alone.
        Recorder recorder(line.line());
        EXPECT_EQ(qorv::RunCommand(recorder, table), c.run);
        // This must be an ASSERT, since ran[0] is read next and needs an entry. When no row
        // matches, RunCommand returns false and nothing may have been recorded.
        ASSERT_EQ(recorder.ran.size(), c.run ? 1u : 0u);
        if (c.run) {
            EXPECT_EQ(recorder.ran[0], c.handler);
        }
    }
}

} // namespace

namespace {

//! The object:command and key of every parameter whose template default is "*".
std::vector<std::string> AutomaticParameters() {
    std::vector<std::string> found;
    // The template table ends with a null entry, which is what stops the loop.
    for (const char *const *entry = qorv::g_commandTemplatesC; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string command = text.substr(0, text.find('('));
        // Here at is the position of the "=" before the star. Stepping on by 2 passes the pair
        // just found, so one template can give several parameters.
        for (std::size_t at = text.find("=*"); at != std::string::npos;
             at = text.find("=*", at + 2)) {
            // The key starts after the nearest "(" or "," to the left. In a text such as
            // "setcaption(a=1,fontsize=*)" at is 23 and the comma is at 14, so start is 15 and the
            // 8 characters up to at are "fontsize".
            const std::size_t start = text.find_last_of("(,", at) + 1;
            found.push_back(command + " " + text.substr(start, at - start));
        }
    }
    return found;
}

} // namespace

// A word where the template's default is "*" is read as the "*" it stands in for: not written,
// the object choosing (a caption's size that fits its box, the model's own stride), never 0.
TEST(CommandReader, AWordWhereTheDefaultIsAutomaticStandsAsAutomatic) {
    const std::vector<std::string> automatic = AutomaticParameters();
    // Written out by hand: a new "*" parameter must join this table.
    const std::vector<std::string> expected = {
        "character:walk stride",     "character:walk raise",      "character:walk waistlevel",
        "character:step raise",      "character:step waistlevel", "character:sit hiplevel",
        "character:sit hipposition", "setcaption fontsize"};
    // The comparison includes order, so the expected list must follow the order of the templates
    // and of the keys within each one.
    EXPECT_EQ(automatic, expected);
    for (const std::string &parameter : automatic) {
        const std::string command = parameter.substr(0, parameter.find(' '));
        const std::string key = parameter.substr(parameter.find(' ') + 1);
        // Each of the eight parameters is tried with all four words. The statements leave out
        // other parameters, such as a character's name, and must still parse to a line.
        for (const char *word : {"big", "long", "low", "auto"}) {
            const std::string statement = command + "(" + key + "=" + word + ")";
            SCOPED_TRACE(statement);
            // Widening character by character is right only for plain ASCII, which these commands,
            // keys and words are.
            OneLine line(std::wstring(statement.begin(), statement.end()));
            ASSERT_NE(line.line(), nullptr);
            const CommandReader reader(line.line(), nullptr);
            EXPECT_FALSE(reader.Written(key.c_str()));
            EXPECT_FALSE(reader.Defaulted(key.c_str()));
            // Type, state and text must all change together. If the text stayed as "big" while the
            // type said automatic, code reading one would disagree with code reading the other.
            const qorv::SParameter read = reader.Checked(key.c_str());
            EXPECT_EQ(read.type, qorv::E_LETTER_TYPE_AUTO);
            EXPECT_EQ(read.state, qorv::E_PARAMETER_STATE_AUTO);
            EXPECT_STREQ(read.valueC, "*");
        }
    }
}

// A word where the template's default is a number takes that number, still named by the line
// (as a number out of its range is).
TEST(CommandReader, AWordWhereTheDefaultIsANumberTakesIt) {
    const struct {
        const wchar_t *statement;
        const char *key;
        // These are the same numbers the line would give with the key left out, so the number
        // alone cannot show that a word was replaced.
        float number;
    } cases[] = {
        {L"camera:position(name=cam, z=far)", "z", 3.0f},
        {L"light:flat(name=sun, r=bright)", "r", 1.0f},
        {L"character:walk(name=A, updown=high)", "updown", 0.0f},
        {L"character:mocap(name=A, motion=m, repeat=often)", "repeat", 1.0f},
    };
    for (const auto &c : cases) {
        OneLine line(c.statement);
        ASSERT_NE(line.line(), nullptr);
        const CommandReader reader(line.line(), nullptr);
        EXPECT_FLOAT_EQ(reader.Number(c.key), c.number) << c.key;
        // This is the difference from a "*" default, where the word counts as not written. Here
        // the key stays written and not defaulted, although its number is the template's.
        EXPECT_TRUE(reader.Written(c.key)) << c.key;
        EXPECT_FALSE(reader.Defaulted(c.key)) << c.key;
        // The type must no longer be that of a string, or code that goes by the type would take
        // the replaced value for a word.
        EXPECT_NE(reader.Checked(c.key).type, qorv::E_LETTER_TYPE_STRING) << c.key;
    }
}
