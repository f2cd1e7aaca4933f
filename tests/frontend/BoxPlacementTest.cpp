// Where a message box stands beside the player's window, on screens with and without room.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "QorvplTestHelpers.h"
#include "frontend/core/BoxLines.h"
#include "frontend/core/BoxPlacement.h"

namespace {

TEST(BoxPlacement, ABoxStandsOffThePlayersPicture) {
    const qorvpl::ScreenBox screen{0, 0, 1280, 1024};
    const struct {
        const char *what;
        qorvpl::ScreenBox owner;
        int width, height;
        int x, y; //!< expected by hand
    } cases[] = {
        // Room below: centred under the window, 8 pixels apart.
        {"below", {100, 100, 640, 480}, 300, 120, 270, 588},
        // A window low on the screen: above it.
        {"above", {100, 500, 640, 480}, 300, 120, 270, 372},
        // A window that fills the screen's height: inside its lowest part.
        {"inside", {0, 0, 1280, 1024}, 300, 120, 490, 896},
        // A window at the screen's left edge: the box keeps inside the screen.
        {"kept on the screen", {-200, 100, 400, 300}, 300, 100, 0, 408},
    };
    for (const auto &c : cases) {
        const qorvpl::ScreenBox box =
            qorvpl::PlaceBoxOffThePicture(c.owner, c.width, c.height, screen);
        EXPECT_EQ(box.x, c.x) << c.what;
        EXPECT_EQ(box.y, c.y) << c.what;
        EXPECT_EQ(box.width, c.width) << c.what;
        EXPECT_EQ(box.height, c.height) << c.what;
    }
}

// A box that comes while others wait stands clear of them: below the lowest, or above the
// highest, or a step further inside the window when neither has room.
TEST(BoxPlacement, ALaterBoxKeepsClearOfTheBoxesShown) {
    const qorvpl::ScreenBox screen{0, 0, 1280, 1024};
    const struct {
        const char *what;
        qorvpl::ScreenBox owner;
        std::vector<qorvpl::ScreenBox> shown;
        int width, height;
        int x, y; //!< expected by hand
    } cases[] = {
        // The first box below the window at 588 (120 high): the second 8 below it.
        {"below the first", {100, 100, 640, 480}, {{270, 588, 300, 120}}, 300, 120, 270, 716},
        // A third below both.
        {"below both",
         {100, 100, 640, 480},
         {{270, 588, 300, 120}, {270, 716, 300, 120}},
         300,
         120,
         270,
         844},
        // No room below the first any more: above the window.
        {"above", {100, 300, 640, 480}, {{270, 788, 300, 120}}, 300, 120, 270, 172},
        // A full-screen window: inside its lowest part, a step down and right of the first,
        // kept on the screen.
        {"inside", {0, 0, 1280, 1024}, {{490, 896, 300, 120}}, 300, 120, 522, 904},
    };
    for (const auto &c : cases) {
        const qorvpl::ScreenBox box =
            qorvpl::PlaceBoxOffThePicture(c.owner, c.width, c.height, screen, c.shown);
        EXPECT_EQ(box.x, c.x) << c.what;
        EXPECT_EQ(box.y, c.y) << c.what;
        for (const qorvpl::ScreenBox &other : c.shown)
            EXPECT_FALSE(box.x == other.x && box.y == other.y) << c.what;
    }
}

//! Ten pixels a letter: a measure the cases can be worked out by hand with.
int TenALetter(const std::wstring &line) {
    return static_cast<int>(line.size()) * 10;
}

// A box's long line is broken to its width: after a blank, a slash or a Japanese letter, else
// where the width ends; the text's own line breaks stay.
TEST(BoxLines, ALongLineIsBrokenToTheBoxsWidth) {
    const struct {
        const wchar_t *text;
        const wchar_t *lines; //!< by hand, at 100 pixels
    } cases[] = {
        {L"short", L"short"},
        {L"aaaa bbbb cccc", L"aaaa bbbb\ncccc"},
        {L"abcdefghij klm", L"abcdefghij\nklm"},
        {L"/home/me/plugins/filter/Mine/lib.so", L"/home/me/\nplugins/\nfilter/\nMine/\nlib.so"},
        {L"あいうえおかきくけこさしす", L"あいうえおかきくけこ\nさしす"},
        {L"abcdefghijklmno", L"abcdefghij\nklmno"},
        {L"aaaa bbbb cccc\nxy", L"aaaa bbbb\ncccc\nxy"},
        {L"", L""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qorvpl::WrapBoxText(c.text, 100, TenALetter), c.lines)
            << qorvpltest::Utf8(c.text);
}

// Random texts of words, paths and Japanese: no line is wider than the box unless it is one
// letter, and only blanks at the breaks are dropped.
TEST(BoxLines, EveryLineFitsAndNoLetterIsLost) {
    std::mt19937 random(20261216);
    const std::wstring pieces[] = {L"word", L" ", L"/", L"あ", L"longerword", L"\n", L"。"};
    for (int round = 0; round < 500; ++round) {
        std::wstring text;
        const int length = std::uniform_int_distribution<int>(0, 60)(random);
        for (int i = 0; i < length; ++i)
            text += pieces[std::uniform_int_distribution<int>(0, 6)(random)];
        const int width = std::uniform_int_distribution<int>(10, 200)(random);
        const std::wstring lines = qorvpl::WrapBoxText(text, width, TenALetter);
        std::size_t at = 0;
        while (at <= lines.size()) {
            const std::size_t feed = std::min(lines.find(L'\n', at), lines.size());
            const std::wstring line = lines.substr(at, feed - at);
            EXPECT_TRUE(TenALetter(line) <= width || line.size() == 1)
                << qorvpltest::Utf8(line) << " of " << qorvpltest::Utf8(text);
            at = feed + 1;
        }
        const auto letters = [](std::wstring t) {
            t.erase(std::remove_if(t.begin(), t.end(),
                                   [](wchar_t c) { return c == L' ' || c == L'\n'; }),
                    t.end());
            return t;
        };
        EXPECT_EQ(letters(lines), letters(text)) << qorvpltest::Utf8(text);
        const auto feeds = [](const std::wstring &t) {
            return std::count(t.begin(), t.end(), L'\n');
        };
        EXPECT_GE(feeds(lines), feeds(text));
    }
}

} // namespace
