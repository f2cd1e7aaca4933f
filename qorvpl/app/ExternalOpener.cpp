/*
 * Starts the opener program as a child process with the target, in UTF-8, as its only argument.
 * Open notes the child's pid and returns at once; Reap has to be called later, because an ended
 * child stays a zombie until it is waited for.
 */
#include "qorvpl/app/ExternalOpener.h"

#include <algorithm>

#include <spawn.h>
#include <sys/wait.h>

#include "platform/CodePage.h"

extern char **environ;

namespace qorvpl {

pid_t ExternalOpener::Spawn(const std::wstring &target) {
    std::string bytes;
    qorv::platform::CodePage::FromWide(qorv::platform::CodePage::kUtf8, target.data(),
                                       target.size(), bytes);
    std::vector<char> program(m_program.begin(), m_program.end());
    program.push_back('\0');
    std::vector<char> argument(bytes.begin(), bytes.end());
    argument.push_back('\0');
    char *argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, m_program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return -1;
    return pid;
}

bool ExternalOpener::Open(const std::wstring &target) {
    const pid_t pid = Spawn(target);
    if (pid < 0)
        return false;
    m_running.push_back(pid);
    return true;
}

void ExternalOpener::Reap() {
    // waitpid gives 0 while the child runs, which keeps its pid in the list; the pid of an ended
    // child, or -1 on an error, removes it.
    m_running.erase(std::remove_if(m_running.begin(), m_running.end(),
                                   [](pid_t pid) {
                                       int status = 0;
                                       return waitpid(pid, &status, WNOHANG) != 0;
                                   }),
                    m_running.end());
}

} // namespace qorvpl
