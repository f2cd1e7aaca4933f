// The full-screen mode choice and the 4:3 cut, with their log lines.
#include <gtest/gtest.h>

#include "PlayerLogSupport.h"
#include "TempDir.h"
#include "foundation/Log.h"
#include "player/DisplayMode.h"

namespace {

using qorv::DisplayModeEntry;

// Checks how a list of display modes, or the screen size alone, becomes one full-screen
// resolution. Two cases go through the calls that also write a log line, and two run tables of
// inputs through the calls whose returned values are compared directly. The log's folder, language
// and level are set through static calls, so each logging case points it at its own temporary
// folder, clears it, and puts the level back to 0 before reading the file.
TEST(DisplayMode, ThreeModeTableChoosesTheLargestFourByThree) {
    qorvtest::TempDir dir;
    qorv::Log::SetDir(dir.path());
    qorv::Log::SetMode(qorv::E_LANGUAGE_ENGLISH);
    qorv::Log::SetLevel(2);
    qorv::Log::Clear();
    const std::vector<DisplayModeEntry> modes = {
        {1024, 768, 32}, {1280, 960, 16}, {1600, 1200, 32}};
    // All three modes are 4:3. 1280x960 has 16 bits against the first choice's 32 and is passed
    // over, then 1600x1200 matches the 32 bits and is larger. The 1920x1080 screen plays no part,
    // since a mode was found.
    const qorv::DisplayModeChoice choice = qorv::SelectDisplayMode(modes, true, 1920, 1080);
    qorv::Log::SetLevel(0);
    EXPECT_EQ(choice.width, 1600);
    EXPECT_EQ(choice.height, 1200);
    EXPECT_EQ(choice.bits, 32);
    const auto lines = playertest::ReadLines(dir.file("VynPlayer.log"));
    // Must stop the test on failure, because lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[INFO   ] "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("Settings for full screen display: Resolution 1600*1200 pixel, "
                            "Color 32 bit"),
              std::string::npos)
        << lines[0];
}

TEST(DisplayMode, ChoiceRules) {
    struct Case {
        std::vector<DisplayModeEntry> modes;
        bool only43;
        int width, height, bits;
    };
    const Case cases[] = {
        // The second mode has fewer bits than the first choice: passed over.
        {{{1024, 768, 32}, {1280, 960, 16}}, true, 1024, 768, 32},
        // Not 4:3: skipped when only 4:3 is asked, taken otherwise.
        {{{1024, 768, 32}, {1920, 1080, 32}}, true, 1024, 768, 32},
        {{{1024, 768, 32}, {1920, 1080, 32}}, false, 1920, 1080, 32},
        // Ties go to the later mode; a smaller later mode does not replace.
        {{{800, 600, 24}, {800, 600, 24}, {640, 480, 32}}, true, 800, 600, 24},
        // Modes below 16 bits never make a choice; then the screen with 16 bits.
        {{{1024, 768, 8}}, true, 1366, 768, 16},
        {{}, true, 1366, 768, 16},
        {{{1920, 1080, 32}}, true, 1366, 768, 16},
    };
    // The 1366x768 screen equals no mode in the table, so a fallback result cannot be mistaken for
    // a chosen mode. The fallback is not cut to 4:3, even when only43 is set.
    for (const Case &c : cases) {
        const qorv::DisplayModeChoice choice =
            qorv::ChooseDisplayMode(c.modes, c.only43, 1366, 768);
        EXPECT_EQ(choice.width, c.width) << c.modes.size() << " modes, only43 " << c.only43;
        EXPECT_EQ(choice.height, c.height) << c.modes.size() << " modes, only43 " << c.only43;
        EXPECT_EQ(choice.bits, c.bits) << c.modes.size() << " modes, only43 " << c.only43;
    }
}

TEST(DisplayMode, ScreenCutToFourByThree) {
    struct Case {
        int screenWidth, screenHeight, width, height;
    };
    // A screen wider than 4:3 keeps its height: 1080 * 4 / 3 = 1440. A narrower one keeps its
    // width: 1280 * 3 / 4 = 960, and 1080 * 3 / 4 = 810. An empty screen gives an empty cut.
    const Case cases[] = {
        {1920, 1080, 1440, 1080}, {1280, 1024, 1280, 960}, {1024, 768, 1024, 768},
        {1366, 768, 1024, 768},   {1080, 1920, 1080, 810}, {0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        const qorv::DisplayModeChoice choice = qorv::CutScreenTo43(c.screenWidth, c.screenHeight);
        EXPECT_EQ(choice.width, c.width) << c.screenWidth << "x" << c.screenHeight;
        EXPECT_EQ(choice.height, c.height) << c.screenWidth << "x" << c.screenHeight;
    }
}

TEST(DisplayMode, ScreenCutIsLogged) {
    qorvtest::TempDir dir;
    qorv::Log::SetDir(dir.path());
    qorv::Log::SetMode(qorv::E_LANGUAGE_ENGLISH);
    qorv::Log::SetLevel(2);
    qorv::Log::Clear();
    qorv::SelectScreenCut(1920, 1080);
    qorv::Log::SetLevel(0);
    const auto lines = playertest::ReadLines(dir.file("VynPlayer.log"));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Settings for full screen display: Resolution 1440*1080 pixels"),
              std::string::npos)
        << lines[0];
}

} // namespace
