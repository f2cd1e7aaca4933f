// The guarded picture decoders against ImageMagick: good pictures of each format decode to the
// pixels convert (for TGA, FFmpeg) reads from them; cut, flipped, random and crafted ones are
// refused or decode to a sound picture, never past the size limits.
#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <zlib.h>

#include "BinDir.h"
#include "ChildCost.h"
#include "ManyScanJpeg.h"
#include "platform/PictureDecoder.h"

namespace {

using qorv::platform::Picture;
using qorv::platform::PictureFormat;

std::string Shell(const std::string &command) {
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

const unsigned char *Bytes(const std::string &s) {
    return reinterpret_cast<const unsigned char *>(s.data());
}

class PictureDecoderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (Shell("command -v convert").empty())
            GTEST_SKIP() << "ImageMagick's convert is absent";
        char pattern[] = "/tmp/picture-decoder-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        if (!folder_.empty())
            Shell("rm -rf '" + folder_ + "'");
    }
    // A 23x11 gradient with a transparent corner pixel, written by convert with `options`.
    std::string Make(const std::string &name, const std::string &options) {
        const std::string path = folder_ + "/" + name;
        Shell("convert -size 23x11 gradient:'#f04010-#1080e0' -alpha set -fill none -draw "
              "'point 0,0' " +
              options + " '" + path + "' 2>/dev/null");
        return path;
    }
    std::string folder_;
};

struct GoodCase {
    const char *name;
    const char *options;
    PictureFormat format;
    bool alpha;    // compare alpha as well (formats that keep it)
    int tolerance; // per channel
};

const GoodCase kGoodCases[] = {
    // ImageMagick writes the gradient with 16 bits a channel and rounds its own way to 8.
    {"rgba.png", "", PictureFormat::Png, true, 1},
    {"palette.png", "-type Palette", PictureFormat::Png, true, 0},
    {"grey.png", "-alpha off -colorspace Gray", PictureFormat::Png, false, 1},
    {"interlaced.png", "-interlace PNG", PictureFormat::Png, true, 1},
    {"deep.png", "-depth 16", PictureFormat::Png, true, 1},
    {"plain.jpg", "-alpha off -quality 95", PictureFormat::Jpeg, false, 2},
    {"progressive.jpg", "-alpha off -interlace JPEG", PictureFormat::Jpeg, false, 2},
    {"grey.jpg", "-alpha off -colorspace Gray", PictureFormat::Jpeg, false, 2},
    {"rgb24.bmp", "-alpha off -type TrueColor", PictureFormat::Bmp, false, 0},
    {"rgba32.bmp", "-type TrueColorAlpha", PictureFormat::Bmp, true, 0},
    {"palette8.bmp", "-alpha off -type Palette", PictureFormat::Bmp, false, 0},
    {"rle8.bmp", "-alpha off -type Palette -compress RLE", PictureFormat::Bmp, false, 0},
    {"bilevel.bmp", "-alpha off -type Bilevel", PictureFormat::Bmp, false, 0},
    {"v3.bmp", "-alpha off -define bmp:format=bmp3", PictureFormat::Bmp, false, 0},
    {"rgba.tga", "", PictureFormat::Tga, true, 0},
    {"rle.tga", "-compress RLE", PictureFormat::Tga, true, 0},
    {"rgb.tga", "-alpha off", PictureFormat::Tga, false, 0},
    {"palette.tga", "-alpha off -type Palette", PictureFormat::Tga, false, 0},
    {"grey.tga", "-alpha off -colorspace Gray", PictureFormat::Tga, false, 0},
    {"plain.gif", "-alpha off", PictureFormat::Gif, false, 0},
    {"interlaced.gif", "-alpha off -interlace GIF", PictureFormat::Gif, false, 0},
};

// One format a case, so that the formats run side by side.
class GoodPictures : public PictureDecoderTest,
                     public ::testing::WithParamInterface<PictureFormat> {};

