// A read file over bytes in memory: its position never leaves the bytes, so that a picture
// loader that looks at the last 26 bytes of a smaller file (TGA's footer) reads nothing before
// them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <irrlicht.h>

#include "scene/BytesReadFile.h"

namespace {

struct Seek {
    long from;     // the position before the seek
    long offset;   // what is asked
    bool relative; // from the position rather than the start
    bool moves;    // the seek succeeds
    long to;       // the position after it
};

// Ten bytes: 0 and 10 are the ends.
const Seek kSeeks[] = {
    {0, 10 - 26, false, false, 0}, // TGA's footer look at a smaller file
    {0, -1, false, false, 0},      {0, 0, false, true, 0}, {0, 10, false, true, 10},
    {0, 11, false, false, 0},      {4, -4, true, true, 0}, {4, -5, true, false, 4},
    {4, 6, true, true, 10},        {4, 7, true, false, 4}, {10, -10, true, true, 0},
};

TEST(BytesReadFile, ASeekOutsideTheBytesFailsAndLeavesThePosition) {
    for (const Seek &seek : kSeeks) {
        SCOPED_TRACE(std::to_string(seek.from) + (seek.relative ? " + " : " to ") +
                     std::to_string(seek.offset));
        irr::io::IReadFile *file = qorv::BytesReadFile::Owning("0123456789", "ten");
        ASSERT_TRUE(file->seek(seek.from));
        EXPECT_EQ(file->seek(seek.offset, seek.relative), seek.moves);
        EXPECT_EQ(file->getPos(), seek.to);
        file->drop();
    }
}

TEST(BytesReadFile, AReadAfterARefusedSeekBeforeTheStartReadsTheBytesOnly) {
    const std::string bytes = "0123456789";
    irr::io::IReadFile *file = qorv::BytesReadFile::Borrowing(bytes.data(), bytes.size(), "x.tga");
    char footer[26];
    std::memset(footer, '#', sizeof footer);
    EXPECT_FALSE(file->seek(file->getSize() - static_cast<long>(sizeof footer)));
    EXPECT_EQ(file->read(footer, sizeof footer), 10);
    EXPECT_EQ(std::string(footer, 10), bytes);
    EXPECT_EQ(footer[10], '#');
    EXPECT_EQ(file->read(footer, sizeof footer), 0);
    EXPECT_EQ(file->getSize(), 10);
    EXPECT_EQ(file->getFileName(), irr::io::path("x.tga"));
    file->drop();
}

// Irrlicht's picture loaders look at a picture of a few bytes through the file, by its
// extension and, for a name of none, each by its own look at the bytes (TGA at the last 26):
// none finds a picture, and none reads outside the bytes (the address checker's build tells).
// The WAL loader is left out: it decodes any file of its extension unchecked, and none of the
// engine's drivers uses Irrlicht's loaders.
TEST(BytesReadFile, PictureLoadersFindNothingInAFewBytes) {
    irr::SIrrlichtCreationParameters parameters;
    parameters.DriverType = irr::video::EDT_NULL;
    parameters.LoggingLevel = irr::ELL_NONE;
    irr::IrrlichtDevice *device = irr::createDeviceEx(parameters);
    ASSERT_NE(device, nullptr);
    irr::video::IVideoDriver *driver = device->getVideoDriver();
    for (const char *name : {"a.tga", "a.bmp", "a.png", "a.jpg", "a.pcx", "a.ppm", "a.psd", "a"}) {
        SCOPED_TRACE(name);
        irr::io::IReadFile *file = qorv::BytesReadFile::Owning("0123456789", name);
        EXPECT_EQ(driver->createImageFromFile(file), nullptr);
        file->drop();
    }
    device->drop();
}

} // namespace
