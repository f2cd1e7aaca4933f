#include "platform/HelperProcess.h"

#include "platform/StreamIo.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char **environ;

namespace qorv {
namespace platform {

HelperProcess::~HelperProcess() {
    if (Running())
        Stop();
}

bool HelperProcess::Start(const std::string &program, const std::vector<std::string> &arguments,
                          const std::vector<std::string> &environment) {
    if (Running())
        Stop();
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    int childEnd = ends[1];
    if (childEnd <= 3) {
        // dup2 onto itself would keep close-on-exec.
        childEnd = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
        ::close(ends[1]);
        if (childEnd < 0) {
            ::close(ends[0]);
            return false;
        }
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, childEnd, 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGXCPU, SIGSEGV})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> words;
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char **at = environ; at != nullptr && *at != nullptr; ++at) {
        const char *equals = std::strchr(*at, '=');
        const std::size_t nameSize = equals != nullptr ? static_cast<std::size_t>(equals - *at) : 0;
        bool replaced = false;
        for (const std::string &mine : environment)
            if (nameSize != 0 && mine.size() > nameSize &&
                mine.compare(0, nameSize, *at, nameSize) == 0 && mine[nameSize] == '=')
                replaced = true;
        if (!replaced)
            variables.push_back(*at);
    }
    variables.insert(variables.end(), environment.begin(), environment.end());
    std::vector<char *> envp;
    for (std::string &variable : variables)
        envp.push_back(&variable[0]);
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(childEnd);
    if (spawned != 0) {
        ::close(ends[0]);
        return false;
    }
    ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    m_pid = pid;
    m_socket = ends[0];
    return true;
}

bool HelperProcess::Write(const void *data, std::size_t size, Deadline deadline, bool &timedOut) {
    iovec piece{const_cast<void *>(data), size};
    return Write(&piece, 1, deadline, timedOut);
}

bool HelperProcess::Write(iovec *pieces, int count, Deadline deadline, bool &timedOut) {
    return m_socket >= 0 && SendAll(m_socket, pieces, count, &deadline, timedOut);
}

bool HelperProcess::Read(void *data, std::size_t size, Deadline deadline, bool &timedOut) {
    return m_socket >= 0 && ReceiveAll(m_socket, data, size, &deadline, timedOut);
}

std::size_t HelperProcess::ReadSome(void *data, std::size_t least, std::size_t most,
                                    Deadline deadline, bool &timedOut, bool waitFirst) {
    return m_socket >= 0 ? ReceiveSome(m_socket, data, least, most, &deadline, timedOut, waitFirst)
                         : 0;
}

HelperProcess::End HelperProcess::Stop() {
    End end;
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
    if (m_pid <= 0)
        return end;
    // A helper that has ended already keeps its status; one that still runs is killed.
    int status = 0;
    pid_t got = ::waitpid(m_pid, &status, WNOHANG);
    if (got == 0) {
        ::kill(m_pid, SIGKILL);
        do {
            got = ::waitpid(m_pid, &status, 0);
        } while (got < 0 && errno == EINTR);
    }
    if (got == m_pid) {
        end.known = true;
        end.signaled = WIFSIGNALED(status);
        end.signal = end.signaled ? WTERMSIG(status) : 0;
        end.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    }
    m_pid = -1;
    return end;
}

} // namespace platform
} // namespace qorv
