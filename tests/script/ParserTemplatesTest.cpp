// Command templates and the command tables built from them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ScriptTestSupport.h"
#include "script/CommandTemplates.h"
#include "script/Parser.h"

using namespace qorv;

namespace {

// Converts by copying each char into one wchar_t, with no decoding, so it suits ASCII text such as
// the template words. The text must not be null, because strlen reads it.
std::wstring Widen(const char *text) {
    return std::wstring(text, text + std::strlen(text));
}

// Scans the command table from the start and ends at the first entry with a null objectC, or after
// SPEC_COMMAND_COUNT entries when the table is full. The result points into the parser's own
// table, so it is usable only while that parser lives. An unknown pair gives nullptr, which
// callers must check before reading the entry.
const CommandSpec *FindCommand(const Parser &parser, const char *object, const char *command) {
    for (int i = 0; i < SPEC_COMMAND_COUNT; ++i) {
        const CommandSpec &spec = parser.GetCommandSpecs()[i];
        if (!spec.objectC)
            break;
        if (std::strcmp(spec.objectC, object) == 0 && std::strcmp(spec.commandC, command) == 0)
            return &spec;
    }
    return nullptr;
}

// The index is tested before keyC is read, so a completely filled list ends at
// SPEC_PARAMETER_COUNT. Otherwise the first null keyC ends the list.
int CountParameters(const CommandSpec &spec) {
    int n = 0;
    while (n < SPEC_PARAMETER_COUNT && spec.parameters[n].keyC)
        ++n;
    return n;
}

} // namespace

// Each table is walked to its own null end, so a missing entry in just one of them shows up here.
// Adding a template means changing 132 here and in the tests below that walk or count the command
// table.
TEST(Templates, TableHas132EntriesAndANullEnd) {
    int narrow = 0;
    while (g_commandTemplatesC[narrow])
        ++narrow;
    int wide = 0;
    while (g_commandTemplatesW[wide])
        ++wide;
    EXPECT_EQ(132, narrow);
    EXPECT_EQ(132, wide);
    EXPECT_EQ(132, COMMAND_TEMPLATE_COUNT);
}

// The narrow table's null end drives the loop, so surplus wide entries go unseen here and are
// caught by the count test above.
TEST(Templates, NarrowAndWideTablesAreEqual) {
    for (int i = 0; g_commandTemplatesC[i]; ++i) {
        // Has to stop the test, since building a std::wstring from a null pointer is undefined.
        ASSERT_NE(nullptr, g_commandTemplatesW[i]);
        EXPECT_EQ(Widen(g_commandTemplatesC[i]), std::wstring(g_commandTemplatesW[i])) << i;
    }
}

TEST(Templates, FirstAndLastTemplatesAreTheVocabularyEnds) {
    EXPECT_STREQ("character:openmodel(model=,filename=$)", g_commandTemplatesC[0]);
    EXPECT_STREQ("character:casting(name=$,model=$)", g_commandTemplatesC[1]);
    // Index 58 is the first camera template because the 58 character templates fill 0 to 57.
    EXPECT_STREQ("camera:switch(name=$)", g_commandTemplatesC[58]);
    // The ten objects before cgenv have 58+12+11+2+5+9+2+2+12+8 = 121 commands, so its single
    // template is at 121 and the ten direct ones fill 122 to 131.
    EXPECT_STREQ("cgenv:bgcolor(r=0.0,g=0.0,b=0.0)", g_commandTemplatesC[121]);
    EXPECT_STREQ("wait(time=1.0)", g_commandTemplatesC[122]);
    EXPECT_STREQ("capture()", g_commandTemplatesC[131]);
}

