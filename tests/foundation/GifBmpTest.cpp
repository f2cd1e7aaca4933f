// GIF pictures to 24-bit BMP copies: placement on the logical screen, colour maps, interlaced
// rows, the BMP layout, failures with giflib's codes, the copy's life; and pictures made by
// ffmpeg and ImageMagick compared with ffmpeg's own decoding, pixel for pixel.
#include <gtest/gtest.h>

#include <gif_lib.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "DownloadTestSupport.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "foundation/QorvImage.h"
#include "platform/GifDecoder.h"

namespace {

using qorvtest::LogLine;

struct Rgb {
    unsigned char r, g, b;
};

struct Frame {
    int left, top, width, height;
    bool interlace;
    std::vector<Rgb> localColours; // empty: none
    std::vector<std::vector<int>> rows;
    std::vector<int> fileOrder; // order in which the rows are stored; empty: top to bottom
    int transparent = -1;       // index marked transparent in a graphic control block
};

ColorMapObject *MakeMap(const std::vector<Rgb> &colours) {
    std::vector<GifColorType> entries;
    for (const Rgb &c : colours)
        entries.push_back(GifColorType{c.r, c.g, c.b});
    return GifMakeMapObject(static_cast<int>(entries.size()), entries.data());
}

// Writes a GIF with giflib's encoder.
void WriteGif(const std::string &path, int width, int height, int background,
              const std::vector<Rgb> &globalColours, const Frame &frame) {
    int error = 0;
    GifFileType *gif = EGifOpenFileName(path.c_str(), false, &error);
    if (gif == nullptr)
        throw std::runtime_error("EGifOpenFileName failed");
    ColorMapObject *global = globalColours.empty() ? nullptr : MakeMap(globalColours);
    ColorMapObject *local = frame.localColours.empty() ? nullptr : MakeMap(frame.localColours);
    bool ok = EGifPutScreenDesc(gif, width, height, 8, background, global) == GIF_OK;
    if (ok && frame.transparent >= 0) {
        EGifSetGifVersion(gif, true);
        const GifByteType control[4] = {1, 0, 0, static_cast<GifByteType>(frame.transparent)};
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) == GIF_OK;
    }
    ok = ok && EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height,
                                frame.interlace, local) == GIF_OK;
    for (std::size_t i = 0; ok && i < frame.rows.size(); ++i) {
        const std::vector<int> &row = frame.rows[frame.fileOrder.empty() ? i : frame.fileOrder[i]];
        std::vector<GifPixelType> line(row.begin(), row.end());
        ok = EGifPutLine(gif, line.data(), static_cast<int>(line.size())) == GIF_OK;
    }
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    GifFreeMapObject(global);
    GifFreeMapObject(local);
    if (!ok)
        throw std::runtime_error("writing the GIF failed");
}

std::vector<unsigned char> Flatten(const std::vector<std::vector<Rgb>> &rows) {
    std::vector<unsigned char> out;
    for (const std::vector<Rgb> &row : rows)
        for (const Rgb &c : row)
            out.insert(out.end(), {c.r, c.g, c.b});
    return out;
}

std::uint32_t U32(const std::string &bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8 |
           static_cast<unsigned char>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}
