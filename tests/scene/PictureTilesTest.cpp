// Pictures shown in tiles: which pictures are cut, how a part of a picture falls on its tiles,
// and tiles made a few at a time on the NULL driver. Pixels on a real driver: ReadAheadTest.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "RunProcess.h"
#include "TempDir.h"
#include "scene/GuardedImageLoader.h"
#include "scene/GuardedMeshLoad.h"
#include "scene/IrrlichtHeaders.h"
#include "scene/PictureTiles.h"

namespace {

using qorv::PicturePiece;
using qorv::PictureTiles;

qorv::platform::Picture Blank(std::uint32_t width, std::uint32_t height) {
    qorv::platform::Picture picture;
    picture.width = width;
    picture.height = height;
    picture.argb.assign(static_cast<std::size_t>(width) * height, true);
    return picture;
}

TEST(PictureTiles, OnlyPicturesPastEightMebibytesOfPixelsAreCut) {
    const struct {
        std::uint32_t width, height;
        bool wanted;
    } cases[] = {
        {1920, 1080, false}, // 8,294,400 bytes
        {2048, 1024, false}, // 8 MiB exactly
        {2048, 1025, true},  {3000, 2000, true}, {16384, 1, false},
        {1, 16384, false},   {8000, 8000, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PictureTiles::Wanted(c.width, c.height), c.wanted) << c.width << "x" << c.height;
}

// Where each piece lies and what of its tile it shows, worked out by hand from 1024-pixel
// tiles: a 3000 x 2000 picture has columns of 1024, 1024 and 952 pixels, rows of 1024 and 976.
TEST(PictureTiles, APartOfThePictureFallsOnTheTilesItTouches) {
    PictureTiles tiles("pic", Blank(3000, 2000));
    std::unique_ptr<irr::IrrlichtDevice, void (*)(irr::IrrlichtDevice *)> device(
        irr::createDevice(irr::video::EDT_NULL), [](irr::IrrlichtDevice *d) { d->drop(); });
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(tiles.Make(device->getVideoDriver(), std::chrono::steady_clock::time_point::max()));

    struct Expected {
        std::uint32_t column, row;
        float x1, y1, x2, y2, u1, v1, u2, v2;
    };
    const struct {
        const char *name;
        float u1, v1, u2, v2;
        std::vector<Expected> pieces; // row by row
    } cases[] = {
        {"whole",
         0,
         0,
         1,
         1,
         {{0, 0, 0, 0, 1024 / 3000.f, 0.512f, 0, 0, 1, 1},
          {1, 0, 1024 / 3000.f, 0, 2048 / 3000.f, 0.512f, 0, 0, 1, 1},
          {2, 0, 2048 / 3000.f, 0, 1, 0.512f, 0, 0, 1, 1},
          {0, 1, 0, 0.512f, 1024 / 3000.f, 1, 0, 0, 1, 1},
          {1, 1, 1024 / 3000.f, 0.512f, 2048 / 3000.f, 1, 0, 0, 1, 1},
          {2, 1, 2048 / 3000.f, 0.512f, 1, 1, 0, 0, 1, 1}}},
        // Columns 750 to 2250, rows 0 to 1000: the top row's tiles only.
        {"trimmed",
         0.25f,
         0,
         0.75f,
         0.5f,
         {{0, 0, 0, 0, 274 / 1500.f, 1, 750 / 1024.f, 0, 1, 1000 / 1024.f},
          {1, 0, 274 / 1500.f, 0, 1298 / 1500.f, 1, 0, 0, 1, 1000 / 1024.f},
          {2, 0, 1298 / 1500.f, 0, 1, 1, 0, 0, 202 / 952.f, 1000 / 1024.f}}},
        // Columns 300 to 600, rows 1500 to 1800: inside one tile.
        {"inside one tile",
         0.1f,
         0.75f,
         0.2f,
         0.9f,
         {{0, 1, 0, 0, 1, 1, 300 / 1024.f, 476 / 976.f, 600 / 1024.f, 776 / 976.f}}},
        {"nothing", 0.5f, 0.5f, 0.5f, 0.9f, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<PicturePiece> pieces = tiles.Pieces(c.u1, c.v1, c.u2, c.v2);
        ASSERT_EQ(pieces.size(), c.pieces.size());
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const PicturePiece &got = pieces[i];
            const Expected &want = c.pieces[i];
            EXPECT_EQ(got.texture, tiles.Tile(want.column, want.row)) << i;
            EXPECT_TRUE(got.clampEdges);
            const float tolerance = 1e-5f;
            EXPECT_NEAR(got.x1, want.x1, tolerance) << i;
            EXPECT_NEAR(got.y1, want.y1, tolerance) << i;
            EXPECT_NEAR(got.x2, want.x2, tolerance) << i;
            EXPECT_NEAR(got.y2, want.y2, tolerance) << i;
            EXPECT_NEAR(got.u1, want.u1, tolerance) << i;
            EXPECT_NEAR(got.v1, want.v1, tolerance) << i;
            EXPECT_NEAR(got.u2, want.u2, tolerance) << i;
            EXPECT_NEAR(got.v2, want.v2, tolerance) << i;
        }
    }
}

// A picture shown as one texture is one piece: the part asked of it, over the whole rectangle.
TEST(PictureTiles, OneTextureIsOnePiece) {
    std::unique_ptr<irr::IrrlichtDevice, void (*)(irr::IrrlichtDevice *)> device(
        irr::createDevice(irr::video::EDT_NULL), [](irr::IrrlichtDevice *d) { d->drop(); });
    ASSERT_NE(device, nullptr);
    qorv::ShownPicture shown;
    EXPECT_TRUE(shown.Empty());
    EXPECT_TRUE(shown.Pieces(0, 0, 1, 1).empty());
    shown.texture = device->getVideoDriver()->addTexture(irr::core::dimension2du(64, 32), "one");
    ASSERT_NE(shown.texture, nullptr);
    const std::vector<PicturePiece> pieces = shown.Pieces(0.25f, 0, 0.75f, 0.5f);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].texture, shown.texture);
    EXPECT_FALSE(pieces[0].clampEdges);
    EXPECT_EQ(pieces[0].x1, 0.f);
    EXPECT_EQ(pieces[0].y2, 1.f);
    EXPECT_EQ(pieces[0].u1, 0.25f);
    EXPECT_EQ(pieces[0].v2, 0.5f);
}