TEST(SpecTables, ObjectsInOrderWithTheirCommandCounts) {
    // No read call comes before the getters: a newly constructed Parser is expected to offer the
    // tables of the built-in templates already.
    auto parser = std::make_unique<Parser>();
    struct Expected {
        const char *object;
        int commands;
    };
    // Listed in the order in which the objects first occur in the templates. The counts add up to
    // 132, so a new template changes one of them too.
    const std::vector<Expected> expected = {{"character", 58}, {"camera", 12}, {"prop", 11},
                                            {"set", 2},        {"light", 5},   {"movie", 9},
                                            {"title", 2},      {"super", 2},   {"sound", 12},
                                            {"drawing", 8},    {"cgenv", 1},   {"direct", 10}};
    const ObjectSpec *objects = parser->GetObjectSpecs();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_NE(nullptr, objects[i].objectC) << i;
        EXPECT_STREQ(expected[i].object, objects[i].objectC);
        EXPECT_EQ(Widen(expected[i].object), std::wstring(objects[i].objectW));
        int count = 0;
        while (count < SPEC_OBJECT_COMMAND_COUNT && objects[i].commands[count].commandC)
            ++count;
        EXPECT_EQ(expected[i].commands, count) << expected[i].object;
    }
    // The slots after the last object must be null right up to the limit, since loops over this
    // table take a null objectC as its end.
    for (int i = static_cast<int>(expected.size()); i < SPEC_OBJECT_COUNT; ++i)
        EXPECT_EQ(nullptr, objects[i].objectC) << i;
}

TEST(SpecTables, CommandTableHolds132InTemplateOrder) {
    auto parser = std::make_unique<Parser>();
    const CommandSpec *specs = parser->GetCommandSpecs();
    for (int i = 0; i < 132; ++i) {
        // Must stop the test on a null entry, because strcmp and the string building below
        // dereference it.
        ASSERT_NE(nullptr, specs[i].objectC) << i;
        // The template text starts with the command word (direct commands) or object:command.
        std::string start = std::strcmp(specs[i].objectC, "direct") == 0
                                ? std::string(specs[i].commandC) + "("
                                : std::string(specs[i].objectC) + ":" + specs[i].commandC + "(";
        // Only the prefix is compared, and the opening bracket belongs to it, so a command word
        // that is merely the start of a longer one fails. For entry 58 the prefix is
        // "camera:switch(", 14 characters.
        EXPECT_EQ(0, std::strncmp(g_commandTemplatesC[i], start.c_str(), start.size())) << i;
    }
    // The slot right after the last command marks the end on which FindCommand relies.
    EXPECT_EQ(nullptr, specs[132].objectC);
    EXPECT_EQ(nullptr, specs[132].commandC);
}

// The flag is 0 if any one of three conditions holds and 1 if none does. Direct wait needs a
// condition of its own: its word has no underscore after "wait", and its template wait(time=1.0)
// has no wait key.
TEST(SpecTables, NeverWaitsRule) {
    auto parser = std::make_unique<Parser>();
    struct Case {
        const char *object;
        const char *command;
        uINT32 neverWaits;
    };
    const std::vector<Case> cases = {
        {"direct", "wait", 0},         // direct wait
        {"character", "wait_talk", 0}, // "wait_" in the command word
        {"camera", "wait_closeup", 0}, //
        {"movie", "wait_playfile", 0}, //
        {"character", "talk", 0},      // has a wait key
        {"sound", "fade", 0},          //
        {"character", "casting", 1},   // none of the three
        {"title", "off", 1},           //
        {"direct", "capture", 1},      //
        {"direct", "skipscript", 1},   //
        {"direct", "setcaption", 1},   //
        {"character", "setvoice", 1},  //
    };
    for (const Case &c : cases) {
        const CommandSpec *spec = FindCommand(*parser, c.object, c.command);
        ASSERT_NE(nullptr, spec) << c.object << ":" << c.command;
        EXPECT_EQ(c.neverWaits, spec->neverWaits) << c.object << ":" << c.command;
    }
}

// Empty brackets, as in capture(), must give an empty list whose very first slot is already the
// end mark, in both the narrow and the wide key.
TEST(SpecTables, CommandsWithoutParameters) {
    auto parser = std::make_unique<Parser>();
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"direct", "capture"}, {"title", "off"},           {"super", "off"}, {"direct", "end"},
        {"direct", "reset"},   {"direct", "playfromhere"}, {"direct", "pop"}};
    for (const auto &c : cases) {
        const CommandSpec *spec = FindCommand(*parser, c.first, c.second);
        ASSERT_NE(nullptr, spec) << c.second;
        EXPECT_EQ(nullptr, spec->parameters[0].keyC) << c.second;
        EXPECT_EQ(nullptr, spec->parameters[0].keyW) << c.second;
    }
}

