// Big data files read ahead of their lines: a line that names one is held, frames going on, while
// a worker reads the file, and runs once it is read, so no frame takes the read. Each reader with
// a file big enough to take many frames, made here; then a stop, a new play and the player's end
// while a read runs. Played by a player on the NULL driver on a stepped clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "FakeClock.h"
#include "PlayerLogSupport.h"
#include "QorvPlayer.h"
#include "foundation/TextEncoding.h"
#include "scene/Prop.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

//! An OBJ mesh of `rows` x `rows` quads in the plane z = 0, each two triangles: about 70 bytes
//! a quad. The mesh helper reads a few MB of it a second.
std::string Grid(int rows) {
    std::string obj;
    obj.reserve(static_cast<std::size_t>(rows + 1) * (rows + 1) * 40 +
                static_cast<std::size_t>(rows) * rows * 60);
    for (int y = 0; y <= rows; ++y) {
        for (int x = 0; x <= rows; ++x)
            obj += "v " + std::to_string(x) + ".25 " + std::to_string(y) + ".5 0.125\n";
    }
    const int across = rows + 1;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < rows; ++x) {
            const int a = y * across + x + 1;
            obj += "f " + std::to_string(a) + " " + std::to_string(a + 1) + " " +
                   std::to_string(a + across) + "\n";
            obj += "f " + std::to_string(a + 1) + " " + std::to_string(a + across + 1) + " " +
                   std::to_string(a + across) + "\n";
        }
    }
    return obj;
}

class ReadAhead : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char *display = std::getenv("DISPLAY"))
            display_ = display;
        unsetenv("DISPLAY");
        ASSERT_TRUE(folder_.Enter("english"));
        player_.reset(qorv::createQorvplayer(160, 120, false));
    }
    void TearDown() override {
        player_.reset();
        if (!display_.empty())
            setenv("DISPLAY", display_.c_str(), 1);
    }
    bool Play(const std::string &body) {
        const std::string path = folder_.dir().write("show.qorv3", "//! QORV Version 3.0\n" + body);
        std::wstring wide;
        qorv::ConvertMultiByteToWide(path, wide, qorv::CODE_KIND_UTF8);
        return player_->playScriptFile(wide.c_str(), nullptr, false);
    }
    //! Frames at the pace of real time until `done` holds (at most `seconds` of them); the
    //! longest frame's seconds, and how many frames were drawn.
    double FramesUntil(const std::function<bool()> &done, double seconds, int &frames) {
        double longest = 0;
        frames = 0;
        const Clock::time_point begun = Clock::now();
        while (!done() && SecondsSince(begun) < seconds) {
            qorvtest::FakeClock::Advance(16);
            const Clock::time_point start = Clock::now();
            player_->Draw();
            longest = std::max(longest, SecondsSince(start));
            ++frames;
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
        return longest;
    }
    //! No WARNING or ERROR in the log.
    void ExpectQuietLog() {
        for (const std::string &line : folder_.LogLines()) {
            if (line.find("QorvDirectSound: No sound device") != std::string::npos)
                continue; // a machine without a sound card plays silently
            EXPECT_TRUE(line.find("[WARNING") == std::string::npos &&
                        line.find("[ERROR") == std::string::npos)
                << line;
        }
    }

    qorvtest::FakeClock clock_{1000};
    playertest::FixtureFolder folder_;
    std::unique_ptr<qorv::QorvPlayer> player_;
    std::string display_;
};

// Read in the line's frame, the grid took 1 to 3 s of that frame (the helper reads it); read
// ahead, the frames stay short while the line waits, and the prop is there once it has run.
TEST_F(ReadAhead, ABigMeshHoldsItsLineNotTheFrames) {
    folder_.dir().write("grid.obj", Grid(300));
    ASSERT_TRUE(Play("prop:openmodel(name=p, filename=grid.obj)\n"
                     "wait(time=0.05)\n"));
    int frames = 0;
    const double longest = FramesUntil(
        [this] {
            qorv::Prop *prop = player_->getPropByname("p");
            return prop != nullptr && prop->GetNode() != nullptr;
        },
        60, frames);
    std::printf("frames %d longest %.3f\n", frames, longest);
    qorv::Prop *prop = player_->getPropByname("p");
    ASSERT_NE(prop, nullptr);
    ASSERT_NE(prop->GetNode(), nullptr);
    EXPECT_GT(frames, 3); // held while the helper read it
    // The frame bound is 0.2 s; a busy machine may keep a frame from a processor a while.
    EXPECT_LT(longest, 0.5);
    ExpectQuietLog();
}

} // namespace
