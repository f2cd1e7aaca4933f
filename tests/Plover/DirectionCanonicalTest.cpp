// Direction canonicalisation on the shipped keyword.ini: every direction keyword to its phrase,
// the stop rules of letter and number tests, poses, parameter lists and number normalisation.
#include <gtest/gtest.h>

#include <set>

#include "PloverTestSupport.h"
#include "StateBuilder.h"
#include "directions/DirectionCanonical.h"
#include "entry/ConversionState.h"

namespace {

using namespace plover;
using plovertest::Utf8;
using plovertest::Wide;

//! Direction (or text) in, expected text out.
struct Rewrite {
    // UTF-8 text as a script would hold it; Canonical() widens it before the call, so Japanese and
    // full-width characters can be typed directly in the tables.
    const char *direction;
    // Compared byte for byte in UTF-8, so a full-width letter, a space or the kind of comma must
    // match exactly.
    const char *expected;
};

// gtest builds a new fixture for each TEST_F, so poses registered or keywords changed in one test
// never reach the next.
class CanonicalTest : public ::testing::Test {
protected:
    // The builder is handed the state by the initialiser list, which works because state is
    // declared first and so is already constructed.
    CanonicalTest() : builder(state) {}

    // toCanonicalDirection rewrites its argument in place, so the sample is copied into a local
    // wide string first. What comes back is the whole text, parameters included, not just the
    // phrase.
    std::string Canonical(const std::string &direction) {
        std::wstring text = Wide(direction);
        toCanonicalDirection(state, text);
        return Utf8(text);
    }

    // Taking the array by reference lets the compiler deduce N, so a new row needs no count.
    // EXPECT_EQ rather than ASSERT_EQ lets the remaining rows run after a failure, and the message
    // names the row that failed.
    template <std::size_t N> void ExpectCanonical(const Rewrite (&cases)[N]) {
        for (const Rewrite &r : cases) {
            EXPECT_EQ(Canonical(r.direction), r.expected) << "direction: " << r.direction;
        }
    }