// The type follows from the form of the default text: "0%" and "100%" give 3, while "0", "-1.0"
// and "0.75" give 2. A plain word gives 0, as "white" does, yet "transparent" gives 1, so words
// are not all treated alike.
TEST(SpecTables, DefaultsAndTheirValueTypes) {
    auto parser = std::make_unique<Parser>();
    struct Case {
        const char *object;
        const char *command;
        const char *key;
        const char *defaultText;
        std::int32_t type;
    };
    const std::vector<Case> cases = {
        {"super", "on", "x", "0%", 3},
        {"drawing", "openbase", "color", "transparent", 1},
        {"direct", "setcaption", "color", "#ffffff", 7},
        {"direct", "setcaption", "fontsize", "*", 10},
        {"character", "walk", "stride", "*", 10},
        {"movie", "play", "from", "0", 2},
        {"movie", "wait_play", "time", "-1.0", 2},
        {"character", "openmodel", "model", "", 0}, // empty default counts as a string
        {"character", "talk", "text", "", 0},
        {"character", "talk", "wait", "yes", 0},
        {"character", "setvoice", "voicetype", "man_ja", 0},
        {"character", "setvoice", "adjlpf", "0.75", 2},
        {"character", "resetparts", "joint", "All", 0},
        {"drawing", "settext", "halftone", "100%", 3},
        {"direct", "wait", "time", "1.0", 2},
        {"title", "on", "bg", "white", 0},
        {"title", "on", "text", "$", 0},
    };
    for (const Case &c : cases) {
        const CommandSpec *spec = FindCommand(*parser, c.object, c.command);
        ASSERT_NE(nullptr, spec) << c.command;
        // Without this flag a key missing from the command would pass unnoticed, because the
        // checks in the loop would simply not run.
        bool found = false;
        for (int k = 0; k < CountParameters(*spec); ++k) {
            const ParameterSpec &p = spec->parameters[k];
            if (std::strcmp(p.keyC, c.key) != 0)
                continue;
            found = true;
            // An empty default must be a real empty string, as for model in openmodel, because
            // EXPECT_STREQ treats null and "" as different.
            EXPECT_STREQ(c.defaultText, p.defaultC) << c.command << " " << c.key;
            EXPECT_EQ(Widen(c.defaultText), std::wstring(p.defaultW)) << c.key;
            EXPECT_EQ(Widen(c.key), std::wstring(p.keyW));
            EXPECT_EQ(c.type, p.type) << c.command << " " << c.key;
        }
        EXPECT_TRUE(found) << c.command << " " << c.key;
    }
}

TEST(SpecTables, ParametersInTemplateOrder) {
    auto parser = std::make_unique<Parser>();
    struct Case {
        const char *object;
        const char *command;
        std::vector<std::string> keys;
    };
    const std::vector<Case> cases = {
        {"character",
         "talk",
         {"name", "text", "lipsync", "caption", "speed", "pitch", "intonation", "volume", "wait"}},
        {"direct",
         "setcaption",
         {"switch", "displaytime", "color", "font", "fontsize", "x", "y", "height", "width",
          "border", "borderwidth", "bordercolor"}},
        {"camera",
         "twoshot",
         {"name", "target1", "target2", "speed", "dolly", "track", "type", "transition", "adjx",
          "adjy", "adjz", "adjrx", "adjry", "adjrz", "adjvangle", "adjpan", "adjtilt", "adjzoom",
          "wait"}},
        {"direct", "skipscript", {"switch"}},
    };
    for (const Case &c : cases) {
        const CommandSpec *spec = FindCommand(*parser, c.object, c.command);
        ASSERT_NE(nullptr, spec) << c.command;
        // Equal counts are required before the keys are compared: with fewer parameters, the loop
        // would reach a null keyC and compare it with a std::string.
        ASSERT_EQ(static_cast<int>(c.keys.size()), CountParameters(*spec)) << c.command;
        for (std::size_t k = 0; k < c.keys.size(); ++k)
            EXPECT_EQ(c.keys[k], spec->parameters[k].keyC) << c.command << " " << k;
    }
}

