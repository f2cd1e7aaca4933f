/*
 * Runs one child program at a time and talks to it over a socket pair. Start puts one end on the
 * child's descriptor 3 and keeps the other in m_socket, where Write, Read and ReadSome use it
 * under a deadline and fail once it is closed. A child that ends by itself still counts as running
 * until Stop collects its status. Its standard error goes to a file that outlasts Stop, so
 * TakeErrors can read the last words until DropErrors, the next Start or the destructor closes it.
 */
#include "platform/HelperProcess.h"

#include "platform/Folders.h"

#include "platform/StreamIo.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char **environ;

namespace qorv {
namespace platform {

HelperProcess::~HelperProcess() {
    if (Running())
        Stop();
    // Stop leaves this file open for TakeErrors, so it needs its own close.
    if (m_errors >= 0)
        ::close(m_errors);
}

namespace {

// A file without a name in the temporary folder, for a helper's standard error; -1 when none
// can be made (the helper then writes to /dev/null).
int NamelessFile() {
    // Where no other user can rename or swap what we make (else /tmp).
    const std::string folder = SharedTemporaryBase();
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // Not every file system supports O_TMPFILE, so the second way makes a named file and removes
    // the name at once. The open descriptor keeps the contents alive until its last copy is
    // closed.
    std::string pattern = folder + "/qorv-helper-XXXXXX";
    fd = ::mkostemp(&pattern[0], O_CLOEXEC);
    if (fd >= 0)
        ::unlink(pattern.c_str());
    return fd;
}

} // namespace

bool HelperProcess::Start(const std::string &program, const std::vector<std::string> &arguments,
                          const std::vector<std::string> &environment) {
    if (Running())
        Stop();
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    int childEnd = ends[1];
    // A low number would collide with the child's own set-up: if descriptor 1 was free in the
    // caller, the socket could land there and the /dev/null opened on 1 would replace it before it
    // is copied to 3. The duplicate gets 10 or higher.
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
    if (m_errors >= 0)
        ::close(m_errors);
    m_errors = NamelessFile();
    m_errorsTaken = 0;
    if (m_errors >= 0)
        posix_spawn_file_actions_adddup2(&actions, m_errors, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The actions run in the order they were added, so the socket is in place on 3 before
    // everything from 4 up is closed, including descriptors the caller opened without
    // close-on-exec.
    posix_spawn_file_actions_adddup2(&actions, childEnd, 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    // Ignored signals and the blocked mask survive an exec; without this reset a helper would
    // inherit the caller's choices.
    for (int signal : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD, SIGXCPU, SIGSEGV})
        sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> words;
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    // These pointers lead into the strings of words, which must not change or go away before the
    // spawn. The same holds for envp and variables.
    std::vector<char *> argv;
    for (std::string &word : words)
        argv.push_back(&word[0]);
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char **at = environ; at != nullptr && *at != nullptr; ++at) {
        const char *equals = std::strchr(*at, '=');
        const std::size_t nameSize = equals != nullptr ? static_cast<std::size_t>(equals - *at) : 0;
        bool replaced = false;
        // The name must match up to its '='. With "LANG=C" given, an inherited "LANG=de" (nameSize
        // 4) is dropped, while "LANGUAGE=de" (nameSize 8) stays. An inherited entry without '=' is
        // always kept.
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
    // The child has its own copies by now. This process must also give up childEnd, or a helper's
    // death would not show as the end of the stream.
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

// The status can be collected only once: a second call, or one without a child, returns an End
// whose known is false.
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
    rusage usage{};
    pid_t got = ::wait4(m_pid, &status, WNOHANG, &usage);
    if (got == 0) {
        ::kill(m_pid, SIGKILL);
        do {
            got = ::wait4(m_pid, &status, 0, &usage);
        } while (got < 0 && errno == EINTR);
    }
    // When wait4 fails, known stays false. The pid is forgotten either way, since the system may
    // give a collected number to another process.
    if (got == m_pid) {
        end.known = true;
        end.peakKiB = usage.ru_maxrss;
        end.signaled = WIFSIGNALED(status);
        end.signal = end.signaled ? WTERMSIG(status) : 0;
        end.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    }
    m_pid = -1;
    return end;
}

double HelperProcess::ProcessorSeconds() const {
    if (m_pid <= 0)
        return -1.0;
    const std::string path = "/proc/" + std::to_string(m_pid) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1.0;
    char text[1024];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return -1.0;
    text[n] = 0;
    // The name in parentheses may hold anything; the fields after the last ')' are the state
    // (third field), then ..., user time (14th) and system time (15th) in clock ticks.
    const char *at = std::strrchr(text, ')');
    if (at == nullptr)
        return -1.0;
    unsigned long long user = 0, system = 0;
    // One state and ten numbers (fields 3 to 13) are skipped. Skipped fields do not count in the
    // result, so 2 means both times were read.
    if (std::sscanf(at + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user,
                    &system) != 2)
        return -1.0;
    const long ticks = ::sysconf(_SC_CLK_TCK);
    // With 100 ticks a second, 150 user and 50 system ticks give 2.0 seconds.
    return ticks > 0 ? static_cast<double>(user + system) / static_cast<double>(ticks) : -1.0;
}

std::string HelperProcess::TakeErrors(std::size_t most) {
    std::string text;
    if (m_errors < 0)
        return text;
    struct stat about {};
    if (::fstat(m_errors, &about) != 0 || about.st_size <= m_errorsTaken)
        return text;
    text.resize(
        std::min<std::size_t>(most, static_cast<std::size_t>(about.st_size - m_errorsTaken)));
    // The helper's descriptor shares its file offset with this one; pread leaves that offset
    // alone, so the helper's next write still lands at the end.
    const ssize_t n = ::pread(m_errors, &text[0], text.size(), m_errorsTaken);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    // What did not fit is passed over: with 5000 new bytes and most at 1000, the first 1000 are
    // returned and the next call starts after all 5000.
    m_errorsTaken = about.st_size;
    return text;
}

void HelperProcess::DropErrors() {
    if (Running() || m_errors < 0)
        return;
    ::close(m_errors);
    m_errors = -1;
    m_errorsTaken = 0;
}

} // namespace platform
} // namespace qorv