    // Must stay above builder: members are constructed in declaration order, whatever the
    // initialiser list says.
    ConversionState state;
    plovertest::StateBuilder builder;
};

//! A direction keyword, what stands before it in the sample, and its phrase.
struct KeywordCase {
    // Only the id is stored; the keyword's text is read from the state when the test runs, so
    // rewording a keyword in the ini needs no change here.
    KeywordId keyword;
    // The letter, letters or number that the keyword needs in front of it, and empty for keywords
    // that stand alone.
    const char *before;
    const char *phrase;
};

// Numbered variants such as hatena1 and hatena2 are different keywords that end in one phrase, so
// both have a row. Where a letter is required it reappears in the phrase as written: full-width Ｄ
// stays full-width in "upshot of Ｄ". Rows for letter and number keywords need a valid sample in
// the second column, since without one the keyword would be left unchanged.
const KeywordCase kEveryKeyword[] = {
    {KeywordId::happy, "", "happy"},
    {KeywordId::angry, "", "angry"},
    {KeywordId::sad, "", "sad"},
    {KeywordId::surprise, "", "surprise"},
    {KeywordId::komatta, "", "komatta"},
    {KeywordId::hatena1, "", "hatena"},
    {KeywordId::hatena2, "", "hatena"},
    {KeywordId::fear1, "", "fear"},
    {KeywordId::fear2, "", "fear"},
    {KeywordId::disgust, "", "disgust"},
    {KeywordId::neutral, "", "neutral"},
    {KeywordId::bow, "", "bow"},
    {KeywordId::nodnod, "", "nodnod"},
    {KeywordId::nod, "", "nod"},
    {KeywordId::nono, "", "nono"},
    {KeywordId::no, "", "no"},
    {KeywordId::well, "", "well"},
    {KeywordId::look_forward, "", "look forward"},
    {KeywordId::look_at_fellow, "", "look at fellow"},
    {KeywordId::look_at_camera, "", "look at camera"},
    {KeywordId::look_at_picture, "", "look at picture"},
    {KeywordId::look_aside, "", "look aside"},
    {KeywordId::look_right, "", "look right"},
    {KeywordId::look_left, "", "look left"},
    {KeywordId::look_up, "", "look up"},
    {KeywordId::look_down, "", "look down"},
    {KeywordId::look_behind, "", "look behind"},
    {KeywordId::look_at, "B", "look at B"},
    {KeywordId::shake, "", "shake"},
    {KeywordId::stop_shaking, "", "stop shaking"},
    {KeywordId::open_mouth, "", "open mouth"},
    {KeywordId::close_mouth, "", "close mouth"},
    {KeywordId::stand, "", "stand"},
    {KeywordId::sit, "", "sit"},
    {KeywordId::walk_n, "3", "walk 3 steps"},
    {KeywordId::walk, "", "walk"},
    {KeywordId::turn_n, "90", "turn 90 degrees"},
    {KeywordId::turn, "", "turn"},
    {KeywordId::bye, "", "bye"},
    {KeywordId::fall, "", "fall"},
    {KeywordId::fall_backward, "", "fall backward"},
    {KeywordId::get_up, "", "get up"},
    {KeywordId::jump, "", "jump"},
    {KeywordId::invisible, "", "invisible"},
    {KeywordId::visible, "", "visible"},
    {KeywordId::upshot_of1, "A", "upshot of A"},
    {KeywordId::upshot_of2, "B", "upshot of B"},
    {KeywordId::upshot_of3, "c", "upshot of c"},
    {KeywordId::upshot_of4, "Ｄ", "upshot of Ｄ"},
    {KeywordId::upshot1, "", "upshot"},
    {KeywordId::upshot2, "", "upshot"},
    {KeywordId::bustshot_of, "A", "bustshot of A"},
    {KeywordId::waistshot_of1, "B", "waistshot of B"},
    {KeywordId::waistshot_of2, "A", "waistshot of A"},
    {KeywordId::fullshot_of, "B", "fullshot of B"},
    {KeywordId::twoshot_of, "AB", "twoshot of AB"},
    {KeywordId::twoshot, "", "twoshot"},
    {KeywordId::trackshot_on, "A", "trackshot on A"},
    {KeywordId::trackshot, "", "trackshot"},
    {KeywordId::longshot, "", "longshot"},
    {KeywordId::hide_picture, "", "hide picture"},
    {KeywordId::hide_bg_picture, "", "hide bg picture"},
    {KeywordId::hide_right_picture, "", "hide right picture"},
    {KeywordId::hide_left_picture, "", "hide left picture"},
    {KeywordId::back_to_studio, "", "back to studio"},
    {KeywordId::wait_n, "2.5", "wait 2.5 seconds"},
    {KeywordId::wait, "", "wait"},
    {KeywordId::caption_on, "", "caption on"},
    {KeywordId::caption_off, "", "caption off"},
    {KeywordId::right_super_off, "", "right super off"},
    {KeywordId::left_super_off, "", "left super off"},
    {KeywordId::super_off, "", "super off"},
    {KeywordId::daylight, "", "daylight"},
    {KeywordId::night, "", "night"},
    {KeywordId::candlelight, "", "candlelight"},
    {KeywordId::light_off, "", "light off"},
    {KeywordId::opening_off, "", "opening off"},
    {KeywordId::ending_off, "", "ending off"},
    {KeywordId::offline, "", "offline"},
    {KeywordId::online, "", "online"},
    {KeywordId::set, "", "set"},
    {KeywordId::speak_normally, "", "speak normally"},
    {KeywordId::speak_slow, "", "speak slow"},
    {KeywordId::speak_very_slow, "", "speak very slow"},
    {KeywordId::speak_fast, "", "speak fast"},
    {KeywordId::speak_very_fast, "", "speak very fast"},
    {KeywordId::soundfile, "", "soundfile"},
    {KeywordId::voicetype, "", "voicetype"},
    {KeywordId::character1, "", "character"},
    {KeywordId::character2, "", "character"},
    {KeywordId::man_ja, "", "man_ja"},
    {KeywordId::woman_ja, "", "woman_ja"},
    {KeywordId::youngman_ja, "", "youngman_ja"},
    {KeywordId::youngwoman_ja, "", "youngwoman_ja"},
    {KeywordId::oldman_ja, "", "oldman_ja"},
    {KeywordId::oldwoman_ja, "", "oldwoman_ja"},
    {KeywordId::boy_ja, "", "boy_ja"},
    {KeywordId::girl_ja, "", "girl_ja"},
    {KeywordId::littlekid_ja, "", "littlekid_ja"},
    {KeywordId::man_en, "", "man_en"},
    {KeywordId::woman_en, "", "woman_en"},
    {KeywordId::youngman_en, "", "youngman_en"},
    {KeywordId::youngwoman_en, "", "youngwoman_en"},
    {KeywordId::oldman_en, "", "oldman_en"},
    {KeywordId::oldwoman_en, "", "oldwoman_en"},
    {KeywordId::boy_en, "", "boy_en"},
    {KeywordId::girl_en, "", "girl_en"},
    {KeywordId::littlekid_en, "", "littlekid_en"},
    {KeywordId::man, "", "man"},
    {KeywordId::woman, "", "woman"},
    {KeywordId::youngman, "", "youngman"},
    {KeywordId::youngwoman, "", "youngwoman"},
    {KeywordId::oldman, "", "oldman"},
    {KeywordId::oldwoman, "", "oldwoman"},
    {KeywordId::boy, "", "boy"},
    {KeywordId::girl, "", "girl"},
    {KeywordId::littlekid, "", "littlekid"},
    {KeywordId::auto_camera_switching, "", "auto camera switching"},
    {KeywordId::manual_camera_switching, "", "manual camera switching"},
    {KeywordId::auto_gesture1, "", "auto gesture"},
    {KeywordId::auto_gesture2, "", "auto gesture"},
    {KeywordId::manual_gesture1, "", "manual gesture"},
    {KeywordId::manual_gesture2, "", "manual gesture"},
};

// Each row is tried twice, alone and with a comma and a parameter word behind it. For look_at the
// sample is "B" plus the keyword, which gives "look at B"; the second run must give the same
// phrase followed by the untouched comma and word. The parameter is still Japanese afterwards
// because only the direction word is rewritten here.
TEST_F(CanonicalTest, EveryDirectionKeywordBecomesItsPhrase) {
    // The parameters behind a comma stay exactly as written.
    const std::string params =
        Utf8(state.keywords.Get(KeywordId::touten1)) + Utf8(state.keywords.Get(KeywordId::little));
    for (const KeywordCase &c : kEveryKeyword) {
        const std::string keyword = Utf8(state.keywords.Get(c.keyword));
        // Several rows share a phrase, so the trace adds the key name and its text to tell which
        // row failed.
        SCOPED_TRACE(std::string(KeywordTable::KeyName(c.keyword)) + " = " + keyword);
        EXPECT_EQ(Canonical(c.before + keyword), c.phrase);
        EXPECT_EQ(Canonical(c.before + keyword + params), c.phrase + params);
    }
}

// Guards the table above: a keyword added to the enum between happy and manual_gesture2 fails here
// until it gets a row. The check walks the ids as consecutive integers, so it depends on the
// direction keywords staying together in the enum; one placed after manual_gesture2 would need the
// end of the loop moved.
TEST_F(CanonicalTest, TheTableCoversEveryDirectionKeyword) {
    std::set<int> covered;
    for (const KeywordCase &c : kEveryKeyword) {
        covered.insert(static_cast<int>(c.keyword));
    }
    for (int id = static_cast<int>(KeywordId::happy);
         id <= static_cast<int>(KeywordId::manual_gesture2); ++id) {
        EXPECT_EQ(covered.count(id), 1u) << KeywordTable::KeyName(static_cast<KeywordId>(id));
    }
}

// The accepted number is written in normalised form, so full-width "－２．５" comes out as "-2.5". A
// refused number leaves the whole text as it was. "05" fails for its leading zero, "1." for the
// missing decimals, and "3 " for the space between number and keyword.
TEST_F(CanonicalTest, NumberTests) {
    const Rewrite cases[] = {
        {"12歩歩く", "walk 12 steps"},
        {"１２歩歩く", "walk 12 steps"},
        {"1.5歩歩く", "walk 1.5 steps"},
        {"-2歩歩く", "walk -2 steps"},
        {"0.5歩歩く", "walk 0.5 steps"},
        {"－２．５度回る", "turn -2.5 degrees"},
        {"3秒待つ", "wait 3 seconds"},
        {"3秒待つ、待たずに", "wait 3 seconds、待たずに"},
        // No number in front: unchanged, and not the plain word either.
        {"歩歩く", "歩歩く"},
        {"05歩歩く", "05歩歩く"},
        {"1.歩歩く", "1.歩歩く"},
        {"1.2.3歩歩く", "1.2.3歩歩く"},
        {"3 歩歩く", "3 歩歩く"},
        {"たくさん歩歩く", "たくさん歩歩く"},
        {"秒待つ", "秒待つ"},
    };
    ExpectCanonical(cases);
}

// Unlike numbers, letters are copied as written: case and width survive, so "Ｂ" is not turned into
// "B". The two-shot needs two letters, which is why "A" alone and "A1" both leave the text
// unchanged, while "ａＢ" passes with mixed case and width.
TEST_F(CanonicalTest, LetterTests) {
    const Rewrite cases[] = {
        {"Bを見る", "look at B"},
        {"bを見る", "look at b"},
        {"Ｂを見る", "look at Ｂ"},
        {"ｂを見る", "look at ｂ"},
        {"Bを見る，ゆっくり", "look at B，ゆっくり"},
        {"1を見る", "1を見る"},
        {"Aのバストショット", "bustshot of A"},
        {"Zの全身", "fullshot of Z"},
        {"Aのクローズアップ", "upshot of A"},
        {"ABのツーショット", "twoshot of AB"},
        {"ａＢのツーショット", "twoshot of ａＢ"},
        {"Aのツーショット", "Aのツーショット"},
        {"A1のツーショット", "A1のツーショット"},
        {"Bを追う", "trackshot on B"},
        // The ten look words come first: a look word is never read as a letter look.
        {"前を見る", "look forward"},
        {"右を見る", "look right"},
        // Canonical phrases written directly pass unchanged.
        {"look at B", "look at B"},
        {"walk 3 steps", "walk 3 steps"},
        {"twoshot of AB", "twoshot of AB"},
        {"bow", "bow"},
    };
    ExpectCanonical(cases);
}

// The poses registered here have exactly the names of the refused texts, so a test that merely
// failed and moved on would show up as "wave", "skip" or "pair".
TEST_F(CanonicalTest, StoppedTestsReachNoPose) {
    // A letter or number test that finds its keyword in place but no valid letter or number
    // ends everything, so even a pose of exactly that name is not reached.
    builder.Pose(L"1を見る", L"wave").Pose(L"3 歩歩く", L"skip").Pose(L"1Bのツーショット", L"pair");
    EXPECT_EQ(Canonical("1を見る"), "1を見る");
    EXPECT_EQ(Canonical("3 歩歩く"), "3 歩歩く");
    EXPECT_EQ(Canonical("1Bのツーショット"), "1Bのツーショット");
    // A keyword elsewhere than in its letter place is no stop: the next tests and poses run.
    builder.Pose(L"ABを見る", L"stare").Pose(L"を見る", L"gaze");
    // The look test wants its keyword right after one letter. In "ABを見る" it starts at the third
    // character and in "を見る" at the first, so neither counts as in place and the pose is found.
    EXPECT_EQ(Canonical("ABを見る"), "stare");
    EXPECT_EQ(Canonical("を見る"), "gaze");
}

// These keywords need only stand at the start of the direction word. The matched head is replaced
// and whatever follows is kept directly behind it, with no space added: "セット教室" becomes "set教室",
// while "セット 教室" keeps its own space.
TEST_F(CanonicalTest, BeginsTestsKeepTheirRest) {
    const Rewrite cases[] = {
        {"セット 教室", "set 教室"},
        {"セット教室、少し", "set教室、少し"},
        {"声の種類：日本語の男性", "voicetype：日本語の男性"},
        {"日本語の男性", "man_ja"},
        {"英語の老婦人", "oldwoman_en"},
        {"老婦人", "oldwoman"},
        {"男の子です", "boyです"},
        {"人物：先生", "character：先生"},
        {"カメラ自動切替", "auto camera switching"},
        {"自動ジェスチャー", "auto gesture"},
    };
    ExpectCanonical(cases);
}

// The ideographic, full-width and ASCII commas all end the word. Spaces before the comma are
// ignored in the comparison but kept in the result, so "お辞儀 、 大きく" becomes "bow 、 大きく". Bow must
// match the whole word, so "お辞儀する" stays as it is.
TEST_F(CanonicalTest, OnlyTheDirectionWordIsTested) {
    const Rewrite cases[] = {
        {"お辞儀、大きく", "bow、大きく"},
        {"お辞儀 、 大きく", "bow 、 大きく"},
        {"お辞儀,とても速く", "bow,とても速く"},
        // The word is the text before the first comma: a keyword behind it is not read.
        {"手、お辞儀", "手、お辞儀"},
        {"お辞儀する", "お辞儀する"},
        {"", ""},
    };
    ExpectCanonical(cases);
}

// A pose named like a built-in direction cannot replace it: "お辞儀" is registered as "curtsy" but
// still gives "bow". Poses follow the same comma rule as keywords, and an unknown word is returned
// unchanged.
TEST_F(CanonicalTest, PosesComeLast) {
    builder.Pose(L"手を挙げる", L"wave").Pose(L"お辞儀", L"curtsy");
    EXPECT_EQ(Canonical("手を挙げる"), "wave");
    EXPECT_EQ(Canonical("手を挙げる、ゆっくり"), "wave、ゆっくり");
    EXPECT_EQ(Canonical("お辞儀"), "bow");
    EXPECT_EQ(Canonical("手を下げる"), "手を下げる");
}

// Each blanked keyword stands for one kind of test: whole word, letter in front, number in front,
// and beginning of the word. Compared naively, an empty keyword would match far too much, so each
// kind has to skip it.
TEST(CanonicalEmptyKeywords, AnEmptyKeywordNeverMatches) {
    ConversionState state;
    plovertest::StateBuilder builder(state);
    state.keywords.Set(KeywordId::happy, L"");
    state.keywords.Set(KeywordId::look_at, L"");
    state.keywords.Set(KeywordId::walk_n, L"");
    state.keywords.Set(KeywordId::set, L"");
    builder.Pose(L"Bx", L"pose");
    // The empty text would equal an empty happy, "x" would be a letter followed by an empty
    // look_at, and "1" a number followed by an empty walk_n. An empty set would be a prefix of all
    // three.
    for (const std::wstring &unchanged : {std::wstring(), std::wstring(L"x"), std::wstring(L"1")}) {
        std::wstring direction = unchanged;
        toCanonicalDirection(state, direction);
        EXPECT_EQ(direction, unchanged);
    }
    // An empty keyword must not stop the search either: "Bx" has to get past all four blanked
    // tests to reach its pose.
    std::wstring direction = L"Bx";
    toCanonicalDirection(state, direction);
    EXPECT_EQ(direction, L"pose");
}

// Works on a single item, already cut from the list. The match is on the beginning, so "速くて"
// becomes "fastて" instead of being refused; words that are already canonical or unknown pass
// through unchanged.
TEST_F(CanonicalTest, ParameterWords) {
    const Rewrite cases[] = {
        {"速く", "fast"},
        {"とても速く", "very fast"},
        {"とてもゆっくり", "very slow"},
        {"ゆっくり", "slow"},
        {"普通の速さで", "normal speed"},
        {"普通に", "normal degree"},
        {"ほんの少し", "very little"},
        {"少し", "little"},
        {"とても大きく", "very much"},
        {"大きく", "much"},
        {"待たずに", "no blocking"},
        {"待って", "blocking"},
        {"速くて", "fastて"},
        {"fast", "fast"},
        {"x", "x"},
        {"", ""},
    };
    for (const Rewrite &r : cases) {
        std::wstring item = Wide(r.direction);
        canonicalParameterWord(state.keywords, item);
        EXPECT_EQ(Utf8(item), r.expected) << "item: " << r.direction;
    }
}

// Items are read from left to right into three independent values. A later item of the same kind
// wins, so "ゆっくり，速く" ends at speed 2.0. Reading stops at the first unknown item but keeps what
// came before: "速く、ばか" fails with speed 2.0, while "ばか、速く" fails with nothing set. A trailing
// comma leaves an empty last item, which also fails.
TEST_F(CanonicalTest, ParameterLists) {
    const struct {
        const char *text;
        bool ok;
        // Here and in the next two fields, empty means that the text sets no such value.
        const char *speed;
        const char *degree;
        const char *wait;
    } cases[] = {
        {"速く", true, "2.0", "", ""},
        {"とても大きく、待たずに", true, "", "4.0", "no"},
        {"ゆっくり，速く", true, "2.0", "", ""},
        {"ほんの少し,普通の速さで,待って", true, "1.0", "0.25", "yes"},
        {"とてもゆっくり 、 少し", true, "0.25", "0.5", ""},
        {"fast, very much, no blocking", true, "2.0", "4.0", "no"},
        {"very slow", true, "0.25", "", ""},
        {"大きく", true, "", "2.0", ""},
        {"速く、ばか", false, "2.0", "", ""},
        {"速く、", false, "2.0", "", ""},
        {"fast!", false, "", "", ""},
        {"速く!", false, "", "", ""},
        {"ばか、速く", false, "", "", ""},
    };
    for (const auto &c : cases) {
        // The three start at "9", a value no row expects, so the empty results prove that the call
        // clears old values even when it then fails.
        std::wstring speed = L"9";
        std::wstring degree = L"9";
        std::wstring wait = L"9";
        EXPECT_EQ(parseDirectionParameters(state.keywords, Wide(c.text), speed, degree, wait), c.ok)
            << c.text;
        EXPECT_EQ(Utf8(speed), c.speed) << c.text;
        EXPECT_EQ(Utf8(degree), c.degree) << c.text;
        EXPECT_EQ(Utf8(wait), c.wait) << c.text;
    }
}

// The exception to the clearing seen in the list test: with no text at all the call returns false
// before touching the caller's values.
TEST_F(CanonicalTest, AnEmptyParameterTextKeepsTheValues) {
    std::wstring speed = L"2.0";
    std::wstring degree = L"0.5";
    std::wstring wait = L"no";
    EXPECT_FALSE(parseDirectionParameters(state.keywords, L"", speed, degree, wait));
    EXPECT_EQ(speed, L"2.0");
    EXPECT_EQ(degree, L"0.5");
    EXPECT_EQ(wait, L"no");
}

// Empty is the answer for anything refused, and also for zero, so "0" and "-0" give the same
// result as "3x". Decimals are kept as written, so "3.0" is not shortened. Full-width and ASCII
// characters may be mixed in one number, but a space on either side refuses it.
TEST_F(CanonicalTest, NormalizeNumber) {
    const Rewrite cases[] = {
        {"", ""},         {"7", "7"},     {"0", ""},
        {"0.25", "0.25"}, {"-", ""},      {"3.0", "3.0"},
        {"3x", ""},       {"05", ""},     {"1.", ""},
        {"1.2.3", ""},    {"-2", "-2"},   {"0.5", "0.5"},
        {"10", "10"},     {"0.", ""},     {"-0", ""},
        {"-0.5", "-0.5"}, {".5", ""},     {"1-2", ""},
        {"--1", ""},      {"１２", "12"}, {"－０．５", "-0.5"},
        {"３．", ""},     {"９０", "90"}, {"1．5", "1.5"},
        {" 1", ""},       {"1 ", ""},
    };
    for (const Rewrite &r : cases) {
        const std::wstring number = normalizeNumber(state.keywords, Wide(r.direction));
        EXPECT_EQ(Utf8(number), r.expected) << "text: " << r.direction;
        // A normalised number normalises to itself.
        EXPECT_EQ(normalizeNumber(state.keywords, number), number) << "text: " << r.direction;
    }
}

// A digit or sign keyword counts only when it is exactly one character long. With num5 set to two
// characters, neither "五" nor "五五" is read as a digit. ASCII "5" and "." work whatever the
// keywords hold, and the one-character hyphen "マ" is turned into "-".
TEST(CanonicalNumberKeywords, KeywordsCompareAsOneCharacter) {
    ConversionState state;
    plovertest::StateBuilder builder(state);
    state.keywords.Set(KeywordId::num5, L"五五");
    state.keywords.Set(KeywordId::period, L"");
    state.keywords.Set(KeywordId::hyphen, L"マ");
    EXPECT_EQ(normalizeNumber(state.keywords, L"五"), L"");
    EXPECT_EQ(normalizeNumber(state.keywords, L"五五"), L"");
    EXPECT_EQ(normalizeNumber(state.keywords, L"5"), L"5");
    EXPECT_EQ(normalizeNumber(state.keywords, L"1.5"), L"1.5");
    EXPECT_EQ(normalizeNumber(state.keywords, L"マ3"), L"-3");
}

} // namespace
