// The built-in defaults: what an empty staging description yields (against a dump typed by
// hand), which targets a description keeps for itself, and how many random draws the step makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "BinDir.h"
#include "DescriptionDump.h"
#include "PloverTestSupport.h"
#include "description/BuiltInDefaults.h"
#include "description/FilDescription.h"
#include "entry/ConversionState.h"
#include "entry/FilConverter.h"
#include "foundation/QorvException.h"

namespace {

using plover::ConversionState;
using plovertest::Wide;

// Each caller gets a state of its own, already holding the shipped keywords. These must be in
// place before a description is read, because built-in values depend on them: emptying ms_mincho
// beforehand leaves the title selector empty.
std::unique_ptr<ConversionState> NewState() {
    auto state = std::make_unique<ConversionState>();
    state->keywords = plovertest::ShippedKeywords();
    return state;
}

// The body goes in without its root element, which is added here. An empty body therefore reads as
// "<staging></staging>", the description that states nothing.
std::string ReadDump(const std::string &body) {
    auto state = NewState();
    plover::readFilDescription(*state, Wide("<staging>" + body + "</staging>"));
    return plovertest::DumpDescription(*state);
}

// A file that cannot be opened gives an empty string instead of an error, so a caller has to check
// for that. Binary mode keeps the line ends as stored, which matters for an exact comparison.
std::string FixtureText(const std::string &name) {
    std::ifstream in(qorvtest::TestsDir() + "/Plover/data/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Matches a whole line. The line break put in front of the dump lets its first line match too, and
// the one required after the text rules out mere prefixes.
bool HasLine(const std::string &dump, const std::string &line) {
    return ("\n" + dump).find("\n" + line + "\n") != std::string::npos;
}

// Lines of the built-in values in the dump's form.
const std::string kHappy = "store happy $ 1: character: expression( name=$1, type=happy, "
                           "degree=$2, speed=$3, wait=$4 )\\n";
// The doubled backslash leaves a backslash and an n in the string. The dump shows a line break
// inside a value that way, so a value of several lines stays on one dump line.
const std::string kTalk =
    "store talk $ 1: character: talk(name=$1, text=\"$2\", lipsync=$3, caption=\"$4\", "
    "speed=$5, pitch=$6, intonation=$7, volume=$8, wait=$9)\\n";
const std::string kRightSuperOff =
    "text rightsuperoff: drawing: display( name=RIGHTSUPERBASE, switch=off )\\n";
// Seven light switches in one value, of which flat0, point3 and point4 are on. A description that
// gives only daylight must still end up with this text.
const std::string kNight =
    "text night: light:switch(name=flat0, switch=on)\\nlight:switch(name=flat1, switch=off)\\n"
    "light:switch(name=flat2, switch=off)\\nlight:switch(name=point1, switch=off)\\n"
    "light:switch(name=point2, switch=off)\\nlight:switch(name=point3, switch=on)\\n"
    "light:switch(name=point4, switch=on)\\n";

// The fixture is asserted to be non-empty first, so an unreadable file stops the test there and is
// not reported as a difference in the defaults.
TEST(BuiltInDefaults, EmptyStagingGivesEveryBuiltInValue) {
    const std::string expected = FixtureText("defaults.dump");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(ReadDump(""), expected);
}

TEST(BuiltInDefaults, PresetsAndSettingByLine) {
    // The forms the converter relies on, apart from the fixture.
    const std::wstring setting = plover::makeDefaultSetting();
    EXPECT_EQ(std::count(setting.begin(), setting.end(), L'\n'), 31);
    // Searching backwards from position 0 can match only at index 0, so this tests how the setting
    // begins.
    EXPECT_EQ(setting.rfind(L"skipscript( switch=on )\n", 0), 0u);
    // The closing command has 25 characters, its line break included. A setting shorter than that
    // would make substr throw std::out_of_range.
    EXPECT_EQ(setting.substr(setting.size() - 25), L"skipscript( switch=off )\n");
    EXPECT_NE(setting.find(L"filename=\"Set\\hall\\hall.obj\""), std::wstring::npos);
    for (const std::wstring &preset :
         {plover::makeDaylightPreset(), plover::makeNightPreset(), plover::makeCandlelightPreset(),
          plover::makeLightoffPreset()}) {
        // One line per light: flat0 to flat2 and point1 to point4, 3 + 4 = 7.
        EXPECT_EQ(std::count(preset.begin(), preset.end(), L'\n'), 7);
        EXPECT_EQ(preset.find(L"flatd"), std::wstring::npos);
    }
    EXPECT_EQ(plover::makeCandlelightPreset(),
              L"light:switch(name=flat0, switch=off)\nlight:switch(name=flat1, switch=off)\n"
              L"light:switch(name=flat2, switch=off)\nlight:switch(name=point1, switch=on)\n"
              L"light:switch(name=point2, switch=on)\nlight:switch(name=point3, switch=off)\n"
              L"light:switch(name=point4, switch=off)\n");
    // The title's text is a single ideographic space (U+3000), not an empty string.
    EXPECT_NE(plover::makeDefaultTitle().find(L"text=\"\u3000\""), std::wstring::npos);
}

// Whether a built-in value comes in is decided target by target, and in a store by character. A
// happy template for A alone leaves "$" to the built-in one, while a happy template without a
// character takes "$" and keeps it out.
TEST(BuiltInDefaults, WhatTheDescriptionGivesStays) {
    // An entry in present may be a whole dump line or just its beginning; an entry in absent is a
    // beginning that no line may have.
    const struct {
        const char *what;
        std::string body;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } cases[] = {
        {"happy only for A: the built-in one serves the others",
         "<happy character=\"A\">h</happy>",
         {kHappy, "store happy A 1: h\\n"},
         {}},
        {"one happy without character keeps the built-in one out",
         "<happy>h</happy>",
         {"store happy $ 1: h\\n"},
         {kHappy}},
        {"talk templates for characters only",
         "<numofchar>2</numofchar><talk character=\"A\">ta</talk><talk character=\"B\">tb</talk>",
         {kTalk, "store talk A 1: ta\\n", "store talk B 1: tb\\n"},
         {}},
        {"a toggle switch stays, a missing one is random",
         "<happy_switch>toggle</happy_switch><sad>s</sad>",
         {"switch happy: toggle", "switch sad: random"},
         {"switch happy: random"}},
        {"a title without all four fonts is no title",
         "<title titlefont_ja=\"a\" titlefont_en=\"b\" subtitlefont_ja=\"c\">t</title>",
         {"title 1: skipscript( switch=on )\\ndrawing: openbase( name=TITLE$1, "
          "color=transparent )\\n"},
         {}},
        {"a complete title keeps the built-in one out",
         "<title titlefont_ja=\"a\" titlefont_en=\"b\" subtitlefont_ja=\"c\" "
         "subtitlefont_en=\"d\">t</title>",
         {"title 1: t\\n | a|b|c|d"},
         {}},
        {"a setting of keyword spaces gets the built-in setting",
         "<setting>\u3000</setting>",
         {"text setting: skipscript( switch=on )\\nset:openmodel( name=S2, "
          "filename=\"Set\\hall\\hall.obj\" )\\nset: change( name=S2 )\\n"},
         {}},
        {"daylight alone keeps its own text",
         "<daylight>d</daylight>",
         {"text daylight: d\\n", kNight},
         {}},
        {"a right super template does not bring its own off text",
         "<rightsuper>r</rightsuper>",
         {"selector rightsuper 1: r\\n", kRightSuperOff},
         {}},
        {"numofchar 1 stays A", "<numofchar>1</numofchar>", {"letter A"}, {"letter B"}},
        {"opening, ending and the camera texts have no default",
         "",
         {},
         {"text opening: ", "text ending: ", "text longshot: ", "text trackshot: "}},
    };
    for (const auto &c : cases) {
        const std::string dump = ReadDump(c.body);
        for (const std::string &line : c.present) {
            // The second condition accepts a line that merely starts with the entry. The built-in
            // title and setting need it, since their entries quote only the opening commands of a
            // longer value.
            EXPECT_TRUE(HasLine(dump, line) || dump.find("\n" + line) != std::string::npos)
                << c.what << ": missing " << line << "\n"
                << dump;
        }
        for (const std::string &line : c.absent) {
            EXPECT_EQ(("\n" + dump).find("\n" + line), std::string::npos)
                << c.what << ": has " << line;
        }
    }
}

TEST(BuiltInDefaults, EmptyMinchoLeavesTheTitleSelectorEmpty) {
    auto state = NewState();
    // The keyword has to be emptied before the reading, which is when the built-in title is made.
    // The switch text is still filled in, so only the title's template is left out.
    state->keywords.Set(plover::KeywordId::ms_mincho, L"");
    plover::readFilDescription(*state, L"<staging></staging>");
    EXPECT_EQ(state->title.Count(), 0);
    EXPECT_EQ(state->titleSwitch, L"random");
    // Everything else is still there.
    EXPECT_EQ(state->selector(L"super").selector.Count(), 1);
}

//! Draws that the generator made since it was seeded with `seed`; -1 beyond 100.
int DrawsSince(std::uint32_t seed, plover::RandomGenerator generator) {
    // The generator is a by-value copy, so drawing from it leaves the caller's state alone. Its
    // next value is then looked up in a freshly seeded sequence: after one draw it would give the
    // second value, which the loop meets at draws = 1.
    const int next = generator.Next();
    plover::RandomGenerator reference;
    reference.Seed(seed);
    for (int draws = 0; draws <= 100; ++draws) {
        if (reference.Next() == next) {
            // The sequence is long enough that equal values mean equal states here.
            plover::RandomGenerator check = reference;
            // Both copies now stand just past the matching value, so their following values can be
            // compared without moving the reference the loop goes on with.
            plover::RandomGenerator after = generator;
            if (check.Next() == after.Next()) {
                return draws;
            }
        }
    }
    return -1;
}

// A store costs one draw when it has a template under "$", however many there are: two happy
// templates make 1, closeup plus twoshot make 2. Templates under letters or pairs, talk stores,
// selectors and plain texts cost nothing.
TEST(BuiltInDefaults, OneDrawPerStoreWithAnyCharacterTemplates) {
    const struct {
        const char *what;
        std::string body;
        int draws;
    } cases[] = {
        {"nothing given", "", 0},
        {"a store with a template for any character", "<happy>h</happy>", 1},
        {"two templates are still one question", "<happy>h1</happy><happy>h2</happy>", 1},
        {"templates under letters only", "<happy character=\"A\">h</happy>", 0},
        {"closeup and twoshot count as well", "<closeup>c</closeup><twoshot>t</twoshot>", 2},
        {"a pair template is no any-pair template",
         "<numofchar>2</numofchar><twoshot character1=\"A\" character2=\"B\">t</twoshot>", 0},
        {"talk stores are only looked at", "<talk>t</talk><subimagetalk>s</subimagetalk>", 0},
        {"selectors and texts draw nothing",
         "<super>s</super><bgm>b</bgm><night>n</night><setting>x</setting>"
         "<title titlefont_ja=\"a\" titlefont_en=\"b\" subtitlefont_ja=\"c\" "
         "subtitlefont_en=\"d\">t</title>",
         0},
        {"toggle switches do not change the question",
         "<sad_switch>toggle</sad_switch><sad>s</sad>", 1},
    };
    for (const auto &c : cases) {
        const std::uint32_t seed = 12345;
        auto state = NewState();
        // Seeding comes before the reading because the draws happen during it, and DrawsSince must
        // start from the same seed to count them.
        state->random.Seed(seed);
        plover::readFilDescription(*state, Wide("<staging>" + c.body + "</staging>"));
        EXPECT_EQ(DrawsSince(seed, state->random), c.draws) << c.what;
    }
}

TEST(BuiltInDefaults, NothingAfterAFailedWalk) {
    auto state = NewState();
    // The probe is called with element names during the walk. Throwing at "ending" breaks the walk
    // off after opening has been stored.
    const auto probe = [](const std::wstring &element) {
        if (element == L"ending") {
            throw std::runtime_error("stop");
        }
    };
    // The probe throws a std::runtime_error, yet a QorvException must come out, so the reader
    // turns one into the other.
    EXPECT_THROW(plover::readFilDescription(
                     *state, L"<staging><opening>o</opening><ending>e</ending></staging>", probe),
                 qorv::QorvException);
    // What was read before the break stays in the state, while the built-in values checked below
    // have not been filled in.
    EXPECT_EQ(state->opening, L"o\n");
    EXPECT_TRUE(state->setting.empty());
    EXPECT_TRUE(state->talk.switchText.empty());
    EXPECT_EQ(state->store(L"happy").store.Count(L"$"), 0);
    EXPECT_EQ(state->selector(L"bgm").selector.Count(), 0);
}

TEST(BuiltInDefaults, OffOnlyWhileTheGuardLives) {
    auto state = NewState();
    {
        // The guard needs a name: an unnamed temporary would be gone at the end of its own
        // statement, before the call it is meant to cover.
        const plover::BuiltInDefaultsOff off;
        plover::registerBuiltInDefaults(*state);
    }
    EXPECT_TRUE(state->setting.empty());
    // The same call on the same state now takes effect, as the guard ended with the block above.
    plover::registerBuiltInDefaults(*state);
    EXPECT_EQ(state->setting, plover::makeDefaultSetting());
    EXPECT_EQ(state->lastCharacterLetter, L'B');
}

} // namespace
