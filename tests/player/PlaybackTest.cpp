// Script loading, playback control, interrupts, the object registry and the dispatcher frame of
// the player, with the NULL driver and no display.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "CharacterTestAccess.h"
#include "PlayerLogSupport.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "sound/Sound.h"
#include "character/Character.h"
#include "foundation/ExclusiveAccess.h"
#include "player/CommandValues.h"
#include "player/DirectCommand.h"
#include "scene/Camera.h"
#include "scene/Drawing.h"
#include "scene/Light.h"
#include "platform/Clock.h"
#include "script/Parser.h"

namespace {

using qorv::QorvPlayer;
using qorv::QorvPlayerTestAccess;

// Script() puts this line in front of each script text that the tests build, so a body never
// carries its own header.
const wchar_t kHeader[] = L"//! QORV Version 3.0\n";

//! A modifiable copy of a script with the version header in front.
std::wstring Script(const std::wstring &body) {
    return kHeader + body;
}

//! n lines of captionout().
std::wstring Lines(int n) {
    std::wstring body;
    for (int i = 0; i < n; ++i) {
        body += L"captionout()\n";
    }
    return Script(body);
}

// Gives each test its own player inside a fixture folder, with DISPLAY removed while the player
// lives. Tests drive playback through Play() and Frames() and look at internal state through
// access_.
class PlayerScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char *display = std::getenv("DISPLAY");
        if (display != nullptr) {
            // The value is copied because the pointer from getenv() may not outlive the unsetenv()
            // below.
            savedDisplay_ = display;
            hadDisplay_ = true;
        }
        unsetenv("DISPLAY");
        // The folder has to be entered before the player is created, as it decides which driver
        // comes up: the same create call in the "burning" folder ends with an unusable engine. If
        // this assertion fails, the test body is skipped but TearDown() still runs, so it has to
        // cope with null pointers.
        ASSERT_TRUE(folder_.Enter("english"));
        player_.reset(qorv::createQorvplayer(160, 120, false));
        access_.reset(new QorvPlayerTestAccess(*player_));
        ASSERT_TRUE(access_->CanVideoEngineBeUsed());
    }
    void TearDown() override {
        // access_ refers to *player_, so it goes first. DISPLAY comes back only once the player is
        // gone.
        access_.reset();
        player_.reset();
        if (hadDisplay_) {
            setenv("DISPLAY", savedDisplay_.c_str(), 1);
        }
    }
    //! Loads and starts a script from scratch.
    bool Play(std::wstring text) { return player_->playScript(&text[0], nullptr, false); }
    // In plain play one call runs one statement, but a seek, a skip region or a wait breaks that
    // one-to-one count. Tests of those use a generous number of frames instead of an exact one.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            player_->Draw();
        }
    }

    // Members are destroyed in reverse order, so the folder outlives both the player and the
    // access object even without TearDown().
    playertest::FixtureFolder folder_;
    std::unique_ptr<QorvPlayer> player_;
    std::unique_ptr<QorvPlayerTestAccess> access_;
    std::string savedDisplay_;
    // Tells an unset DISPLAY from one set to an empty string. The second has to be restored as
    // empty, and savedDisplay_ alone could not show the difference.
    bool hadDisplay_ = false;
};

// ---- Playback ----

using Playback = PlayerScriptTest;

TEST(PlaybackVolume, SetVolumeNeedsNoPlayer) {
    // The rows run in order and share one master volume, so each refused row expects the value
    // that the row before it left. For example, 150 in 0..100 is refused and the stored volume is
    // still the 100 of the third row.
    const struct {
        int value, minimum, maximum;
        bool mute;
        bool result;
        int stored;
    } cases[] = {
        {50, 0, 100, true, true, 0},      // muted: the minimum
        {50, 0, 100, false, true, 50},    // in range
        {100, 0, 100, false, true, 100},  // the maximum itself
        {150, 0, 100, false, false, 100}, // outside: nothing changes
        {-1, 0, 100, false, false, 100},  {50, 100, 0, false, false, 100}, // minimum above maximum
    };
    for (const auto &c : cases) {
        EXPECT_EQ(QorvPlayer::setVolume(c.value, c.minimum, c.maximum, c.mute), c.result)
            << c.value << " " << c.minimum << ".." << c.maximum;
        // Reading back over 0 to 100, the same range as the accepted rows used, gives the number
        // that was set with no scaling between.
        EXPECT_EQ(qorv::Sound::GetMasterVolume(0L, 100L), c.stored) << c.value;
    }
}