// Each call makes one tile at least and stops at its time.
TEST(PictureTiles, TilesAreMadeAFewACall) {
    std::unique_ptr<irr::IrrlichtDevice, void (*)(irr::IrrlichtDevice *)> device(
        irr::createDevice(irr::video::EDT_NULL), [](irr::IrrlichtDevice *d) { d->drop(); });
    ASSERT_NE(device, nullptr);
    irr::video::IVideoDriver *driver = device->getVideoDriver();
    const irr::u32 before = driver->getTextureCount();
    PictureTiles tiles("big.png", Blank(2100, 1100)); // 3 x 2 tiles
    EXPECT_EQ(tiles.Columns(), 3u);
    EXPECT_EQ(tiles.Rows(), 2u);
    const auto past = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    for (int call = 1; call < 6; ++call) {
        EXPECT_FALSE(tiles.Make(driver, past)) << call;
        EXPECT_FALSE(tiles.Made());
        EXPECT_EQ(driver->getTextureCount(), before + static_cast<irr::u32>(call));
    }
    EXPECT_EQ(tiles.Tile(2, 1), nullptr);
    EXPECT_TRUE(tiles.Make(driver, past));
    EXPECT_TRUE(tiles.Made());
    EXPECT_FALSE(tiles.Failed());
    ASSERT_NE(tiles.Tile(2, 1), nullptr);
    EXPECT_STREQ(tiles.Tile(2, 1)->getName().getPath().c_str(), "big.png#tile 2,1");
    EXPECT_EQ(tiles.Tile(3, 0), nullptr);
    EXPECT_EQ(tiles.Size(), irr::core::dimension2du(2100, 1100));
}

TEST(PictureTiles, WithoutADriverNothingIsMade) {
    PictureTiles tiles("big.png", Blank(3000, 2000));
    EXPECT_FALSE(tiles.Make(nullptr, std::chrono::steady_clock::time_point::max()));
    EXPECT_TRUE(tiles.Failed());
    EXPECT_FALSE(tiles.Made());
}

