// The dispatcher's movie words on the movie object, with a 3 s, 30 fps movie the ffmpeg command
// makes in the test's current folder (where the data-file search finds it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "FakeClock.h"
#include "MovieFixtures.h"
#include "PlayerLogSupport.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "scene/Movie.h"

namespace {

using qorv::Movie;
using qorv::QorvPlayer;
using qorv::QorvPlayerTestAccess;

const char *const kPlayFileMovie = "/* MovieName=For=PlayFileCommand */";
// One second of engine time, 10^7 units; a frame of the test movie is 333333 of them.
constexpr qorv::STREAM_TIME kSecond = 10000000;

class DispatchMediaMovie : public ::testing::Test {
protected:
    void SetUp() override {
        const char *display = std::getenv("DISPLAY");
        if (display != nullptr) {
            savedDisplay_ = display;
            hadDisplay_ = true;
        }
        unsetenv("DISPLAY");
        ASSERT_TRUE(folder_.Enter("english"));
        ASSERT_TRUE(
            movietest::MakeColourThirds(folder_.dir().file("thirds.avi"), "160x120", false));
        player_.reset(qorv::createQorvplayer(640, 480, false));
        access_.reset(new QorvPlayerTestAccess(*player_));
    }
    void TearDown() override {
        access_.reset();
        player_.reset();
        if (hadDisplay_) {
            setenv("DISPLAY", savedDisplay_.c_str(), 1);
        }
    }
    bool Play(const std::wstring &body) {
        std::wstring text = L"//! QORV Version 3.0\n" + body;
        return player_->playScript(&text[0], nullptr, false);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            qorvtest::FakeClock::Advance(16);
            player_->Draw();
        }
    }

    qorvtest::FakeClock clock_{1000};
    playertest::FixtureFolder folder_;
    std::unique_ptr<QorvPlayer> player_;
    std::unique_ptr<QorvPlayerTestAccess> access_;
    std::string savedDisplay_;
    bool hadDisplay_ = false;
};

TEST_F(DispatchMediaMovie, PlayFileUsesTheInternalMovie) {
    ASSERT_TRUE(Play(L"movie:playfile(filename=thirds.avi, from=1, to=2s, speed=2, repeat=3)\n"));
    Frames(3);
    ASSERT_EQ(access_->Movies().size(), 1u);
    Movie *movie = player_->getMovieByname(kPlayFileMovie);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->GetMovieStatus(), qorv::E_MOVIE_STATUS_PLAY);
    EXPECT_EQ(movie->GetPlayKind(), 2);
    EXPECT_EQ(movie->GetPlayFromPoint(), 1 * kSecond);
    EXPECT_EQ(movie->GetPlayToPoint(), 2 * kSecond);
    EXPECT_FLOAT_EQ(movie->GetPlaySpeed(), 2.0f);
    EXPECT_EQ(movie->GetRepeat(), 3u);
    EXPECT_FALSE(movie->GetPlayFileAsync());
}

TEST_F(DispatchMediaMovie, AWaitedPlayFileHoldsTheNextLineTillTheMovieEnds) {
    ASSERT_TRUE(Play(L"movie:playfile(filename=thirds.avi, wait=yes)\n"
                     L"captionout()\n"));
    Frames(3);
    Movie *movie = player_->getMovieByname(kPlayFileMovie);
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(movie->GetPlayFileAsync());
    const std::int32_t held = access_->ProgressCounter();
    Frames(150); // 2.4 s of the 3 s movie
    EXPECT_EQ(movie->GetMovieStatus(), qorv::E_MOVIE_STATUS_PLAY);
    EXPECT_EQ(access_->ProgressCounter(), held);
    Frames(60);
    EXPECT_EQ(movie->GetMovieStatus(), qorv::E_MOVIE_STATUS_STOP);
    EXPECT_GT(access_->ProgressCounter(), held);
}

