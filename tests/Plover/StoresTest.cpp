// The random generator, the command template stores and the template selectors.
#include <gtest/gtest.h>

#include <vector>

#include "PloverTestSupport.h"
#include "entry/CommandTemplateStore.h"
#include "entry/ConversionState.h"
#include "entry/RandomGenerator.h"
#include "entry/TemplateSelector.h"

namespace {

using plover::ChooseNumber;
using plover::CommandTemplateStore;
using plover::PairCommandTemplateStore;
using plover::RandomGenerator;
using plover::TemplateSelector;
using plover::TitleFonts;
using plover::TitleSelector;

// The draws follow state = state * 214013 + 2531011 modulo 2^32, and the value comes from the bits
// above the lowest 16. Seed 1 gives the state 2745024, and 2745024 / 65536 rounds down to 41.
// GeneratorDrawing below inverts the same step, so a change to either constant breaks both.
TEST(RandomGenerator, SeedOneGivesTheKnownSequence) {
    RandomGenerator random;
    random.Seed(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724};
    for (int value : expected) {
        EXPECT_EQ(random.Next(), value);
    }
    RandomGenerator fresh; // starts from 1 as well
    EXPECT_EQ(fresh.Next(), 41);
}

// These are the six draws of the test above, mapped to 1..3, so one Choose call uses up one draw.
// For example 18467 * 3 = 55401 lies between 32767 and 65534 and gives 2, while 26500 * 3 = 79500
// lies above 65534 and gives 3.
TEST(RandomGenerator, SeedOnePicksForThree) {
    RandomGenerator random;
    random.Seed(1);
    const int expected[] = {1, 2, 1, 3, 2, 2};
    for (int k : expected) {
        EXPECT_EQ(random.Choose(3), k);
    }
}

TEST(RandomGenerator, ValuesStayWithin15Bits) {
    RandomGenerator random;
    // All bits set puts the state at the top of the unsigned range, where signed arithmetic would
    // show itself as negative draws.
    random.Seed(0xFFFFFFFFu);
    for (int i = 0; i < 100000; ++i) {
        const int value = random.Next();
        // ASSERT rather than EXPECT ends the test at the first bad draw instead of reporting up to
        // 100000 of them.
        ASSERT_GE(value, 0);
        ASSERT_LE(value, 32767);
    }
}

TEST(ChooseNumber, Boundaries) {
    // The steps lie at multiples of 32767 / n, not 32768 / n: 21845 * 3 = 65535 is just past 2 *
    // 32767 = 65534, so k is 3, whereas 2 * 32768 = 65536 would still leave it at 2. The ends are
    // held inside 1..n, so r = 0 gives 1 and r = 32767 gives n. With n = 100000 the product is
    // 3276700000, more than a signed 32-bit integer can hold, so that row also guards the width of
    // the arithmetic.
    const struct {
        int r;
        int n;
        int k;
    } cases[] = {
        {0, 1, 1},
        {32767, 1, 1},
        {0, 2, 1},
        {16383, 2, 1},
        {16384, 2, 2},
        {32767, 2, 2},
        {0, 3, 1},
        {10922, 3, 1},
        {10923, 3, 2},
        {21844, 3, 2},
        {21845, 3, 3},
        {32767, 3, 3},
        {32767, 100000, 100000},
        {0, 100000, 1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ChooseNumber(c.r, c.n), c.k) << "r=" << c.r << " n=" << c.n;
    }
}

//! A generator whose next draw is r: seeded so that the state after one step is r << 16.
RandomGenerator GeneratorDrawing(int r) {
    // This must be the generator's own multiplier. It is odd, so it has an inverse modulo 2^32 and
    // the step can be run backwards.
    const std::uint32_t multiplier = 214013u;
    std::uint32_t inverse = multiplier; // Newton's iteration for the inverse modulo 2^32
    // An odd number times itself is 1 modulo 8, so the starting guess is right in its lowest 3
    // bits. A pass doubles the right bits: 6, 12, 24, then past 32 on the fourth. The fifth
    // changes nothing more. Unsigned wrap-around supplies the modulo 2^32.
    for (int i = 0; i < 5; ++i) {
        inverse *= 2u - multiplier * inverse;
    }
    RandomGenerator chosen;
    // Solves seed * 214013 + 2531011 = r << 16 for the seed. The cast comes before the shift so
    // that the arithmetic stays unsigned and wraps when r << 16 is smaller than 2531011, as for r
    // = 0. Here r must lie in 0..32767, the range of a draw.
    chosen.Seed(((static_cast<std::uint32_t>(r) << 16) - 2531011u) * inverse);
    // Next moves the state on, so the check draws from a copy and the caller gets a generator that
    // has not drawn yet. EXPECT is needed here because the ASSERT macros return without a value,
    // which a function with a result cannot do.
    RandomGenerator probe = chosen;
    EXPECT_EQ(probe.Next(), r);
    return chosen;
}

TEST(CommandTemplateStore, RegisterNumbersPerKey) {
    CommandTemplateStore store;
    RandomGenerator random;
    EXPECT_TRUE(store.Register(L"A", L"A1\n"));
    EXPECT_TRUE(store.Register(L"A", L"A2\n"));
    EXPECT_TRUE(store.Register(L"A", L"A3\n"));
    EXPECT_TRUE(store.Register(L"$", L"S1\n"));
    EXPECT_EQ(store.Count(L"A"), 3);
    EXPECT_EQ(store.Count(L"$"), 1);
    // Count looks at the key itself: \"B\" counts 0 although a Get for it would fall back to the
    // \"$\" template.
    EXPECT_EQ(store.Count(L"B"), 0);
    std::vector<std::wstring> got;
    for (int i = 0; i < 5; ++i) {
        got.push_back(store.Get(L"A", L"toggle", random));
    }
    // The fourth Get wraps round to the first template. The extra brackets keep the commas inside
    // the braces from splitting the macro's arguments.
    EXPECT_EQ(got, (std::vector<std::wstring>{L"A1\n", L"A2\n", L"A3\n", L"A1\n", L"A2\n"}));
    EXPECT_EQ(store.Get(L"$", L"toggle", random), L"S1\n");
}

// The fallback has one counter, held for \"$\" and not for the character who asks. A, B, A, C
// therefore receive T1, T2, T3, T1; with a counter per character, B would start at T1 again.
TEST(CommandTemplateStore, CharactersWithoutTemplatesShareTheTurnOfDollar) {
    CommandTemplateStore store;
    RandomGenerator random;
    store.Register(L"$", L"T1\n");
    store.Register(L"$", L"T2\n");
    store.Register(L"$", L"T3\n");
    EXPECT_EQ(store.Get(L"A", L"toggle", random), L"T1\n");
    EXPECT_EQ(store.Get(L"B", L"toggle", random), L"T2\n");
    EXPECT_EQ(store.Get(L"A", L"toggle", random), L"T3\n");
    EXPECT_EQ(store.Get(L"C", L"toggle", random), L"T1\n");
}

// The calls for C and A alternate, so a counter shared between \"C\" and \"$\" would skip a
// template. With counters of their own, C gets C1 then C2 and A gets S1 then S2.
TEST(CommandTemplateStore, OwnTemplatesKeepTheirOwnCounter) {
    CommandTemplateStore store;
    RandomGenerator random;
    store.Register(L"$", L"S1\n");
    store.Register(L"$", L"S2\n");
    store.Register(L"C", L"C1\n");
    store.Register(L"C", L"C2\n");
    EXPECT_EQ(store.Get(L"C", L"toggle", random), L"C1\n");
    EXPECT_EQ(store.Get(L"A", L"toggle", random), L"S1\n");
    EXPECT_EQ(store.Get(L"C", L"toggle", random), L"C2\n");
    EXPECT_EQ(store.Get(L"A", L"toggle", random), L"S2\n");
}

TEST(CommandTemplateStore, NoTemplatesGiveEmptyText) {
    CommandTemplateStore store;
    RandomGenerator random;
    EXPECT_EQ(store.Get(L"A", L"toggle", random), L"");
    EXPECT_EQ(store.Get(L"A", L"random", random), L"");
    // Registering \"B\" makes the store non-empty, so the next look-ups show that another
    // character's template is never borrowed. An empty key is accepted too and gives empty text.
    store.Register(L"B", L"B1\n");
    EXPECT_EQ(store.Get(L"C", L"toggle", random), L""); // no "$" fallback
    EXPECT_EQ(store.Get(L"", L"toggle", random), L"");
}

// Register and Get both cut the key to its first character, so a template registered for \"Anna\"
// lands under \"A\" and \"Alex\" finds it. The pair store below does not do this.
TEST(CommandTemplateStore, KeyCountsByItsFirstCharacter) {
    CommandTemplateStore store;
    RandomGenerator random;
    store.Register(L"Anna", L"X\n");
    EXPECT_EQ(store.Count(L"A"), 1);
    EXPECT_EQ(store.Get(L"A", L"toggle", random), L"X\n");
    EXPECT_EQ(store.Get(L"Alex", L"toggle", random), L"X\n");
}

TEST(PairCommandTemplateStore, KeyIsTheWholeText) {
    PairCommandTemplateStore store;
    RandomGenerator random;
    store.Register(L"Anna", L"X\n");
    store.Register(L"AB", L"AB1\n");
    store.Register(L"$", L"S1\n");
    // No cutting to the first character here: \"Anna\" leaves \"A\" without a template. The order
    // of letters counts as well, so \"BA\" does not find \"AB\" and takes the \"$\" template, as
    // \"A\" does.
    EXPECT_EQ(store.Count(L"A"), 0);
    EXPECT_EQ(store.Get(L"Anna", L"toggle", random), L"X\n");
    EXPECT_EQ(store.Get(L"AB", L"toggle", random), L"AB1\n");
    EXPECT_EQ(store.Get(L"BA", L"toggle", random), L"S1\n");
    EXPECT_EQ(store.Get(L"A", L"toggle", random), L"S1\n");
}

TEST(CommandTemplateStore, RandomModesDrawAndLeaveTheCounter) {
    // Only exactly "toggle" is in turn; every other mode draws.
    const wchar_t *modes[] = {L"random", L"", L"Toggle", L"TOGGLE", L"toggle "};
    for (const wchar_t *mode : modes) {
        // A new store for each mode, so that its turn begins at the first template whatever the
        // previous mode did.
        CommandTemplateStore store;
        store.Register(L"A", L"A1\n");
        store.Register(L"A", L"A2\n");
        RandomGenerator random = GeneratorDrawing(32767); // picks 2 of 2
        EXPECT_EQ(store.Get(L"A", mode, random), L"A2\n") << plovertest::Utf8(mode);
        RandomGenerator low = GeneratorDrawing(16383); // picks 1 of 2
        EXPECT_EQ(store.Get(L"A", mode, low), L"A1\n") << plovertest::Utf8(mode);
        // The counter did not move: toggle still starts at 1.
        EXPECT_EQ(store.Get(L"A", L"toggle", random), L"A1\n") << plovertest::Utf8(mode);
    }
}

// The draw decides through the store and the selector just as through ChooseNumber.
TEST(CommandTemplateStore, RandomDrawsOnTheBounds) {
    // The rows are the draws on either side of each step for n = 2 and n = 3, with the two extreme
    // draws for n = 3. They must agree with the ChooseNumber table above.
    const struct {
        int n;
        int r;
        int k;
    } cases[] = {{2, 16383, 1}, {2, 16384, 2}, {3, 10922, 1}, {3, 10923, 2},
                 {3, 21844, 2}, {3, 21845, 3}, {3, 0, 1},     {3, 32767, 3}};
    for (const auto &c : cases) {
        CommandTemplateStore store;
        PairCommandTemplateStore pairs;
        TemplateSelector selector;
        for (int i = 1; i <= c.n; ++i) {
            // The template's text carries its own number, so the text returned tells which k was
            // chosen.
            store.Register(L"$", L"T" + std::to_wstring(i));
            pairs.Register(L"$", L"T" + std::to_wstring(i));
            selector.Add(L"T" + std::to_wstring(i));
        }
        const std::wstring expected = L"T" + std::to_wstring(c.k);
        // One generator for each object, since a shared one would have moved past the wanted draw
        // after the first Get. \"A\" and \"AB\" have no templates of their own and reach the \"$\"
        // ones, while the selector has no keys at all.
        RandomGenerator forStore = GeneratorDrawing(c.r);
        RandomGenerator forPairs = GeneratorDrawing(c.r);
        RandomGenerator forSelector = GeneratorDrawing(c.r);
        EXPECT_EQ(store.Get(L"A", L"random", forStore), expected) << c.r << " of " << c.n;
        EXPECT_EQ(pairs.Get(L"AB", L"random", forPairs), expected) << c.r << " of " << c.n;
        EXPECT_EQ(selector.Choose(L"random", forSelector), expected) << c.r << " of " << c.n;
    }
}

TEST(CommandTemplateStore, RandomNeverPassesTheCount) {
    CommandTemplateStore store;
    for (int i = 1; i <= 3; ++i) {
        store.Register(L"$", L"T" + std::to_wstring(i));
    }
    RandomGenerator random;
    // A fixed seed gives the same 3000 draws on every run, so the counts below cannot fail by
    // chance.
    random.Seed(12345);
    // Indexed by the digit in the template's text, 1 to 3, so slot 0 has no template.
    int seen[4] = {0, 0, 0, 0};
    for (int i = 0; i < 3000; ++i) {
        const std::wstring got = store.Get(L"B", L"random", random);
        // Must come before the indexing below: an empty result, which Get gives when it finds no
        // template, would have no second character to read.
        ASSERT_EQ(got.size(), 2u);
        ++seen[got[1] - L'0'];
    }
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[2], 0);
    EXPECT_GT(seen[3], 0);
}

