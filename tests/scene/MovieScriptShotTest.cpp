// The movie words in scripts (tests/scripts/player/movie_*.qorv3) played by qorv-trace on the
// program's Xvfb, with OpenGL (Mesa) and Burning's renderer, at 16 ms a frame (60 updates a
// second): a 3 s movie the ffmpeg command makes beside the script (red, lime, blue for a second
// each, 320 x 240, 30 fps) over the whole 640 x 480 window, read back from qorv-trace's shots.
//
// Frame arithmetic: a line runs in the sequencer at the start of its frame and the movies update
// after it, so the play's own frame holds the first update. An update moves the play point by
// 166,666 units, so a movie of D seconds from its start ends at update ceil(D * 10^7 / 166,666)
// (181 for 3 s, 121 for 2 s). A waited play is still seen running by that frame's sequencer;
// the next frame's sequencer finds it over, and the line after runs in the frame after that.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "BinDir.h"
#include "Image.h"
#include "MovieFixtures.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "TraceRun.h"
#include "XvfbServer.h"

namespace {

::testing::Environment *const kXvfb =
    ::testing::AddGlobalTestEnvironment(new qorvtest::XvfbEnvironment);

using scenetest::Rgb;

const Rgb kRed{255, 0, 0};
const Rgb kLime{0, 255, 0};
const Rgb kBlue{0, 0, 255};
const Rgb kBlack{0, 0, 0};
const Rgb kYellow{255, 255, 0};
const Rgb kMagenta{255, 0, 255};

struct Shot {
    int frame;
    Rgb colour;
    const char *what;
};

class Script : public ::testing::TestWithParam<const char *> {
protected:
    //! Plays tests/scripts/player/<name>.qorv3 beside the movie "thirds.avi" and keeps the
    //! frames of `shots`.
    scenetest::TraceResult Run(const std::string &name, int frames, const std::vector<Shot> &shots) {
        qorvtest::TempDir made;
        const std::string movie = made.file("thirds.avi");
        if (!movietest::MakeColourThirds(movie, "320x240", false)) {
            return {};
        }
        scenetest::TraceOptions options;
        options.driver = GetParam();
        options.frames = frames;
        options.msPerFrame = "16";
        options.fixtures["thirds.avi"] = qorvtest::TempDir::read(movie);
        for (const Shot &shot : shots) {
            options.shots.push_back(shot.frame);
        }
        const std::string script =
            qorvtest::TempDir::read(qorvtest::TestsDir() + "/scripts/player/" + name + ".qorv3");
        return scenetest::TraceRun(script, options);
    }

    //! Each shot's centre and top-left corner show its colour.
    void ExpectShots(const scenetest::TraceResult &run, const std::vector<Shot> &shots) {
        for (const Shot &shot : shots) {
            const scenetest::Image image = scenetest::Image::Load(run.shots.at(shot.frame));
            ASSERT_TRUE(image.ok()) << run.shots.at(shot.frame);
            for (const int *p : {kCentre, kCorner}) {
                const Rgb seen = image.Pixel(p[0], p[1]);
                EXPECT_TRUE(image.IsColour(p[0], p[1], shot.colour, 16))
                    << GetParam() << " frame " << shot.frame << " (" << shot.what << ") at "
                    << p[0] << "," << p[1] << ": " << seen.r << " " << seen.g << " " << seen.b;
            }
        }
    }

    static constexpr int kCentre[2] = {320, 240};
    static constexpr int kCorner[2] = {2, 2};
};

constexpr int Script::kCentre[2];
constexpr int Script::kCorner[2];

//! The frames (1-based) in which a line of that object and command ran, in order.
std::vector<int> FramesOf(const scenetest::TraceResult &run, const std::string &line) {
    std::vector<int> frames;
    for (const std::string &frame : run.frames) {
        if (frame.find(" " + line + " ") != std::string::npos) {
            frames.push_back(std::atoi(frame.c_str()));
        }
    }
    return frames;
}

// Opened in frame 1, played in frame 2: updates 30, 90 and 150 fall in frames 31, 91 and 151;
// update 181 (frame 182) ends it and the stopped movie is no longer drawn.
TEST_P(Script, OpenAndPlay) {
    const std::vector<Shot> shots = {{31, kRed, "first second"},
                                     {91, kLime, "second second"},
                                     {151, kBlue, "third second"},
                                     {181, kBlue, "the last update before the end"},
                                     {182, kBlack, "ended"}};
    const scenetest::TraceResult run = Run("movie_open", 190, shots);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_EQ(FramesOf(run, "movie:open"), std::vector<int>{1}) << run.out;
    EXPECT_EQ(FramesOf(run, "movie:play"), std::vector<int>{2}) << run.out;
    ExpectShots(run, shots);
}

// Played with wait in frame 3: the movie ends at update 181 (frame 183), the next line runs in
// frame 185 and turns the yellow background magenta.
TEST_P(Script, PlayWithWaitHoldsTheNextLine) {
    const std::vector<Shot> shots = {{32, kRed, "first second"},
                                     {92, kLime, "second second"},
                                     {152, kBlue, "third second"},
                                     {183, kYellow, "ended, the line still held"},
                                     {184, kYellow, "the end seen, the line not yet run"},
                                     {185, kMagenta, "the line after the wait"}};
    const scenetest::TraceResult run = Run("movie_wait", 190, shots);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_EQ(FramesOf(run, "movie:play"), std::vector<int>{3}) << run.out;
    EXPECT_EQ(FramesOf(run, "cgenv:bgcolor"), (std::vector<int>{1, 185})) << run.out;
    ExpectShots(run, shots);
}

// Played in frame 2, sent to 2 s in frame 3 (blue), held a quarter second by the wait of frame 4
// (frame 20 is the first past 250 ms, at 256), sent back to frame 45 (1.4999985 s, lime) in
// frame 21. From there it plays on: blue after another half second, ended 91 updates from the
// jump back (frame 111).
TEST_P(Script, GotoJumpsForwardAndBack) {
    const std::vector<Shot> shots = {{10, kBlue, "after the jump to 2 s"},
                                     {35, kLime, "after the jump back to frame 45"},
                                     {80, kBlue, "played on from the jump back"},
                                     {115, kBlack, "ended"}};
    const scenetest::TraceResult run = Run("movie_goto", 120, shots);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_EQ(FramesOf(run, "movie:goto"), (std::vector<int>{3, 21})) << run.out;
    ExpectShots(run, shots);
}

// The internal movie from 1 s, waited, in frame 2: lime, then blue; 2 s end at update 121
// (frame 122), the next line runs in frame 124.
TEST_P(Script, PlayFileFromOneSecondWithWait) {
    const std::vector<Shot> shots = {{31, kLime, "from 1 s"},
                                     {91, kBlue, "third second"},
                                     {122, kYellow, "ended, the line still held"},
                                     {124, kMagenta, "the line after the wait"}};
    const scenetest::TraceResult run = Run("movie_playfile", 130, shots);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    EXPECT_EQ(FramesOf(run, "movie:playfile"), std::vector<int>{2}) << run.out;
    EXPECT_EQ(FramesOf(run, "cgenv:bgcolor"), (std::vector<int>{1, 124})) << run.out;
    ExpectShots(run, shots);
}

INSTANTIATE_TEST_SUITE_P(Movie, Script, ::testing::Values("opengl", "burning"));

} // namespace
