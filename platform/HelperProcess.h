#pragma once
// A helper program the engine talks to over one stream socket (descriptor 3 in the helper; its
// standard streams go to /dev/null). Every wait has a deadline, writing to a helper that is gone
// fails instead of raising SIGPIPE, and how the helper ended can be asked once it has.
#include <chrono>
#include <string>
#include <sys/types.h>
#include <sys/uio.h>
#include <vector>

namespace qorv {
namespace platform {

class HelperProcess {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    //! How the helper ended.
    struct End {
        bool known = false; //!< false: still running, or its status could not be had
        bool signaled = false;
        int signal = 0;
        int exitCode = 0;
    };

    HelperProcess() = default;
    //! Kills a helper that still runs.
    ~HelperProcess();
    HelperProcess(const HelperProcess &) = delete;
    HelperProcess &operator=(const HelperProcess &) = delete;

    //! Starts `program` with `arguments` (after the program's name) and the caller's environment
    //! with `environment` ("NAME=value") put over it. False when it cannot be started.
    bool Start(const std::string &program, const std::vector<std::string> &arguments,
               const std::vector<std::string> &environment);
    bool Running() const { return m_pid > 0; }

    //! Writes all of `data`; false when the helper is gone or the deadline passed (`timedOut`).
    bool Write(const void *data, std::size_t size, Deadline deadline, bool &timedOut);
    //! The same for a message in `count` pieces, sent together (they are used up on the way).
    bool Write(iovec *pieces, int count, Deadline deadline, bool &timedOut);
    //! Reads exactly `size` bytes; false at the helper's end or the deadline (`timedOut`).
    bool Read(void *data, std::size_t size, Deadline deadline, bool &timedOut);

    //! Reads at least `least` and at most `most` bytes, as many as have come (ReceiveSome);
    //! 0 at the helper's end or the deadline (`timedOut`).
    std::size_t ReadSome(void *data, std::size_t least, std::size_t most, Deadline deadline,
                         bool &timedOut, bool waitFirst);

    //! Kills the helper (if it still runs), waits for its end and says how it ended.
    End Stop();

private:
    pid_t m_pid = -1;
    int m_socket = -1;
};

} // namespace platform
} // namespace qorv
