// Whole messages over a socket pair: a message of many pieces through a socket too small to take
// it at once arrives whole and in order, and a full socket or a silent peer ends a wait at its
// deadline, not before.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ThreadStates.h"
#include "ThreadWait.h"
#include "platform/StreamIo.h"

using qorv::platform::ReceiveAll;
using qorv::platform::ReceiveSome;
using qorv::platform::SendAll;
using qorv::platform::StreamDeadline;

namespace {

struct Pair {
    int ends[2] = {-1, -1};
    Pair() {
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        const int small = 4096;
        ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        ::setsockopt(ends[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    }
    ~Pair() {
        for (int end : ends)
            if (end >= 0)
                ::close(end);
    }
};

TEST(StreamIoTest, ManyPiecesThroughASmallSocketArriveWholeAndInOrder) {
    Pair pair;
    // Pieces of every size, empty ones among them, far more than the socket holds.
    std::vector<std::string> parts;
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        parts.push_back(std::string(static_cast<std::size_t>(i * i * 37 % 9000), 'a' + i % 26));
        expected += parts.back();
    }
    std::vector<iovec> pieces;
    for (std::string &part : parts)
        pieces.push_back({&part[0], part.size()});
    std::string received(expected.size(), '\0');
    bool readerOk = false;
    std::thread reader([&] {
        bool timedOut = false;
        // Small reads with pauses, so the writer meets a full socket again and again.
        std::size_t at = 0;
        while (at < received.size()) {
            const std::size_t n = std::min<std::size_t>(1000, received.size() - at);
            if (!ReceiveAll(pair.ends[1], &received[at], n, nullptr, timedOut))
                return;
            at += n;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        readerOk = true;
    });
    bool timedOut = false;
    const StreamDeadline deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    EXPECT_TRUE(
        SendAll(pair.ends[0], pieces.data(), static_cast<int>(pieces.size()), &deadline, timedOut));
    reader.join();
    EXPECT_FALSE(timedOut);
    ASSERT_TRUE(readerOk);
    EXPECT_TRUE(received == expected);
}

TEST(StreamIoTest, AFullSocketAndASilentPeerEndAtTheDeadline) {
    Pair pair;
    std::string big(1 << 20, 'x');
    iovec piece{&big[0], big.size()};
    bool timedOut = false;
    const auto start = std::chrono::steady_clock::now();
    const StreamDeadline soon = start + std::chrono::milliseconds(300);
    EXPECT_FALSE(SendAll(pair.ends[0], &piece, 1, &soon, timedOut));
    EXPECT_TRUE(timedOut);
    EXPECT_GE(std::chrono::steady_clock::now(), soon);

    char byte = 0;
    timedOut = false;
    EXPECT_FALSE(ReceiveAll(pair.ends[0], &byte, 1, &soon, timedOut)); // nothing comes back
    EXPECT_TRUE(timedOut);
}

// A send cut by its deadline, called again with the same pieces, goes on where it stopped: a
// waiter that looks at a flag between short waits sends its message whole, once.
TEST(StreamIoTest, ASendCutAtItsDeadlineGoesOnWhereItStopped) {
    Pair pair;
    std::string first(100, 'a'), second(20000, 'b'), third(5000, 'c');
    const std::string expected = first + second + third;
    iovec pieces[] = {
        {&first[0], first.size()}, {&second[0], second.size()}, {&third[0], third.size()}};
    bool timedOut = false;
    const StreamDeadline soon = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    ASSERT_FALSE(SendAll(pair.ends[0], pieces, 3, &soon, timedOut)); // nobody reads yet
    ASSERT_TRUE(timedOut);
    EXPECT_EQ(pieces[0].iov_len, 0u); // the first piece went out whole
    std::string received(expected.size(), '\0');
    bool readerOk = false;
    std::thread reader([&] {
        bool failed = false;
        readerOk = ReceiveAll(pair.ends[1], &received[0], received.size(), nullptr, failed);
    });
    timedOut = false;
    const StreamDeadline later = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    EXPECT_TRUE(SendAll(pair.ends[0], pieces, 3, &later, timedOut));
    reader.join();
    ASSERT_TRUE(readerOk);
    EXPECT_TRUE(received == expected);
}

TEST(StreamIoTest, AClosedPeerFailsWithoutADeadline) {
    Pair pair;
    ::close(pair.ends[1]);
    pair.ends[1] = -1;
    char byte = 'x';
    iovec piece{&byte, 1};
    bool timedOut = false;
    EXPECT_FALSE(SendAll(pair.ends[0], &piece, 1, nullptr, timedOut)); // no SIGPIPE either
    EXPECT_FALSE(ReceiveAll(pair.ends[0], &byte, 1, nullptr, timedOut));
    EXPECT_FALSE(timedOut);
}

TEST(StreamIoTest, ReceiveSomeTakesWhatHasComeAndWaitsOnlyForItsLeast) {
    Pair pair;
    bool timedOut = false;
    const StreamDeadline deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    ASSERT_EQ(::write(pair.ends[1], "abc", 3), 3);
    ASSERT_EQ(::write(pair.ends[1], "defg", 4), 4);
    char data[16] = {};
    // Both writes in one read, though one byte was asked for; never past `most`.
    EXPECT_EQ(ReceiveSome(pair.ends[0], data, 1, 5, &deadline, timedOut, true), 5u);
    EXPECT_EQ(std::string(data, 5), "abcde");
    // Waits for a later write to make up its least: written once the reader sleeps in its wait.
    const std::string reader = std::to_string(::gettid());
    std::thread writer([&pair, &reader] {
        EXPECT_TRUE(qorvtest::WaitUntil([&] { return qorvtest::ThreadState(reader) == 'S'; },
                                        std::chrono::seconds(20)));
        EXPECT_EQ(::write(pair.ends[1], "hi", 2), 2);
    });
    EXPECT_EQ(ReceiveSome(pair.ends[0], data, 4, sizeof data, &deadline, timedOut, false), 4u);
    writer.join();
    EXPECT_EQ(std::string(data, 4), "fghi");
    EXPECT_FALSE(timedOut);
    // Waiting first on a silent peer ends at the deadline, on a closed one at once.
    const StreamDeadline soon = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    EXPECT_EQ(ReceiveSome(pair.ends[0], data, 1, sizeof data, &soon, timedOut, true), 0u);
    EXPECT_TRUE(timedOut);
    EXPECT_GE(std::chrono::steady_clock::now(), soon);
    ::close(pair.ends[1]);
    pair.ends[1] = -1;
    timedOut = false;
    EXPECT_EQ(ReceiveSome(pair.ends[0], data, 1, sizeof data, &deadline, timedOut, true), 0u);
    EXPECT_FALSE(timedOut);
}

} // namespace
