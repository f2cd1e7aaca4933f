// The capture's JPEG writer: a picture written whole, and every allocation of a write failing in
// turn (the library's own and each growth of the block the bytes are kept in): the write fails
// with a reason and the descriptor is closed, never a crash.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FailingMalloc.h"
#include "platform/JpegFileWriter.h"
#include "tests/support/TempDir.h"

namespace {

using platformtest::FailingMalloc;

const int kSide = 256;

// Noise barely compresses: at quality 100 its JPEG is well past the writer's first block of
// 16 KiB (the raw picture is 192 KiB), so it takes several growths.
std::vector<std::uint8_t> Noise() {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kSide) * kSide * 3);
    std::uint32_t state = 12345;
    for (std::uint8_t &byte : rgb) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 16);
    }
    return rgb;
}

int OpenNew(const std::string &path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

bool IsClosed(int fd) {
    return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF;
}

TEST(JpegFileWriter, WritesAWholeJpegPastSeveralGrowths) {
    qorvtest::TempDir dir;
    const std::vector<std::uint8_t> rgb = Noise();
    const int fd = OpenNew(dir.file("a.jpg"));
    ASSERT_GE(fd, 0);
    std::string error = "old";
    ASSERT_TRUE(qorv::platform::WriteJpegAndClose(fd, rgb.data(), kSide, kSide, 100, error))
        << error;
    EXPECT_EQ(error, "");
    EXPECT_TRUE(IsClosed(fd));
    const std::string bytes = qorvtest::TempDir::read(dir.file("a.jpg"));
    // Past 64 KiB: the first block and at least two growths were filled.
    ASSERT_GT(bytes.size(), 65536u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF); // start of image
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xD8);
    EXPECT_EQ(static_cast<unsigned char>(bytes[bytes.size() - 2]), 0xFF); // end of image
    EXPECT_EQ(static_cast<unsigned char>(bytes[bytes.size() - 1]), 0xD9);
}

TEST(JpegFileWriter, EachFailedAllocationIsAWholeFileOrAToldFailure) {
    qorvtest::TempDir dir;
    const std::vector<std::uint8_t> rgb = Noise();
    std::string error;
    // How many allocations a whole write makes, and how long the file is.
    int fd = OpenNew(dir.file("count.jpg"));
    ASSERT_GE(fd, 0);
    FailingMalloc::Arm(0);
    const bool counted = qorv::platform::WriteJpegAndClose(fd, rgb.data(), kSide, kSide, 100, error);
    const long made = FailingMalloc::Disarm();
    ASSERT_TRUE(counted) << error;
    const std::size_t whole = qorvtest::TempDir::read(dir.file("count.jpg")).size();
    // The bytes are kept in a block of 16 KiB that doubles when full: the growths this file
    // takes are the last allocations of the write, and each of them failing fails the write.
    long growths = 0;
    for (std::size_t block = 16384; block < whole; block *= 2) {
        ++growths;
    }
    ASSERT_GE(growths, 3);
    ASSERT_GT(made, growths);
    // The first, the second, every later one and the last. The library tries again smaller
    // when some of its own blocks are refused: then the write is whole, else it is told.
    for (long nth = 1; nth <= made; ++nth) {
        SCOPED_TRACE("allocation " + std::to_string(nth) + " of " + std::to_string(made));
        const std::string path = dir.file("f" + std::to_string(nth) + ".jpg");
        fd = OpenNew(path);
        ASSERT_GE(fd, 0);
        error = "old";
        FailingMalloc::Arm(nth);
        const bool written =
            qorv::platform::WriteJpegAndClose(fd, rgb.data(), kSide, kSide, 100, error);
        FailingMalloc::Disarm();
        ASSERT_TRUE(FailingMalloc::Failed());
        EXPECT_TRUE(IsClosed(fd));
        if (nth > made - growths) {
            EXPECT_FALSE(written) << "a failed growth of the block";
        }
        if (written) {
            EXPECT_EQ(error, "");
            EXPECT_EQ(qorvtest::TempDir::read(path).size(), whole);
        } else {
            EXPECT_NE(error, "");
            EXPECT_NE(error, "old");
        }
    }
}

TEST(JpegFileWriter, AFileSizeLimitIsAFailedWriteNotTheEndOfTheProcess) {
    qorvtest::TempDir dir;
    const std::vector<std::uint8_t> rgb = Noise();
    // Run in a child: the limit and the ignored signal stay there.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {16384, 16384};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const int fd = OpenNew(dir.file("big.jpg"));
        std::string error;
        const bool written =
            fd >= 0 && qorv::platform::WriteJpegAndClose(fd, rgb.data(), kSide, kSide, 100, error);
        // 3: written; 4: refused, told as the system's "File too large"; 5: anything else.
        ::_exit(written ? 3 : (error.find("File too large") != std::string::npos ? 4 : 5));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 4);
}

} // namespace
