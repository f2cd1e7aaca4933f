#pragma once
// Whole messages over a stream socket: every byte written or read, waiting while the socket is
// not ready, up to an optional deadline. The engine's side of a helper process and the helper
// programs themselves both talk through these.
#include <sys/uio.h>

#include <chrono>
#include <cstddef>

namespace qorv {
namespace platform {

using StreamDeadline = std::chrono::steady_clock::time_point;

//! Writes the `count` pieces to the socket `fd` in order, in as few calls as the socket takes
//! them (a message sent whole wakes its reader once); the pieces are used up as they go out, so
//! that after a deadline a call with the same pieces goes on where the last one stopped.
//! Never raises SIGPIPE. With a `deadline`, a socket still full at it fails with `timedOut` set;
//! without one it waits as long as it takes. False when the other end is gone.
bool SendAll(int fd, iovec *pieces, int count, const StreamDeadline *deadline, bool &timedOut);

//! Reads exactly `size` bytes from the socket `fd`; false at the other end's close, an error or
//! the deadline (`timedOut` set), as SendAll.
bool ReceiveAll(int fd, void *data, std::size_t size, const StreamDeadline *deadline,
                bool &timedOut);

//! Reads at least `least` (more than 0) and at most `most` bytes from the socket `fd` into
//! `data`, as many as have come, and gives how many; 0 at the other end's close, an error or the
//! deadline (`timedOut` set), as ReceiveAll. With `waitFirst` it waits for the socket before the
//! first read: where an answer cannot have come yet, that saves a read that finds nothing.
std::size_t ReceiveSome(int fd, void *data, std::size_t least, std::size_t most,
                        const StreamDeadline *deadline, bool &timedOut, bool waitFirst);

} // namespace platform
} // namespace qorv
