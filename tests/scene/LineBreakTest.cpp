// The line breaking of captions, titles and supers, on made-up widths: a full-width character
// is 2 wide, any other 1, and the room is given in the same unit. Each case gives the lines
// the rules make of it, written out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "scene/LineBreak.h"

namespace {

//! The lines of a text, paragraph by paragraph, wrapped in `width`.
std::vector<std::wstring> Lines(const std::wstring &text, std::int32_t width) {
    std::vector<std::wstring> lines;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = std::min(text.find(L'\n', from), text.size());
        const std::wstring paragraph = text.substr(from, end - from);
        std::vector<std::int32_t> advances;
        for (const wchar_t c : paragraph) {
            advances.push_back(static_cast<std::uint32_t>(c) < 0x2000 ? 1 : 2);
        }
        const std::vector<std::size_t> starts =
            qorv::WrapParagraph(paragraph.c_str(), paragraph.size(), advances, width);
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const std::size_t stop = i + 1 < starts.size() ? starts[i + 1] : paragraph.size();
            lines.push_back(paragraph.substr(starts[i], stop - starts[i]));
        }
        if (end == text.size()) {
            return lines;
        }
        from = end + 1;
    }
}

std::string Shown(const std::vector<std::wstring> &lines) {
    std::string shown;
    for (const std::wstring &line : lines) {
        shown += "[";
        for (const wchar_t c : line) {
            shown += static_cast<std::uint32_t>(c) < 128 ? std::string(1, static_cast<char>(c))
                                                         : "U+" + std::to_string(c);
        }
        shown += "]";
    }
    return shown;
}

TEST(LineBreak, TheLinesEachTextGives) {
    struct Case {
        const char *what;
        std::wstring text;
        std::int32_t width; //!< full-width characters are 2 wide
        std::vector<std::wstring> lines;
    };
    const Case cases[] = {
        {"a line that fits", L"こんにちは。", 20, {L"こんにちは。"}},
        {"a full stop hangs past the edge",
         L"あいうえお。かきくけこ",
         10,
         {L"あいうえお。", L"かきくけこ"}},
        {"a closing bracket takes the character before it down",
         L"あいうえおか」きくけ",
         12,
         {L"あいうえお", L"か」きくけ"}},
        {"a small kana does not begin a line",
         L"あいうえおかっきくけ",
         12,
         {L"あいうえお", L"かっきくけ"}},
        {"the long-vowel mark does not begin a line",
         L"あいうえおカーきくけ",
         12,
         {L"あいうえお", L"カーきくけ"}},
        {"an opening bracket does not end a line",
         L"あいうえお「かき」くけ",
         12,
         {L"あいうえお", L"「かき」くけ"}},
        {"a hanging full stop and its closing bracket go down together",
         L"あいうえお。」かきくけ",
         10,
         {L"あいうえ", L"お。」か", L"きくけ"}},
        // The greedy break (before 行) leaves 行こ。 alone: shared out, the line then goes
        // back to where the next word begins.
        {"a last line of three is shared out, at a word's start",
         L"明日は朝から雨が降るので傘を持って行こ。",
         34,
         {L"明日は朝から雨が降るので", L"傘を持って行こ。"}},
        // The greedy break would cut 行くよ between く and よ.
        {"a line begins where a word does",
         L"もうみんな集まっているから、早く行くよ。",
         36,
         {L"もうみんな集まっているから、早く", L"行くよ。"}},
        // The greedy break would cut 京都駅前 after 駅.
        {"a line begins after a comma rather than inside a word",
         L"今日は、京都駅前から",
         14,
         {L"今日は、", L"京都駅前から"}},
        {"four characters over two lines", L"あいうえ", 6, {L"あい", L"うえ"}},
        {"three characters cannot be shared more evenly", L"あああ", 5, {L"ああ", L"あ"}},
        {"a last line of four stays",
         L"あいうえおかきくけこさしすせ",
         20,
         {L"あいうえおかきくけこ", L"さしすせ"}},
        {"each paragraph is wrapped on its own",
         L"あいうえおかきくけこさ\nたち",
         20,
         {L"あいうえおか", L"きくけこさ", L"たち"}},
        {"English keeps its stub", L"abcdefghijk", 10, {L"abcdefghij", L"k"}},
        {"English lets a full stop hang", L"abcdefghij. klm", 10, {L"abcdefghij.", L" klm"}},
        {"an empty paragraph is one empty line", L"", 10, {L""}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Shown(Lines(c.text, c.width)), Shown(c.lines)) << c.what;
    }
}

TEST(LineBreak, CharacterClasses) {
    for (const wchar_t c :
         std::wstring(L"、。，．：；？！・ぁっゃゎァッョヵヶーｰ）」』】〕］｝〉》’”")) {
        EXPECT_TRUE(qorv::MayNotBeginLine(c)) << static_cast<unsigned>(c);
        EXPECT_FALSE(qorv::MayNotEndLine(c)) << static_cast<unsigned>(c);
    }
    for (const wchar_t c : std::wstring(L"（「『【〔［｛〈《‘“")) {
        EXPECT_TRUE(qorv::MayNotEndLine(c)) << static_cast<unsigned>(c);
        EXPECT_FALSE(qorv::MayNotBeginLine(c)) << static_cast<unsigned>(c);
    }
    for (const wchar_t c : std::wstring(L"あアか漢A.,)(")) {
        EXPECT_FALSE(qorv::MayNotBeginLine(c)) << static_cast<unsigned>(c);
        EXPECT_FALSE(qorv::MayNotEndLine(c)) << static_cast<unsigned>(c);
    }
    EXPECT_FALSE(qorv::MayNotBeginLine(0));
    EXPECT_TRUE(qorv::HasJapaneseCharacters(L"abc漢", 4));
    EXPECT_TRUE(qorv::HasJapaneseCharacters(L"ｶ", 1));
    EXPECT_FALSE(qorv::HasJapaneseCharacters(L"café", 4));
}

} // namespace
