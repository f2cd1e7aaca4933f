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
