// The scene harness itself: the image helpers on synthetic images and on a PNG written by
// ImageMagick, and qorv-trace's shots and camera watch through TraceRun on the program's Xvfb.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>

#include <string>

#include "EndlessReads.h"
#include "Image.h"
#include "LiveScene.h"
#include "QorvPlayer.h"
#include "RunProcess.h"
#include "SecondsSince.h"
#include "TempDir.h"
#include "TraceRun.h"
#include "XvfbServer.h"
#include "foundation/TextEncoding.h"

namespace {

::testing::Environment *const kXvfb =
    ::testing::AddGlobalTestEnvironment(new qorvtest::XvfbEnvironment);

using scenetest::Image;
using scenetest::PixelBox;
using scenetest::Rgb;

// 6 x 4 of grey (10, 10, 10) with a red 2 x 2 square at (1, 1) and one blue pixel at (5, 3).
Image Synthetic() {
    std::vector<Rgb> pixels(24, Rgb{10, 10, 10});
    for (int y = 1; y <= 2; ++y) {
        for (int x = 1; x <= 2; ++x) {
            pixels[static_cast<std::size_t>(y * 6 + x)] = {250, 0, 0};
        }
    }
    pixels[23] = {0, 0, 240};
    return Image(6, 4, pixels);
}

TEST(Image, PixelsAndColours) {
    const Image image = Synthetic();
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image.width(), 6);
    EXPECT_EQ(image.height(), 4);
    EXPECT_EQ(image.Pixel(1, 1).r, 250);
    EXPECT_EQ(image.Pixel(5, 3).b, 240);
    EXPECT_TRUE(image.IsColour(2, 2, {255, 0, 0}, 5));
    EXPECT_FALSE(image.IsColour(2, 2, {255, 0, 0}, 4));
    EXPECT_FALSE(image.IsColour(0, 0, {255, 0, 0}, 5));
    EXPECT_FALSE(image.IsColour(6, 0, {0, 0, 0}, 255)) << "outside";
    EXPECT_FALSE(Image(2, 2, std::vector<Rgb>(3)).ok()) << "wrong pixel count";
}

TEST(Image, BoundsAndCentroids) {
    const Image image = Synthetic();
    const PixelBox box = image.Bounds({10, 10, 10}, 8);
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(box.top, 1);
    EXPECT_EQ(box.right, 5);
    EXPECT_EQ(box.bottom, 3);
    double x = 0;
    double y = 0;
    ASSERT_TRUE(image.Centroid({10, 10, 10}, 8, x, y));
    EXPECT_DOUBLE_EQ(x, (1 + 2 + 1 + 2 + 5) / 5.0);
    EXPECT_DOUBLE_EQ(y, (1 + 1 + 2 + 2 + 3) / 5.0);
    ASSERT_TRUE(image.CentroidOf({255, 0, 0}, 10, x, y));
    EXPECT_DOUBLE_EQ(x, 1.5);
    EXPECT_DOUBLE_EQ(y, 1.5);
    EXPECT_FALSE(image.CentroidOf({0, 255, 0}, 10, x, y));
    EXPECT_TRUE(image.Bounds({10, 10, 10}, 255).empty());
}

TEST(Image, MeanBrightness) {
    const Image image = Synthetic();
    // The red square alone: (250 + 0 + 0) / 3.
    EXPECT_NEAR(image.MeanBrightness({1, 1, 2, 2}), 250.0 / 3.0, 1e-9);
    // The top row: all grey.
    EXPECT_NEAR(image.MeanBrightness({0, 0, 5, 0}), 10.0, 1e-9);
    // Clipped to the image: the last column, three grey and one blue (80).
    EXPECT_NEAR(image.MeanBrightness({5, 0, 9, 9}), (10.0 * 3 + 80.0) / 4.0, 1e-9);
    EXPECT_EQ(image.MeanBrightness({4, 4, 3, 3}), 0.0);
}