std::uint16_t U16(const std::string &bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

const Rgb Bg{10, 20, 30}, Red{200, 0, 0}, Green{0, 200, 0}, Blue{0, 0, 200};
const Rgb Dark{1, 2, 3}, Yellow{250, 250, 0};

// A 5 x 4 screen in the background colour with a 3 x 2 frame at (1, 1) in its own colours.
Frame SmallFrame() {
    return Frame{1, 1, 3, 2, false, {Dark, Yellow}, {{1, 0, 1}, {0, 1, 0}}, {}};
}
const std::vector<std::vector<Rgb>> SmallFrameScreen = {
    {Bg, Bg, Bg, Bg, Bg},
    {Bg, Yellow, Dark, Yellow, Bg},
    {Bg, Dark, Yellow, Dark, Bg},
    {Bg, Bg, Bg, Bg, Bg},
};

class GifBmpTest : public ::testing::Test {
protected:
    std::string Temp() { return store.TemporaryFolder(); }
    qorvtest::StoreWithConfig store;
    qorvtest::TempDir dir;
    qorvtest::LogCapture log;
};

TEST_F(GifBmpTest, FrameIsPlacedOnTheBackground) {
    const std::string gif = dir.file("small.gif");
    WriteGif(gif, 5, 4, 0, {Bg, Red, Green, Blue}, SmallFrame());
    qorv::platform::RgbPicture picture;
    ASSERT_EQ(0, qorv::platform::DecodeGifFirstFrame(gif, picture));
    EXPECT_EQ(5, picture.width);
    EXPECT_EQ(4, picture.height);
    EXPECT_EQ(Flatten(SmallFrameScreen), picture.rgb);
}

TEST_F(GifBmpTest, FrameCutAtTheScreenEdgeAndGlobalColours) {
    // No local map: the global one applies; the frame hangs over the right and bottom edges.
    const std::string gif = dir.file("edge.gif");
    WriteGif(gif, 3, 2, 2, {Bg, Red, Green, Blue},
             Frame{2, 1, 2, 2, false, {}, {{1, 3}, {3, 1}}, {}});
    qorv::platform::RgbPicture picture;
    ASSERT_EQ(0, qorv::platform::DecodeGifFirstFrame(gif, picture));
    EXPECT_EQ(Flatten({{Green, Green, Green}, {Green, Green, Red}}), picture.rgb);
}

TEST_F(GifBmpTest, TransparentPixelsKeepTheirPaletteColour) {
    // A BMP has no alpha: the index marked transparent shows its own colour, not the background.
    const std::string gif = dir.file("transparent.gif");
    Frame frame = SmallFrame();
    frame.transparent = 1;
    WriteGif(gif, 5, 4, 0, {Bg, Red, Green, Blue}, frame);
    qorv::platform::RgbPicture picture;
    ASSERT_EQ(0, qorv::platform::DecodeGifFirstFrame(gif, picture));
    EXPECT_EQ(Flatten(SmallFrameScreen), picture.rgb);
}

TEST_F(GifBmpTest, InterlacedRowsComeOutInOrder) {
    std::vector<Rgb> palette;
    for (int i = 0; i < 16; ++i)
        palette.push_back(Rgb{static_cast<unsigned char>(i * 16), static_cast<unsigned char>(i),
                              static_cast<unsigned char>(255 - i)});
    Frame frame{0, 0, 2, 10, true, {}, {}, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}};
    std::vector<std::vector<Rgb>> expected;
    for (int y = 0; y < 10; ++y) {
        frame.rows.push_back({y, y});
        expected.push_back({palette[y], palette[y]});
    }
    const std::string gif = dir.file("interlaced.gif");
    WriteGif(gif, 2, 10, 0, palette, frame);
    qorv::platform::RgbPicture picture;
    ASSERT_EQ(0, qorv::platform::DecodeGifFirstFrame(gif, picture));
    EXPECT_EQ(Flatten(expected), picture.rgb);
}

