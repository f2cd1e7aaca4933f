#pragma once
// ExternalOpener: hands a file or a URL to the desktop's opener (xdg-open), started with an
// argument list and never through a shell. Children still running are reaped later.
#include <string>
#include <vector>

#include <sys/types.h>

namespace qorvpl {

class ExternalOpener {
public:
    explicit ExternalOpener(std::string program = "xdg-open") : m_program(std::move(program)) {}

    //! Starts the opener with `target` and waits up to `waitMs` for it. False when it could
    //! not start or ended with a status other than 0 within the wait; true when it ended with
    //! 0 or still runs (it is reaped later).
    bool OpenAndWait(const std::wstring &target, int waitMs);
    //! Starts the opener with `target` without waiting; false when it could not start.
    bool Open(const std::wstring &target);
    //! Collects openers that have ended since (no waiting).
    void Reap();

private:
    //! The child's pid, or -1 when it could not start.
    pid_t Spawn(const std::wstring &target);

    std::string m_program;
    std::vector<pid_t> m_running;
};

} // namespace qorvpl