TEST_P(GoodPictures, DecodeToConvertsPixels) {
    for (const GoodCase &c : kGoodCases) {
        if (c.format != GetParam())
            continue;
        SCOPED_TRACE(c.name);
        const std::string path = Make(c.name, c.options);
        const std::string file = ReadAll(path);
        ASSERT_FALSE(file.empty());
        const bool tga = std::string(c.name).find(".tga") != std::string::npos;
        ASSERT_EQ(qorv::platform::SniffPictureFormat(Bytes(file), file.size(), tga), c.format);
        Picture picture;
        ASSERT_EQ(qorv::platform::DecodePicture(c.format, Bytes(file), file.size(), picture), "");
        ASSERT_EQ(picture.width, 23u);
        ASSERT_EQ(picture.height, 11u);
        // ImageMagick 6 writes TGA rows top first under a bottom-first descriptor and reads
        // them back the same way; FFmpeg reads TGA as the format defines it.
        const std::string rgba =
            tga ? Shell("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgba -")
                : Shell("convert '" + path + "' -depth 8 rgba:-");
        ASSERT_EQ(rgba.size(), 23u * 11 * 4);
        int worst = 0;
        for (std::size_t i = 0; i < picture.argb.size(); ++i) {
            const std::uint32_t p = picture.argb[i];
            const int got[4] = {static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF),
                                static_cast<int>(p & 0xFF), static_cast<int>(p >> 24)};
            for (int k = 0; k < (c.alpha ? 4 : 3); ++k) {
                const int want = static_cast<unsigned char>(rgba[i * 4 + k]);
                // A fully transparent pixel's colour is not part of the picture.
                if (c.alpha && k < 3 && static_cast<unsigned char>(rgba[i * 4 + 3]) == 0)
                    continue;
                worst = std::max(worst, std::abs(got[k] - want));
            }
        }
        EXPECT_LE(worst, c.tolerance);
    }
}