TEST_F(Playback, SkipToNeedsALineAhead) {
    ASSERT_TRUE(Play(Lines(10)));
    Frames(5);
    ASSERT_EQ(player_->getLinenumber(), 5);
    EXPECT_FALSE(player_->skipTo(3));
    EXPECT_FALSE(player_->skipTo(5));
    EXPECT_EQ(access_->SkipTarget(), -1);
    EXPECT_TRUE(player_->skipTo(7));
    EXPECT_EQ(access_->SkipTarget(), 7);
    EXPECT_TRUE(player_->getStatusSkipProcessing());
    // A negative line cancels the skip and counts as success. The target becomes -1 whatever
    // negative number was given, so the -7 itself is not kept.
    EXPECT_TRUE(player_->skipTo(-7));
    EXPECT_EQ(access_->SkipTarget(), -1);
    EXPECT_FALSE(player_->getStatusSkipProcessing());
}

TEST_F(Playback, PlayAtLineZeroRestartsAndRenders) {
    ASSERT_TRUE(Play(Lines(6)));
    Frames(4);
    EXPECT_FALSE(player_->playAt(0));
    player_->Draw();
    EXPECT_EQ(player_->getLinenumber(), 1);
    EXPECT_FALSE(access_->SkipNow());
    EXPECT_TRUE(player_->getStatusPlay());
}

TEST_F(Playback, ProgressCountsProgressLinesOnly) {
    // With no script loaded there are no lines to divide by, and the progress is plain 0.
    EXPECT_EQ(player_->getProgress(), 0.0f);
    ASSERT_TRUE(Play(Lines(40)));
    EXPECT_EQ(player_->getProgress(), 0.0f);
    Frames(20);
    EXPECT_FLOAT_EQ(player_->getProgress(), 0.5f);

    // Four statement lines, two of them progress lines; the region's lines do not move it.
    ASSERT_TRUE(Play(Script(L"captionout()\nskipscript(switch=on)\npush()\n"
                            L"skipscript(switch=off)\n")));
    // captionout() is one of the two progress lines, so this frame gives 1/2 = 0.5. The other is
    // reached within the next two frames, giving 2/2 = 1.0.
    Frames(1);
    EXPECT_FLOAT_EQ(player_->getProgress(), 0.5f);
    Frames(2);
    EXPECT_FLOAT_EQ(player_->getProgress(), 1.0f);
}

TEST_F(Playback, ProgressStopsAtOneWhenThePlayEnds) {
    // The step onto the list's tail counts too, so the counter ends one past the lines.
    ASSERT_TRUE(Play(Lines(2)));
    // Ten frames are well past the two lines and the tail. The counter then stands at 3 of 2,
    // which would read as 1.5 if the progress were not capped at 1.
    Frames(10);
    ASSERT_TRUE(player_->didPlayEnd());
    EXPECT_FLOAT_EQ(player_->getProgress(), 1.0f);
}

TEST_F(Playback, NoResetKeepsTheSceneAndResetRemakesDefaults) {
    ASSERT_TRUE(Play(Lines(3)));
    Frames(1);
    qorv::Light *light = access_->AddLight();
    light->SetName("lamp");
    std::wstring again = Lines(3);
    ASSERT_TRUE(player_->playScriptNoReset(&again[0], nullptr, false));
    Frames(1);
    // Comparing the pointer, not just the name, shows that the very same light survived and was
    // not remade.
    EXPECT_EQ(player_->getLightByname("lamp"), light);

    ASSERT_TRUE(Play(Lines(3)));
    // The reset is carried out in the frame after the start, so the lookups below need this frame
    // first. The light pointer is dead from here on and must not be used.
    Frames(1);
    EXPECT_EQ(player_->getLightByname("lamp"), nullptr);
    EXPECT_NE(player_->getCameraByname("Acam"), nullptr);
    EXPECT_NE(access_->CaptionDrawing(), nullptr);
    EXPECT_NE(access_->WaitTimer(), nullptr);
}

TEST_F(Playback, ParseFailureStillRequestsTheStart) {
    EXPECT_FALSE(player_->playScriptFile(L"/nonexistent/no-such-script.qorv3", nullptr, false));
    EXPECT_FALSE(player_->getStatusScriptSet());
    // Frames are drawn after the failure to show that no start goes through later: the play stays
    // off and the line number stays 0.
    Frames(2);
    EXPECT_FALSE(player_->getStatusPlay());
    EXPECT_EQ(player_->getLinenumber(), 0);
}

// The headless dialogs cannot ask for the settings: nothing starts, and nothing is told as
// played or ended.
TEST_F(Playback, ARefusedCaptureChangesNothing) {
    std::wstring text = Lines(3);
    EXPECT_FALSE(player_->playScript(&text[0], nullptr, true));
    // A host that polls didPlayEnd() must not take a refused start for a finished show.
    EXPECT_FALSE(player_->didPlayEnd());
    EXPECT_FALSE(player_->getStatusPlay());
    EXPECT_FALSE(player_->getStatusScriptSet());
}

