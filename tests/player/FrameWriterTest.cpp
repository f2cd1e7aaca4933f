// The capture's frame writer on Irrlicht devices of its own: the NULL driver writes nothing;
// Burning's Video and OpenGL, each under a private Xvfb, write JPEG frames of the back buffer
// that ImageMagick reads, paced by the engine clock.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <irrlicht.h>
#include "AddressChecked.h"
#if QORV_ADDRESS_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "RunProcess.h"
#include "TempDir.h"
#include "XvfbServer.h"
#include "capture/CaptureMediaTypes.h"
#include "platform/Clock.h"
#include "platform/FolderListing.h"
#include "player/FrameWriter.h"

namespace {

using qorv::FrameWriter;
using qorv::VIDEOINFOHEADER;

std::atomic<std::uint64_t> g_now{0};
std::uint64_t FakeNow() {
    return g_now.load();
}

//! Holds the engine clock at a fake time for one test.
class FakeClock {
public:
    explicit FakeClock(std::uint64_t start) {
        g_now = start;
        qorv::platform::Clock::SetClockFunction(&FakeNow);
    }
    ~FakeClock() { qorv::platform::Clock::RestoreDefaultClock(); }
    void Set(std::uint64_t now) { g_now = now; }
};

VIDEOINFOHEADER Format(std::int64_t frameTime) {
    VIDEOINFOHEADER format = {};
    format.bmiHeader.biWidth = 320;
    format.bmiHeader.biHeight = 240;
    format.AvgTimePerFrame = frameTime;
    return format;
}

//! The file names in a folder, sorted.
std::vector<std::string> Names(const std::string &folder) {
    std::vector<qorv::platform::FolderEntry> entries;
    qorv::platform::ListFolder(folder, entries);
    std::vector<std::string> names;
    for (const auto &entry : entries) {
        names.push_back(entry.name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct Rgb {
    int r = -1, g = -1, b = -1;
};

//! The pixel at (x, y) of an image file, read by ImageMagick.
Rgb PixelOf(const std::string &file, int x, int y) {
    const std::string format = "%[fx:int(255*p{" + std::to_string(x) + "," + std::to_string(y) +
                               "}.r+0.5)] %[fx:int(255*p{" + std::to_string(x) + "," +
                               std::to_string(y) + "}.g+0.5)] %[fx:int(255*p{" +
                               std::to_string(x) + "," + std::to_string(y) + "}.b+0.5)]";
    const qorvtest::ProcessResult result =
        qorvtest::RunProcess("convert", {file, "-format", format, "info:"});
    Rgb rgb;
    if (result.exitCode == 0) {
        std::sscanf(result.out.c_str(), "%d %d %d", &rgb.r, &rgb.g, &rgb.b);
    }
    return rgb;
}

void ExpectColour(const Rgb &rgb, int r, int g, int b, const std::string &what) {
    EXPECT_NEAR(rgb.r, r, 24) << what;
    EXPECT_NEAR(rgb.g, g, 24) << what;
    EXPECT_NEAR(rgb.b, b, 24) << what;
}

//! "JPEG 320x240" for a JPEG file of that size.
std::string Identify(const std::string &file) {
    const qorvtest::ProcessResult result =
        qorvtest::RunProcess("identify", {"-format", "%m %wx%h", file});
    return result.exitCode == 0 ? result.out : "error: " + result.err;
}

irr::IrrlichtDevice *MakeDevice(irr::video::E_DRIVER_TYPE type) {
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = type;
    parameters.WindowSize = irr::core::dimension2d<irr::u32>(320, 240);
    parameters.Bits = 24;
    parameters.Vsync = false;
    return irr::createDeviceEx(parameters);
}

//! One drawn frame of a plain colour, handed to the writer before it is shown.
void DrawFrame(irr::video::IVideoDriver *driver, FrameWriter &writer, irr::video::SColor colour) {
    driver->beginScene(true, true, colour);
    writer.FrameDrawn();
    driver->endScene();
}

const irr::video::SColor kRed(255, 255, 0, 0);
const irr::video::SColor kGreen(255, 0, 255, 0);
const irr::video::SColor kBlue(255, 0, 0, 255);

TEST(FrameWriter, NullDriverWritesNothing) {
    qorvtest::TempDir work;
    irr::IrrlichtDevice *device = MakeDevice(irr::video::EDT_NULL);
    ASSERT_NE(device, nullptr);
    const VIDEOINFOHEADER format = Format(0);
    {
        FrameWriter writer(device->getVideoDriver(), work.path().c_str(), &format);
        EXPECT_FALSE(writer.CanWrite());
        EXPECT_TRUE(writer.StartCapture(true, nullptr, nullptr, 50, nullptr));
        for (int i = 0; i < 5; ++i) {
            DrawFrame(device->getVideoDriver(), writer, kRed);
        }
        qorv::uINT32 value = 7;
        qorv::uINT32 state = 7;
        EXPECT_TRUE(writer.GetCaptureStatus(&value, &state));
        EXPECT_EQ(value, 0u);
        EXPECT_EQ(state, 0u);
        EXPECT_TRUE(writer.StartCapture(false, nullptr, nullptr, 50, nullptr));
        EXPECT_TRUE(writer.GetCaptureStatus(&value, &state));
        EXPECT_EQ(value, 0u);
        EXPECT_EQ(state, 0u);
    }
    EXPECT_TRUE(Names(work.path()).empty());
    device->drop();
}

TEST(FrameWriter, StartNeedsAFolderAndAFormat) {
    qorvtest::TempDir work;
    const VIDEOINFOHEADER format = Format(0);
    FrameWriter noDefaults(nullptr, nullptr, nullptr);
    EXPECT_FALSE(noDefaults.StartCapture(true, nullptr, &format, 50, nullptr));
    EXPECT_FALSE(noDefaults.StartCapture(true, work.path().c_str(), nullptr, 50, nullptr));
    EXPECT_TRUE(noDefaults.StartCapture(true, work.path().c_str(), &format, 50, nullptr));
}

class OnDriver : public ::testing::TestWithParam<irr::video::E_DRIVER_TYPE> {
protected:
    void SetUp() override {
        if (!qorvtest::HaveProgram("Xvfb") || !qorvtest::HaveProgram("identify")) {
            GTEST_SKIP() << "Xvfb or ImageMagick missing";
        }
        server_.reset(new qorvtest::XvfbServer);
        ASSERT_TRUE(server_->ok()) << server_->error();
        device_ = MakeDevice(GetParam());
        ASSERT_NE(device_, nullptr);
        ASSERT_EQ(device_->getVideoDriver()->getDriverType(), GetParam());
        driver_ = device_->getVideoDriver();
    }
    void TearDown() override {
        if (device_ != nullptr) {
            device_->closeDevice();
            device_->drop();
        }
        server_.reset();
    }
    std::string Frame(const std::string &name) const { return work_.file(name); }

    std::unique_ptr<qorvtest::XvfbServer> server_;
    irr::IrrlichtDevice *device_ = nullptr;
    irr::video::IVideoDriver *driver_ = nullptr;
    qorvtest::TempDir work_;
};

TEST_P(OnDriver, WritesBackBufferFramesAsJpegAtTheFrameTime) {
    FakeClock clock(5000);
    const VIDEOINFOHEADER format = Format(333333); // 30 frames a second
    FrameWriter writer(driver_, work_.path().c_str(), &format);
    ASSERT_TRUE(writer.CanWrite());
    ASSERT_TRUE(writer.StartCapture(true, nullptr, nullptr, 100, nullptr));
    // Slots at 0, 33.3 and 66.7 ms after the first frame: drawn frames in between are not kept.
    const struct {
        std::uint64_t at;
        irr::video::SColor colour;
    } draws[] = {{5000, kRed}, {5016, kRed}, {5034, kGreen}, {5050, kGreen}, {5067, kBlue}};
    for (const auto &draw : draws) {
        clock.Set(draw.at);
        DrawFrame(driver_, writer, draw.colour);
    }
    qorv::uINT32 value = 0;
    qorv::uINT32 state = 0;
    EXPECT_TRUE(writer.GetCaptureStatus(&value, &state));
    EXPECT_EQ(value, 3u);
    EXPECT_EQ(state, 1u);
    writer.StartCapture(false, nullptr, nullptr, 100, nullptr);
    EXPECT_TRUE(writer.GetCaptureStatus(&value, &state));
    EXPECT_EQ(state, 2u);

    const std::vector<std::string> expected = {
        "@vyn-0000000000005000.jpg", "vyn-0000000000000034.jpg", "vyn-0000000000000067.jpg"};
    ASSERT_EQ(Names(work_.path()), expected);
    const int colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Identify(Frame(expected[i])), "JPEG 320x240") << expected[i];
        ExpectColour(PixelOf(Frame(expected[i]), 160, 120), colours[i][0], colours[i][1],
                     colours[i][2], expected[i]);
        ExpectColour(PixelOf(Frame(expected[i]), 2, 237), colours[i][0], colours[i][1],
                     colours[i][2], expected[i] + " corner");
    }
    // After the stop nothing more is written.
    clock.Set(5200);
    DrawFrame(driver_, writer, kRed);
    EXPECT_EQ(Names(work_.path()).size(), 3u);
}

TEST_P(OnDriver, HalfOfTheFrameIsNotTheOther) {
    // A frame whose top half differs from its bottom half: rows are not flipped.
    FakeClock clock(100);
    const VIDEOINFOHEADER format = Format(0);
    FrameWriter writer(driver_, work_.path().c_str(), &format);
    ASSERT_TRUE(writer.StartCapture(true, nullptr, nullptr, 100, nullptr));
    driver_->beginScene(true, true, kBlue);
    if (GetParam() == irr::video::EDT_OPENGL) {
        // The upper half cleared by GL itself. Mesa keeps two small blocks for good after the
        // first drawing of a context (a part clear is one): they are not the writer's, so the
        // leak checker is told to pass over them, and the drawing is finished before the read.
#if QORV_ADDRESS_CHECKED
        __lsan::ScopedDisabler mesaKeepsThese;
#endif
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 120, 320, 120);
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        glFinish();
    } else {
        driver_->draw2DRectangle(kRed, irr::core::rect<irr::s32>(0, 0, 320, 120));
    }
    writer.FrameDrawn();
    driver_->endScene();
    const std::string file = Frame("@vyn-0000000000000100.jpg");
    ExpectColour(PixelOf(file, 160, 40), 255, 0, 0, "top");
    ExpectColour(PixelOf(file, 160, 200), 0, 0, 255, "bottom");
}

TEST_P(OnDriver, FrameTimeZeroKeepsEveryFrameAndKnowsWhichItWrote) {
    // Frames under a capture's names, a thumbnail and another file lie in the folder: the
    // writer neither removes nor counts them; what it wrote is what it names.
    work_.write("@vyn-0000000000000005.jpg", "old");
    work_.write("vyn-0000000000000040.jpg", "old");
    work_.write("vyn-20100201090507.jpg", "a thumbnail");
    work_.write("notes.txt", "kept");
    FakeClock clock(2000);
    const VIDEOINFOHEADER format = Format(0);
    FrameWriter writer(driver_, work_.path().c_str(), &format);
    ASSERT_TRUE(writer.StartCapture(true, nullptr, nullptr, 20, nullptr));
    for (std::uint64_t at : {2000, 2001, 2001, 2007, 2100}) {
        clock.Set(at);
        DrawFrame(driver_, writer, kGreen);
    }
    EXPECT_EQ(Names(work_.path()),
              (std::vector<std::string>{"@vyn-0000000000000005.jpg", "@vyn-0000000000002000.jpg",
                                        "notes.txt", "vyn-0000000000000001.jpg",
                                        "vyn-0000000000000007.jpg", "vyn-0000000000000040.jpg",
                                        "vyn-0000000000000100.jpg", "vyn-20100201090507.jpg"}));
    // A second drawing in the same millisecond is no second frame.
    EXPECT_EQ(writer.WrittenFrames(),
              (std::vector<std::string>{"@vyn-0000000000002000.jpg", "vyn-0000000000000001.jpg",
                                        "vyn-0000000000000007.jpg", "vyn-0000000000000100.jpg"}));
    qorv::uINT32 frames = 0;
    EXPECT_TRUE(writer.GetCaptureStatus(&frames, nullptr));
    EXPECT_EQ(frames, 4u);
    EXPECT_EQ(Identify(Frame("vyn-0000000000000100.jpg")), "JPEG 320x240");
    EXPECT_EQ(qorvtest::TempDir::read(work_.file("vyn-0000000000000040.jpg")), "old");
}

// A link or a file standing at the name of the next frame is not written through: the frame
// fails (the status says so), and the file the link leads to stays as it was.
TEST_P(OnDriver, AFrameIsWrittenOnlyAsANewFile) {
    qorvtest::TempDir other;
    const std::string victim = other.write("victim", "secret\n");
    ASSERT_EQ(symlink(victim.c_str(), work_.file("vyn-0000000000000100.jpg").c_str()), 0);
    FakeClock clock(0);
    const VIDEOINFOHEADER format = Format(0);
    FrameWriter writer(driver_, work_.path().c_str(), &format);
    ASSERT_TRUE(writer.StartCapture(true, nullptr, nullptr, 20, nullptr));
    for (std::uint64_t at : {0, 100}) {
        clock.Set(at);
        DrawFrame(driver_, writer, kGreen);
    }
    EXPECT_FALSE(writer.GetCaptureStatus(nullptr, nullptr));
    EXPECT_EQ(writer.WrittenFrames(), std::vector<std::string>{"@vyn-0000000000000000.jpg"});
    EXPECT_EQ(qorvtest::TempDir::read(victim), "secret\n");
}

TEST_P(OnDriver, ADrawingBehindItsSlotsCatchesUpUnlessItStalled) {
    FakeClock clock(0);
    const VIDEOINFOHEADER format = Format(1000000); // 100 ms
    FrameWriter writer(driver_, work_.path().c_str(), &format);
    ASSERT_TRUE(writer.StartCapture(true, nullptr, nullptr, 50, nullptr));
    // 10: the first frame. 360, 370 and 399 catch up the slots 100, 200 and 300, 410 takes 400,
    // 480 none, 510 takes 500. At 3000 the drawing is more than a second behind its slot 600:
    // the slots start again after it, at 3000 and 3100.
    for (std::uint64_t at : {10, 360, 370, 399, 410, 480, 510, 3000, 3010, 3060, 3110}) {
        clock.Set(at);
        DrawFrame(driver_, writer, kRed);
    }
    EXPECT_EQ(Names(work_.path()),
              (std::vector<std::string>{
                  "@vyn-0000000000000010.jpg", "vyn-0000000000000350.jpg",
                  "vyn-0000000000000360.jpg", "vyn-0000000000000389.jpg",
                  "vyn-0000000000000400.jpg", "vyn-0000000000000500.jpg",
                  "vyn-0000000000002990.jpg", "vyn-0000000000003000.jpg",
                  "vyn-0000000000003100.jpg"}));
}

TEST_P(OnDriver, NothingBeforeTheRequestFlag) {
    FakeClock clock(1000);
    const VIDEOINFOHEADER format = Format(0);
    FrameWriter writer(driver_, work_.path().c_str(), &format);
    bool request = false;
    ASSERT_TRUE(writer.StartCapture(true, nullptr, nullptr, 50, &request));
    for (int i = 0; i < 3; ++i) {
        clock.Set(1000 + 10 * i);
        DrawFrame(driver_, writer, kRed);
    }
    EXPECT_TRUE(Names(work_.path()).empty());
    qorv::uINT32 value = 9;
    qorv::uINT32 state = 9;
    EXPECT_TRUE(writer.GetCaptureStatus(&value, &state));
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(state, 0u);
    request = true;
    clock.Set(1100);
    DrawFrame(driver_, writer, kBlue);
    clock.Set(1150);
    DrawFrame(driver_, writer, kBlue);
    EXPECT_EQ(Names(work_.path()), (std::vector<std::string>{"@vyn-0000000000001100.jpg",
                                                             "vyn-0000000000000050.jpg"}));
}

TEST_P(OnDriver, AFolderThatCannotTakeFramesFailsTheStatusQuery) {
    work_.write("file", "not a folder");
    const std::string folder = work_.file("file") + "/frames";
    const VIDEOINFOHEADER format = Format(0);
    FrameWriter writer(driver_, folder.c_str(), &format);
    ASSERT_TRUE(writer.StartCapture(true, nullptr, nullptr, 50, nullptr));
    DrawFrame(driver_, writer, kRed);
    qorv::uINT32 value = 9;
    qorv::uINT32 state = 9;
    EXPECT_FALSE(writer.GetCaptureStatus(&value, &state));
    EXPECT_EQ(value, 0u);
    // A new start clears the failure.
    ASSERT_TRUE(writer.StartCapture(true, work_.path().c_str(), nullptr, 50, nullptr));
    EXPECT_TRUE(writer.GetCaptureStatus(&value, &state));
    DrawFrame(driver_, writer, kRed);
    EXPECT_EQ(Names(work_.path()).size(), 2u); // the frame and "file"
}

INSTANTIATE_TEST_SUITE_P(FrameWriterXvfb, OnDriver,
                         ::testing::Values(irr::video::EDT_BURNINGSVIDEO, irr::video::EDT_OPENGL),
                         [](const ::testing::TestParamInfo<irr::video::E_DRIVER_TYPE> &info) {
                             return std::string(info.param == irr::video::EDT_OPENGL ? "OpenGl"
                                                                                     : "Burnings");
                         });

} // namespace
