// The control's embedded pictures: each decodes to its size, and the generator's files (read by
// ImageMagick's identify) agree.
#include "RunProcess.h"
#include "vynplayerax/PngResource.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <wx/image.h>

namespace vynaxtest {
namespace {

struct Picture {
    unsigned id;
    int width;
    int height;
};
// The sizes the player window lays its controls out by.
const Picture kPictures[] = {
    {214, 19, 95}, {213, 19, 95}, {217, 19, 95}, {215, 135, 3},
    {216, 9, 17},  {219, 61, 12}, {220, 18, 15}, {222, 100, 75},
};

TEST(Module, EachEmbeddedPictureDecodesToItsSize) {
    for (const Picture &p : kPictures) {
        SCOPED_TRACE(p.id);
        wxImage image;
        ASSERT_TRUE(vynplayerax::LoadPngResource(p.id, image));
        EXPECT_EQ(p.width, image.GetWidth());
        EXPECT_EQ(p.height, image.GetHeight());
    }
    wxImage image;
    EXPECT_FALSE(vynplayerax::LoadPngResource(218, image));
    EXPECT_FALSE(image.IsOk());
    // The toolbox picture is a bitmap, not a PNG.
    EXPECT_FALSE(vynplayerax::LoadPngResource(221, image));
    std::size_t size = 0;
    EXPECT_NE(nullptr, qorv::platform::FindModuleResource(vynplayerax::ControlResources(),
                                                          "bitmap", 221, size));
}

TEST(Module, IdentifyReadsTheGeneratorsFilesAtTheSameSizes) {
    for (const Picture &p : kPictures) {
        const std::string path = std::string(VYNPLAYERAX_IMAGE_DIR) + "/" +
                                 std::to_string(p.id) + ".png";
        const qorvtest::ProcessResult r =
            qorvtest::RunProcess("identify", {"-format", "%m %w %h", path});
        ASSERT_EQ(0, r.exitCode) << r.err;
        EXPECT_EQ("PNG " + std::to_string(p.width) + " " + std::to_string(p.height), r.out);
    }
    const qorvtest::ProcessResult r = qorvtest::RunProcess(
        "identify", {"-format", "%m %w %h %k", std::string(VYNPLAYERAX_IMAGE_DIR) + "/221.bmp"});
    ASSERT_EQ(0, r.exitCode) << r.err;
    // 16 x 15 with at most 16 colours.
    EXPECT_EQ("BMP", r.out.substr(0, 3)) << r.out;
    int width = 0, height = 0, colours = 0;
    ASSERT_EQ(3, std::sscanf(r.out.c_str() + r.out.find(' '), "%d %d %d", &width, &height,
                             &colours));
    EXPECT_EQ(16, width);
    EXPECT_EQ(15, height);
    EXPECT_LE(colours, 16);
}

TEST(Module, OverlayAndBarPicturesKeyOnPureBlue) {
    // The overlay's play sign covers its middle; its corners are transparent.
    wxImage overlay;
    ASSERT_TRUE(vynplayerax::LoadPngResource(222, overlay));
    EXPECT_EQ(0xFFFFFF, overlay.GetRed(50, 37) << 16 | overlay.GetGreen(50, 37) << 8 |
                            overlay.GetBlue(50, 37));
    EXPECT_EQ(0x0000FF, overlay.GetRed(0, 0) << 16 | overlay.GetGreen(0, 0) << 8 |
                            overlay.GetBlue(0, 0));
    for (unsigned id : {216u, 219u, 220u}) {
        wxImage image;
        ASSERT_TRUE(vynplayerax::LoadPngResource(id, image));
        EXPECT_EQ(0x0000FF, image.GetRed(0, 0) << 16 | image.GetGreen(0, 0) << 8 |
                                image.GetBlue(0, 0))
            << id;
    }
}

} // namespace
} // namespace vynaxtest
