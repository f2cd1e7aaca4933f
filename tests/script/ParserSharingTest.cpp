// Parsers share one pair of command tables; each parsed list lives in its own arena. Threads,
// small stacks, lists freed and parsed again, and the arena itself.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "script/Parser.h"
#include "script/ScriptArena.h"

using namespace qorv;

namespace {

int CountRecords(const Doit *head) {
    int n = 0;
    for (const Doit *r = head->next; r && r->next; r = r->next)
        ++n;
    return n;
}

//! The narrow value of `key` in the record; null when it has no such slot.
const CHAR8 *ValueC(const Doit &record, const char *key) {
    for (const SParameter &slot : record.Parameters()) {
        if (!slot.keyC)
            break;
        if (std::strcmp(slot.keyC, key) == 0)
            return slot.valueC;
    }
    return nullptr;
}

const WCS16 *ValueW(const Doit &record, const wchar_t *key) {
    for (const SParameter &slot : record.Parameters()) {
        if (!slot.keyW)
            break;
        if (std::wcscmp(slot.keyW, key) == 0)
            return slot.valueW;
    }
    return nullptr;
}

std::optional<SParameter> Slot(const Doit &record, const char *key) {
    for (const SParameter &slot : record.Parameters()) {
        if (!slot.keyC)
            break;
        if (std::strcmp(slot.keyC, key) == 0)
            return slot;
    }
    return std::nullopt;
}

} // namespace

// ---- shared tables ----

TEST(SharedTables, EveryParserReadsTheSameTablesAndHoldsOnlyItsOwnState) {
    auto first = std::make_unique<Parser>();
    auto second = std::make_unique<Parser>();
    EXPECT_EQ(first->GetCommandSpecs(), second->GetCommandSpecs());
    EXPECT_EQ(first->GetObjectSpecs(), second->GetObjectSpecs());
    EXPECT_STREQ("character", first->GetCommandSpecs()[0].objectC);
    EXPECT_STREQ("openmodel", first->GetCommandSpecs()[0].commandC);
    // No table by value: a parser is its texts, two list heads and a pointer or two.
    EXPECT_LT(sizeof(Parser), 4096u);
}

TEST(SharedTables, RecordsOfTwoParsersPointAtTheSameKeys) {
    auto first = std::make_unique<Parser>();
    auto second = std::make_unique<Parser>();
    Doit *a = first->OriginalParse("character:visible(name=Ann)\n", true);
    Doit *b = second->OriginalParse("character:visible(name=Bob,switch=off)\n", true);
    ASSERT_EQ(1, CountRecords(a));
    ASSERT_EQ(1, CountRecords(b));
    EXPECT_EQ(a->next->ObjectC(), b->next->ObjectC());
    EXPECT_EQ(a->next->CommandC(), b->next->CommandC());
    EXPECT_EQ(a->next->Parameters()[1].keyC, b->next->Parameters()[1].keyC);
    EXPECT_STREQ("on", ValueC(*a->next, "switch"));
    EXPECT_STREQ("off", ValueC(*b->next, "switch"));
}

TEST(SharedTables, OwnTemplatesAndEmptiedTablesStayWithTheirParser) {
    auto own = std::make_unique<Parser>();
    auto other = std::make_unique<Parser>();
    const CommandSpec *shared = other->GetCommandSpecs();
    const CHAR8 *narrow[] = {"x:say(text=hi,n=1)", nullptr};
    const WCS16 *wide[] = {L"x:say(text=hi,n=1)", nullptr};
    ASSERT_TRUE(own->ReadQorvSpec(narrow, wide));
    EXPECT_NE(shared, own->GetCommandSpecs());
    EXPECT_STREQ("x", own->GetCommandSpecs()[0].objectC);
    EXPECT_STREQ("character", other->GetCommandSpecs()[0].objectC);

    Doit *mine = own->OriginalParse("x:say(n=2)\ncharacter:visible(name=Ann)\n", true);
    ASSERT_EQ(1, CountRecords(mine)); // the other vocabulary is unknown here
    EXPECT_STREQ("hi", ValueC(*mine->next, "text"));
    EXPECT_STREQ("2", ValueC(*mine->next, "n"));
    Doit *theirs = other->OriginalParse("x:say(n=2)\ncharacter:visible(name=Ann)\n", true);
    ASSERT_EQ(1, CountRecords(theirs));
    EXPECT_STREQ("visible", theirs->next->CommandC());

    // Back to the built-in templates: the shared tables again.
    EXPECT_TRUE(own->ReadQorvSpec());
    EXPECT_EQ(shared, own->GetCommandSpecs());

    // Emptying one parser's tables leaves the shared ones whole.
    own->InitializeScriptSpec();
    EXPECT_EQ(nullptr, own->GetCommandSpecs()[0].objectC);
    EXPECT_STREQ("character", own->GetObjectSpecs()[0].objectC); // object table kept
    own->InitializeScriptEvent();
    EXPECT_EQ(nullptr, own->GetObjectSpecs()[0].objectC);
    EXPECT_EQ(0, own->OriginalParse("character:visible(name=Ann)\n", true)->StatementLines());
    EXPECT_STREQ("character", other->GetCommandSpecs()[0].objectC);
    EXPECT_STREQ("character", other->GetObjectSpecs()[0].objectC);
    EXPECT_EQ(1, other->OriginalParse("character:visible(name=Ann)\n", true)->StatementLines());
}