// A read ahead, and with it tiles, is begun by what a picture decodes to, which its head tells
// whatever the format: a one-colour 3000 x 2000 picture is a few KB as a JPEG or run-length
// TGA or BMP, and 24,000,000 bytes of pixels.
TEST(PictureTiles, APicturesWeightIsItsPixelsWhateverItsFormat) {
    qorvtest::TempDir dir;
    const struct {
        const char *name;
        std::vector<std::string> options;
    } cases[] = {
        {"red.png", {}},
        {"red.jpg", {"-quality", "50"}},
        {"red.tga", {"-compress", "RLE"}},
        {"red.bmp", {"-type", "Palette", "-compress", "RLE"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"-size", "3000x2000", "xc:#ff2000"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(dir.file(c.name));
        const qorvtest::ProcessResult made = qorvtest::RunProcess("/usr/bin/convert", args);
        ASSERT_EQ(made.exitCode, 0) << made.err;
        EXPECT_EQ(qorv::GuardedPictureWeight(dir.file(c.name), dir.file(c.name)), 24000000LL);
    }
    // Bytes that are no picture count by their file's size.
    const std::string text = dir.write("notes.png", "no picture here");
    EXPECT_EQ(qorv::GuardedPictureWeight(text, text), -1);
    // A head claiming 40000 x 40000 is refused at a look at it, in the line: nothing to read.
    const std::string head("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x9c\x40\0\0\x9c\x40", 24);
    const std::string huge = dir.write("huge.png", head + std::string(100, '\0'));
    EXPECT_EQ(qorv::GuardedPictureWeight(huge, huge), 0);
}

// A small mesh in an archive is read ahead for the big pictures beside it: each picture member
// weighs what its head says it decodes to (a 3000 x 2000 PNG of one colour packs to a few KB,
// and decodes to 24,000,000 bytes). Only the heads of the first 64 small members are read.
TEST(PictureTiles, AnArchivesPicturesWeighWhatTheirHeadsTell) {
    qorvtest::TempDir dir;
    auto convert = [&dir](const std::string &size, const std::string &name) {
        const qorvtest::ProcessResult made =
            qorvtest::RunProcess("/usr/bin/convert", {"-size", size, "xc:#20ff00", dir.file(name)});
        ASSERT_EQ(made.exitCode, 0) << made.err;
    };
    convert("3000x2000", "wide.png");
    std::vector<std::string> smalls;
    for (int i = 0; i < 64; ++i) {
        smalls.push_back("s" + std::to_string(i) + ".png");
        convert("8x8", smalls.back());
    }
    const std::string mesh = dir.write("kit.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    auto zip = [&dir](const std::string &name, const std::vector<std::string> &members) {
        std::vector<std::string> args = {"-q", "-X", name};
        args.insert(args.end(), members.begin(), members.end());
        qorvtest::ProcessOptions inDir;
        inDir.folder = dir.path();
        const qorvtest::ProcessResult made = qorvtest::RunProcess("/usr/bin/zip", args, inDir);
        EXPECT_EQ(made.exitCode, 0) << made.err;
        return dir.file(name);
    };
    std::vector<std::string> smallsThenWide = smalls;
    smallsThenWide.push_back("wide.png");
    const struct {
        const char *name;
        std::vector<std::string> members;
        long long pictures;
    } cases[] = {
        {"wide.zip", {"kit.obj", "wide.png"}, 24000000LL},
        {"smalls.zip", smalls, 0},
        {"late.zip", smallsThenWide, 0}, // the 65th small member counts its few KB
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string archive = zip(c.name, c.members);
        EXPECT_EQ(qorv::ArchivedPicturesWeight(archive), c.pictures);
    }
    // The small mesh in the first counts its picture too.
    const std::string wide = dir.file("wide.zip");
    EXPECT_EQ(qorv::GuardedMeshWeight(wide, wide),
              static_cast<long long>(qorvtest::TempDir::read(mesh).size()) + 24000000LL);
}

// A picture a mesh names is shrunk to what one texture holds, 8 MiB of pixels (2,097,152):
// each side shrunk alike to fit, down to a power of two, and the side that lost more doubled
// where that still fits and is no wider than the picture. Worked out by hand for each.
TEST(ShrinkToOneTexture, APictureShrinksToPowerOfTwoSidesThatFit) {
    const struct {
        std::uint32_t width, height, shrunkWidth, shrunkHeight;
    } cases[] = {
        {2048, 1024, 2048, 1024}, // fits already
        {1920, 1080, 1920, 1080},
        {1000, 1000, 1000, 1000},
        {4096, 2048, 2048, 1024}, // half each way
        {3000, 2000, 2048, 1024}, // 1773 x 1182 fits: 1024 x 1024, the width doubled
        {8000, 8000, 1024, 1024}, // 1448 x 1448 fits: both lost alike
        {1448, 1449, 1024, 1024}, // the height cannot double past the picture's own
        {3000000, 1, 2097152, 1}, // a side never goes below a pixel
    };
    for (const auto &c : cases) {
        qorv::platform::Picture picture = Blank(c.width, c.height);
        ASSERT_TRUE(qorv::ShrinkToOneTexture(picture)) << c.width << "x" << c.height;
        EXPECT_EQ(picture.width, c.shrunkWidth) << c.width << "x" << c.height;
        EXPECT_EQ(picture.height, c.shrunkHeight) << c.width << "x" << c.height;
        EXPECT_EQ(picture.argb.size(), static_cast<std::size_t>(c.shrunkWidth) * c.shrunkHeight);
        EXPECT_FALSE(PictureTiles::Wanted(picture.width, picture.height));
    }
}

// Each shrunk pixel is the average of the part it covers. Red left of column 1501 and blue from
// it on, 3000 x 2000 shrunk to 2048 x 1024: column 1024 covers source columns 1500 to 1501.46,
// one red and 0.46 blue: red 255 / 1.46 = 174, blue 255 x 0.46 / 1.46 = 81.
TEST(ShrinkToOneTexture, EachPixelIsTheAverageOfWhatItCovers) {
    qorv::platform::Picture picture = Blank(3000, 2000);
    for (std::uint32_t y = 0; y < 2000; ++y)
        for (std::uint32_t x = 0; x < 3000; ++x)
            picture.argb[static_cast<std::size_t>(y) * 3000 + x] = x < 1501 ? 0xFFFF0000u : 0xFF0000FFu;
    ASSERT_TRUE(qorv::ShrinkToOneTexture(picture));
    ASSERT_EQ(picture.width, 2048u);
    ASSERT_EQ(picture.height, 1024u);
    auto at = [&picture](std::uint32_t x, std::uint32_t y) {
        return picture.argb[static_cast<std::size_t>(y) * picture.width + x];
    };
    EXPECT_EQ(at(0, 0), 0xFFFF0000u);
    EXPECT_EQ(at(1023, 600), 0xFFFF0000u);
    EXPECT_EQ(at(1025, 600), 0xFF0000FFu);
    EXPECT_EQ(at(2047, 1023), 0xFF0000FFu);
    const std::uint32_t mixed = at(1024, 1023);
    EXPECT_EQ(mixed >> 24, 0xFFu);
    EXPECT_LE(std::abs(static_cast<int>((mixed >> 16) & 0xff) - 174), 1);
    EXPECT_EQ((mixed >> 8) & 0xff, 0u);
    EXPECT_LE(std::abs(static_cast<int>(mixed & 0xff) - 81), 1);
}

// Colour counts by alpha: an opaque red column beside a clear green one gives a half-clear
// red, not a brown; a wholly clear part keeps its colour. 4096 x 2048 halves each way, every
// shrunk pixel two red and two green: red 255 x 512 / 514 = 254, green 255 x 2 / 514 = 1,
// alpha 510 / 4 = 127.5.
TEST(ShrinkToOneTexture, ColourCountsByAlphaSoClearPartsDoNotBleed) {
    qorv::platform::Picture picture = Blank(4096, 2048);
    for (std::uint32_t y = 0; y < 2048; ++y)
        for (std::uint32_t x = 0; x < 4096; ++x)
            picture.argb[static_cast<std::size_t>(y) * 4096 + x] =
                y < 1024 && x % 2 == 0 ? 0xFFFF0000u : 0x0000FF00u;
    ASSERT_TRUE(qorv::ShrinkToOneTexture(picture));
    ASSERT_EQ(picture.width, 2048u);
    ASSERT_EQ(picture.height, 1024u);
    EXPECT_EQ(picture.argb[0], 0x80FE0100u);
    EXPECT_EQ(picture.argb[511 * 2048 + 2047], 0x80FE0100u);
    EXPECT_EQ(picture.argb[512 * 2048], 0x0000FF00u);
    EXPECT_EQ(picture.argb[1023 * 2048 + 2047], 0x0000FF00u);
}

TEST(ShrinkToOneTexture, ACancelledShrinkLeavesThePictureAsItWas) {
    qorv::platform::Picture picture = Blank(4096, 2048);
    picture.argb[5] = 0x12345678u;
    std::atomic<bool> cancelled{true};
    EXPECT_FALSE(qorv::ShrinkToOneTexture(picture, &cancelled));
    EXPECT_EQ(picture.width, 4096u);
    EXPECT_EQ(picture.height, 2048u);
    ASSERT_EQ(picture.argb.size(), 4096u * 2048u);
    EXPECT_EQ(picture.argb[5], 0x12345678u);
}

} // namespace