// EXPECT_EQ on character pointers compares addresses, so these checks demand that both tables
// point at the same stored texts, not at equal copies. Code that replaces or releases the texts of
// one table therefore affects the other.
TEST(SpecTables, ObjectTableSharesTheCommandTableTexts) {
    auto parser = std::make_unique<Parser>();
    const CommandSpec *specs = parser->GetCommandSpecs();
    const ObjectSpec *objects = parser->GetObjectSpecs();
    // Runs on across the objects instead of restarting for each: the first camera command is
    // compared with specs[58].
    int seen = 0;
    for (int o = 0; o < SPEC_OBJECT_COUNT && objects[o].objectC; ++o) {
        for (int c = 0; c < SPEC_OBJECT_COMMAND_COUNT && objects[o].commands[c].commandC; ++c) {
            const ObjectCommandSpec &entry = objects[o].commands[c];
            const CommandSpec &spec = specs[seen++]; // grouping keeps template order here
            if (c == 0) {
                EXPECT_EQ(spec.objectC, objects[o].objectC); // the first command's word
            }
            // For later commands of an object only the text has to match, since the object entry
            // holds a single pointer, taken from the first command.
            EXPECT_STREQ(spec.objectC, objects[o].objectC);
            EXPECT_EQ(spec.commandC, entry.commandC);
            EXPECT_EQ(spec.commandW, entry.commandW);
            EXPECT_EQ(spec.neverWaits, entry.neverWaits);
            // The inclusive bound lets a full list be compared together with its end mark, so both
            // arrays need a slot at index SPEC_PARAMETER_COUNT.
            for (int k = 0; k <= SPEC_PARAMETER_COUNT; ++k) {
                EXPECT_EQ(spec.parameters[k].keyC, entry.parameters[k].keyC);
                EXPECT_EQ(spec.parameters[k].defaultW, entry.parameters[k].defaultW);
                EXPECT_EQ(spec.parameters[k].type, entry.parameters[k].type);
                // Leaves only after the end slot itself has been compared, which proves that both
                // lists end at the same index.
                if (!spec.parameters[k].keyC)
                    break; // the end of both lists
            }
        }
    }
    // Shows that grouping by object lost no command and added none.
    EXPECT_EQ(132, seen);
}

// The narrow entries set the bounds of both loops, so each narrow text needs a wide partner, but
// an extra wide parameter would not be noticed.
TEST(SpecTables, WideTableMatchesNarrowTable) {
    auto parser = std::make_unique<Parser>();
    const CommandSpec *specs = parser->GetCommandSpecs();
    for (int i = 0; i < 132; ++i) {
        EXPECT_EQ(Widen(specs[i].objectC), std::wstring(specs[i].objectW));
        EXPECT_EQ(Widen(specs[i].commandC), std::wstring(specs[i].commandW));
        for (int k = 0; k < CountParameters(specs[i]); ++k) {
            EXPECT_EQ(Widen(specs[i].parameters[k].keyC),
                      std::wstring(specs[i].parameters[k].keyW));
            EXPECT_EQ(Widen(specs[i].parameters[k].defaultC),
                      std::wstring(specs[i].parameters[k].defaultW));
        }
    }
}

TEST(SpecTables, CaptureCommandIsFound) {
    auto parser = std::make_unique<Parser>();
    EXPECT_TRUE(parser->ReadCaptureCommand());
}