// Every thread makes its parser at the same moment, so the first use of the shared tables races
// (each test runs in a process of its own).
TEST(SharedTables, ParsersMadeOnManyThreadsAtOnceShareOneCopyAndParseAlike) {
    constexpr int kThreads = 8;
    std::atomic<int> waiting{kThreads};
    std::vector<const CommandSpec *> tables(kThreads, nullptr);
    std::vector<std::string> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
                std::this_thread::yield();
            auto parser = std::make_unique<Parser>();
            tables[t] = parser->GetCommandSpecs();
            const std::wstring name = L"n" + std::to_wstring(t);
            const std::wstring script = L"//! QORV Version 3.0\ncharacter:talk(name=" + name +
                                        L",text=\"a, b\")\ncharacter:visible(name=" + name +
                                        L",switch=off)\n";
            std::string &out = results[t];
            for (int round = 0; round < 20; ++round) {
                const bool wideParse = round % 2 == 0;
                Doit *head = wideParse ? parser->ParseW(script.c_str(), round % 4 == 0)
                                       : parser->ParseC(script.c_str(), round % 4 == 1);
                if (CountRecords(head) != 2) {
                    out = "records: " + std::to_string(CountRecords(head));
                    return;
                }
                const Doit &talk = *head->next;
                const Doit &visible = *head->next->next;
                bool same;
                if (wideParse)
                    same = std::wstring(ValueW(talk, L"name")) == name &&
                           std::wstring(ValueW(talk, L"text")) == L"a, b" &&
                           std::wstring(ValueW(visible, L"switch")) == L"off" && talk.Wait() == 1;
                else
                    same = ValueC(talk, "name") == "n" + std::to_string(t) &&
                           std::string(ValueC(talk, "text")) == "a, b" &&
                           std::string(ValueC(visible, "switch")) == "off" && talk.Wait() == 1;
                if (!same) {
                    out = "values differ in round " + std::to_string(round);
                    return;
                }
            }
            out = "ok";
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ("ok", results[t]) << "thread " << t;
        EXPECT_EQ(tables[0], tables[t]) << "thread " << t;
    }
    EXPECT_NE(nullptr, tables[0]);
}

namespace {

struct StackRun {
    std::string talkText;
    std::string caption;
    int records = -1;
};

void *ParseOnTheStack(void *argument) {
    auto *run = static_cast<StackRun *>(argument);
    Parser parser; // by value, on this thread's small stack
    Doit *head =
        parser.ParseC(L"//! QORV Version 3.0\ncharacter:talk(name=Ann,text=\"one, two\")\n", true);
    run->records = CountRecords(head);
    if (run->records == 1) {
        run->talkText = ValueC(*head->next, "text");
        run->caption = ValueC(*head->next, "caption");
    }
    return nullptr;
}

} // namespace

TEST(SmallStack, AParserMadeOnA256KiBThreadStackParses) {
    pthread_attr_t attributes;
    ASSERT_EQ(0, pthread_attr_init(&attributes));
    ASSERT_EQ(0, pthread_attr_setstacksize(&attributes,
                                           std::max<std::size_t>(PTHREAD_STACK_MIN, 256 * 1024)));
    StackRun run;
    pthread_t thread;
    ASSERT_EQ(0, pthread_create(&thread, &attributes, ParseOnTheStack, &run));
    ASSERT_EQ(0, pthread_join(thread, nullptr));
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(1, run.records);
    EXPECT_EQ("one, two", run.talkText);
    EXPECT_EQ("", run.caption);
}

// ---- lists in arenas ----

