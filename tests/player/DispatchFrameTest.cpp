// The dispatcher's frame: parameter lookup, value conversions fed by one-line scripts through
// the real parser, and the direct and cgenv commands.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "DispatchTestSupport.h"
#include "PlayerLogSupport.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "player/CommandValues.h"
#include "player/DirectCommand.h"
#include "scene/Drawing.h"
#include "scene/Light.h"
#include "script/Parser.h"

namespace {

using qorv::CommandValues;
using qorv::QorvPlayerTestAccess;
using qorv::SParameter;

using playertest::OneLine;

// A lookup gives the position of the parameter in the line, so 0 is a real hit and only -1 means
// not found. Keys match whole and by case: "x" is found, while "X" and the prefix "nam" are not. A
// null line or a null key gives -1 as well.
TEST(DispatchFrame, LookforFindsKeysExactlyAndGivesAnEmptyValueOtherwise) {
    OneLine walk(L"character:walk(name=A, x=1)");
    ASSERT_NE(walk.line(), nullptr);
    const qorv::Doit *line = walk.line();
    EXPECT_EQ(QorvPlayerTestAccess::Lookfor(line, "name"), 0);
    EXPECT_GT(QorvPlayerTestAccess::Lookfor(line, "x"), 0);
    EXPECT_EQ(QorvPlayerTestAccess::Lookfor(line, "X"), -1);
    EXPECT_EQ(QorvPlayerTestAccess::Lookfor(line, "nam"), -1);
    EXPECT_EQ(QorvPlayerTestAccess::Lookfor(line, "nosuchkey"), -1);
    EXPECT_EQ(QorvPlayerTestAccess::Lookfor(line, nullptr), -1);
    EXPECT_EQ(QorvPlayerTestAccess::Lookfor(nullptr, "x"), -1);

    // Indexing by an unknown key still yields a parameter that can be read, with null text, number
    // 0, type -1 and state 2. The converters can therefore take the result of a lookup without a
    // check first.
    const SParameter &missing = walk["nosuchkey"];
    EXPECT_EQ(missing.valueC, nullptr);
    EXPECT_EQ(missing.number, 0.0f);
    EXPECT_EQ(missing.type, -1);
    EXPECT_EQ(missing.state, 2u);
    // A missing text matches no word.
    const qorv::CommandWord words[] = {{"on", 1}, {"off", 0}};
    // The 2 is the length of the table and the 7 is the fallback. As 7 is no value in the table,
    // getting it back proves that no word matched.
    EXPECT_EQ(CommandValues::Word(missing, words, 2, 7), 7);
    EXPECT_FALSE(CommandValues::IsWord(missing, "on"));
    EXPECT_EQ(CommandValues::Word(walk["name"], words, 2, 7), 7);
}

// Unit 1 is percent and unit 0 is pixels, and a number with no suffix counts as percent. The limit
// works on the number and leaves the unit alone, so an oversized pixel value stays a pixel value.
TEST(DispatchFrame, MeasuresArePercentUnlessInPixels) {
    const struct {
        const wchar_t *statement;
        float value;
        int unit;
    } cases[] = {
        {L"drawing:position(name=a, x=50)", 50.0f, 1},
        {L"drawing:position(name=a, x=50%)", 50.0f, 1},
        {L"drawing:position(name=a, x=50pix)", 50.0f, 0},
        {L"drawing:position(name=a, x=-12.5pix)", -12.5f, 0},
        {L"drawing:position(name=a)", 0.0f, 1}, // the template's 0%
        // Held to 2^24 either way where read, so no later conversion overflows.
        {L"drawing:position(name=a, x=2147483647pix)", 16777216.0f, 0},
        {L"drawing:position(name=a, x=-2147483649%)", -16777216.0f, 1},
        {L"drawing:position(name=a, x=1000000000000000000000000000000%)", 16777216.0f, 1},
        {L"drawing:position(name=a, x=-1000000000000000000000000000000pix)", -16777216.0f, 0},
        {L"drawing:position(name=a, x=16777215pix)", 16777215.0f, 0},
    };
    for (const auto &c : cases) {
        OneLine line(c.statement);
        ASSERT_NE(line.line(), nullptr);
        const qorv::ValueWithUnit value = CommandValues::Unit(line["x"]);
        // Exact comparison of floats is sound here, as each expected number has an exact float
        // form. That includes 16777215, which lies one below the limit and must come through
        // unchanged.
        EXPECT_EQ(value.value, c.value) << std::string(c.statement, c.statement + 30);
        EXPECT_EQ(value.unit, c.unit);
    }
}

// The fraction is cut towards zero, so -7.9 gives -7 and not -8. Numbers beyond the 32-bit range
// stop at its ends: 3000000000 becomes 2147483647. A plain cast of such a float to an integer
// would be undefined behaviour.
TEST(DispatchFrame, ScriptNumbersNeverOverflowAnIntegerConversion) {
    const struct {
        const wchar_t *statement;
        // The lowest value is written as -2147483647 - 1 because 2147483648 does not fit a 32-bit
        // int before the minus is applied.
        std::int32_t integer;
    } cases[] = {
        {L"drawing:position(name=a, x=12)", 12},
        {L"drawing:position(name=a, x=-7.9)", -7},
        {L"drawing:position(name=a, x=3000000000)", 2147483647},
        {L"drawing:position(name=a, x=-1000000000000000000000000000000)", -2147483647 - 1},
    };
    for (const auto &c : cases) {
        OneLine line(c.statement);
        ASSERT_NE(line.line(), nullptr);
        EXPECT_EQ(CommandValues::Integer(line["x"]), c.integer)
            << std::string(c.statement, c.statement + 40);
    }
}

// The colour comes back through the second argument and the alpha as the result. A hex code, with
// or without the #, gives alpha 255. The word "white" is not looked up as a colour and gives -1,
// just as "transparent" does.
TEST(DispatchFrame, BaseAlpha) {
    const struct {
        const wchar_t *statement;
        int colour;
        int alpha;
    } cases[] = {
        {L"drawing:openbase(name=a, color=#FF8000)", 0xFF8000, 255},
        {L"drawing:openbase(name=a, color=00FF00)", 0x00FF00, 255},
        {L"drawing:openbase(name=a, color=transparent)", 0, -1},
        {L"drawing:openbase(name=a, color=white)", 0, -1},
        {L"drawing:openbase(name=a)", 0, -1}, // template: transparent
    };
    for (const auto &c : cases) {
        OneLine line(c.statement);
        ASSERT_NE(line.line(), nullptr);
        // Starting from -7, which no row expects, shows that the colour is written even when the
        // result is -1.
        int colour = -7;
        EXPECT_EQ(CommandValues::BaseAlpha(line["color"], colour), c.alpha);
        EXPECT_EQ(colour, c.colour);
    }
}

// With a hex base colour, a percentage is scaled to 255 and cut, so 50% is 127.5 and gives 127,
// while a bare 80 is the alpha itself. A transparent base gives -1 in spite of the halftone. With
// "white" the 50% comes out as plain 50, unscaled, and the colour as 0, where BaseAlpha answers -1
// for the same word.
TEST(DispatchFrame, TextAlpha) {
    const struct {
        const wchar_t *statement;
        int colour;
        int alpha;
    } cases[] = {
        {L"drawing:settext(name=a, text=x, basecolor=#000000, halftone=50%)", 0, 127},
        {L"drawing:settext(name=a, text=x, basecolor=#000000, halftone=100%)", 0, 255},
        {L"drawing:settext(name=a, text=x, basecolor=#102030, halftone=0%)", 0x102030, 0},
        {L"drawing:settext(name=a, text=x, basecolor=#102030, halftone=80)", 0x102030, 80},
        {L"drawing:settext(name=a, text=x, basecolor=transparent, halftone=50%)", 0, -1},
        {L"drawing:settext(name=a, text=x, basecolor=white, halftone=50%)", 0, 50},
    };
    for (const auto &c : cases) {
        OneLine line(c.statement);
        ASSERT_NE(line.line(), nullptr);
        int colour = -7;
        EXPECT_EQ(CommandValues::TextAlpha(line["halftone"], line["basecolor"], colour), c.alpha)
            << std::string(c.statement + 30, c.statement + 70);
        EXPECT_EQ(colour, c.colour);
    }
}

// A bare number is a rate, and the time is 3 divided by it: speed 2 takes 1.5 seconds and the
// template's 1.0 takes 3. With the suffix s the number is already the time. Speed 0 gives 0
// seconds, not a division by zero.
TEST(DispatchFrame, DrawingSpeedInSeconds) {
    const struct {
        const wchar_t *statement;
        float seconds;
    } cases[] = {
        {L"drawing:move(name=a, speed=2)", 1.5f},
        {L"drawing:move(name=a, speed=2s)", 2.0f},
        {L"drawing:move(name=a, speed=0)", 0.0f},
        {L"drawing:move(name=a)", 3.0f}, // template speed 1.0
    };
    for (const auto &c : cases) {
        OneLine line(c.statement);
        ASSERT_NE(line.line(), nullptr);
        EXPECT_FLOAT_EQ(CommandValues::DrawingSpeed(line["speed"]), c.seconds);
    }
}

// The value is held to 0 to 1, multiplied by 255 and cut, not rounded: 0.5 is 127.5 and gives 127,
// 0.999 is 254.745 and gives 254.
TEST(DispatchFrame, ColourElements) {
    const struct {
        float value;
        unsigned result;
    } cases[] = {{-1.0f, 0}, {0.0f, 0}, {0.5f, 127}, {1.0f, 255}, {2.0f, 255}, {0.999f, 254}};
    for (const auto &c : cases) {
        EXPECT_EQ(QorvPlayerTestAccess::GetValueColorElement(c.value), c.result) << c.value;
    }
}

TEST(DispatchFrame, NotGivenRules) {
    // stride written as "*", raise written, updown left to the template.
    OneLine walk(L"character:walk(name=A, stride=*, raise=0.5)");
    ASSERT_NE(walk.line(), nullptr);
    const struct {
        const char *key;
        // True both for "*" and for a key left out, while the next flag is true only for the key
        // left out. Code that must tell the two apart needs both.
        bool notWritten;
        bool defaulted;
    } cases[] = {{"stride", true, false}, {"raise", false, false}, {"updown", true, true}};
    for (const auto &c : cases) {
        EXPECT_EQ(CommandValues::NotWritten(walk[c.key]), c.notWritten) << c.key;
        EXPECT_EQ(CommandValues::Defaulted(walk[c.key]), c.defaulted) << c.key;
    }
    // Text that is no colour code reads as colour 0, and 0.5 as an integer is cut to 0.
    EXPECT_EQ(CommandValues::ColourCode(walk["raise"]), 0);
    EXPECT_EQ(CommandValues::Integer(walk["raise"]), 0);
}

// Gives each test a player that is in the middle of a script, so that single statements can be
// triggered on it by hand.
class DispatchFramePlayer : public ::testing::Test {
protected:
    void SetUp() override {
        const char *display = std::getenv("DISPLAY");
        if (display != nullptr) {
            // Copied before the unsetenv below, since the pointer from getenv need not stay valid
            // once the environment changes.
            savedDisplay_ = display;
            hadDisplay_ = true;
        }
        // Must come before the player is made, so that nothing it starts can find an X display
        // through the environment.
        unsetenv("DISPLAY");
        ASSERT_TRUE(folder_.Enter("english"));
        player_.reset(qorv::createQorvplayer(160, 120, false));
        access_.reset(new QorvPlayerTestAccess(*player_));
        std::wstring text = L"//! QORV Version 3.0\ncaptionout()\ncaptionout()\ncaptionout()\n";
        ASSERT_TRUE(player_->playScript(&text[0], nullptr, false));
        player_->Draw();
        ASSERT_TRUE(player_->getStatusPlay());
    }
    void TearDown() override {
        // The accessor is built on the player, so it goes first. DISPLAY is put back last, for the
        // other tests in the same process.
        access_.reset();
        player_.reset();
        if (hadDisplay_) {
            setenv("DISPLAY", savedDisplay_.c_str(), 1);
        }
    }
    // Parses one statement and hands it straight to the dispatcher, outside the running script. A
    // failed ASSERT leaves only this helper: the test is marked as failed, but its body goes on.
    void Run(const std::wstring &statement) {
        OneLine line(statement);
        ASSERT_NE(line.line(), nullptr) << std::string(statement.begin(), statement.end());
        access_->Trigger(line.line());
    }