TEST(Image, LoadsAPngWrittenByImageMagick) {
    if (!qorvtest::HaveProgram("convert")) {
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    }
    qorvtest::TempDir dir;
    const std::string path = dir.file("two.png");
    const qorvtest::ProcessResult made =
        qorvtest::RunProcess("convert", {"-size", "3x2", "xc:rgb(0,127,255)", "-fill",
                                         "rgb(200,10,20)", "-draw", "point 2,1", path});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const Image image = Image::Load(path);
    ASSERT_TRUE(image.ok());
    EXPECT_EQ(image.width(), 3);
    EXPECT_EQ(image.height(), 2);
    EXPECT_TRUE(image.IsColour(0, 0, {0, 127, 255}, 0));
    EXPECT_TRUE(image.IsColour(2, 1, {200, 10, 20}, 0));
    EXPECT_FALSE(Image::Load(dir.file("missing.png")).ok());
}

class TraceRunShots : public ::testing::TestWithParam<const char *> {};

TEST_P(TraceRunShots, BackgroundColourFillsTheShot) {
    if (!qorvtest::HaveProgram("convert")) {
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    }
    scenetest::TraceOptions options;
    options.driver = GetParam();
    options.frames = 3;
    options.shots = {3};
    const scenetest::TraceResult run =
        scenetest::TraceRun("//! QORV Version 3.0\ncgenv:bgcolor(r=0, g=0.5, b=1)\n", options);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    ASSERT_EQ(run.frames.size(), 3u) << run.out;
    EXPECT_NE(run.frames[0].find("cgenv:bgcolor"), std::string::npos) << run.out;
    const Image shot = Image::Load(run.shots.at(3));
    ASSERT_TRUE(shot.ok()) << run.shots.at(3);
    EXPECT_EQ(shot.width(), 640);
    EXPECT_EQ(shot.height(), 480);
    const Rgb sky{0, 127, 255};
    EXPECT_TRUE(shot.IsColour(0, 0, sky, 0));
    EXPECT_TRUE(shot.IsColour(639, 0, sky, 0));
    EXPECT_TRUE(shot.IsColour(0, 479, sky, 0));
    EXPECT_TRUE(shot.IsColour(639, 479, sky, 0));
    const qorvtest::ProcessResult pixel = qorvtest::RunProcess(
        "convert", {run.shots.at(3), "-alpha", "off", "-format", "%[pixel:p{5,5}]", "info:"});
    ASSERT_EQ(pixel.exitCode, 0) << pixel.err;
    EXPECT_EQ(pixel.out, "srgb(0,127,255)");
}

INSTANTIATE_TEST_SUITE_P(Drivers, TraceRunShots, ::testing::Values("opengl", "burning"));

TEST(TraceRunWatch, DefaultCameraEveryFrameAndAfterAReset) {
    scenetest::TraceOptions options;
    options.driver = "null";
    options.frames = 4;
    options.watches = {"camera:Acam", "camera:Bcam"};
    const scenetest::TraceResult run =
        scenetest::TraceRun("//! QORV Version 3.0\ncaptionout()\nreset()\ncaptionout()\n", options);
    ASSERT_EQ(run.exitCode, 0) << run.err << run.out;
    ASSERT_EQ(run.frames.size(), 4u) << run.out;
    EXPECT_NE(run.frames[1].find("direct:reset"), std::string::npos) << run.out;
    ASSERT_EQ(run.watched.size(), 8u) << run.out;
    for (std::size_t i = 0; i < run.watched.size(); i += 2) {
        EXPECT_EQ(run.watched[i], "camera:Acam (0,1,3,0,0,0,50) move=0 closeup=0 twoshot=0 catch=0")
            << i;
        EXPECT_EQ(run.watched[i + 1], "camera:Bcam none") << i;
    }
}

TEST(TraceRunWatch, APlayerWithoutADeviceEndsTheRunWithItsReason) {
    // Without a display Burning's driver gives no device; the player refuses to play, and the
    // tool says so and fails instead of reaching for the device.
    scenetest::TraceOptions options;
    options.driver = "burning";
    options.frames = 2;
    options.unsetEnv = {"DISPLAY"};
    const scenetest::TraceResult run =
        scenetest::TraceRun("//! QORV Version 3.0\ncaptionout()\n", options);
    EXPECT_EQ(run.exitCode, 1) << run.err << run.out;
    EXPECT_NE(run.err.find("qorv-trace: the player made no device; see its log"), std::string::npos)
        << run.err;
    EXPECT_TRUE(run.frames.empty()) << run.out;
}

