// qorv::ArchiveStream: every read after any seek gives the file's own bytes, whether the seek
// lands inside the bytes held, past them, or at the end, and however long the read.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "TempDir.h"
#include "foundation/archive/ArchiveStream.h"

namespace {

// 100,000 bytes that differ from their neighbours, so a read from a wrong place shows.
std::string Pattern() {
    std::string bytes(100000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7919 + i / 251) & 0xFF);
    return bytes;
}

TEST(ArchiveStream, ReadsAfterSeeksGiveTheFileBytes) {
    qorvtest::TempDir dir;
    const std::string bytes = Pattern();
    const std::string path = dir.write("a.bin", bytes);
    qorv::ArchiveStream in(path.c_str());
    ASSERT_TRUE(in.is_open());
    in.seekg(0, std::ios::end);
    EXPECT_EQ(static_cast<long long>(in.tellg()), 100000);
    struct Case {
        long long at;
        std::size_t count;
    };
    // Inside the first block, back again, across a block's end, a read longer than a block,
    // then a seek into what that long read left, the last bytes, and a read running off the end.
    const Case cases[] = {{0, 4},      {10, 100},   {4, 4},      {32760, 20}, {1000, 70000},
                          {70990, 30}, {70000, 10}, {99990, 10}, {99995, 50}, {5, 5}};
    for (const Case &c : cases) {
        in.clear();
        in.seekg(c.at, std::ios::beg);
        std::string got(c.count, '\0');
        in.read(&got[0], static_cast<std::streamsize>(c.count));
        const std::string want = bytes.substr(static_cast<std::size_t>(c.at), c.count);
        got.resize(static_cast<std::size_t>(in.gcount()));
        EXPECT_EQ(got, want) << "at " << c.at << " count " << c.count;
        EXPECT_EQ(in.eof(), want.size() < c.count) << "at " << c.at;
        if (!in.eof()) {
            EXPECT_EQ(static_cast<long long>(in.tellg()), c.at + static_cast<long long>(c.count));
        }
    }
    // Relative seeks count from where the last read ended.
    in.clear();
    in.seekg(50, std::ios::beg);
    in.seekg(25, std::ios::cur);
    EXPECT_EQ(in.get(), static_cast<unsigned char>(bytes[75]));
    in.seekg(-10, std::ios::end);
    EXPECT_EQ(in.get(), static_cast<unsigned char>(bytes[99990]));
}

// Bytes this process has read through system calls so far (the kernel's count).
long long BytesReadSoFar() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

// A walk over an archive's headers looks at the end of the file for its size between two
// headers: the block held must survive that look, or each header reads a whole block again.
TEST(ArchiveStream, ALookAtTheEndKeepsTheBlockHeld) {
    qorvtest::TempDir dir;
    const std::string bytes = Pattern();
    const std::string path = dir.write("a.bin", bytes);
    qorv::ArchiveStream in(path.c_str());
    ASSERT_TRUE(in.is_open());
    const long long before = BytesReadSoFar();
    ASSERT_GE(before, 0);
    for (long long at = 0; at < 30000; at += 30) {
        in.seekg(at, std::ios::beg);
        char got[4] = {0, 0, 0, 0};
        ASSERT_TRUE(in.read(got, 4));
        ASSERT_EQ(std::string(got, 4), bytes.substr(static_cast<std::size_t>(at), 4)) << at;
        in.seekg(0, std::ios::end);
        ASSERT_EQ(static_cast<long long>(in.tellg()), 100000);
    }
    // One block of 32 KiB holds the first 30,000 bytes: a thousand walks read it once.
    EXPECT_LT(BytesReadSoFar() - before, 2 * 32 * 1024);
}

TEST(ArchiveStream, AMissingFileDoesNotOpen) {
    qorvtest::TempDir dir;
    qorv::ArchiveStream in(dir.file("none.zip").c_str());
    EXPECT_FALSE(in.is_open());
    EXPECT_FALSE(in);
    char c = 0;
    EXPECT_FALSE(in.read(&c, 1));
}

} // namespace
