/*
 * Sends and receives full byte counts over a socket by repeating sendmsg and recv until the count
 * is met. A call that answers EAGAIN goes to a poll shared by both directions; the deadline is
 * looked at there alone, so it takes effect on a non-blocking descriptor. timedOut is set but not
 * cleared here, so the caller clears it before a call.
 */
#include "platform/StreamIo.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace qorv {
namespace platform {

namespace {

// Waits until `fd` is ready for `events`; false at the deadline or on an error.
bool WaitFor(int fd, short events, const StreamDeadline *deadline, bool &timedOut) {
    for (;;) {
        int ms = -1;
        if (deadline != nullptr) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= *deadline) {
                timedOut = true;
                return false;
            }
            // Rounded up: a wait cut to whole milliseconds would end before the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - now);
            // 0.3 ms left gives a wait of 1 ms; 90 s left gives 60000, and the loop comes round
            // for the other 30 s. The cap also keeps the count within an int.
            ms = left.count() > 60000 ? 60000 : static_cast<int>(left.count());
        }
        pollfd wait = {fd, events, 0};
        const int r = ::poll(&wait, 1, ms);
        // A hang-up or a socket error counts as ready too; the sendmsg or recv that follows
        // reports it.
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
    }
}

} // namespace

bool SendAll(int fd, iovec *pieces, int count, const StreamDeadline *deadline, bool &timedOut) {
    while (count > 0 && pieces->iov_len == 0) {
        ++pieces;
        --count;
    }
    while (count > 0) {
        msghdr message{};
        message.msg_iov = pieces;
        message.msg_iovlen = static_cast<decltype(message.msg_iovlen)>(count);
        const ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) &&
                WaitFor(fd, POLLOUT, deadline, timedOut))
                continue;
            return false;
        }
        std::size_t sent = static_cast<std::size_t>(n);
        // With pieces of 10 and 20 bytes and 15 sent, the first is used up, 5 are left over, and
        // the second goes on at its byte 5 with 15 to send.
        while (count > 0 && sent >= pieces->iov_len) {
            sent -= pieces->iov_len;
            pieces->iov_len = 0; // gone: a call again with the same pieces sends what is left
            ++pieces;
            --count;
        }
        if (count > 0) {
            pieces->iov_base = static_cast<char *>(pieces->iov_base) + sent;
            pieces->iov_len -= sent;
        }
    }
    return true;
}

bool ReceiveAll(int fd, void *data, std::size_t size, const StreamDeadline *deadline,
                bool &timedOut) {
    // ReceiveSome gives 0 for a failure, so an empty message has to be answered here.
    return size == 0 || ReceiveSome(fd, data, size, size, deadline, timedOut, false) == size;
}

std::size_t ReceiveSome(int fd, void *data, std::size_t least, std::size_t most,
                        const StreamDeadline *deadline, bool &timedOut, bool waitFirst) {
    char *at = static_cast<char *>(data);
    std::size_t got = 0;
    if (least == 0 || most < least || (waitFirst && !WaitFor(fd, POLLIN, deadline, timedOut)))
        return 0;
    while (got < least) {
        const ssize_t n = ::recv(fd, at + got, most - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        // Bytes already read are not reported when the stream ends early, so a receive cannot be
        // resumed as SendAll can.
        if (n == 0)
            return 0;
        if (errno == EINTR)
            continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd, POLLIN, deadline, timedOut))
            continue;
        return 0;
    }
    return got;
}

} // namespace platform
} // namespace qorv