// With one template the turn wraps back to it after each toggle, and the draw can only give 1, so
// mixing the modes makes no difference.
TEST(CommandTemplateStore, OneTemplateInEitherMode) {
    CommandTemplateStore store;
    RandomGenerator random;
    store.Register(L"A", L"only\n");
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(store.Get(L"A", L"random", random), L"only\n");
        EXPECT_EQ(store.Get(L"A", L"toggle", random), L"only\n");
    }
}

TEST(CommandTemplateStore, ClearStartsNumberingAgain) {
    CommandTemplateStore store;
    RandomGenerator random;
    store.Register(L"A", L"old1\n");
    store.Register(L"A", L"old2\n");
    // Moves the turn on to the second template. Had Clear kept that turn, the last Get would
    // return new2 instead of new1. The Get on the cleared store must not move it either.
    store.Get(L"A", L"toggle", random);
    store.Clear();
    EXPECT_EQ(store.Get(L"A", L"toggle", random), L"");
    EXPECT_EQ(store.Count(L"A"), 0);
    store.Register(L"A", L"new1\n");
    store.Register(L"A", L"new2\n");
    EXPECT_EQ(store.Get(L"A", L"toggle", random), L"new1\n");
}

TEST(TemplateSelector, ToggleGoesRoundAndResetEmpties) {
    TemplateSelector selector;
    RandomGenerator random;
    selector.Add(L"T1");
    selector.Add(L"T2");
    selector.Add(L"T3");
    EXPECT_EQ(selector.Count(), 3);
    std::vector<std::wstring> got;
    for (int i = 0; i < 4; ++i) {
        got.push_back(selector.Choose(L"toggle", random));
    }
    EXPECT_EQ(got, (std::vector<std::wstring>{L"T1", L"T2", L"T3", L"T1"}));
    // After four choices the turn stands at the second template, so U1 below shows that Reset put
    // back the turn as well as removing the templates.
    selector.Reset();
    EXPECT_EQ(selector.Count(), 0);
    EXPECT_EQ(selector.Choose(L"toggle", random), L"");
    selector.Add(L"U1");
    selector.Add(L"U2");
    EXPECT_EQ(selector.Choose(L"toggle", random), L"U1");
}