    playertest::FixtureFolder folder_;
    std::unique_ptr<qorv::QorvPlayer> player_;
    std::unique_ptr<QorvPlayerTestAccess> access_;
    std::string savedDisplay_;
    // Kept apart from the text so that a DISPLAY set to an empty string is restored, and one that
    // was unset stays unset.
    bool hadDisplay_ = false;
};

// The steps share one player, so each row starts from the state the last one left. An unknown word
// keeps that state: "maybe" after on stays true, "other" after off stays false. The row with "ON"
// would pass whether the word matches or is ignored.
TEST_F(DispatchFramePlayer, SkipscriptOnOffAndOtherWords) {
    const struct {
        const wchar_t *statement;
        bool region;
    } steps[] = {
        {L"skipscript(switch=on)", true},
        {L"skipscript(switch=maybe)", true},
        {L"skipscript(switch=ON)", true},
        {L"skipscript(switch=off)", false},
        {L"skipscript(switch=other)", false},
        {L"skipscript(switch=on)", true},
        {L"skipscript()", false}, // the template's off
    };
    for (const auto &step : steps) {
        Run(step.statement);
        EXPECT_EQ(access_->SkipscriptRegion(), step.region)
            << std::string(step.statement, step.statement + 25);
    }
}

TEST_F(DispatchFramePlayer, EndPlayfromhereAndCapture) {
    access_->SetSkipNow(false);
    Run(L"capture()");
    EXPECT_TRUE(access_->CaptureRequest());
    Run(L"end()");
    EXPECT_FALSE(player_->getStatusPlay());
    EXPECT_TRUE(player_->didPlayEnd());

    // A script that holds a playfromhere line starts out skipping. The first Draw stops short of
    // that line, so both flags are still set until the statement is triggered by hand.
    std::wstring text = L"//! QORV Version 3.0\ncaptionout()\nplayfromhere()\ncaptionout()\n";
    ASSERT_TRUE(player_->playScript(&text[0], nullptr, false));
    player_->Draw();
    EXPECT_TRUE(access_->BeforePlayFromHere());
    EXPECT_TRUE(access_->SkipNow());
    Run(L"playfromhere()");
    EXPECT_FALSE(access_->BeforePlayFromHere());
}

TEST_F(DispatchFramePlayer, ResetRemakesTheDefaultObjects) {
    qorv::Light *light = nullptr;
    {
        QorvPlayerTestAccess access(*player_);
        light = access.AddLight();
        light->SetName("lamp");
    }
    qorv::Drawing *oldCaption = access_->CaptionDrawing();
    ASSERT_NE(oldCaption, nullptr);
    Run(L"reset()");
    EXPECT_EQ(player_->getLightByname("lamp"), nullptr);
    EXPECT_NE(player_->getCameraByname("Acam"), nullptr);
    EXPECT_NE(access_->CaptionDrawing(), nullptr);
    EXPECT_NE(access_->WaitTimer(), nullptr);
    // Exactly one of each must be left. Remaking the defaults without dropping the old ones would
    // leave more.
    EXPECT_EQ(access_->Drawings().size(), 1u);
    EXPECT_EQ(access_->Cameras().size(), 1u);
}

TEST_F(DispatchFramePlayer, NoWaitWhileSkipping) {
    // The skipping case runs first, because a wait already started would leave the timer waiting
    // and hide the result. The second run shows that the same statement does start the timer
    // otherwise.
    access_->SetSkipNow(true);
    Run(L"wait(time=30)");
    EXPECT_FALSE(access_->WaitTimer()->GetStatusWait());
    access_->SetSkipNow(false);
    Run(L"wait(time=30)");
    EXPECT_TRUE(access_->WaitTimer()->GetStatusWait());
}

// The range check comes before the conversion to 0 to 255, so g=2 ends as 0 here although the
// conversion alone would turn 2 into 255. Blue 0.25 is 63.75 and is cut to 63.
TEST_F(DispatchFramePlayer, BackgroundColourAndUnknownWords) {
    const struct {
        const wchar_t *statement;
        unsigned red, green, blue;
    } steps[] = {
        {L"cgenv:bgcolor(r=1, g=0.5, b=0)", 255, 127, 0},
        // Outside 0 to 1 a value takes the default, 0, as every number outside its range.
        {L"cgenv:bgcolor(r=-1, g=2, b=0.25)", 0, 0, 63},
        {L"cgenv:bgcolor()", 0, 0, 0},
    };
    for (const auto &step : steps) {
        Run(step.statement);
        EXPECT_EQ(access_->BackgroundRed(), step.red);
        EXPECT_EQ(access_->BackgroundGreen(), step.green);
        EXPECT_EQ(access_->BackgroundBlue(), step.blue);
    }
    // A line of another kind, or a null one, changes nothing here; the drawing line goes to
    // its own handler.
    Run(L"cgenv:bgcolor(r=1, g=1, b=1)");
    Run(L"drawing:openbase(name=a, color=#FF0000)");
    access_->Trigger(nullptr);
    EXPECT_EQ(access_->BackgroundRed(), 255u);
    // The drawing exists now, which shows that the line was carried out by its own handler and not
    // just ignored.
    EXPECT_NE(player_->getDrawingByname("a"), nullptr);
    EXPECT_TRUE(player_->getStatusPlay());
}

} // namespace
