#pragma once
// A helper program the engine talks to over one stream socket (descriptor 3 in the helper; its
// standard input and output go to /dev/null, its standard error to a file of its own that the
// engine can read, so that what a helper said before it died is not lost). Every wait has a
// deadline, writing to a helper that is gone fails instead of raising SIGPIPE, and how the helper
// ended can be asked once it has.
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
        long peakKiB = 0; //!< its peak resident memory, when known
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

    //! The processor time (user and system) the running helper has used so far; -1 when it is
    //! not running or the system does not say.
    double ProcessorSeconds() const;

    //! What the helper wrote to its standard error since the last call (the first `most` bytes
    //! of it); still there after Stop, until DropErrors or the next Start.
    std::string TakeErrors(std::size_t most);
    //! Closes the standard error file of a stopped helper whose words are taken or not wanted:
    //! a helper that is not running then holds no descriptor.
    void DropErrors();

private:
    pid_t m_pid = -1;
    int m_socket = -1;
    int m_errors = -1;
    off_t m_errorsTaken = 0;
};

} // namespace platform
} // namespace qorv