TEST(ListArena, ValuesLiveAsLongAsTheirListWhileOtherListsComeAndGo) {
    auto parser = std::make_unique<Parser>();
    Doit *main = parser->ParseW(L"//! QORV Version 3.0\n"
                                L"character:talk(name=Ann,text=\"\x65e5\x672c, \x8a9e\")\n"
                                L"character:position(name=Ann,x=2.5,scale=50%)\n",
                                true);
    ASSERT_EQ(2, CountRecords(main));
    const Doit &talk = *main->next;
    const Doit &position = *main->next->next;

    for (int round = 0; round < 30; ++round) {
        const std::wstring n = std::to_wstring(round);
        Doit *interrupt = parser->ParseW(
            (L"//! QORV Version 3.0\nwait(time=" + n + L")\ncharacter:stop(name=B" + n + L")\n")
                .c_str(),
            false);
        ASSERT_EQ(2, CountRecords(interrupt));
        EXPECT_EQ(n, ValueW(*interrupt->next, L"time"));
        EXPECT_EQ(static_cast<float>(round), interrupt->next->Parameters()[0].number);
        EXPECT_EQ(L"B" + n, ValueW(*interrupt->next->next, L"name"));
        if (round % 3 == 0) {
            EXPECT_TRUE(parser->FreeDoit(parser->GetInterruptListSlot()));
        }

        // The main list is untouched by every interrupt parsed, replaced and freed.
        EXPECT_STREQ(L"\x65e5\x672c, \x8a9e", ValueW(talk, L"text"));
        EXPECT_STREQ(L"Ann", ValueW(position, L"name"));
        EXPECT_STREQ(L"2.5", ValueW(position, L"x"));
        EXPECT_STREQ(L"0.0", ValueW(position, L"y"));
        EXPECT_STREQ(L"50%", ValueW(position, L"scale"));
    }

    // A new main list replaces the old one; freeing it leaves the interrupt list alone.
    Doit *again = parser->ParseC(L"//! QORV Version 3.0\ncharacter:stop(name=Cy)\n", true);
    ASSERT_EQ(1, CountRecords(again));
    EXPECT_STREQ("Cy", ValueC(*again->next, "name"));
    Doit *interrupt = *parser->GetInterruptListSlot();
    ASSERT_NE(nullptr, interrupt);
    EXPECT_TRUE(parser->FreeDoit(parser->GetMainListSlot()));
    EXPECT_EQ(nullptr, *parser->GetMainListSlot());
    EXPECT_STREQ(L"B29", ValueW(*interrupt->next->next, L"name"));
}

TEST(ListArena, ADroppedLineLeavesNothingInTheNextRecord) {
    auto parser = std::make_unique<Parser>();
    // The first line ends in a key without "=": the whole statement is dropped.
    Doit *head = parser->OriginalParse("character:talk(name=Ann,text=dropped,caption)\n"
                                       "character:talk(name=Bob)\n"
                                       "character:walk(name=Cy,x=1,caption)\n",
                                       true);
    ASSERT_EQ(1, CountRecords(head));
    EXPECT_EQ(1, head->StatementLines());
    const Doit &talk = *head->next;
    EXPECT_STREQ("talk", talk.CommandC());
    EXPECT_STREQ("Bob", ValueC(talk, "name"));
    EXPECT_STREQ("", ValueC(talk, "text"));
    EXPECT_EQ(static_cast<std::uint32_t>(E_PARAMETER_STATE_DEFAULT), Slot(talk, "text")->state);
    EXPECT_STREQ("yes", ValueC(talk, "wait"));
    // The tail after a dropped last line is a clean record.
    const Doit *tail = talk.next;
    ASSERT_NE(nullptr, tail);
    EXPECT_EQ(nullptr, tail->next);
    EXPECT_EQ(nullptr, tail->ObjectC());
    EXPECT_EQ(nullptr, tail->CommandC());
    EXPECT_EQ(nullptr, tail->Parameters()[0].keyC);
    EXPECT_EQ(nullptr, tail->Parameters()[0].valueC);
}