TEST(TemplateSelector, RandomLeavesTheTurnAlone) {
    TemplateSelector selector;
    selector.Add(L"only");
    RandomGenerator random;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(selector.Choose(L"random", random), L"only");
    }
    selector.Add(L"second");
    RandomGenerator high = GeneratorDrawing(32767);
    // \"Toggle\" with a capital counts as a random mode. Taken as toggle it would return \"only\"
    // here and move the turn, and the next line would then return \"second\".
    EXPECT_EQ(selector.Choose(L"Toggle", high), L"second");
    EXPECT_EQ(selector.Choose(L"toggle", random), L"only"); // turn still at 1
}

// An empty selector returns before any template is picked, so callers may choose without checking
// Count first.
TEST(TemplateSelector, EmptySelectorGivesEmptyTextInEitherMode) {
    TemplateSelector selector;
    RandomGenerator random;
    EXPECT_EQ(selector.Choose(L"random", random), L"");
    EXPECT_EQ(selector.Choose(L"toggle", random), L"");
}

TEST(TitleSelector, AddRefusesAnyEmptyPart) {
    // The order of the fields is Japanese title, English title, Japanese subtitle, English
    // subtitle, as the cases below name them.
    const TitleFonts full{L"J", L"E", L"j", L"e"};
    const struct {
        const char *what;
        std::wstring text;
        TitleFonts fonts;
    } cases[] = {
        {"empty template", L"", full},
        {"empty Japanese title font", L"T", {L"", L"E", L"j", L"e"}},
        {"empty English title font", L"T", {L"J", L"", L"j", L"e"}},
        {"empty Japanese subtitle font", L"T", {L"J", L"E", L"", L"e"}},
        {"empty English subtitle font", L"T", {L"J", L"E", L"j", L""}},
    };
    for (const auto &c : cases) {
        TitleSelector selector;
        // A valid entry goes in first, so a count of 1 after the refused Add shows both that
        // nothing was added and that the earlier entry is still there.
        selector.Add(L"first", full);
        EXPECT_FALSE(selector.Add(c.text, c.fonts)) << c.what;
        EXPECT_EQ(selector.Count(), 1) << c.what;
    }
}

