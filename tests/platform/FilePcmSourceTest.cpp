// PCM read from its file a window at a time: what a window gives is the file's bytes, and a
// window is bounded in bytes whatever frame size the caller names.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "OpenDescriptors.h"
#include "TempDir.h"
#include "platform/audio/FilePcmSource.h"

using qorv::platform::FilePcmSource;

namespace {

constexpr std::size_t kWindowBytes = 256 * 1024;

} // namespace

TEST(FilePcmSource, AWindowGivesTheFileBytesAtTheOffset) {
    qorvtest::TempDir dir;
    // A head of 6 bytes, then 5 frames of 4 bytes: "aaaa", "bbbb", ...
    const std::string path = dir.write("pcm.raw", "HEADERaaaabbbbccccddddeeee");
    std::string error;
    std::unique_ptr<FilePcmSource> source =
        FilePcmSource::Open(path, 6, 20, 4, kWindowBytes, error);
    ASSERT_NE(source, nullptr) << error;
    EXPECT_EQ(source->FrameCount(), 5u);
    std::uint64_t base = 99, limit = 99;
    const std::uint8_t *window = source->Window(3, 2, base, limit);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(base, 0u);
    EXPECT_EQ(limit, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(window) + (3 - base) * 4, 8), "ddddeeee");
    // Past the end: nothing.
    EXPECT_EQ(source->Window(4, 2, base, limit), nullptr);
}

// Companded samples are read a byte each and given as 16-bit ones; bytes the file no longer
// holds (cut after the source was made) are silence, not the code 0's loudest sample.
TEST(FilePcmSource, CompandedSamplesAreGivenExpandedAndACutTailIsSilent) {
    qorvtest::TempDir dir;
    // A head of 4 bytes, then 4 stereo frames of mu-law codes (0xFF is 0, 0x80 is 32124, 0x00
    // is -32124, 0xEF is 132); the last frame is cut from the file.
    const std::string path = dir.write("ulaw.raw", std::string("HEAD\xFF\x80\x00\xEF\xEF\x00", 10));
    std::string error;
    std::unique_ptr<FilePcmSource> source = FilePcmSource::Open(
        path, 4, 8, 4, kWindowBytes, error, qorv::platform::G711::Coding::kMuLaw);
    ASSERT_NE(source, nullptr) << error;
    EXPECT_EQ(source->FrameCount(), 4u);
    std::uint64_t base = 99, limit = 99;
    const std::uint8_t *window = source->Window(0, 4, base, limit);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(base, 0u);
    EXPECT_EQ(limit, 4u);
    const int expected[] = {0, 32124, -32124, 132, 132, -32124, 0, 0};
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(static_cast<std::int16_t>(window[2 * i] | (window[2 * i + 1] << 8)), expected[i])
            << i;
    }
}

// A window holds 2048 frames at least: frames of the sizes a header may claim (65,535 channels
// of 64 or 2,048 bits) would make it a gigabyte or more. Such a source is refused before the file
// is opened; the most a window may hold is 4 MiB.
TEST(FilePcmSource, FramesTooBigForABoundedWindowAreRefused) {
    qorvtest::TempDir dir;
    const std::string path = dir.write("pcm.raw", std::string(64, '\0'));
    const struct Case {
        std::uint32_t frameBytes;
        bool made;
    } cases[] = {
        {4, true},         {2048, true}, // 2048 frames of 2048 bytes: 4 MiB, the most
        {2049, false},                   // 8 KiB past it
        {524280, false},                 // 65,535 channels of 64 bits: a 1 GiB window
        {16776960, false},               // 65,535 channels of 2,048 bits: 32 GiB
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frameBytes);
        const int before = qorvtest::OpenDescriptorsOn();
        std::string error;
        std::unique_ptr<FilePcmSource> source = FilePcmSource::Open(
            path, 0, 64ull * 1024 * 1024 * 1024, c.frameBytes, kWindowBytes, error);
        EXPECT_EQ(source != nullptr, c.made);
        if (!c.made) {
            EXPECT_EQ(error, "frames of " + std::to_string(c.frameBytes) +
                                 " bytes are too big for a window");
            EXPECT_EQ(qorvtest::OpenDescriptorsOn(), before);
        }
    }
}

TEST(FilePcmSource, AFileThatCannotBeOpenedSaysWhy) {
    qorvtest::TempDir dir;
    const int before = qorvtest::OpenDescriptorsOn();
    std::string error;
    EXPECT_EQ(FilePcmSource::Open(dir.file("none.raw"), 0, 64, 4, kWindowBytes, error), nullptr);
    EXPECT_EQ(error, "not found");
    EXPECT_EQ(qorvtest::OpenDescriptorsOn(), before);
}