// The size a head tells, without decoding: every good picture's, a JPEG whose frame follows a
// long comment, a BMP stored top first; heads cut before their size, and other bytes, tell none.
TEST_F(PictureDecoderTest, AHeadTellsThePicturesSize) {
    std::vector<std::pair<std::string, std::string>> files; // name, bytes
    for (const GoodCase &c : kGoodCases)
        files.emplace_back(c.name, ReadAll(Make(c.name, c.options)));
    files.emplace_back("comment.jpg", ReadAll(Make("comment.jpg", "-alpha off -set comment " +
                                                                      std::string(3000, 'c'))));
    files.emplace_back("topdown.bmp", ReadAll(Make("topdown.bmp", "-alpha off -flip "
                                                                  "-define bmp:top-down=true")));
    for (const auto &file : files) {
        SCOPED_TRACE(file.first);
        ASSERT_FALSE(file.second.empty());
        const bool tga = file.first.find(".tga") != std::string::npos;
        std::uint32_t width = 0, height = 0;
        EXPECT_TRUE(qorv::platform::PictureSizeOf(Bytes(file.second), file.second.size(), tga,
                                                  width, height));
        EXPECT_EQ(width, 23u);
        EXPECT_EQ(height, 11u);
        // Cut before the size: a PNG's header chunk, a GIF's screen, a BMP's and TGA's header,
        // a JPEG's frame segment (its height there, its width not).
        std::size_t cut = std::min<std::size_t>(9, file.second.size());
        if (file.first.find(".jpg") != std::string::npos) {
            const std::size_t frame =
                std::min(file.second.find("\xFF\xC0"), file.second.find("\xFF\xC2"));
            ASSERT_NE(frame, std::string::npos);
            cut = frame + 8;
        }
        if (tga)
            continue; // a TGA has no signature: any bytes named so are taken for one
        EXPECT_FALSE(qorv::platform::PictureSizeOf(Bytes(file.second), cut, false, width, height))
            << cut;
    }
    const std::string text = "a few words, no picture";
    std::uint32_t width = 0, height = 0;
    EXPECT_FALSE(qorv::platform::PictureSizeOf(Bytes(text), text.size(), false, width, height));
    // A JPEG whose picture data comes before any frame tells none.
    const std::string noFrame("\xFF\xD8\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 12);
    EXPECT_FALSE(
        qorv::platform::PictureSizeOf(Bytes(noFrame), noFrame.size(), false, width, height));
}

INSTANTIATE_TEST_SUITE_P(, GoodPictures,
                         ::testing::Values(PictureFormat::Png, PictureFormat::Jpeg,
                                           PictureFormat::Bmp, PictureFormat::Tga,
                                           PictureFormat::Gif),
                         [](const ::testing::TestParamInfo<PictureFormat> &info) {
                             switch (info.param) {
                             case PictureFormat::Png:
                                 return std::string("Png");
                             case PictureFormat::Jpeg:
                                 return std::string("Jpeg");
                             case PictureFormat::Bmp:
                                 return std::string("Bmp");
                             case PictureFormat::Tga:
                                 return std::string("Tga");
                             default:
                                 return std::string("Gif");
                             }
                         });

// Rewrites a PNG's IHDR size and its CRC.
std::string PngClaiming(std::string png, std::uint32_t w, std::uint32_t h) {
    auto put = [&png](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = static_cast<char>(v >> (24 - 8 * i));
    };
    put(16, w);
    put(20, h);
    unsigned long crc = 0xFFFFFFFFul;
    for (std::size_t i = 12; i < 29; ++i) {
        crc ^= static_cast<unsigned char>(png[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320ul & (0 - (crc & 1)));
    }
    put(29, static_cast<std::uint32_t>(crc ^ 0xFFFFFFFFul));
    return png;
}

TEST_F(PictureDecoderTest, HeadersPastTheLimitsAreRefusedAsTooLarge) {
    std::string png = ReadAll(Make("a.png", ""));
    std::string bmp = ReadAll(Make("a.bmp", "-alpha off -type TrueColor"));
    std::string tga = ReadAll(Make("a.tga", ""));
    std::string gif = ReadAll(Make("a.gif", "-alpha off"));
    std::string jpg = ReadAll(Make("a.jpg", "-alpha off"));
    ASSERT_FALSE(png.empty() || bmp.empty() || tga.empty() || gif.empty() || jpg.empty());
    auto little = [](std::string &s, std::size_t at, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            s[at + i] = static_cast<char>(v >> (8 * i));
    };
    std::string bmpWide = bmp, bmpHuge = bmp, bmpTopDown = bmp;
    little(bmpWide, 18, 16385, 4);
    little(bmpHuge, 18, 40000, 4);
    little(bmpHuge, 22, 40000, 4);
    little(bmpTopDown, 22, 0x80000000u, 4); // the most negative height
    std::string tgaHuge = tga, gifHuge = gif;
    little(tgaHuge, 12, 65535, 2);
    little(tgaHuge, 14, 65535, 2);
    little(gifHuge, 6, 10000, 2);
    little(gifHuge, 8, 10000, 2);
    // JPEG: the first start-of-frame segment's size, big-endian.
    std::string jpgHuge = jpg;
    const std::size_t sof = jpgHuge.find("\xFF\xC0", 2);
    ASSERT_NE(sof, std::string::npos);
    jpgHuge[sof + 5] = jpgHuge[sof + 7] = static_cast<char>(0xFD);
    jpgHuge[sof + 6] = jpgHuge[sof + 8] = static_cast<char>(0xE8);

    struct Case {
        const char *name;
        std::string bytes;
        PictureFormat format;
    } cases[] = {
        {"png 30000x30000", PngClaiming(png, 30000, 30000), PictureFormat::Png},
        {"png 16385x1", PngClaiming(png, 16385, 1), PictureFormat::Png},
        {"png 10000x10000 (100 million pixels)", PngClaiming(png, 10000, 10000),
         PictureFormat::Png},
        {"bmp 16385 wide", bmpWide, PictureFormat::Bmp},
        {"bmp 40000x40000", bmpHuge, PictureFormat::Bmp},
        {"bmp height -2^31", bmpTopDown, PictureFormat::Bmp},
        {"tga 65535x65535", tgaHuge, PictureFormat::Tga},
        {"gif 10000x10000", gifHuge, PictureFormat::Gif},
        {"jpeg 65000x65000", jpgHuge, PictureFormat::Jpeg},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture;
        const std::string why =
            qorv::platform::DecodePicture(c.format, Bytes(c.bytes), c.bytes.size(), picture);
        EXPECT_NE(why.find("too large"), std::string::npos) << why;
        EXPECT_TRUE(picture.argb.empty());
    }
    // At the limits themselves the header passes (the data is then too short).
    EXPECT_TRUE(qorv::platform::IsAcceptablePictureSize(16384, 3906));
    EXPECT_FALSE(qorv::platform::IsAcceptablePictureSize(16384, 3907));
    EXPECT_FALSE(qorv::platform::IsAcceptablePictureSize(16385, 1));
}

TEST_F(PictureDecoderTest, CutFlippedAndRandomBytesAreRefusedOrSound) {
    const GoodCase sources[] = {
        {"s.png", "", PictureFormat::Png, true, 0},
        {"s.jpg", "-alpha off", PictureFormat::Jpeg, false, 0},
        {"p.jpg", "-alpha off -interlace JPEG", PictureFormat::Jpeg, false, 0},
        {"s.bmp", "-alpha off -type TrueColor", PictureFormat::Bmp, false, 0},
        {"r.bmp", "-alpha off -type Palette -compress RLE", PictureFormat::Bmp, false, 0},
        {"s.tga", "", PictureFormat::Tga, true, 0},
        {"r.tga", "-compress RLE", PictureFormat::Tga, true, 0},
        {"s.gif", "-alpha off", PictureFormat::Gif, false, 0},
    };
    std::mt19937 random(20261213);
    for (const GoodCase &c : sources) {
        SCOPED_TRACE(c.name);
        const std::string good = ReadAll(Make(c.name, c.options));
        ASSERT_GT(good.size(), 40u);
        // Cut to half or less: always refused, with a reason.
        for (std::size_t keep :
             {std::size_t{0}, std::size_t{1}, std::size_t{5}, good.size() / 4, good.size() / 2}) {
            Picture picture;
            const std::string why =
                qorv::platform::DecodePicture(c.format, Bytes(good), keep, picture);
            EXPECT_FALSE(why.empty()) << "cut to " << keep;
            EXPECT_TRUE(picture.argb.empty());
        }
        // Bytes changed or replaced: refused, or a picture whose pixels match its size.
        for (int round = 0; round < 200; ++round) {
            std::string bad = good;
            if (round < 150) {
                for (int k = 0; k <= round % 8; ++k)
                    bad[random() % bad.size()] = static_cast<char>(random());
            } else {
                for (std::size_t k = (round % 2) * 8; k < bad.size(); ++k)
                    bad[k] = static_cast<char>(random());
            }
            Picture picture;
            const std::string why =
                qorv::platform::DecodePicture(c.format, Bytes(bad), bad.size(), picture);
            if (why.empty()) {
                EXPECT_TRUE(qorv::platform::IsAcceptablePictureSize(picture.width, picture.height));
                EXPECT_EQ(picture.argb.size(),
                          static_cast<std::size_t>(picture.width) * picture.height);
            } else {
                EXPECT_TRUE(picture.argb.empty());
            }
        }
    }
}

// A decode whose reader no longer wants it gives up at its first row, and leaves no picture;
// the same flag left clear changes nothing.
TEST_F(PictureDecoderTest, ACancelledDecodeGivesUp) {
    const GoodCase *const chosen[] = {&kGoodCases[0], &kGoodCases[3], &kGoodCases[5],
                                      &kGoodCases[6]};
    for (const GoodCase *c : chosen) {
        SCOPED_TRACE(c->name);
        const std::string file = ReadAll(Make(c->name, c->options));
        ASSERT_FALSE(file.empty());
        for (const bool cancelled : {false, true}) {
            const std::atomic<bool> flag(cancelled);
            Picture picture;
            const std::string why =
                qorv::platform::DecodePicture(c->format, Bytes(file), file.size(), picture, &flag);
            EXPECT_EQ(why, cancelled ? "cancelled" : "");
            EXPECT_EQ(picture.width, cancelled ? 0u : 23u);
            EXPECT_EQ(picture.argb.size(), cancelled ? 0u : 23u * 11u);
        }
    }
}

TEST(PictureDecoderHostile, TheHostilePicturesAreRefused) {
    const std::string folder = qorvtest::BinDir() + "/hostile/";
    const std::string cut = ReadAll(folder + "cut.jpg");
    const std::string huge = ReadAll(folder + "huge32.bmp");
    ASSERT_EQ(cut.size(), 5u);
    ASSERT_EQ(huge.size(), 310u);
    Picture picture;
    EXPECT_EQ(qorv::platform::SniffPictureFormat(Bytes(cut), cut.size(), false),
              PictureFormat::Jpeg);
    EXPECT_FALSE(qorv::platform::DecodeJpeg(Bytes(cut), cut.size(), picture).empty());
    EXPECT_EQ(qorv::platform::DecodeBmp(Bytes(huge), huge.size(), picture),
              "too large (40000x40000)");
}

// A few bytes claiming millions of pixels (within the limits) are refused from the header and
// the data's length alone: no pixels are allocated, which once cost seconds a file.
TEST(PictureDecoderHostile, ShortFilesClaimingManyPixelsAreRefusedBeforeAllocating) {
    auto le16 = [](unsigned v) { return std::string{char(v & 0xFF), char(v >> 8 & 0xFF)}; };
    auto le32 = [&](std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); };
    auto tga = [&](char type, unsigned w, unsigned h) {
        return std::string("\0\0", 2) + type + std::string(9, '\0') + le16(w) + le16(h) +
               std::string("\x20\x08", 2) + std::string(24, '\x81');
    };
    auto bmp = [&](std::uint32_t compression, unsigned bits) {
        return "BM" + le32(200) + le32(0) + le32(54) + le32(40) + le32(5000) + le32(3000) +
               le16(1) + le16(bits) + le32(compression) + std::string(20, '\0') +
               std::string(100, '\x11');
    };
    // Baseline JPEG: start of frame 15178x2061, one component, quantization table 0 never given.
    const std::string jpeg = std::string("\xFF\xD8\xFF\xC0\x00\x0B\x08", 7) + char(15178 >> 8) +
                             char(15178 & 0xFF) + char(2061 >> 8) + char(2061 & 0xFF) +
                             std::string("\x01\x01\x11\x00\xFF\xD9", 6);
    struct Case {
        const char *what;
        std::string bytes;
        std::string (*decode)(const unsigned char *, std::size_t, Picture &);
        const char *why;
    } cases[] = {
        {"stored TGA", tga(2, 4000, 4000), qorv::platform::DecodeTga, "cut short"},
        {"run-length TGA", tga(10, 8000, 8000), qorv::platform::DecodeTga, "cut short"},
        {"stored BMP", bmp(0, 24), qorv::platform::DecodeBmp, "cut short"},
        {"BMP of an unknown compression", bmp(364, 24), qorv::platform::DecodeBmp,
         "unsupported compression 364"},
        {"JPEG without its tables", jpeg, qorv::platform::DecodeJpeg, nullptr},
        // A large screen and no frame at all: the screen is never filled.
        {"GIF without a frame", "GIF87a" + le16(16185) + le16(1792) + std::string(3, '\0') + ";",
         qorv::platform::DecodeGif, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Picture picture;
        const std::string why = c.decode(Bytes(c.bytes), c.bytes.size(), picture);
        if (c.why != nullptr)
            EXPECT_EQ(why, c.why);
        else
            EXPECT_FALSE(why.empty());
        EXPECT_EQ(picture.argb.capacity(), 0u);
    }
}

// A progressive JPEG's every scan walks every block of its components, however little it adds:
// its cost is scans times blocks. Many scans over a small picture, or a usual number over a
// large one, decode; hundreds of scans over a large picture are refused long before they are
// all read, within a refusal's processor time and memory in proportion to the file.
TEST(PictureDecoderHostile, AJpegsScansAreHeldToItsSize) {
    struct Case {
        unsigned side;
        int scans;
        bool refused;
    } cases[] = {
        {64, 883, false},  // 64 blocks: 56,512 walks
        {2048, 40, false}, // 65,536 blocks, 40 walks each
        {4096, 883, true}, // 262,144 blocks, 883 walks each: 231 million
        {4096, 66, true},  // just past 64 walks a block
        {4096, 64, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.side) + " square, " + std::to_string(c.scans) + " scans");
        const std::string jpeg = qorvtest::ManyScanJpeg(c.side, c.scans);
        if (!c.refused) {
            Picture picture;
            ASSERT_EQ(qorv::platform::DecodeJpeg(Bytes(jpeg), jpeg.size(), picture), "");
            ASSERT_EQ(picture.width, c.side);
            ASSERT_EQ(picture.height, c.side);
            // Every coefficient but DC is zero, DC too: mid grey, opaque.
            const std::size_t corners[] = {0, picture.argb.size() / 2, picture.argb.size() - 1};
            for (std::size_t at : corners)
                EXPECT_EQ(picture.argb[at], 0xFF808080u) << at;
            continue;
        }
        // The 65th scan passes 64 walks a block.
        const std::string refusal = "too many scans for its size (65 scans of 4096x4096)";
        const qorvtest::ChildCost cost = qorvtest::CostInAChild(
            [&jpeg, &refusal] {
                Picture picture;
                return qorv::platform::DecodeJpeg(Bytes(jpeg), jpeg.size(), picture) == refusal &&
                       picture.argb.empty();
            },
            2.0);
        EXPECT_TRUE(cost.passed) << "refused with another reason, or decoded";
        EXPECT_LT(cost.cpuSeconds, 2.0);
        EXPECT_LT(cost.peakKiB, 64 * 1024 + 8 * static_cast<long>(jpeg.size()) / 1024);
        // The same words in this process too.
        Picture picture;
        EXPECT_EQ(qorv::platform::DecodeJpeg(Bytes(jpeg), jpeg.size(), picture), refusal);
    }
}

// A PNG of a few hundred bytes whose text chunk claims 788 MB (a fuzzer's find): the chunk is
// refused for its length instead of being allocated and cleared before its bytes are read.
TEST(PictureDecoderHostile, AChunkLongerThanTheFileIsNotAllocated) {
    const std::string png(
        "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52\x00\x00\x00\x0D"
        "\x00\x00\x00\x07\x10\x00\x00\x00\x00\xA6\x8B\x44\x85\x00\x00\x00\x84\x67\x41\x4D"
        "\x41\x00\x00\xB1\x8F\x0B\xFC\x61\x05\x00\x00\x00\x02\x62\x4B\x47\x44\xFF\xFF\x14"
        "\xAB\x31\xCD\x00\x00\x00\x07\x74\x49\x4D\x45\x07\xEA\x0C\x0E\x17\x27\x2A\x46\x33"
        "\xC6\x30\x00\x00\x00\x17\x49\x44\x41\x54\x08\xD7\x63\x34\x2B\x60\xC0\x01\x58\x7E"
        "\x31\x51\x5B\x8A\x91\xBA\x06\x02\x00\xAB\xCD\x06\xA7\x0D\x18\x4D\x2F\x00\x00\x00"
        "\x25\x74\x45\x58\x74\x64\x61\x74\x65\x3A\x63\x72\x65\x61\x74\x9C\xFF\xCD\xCF\xCD"
        "\xC9\xD2\xCE\x32\x2D\x31\x34\x54\x32\x33\x3A\x33\x39\x3A\x34\x32\x2B\x30\x30\x3A"
        "\x30\x30\x16\xAF\x7C\x7A\x00\x00\x00\x00\xAB\xCD\x06\xA7\x0D\x18\x4D\x2F\x00\x00"
        "\x25\x74\x45\x58\x74\x64\x61\x74\x65\x3A\x6D\x6F\x64\x69\x66\x79\x00\x32\x30\x32"
        "\x36\x2D\x39\x32\x2D\x31\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x49\x45\x4E\x44\xAE\x42\x60\x82",
        230);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Picture picture;
        const std::string why = qorv::platform::DecodePng(Bytes(png), png.size(), picture);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        // ru_maxrss is in kilobytes: the whole child stays far below the chunk's claim.
        _exit(why.empty() ? 2 : usage.ru_maxrss > 200 * 1024 ? 3 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: decoded, 3: the chunk was allocated";
}

} // namespace

namespace {

std::string Big32Bytes(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// One PNG chunk: length, type, data and the CRC of type and data (written out bit by bit).
std::string PngChunk(const std::string &type, const std::string &data) {
    const std::string covered = type + data;
    unsigned long crc = 0xFFFFFFFFul;
    for (char c : covered) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320ul & (0 - (crc & 1)));
    }
    return Big32Bytes(static_cast<std::uint32_t>(data.size())) + covered +
           Big32Bytes(static_cast<std::uint32_t>(crc ^ 0xFFFFFFFFul));
}

// Decodes `png` in a child and gives its exit: 0 refused as `why` with the child's peak under
// `mostKb`, 2 decoded, 3 refused for another reason, 4 over the memory.
int DecodeInChild(const std::string &png, const std::string &why, long mostKb) {
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        Picture picture;
        const std::string got = qorv::platform::DecodePng(Bytes(png), png.size(), picture);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        _exit(got.empty() ? 2 : got != why ? 3 : usage.ru_maxrss > mostKb ? 4 : 0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

// A 13x7 picture whose last bytes are a text chunk's length (1,950,701,568) and type with
// less than the chunk's CRC after them: the decoder takes a chunk's head as soon as eight bytes
// remain, and set the claimed length aside before it found the data missing (1.9 GB and
// seconds of filling for a file of 60 bytes). Refused as cut short, the memory flat.
TEST(PictureDecoderHostile, AChunkHeadAtTheEndIsRefusedBeforeItsLengthIsSetAside) {
    const std::string head =
        std::string("\x89PNG\r\n\x1a\n", 8) +
        PngChunk("IHDR", Big32Bytes(13) + Big32Bytes(7) + std::string("\x08\x00\x00\x00\x00", 5)) +
        PngChunk("gAMA", Big32Bytes(45455));
    ASSERT_EQ(head.size(), 49u);
    const std::string claim = Big32Bytes(1950701568u) + "tEXt";
    for (const std::string tail : {"", "a", "ab", "abc"}) {
        const std::string png = head + claim + tail;
        SCOPED_TRACE(std::to_string(png.size()) + " bytes");
        // The test program itself stays well under 100 MB.
        EXPECT_EQ(DecodeInChild(png, "cut short", 100 * 1024), 0)
            << "2: decoded, 3: another reason, 4: the chunk was set aside";
    }
}

namespace {

std::string Deflated(const std::string &raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef *>(&packed[0]), &size,
              reinterpret_cast<const Bytef *>(raw.data()), static_cast<uLong>(raw.size()), 9);
    packed.resize(size);
    return packed;
}

//! A 64x64 RGB picture (a gradient), with `side` chunks between its header and its pixels.
std::string GradientPng(const std::string &side) {
    std::string rows;
    for (int y = 0; y < 64; ++y) {
        rows += '\0';
        for (int x = 0; x < 64; ++x) {
            rows += static_cast<char>(x * 4);
            rows += static_cast<char>(y * 4);
            rows += static_cast<char>(128);
        }
    }
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           PngChunk("IHDR",
                    Big32Bytes(64) + Big32Bytes(64) + std::string("\x08\x02\x00\x00\x00", 5)) +
           side + PngChunk("IDAT", Deflated(rows)) + PngChunk("IEND", "");
}

} // namespace

// Side chunks the player never shows (texts, profiles) are passed over without inflating them:
// 200 compressed texts of 8 MB each (1.6 GB unpacked, seconds of inflating) and a profile cost
// what the plain picture costs, and the pixels are the same.
TEST(PictureDecoderHostile, SideChunksAreSkippedWithoutInflating) {
    const std::string packed = Deflated(std::string(8u << 20, 'x'));
    const std::string text = PngChunk("zTXt", std::string("Comment\0\0", 9) + packed);
    std::string side;
    for (int i = 0; i < 200; ++i)
        side += text;
    side += PngChunk("iTXt", std::string("Comment\0\1\0\0\0", 12) + packed);
    side += PngChunk("iCCP", std::string("icc\0\0", 5) + packed);
    side += PngChunk("tEXt", std::string("Title\0", 6) + std::string(100000, 't'));
    const std::string plain = GradientPng("");
    const std::string heavy = GradientPng(side);
    Picture expected;
    ASSERT_EQ(qorv::platform::DecodePng(Bytes(plain), plain.size(), expected), "");
    ASSERT_EQ(expected.width, 64u);
    const double bound = qorvtest::RefusalSeconds();
    const qorvtest::ChildCost cost = qorvtest::CostInAChild(
        [&] {
            Picture picture;
            return qorv::platform::DecodePng(Bytes(heavy), heavy.size(), picture).empty() &&
                   picture.argb.size() == expected.argb.size() &&
                   std::equal(picture.argb.data(), picture.argb.data() + picture.argb.size(),
                              expected.argb.data());
        },
        bound);
    EXPECT_TRUE(cost.passed);
    // The file's bytes are read for their checksums; nothing is unpacked or kept.
    EXPECT_LT(cost.cpuSeconds, bound);
    EXPECT_LT(cost.peakKiB, 16 * 1024);
}