TEST(TitleSelector, ChooseCopiesTheChosenFonts) {
    TitleSelector selector;
    RandomGenerator random;
    const TitleFonts first{L"J1", L"E1", L"j1", L"e1"};
    const TitleFonts second{L"J2", L"E2", L"j2", L"e2"};
    ASSERT_TRUE(selector.Add(L"T1", first));
    ASSERT_TRUE(selector.Add(L"T2", second));
    // Choose fills this record as an output, and text and fonts move on together. When there is
    // nothing to choose it returns empty text and leaves the record as it was, so the caller must
    // give it usable values beforehand.
    TitleFonts fonts;
    EXPECT_EQ(selector.Choose(L"toggle", fonts, random), L"T1");
    EXPECT_EQ(fonts, first);
    EXPECT_EQ(selector.Choose(L"toggle", fonts, random), L"T2");
    EXPECT_EQ(fonts, second);

    TitleSelector empty;
    TitleFonts untouched{L"a", L"b", L"c", L"d"};
    EXPECT_EQ(empty.Choose(L"toggle", untouched, random), L"");
    EXPECT_EQ(untouched, (TitleFonts{L"a", L"b", L"c", L"d"}));
    selector.Reset();
    EXPECT_EQ(selector.Choose(L"toggle", untouched, random), L"");
    EXPECT_EQ(selector.Count(), 0);
}

