// Sentence splitting: the worked examples in both languages, the length boundaries, combined
// marks, waits, failures, and a property run over generated texts.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "PloverTestSupport.h"
#include "StateBuilder.h"
#include "TempDir.h"
#include "entry/ConversionState.h"
#include "entry/SentenceSplitter.h"

namespace {

using namespace plover;
using plovertest::Utf8;
using plovertest::Wide;

//! n copies of a character.
std::wstring Repeat(std::size_t n, wchar_t c) {
    return std::wstring(n, c);
}

//! Lines of a template "$9|$2\n": wait, a bar and the text.
std::wstring Line(const std::wstring &wait, const std::wstring &text) {
    return wait + L"|" + text + L"\n";
}

//! The lines of a text split with wait flag 0: "no" on the last line only.
std::wstring LastWaitsNo(const std::vector<const char *> &lines) {
    std::wstring expected;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        expected += Line(i + 1 == lines.size() ? L"no" : L"yes", Wide(lines[i]));
    }
    return expected;
}

class SplitTest : public ::testing::Test {
protected:
    SplitTest() : builder(state) {
        builder.Talk(L"$", L"$9|$2\n").TalkSwitch(L"random").Defaults();
    }

    std::wstring Japanese(const std::wstring &text, int wait = 1) {
        return splitJapaneseTalk(state, L"A", text, wait);
    }
    std::wstring English(const std::wstring &text, int wait = 1) {
        return splitEnglishTalk(state, L"A", text, wait);
    }

    ConversionState state;
    plovertest::StateBuilder builder;
};

TEST_F(SplitTest, JapaneseWorkedExamples) {
    // 20 + 25 + 25: the first two pieces together, then the third.
    const std::wstring p20 = Repeat(19, L'あ') + L"、";
    const std::wstring p25 = Repeat(24, L'い') + L"、";
    const std::wstring q25 = Repeat(25, L'う');
    EXPECT_EQ(Japanese(p20 + p25 + q25), Line(L"yes", p20 + p25) + Line(L"yes", q25));
    EXPECT_EQ(Japanese(p20 + p25 + q25, 0), Line(L"yes", p20 + p25) + Line(L"no", q25));
    // 30 + 30 + 40: two pieces together would pass 58.
    const std::wstring p30 = Repeat(29, L'か') + L"、";
    const std::wstring r30 = Repeat(29, L'き') + L"、";
    const std::wstring q40 = Repeat(40, L'く');
    EXPECT_EQ(Japanese(p30 + r30 + q40, 0),
              Line(L"yes", p30) + Line(L"yes", r30) + Line(L"no", q40));
    // 100 without a piece mark: 58 and 42.
    EXPECT_EQ(Japanese(Repeat(100, L'さ'), 0),
              Line(L"yes", Repeat(58, L'さ')) + Line(L"no", Repeat(42, L'さ')));
}

TEST_F(SplitTest, EnglishWorkedExamples) {
    // 40 + 45 + 45: the chunk keeps the blank after its comma.
    const std::wstring p1 = Repeat(39, L'a') + L",";
    const std::wstring p2 = L" " + Repeat(43, L'b') + L",";
    const std::wstring p3 = L" " + Repeat(44, L'c');
    EXPECT_EQ(English(p1 + p2 + p3, 0), Line(L"yes", p1 + p2) + Line(L"no", Repeat(44, L'c')));
    // 50 + 75 + 70: the first two together would pass 120.
    const std::wstring q1 = Repeat(49, L'd') + L",";
    const std::wstring q2 = L" " + Repeat(73, L'e') + L",";
    const std::wstring q3 = L" " + Repeat(69, L'f');
    EXPECT_EQ(English(q1 + q2 + q3, 0), Line(L"yes", q1) + Line(L"yes", Repeat(73, L'e') + L",") +
                                            Line(L"no", Repeat(69, L'f')));
    // 30 words of six letters: the first 120 characters end inside word 18, so the line goes
    // back to the last blank (17 words), and the 13 words left make the second line.
    std::wstring words;
    for (int i = 0; i < 30; ++i) {
        words += (i == 0 ? L"" : L" ") + std::wstring(6, static_cast<wchar_t>(L'a' + i % 26));
    }
    EXPECT_EQ(English(words, 0),
              Line(L"yes", words.substr(0, 118)) + Line(L"no", words.substr(119)));
    // One word longer than 120: cut at 120.
    EXPECT_EQ(English(Repeat(130, L'x')),
              Line(L"yes", Repeat(120, L'x')) + Line(L"yes", Repeat(10, L'x')));
}