// Tables given by hand: skipped entries, quotes and the table limits.
TEST(SpecTables, OwnTemplatesSkipEmptyAndHashEntriesAndHonourQuotes) {
    auto parser = std::make_unique<Parser>();
    // The two arrays run in parallel, index by index, and each needs its own null end.
    const CHAR8 *narrow[] = {"", "#x:y(a=1)", "x:say(text=\"a,b\",n=1)", "go()", nullptr};
    const WCS16 *wide[] = {L"", L"#x:y(a=1)", L"x:say(text=\"a,b\",n=1)", L"go()", nullptr};
    // Reading replaces the built-in tables rather than appending to them: entry 0 becomes x:say
    // and entry 2 is already the end.
    ASSERT_TRUE(parser->ReadQorvSpec(narrow, wide));
    const CommandSpec *specs = parser->GetCommandSpecs();
    EXPECT_STREQ("x", specs[0].objectC);
    EXPECT_STREQ("say", specs[0].commandC);
    EXPECT_STREQ("text", specs[0].parameters[0].keyC);
    // The comma inside the quotes does not split the parameter, and the quotes stay part of the
    // default, giving five characters.
    EXPECT_STREQ("\"a,b\"", specs[0].parameters[0].defaultC);
    EXPECT_STREQ("n", specs[0].parameters[1].keyC);
    EXPECT_STREQ("1", specs[0].parameters[1].defaultC);
    EXPECT_EQ(nullptr, specs[0].parameters[2].keyC);
    // A template without an object part is filed under "direct". As the two skipped entries leave
    // no gap, go() lands at index 1.
    EXPECT_STREQ("direct", specs[1].objectC);
    EXPECT_STREQ("go", specs[1].commandC);
    EXPECT_EQ(nullptr, specs[2].objectC);
    EXPECT_STREQ("x", parser->GetObjectSpecs()[0].objectC);
    EXPECT_STREQ("direct", parser->GetObjectSpecs()[1].objectC);
}

TEST(SpecTables, TablesBeyondTheirLimitsStopWithoutOverrun) {
    // 310 templates of 25 objects, the first object with 120 commands, one template of 5,000
    // characters: the tables keep what fits.
    std::vector<std::string> texts;
    for (int i = 0; i < 310; ++i) {
        // The first 120 templates belong to o0, and the other 190 go round o1 to o24: i=120 gives
        // o1, i=143 gives o24 and i=144 gives o1 again.
        const int object = i < 120 ? 0 : 1 + (i - 120) % 24;
        texts.push_back("o" + std::to_string(object) + ":c" + std::to_string(i) + "(k=1)");
    }
    // Stays with o0, so the command count of that object is unchanged. The part up to "=" is 10
    // characters, so a cut at 4,096 falls among the v's and leaves a default of 4,086.
    texts[1] = "o0:long(k=" + std::string(5000, 'v') + ")";
    std::vector<std::wstring> wideTexts;
    std::vector<const CHAR8 *> narrow;
    std::vector<const WCS16 *> wide;
    for (const std::string &t : texts)
        wideTexts.push_back(std::wstring(t.begin(), t.end()));
    // Pointers are taken only once both string vectors are complete. Further growth could move the
    // strings, and short ones may keep their characters inside the object, which would leave the
    // pointers dangling.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        narrow.push_back(texts[i].c_str());
        wide.push_back(wideTexts[i].c_str());
    }
    narrow.push_back(nullptr);
    wide.push_back(nullptr);

    auto parser = std::make_unique<Parser>();
    // Too many templates or an overlong one is not an error: the read still reports success.
    ASSERT_TRUE(parser->ReadQorvSpec(narrow.data(), wide.data()));
    const CommandSpec *specs = parser->GetCommandSpecs();
    // Slot 299 holding c299 shows that neither the long template nor the surplus commands of o0
    // were dropped from the command table.
    EXPECT_STREQ("c299", specs[299].commandC);
    // The long template is cut at 4,096 characters, so its ")" is gone: default up to the end.
    EXPECT_EQ(4096u - std::strlen("o0:long(k="), std::strlen(specs[1].parameters[0].defaultC));
    const ObjectSpec *objects = parser->GetObjectSpecs();
    int count = 0;
    while (count < SPEC_OBJECT_COMMAND_COUNT && objects[0].commands[count].commandC)
        ++count;
    // Of the 120 commands of o0, the object table keeps 100, although the command table holds them
    // all.
    EXPECT_EQ(100, count);
    // The twentieth object, first met at i=138, where 1 + 18 % 24 is 19.
    EXPECT_STREQ("o19", objects[19].objectC);
}