TEST(ListArena, TwentyThousandLinesTakeAHandfulOfBlocksAndKeepEveryValue) {
    std::string script;
    const std::string longText(4000, 'w');
    for (int i = 0; i < 20000; ++i) {
        script += "character:talk(name=c" + std::to_string(i) + ",text=\"";
        script += (i % 1000 == 7) ? longText : "t";
        script += "\")\n";
    }
    auto parser = std::make_unique<Parser>();
    Doit *head = parser->OriginalParse(script.c_str(), true);
    ASSERT_NE(nullptr, head);
    EXPECT_EQ(20000, head->StatementLines());
    ASSERT_NE(nullptr, head->Arena());
    // One heap block a record or value would be tens of thousands.
    EXPECT_LE(head->Arena()->Chunks(), 16u);
    int i = 0;
    for (const Doit *record = head->next; record->next; record = record->next, ++i) {
        ASSERT_EQ("c" + std::to_string(i), ValueC(*record, "name"));
        ASSERT_EQ((i % 1000 == 7) ? longText : "t", ValueC(*record, "text"));
    }
    EXPECT_EQ(20000, i);
}

// A record holds the values its line gives; every other slot reads its template's default.
TEST(ListArena, ALineHoldsTheValuesItGivesAndReadsTheRestFromItsTemplate) {
    const struct {
        const char *line;
        const char *key;
        const char *value;
        E_PARAMETER_STATE state;
        E_LETTER_TYPE type;
        float number;
        int given;
    } cases[] = {
        {"wait(time=2.5)", "time", "2.5", E_PARAMETER_STATE_GIVEN, E_LETTER_TYPE_NUMBER, 2.5f, 1},
        {"wait()", "time", "1.0", E_PARAMETER_STATE_DEFAULT, E_LETTER_TYPE_NUMBER, 1.0f, 0},
        {"character:walk(name=A, x=1.0)", "z", "10.0", E_PARAMETER_STATE_DEFAULT,
         E_LETTER_TYPE_NUMBER, 10.0f, 2},
        {"character:walk(name=A, x=1.0)", "name", "A", E_PARAMETER_STATE_GIVEN,
         E_LETTER_TYPE_STRING, 0.0f, 2},
        {"character:walk(name=A, stride=*)", "stride", "*", E_PARAMETER_STATE_AUTO,
         E_LETTER_TYPE_AUTO, 0.0f, 2},
        // Written twice: the last value stands, in one place.
        {"wait(time=0.2, time=0.3)", "time", "0.3", E_PARAMETER_STATE_GIVEN, E_LETTER_TYPE_NUMBER,
         0.3f, 1},
        // Given, then given empty: the first text and number stay, typed as the template's.
        {"wait(time=2s, time=)", "time", "2s", E_PARAMETER_STATE_AUTO, E_LETTER_TYPE_NUMBER, 2.0f,
         1},
        {"character:talk(name=A, text=\"a, b\")", "text", "a, b", E_PARAMETER_STATE_GIVEN,
         E_LETTER_TYPE_STRING, 0.0f, 2},
        // The longest text a record holds in place, and one character more.
        {"character:talk(name=Abcdefg)", "name", "Abcdefg", E_PARAMETER_STATE_GIVEN,
         E_LETTER_TYPE_STRING, 0.0f, 1},
        {"character:talk(name=Abcdefgh)", "name", "Abcdefgh", E_PARAMETER_STATE_GIVEN,
         E_LETTER_TYPE_STRING, 0.0f, 1},
        {"character:talk(name=\"\")", "name", "", E_PARAMETER_STATE_GIVEN, E_LETTER_TYPE_STRING,
         0.0f, 1},
    };
    for (const auto &c : cases) {
        auto parser = std::make_unique<Parser>();
        Doit *head = parser->OriginalParse((std::string(c.line) + "\n").c_str(), true);
        ASSERT_EQ(1, CountRecords(head)) << c.line;
        const Doit &record = *head->next;
        EXPECT_EQ(c.given, record.givenCount) << c.line;
        const std::optional<SParameter> slot = Slot(record, c.key);
        ASSERT_TRUE(slot.has_value()) << c.line;
        EXPECT_STREQ(c.value, slot->valueC) << c.line;
        EXPECT_EQ(nullptr, slot->valueW) << c.line;
        EXPECT_EQ(static_cast<std::uint32_t>(c.state), slot->state) << c.line;
        EXPECT_EQ(static_cast<std::int32_t>(c.type), slot->type) << c.line;
        EXPECT_FLOAT_EQ(c.number, slot->number) << c.line;
    }
}

