// The curtain and the watermark on the screen: players in the test process on the program's Xvfb,
// with Burning's renderer and OpenGL (Mesa). The curtain is a picture of four coloured quadrants
// made by ImageMagick; frames are compared with ImageMagick's compare and read back pixel by
// pixel.
#include <gtest/gtest.h>

#include <irrlicht.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BinDir.h"
#include "Image.h"
#include "LiveScene.h"
#include "QorvPlayer.h"
#include "QorvPlayerTestAccess.h"
#include "RunProcess.h"
#include "ShotFolder.h"
#include "TempDir.h"
#include "TraceRun.h"
#include "XvfbServer.h"
#include "platform/ModuleResource.h"

namespace {

::testing::Environment *const kXvfb =
    ::testing::AddGlobalTestEnvironment(new qorvtest::XvfbEnvironment);

using scenetest::Image;
using scenetest::LiveScene;
using scenetest::PixelBox;
using scenetest::Rgb;

const char *const kConvert = "/usr/bin/convert";
const char *const kCompare = "/usr/bin/compare";
const char *const kIdentify = "/usr/bin/identify";

// The curtain's quadrants: top left, top right, bottom left, bottom right.
const Rgb kQuadrants[4] = {{224, 32, 32}, {32, 192, 32}, {32, 64, 224}, {224, 208, 32}};
const char *const kQuadrantNames[4] = {"#E02020", "#20C020", "#2040E0", "#E0D020"};
const Rgb kBlack{0, 0, 0};

//! A 640x480 JPEG of the four quadrants, made once per test in its own folder.
class Quadrants {
public:
    Quadrants() {
        path_ = folder_.file("quadrants.jpg");
        // Two rows of two 320x240 tiles, one above the other.
        std::vector<std::string> args;
        for (int row = 0; row < 2; ++row) {
            args.insert(args.end(),
                        {"(", "-size", "320x240", std::string("xc:") + kQuadrantNames[2 * row],
                         "-size", "320x240", std::string("xc:") + kQuadrantNames[2 * row + 1],
                         "+append", ")"});
        }
        args.insert(args.end(), {"-append", "-quality", "95", path_});
        const qorvtest::ProcessResult made = qorvtest::RunProcess(kConvert, args);
        ok_ = made.exitCode == 0;
        error_ = made.err;
    }
    bool ok() const { return ok_; }
    const std::string &error() const { return error_; }
    const std::string &path() const { return path_; }
    std::string bytes() const { return qorvtest::TempDir::read(path_); }

private:
    qorvtest::TempDir folder_;
    std::string path_;
    bool ok_ = false;
    std::string error_;
};

//! Hides the engine's watermark picture while it lives (only at the player's start-up).
class NoWatermark {
public:
    NoWatermark() { qorv::platform::HideModuleResources(true); }
    ~NoWatermark() { qorv::platform::HideModuleResources(false); }
};

//! A scene whose shots are also kept as files, whose paths it knows.
class Stage {
public:
    Stage(const std::string &driver, int width, int height,
          const scenetest::LiveSceneSetup &setup = {})
        : driver_(driver), scene_(driver, width, height, setup) {}
    LiveScene &scene() { return scene_; }
    bool ok() const { return scene_.ok(); }
    //! The last frame; its file is ShotPath() afterwards.
    Image Shot(const std::string &name) {
        name_ = name;
        ++shots_;
        return scene_.Shot(name);
    }
    std::string ShotPath() const {
        return scenetest::ShotFolder() + "/" + driver_ + "-" + name_ + "-" +
               std::to_string(shots_) + ".png";
    }

private:
    std::string driver_;
    LiveScene scene_;
    std::string name_;
    int shots_ = 0;
};

//! compare's normalised RMSE of two pictures of one size; 1.0 when compare fails.
double Rmse(const std::string &a, const std::string &b) {
    const qorvtest::ProcessResult result =
        qorvtest::RunProcess(kCompare, {"-metric", "RMSE", a, b, "null:"});
    // Exit 0: alike, 1: different; the metric is written to standard error as "N (F)".
    const std::size_t open = result.err.find('(');
    if ((result.exitCode != 0 && result.exitCode != 1) || open == std::string::npos) {
        ADD_FAILURE() << "compare " << a << " " << b << ": " << result.err;
        return 1.0;
    }
    return std::atof(result.err.c_str() + open + 1);
}

bool Near(const Rgb &a, const Rgb &b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

//! The box of pixels where two shots of one size differ by more than the tolerance.
PixelBox Difference(const Image &a, const Image &b, int tolerance) {
    PixelBox box;
    box.left = a.width();
    box.top = a.height();
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (!Near(a.Pixel(x, y), b.Pixel(x, y), tolerance)) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

std::string Describe(const PixelBox &box) {
    return "(" + std::to_string(box.left) + "," + std::to_string(box.top) + ")-(" +
           std::to_string(box.right) + "," + std::to_string(box.bottom) + ")";
}

std::string Describe(const Rgb &c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

//! Every quadrant's centre shows its colour.
void ExpectQuadrants(const Image &shot, const std::string &what) {
    const int w = shot.width();
    const int h = shot.height();
    const int xs[4] = {w / 4, 3 * w / 4, w / 4, 3 * w / 4};
    const int ys[4] = {h / 4, h / 4, 3 * h / 4, 3 * h / 4};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(shot.IsColour(xs[i], ys[i], kQuadrants[i], 12))
            << what << " quadrant " << i << " at " << xs[i] << "," << ys[i] << ": "
            << Describe(shot.Pixel(xs[i], ys[i]));
    }
}

std::wstring Lines(int n) {
    std::wstring text = L"//! QORV Version 3.0\n";
    for (int i = 0; i < n; ++i) {
        text += L"captionout()\n";
    }
    return text;
}

// ---- The curtain ----

//! Start-up, a play, a stop and the use switch at 640x480: the curtain frames match the picture.
void CurtainThroughAPlay(const std::string &driver) {
    Quadrants picture;
    ASSERT_TRUE(picture.ok()) << picture.error();
    NoWatermark hidden;
    scenetest::LiveSceneSetup setup;
    setup.files["default.jpg"] = picture.bytes();
    Stage stage(driver, 640, 480, setup);
    ASSERT_TRUE(stage.ok()) << driver;
    // The threshold leaves room for the two JPEG decoders; a wrong scale or a band is far above.
    const double threshold = 0.02;

    stage.Shot("startup");
    EXPECT_LT(Rmse(stage.ShotPath(), picture.path()), threshold) << "first frame after start-up";

    std::wstring script = Lines(30);
    ASSERT_TRUE(stage.scene().Player().playScript(&script[0], nullptr, false));
    stage.scene().Step(1);
    Image shot = stage.Shot("play");
    EXPECT_TRUE(shot.Bounds(kBlack, 8).empty())
        << "first frame of a play: " << Describe(shot.Bounds(kBlack, 8));

    stage.scene().Player().stop();
    stage.scene().Step(1);
    stage.Shot("stop");
    EXPECT_LT(Rmse(stage.ShotPath(), picture.path()), threshold) << "first frame after stop";

    stage.scene().Player().setUseCurtain(false);
    stage.scene().Step(1);
    shot = stage.Shot("unused");
    EXPECT_TRUE(shot.Bounds(kBlack, 8).empty())
        << "curtain switched off: " << Describe(shot.Bounds(kBlack, 8));

    stage.scene().Player().setUseCurtain(true);
    stage.scene().Step(1);
    stage.Shot("used");
    EXPECT_LT(Rmse(stage.ShotPath(), picture.path()), threshold) << "curtain switched on";
}

TEST(Curtain, ThroughAPlayBurning) {
    CurtainThroughAPlay("burning");
}

TEST(Curtain, ThroughAPlayOpenGL) {
    CurtainThroughAPlay("opengl");
}

//! At 800x600 the 640x480 picture is stretched over the whole frame.
void CurtainStretched(const std::string &driver) {
    Quadrants picture;
    ASSERT_TRUE(picture.ok()) << picture.error();
    NoWatermark hidden;
    scenetest::LiveSceneSetup setup;
    setup.files["default.jpg"] = picture.bytes();
    Stage stage(driver, 800, 600, setup);
    ASSERT_TRUE(stage.ok()) << driver;
    const Image shot = stage.Shot("stretched");
    ASSERT_EQ(shot.width(), 800);
    ASSERT_EQ(shot.height(), 600);
    ExpectQuadrants(shot, driver);
    // The edges too: nothing cropped and no band at the right or the bottom.
    const int xs[4] = {4, 795, 4, 795};
    const int ys[4] = {4, 4, 595, 595};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(shot.IsColour(xs[i], ys[i], kQuadrants[i], 16))
            << driver << " corner " << i << ": " << Describe(shot.Pixel(xs[i], ys[i]));
    }
}

TEST(Curtain, StretchedAt800Burning) {
    CurtainStretched("burning");
}

TEST(Curtain, StretchedAt800OpenGL) {
    CurtainStretched("opengl");
}

TEST(Curtain, ShippedPictureFillsTheFrameOnBurning) {
    const std::string shipped = qorvtest::BinDir() + "/default.jpg";
    const qorvtest::ProcessResult format =
        qorvtest::RunProcess(kIdentify, {"-format", "%m %w %h", shipped});
    ASSERT_EQ(format.exitCode, 0) << format.err;
    EXPECT_EQ(format.out, "JPEG 640 480");

    // The reference: the picture stretched to the frame by ImageMagick.
    qorvtest::TempDir folder;
    const std::string reference = folder.file("reference.png");
    const qorvtest::ProcessResult resized =
        qorvtest::RunProcess(kConvert, {shipped, "-resize", "800x600!", reference});
    ASSERT_EQ(resized.exitCode, 0) << resized.err;

    NoWatermark hidden;
    scenetest::LiveSceneSetup setup;
    setup.files["default.jpg"] = qorvtest::TempDir::read(shipped);
    Stage stage("burning", 800, 600, setup);
    ASSERT_TRUE(stage.ok());
    const Image shot = stage.Shot("shipped");
    EXPECT_LT(Rmse(stage.ShotPath(), reference), 0.05);
    // A black band would sit at the right or the bottom.
    const Image expected = Image::Load(reference);
    ASSERT_TRUE(expected.ok());
    for (int y = 0; y < 600; y += 50) {
        EXPECT_TRUE(Near(shot.Pixel(797, y), expected.Pixel(797, y), 40))
            << "right edge at y " << y << ": " << Describe(shot.Pixel(797, y));
    }
    for (int x = 0; x < 800; x += 50) {
        EXPECT_TRUE(Near(shot.Pixel(x, 597), expected.Pixel(x, 597), 40))
            << "bottom edge at x " << x << ": " << Describe(shot.Pixel(x, 597));
    }
}

//! A pixel of a PNG as ImageMagick reads it ("srgb(r,g,b)" or "srgba(r,g,b,a)"); false when
//! it cannot be read.
bool PixelByConvert(const std::string &png, int x, int y, Rgb &colour) {
    const qorvtest::ProcessResult read = qorvtest::RunProcess(
        kConvert, {png, "-format",
                   "%[pixel:p{" + std::to_string(x) + "," + std::to_string(y) + "}]", "info:"});
    const std::size_t open = read.out.find('(');
    return read.exitCode == 0 && read.out.rfind("srgb", 0) == 0 && open != std::string::npos &&
           std::sscanf(read.out.c_str() + open + 1, "%d,%d,%d", &colour.r, &colour.g, &colour.b) ==
               3;
}

TEST(Curtain, TraceShowsTheGivenPictureAfterAStop) {
    Quadrants picture;
    ASSERT_TRUE(picture.ok()) << picture.error();
    scenetest::TraceOptions options;
    options.driver = "burning";
    options.frames = 5;
    options.shots = {2, 4};
    options.extra = {"--curtain", picture.path(), "--at", "3:stop"};
    const scenetest::TraceResult run =
        scenetest::TraceRun("//! QORV Version 3.0\ncaptionout()\ncaptionout()\ncaptionout()\n"
                            "captionout()\ncaptionout()\ncaptionout()\n",
                            options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const int xs[4] = {160, 480, 160, 480};
    const int ys[4] = {120, 120, 360, 360};
    for (int i = 0; i < 4; ++i) {
        Rgb playing;
        Rgb stopped;
        ASSERT_TRUE(PixelByConvert(run.shots.at(2), xs[i], ys[i], playing)) << run.shots.at(2);
        ASSERT_TRUE(PixelByConvert(run.shots.at(4), xs[i], ys[i], stopped)) << run.shots.at(4);
        EXPECT_TRUE(Near(playing, kBlack, 4))
            << "playing, quadrant " << i << ": " << Describe(playing);
        EXPECT_TRUE(Near(stopped, kQuadrants[i], 6))
            << "stopped, quadrant " << i << ": " << Describe(stopped);
    }
}

TEST(Curtain, TraceRefusesAMissingPicture) {
    scenetest::TraceOptions options;
    options.driver = "null";
    options.extra = {"--curtain", "/nonexistent/picture.jpg"};
    const scenetest::TraceResult run = scenetest::TraceRun("//! QORV Version 3.0\n", options);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot copy the curtain"), std::string::npos) << run.err;
}

// ---- The watermark ----

const Rgb kBackground{200, 100, 0};

//! A frame of the plain background, with the watermark or with its picture hidden.
Image BackgroundShot(const std::string &driver, int width, int height, bool withMark,
                     const scenetest::LiveSceneSetup &setup = {}) {
    scenetest::LiveSceneSetup marked = setup;
    marked.watermark = withMark;
    Stage stage(driver, width, height, marked);
    if (!stage.ok()) {
        ADD_FAILURE() << driver << " gave no device";
        return Image();
    }
    stage.scene().Access().SetBackground(static_cast<qorv::uINT32>(kBackground.r),
                                         static_cast<qorv::uINT32>(kBackground.g),
                                         static_cast<qorv::uINT32>(kBackground.b));
    stage.scene().Step(1);
    return stage.Shot(withMark ? "mark" : "nomark");
}

struct MarkCase {
    int width;
    int height;
    int adjustX;
    int adjustY;
    PixelBox box; // right and bottom included
};

const MarkCase kMarkCases[] = {
    {640, 480, 0, 0, {527, 5, 634, 61}},    // 108 x 57
    {800, 600, 0, 0, {658, 6, 793, 77}},    // 136 x 72
    {640, 480, 10, 20, {517, 25, 624, 81}}, // 10 to the left, 20 down
};

void WatermarkBoxes(const std::string &driver) {
    for (const MarkCase &c : kMarkCases) {
        const std::string what = driver + " " + std::to_string(c.width) + "x" +
                                 std::to_string(c.height) + " adjusted " +
                                 std::to_string(c.adjustX) + "," + std::to_string(c.adjustY);
        scenetest::LiveSceneSetup setup;
        setup.configItems = "  <Group name=\"WaterMark\">\n"
                            "    <Item name=\"WaterMarkAdjustmentX\" type=\"int\">" +
                            std::to_string(c.adjustX) +
                            "</Item>\n"
                            "    <Item name=\"WaterMarkAdjustmentY\" type=\"int\">" +
                            std::to_string(c.adjustY) + "</Item>\n  </Group>\n";
        const Image with = BackgroundShot(driver, c.width, c.height, true, setup);
        const Image without = BackgroundShot(driver, c.width, c.height, false, setup);
        ASSERT_TRUE(with.ok() && without.ok()) << what;
        EXPECT_TRUE(without.Bounds(kBackground, 4).empty())
            << what << ": without the mark " << Describe(without.Bounds(kBackground, 4));
        const PixelBox box = Difference(with, without, 6);
        EXPECT_EQ(Describe(box), Describe(c.box)) << what;
    }
}

TEST(WaterMark, BoxBurning) {
    WatermarkBoxes("burning");
}

TEST(WaterMark, BoxOpenGL) {
    WatermarkBoxes("opengl");
}

TEST(WaterMark, HalfTransparentOnOpenGL) {
    const Image shot = BackgroundShot("opengl", 640, 480, true);
    ASSERT_TRUE(shot.ok());
    // Inside the mark's dark plate (picture colour 40, 56, 112), below its letters: half the
    // mark and half the background.
    const Rgb expected{(40 + kBackground.r) / 2, (56 + kBackground.g) / 2,
                       (112 + kBackground.b) / 2};
    for (const auto &at : {std::pair<int, int>{532, 54}, {600, 55}, {560, 10}}) {
        EXPECT_TRUE(shot.IsColour(at.first, at.second, expected, 4))
            << at.first << "," << at.second << ": " << Describe(shot.Pixel(at.first, at.second))
            << " expected " << Describe(expected);
    }
}

void WatermarkOverCurtain(const std::string &driver) {
    Quadrants picture;
    ASSERT_TRUE(picture.ok()) << picture.error();
    scenetest::LiveSceneSetup setup;
    setup.files["default.jpg"] = picture.bytes();
    Image with;
    {
        scenetest::LiveSceneSetup marked = setup;
        marked.watermark = true;
        Stage stage(driver, 640, 480, marked);
        ASSERT_TRUE(stage.ok()) << driver;
        with = stage.Shot("curtain-mark");
    }
    Image without;
    {
        NoWatermark hidden;
        Stage stage(driver, 640, 480, setup);
        ASSERT_TRUE(stage.ok()) << driver;
        without = stage.Shot("curtain-nomark");
    }
    EXPECT_EQ(Describe(Difference(with, without, 6)), Describe(kMarkCases[0].box)) << driver;
    ExpectQuadrants(with, driver + " with the mark");
}

TEST(WaterMark, OverTheCurtainBurning) {
    WatermarkOverCurtain("burning");
}

TEST(WaterMark, OverTheCurtainOpenGL) {
    WatermarkOverCurtain("opengl");
}

} // namespace