TEST_F(DispatchMediaMovie, NamedMovieCommandsReachTheMovie) {
    struct Case {
        const wchar_t *tail;
        qorv::E_MOVIE_STATUS status;
    };
    const Case cases[] = {
        {L"", qorv::E_MOVIE_STATUS_PLAY},
        {L"movie:pause(name=m)\n", qorv::E_MOVIE_STATUS_PAUSE},
        {L"movie:pause(name=m)\nmovie:resume(name=m)\n", qorv::E_MOVIE_STATUS_PLAY},
        {L"movie:stop(name=m)\n", qorv::E_MOVIE_STATUS_STOP},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(Play(std::wstring(L"movie:open(name=m, filename=thirds.avi)\n"
                                      L"movie:play(name=m, from=30f, to=2)\n") +
                         c.tail));
        Frames(6);
        ASSERT_EQ(access_->Movies().size(), 1u);
        Movie *movie = player_->getMovieByname("m");
        ASSERT_NE(movie, nullptr);
        EXPECT_EQ(movie->GetMovieWidth(), 160u);
        EXPECT_EQ(movie->GetMovieStatus(), c.status)
            << std::string(c.tail, c.tail + wcslen(c.tail));
        // 30 frames through the movie's time per frame: 30 x 333333 units as float seconds
        // (0.999999f, a hair below), truncated back to units.
        EXPECT_EQ(movie->GetPlayFromPoint(), 9999989);
        EXPECT_EQ(movie->GetPlayToPoint(), 2 * kSecond);
    }
}

// The guide's words: the movie of movie:playfile takes the script's movie words by its name,
// written in quotes; a wait for it then ends with the stop. No line is told.
TEST_F(DispatchMediaMovie, ThePlayFileMovieIsStoppedByItsName) {
    ASSERT_TRUE(Play(L"movie:playfile(filename=thirds.avi)\n"
                     L"movie:pause(name=\"/* MovieName=For=PlayFileCommand */\")\n"
                     L"movie:resume(name=\"/* MovieName=For=PlayFileCommand */\")\n"
                     L"movie:stop(name=\"/* MovieName=For=PlayFileCommand */\")\n"
                     L"movie:wait_playfile()\n"
                     L"captionout()\n"));
    Frames(10);
    EXPECT_EQ(player_->getLinenumber(), 7); // the wait let the last line run
    Movie *movie = player_->getMovieByname(kPlayFileMovie);
    ASSERT_NE(movie, nullptr);
    EXPECT_FALSE(movie->IsRunning());
    // Ten frames of 16 ms: far short of the movie's 3 s.
    EXPECT_LT(movie->GetPlayNowPoint(), kSecond);
    for (const std::string &line : folder_.LogLines())
        EXPECT_EQ(line.find("Script line"), std::string::npos) << line;
}

TEST_F(DispatchMediaMovie, MissingMoviesDoNothing) {
    ASSERT_TRUE(Play(L"movie:play(name=none, wait=yes)\n"
                     L"movie:wait_play(name=none)\n"
                     L"movie:wait_playfile()\n"
                     L"movie:goto(name=none, time=1)\n"
                     L"captionout()\n"));
    Frames(5);
    EXPECT_EQ(player_->getLinenumber(), 5);
    EXPECT_TRUE(access_->Movies().empty());
}

TEST_F(DispatchMediaMovie, SkippedLinesPassTheSkip) {
    ASSERT_TRUE(Play(L"skipscript(switch=on)\n"
                     L"movie:playfile(filename=thirds.avi)\n"
                     L"skipscript(switch=off)\n"));
    Frames(4);
    Movie *movie = player_->getMovieByname(kPlayFileMovie);
    ASSERT_NE(movie, nullptr);
    // A skipped play ends at once.
    EXPECT_NE(movie->GetMovieStatus(), qorv::E_MOVIE_STATUS_PLAY);
}

} // namespace