TEST_F(SplitTest, LengthBoundaries) {
    // 40 characters are one line; 41 go through the pieces, which gather again into one line
    // because no piece is left once the chunk passes 40.
    const std::wstring s40 = Repeat(19, L'た') + L"、" + Repeat(20, L'ち');
    const std::wstring s41 = Repeat(20, L'た') + L"、" + Repeat(20, L'ち');
    EXPECT_EQ(Japanese(s40), Line(L"yes", s40));
    EXPECT_EQ(Japanese(s41), Line(L"yes", s41));
    // 58 characters without a mark still fit a line; 59 are cut.
    EXPECT_EQ(Japanese(Repeat(58, L'な')), Line(L"yes", Repeat(58, L'な')));
    EXPECT_EQ(Japanese(Repeat(59, L'な')), Line(L"yes", Repeat(58, L'な')) + Line(L"yes", L"な"));
    // English: 60 and 61, 120 and 121.
    EXPECT_EQ(English(Repeat(60, L'm')), Line(L"yes", Repeat(60, L'm')));
    EXPECT_EQ(English(Repeat(120, L'm')), Line(L"yes", Repeat(120, L'm')));
    EXPECT_EQ(English(Repeat(121, L'm')), Line(L"yes", Repeat(120, L'm')) + Line(L"yes", L"m"));
}