TEST_F(GifBmpTest, BmpLayout) {
    const std::string gif = dir.file("Small.GIF");
    WriteGif(gif, 5, 4, 0, {Bg, Red, Green, Blue}, SmallFrame());
    qorv::QorvImage image;
    const char *bmp = image.SaveFileBmp(gif.c_str());
    ASSERT_NE(nullptr, bmp);
    // In a folder of its own in the temporary folder, under the picture's own name.
    EXPECT_EQ(Temp(), std::string(bmp).substr(0, Temp().size()));
    EXPECT_EQ("Small.bmp", std::filesystem::path(bmp).filename().string());
    const std::string bytes = qorvtest::TempDir::read(bmp);
    // 5 pixels of 3 bytes make rows of 15, padded to 16.
    ASSERT_EQ(54u + 16u * 4u, bytes.size());
    EXPECT_EQ("BM", bytes.substr(0, 2));
    EXPECT_EQ(bytes.size(), U32(bytes, 2));
    EXPECT_EQ(54u, U32(bytes, 10));
    EXPECT_EQ(40u, U32(bytes, 14)); // BITMAPINFOHEADER
    EXPECT_EQ(5u, U32(bytes, 18));
    EXPECT_EQ(4u, U32(bytes, 22)); // positive height: bottom-up
    EXPECT_EQ(1u, U16(bytes, 26));
    EXPECT_EQ(24u, U16(bytes, 28));
    EXPECT_EQ(0u, U32(bytes, 30)); // no compression
    EXPECT_EQ(64u, U32(bytes, 34));
    // The file's first row is the picture's bottom row, blue-green-red, then one pad byte.
    const std::string bottom = std::string("\x1e\x14\x0a", 3) + std::string("\x1e\x14\x0a", 3) +
                               std::string("\x1e\x14\x0a", 3) + std::string("\x1e\x14\x0a", 3) +
                               std::string("\x1e\x14\x0a", 3) + std::string(1, '\0');
    EXPECT_EQ(bottom, bytes.substr(54, 16));
    const std::string third = std::string("\x1e\x14\x0a", 3) + std::string("\x03\x02\x01", 3) +
                              std::string("\x00\xfa\xfa", 3) + std::string("\x03\x02\x01", 3) +
                              std::string("\x1e\x14\x0a", 3) + std::string(1, '\0');
    EXPECT_EQ(third, bytes.substr(54 + 16, 16)); // the picture's row 2
    EXPECT_EQ(std::vector<LogLine>(), log.Lines());
}

TEST_F(GifBmpTest, BmpNamesComeBackUnchanged) {
    qorv::QorvImage image;
    const char *names[] = {"/x/picture.bmp", "/x/PICTURE.BMP", "rel/a.Bmp"};
    for (const char *name : names)
        EXPECT_EQ(name, image.SaveFileBmp(name));
    EXPECT_EQ(nullptr, image.SaveFileBmp(nullptr));
}

// An unreadable GIF is told as the other picture readers tell theirs: the reason in words,
// a screen past the GIF reader's own limit as too large with its size.
TEST_F(GifBmpTest, UnreadablePicturesAreToldWithTheirReason) {
    dir.write("text.gif", "this is no picture");
    const std::string full = [&] {
        WriteGif(dir.file("whole.gif"), 5, 4, 0, {Bg, Red, Green, Blue}, SmallFrame());
        return qorvtest::TempDir::read(dir.file("whole.gif"));
    }();
    dir.write("cut.gif", full.substr(0, full.size() - 8));
    dir.write("noframe.gif", full.substr(0, 13 + 12) + ";"); // header, global map, trailer
    WriteGif(dir.file("huge.gif"), 65535, 65535, 0, {Bg, Red},
             Frame{0, 0, 1, 1, false, {}, {{1}}, {}});
    // 64 megapixels: within the player's picture limit, past the GIF reader's 2^25.
    WriteGif(dir.file("8000.gif"), 8000, 8000, 0, {Bg, Red},
             Frame{0, 0, 1, 1, false, {}, {{1}}, {}});
    struct Case {
        std::string name;
        std::string why;
    };
    const Case cases[] = {
        {"missing.gif", "Failed to open given file"},
        {"text.gif", "Data is not in GIF format"},
        {"cut.gif", "Failed to read from given file"},
        {"noframe.gif", "No Image Descriptor detected"},
        {"huge.gif", "too large (65535x65535)"},
        {"8000.gif", "too large (8000x8000)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        qorv::QorvImage image;
        const std::string path = dir.file(c.name);
        EXPECT_EQ(nullptr, image.SaveFileBmp(path.c_str()));
        const std::vector<LogLine> expected = {
            {"ERROR", "Picture: The image is refused (" + c.why + "). [" + path + "]"}};
        EXPECT_EQ(expected, log.Lines());
        EXPECT_TRUE(std::filesystem::is_empty(Temp())) << "a failed conversion left a file";
    }
}

// A GIF written by hand: a screen of `screenWidth` x `screenHeight` with four colours (Bg, Red,
// Green, Blue; the background Bg) and one frame of the size it claims, whose codes give only
// `pixels` (palette indices, in the order the file stores them) and then end. The codes are
// 3 bits each, a clear code before every two pixels, so the code size never grows.
std::string HandMadeGif(int screenWidth, int screenHeight, int left, int top, int width, int height,
                        bool interlaced, const std::vector<int> &pixels) {
    auto le16 = [](int v) {
        return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
    };
    std::string gif = "GIF89a" + le16(screenWidth) + le16(screenHeight) +
                      std::string("\x81\x00\x00", 3) + // a global map of 4, background 0
                      std::string("\x0a\x14\x1e\xc8\x00\x00\x00\xc8\x00\x00\x00\xc8", 12) + "," +
                      le16(left) + le16(top) + le16(width) + le16(height) +
                      std::string(1, interlaced ? '\x40' : '\x00') + std::string(1, '\x02');
    std::vector<int> codes;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (i % 2 == 0)
            codes.push_back(4); // clear
        codes.push_back(pixels[i]);
    }
    codes.push_back(5); // end
    std::string bits;
    unsigned value = 0;
    int count = 0;
    for (int code : codes) {
        value |= static_cast<unsigned>(code) << count;
        count += 3;
        while (count >= 8) {
            bits += static_cast<char>(value & 0xFF);
            value >>= 8;
            count -= 8;
        }
    }
    if (count > 0)
        bits += static_cast<char>(value & 0xFF);
    for (std::size_t at = 0; at < bits.size(); at += 255) {
        const std::string block = bits.substr(at, 255);
        gif += static_cast<char>(block.size()) + block;
    }
    return gif + std::string("\x00;", 2);
}