// The frame (1-based) in which the line after a one-second wait in frame 1 runs.
int FrameAfterOneSecondWait(const std::string &msPerFrame) {
    scenetest::TraceOptions options;
    options.driver = "null";
    options.frames = 70;
    options.msPerFrame = msPerFrame;
    const scenetest::TraceResult run =
        scenetest::TraceRun("//! QORV Version 3.0\nwait(time=1)\ncaptionout()\n", options);
    EXPECT_EQ(run.exitCode, 0) << run.err << run.out;
    if (run.frames.empty() || run.frames[0].find("direct:wait") == std::string::npos) {
        ADD_FAILURE() << run.out;
        return -1;
    }
    for (std::size_t i = 0; i < run.frames.size(); ++i) {
        if (run.frames[i].find("direct:captionout") != std::string::npos) {
            return static_cast<int>(i) + 1;
        }
    }
    ADD_FAILURE() << run.out;
    return -1;
}

TEST(TraceRunWatch, FractionalMillisecondsAccumulate) {
    // The wait holds while at most 1000 ms have passed since frame 1; the next line runs in the
    // frame after the first one past that. 50/3: frame k at floor(50k / 3) ms, frame 62 is
    // 1017 past frame 1; whole 16: frame 64 is 1008 past it.
    EXPECT_EQ(FrameAfterOneSecondWait("50/3"), 63);
    EXPECT_EQ(FrameAfterOneSecondWait("16"), 65);
    EXPECT_EQ(FrameAfterOneSecondWait("16.0"), 65);
}

//! One triangle in an OBJ padded with comment lines past 256 KiB: big enough that its line reads
//! it on a worker ahead of the line.
std::string BigTriangleObj() {
    std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    while (obj.size() < (400u << 10))
        obj += "# " + std::string(77, 'p') + "\n";
    return obj;
}

// A read that never ends (every read held until cancelled): the trace fails, naming what it
// waited for, once a line has been held for its reads past the read limit, and does not go on
// to wait again at every later frame.
TEST(TraceRunWatch, AReadThatNeverEndsFailsTheTrace) {
    scenetest::TraceOptions options;
    options.driver = "null";
    options.frames = 20;
    options.extra = {"--endless-reads", "--read-limit", "2"};
    options.fixtures = {{"m.obj", BigTriangleObj()}};
    const auto start = std::chrono::steady_clock::now();
    const scenetest::TraceResult run = scenetest::TraceRun(
        "//! QORV Version 3.0\nprop:openmodel(name=m, filename=m.obj)\ncaptionout()\n", options);
    EXPECT_LT(qorvtest::SecondsSince(start), 30.0);
    EXPECT_EQ(run.exitCode, 1) << run.err << run.out;
    EXPECT_NE(run.err.find("qorv-trace: gave up after 2 s waiting for a line held for the reads "
                           "of its files to be let go"),
              std::string::npos)
        << run.err;
}

// The same read in a player of the test process: the step fails the test by what it waited
// for, and later steps draw nothing more.
TEST(LiveSceneReads, AReadThatNeverEndsFailsTheStep) {
    qorvtest::TempDir dir;
    dir.write("m.obj", BigTriangleObj());
    scenetest::LiveScene scene("burning", 160, 120);
    ASSERT_TRUE(scene.ok());
    scene.SetReadLimit(std::chrono::seconds(2));
    playertest::EndlessReads endless;
    std::wstring text;
    qorv::ConvertMultiByteToWide("//! QORV Version 3.0\nprop:openmodel(name=m, filename=" +
                                     dir.file("m.obj") + ")\ncaptionout()\n",
                                 text, qorv::CODE_KIND_UTF8);
    ASSERT_TRUE(scene.Player().playScript(&text[0], nullptr, false));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NONFATAL_FAILURE(scene.Step(3),
                            "s waiting for a line held for the reads of its files to be let go");
    EXPECT_LT(qorvtest::SecondsSince(start), 30.0);
    const auto later = std::chrono::steady_clock::now();
    scene.Step(5);
    EXPECT_LT(qorvtest::SecondsSince(later), 1.5);
}

} // namespace
