// Images of drawings on the null driver: files, content archives (each with its own prefix),
// missing files and hostile pictures that claim more than they hold.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BinDir.h"
#include "CaptionTestSupport.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "foundation/TextEncoding.h"
#include "scene/Drawing.h"
#include "scene/GuardedImageLoader.h"
#include "scene/QorvObject.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using qorv::Drawing;
using qorv::ValueWithUnit;

namespace {

ValueWithUnit Pct(float value) {
    ValueWithUnit v;
    v.value = value;
    v.unit = qorv::E_DRAWING_PARAMETER_VALUE_UNIT_PERCENT;
    return v;
}

//! Writes a PNG with python3's zlib and struct: `width` x `height` of one RGB colour, or with
//! `claim` only a header that claims that size, or cut to `keep` bytes.
void WritePng(const std::string &path, int width, int height, unsigned rgb, bool claim = false,
              long keep = -1) {
    const std::string program = R"(
import struct, sys, zlib
path, w, h, rgb, claim, keep = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5] == '1', int(sys.argv[6])
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0))
if claim:
    png += chunk(b'IDAT', zlib.compress(b'\x00' * 64)) + chunk(b'IEND', b'')
else:
    row = b'\x00' + bytes([(rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255]) * w
    png += chunk(b'IDAT', zlib.compress(row * h)) + chunk(b'IEND', b'')
if keep >= 0:
    png = png[:keep]
open(path, 'wb').write(png)
)";
    const qorvtest::ProcessResult made = qorvtest::RunProcess(
        qorvtest::Python(), {"-c", program, path, std::to_string(width), std::to_string(height),
                             std::to_string(rgb), claim ? "1" : "0", std::to_string(keep)});
    ASSERT_EQ(made.exitCode, 0) << made.err;
}

//! A zip archive of the files (names relative to `folder`), made by zip.
void Zip(const std::string &folder, const std::string &archive,
         const std::vector<std::string> &members) {
    std::vector<std::string> args = {"-q", "-j", archive};
    for (const std::string &member : members) {
        args.push_back(folder + "/" + member);
    }
    const qorvtest::ProcessResult zipped = qorvtest::RunProcess("/usr/bin/zip", args);
    ASSERT_EQ(zipped.exitCode, 0) << zipped.err;
}

class DrawingImage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(stage_.ok());
        qorv::QorvObject::InitQorvObject();
    }
    void TearDown() override {
        drawings_.clear();
        qorv::QorvObject::InitQorvObject();
    }
    Drawing &Make() {
        qorv::QorvObjectArgument argument;
        argument.device = stage_.device();
        drawings_.emplace_back(new Drawing(argument));
        return *drawings_.back();
    }
    bool Image(Drawing &d, const std::string &file) {
        return d.SetImage(nullptr, file.c_str(), Pct(0), Pct(0), qorv::E_DRAWING_REFMODE_CENTER,
                          Pct(50), Pct(50), qorv::E_DRAWING_REFMODE_CENTER,
                          qorv::E_DRAWING_IMAGE_ASPECT_FREE);
    }
    std::string Path(const std::string &name) const { return dir_.file(name); }

    qorvtest::CaptionStage stage_;
    qorvtest::TempDir dir_;
    std::vector<std::unique_ptr<Drawing>> drawings_;
};

TEST_F(DrawingImage, FileGivesTextureAndItsSize) {
    WritePng(Path("pic.png"), 30, 20, 0xFF0000);
    Drawing &d = Make();
    ASSERT_TRUE(Image(d, Path("pic.png")));
    EXPECT_EQ(d.GetKindBits(), 4);
    ASSERT_NE(d.GetTexture(), nullptr);
    // The null driver's textures have no size: sizes are read on real drivers (pixel tests).
    // A new script drawing goes on top.
    EXPECT_EQ(d.GetLayer(), 14);
}

TEST_F(DrawingImage, MissingFilesFailAndKeepOtherContents) {
    Drawing &d = Make();
    ASSERT_TRUE(d.SetText(nullptr, "words", Pct(0), Pct(0), qorv::E_DRAWING_REFMODE_CENTER, Pct(10),
                          Pct(10), qorv::E_DRAWING_REFMODE_CENTER,
                          qorv::E_DRAWING_TEXT_OVERTEXT_CLIP, qorv::E_DRAWING_TEXT_LANGUAGE_JP, 0,
                          -1, true));
    for (const std::string &file : {std::string(), Path("none.png"), dir_.path()}) {
        EXPECT_FALSE(Image(d, file)) << file;
        EXPECT_EQ(d.GetKindBits(), 8) << file;
        EXPECT_EQ(d.GetTexture(), nullptr);
    }
    EXPECT_FALSE(d.SetImage(nullptr, nullptr, Pct(0), Pct(0), qorv::E_DRAWING_REFMODE_CENTER,
                            Pct(50), Pct(50), qorv::E_DRAWING_REFMODE_CENTER,
                            qorv::E_DRAWING_IMAGE_ASPECT_FREE));
}