TEST(ListArena, TheWaitOfALineIsItsValueOrItsTemplates) {
    auto parser = std::make_unique<Parser>();
    Doit *head = parser->OriginalParse("character:talk(name=A)\n"
                                       "character:talk(name=A, wait=no)\n"
                                       "character:visible(name=A)\n"
                                       "character:visible(name=A, switch=off)\n",
                                       true);
    ASSERT_EQ(4, CountRecords(head));
    const Doit *line = head->next;
    EXPECT_EQ(1u, line->Wait());
    EXPECT_EQ(0u, line->NeverWaits());
    EXPECT_EQ(0u, line->next->Wait());
    EXPECT_EQ(0u, line->next->next->Wait());
    EXPECT_EQ(1u, line->next->next->NeverWaits());
    EXPECT_EQ(0u, line->next->next->next->Wait());
}

// What a list holds grows with what its lines say, not with their templates' keys: a line of
// one short value costs a 32-byte record and a 16-byte value that holds its text, whether its
// command has one key (wait) or fifteen (character:walk); a longer text costs its bytes.
TEST(ListArena, ALineCostsWhatItSays) {
    const struct {
        const char *line;
        std::size_t bytes; // each line's, by hand
    } cases[] = {
        {"wait(time=1.5)\n", 48},
        {"character:walk(name=A)\n", 48},
        {"character:walk(name=Abcdefg)\n", 48},
        {"character:walk(name=Abcdefgh)\n", 48 + 9 + 7}, // the text, then the next record aligned
        {"character:walk(name=A, x=1.0, z=2.0)\n", 32 + 3 * 16},
        {"wait()\n", 32},
    };
    for (const auto &c : cases) {
        std::string script;
        const int lines = 10000;
        for (int i = 0; i < lines; ++i)
            script += c.line;
        auto parser = std::make_unique<Parser>();
        Doit *head = parser->OriginalParse(script.c_str(), true);
        ASSERT_EQ(lines, head->StatementLines());
        // The head (32 and its 24-byte facts) and the tail (32) beside the lines.
        EXPECT_LE(head->Arena()->Used(), lines * c.bytes + 128u) << c.line;
        EXPECT_GE(head->Arena()->Used(), lines * c.bytes) << c.line;
    }
}

// ---- the arena ----

TEST(ScriptArenaTest, BlocksAreAlignedAndDistinctAcrossChunks) {
    ScriptArena arena(256);
    struct Case {
        std::size_t bytes;
        std::size_t alignment;
    };
    // Odd sizes between aligned ones, and requests larger than the chunk in use.
    const Case cases[] = {{1, 1},    {3, 8}, {7, 2}, {16, 16},     {1, 4},  {300, 8}, {5, 16},
                          {2000, 4}, {1, 1}, {9, 8}, {100000, 16}, {24, 8}, {0, 4}};
    std::vector<std::pair<unsigned char *, std::size_t>> blocks;
    for (int round = 0; round < 40; ++round) {
        for (const Case &c : cases) {
            auto *block = static_cast<unsigned char *>(arena.Allocate(c.bytes, c.alignment));
            ASSERT_NE(nullptr, block);
            EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(block) % c.alignment);
            std::memset(block, static_cast<int>(blocks.size() & 0xff), c.bytes);
            blocks.emplace_back(block, c.bytes);
        }
    }
    // Every block still holds its own fill: none overlaps another.
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        for (std::size_t k = 0; k < blocks[b].second; ++k)
            ASSERT_EQ(static_cast<unsigned char>(b & 0xff), blocks[b].first[k]) << "block " << b;
    }
    EXPECT_GT(arena.Chunks(), 1u);
    // Chunks double, so their count grows with the logarithm of the bytes, not the blocks.
    EXPECT_LT(arena.Chunks(), 60u);
}

TEST(ScriptArenaTest, CopiesTextsAndRecords) {
    ScriptArena arena;
    EXPECT_EQ(nullptr, arena.Copy<CHAR8>(nullptr));
    EXPECT_EQ(nullptr, arena.Copy<WCS16>(nullptr, 3));
    EXPECT_STREQ("", arena.Copy(""));
    EXPECT_STREQ("abc", arena.Copy("abcdef", 3));
    EXPECT_STREQ(L"\x65e5\x672c", arena.Copy(L"\x65e5\x672c"));
    Doit *record = arena.New<Doit>();
    EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(record) % alignof(Doit));
    EXPECT_EQ(nullptr, record->next);
    EXPECT_EQ(nullptr, record->Parameters()[DOIT_PARAMETER_COUNT - 1].keyC);
    EXPECT_EQ(static_cast<std::int32_t>(E_LETTER_TYPE_EMPTY),
              record->Parameters()[DOIT_PARAMETER_COUNT - 1].type);
    EXPECT_EQ(1u, arena.Chunks());
}