// Only the rows of a frame that show on its screen are decoded: each file below holds the codes
// of those rows only and then ends, where the frame claims far more. A frame whose shown rows
// would still take more than the screen's limit to decode is refused before any is decoded.
TEST_F(GifBmpTest, OnlyTheRowsThatShowAreDecoded) {
    const int tall = 65535;
    // Interlaced, 20 rows: rows 0, 8, 16 are stored first, then 4, 12, then 2, 6, 10, 14, 18,
    // then the odd rows; rows 0 to 2 of the screen are stored 0th, 10th and 5th.
    std::vector<int> interlaced(11 * 2, 0);
    interlaced[10 * 2] = interlaced[10 * 2 + 1] = 2; // row 1: green
    interlaced[5 * 2] = interlaced[5 * 2 + 1] = 3;   // row 2: blue
    interlaced[0] = 1;                               // row 0: red, then the background's index
    struct Case {
        const char *name;
        std::string gif;
        int error;
        std::vector<std::vector<Rgb>> screen;
    };
    const Case cases[] = {
        {"a frame far taller than its screen",
         HandMadeGif(4, 3, 0, 0, 4, tall, false, {1, 1, 1, 1, 2, 0, 2, 0, 3, 3, 3, 3}),
         0,
         {{Red, Red, Red, Red}, {Green, Bg, Green, Bg}, {Blue, Blue, Blue, Blue}}},
        {"a tall frame lower down on its screen",
         HandMadeGif(2, 3, 1, 1, 1, tall, false, {3, 2}),
         0,
         {{Bg, Bg}, {Bg, Blue}, {Bg, Green}}},
        {"an interlaced frame taller than its screen",
         HandMadeGif(2, 3, 0, 0, 2, 20, true, interlaced),
         0,
         {{Red, Bg}, {Green, Green}, {Blue, Blue}}},
        {"a frame wholly off its screen",
         HandMadeGif(2, 2, 2, 0, tall, tall, false, {}),
         0,
         {{Bg, Bg}, {Bg, Bg}}},
        {"an interlaced frame whose shown rows are stored half way down",
         HandMadeGif(200, 200, 0, 0, tall, tall, true, {}),
         qorv::platform::GifFrameTooLarge,
         {}},
        {"a frame whose shown rows are too wide to decode",
         HandMadeGif(600, 600, 0, 0, tall, tall, false, {}),
         qorv::platform::GifFrameTooLarge,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        qorv::platform::RgbPicture picture;
        const auto *bytes = reinterpret_cast<const unsigned char *>(c.gif.data());
        EXPECT_EQ(c.error, qorv::platform::DecodeGifFirstFrame(bytes, c.gif.size(), picture));
        EXPECT_EQ(Flatten(c.screen), picture.rgb);
        dir.write("frame.gif", c.gif);
        EXPECT_EQ(c.error, qorv::platform::DecodeGifFirstFrame(dir.file("frame.gif"), picture));
        EXPECT_EQ(Flatten(c.screen), picture.rgb);
        qorv::QorvImage image;
        EXPECT_EQ(c.error == 0, image.SaveFileBmp(dir.file("frame.gif").c_str()) != nullptr);
        const std::vector<LogLine> refused = {
            {"ERROR", "Picture: The image is refused (a frame too large for its screen). [" +
                          dir.file("frame.gif") + "]"}};
        EXPECT_EQ(c.error == 0 ? std::vector<LogLine>() : refused, log.Lines());
    }
}

// A decode no longer wanted ends at its next row, with nothing kept and nothing told.
TEST_F(GifBmpTest, ACancelledDecodeEndsAtItsNextRow) {
    const std::string gif = HandMadeGif(4, 3, 0, 0, 4, 3, false, std::vector<int>(12, 1));
    const auto *bytes = reinterpret_cast<const unsigned char *>(gif.data());
    qorv::platform::RgbPicture picture;
    std::atomic<bool> cancelled{false};
    ASSERT_EQ(0, qorv::platform::DecodeGifFirstFrame(bytes, gif.size(), picture, &cancelled));
    EXPECT_EQ(Flatten({{Red, Red, Red, Red}, {Red, Red, Red, Red}, {Red, Red, Red, Red}}),
              picture.rgb);
    cancelled = true;
    EXPECT_EQ(qorv::platform::GifCancelled,
              qorv::platform::DecodeGifFirstFrame(bytes, gif.size(), picture, &cancelled));
    EXPECT_TRUE(picture.rgb.empty());
    EXPECT_EQ("cancelled", qorv::platform::GifErrorText(qorv::platform::GifCancelled));
}

TEST_F(GifBmpTest, CopyLivesUntilReleaseOrTheNextConversion) {
    WriteGif(dir.file("a.gif"), 5, 4, 0, {Bg, Red, Green, Blue}, SmallFrame());
    WriteGif(dir.file("b.gif"), 5, 4, 0, {Bg, Red, Green, Blue}, SmallFrame());
    std::string again;
    {
        qorv::QorvImage image;
        const char *made = image.SaveFileBmp(dir.file("a.gif").c_str());
        ASSERT_NE(nullptr, made);
        const std::string a = made;
        EXPECT_EQ(Temp(), a.substr(0, Temp().size()));
        EXPECT_EQ("a.bmp", std::filesystem::path(a).filename().string());
        EXPECT_TRUE(qorvtest::Exists(a));
        made = image.SaveFileBmp(dir.file("b.gif").c_str());
        ASSERT_NE(nullptr, made);
        const std::string b = made;
        EXPECT_FALSE(qorvtest::Exists(a));
        EXPECT_TRUE(qorvtest::Exists(b));
        image.Release();
        EXPECT_FALSE(qorvtest::Exists(b));
        made = image.SaveFileBmp(dir.file("a.gif").c_str());
        ASSERT_NE(nullptr, made);
        again = made;
    }
    EXPECT_FALSE(qorvtest::Exists(again)); // gone with its converter
    EXPECT_TRUE(std::filesystem::is_empty(Temp())) << "a copy's folder was left";
}

TEST_F(GifBmpTest, PicturesOfOneNameGetCopiesOfTheirOwn) {
    dir.write("one/pic.gif", "");
    dir.write("two/pic.gif", "");
    WriteGif(dir.file("one/pic.gif"), 5, 4, 0, {Bg, Red, Green, Blue}, SmallFrame());
    WriteGif(dir.file("two/pic.gif"), 3, 2, 2, {Bg, Red, Green, Blue},
             Frame{2, 1, 2, 2, false, {}, {{1, 3}, {3, 1}}, {}});
    auto first = std::make_unique<qorv::QorvImage>();
    auto second = std::make_unique<qorv::QorvImage>();
    const char *madeA = first->SaveFileBmp(dir.file("one/pic.gif").c_str());
    const char *madeB = second->SaveFileBmp(dir.file("two/pic.gif").c_str());
    ASSERT_NE(nullptr, madeA);
    ASSERT_NE(nullptr, madeB);
    const std::string a = madeA, b = madeB;
    EXPECT_NE(a, b);
    EXPECT_EQ("pic.bmp", std::filesystem::path(a).filename().string());
    EXPECT_EQ("pic.bmp", std::filesystem::path(b).filename().string());
    EXPECT_EQ(5u, U32(qorvtest::TempDir::read(a), 18)); // widths: each its own picture
    EXPECT_EQ(3u, U32(qorvtest::TempDir::read(b), 18));
    first.reset();
    EXPECT_FALSE(qorvtest::Exists(a));
    EXPECT_EQ(3u, U32(qorvtest::TempDir::read(b), 18)); // the other copy stays
}

// Pictures from real encoders, decoded by ffmpeg both as GIF and as our BMP.
class GifBmpReference : public ::testing::Test {
protected:
    void SetUp() override {
        if (!qorvtest::HaveProgram("ffmpeg") || !qorvtest::HaveProgram("file"))
            GTEST_SKIP() << "ffmpeg or file missing";
    }

    static std::string Rgb24(const std::string &path) {
        const qorvtest::ProcessResult run = qorvtest::RunProcess(
            "ffmpeg", {"-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
        EXPECT_EQ(0, run.exitCode) << run.err;
        return run.out;
    }

    void Compare(const std::string &gif, int width, int height) {
        qorv::QorvImage image;
        const char *bmp = image.SaveFileBmp(gif.c_str());
        ASSERT_NE(nullptr, bmp);
        const std::string reference = Rgb24(gif);
        ASSERT_EQ(static_cast<std::size_t>(width * height * 3), reference.size());
        EXPECT_TRUE(Rgb24(bmp) == reference) << "pixels differ";
        const qorvtest::ProcessResult kind = qorvtest::RunProcess("file", {"-b", bmp});
        EXPECT_NE(std::string::npos, kind.out.find("PC bitmap")) << kind.out;
        const std::string size = std::to_string(width) + " x " + std::to_string(height) + " x 24";
        EXPECT_NE(std::string::npos, kind.out.find(size)) << kind.out;
    }

    qorvtest::StoreWithConfig store;
    qorvtest::TempDir dir;
};

TEST_F(GifBmpReference, FfmpegTestPicture) {
    const std::string gif = dir.file("testsrc.gif");
    const qorvtest::ProcessResult made =
        qorvtest::RunProcess("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "testsrc=size=64x48",
                                        "-frames:v", "1", gif});
    ASSERT_EQ(0, made.exitCode) << made.err;
    Compare(gif, 64, 48);
}

TEST_F(GifBmpReference, InterlacedImageMagickPicture) {
    const std::string convert =
        qorvtest::HaveProgram("/usr/bin/convert") ? "/usr/bin/convert" : "convert";
    if (!qorvtest::HaveProgram(convert))
        GTEST_SKIP() << "ImageMagick missing";
    const std::string source = dir.file("source.gif");
    ASSERT_EQ(0, qorvtest::RunProcess("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                                                 "testsrc=size=64x48", "-frames:v", "1", source})
                     .exitCode);
    const std::string gif = dir.file("interlaced.gif");
    const qorvtest::ProcessResult made =
        qorvtest::RunProcess(convert, {source, "-alpha", "off", "-interlace", "GIF", gif});
    ASSERT_EQ(0, made.exitCode) << made.err;
    // The flag that marks an interlaced frame: bit 6 of the image descriptor's packed byte.
    const qorvtest::ProcessResult identify =
        qorvtest::RunProcess(convert, {gif, "-format", "%[interlace]", "info:"});
    EXPECT_EQ("GIF", identify.out);
    Compare(gif, 64, 48);
}

} // namespace