TEST_F(SplitTest, JapaneseSentences) {
    const struct {
        const char *text;
        std::vector<const char *> lines;
    } cases[] = {
        {"はい。いいえ。", {"はい。", "いいえ。"}},
        // A kuten that begins a combined mark ends nothing.
        {"はい。」と言った。次。", {"はい。」と言った。", "次。"}},
        {"はい。）と。』も。)も。終わり", {"はい。）と。』も。)も。", "終わり"}},
        {"句点のない文", {"句点のない文"}},
        {"はい。　 ", {"はい。"}},
        {"はい。　いいえ。  ", {"はい。", "いいえ。"}},
        {"。。", {"。", "。"}},
        {"「はい。」", {"「はい。」"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Utf8(Japanese(Wide(c.text), 0)), Utf8(LastWaitsNo(c.lines))) << c.text;
    }
}

TEST_F(SplitTest, EnglishSentences) {
    const struct {
        const char *text;
        std::vector<const char *> lines;
    } cases[] = {
        {"Hello. World.", {"Hello.", "World."}},
        {"Really? Yes! Fine.", {"Really? Yes! Fine."}},
        {"He said 'no.' Then left.", {"He said 'no.'", "Then left."}},
        {"Mr. Smith is here.", {"Mr.", "Smith is here."}},
        {"One sentence.", {"One sentence."}},
        {"End 'quote.'", {"End 'quote.'"}},
        {"3.5 points", {"3.5 points"}},
        {"a.b. c", {"a.b.", "c"}},
        {"Wait. ", {"Wait."}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Utf8(English(Wide(c.text), 0)), Utf8(LastWaitsNo(c.lines))) << c.text;
    }
}

TEST_F(SplitTest, WaitFlagZeroOnlyOnTheLastLine) {
    const std::wstring text = L"One. Two. " + Repeat(130, L'z');
    EXPECT_EQ(English(text, 0), Line(L"yes", L"One.") + Line(L"yes", L"Two.") +
                                    Line(L"yes", Repeat(120, L'z')) +
                                    Line(L"no", Repeat(10, L'z')));
    // Any flag other than 1 means "no".
    EXPECT_EQ(English(L"One.", 7), Line(L"no", L"One."));
    EXPECT_EQ(English(L"One.", 1), Line(L"yes", L"One."));
}

TEST_F(SplitTest, EmptyAndOutsideTheCast) {
    EXPECT_EQ(Japanese(L""), L"");
    EXPECT_EQ(Japanese(L" 　 "), L"");
    EXPECT_EQ(splitJapaneseTalk(state, L"", L"はい。", 1), L"");
    EXPECT_EQ(splitEnglishTalk(state, L"C", L"Hi.", 1), L"");
}

TEST_F(SplitTest, AFailureOnTheThirdSentenceDropsAllLines) {
    // In turn, the third template is empty, which no talk line can be made from.
    ConversionState other;
    plovertest::StateBuilder(other)
        .Talk(L"A", L"1|$2\n")
        .Talk(L"A", L"2|$2\n")
        .Talk(L"A", L"")
        .TalkSwitch(L"toggle")
        .Defaults();
    EXPECT_EQ(splitEnglishTalk(other, L"A", L"One. Two.", 1), L"1|One.\n2|Two.\n");
    EXPECT_EQ(splitEnglishTalk(other, L"A", L"One. Two. Three.", 1), L"");
}

TEST_F(SplitTest, CharactersOutsideTheBasicPlaneAreNeverCut) {
    const wchar_t rare = static_cast<wchar_t>(0x20BB7);
    const std::wstring text = Repeat(100, rare);
    EXPECT_EQ(Japanese(text), Line(L"yes", Repeat(58, rare)) + Line(L"yes", Repeat(42, rare)));
    // Each line survives a round trip through UTF-8 unchanged.
    const std::wstring lines = Japanese(Repeat(57, L'あ') + Repeat(5, rare));
    EXPECT_EQ(Wide(Utf8(lines)), lines);
    EXPECT_EQ(lines, Line(L"yes", Repeat(57, L'あ') + rare) + Line(L"yes", Repeat(4, rare)));
}

TEST(SplitEmptyMarks, AnEmptyMarkFindsNothing) {
    // A keyword.ini whose sentence, combined and piece marks are empty.
    std::string ini;
    for (const auto &pair : plovertest::ParseKeywordSection(plovertest::ShippedKeywordBytes())) {
        const bool empty =
            pair.first == "kuten" || pair.first == "touten2" || pair.first.rfind("kuten_", 0) == 0;
        ini += pair.first + "=" + (empty ? std::string() : Utf8(pair.second)) + "\n";
    }
    qorvtest::TempDir folder;
    folder.write("keyword.ini", "[KEYWORD_STRING]\n" + ini);
    ConversionState state;
    plovertest::StateBuilder builder(state);
    ASSERT_TRUE(state.keywords.Load(Wide(folder.path())));
    ASSERT_TRUE(state.keywords.Get(KeywordId::kuten).empty());
    ASSERT_TRUE(state.keywords.Get(KeywordId::touten2).empty());
    builder.Talk(L"$", L"$2\n").TalkSwitch(L"random").Defaults();
    const std::wstring text = Wide("はい。」いいえ、そう。") + Repeat(60, L'ま');
    // One sentence of 71 characters, cut only by length.
    EXPECT_EQ(splitJapaneseTalk(state, L"A", text, 1),
              text.substr(0, 58) + L"\n" + text.substr(58) + L"\n");
}

//! Removes the blanks that trimming may drop.
std::wstring WithoutBlanks(const std::wstring &text) {
    std::wstring out;
    for (wchar_t c : text) {
        if (c != L' ' && c != L'\t' && c != L'\n' && c != L'\x3000') {
            out += c;
        }
    }
    return out;
}

std::vector<std::wstring> SplitAtLineFeeds(const std::wstring &text) {
    std::vector<std::wstring> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(L'\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

//! A text of random pieces: Japanese marks and brackets, English marks, long words, blanks
//! and characters outside the basic plane.
std::wstring RandomText(std::mt19937 &generator) {
    static const std::vector<std::wstring> parts = {
        L"あ",  L"漢字", L"。",  L"、", L"「",  L"」", L"（",         L"）",         L"。」",
        L"。)", L". ",   L".' ", L", ", L",' ", L".",  L",",          L"'",          L"word",
        L" ",   L"　",   L"Ab",  L"?",  L"! ",  L"x",  L"\U00020BB7", L"\U0001F600", L"long",
    };
    std::uniform_int_distribution<int> count(0, 60);
    std::uniform_int_distribution<std::size_t> pick(0, parts.size() - 1);
    std::uniform_int_distribution<int> longWord(0, 14);
    std::uniform_int_distribution<std::size_t> wordLength(1, 160);
    std::wstring text;
    const int n = count(generator);
    for (int i = 0; i < n; ++i) {
        if (longWord(generator) == 0) {
            text += std::wstring(wordLength(generator), L'w');
        } else {
            text += parts[pick(generator)];
        }
    }
    return text;
}

void CheckProperties(ConversionState &lines, ConversionState &waits, const std::wstring &text) {
    typedef std::wstring (*Splitter)(ConversionState &, std::wstring, std::wstring, int);
    const struct {
        Splitter split;
        std::size_t limit;
    } splitters[] = {{splitJapaneseTalk, 58}, {splitEnglishTalk, 120}};
    for (const auto &s : splitters) {
        for (int wait : {0, 1}) {
            SCOPED_TRACE(Utf8(text) + " limit " + std::to_string(s.limit) + " wait " +
                         std::to_string(wait));
            const std::wstring made = s.split(lines, L"A", text, wait);
            const std::vector<std::wstring> texts = SplitAtLineFeeds(made);
            for (const std::wstring &line : texts) {
                ASSERT_LE(line.size(), s.limit) << Utf8(line);
            }
            ASSERT_EQ(WithoutBlanks(made), WithoutBlanks(text));
            const std::vector<std::wstring> flags =
                SplitAtLineFeeds(s.split(waits, L"A", text, wait));
            ASSERT_EQ(flags.size(), texts.size());
            for (std::size_t i = 0; i < flags.size(); ++i) {
                const bool last = i + 1 == flags.size();
                ASSERT_EQ(flags[i], last && wait == 0 ? L"no" : L"yes") << "line " << i;
            }
        }
    }
}

TEST(SplitProperties, GeneratedTexts) {
    ConversionState lines;
    plovertest::StateBuilder(lines).Talk(L"$", L"$2\n").TalkSwitch(L"random").Defaults();
    ConversionState waits;
    plovertest::StateBuilder(waits).Talk(L"$", L"$9\n").TalkSwitch(L"random").Defaults();
    std::mt19937 generator(20261212u);
    for (int i = 0; i < 3000; ++i) {
        CheckProperties(lines, waits, RandomText(generator));
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST(SplitProperties, GeneratedTextsWithEmptyMarks) {
    ConversionState lines;
    plovertest::StateBuilder(lines).Talk(L"$", L"$2\n").TalkSwitch(L"random").Defaults();
    ConversionState waits;
    plovertest::StateBuilder(waits).Talk(L"$", L"$9\n").TalkSwitch(L"random").Defaults();
    for (ConversionState *state : {&lines, &waits}) {
        for (KeywordId id :
             {KeywordId::kuten, KeywordId::touten2, KeywordId::kuten_kagikakko1,
              KeywordId::kuten_kagikakko2, KeywordId::kuten_kakko1, KeywordId::kuten_kakko2}) {
            state->keywords.Set(id, L"");
        }
    }
    std::mt19937 generator(7u);
    for (int i = 0; i < 1000; ++i) {
        CheckProperties(lines, waits, RandomText(generator));
        if (HasFatalFailure()) {
            return;
        }
    }
}

} // namespace
