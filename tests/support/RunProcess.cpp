/*
 * Runs child programs for tests in two ways. RunProcess forks, feeds the child's standard input
 * and gathers both outputs through pipes until they close or the deadline passes, then reaps the
 * child. StartProcess spawns a program into the background with its outputs going to a file, and
 * WaitForExit polls for its end. Both starters build their argument and environment lists through
 * ChildEnvironment and Pointers, and an end by a signal is reported as 128 plus its number.
 */
#include "RunProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace qorvtest {

namespace {

// Keeps the descriptor's other status flags. A blocking write of more input than the pipe has room
// for would stop the loop in RunProcess from draining the outputs and checking its deadline.
void SetNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// This process's environment with `options`' variables set and removed. Set ones replace
// rather than add: of two equal names, the first is the one a program reads.
std::vector<std::string> ChildEnvironment(const ProcessOptions &options) {
    std::vector<std::string> entries;
    for (char **e = environ; *e; ++e) {
        std::string entry(*e);
        std::string name = entry.substr(0, entry.find('='));
        bool drop = options.setEnv.count(name) > 0;
        for (const auto &u : options.unsetEnv)
            drop = drop || u == name;
        if (!drop)
            entries.push_back(entry);
    }
    // Added after the removals, so a name in both setEnv and unsetEnv ends up set.
    for (const auto &kv : options.setEnv)
        entries.push_back(kv.first + "=" + kv.second);
    // OpenMP tools (tesseract) spin their threads while they wait for each other: on a busy
    // machine one thread each is many times faster. A test may still ask for more.
    if (std::getenv("OMP_THREAD_LIMIT") == nullptr && options.setEnv.count("OMP_THREAD_LIMIT") == 0)
        entries.push_back("OMP_THREAD_LIMIT=1");
    return entries;
}

// The texts as an exec call's null-ended list; the texts must outlive it.
std::vector<char *> Pointers(std::vector<std::string> &texts) {
    std::vector<char *> pointers;
    for (std::string &text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ProcessResult RunProcess(const std::string &program, const std::vector<std::string> &args,
                         const ProcessOptions &options) {
    ProcessResult result;
    // A child that closes its input early must not kill the test with SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // In each pair [0] is read and [1] written. O_CLOEXEC drops all six ends at the exec, while
    // the dup2 copies on 0, 1 and 2 stay open. Otherwise the child would hold the write end of its
    // own input and never see it end.
    int outPipe[2], errPipe[2], inPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0 ||
        pipe2(inPipe, O_CLOEXEC) != 0)
        return result;

    // Everything the child needs is prepared before fork: after it the child only calls
    // async-signal-safe functions and _exit.
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    const std::vector<char *> argv = Pointers(argStore);
    std::vector<std::string> envStore = ChildEnvironment(options);
    const std::vector<char *> envp = Pointers(envStore);

    // execve does not search PATH, so the search happens here, with this process's PATH and not
    // one given in setEnv. For "sh" and "/usr/bin:/bin" it tries "/usr/bin/sh", then "/bin/sh". A
    // name found nowhere stays as it is.
    std::string resolved = program;
    if (program.find('/') == std::string::npos) {
        const char *path = std::getenv("PATH");
        std::string p = path ? path : "/usr/bin:/bin";
        size_t start = 0;
        while (start <= p.size()) {
            size_t end = p.find(':', start);
            if (end == std::string::npos)
                end = p.size();
            std::string candidate = p.substr(start, end - start) + "/" + program;
            if (access(candidate.c_str(), X_OK) == 0) {
                resolved = candidate;
                break;
            }
            start = end + 1;
        }
    }

    pid_t pid = fork();
    if (pid < 0)
        return result;
    if (pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        // The folder is changed before the exec, so a relative program path with a "/" is looked
        // up from the new folder. The caller sees 126 for a folder that cannot be entered and 127
        // for a failed exec.
        if (!options.folder.empty() && chdir(options.folder.c_str()) != 0)
            _exit(126);
        execve(resolved.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // The parent must give up the child's ends: while it held a write end itself, the reads below
    // would never report the end of the output.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    SetNonBlocking(outPipe[0]);
    SetNonBlocking(errPipe[0]);
    SetNonBlocking(inPipe[1]);

    size_t written = 0;
    int inFd = inPipe[1];
    // With nothing to feed, closing at once gives a child that reads its input an immediate end of
    // file.
    if (options.input.empty()) {
        close(inFd);
        inFd = -1;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeoutMs);
    bool outOpen = true, errOpen = true;
    char buf[65536];
    // Ends when both outputs are closed, not when the child exits: a grandchild that inherited one
    // keeps the loop going until the deadline.
    while (outOpen || errOpen) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        // What was read so far stays in the result. The killed child is still reaped below, which
        // makes the exit code 137 (128 + 9).
        if (left <= 0) {
            result.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        // poll skips negative descriptors and leaves their revents at 0, so closed streams keep
        // their places in the array.
        pollfd fds[3] = {{outOpen ? outPipe[0] : -1, POLLIN, 0},
                         {errOpen ? errPipe[0] : -1, POLLIN, 0},
                         {inFd, POLLOUT, 0}};
        int n = poll(fds, 3, static_cast<int>(left < 100 ? left : 100));
        // After an interrupted poll the revents are still 0 from the initialiser, so the round
        // does nothing and the deadline is checked again.
        if (n < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            // A hang-up can arrive while data is still in the pipe, so it leads to a read too;
            // only a read of 0 bytes or a real error closes the stream.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t r = read(fds[i].fd, buf, sizeof buf);
            if (r > 0)
                (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(r));
            else if (r == 0 || (errno != EAGAIN && errno != EINTR))
                (i == 0 ? outOpen : errOpen) = false;
        }
        if (inFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            // A pipe may take only part of the input, so `written` marks where the next round
            // continues. Closing after the last byte tells the child that its input is over.
            ssize_t w = write(inFd, options.input.data() + written, options.input.size() - written);
            if (w > 0)
                written += static_cast<size_t>(w);
            if (w < 0 || written == options.input.size()) {
                close(inFd);
                inFd = -1;
            }
        }
    }
    // Still open after a time-out, or when the child closed both outputs before taking all its
    // input.
    if (inFd >= 0)
        close(inFd);
    close(outPipe[0]);
    close(errPipe[0]);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exitCode = 128 + WTERMSIG(status);
    return result;
}

pid_t StartProcess(const std::string &program, const std::vector<std::string> &args,
                   const ProcessOptions &options, const std::string &output) {
    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    const std::vector<char *> argv = Pointers(argStore);
    std::vector<std::string> envStore = ChildEnvironment(options);
    const std::vector<char *> envp = Pointers(envStore);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!options.folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
    const std::string into = output.empty() ? "/dev/null" : output;
    // The actions run in the child in the order they were added, so a relative `output` lies in
    // options.folder. The dup2 after it makes both streams share one open file, and neither
    // overwrites the other.
    posix_spawn_file_actions_addopen(&actions, 1, into.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Looks every 20 ms. A returned exit code means the child has been reaped, so a second call for
// the same pid gives -1, as does an `ms` of 0, which never looks.
int WaitForExit(pid_t pid, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

bool HaveProgram(const std::string &program) {
    if (program.find('/') != std::string::npos)
        return access(program.c_str(), X_OK) == 0;
    // The name travels as $0 rather than inside the command text, so the shell does not interpret
    // spaces or quotes in it.
    ProcessResult r = RunProcess("/bin/sh", {"-c", "command -v \"$0\" >/dev/null", program});
    return r.exitCode == 0;
}

} // namespace qorvtest