TEST_F(Playback, PlayFromStartWithoutAScriptStartsNothing) {
    EXPECT_FALSE(player_->playFromStart(false));
    EXPECT_FALSE(player_->playFromStartNoReset(false));
    // These frames would carry out a start left pending by the two refused calls.
    Frames(3);
    EXPECT_FALSE(player_->getStatusPlay());
    EXPECT_FALSE(player_->didPlayEnd());
    // A script that did not parse is no script either.
    EXPECT_FALSE(player_->playScriptFile(L"/nonexistent/no-such-script.qorv3", nullptr, false));
    EXPECT_FALSE(player_->playFromStart(false));
    ASSERT_TRUE(Play(Lines(3)));
    // The same call succeeds as soon as a script is set, so the refusals above came from the lack
    // of a script and not from the engine.
    EXPECT_TRUE(player_->playFromStart(false));
}

// Past 1 (infinity too) a seek goes to the end, never back to the top; not a number changes
// nothing, not even a seek under way. Each is told once.
TEST_F(Playback, ASeekOutsideZeroToOneIsToldAndGoesToTheEndOrNowhere) {
    const float infinity = std::numeric_limits<float>::infinity();
    const struct {
        const char *name;
        float fraction;
        int target; // of 40 lines; the 0.5 seek before stays at 20
        const char *told;
    } cases[] = {
        {"infinity", infinity, 40, "a fraction past 1 seeks to the end"},
        {"1.5", 1.5f, 40, "a fraction past 1 seeks to the end"},
        {"1e30", 1e30f, 40, "a fraction past 1 seeks to the end"},
        {"NaN", std::numeric_limits<float>::quiet_NaN(), 20, "the fraction is not a number"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(Play(Lines(40))) << c.name;
        Frames(10);
        // Paused, the play stands still once a seek has arrived, so the progress after many frames
        // can be compared exactly with the target.
        player_->pause();
        player_->seekScript(0.5f);
        // The log keeps growing over the cases and three of them share one message, so only the
        // difference from this count says how often this seek was told.
        const int told = playertest::CountContaining(folder_.LogLines(), c.told);
        player_->seekScript(c.fraction);
        EXPECT_EQ(playertest::CountContaining(folder_.LogLines(), c.told), told + 1) << c.name;
        EXPECT_EQ(access_->SeekTarget(), c.target) << c.name;
        EXPECT_TRUE(player_->getStatusSeek()) << c.name;
        Frames(60);
        EXPECT_FALSE(player_->getStatusSeek()) << c.name;
        EXPECT_FLOAT_EQ(player_->getProgress(), static_cast<float>(c.target) / 40.0f) << c.name;
        EXPECT_TRUE(player_->getStatusPause()) << c.name;
    }
}

TEST_F(Playback, StopClearsCaptionSeekAndEnd) {
    ASSERT_TRUE(Play(Lines(40)));
    Frames(2);
    player_->seekScript(0.9f);
    Frames(1);
    ASSERT_TRUE(player_->getStatusSeek());
    qorv::Drawing *caption = access_->CaptionDrawing();
    ASSERT_NE(caption, nullptr);
    // The caption has to be visible before the stop, or the checks for a hidden and empty caption
    // would pass without stop() doing anything.
    ASSERT_TRUE(caption->SuperCaption("a caption", nullptr, true));
    ASSERT_TRUE(caption->GetTextShown());
    ASSERT_EQ(caption->GetShownText(), L"a caption");
    player_->stop();
    EXPECT_FALSE(player_->getStatusSeek());
    EXPECT_FALSE(player_->getStatusPlay());
    // A stopped player reports paused and not playing at once, so getStatusPause() alone cannot
    // tell a stop from a pause.
    EXPECT_TRUE(player_->getStatusPause());
    EXPECT_FALSE(player_->didPlayEnd());
    EXPECT_FALSE(caption->GetTextShown());
    EXPECT_EQ(caption->GetShownText(), L"");
    // No frame has been drawn since stop(), so the stop request for the characters is still
    // pending here. A later frame hands it on and puts the request back to 0.
    EXPECT_EQ(access_->CharacterRequest(), 1);
}

// A stopped script has no play to move: a seek after stop() leaves it stopped and seeking
// nothing, forward or backward.
TEST_F(Playback, ASeekAfterStopSeeksNothing) {
    // With 20 of 40 lines run the play stands at 0.5, so these fractions lie ahead of it, behind
    // it and at the very end.
    for (const float fraction : {0.9f, 0.1f, 1.0f}) {
        SCOPED_TRACE(fraction);
        ASSERT_TRUE(Play(Lines(40)));
        Frames(20);
        player_->stop();
        player_->seekScript(fraction);
        EXPECT_FALSE(player_->getStatusSeek());
        Frames(5);
        EXPECT_FALSE(player_->getStatusSeek());
        EXPECT_FALSE(player_->getStatusPlay());
        EXPECT_TRUE(player_->getStatusPause());
        EXPECT_EQ(player_->getLinenumber(), 20);
    }
}

TEST_F(Playback, SeekToZeroEndsASeek) {
    ASSERT_TRUE(Play(Lines(40)));
    // No frame has been drawn yet. The target is worked out from the loaded script at once, 0.5 *
    // 40 = 20, without waiting for the play to begin.
    player_->seekScript(0.5f);
    EXPECT_EQ(access_->SeekTarget(), 20);
    EXPECT_TRUE(player_->getStatusSeek());
    player_->seekScript(0.0f);
    EXPECT_FALSE(player_->getStatusSeek());
}

// A seek while paused moves the play to the target and leaves it paused there, forward and
// backward alike, over timed waits too: the flag clears and the progress shows the target.
TEST_F(Playback, ASeekWhilePausedGoesToTheTargetAndStaysPaused) {
    std::wstring waits;
    for (int i = 0; i < 40; ++i) {
        waits += L"wait(time=30.0)\n";
    }
    const struct {
        const char *name;
        std::wstring script;
        // The waits case uses a single frame, because the first wait would hold the play there
        // however many more were drawn.
        int framesBefore; // lines run before the pause
        float fraction;
        float progress; // lines of the target over 40
        bool forward;
    } cases[] = {
        {"forward", Lines(40), 10, 0.5f, 0.5f, true},
        {"backward", Lines(40), 30, 0.25f, 0.25f, false},
        {"forward over waits", Script(waits), 1, 0.75f, 0.75f, true},
        {"to the last line", Lines(40), 5, 1.0f, 1.0f, true},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(Play(c.script)) << c.name;
        Frames(c.framesBefore);
        player_->pause();
        player_->seekScript(c.fraction);
        EXPECT_TRUE(player_->getStatusPause()) << c.name;
        EXPECT_TRUE(player_->getStatusSeek()) << c.name;
        // The characters stop what they did, as at a stop (a start from the top deletes them).
        if (c.forward) {
            EXPECT_EQ(access_->CharacterRequest(), 1) << c.name;
        }
        Frames(60);
        EXPECT_FALSE(player_->getStatusSeek()) << c.name;
        EXPECT_TRUE(player_->getStatusPause()) << c.name;
        EXPECT_FLOAT_EQ(player_->getProgress(), c.progress) << c.name;
        EXPECT_FALSE(player_->didPlayEnd()) << c.name;
        // Still paused: more frames run no line.
        Frames(10);
        EXPECT_FLOAT_EQ(player_->getProgress(), c.progress) << c.name;
        EXPECT_TRUE(player_->getStatusPause()) << c.name;
    }
}

TEST_F(Playback, APlayAfterAPausedSeekGoesOnFromTheTarget) {
    ASSERT_TRUE(Play(Lines(40)));
    Frames(30);
    player_->pause();
    player_->seekScript(0.25f);
    Frames(60);
    ASSERT_FLOAT_EQ(player_->getProgress(), 0.25f);
    player_->play();
    EXPECT_FALSE(player_->getStatusPause());
    Frames(4);
    EXPECT_FLOAT_EQ(player_->getProgress(), 14.0f / 40.0f);
    EXPECT_TRUE(player_->getStatusPlay());
}

TEST_F(Playback, DrawDispatchesNothingWhileAnotherThreadHoldsTheEngine) {
    ASSERT_TRUE(Play(Lines(5)));
    Frames(1);
    {
        qorv::EngineMutexHolder holder(access_->EngineMutex());
        // Draw() has to give up and not wait for the mutex, since the holder is released only
        // after these frames and a waiting Draw() would never return.
        Frames(3);
        EXPECT_EQ(player_->getLinenumber(), 1);
    }
    // The frames lost while the engine was held are not made up: one further frame moves the play
    // by one line, from 1 to 2.
    Frames(1);
    EXPECT_EQ(player_->getLinenumber(), 2);
}

//! A drawing whose update throws, as an object operation may: a standard error, or no memory.
class ThrowingDrawing : public qorv::Drawing {
public:
    ThrowingDrawing(const qorv::QorvObjectArgument &argument, bool noMemory)
        : Drawing(argument), noMemory_(noMemory) {}
    void Animation() override {
        if (noMemory_)
            throw std::bad_alloc();
        // This text has to turn up inside the logged message, which shows that Draw() passes on
        // what() of a standard exception. bad_alloc gets fixed words instead.
        throw std::runtime_error("animation failed");
    }

private:
    bool noMemory_;
};

// Nothing a frame throws reaches the host: Draw tells it in one ERROR line and returns, and the
// engine is free for the next frame and for a load.
TEST_F(Playback, AnExceptionInAFrameIsToldAndLeavesTheEngineFree) {
    const struct {
        bool noMemory;
        const char *told;
    } cases[] = {
        {false, "QorvPlayer: Draw failed: animation failed. It has no effect; the show goes on."},
        {true, "QorvPlayer: Draw failed: out of memory. It has no effect; the show goes on."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.told);
        ASSERT_TRUE(Play(Lines(5)));
        // On the second pass this frame also carries out the reset that deletes the first pass's
        // drawing, so only the new one is left to throw.
        Frames(1);
        qorv::QorvObjectArgument argument;
        // The list takes over the raw pointer, and a later reset deletes the drawing. It must not
        // be deleted here.
        access_->Drawings().push_back(new ThrowingDrawing(argument, c.noMemory));
        // Taken just before the failing frame, so that exactly one further line with the whole
        // message is required, neither none nor a repeat.
        const int told = playertest::CountContaining(folder_.LogLines(), c.told);
        EXPECT_NO_THROW(player_->Draw());
        EXPECT_EQ(playertest::CountContaining(folder_.LogLines(), c.told), told + 1);
    }

    // A load on another thread gets the engine mutex; a hang fails the wait.
    auto load = std::async(std::launch::async, [this] {
        std::wstring text = Lines(2);
        return player_->playScript(&text[0], nullptr, false);
    });
    ASSERT_EQ(load.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(load.get());
    Frames(1); // the reset deletes the throwing drawing
    EXPECT_EQ(player_->getLinenumber(), 1);
}

// Never set back between cases, so a time taken in one case cannot equal one from an earlier case.
// The first case takes 5016 in frame 1. It ends at 5080, and the second takes 5128 in its frame 3.
std::atomic<std::uint64_t> g_clock{5000};

// The clock hook is given a plain function, which can carry no state of its own, so the time lives
// in g_clock.
std::uint64_t SteppedClock() {
    return g_clock.load();
}

TEST_F(Playback, ThumbnailTimeIsTakenWhereTheLineStarts) {
    const auto previous = qorv::platform::Clock::SetClockFunction(&SteppedClock);
    const struct {
        // The last two rows guard the arithmetic on this unsigned value: 0xFFFFFFFF + 1 wraps to 0
        // in 32 bits, and 0x80000000 turns negative as a signed 32-bit number. Neither may match a
        // line of the script, which their frame 0 stands for.
        std::uint32_t line;
        int frame; // the frame that dispatches line + 1
    } cases[] = {{0, 1}, {2, 3}, {0xFFFFFFFFu, 0}, {0x80000000u, 0}};
    for (const auto &c : cases) {
        access_->SetThumbnailLine(c.line);
        ASSERT_TRUE(Play(Lines(5)));
        // Read after Play(), so a change seen in the loop comes from a frame and not from loading
        // the script.
        const std::uint32_t before = access_->ThumbnailTime();
        std::uint32_t taken = 0;
        for (int frame = 1; frame <= 5; ++frame) {
            // The clock moves before Draw() and stands still during it, so each frame has one time
            // of its own and the stored value tells which frame took it.
            g_clock += 16;
            player_->Draw();
            // Only the first change is recorded. The comparison after the loop then fails if a
            // later frame overwrites the time.
            if (access_->ThumbnailTime() != before && taken == 0) {
                taken = static_cast<std::uint32_t>(g_clock.load());
                EXPECT_EQ(frame, c.frame) << c.line;
            }
        }
        if (c.frame == 0) {
            EXPECT_EQ(access_->ThumbnailTime(), before) << c.line;
        } else {
            EXPECT_EQ(access_->ThumbnailTime(), taken) << c.line;
        }
    }
    // The clock function is shared by the whole process, so the tests that follow need the
    // previous one back.
    qorv::platform::Clock::SetClockFunction(previous);
}

// ---- Interrupt ----

using Interrupt = PlayerScriptTest;

TEST_F(Interrupt, ReturnNeedsAnInterruptAndAReturnPoint) {
    EXPECT_FALSE(player_->returnToMainScript());
    ASSERT_TRUE(Play(Lines(5)));
    Frames(2);
    // Two lines of the main script have run, yet there is nothing to return from. Playing alone
    // sets no return point.
    EXPECT_FALSE(player_->returnToMainScript());
    EXPECT_EQ(player_->getStatusInterruptPlay(), 0);
}

TEST_F(Interrupt, OfTwoInOneFrameTheSecondRuns) {
    ASSERT_TRUE(Play(Lines(5)));
    Frames(1);
    const std::wstring red = Script(L"cgenv:bgcolor(r=1, g=0, b=0)\n");
    const std::wstring blue = Script(L"cgenv:bgcolor(r=0, g=0, b=1)\n");
    ASSERT_TRUE(player_->interruptScript(red.c_str(), nullptr, false));
    ASSERT_TRUE(player_->interruptScript(blue.c_str(), nullptr, false));
    Frames(1);
    EXPECT_EQ(player_->getStatusInterruptPlay(), 1);
    // Both requests were accepted, but the frame shows blue only. Had the second waited behind the
    // first, this frame would have given red 255, as a script colour of 1 is stored as 255.
    EXPECT_EQ(access_->BackgroundRed(), 0u);
    EXPECT_EQ(access_->BackgroundBlue(), 255u);
}

TEST_F(Interrupt, TheQueueKeepsItsOwnCopies) {
    ASSERT_TRUE(Play(Lines(5)));
    Frames(1);
    std::wstring text = Script(L"cgenv:bgcolor(r=0, g=1, b=0)\n");
    std::wstring folder = L"/tmp";
    // The list of folders ends with a null pointer, which stands in place of a count.
    const wchar_t *paths[] = {folder.c_str(), nullptr};
    ASSERT_TRUE(player_->interruptScriptThenReturn(text.c_str(), paths, false));
    // Filling with the same length overwrites the characters in place. A queue that kept the
    // caller's pointers would read the x's and y's in the next frame, and the background would not
    // turn green.
    text.assign(text.size(), L'x');
    folder.assign(folder.size(), L'y');
    Frames(1);
    EXPECT_EQ(access_->BackgroundGreen(), 255u);
}

TEST_F(Interrupt, OneAskedAbovePlayFromHereWaitsUntilThoseLinesHaveRun) {
    // The lines above playfromhere() run as in a skipscript region: an interrupt waits for
    // their end as it does for a region's. Lines 2 to 7 above, playfromhere() line 8.
    std::wstring body;
    for (int i = 0; i < 6; ++i)
        body += L"captionout()\n";
    body += L"playfromhere()\n";
    for (int i = 0; i < 6; ++i)
        body += L"captionout()\n";
    ASSERT_TRUE(Play(Script(body)));
    Frames(1);
    // The request only tests the waiting if it is made while the play is still above
    // playfromhere().
    ASSERT_LT(player_->getLinenumber(), 8);
    const std::wstring blue = Script(L"cgenv:bgcolor(r=0, g=0, b=1)\n");
    ASSERT_TRUE(player_->interruptScriptThenReturn(blue.c_str(), nullptr, false));
    int frames = 0;
    // The limit of 50 frames, far more than the script has lines, turns an interrupt that never
    // starts into a failed check instead of an endless loop.
    while (player_->getStatusInterruptPlay() == 0 && frames < 50) {
        Frames(1);
        ++frames;
    }
    EXPECT_EQ(player_->getStatusInterruptPlay(), 1);
    EXPECT_GE(player_->getLinenumber(), 8) << "the interrupt ran above playfromhere()";
}

TEST_F(Interrupt, StopReachesCharactersOnceThenHoldsFiveFrames) {
    ASSERT_TRUE(Play(Lines(20)));
    Frames(1);
    qorv::Character *character = access_->AddCharacter();
    qorvtest::RecordingVoice *voice = qorv::CharacterTestAccess(*character).RecordVoice();
    const std::wstring text = Script(L"captionout()\n");
    ASSERT_TRUE(player_->interruptScriptThenReturn(text.c_str(), nullptr, false));
    // The interrupt asks the characters to stop, and this frame passes that on once and sets the
    // hold to 5.
    Frames(1);
    EXPECT_EQ(voice->stops, 1);
    EXPECT_EQ(access_->HoldCounter(), 5);
    player_->stepForwardLine(); // a further stop request adds nothing during the hold
    // The hold falls by one per frame, 4, 3, 2, 1, 0. The request made by stepForwardLine() is
    // dropped during that time and not kept for later, so the voice still counts one stop at the
    // end and no request is pending.
    for (int remaining = 4; remaining >= 0; --remaining) {
        Frames(1);
        EXPECT_EQ(access_->HoldCounter(), remaining);
    }
    EXPECT_EQ(voice->stops, 1);
    EXPECT_EQ(access_->CharacterRequest(), 0);
}

TEST_F(Interrupt, APauseDuringTheHoldReplacesIt) {
    ASSERT_TRUE(Play(Lines(20)));
    Frames(1);
    qorv::Character *character = access_->AddCharacter();
    qorvtest::RecordingVoice *voice = qorv::CharacterTestAccess(*character).RecordVoice();
    player_->stepForwardLine();
    Frames(2);
    ASSERT_EQ(voice->stops, 1);
    // Makes sure that the pause falls inside the hold, as after the hold has run out it would go
    // through anyway.
    ASSERT_GT(access_->HoldCounter(), 0);
    player_->pause();
    Frames(1);
    EXPECT_EQ(voice->pauses, 1);
    EXPECT_EQ(access_->CharacterRequest(), 0);
    // Unlike a further stop, a pause is not swallowed by the hold: it reaches the voice in the
    // next frame and ends the hold early.
    EXPECT_EQ(access_->HoldCounter(), 0);
    player_->play();
    Frames(1);
    EXPECT_EQ(voice->resumes, 1);
}

TEST_F(Interrupt, AStartFromTheTopForgetsTheReturnPoint) {
    ASSERT_TRUE(Play(Lines(5)));
    Frames(2);
    // Two statements, of which one frame runs only the first, so the interrupt is still going on
    // when the start from the top is asked for.
    const std::wstring text = Script(L"captionout()\ncaptionout()\n");
    ASSERT_TRUE(player_->interruptScript(text.c_str(), nullptr, false));
    Frames(1);
    ASSERT_TRUE(access_->ReturnPointSet());
    ASSERT_TRUE(player_->playFromStartNoReset(false));
    // No frame is drawn between the start and these checks: the interrupt status and the return
    // point are cleared by the call itself.
    EXPECT_EQ(player_->getStatusInterruptPlay(), 0);
    EXPECT_FALSE(access_->ReturnPointSet());
    EXPECT_FALSE(player_->returnToMainScript());
}

TEST_F(Interrupt, ANewMainScriptForgetsTheReturnPointEvenWhenItFails) {
    ASSERT_TRUE(Play(Lines(5)));
    Frames(2);
    const std::wstring text = Script(L"captionout()\ncaptionout()\n");
    ASSERT_TRUE(player_->interruptScriptThenReturn(text.c_str(), nullptr, false));
    Frames(1);
    ASSERT_TRUE(access_->ReturnPointSet());
    EXPECT_FALSE(player_->setScriptFile(L"/nonexistent/no-such-script.qorv3", nullptr));
    // The call fails, yet the return point is gone. It belongs to the main script being replaced,
    // so a caller cannot count on going back after a failed load.
    EXPECT_FALSE(access_->ReturnPointSet());
}

// ---- The engine unusable (no device) ----

TEST(PlaybackNoDevice, StartsAndInterruptsAreRefused) {
    const char *display = std::getenv("DISPLAY");
    // Built without the fixture, whose SetUp() demands a usable engine, so DISPLAY is saved and
    // restored by hand here.
    const std::string saved = display != nullptr ? display : "";
    unsetenv("DISPLAY");
    playertest::FixtureFolder folder;
    ASSERT_TRUE(folder.Enter("burning")); // Burning's needs a window: no display, no device
    {
        std::unique_ptr<QorvPlayer> made(qorv::createQorvplayer(160, 120, false));
        // Creation succeeds even without a device. A host learns of the trouble from the refused
        // calls and not from a null player.
        ASSERT_NE(made, nullptr);
        QorvPlayer &player = *made;
        QorvPlayerTestAccess access(player);
        ASSERT_FALSE(access.CanVideoEngineBeUsed());
        std::wstring text = Lines(2);
        EXPECT_FALSE(player.playScript(&text[0], nullptr, false));
        EXPECT_FALSE(player.playScriptNoReset(&text[0], nullptr, false));
        EXPECT_FALSE(player.playFromStart(false));
        EXPECT_FALSE(player.playAt(2));
        EXPECT_FALSE(player.idlingAt(2));
        EXPECT_FALSE(player.interruptScript(text.c_str(), nullptr, false));
        EXPECT_FALSE(player.interruptScriptThenReturn(text.c_str(), nullptr, false));
        // The refused starts did not keep the text either, so playScript() turns the call down
        // before it sets a script.
        EXPECT_FALSE(player.getStatusScriptSet());
        // Parsing alone needs no device.
        EXPECT_TRUE(player.setScript(&text[0], nullptr));
        EXPECT_TRUE(player.getStatusScriptSet());
        // With a script set but no device, a frame has to return without running a line.
        player.Draw();
        EXPECT_EQ(player.getLinenumber(), 0);
    }
    if (display != nullptr) {
        setenv("DISPLAY", saved.c_str(), 1);
    }
}

// ---- Registry ----

using Registry = PlayerScriptTest;

TEST_F(Registry, LookupsFindTheFirstExactMatch) {
    ASSERT_TRUE(Play(Lines(2)));
    Frames(1);
    qorv::Drawing *first = access_->AddDrawing();
    first->SetName("board");
    // Both drawings keep the name, as duplicates are not refused. A lookup returns the one added
    // first and the second cannot be reached by name.
    qorv::Drawing *second = access_->AddDrawing();
    second->SetName("board");
    qorv::Character *character = access_->AddCharacter();
    character->SetName("A");
    const struct {
        const char *name;
        qorv::QorvObject *drawing;
        qorv::QorvObject *camera;
    } cases[] = {
        {"board", first, nullptr},  {"Board", nullptr, nullptr},
        {"boar", nullptr, nullptr}, {"Acam", nullptr, access_->Cameras().front()},
        {"acam", nullptr, nullptr}, {nullptr, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        // A std::string must not be built from a null pointer, and the last row passes one to show
        // that the lookups take it and find nothing.
        const std::string label = c.name != nullptr ? c.name : "(null)";
        EXPECT_EQ(player_->getDrawingByname(c.name), c.drawing) << label;
        EXPECT_EQ(player_->getCameraByname(c.name), c.camera) << label;
    }
    // A character without a model is found only as a narrator.
    EXPECT_EQ(player_->getCharacterByname("A"), nullptr);
    EXPECT_EQ(access_->NarratorByName("A"), character);
    // The count includes the character without a model, although getCharacterByname() does not
    // return it.
    EXPECT_EQ(player_->GetNumberOfCharacters(), 1);
    EXPECT_EQ(player_->getMocapByname("walk"), nullptr);
}

TEST_F(Registry, FailedLoadsAreNeverListed) {
    ASSERT_TRUE(Play(Lines(2)));
    Frames(1);
    EXPECT_EQ(access_->AddProp("box.x"), nullptr);
    EXPECT_EQ(access_->AddSet("room.x"), nullptr);
    EXPECT_EQ(access_->AddModel("man.bm"), nullptr);
    EXPECT_EQ(access_->AddMocap("walk.bvh"), nullptr);
    // A failed load leaves no entry behind, so code that walks the list never meets a half-loaded
    // prop.
    EXPECT_TRUE(access_->Props().empty());
    EXPECT_EQ(player_->getPropByname(""), nullptr);
}

TEST_F(Registry, TheDefaultObjectsFollowAReset) {
    ASSERT_TRUE(Play(Lines(2)));
    Frames(1);
    qorv::Camera *acam = player_->getCameraByname("Acam");
    ASSERT_NE(acam, nullptr);
    EXPECT_EQ(player_->getCameraOperatingNow(), acam);
    // Reset() deletes the default objects and clears the pointers to them, so acam is dead from
    // here on. Until Initialize() makes new ones, the getters return null and callers have to
    // check.
    access_->Reset();
    EXPECT_EQ(player_->getCameraOperatingNow(), nullptr);
    EXPECT_EQ(access_->CaptionDrawing(), nullptr);
    EXPECT_EQ(access_->WaitTimer(), nullptr);
    access_->Initialize();
    // Only tested for null: the new camera is another object, and its address says nothing about
    // the deleted one.
    EXPECT_NE(player_->getCameraOperatingNow(), nullptr);
    EXPECT_NE(access_->CaptionDrawing(), nullptr);
    ASSERT_NE(access_->WaitTimer(), nullptr);
    EXPECT_FALSE(access_->WaitTimer()->GetStatusWait()); // a fresh timer holds no line
}

TEST_F(Registry, DrawingsSortByLayerStablyAndStaySorted) {
    ASSERT_TRUE(Play(Lines(2)));
    Frames(1);
    // A reference to the player's own list, so the drawings added below and the sorting show up in
    // it.
    auto &drawings = access_->Drawings();
    ASSERT_EQ(drawings.size(), 1u); // the caption drawing, layer 200000
    qorv::ValueWithUnit zero;
    auto base = [&](const char *name, int layer) {
        qorv::Drawing *drawing = access_->AddDrawing();
        drawing->SetName(name);
        // A base given layer n is stored as 10 * n + 2, so 3 becomes 32. Each base opened later on
        // a lower layer pushes those above it up by 10.
        drawing->OpenBase(zero, zero, qorv::E_DRAWING_REFMODE_CENTER, zero, zero, layer, 0, 255);
    };
    // A child passes no layer of its own: it takes its parent's plus 6, so twoB is at 22 + 6 = 28
    // until two is pushed to 32 and it follows to 38.
    auto child = [&](const char *name, const char *parent) {
        qorv::Drawing *drawing = access_->AddDrawing();
        drawing->SetName(name);
        drawing->SetText(parent, "x", zero, zero, qorv::E_DRAWING_REFMODE_CENTER, zero, zero,
                         qorv::E_DRAWING_REFMODE_CENTER, qorv::E_DRAWING_TEXT_OVERTEXT_CLIP,
                         qorv::E_DRAWING_TEXT_LANGUAGE_JP, 0, -1, true);
    };
    // three 32; two 22 pushes three to 42; twoB 28; one 12 pushes two to 32, twoB to 38 and
    // three to 52; twoA joins two at 38, after twoB; minus is out of range: 100000.
    base("three", 3);
    base("two", 2);
    child("twoB", "two");
    base("one", 1);
    child("twoA", "two");
    base("minus", -5);
    const char *const expected[] = {"one", "two", "twoB", "twoA", "three", "minus", "SuperCaption"};
    const int layers[] = {12, 32, 38, 38, 52, 100000, 200000};
    // The second pass has to find the same order and numbers, which shows that sorting does not
    // push the layers again. twoB and twoA tie at 38, and only a stable sort keeps them in the
    // order they were added.
    for (int pass = 0; pass < 2; ++pass) {
        access_->DrawingDrawAll();
        ASSERT_EQ(drawings.size(), 7u);
        for (std::size_t i = 0; i < 7; ++i) {
            EXPECT_STREQ(drawings[i]->GetNameC(), expected[i]) << pass << " " << i;
            EXPECT_EQ(drawings[i]->GetLayer(), layers[i]) << pass << " " << i;
        }
    }
    // The caption's 200000 keeps it behind even the 100000 given to an out-of-range layer, so it
    // stays last in the list.
    EXPECT_EQ(drawings.back(), access_->CaptionDrawing());
}

} // namespace
