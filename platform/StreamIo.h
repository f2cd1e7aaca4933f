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
//! them (a message sent whole wakes its reader once); the pieces are used up as they go out.
//! Never raises SIGPIPE. With a `deadline`, a socket still full at it fails with `timedOut` set;
//! without one it waits as long as it takes. False when the other end is gone.
bool SendAll(int fd, iovec *pieces, int count, const StreamDeadline *deadline, bool &timedOut);

//! Reads exactly `size` bytes from the socket `fd`; false at the other end's close, an error or
//! the deadline (`timedOut` set), as SendAll.
bool ReceiveAll(int fd, void *data, std::size_t size, const StreamDeadline *deadline,
                bool &timedOut);

} // namespace platform
} // namespace qorv