TEST_F(DrawingImage, HostilePicturesFailWithAnErrorLine) {
    WritePng(Path("huge.png"), 100000, 100000, 0, true);
    WritePng(Path("whole.png"), 64, 64, 0x00FF00);
    const long size = static_cast<long>(std::filesystem::file_size(Path("whole.png")));
    WritePng(Path("half.png"), 64, 64, 0x00FF00, false, size / 2);
    {
        std::ofstream out(Path("noise.png"), std::ios::binary);
        out << "\x89PNG\r\n\x1a\n garbage that is no chunk at all";
    }
    for (const char *name : {"huge.png", "half.png", "noise.png"}) {
        Drawing &d = Make();
        EXPECT_FALSE(Image(d, Path(name))) << name;
        EXPECT_EQ(d.GetKindBits(), 0) << name;
        EXPECT_EQ(d.GetTexture(), nullptr) << name;
        EXPECT_EQ(stage_.CountLog(name), 1) << name;
    }
    EXPECT_GE(stage_.CountLog("ERROR"), 3);
    // The same drawing loads a sound picture afterwards.
    Drawing &d = Make();
    EXPECT_TRUE(Image(d, Path("whole.png")));
}

// A picture at the limit of 64 million pixels (8000x8000 of black, 190 KB of PNG) becomes a
// texture at the cost of its pixels once: the decoded block is the image's, not copied into it
// (which took twice the pixels, 512 MB). Loaded in a child, whose peak is the point.
TEST(DrawingImageMemory, APictureAtTheLimitCostsItsPixelsOnce) {
    qorvtest::TempDir dir;
    const std::string path = dir.file("black.png");
    WritePng(path, 8000, 8000, 0);
    const long pixelsKb = 8000L * 8000 * 4 / 1024;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        irr::IrrlichtDevice *device = irr::createDevice(irr::video::EDT_NULL);
        if (device == nullptr)
            _exit(5);
        bool refused = true;
        irr::video::ITexture *texture =
            qorv::LoadGuardedTexture(device->getVideoDriver(), path.c_str(), &refused);
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        // The pixels, and a quarter of them for the device, the file and the test program.
        const long most = before.ru_maxrss + pixelsKb + pixelsKb / 4;
        _exit(texture == nullptr || refused ? 2 : after.ru_maxrss > most ? 3 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: not loaded, 3: more than the pixels once";
}

TEST_F(DrawingImage, ArchivesWithTheSameMemberNameGiveTheirOwnPictures) {
    std::filesystem::create_directories(Path("red"));
    std::filesystem::create_directories(Path("blue"));
    WritePng(Path("red/pic.png"), 4, 4, 0xFF0000);
    WritePng(Path("blue/pic.png"), 8, 2, 0x0000FF);
    Zip(Path("red"), Path("red.zip"), {"pic.png"});
    Zip(Path("blue"), Path("blue.zip"), {"pic.png"});
    Drawing &red = Make();
    Drawing &blue = Make();
    ASSERT_TRUE(Image(red, Path("red.zip")));
    ASSERT_TRUE(Image(blue, Path("blue.zip")));
    ASSERT_NE(red.GetTexture(), nullptr);
    ASSERT_NE(blue.GetTexture(), nullptr);
    EXPECT_NE(red.GetTexture(), blue.GetTexture());
    EXPECT_NE(red.GetTexture()->getName().getPath(), blue.GetTexture()->getName().getPath());

    // An archive without a picture fails.
    {
        std::ofstream out(Path("note.txt"));
        out << "no picture here";
    }
    Zip(dir_.path(), Path("text.zip"), {"note.txt"});
    Drawing &none = Make();
    EXPECT_FALSE(Image(none, Path("text.zip")));
    EXPECT_EQ(none.GetKindBits(), 0);
}

TEST_F(DrawingImage, HostilePictureInsideAnArchiveFails) {
    std::filesystem::create_directories(Path("in"));
    WritePng(Path("in/huge.png"), 100000, 100000, 0, true);
    Zip(Path("in"), Path("huge.zip"), {"huge.png"});
    Drawing &d = Make();
    EXPECT_FALSE(Image(d, Path("huge.zip")));
    EXPECT_EQ(d.GetKindBits(), 0);
    EXPECT_EQ(stage_.CountLog("huge.zip"), 1);
}

} // namespace
