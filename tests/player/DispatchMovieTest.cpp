// The dispatcher's movie words, read on the movie stand-in's record of the calls it received.
// They move onto the real movie object when it replaces the stand-in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FakeClock.h"
#include "PlayerLogSupport.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "scene/Movie.h"

namespace {

using qorv::Movie;
using qorv::QorvPlayer;
using qorv::QorvPlayerTestAccess;
using Record = std::vector<std::string>;

const char *const kPlayFileMovie = "/* MovieName=For=PlayFileCommand */";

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
        player_.reset(new QorvPlayer(640, 480, false));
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
    ASSERT_TRUE(Play(L"movie:playfile(filename=clip.mpg, from=2, to=5s, speed=2, repeat=3)\n"
                     L"movie:playfile(filename=clip.mpg, wait=yes)\n"
                     L"movie:wait_playfile(time=4)\n"));
    Frames(4);
    ASSERT_EQ(access_->Movies().size(), 1u);
    Movie *movie = player_->getMovieByname(kPlayFileMovie);
    ASSERT_NE(movie, nullptr);
    const Record expected = {
        "PlayFile(clip.mpg,2,5,2,3,false)", "SetPlayFileAsync(false,-1)",
        "PlayFile(clip.mpg,0,0,1,1,false)", "SetPlayFileAsync(true,-1)",
        "SetPlayFileAsync(true,4)",
    };
    EXPECT_EQ(movie->GetCommandRecord(), expected);
}

TEST_F(DispatchMediaMovie, NamedMovieCommands) {
    ASSERT_TRUE(Play(L"movie:open(name=m, filename=intro.avi)\n"
                     L"movie:play(name=m, from=30f, to=2, wait=yes)\n"
                     L"movie:wait_play(name=m, time=1.5)\n"
                     L"movie:wait_play(name=m)\n"
                     L"movie:pause(name=m)\n"
                     L"movie:resume(name=m)\n"
                     L"movie:goto(name=m, time=12f)\n"
                     L"movie:goto(name=m, time=3)\n"
                     L"movie:stop(name=m)\n"
                     L"movie:open(name=m, filename=next.avi)\n"));
    Frames(11);
    ASSERT_EQ(access_->Movies().size(), 1u);
    Movie *movie = player_->getMovieByname("m");
    ASSERT_NE(movie, nullptr);
    // Frame counts through the movie's time per frame: no file, so 0 seconds.
    const Record expected = {
        "Open(intro.avi)", "Play(0,2,1,1,false)", "SetPlayAsync(true,-1)",
        "SetPlayAsync(true,1.5)", "SetPlayAsync(true,-1)", "Pause()", "Resume()", "Goto(0)",
        "Goto(3)", "Stop()", "Open(next.avi)",
    };
    EXPECT_EQ(movie->GetCommandRecord(), expected);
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
                     L"movie:playfile(filename=clip.mpg)\n"
                     L"skipscript(switch=off)\n"));
    Frames(4);
    Movie *movie = player_->getMovieByname(kPlayFileMovie);
    ASSERT_NE(movie, nullptr);
    ASSERT_FALSE(movie->GetCommandRecord().empty());
    EXPECT_EQ(movie->GetCommandRecord()[0], "PlayFile(clip.mpg,0,0,1,1,true)");
}

} // namespace
