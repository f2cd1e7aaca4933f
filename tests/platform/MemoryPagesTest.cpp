// The write preparation maps every whole page of a block and leaves what it holds alone.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/MemoryPages.h"

namespace {

using qorv::platform::MemoryPages;

std::size_t ResidentPages(void *block, std::size_t bytes, std::size_t page) {
    std::vector<unsigned char> resident((bytes + page - 1) / page);
    if (mincore(block, bytes, resident.data()) != 0) {
        return 0;
    }
    std::size_t count = 0;
    for (unsigned char r : resident) {
        count += r & 1;
    }
    return count;
}

//! Fresh anonymous blocks (none of their pages mapped yet), on a kernel that can map pages
//! ahead of writing; older kernels (before 5.14) skip.
class MemoryPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        void *probe = Map(page);
        const bool known = madvise(probe, page, 23 /* MADV_POPULATE_WRITE */) == 0;
        munmap(probe, page);
        if (!known) {
            GTEST_SKIP() << "this kernel cannot map pages ahead of writing";
        }
    }

    static void *Map(std::size_t bytes) {
        void *block =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return block == MAP_FAILED ? nullptr : block;
    }

    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
};

TEST_F(MemoryPagesTest, PrepareForWritingMapsTheBlockAndKeepsItsBytes) {
    const std::size_t bytes = 64 * page;
    void *block = Map(bytes);
    ASSERT_NE(block, nullptr);
    auto *bytesOf = static_cast<unsigned char *>(block);
    // Two pages written before: their bytes must stay.
    std::memset(bytesOf + 3 * page, 0x5A, page);
    std::memset(bytesOf + 40 * page + 7, 0xA5, 100);
    ASSERT_EQ(ResidentPages(block, bytes, page), 2u);

    // A start inside a page: that page is left as it is, the rest are mapped.
    MemoryPages::PrepareForWriting(bytesOf + 16 * page + 1, 40 * page);
    EXPECT_EQ(ResidentPages(bytesOf + 17 * page, 39 * page, page), 39u);
    EXPECT_EQ(ResidentPages(bytesOf + 56 * page, 8 * page, page), 0u);
    for (std::size_t i = 0; i < page; ++i) {
        ASSERT_EQ(bytesOf[3 * page + i], 0x5A);
    }
    for (std::size_t i = 0; i < 100; ++i) {
        ASSERT_EQ(bytesOf[40 * page + 7 + i], 0xA5);
    }
    EXPECT_EQ(bytesOf[20 * page], 0);
    munmap(block, bytes);
}

TEST_F(MemoryPagesTest, PagesAheadMapsAStepBeyondTheWritingAndNoFurtherThanTheRoom) {
    const std::size_t room = 64 * page;
    void *block = Map(room);
    ASSERT_NE(block, nullptr);
    qorv::platform::PagesAhead ahead(8 * page);
    // Nothing written yet, a page about to be: that page and a step of eight more.
    ahead.Before(block, 0, page, room);
    EXPECT_EQ(ResidentPages(block, room, page), 9u);
    // Within what is mapped: nothing more.
    ahead.Before(block, page, 9 * page, room);
    EXPECT_EQ(ResidentPages(block, room, page), 9u);
    // Past it: up to a step beyond, but never past the room.
    ahead.Before(block, 9 * page, 10 * page, room);
    EXPECT_EQ(ResidentPages(block, room, page), 18u);
    ahead.Before(block, 18 * page, 60 * page, room);
    EXPECT_EQ(ResidentPages(block, room, page), 64u);

    // A buffer that moved (grown elsewhere, made before the old one goes): mapping goes on
    // from what it holds written.
    void *moved = Map(room);
    ASSERT_NE(moved, nullptr);
    munmap(block, room);
    std::memset(moved, 1, 4 * page);
    ahead.Before(moved, 4 * page, 5 * page, room);
    EXPECT_EQ(ResidentPages(moved, room, page), 13u);
    // More than the room holds is left to the buffer's own growth.
    ahead.Before(moved, 4 * page, room + page, room);
    EXPECT_EQ(ResidentPages(moved, room, page), 13u);
    munmap(moved, room);
}

} // namespace