// Title and subtitle get the same defaults: the Mincho font from the keywords for Japanese text
// and Century for English.
TEST(TitleFonts, DefaultRecordUsesTheMinchoKeyword) {
    const auto keywords = plovertest::ShippedKeywords();
    const TitleFonts fonts = TitleFonts::Default(keywords);
    EXPECT_EQ(fonts, (TitleFonts{L"IPA\x660E\x671D", L"Century", L"IPA\x660E\x671D", L"Century"}));
}

TEST(ConversionState, StartsEmptyWithTheCastTables) {
    plover::ConversionState state;
    EXPECT_FALSE(plover::isAutoGestureOn(state, L"C"));
    EXPECT_FALSE(plover::isAutoGestureOn(state, L"AB"));
    // Checked after the look-ups above, so a look-up that inserted a missing key would show in the
    // size.
    EXPECT_EQ(state.characters.autoGesture.size(), 26u);
    EXPECT_EQ(state.characters.talkSpeed.size(), 26u);
    EXPECT_EQ(state.characters.talkSpeed.at(L'Z'), L"1.0");
    state.characters.autoGesture[L"C"] = true;
    EXPECT_TRUE(plover::isAutoGestureOn(state, L"C"));

    EXPECT_EQ(state.lastCharacterLetter, L'\0');
    EXPECT_TRUE(state.scene.openingOn);
    EXPECT_EQ(state.scene.initialLighting, -1);
    // Every store, selector and text is there by its element name, and empty.
    for (const wchar_t *name : plover::ConversionState::kDirectionStoreNames) {
        // The find functions return null for an unknown name, while store() throws
        // std::out_of_range, as the end of this test shows. Asserting on the pointer first reports
        // a missing name in plain words instead of through an exception.
        ASSERT_NE(state.findStore(name), nullptr) << plovertest::Utf8(name);
        EXPECT_EQ(state.store(name).store.Count(L"$"), 0);
        EXPECT_EQ(state.store(name).switchText, L"");
    }
    for (const wchar_t *name : plover::ConversionState::kSelectorNames) {
        ASSERT_NE(state.findSelector(name), nullptr) << plovertest::Utf8(name);
        EXPECT_EQ(state.selector(name).selector.Count(), 0);
    }
    for (const wchar_t *name : plover::ConversionState::kSceneTextNames) {
        ASSERT_NE(state.findSceneText(name), nullptr) << plovertest::Utf8(name);
    }
    EXPECT_EQ(state.findStore(L"talk"), nullptr); // talk stores are fields of their own
    EXPECT_EQ(state.findStore(L"title"), nullptr);
    EXPECT_THROW(state.store(L"unknown"), std::out_of_range);
}

} // namespace
