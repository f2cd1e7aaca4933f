#include "XvfbServer.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qorvtest {

XvfbServer::XvfbServer() : XvfbServer({"-screen", "0", "1280x1024x24"}) {}

XvfbServer::XvfbServer(const std::vector<std::string> &screenArgs) {
    // A loaded machine can make a start fail (the server gives up before it reports a display):
    // try again a few times before the test fails.
    for (int attempt = 0; attempt < 3 && !ok(); ++attempt) {
        error_.clear();
        Start(screenArgs);
    }
}

void XvfbServer::Start(const std::vector<std::string> &screenArgs) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return;
    }
    std::string fdArg = std::to_string(fds[1]);
    // Built before the fork: the child only calls async-signal-safe functions.
    std::vector<const char *> argv = {"Xvfb", "-displayfd", fdArg.c_str()};
    for (const std::string &arg : screenArgs) {
        argv.push_back(arg.c_str());
    }
    // Without -noreset the server resets when its last client leaves, and a client that
    // connects during that reset is refused ("cannot open display").
    argv.push_back("-noreset");
    argv.push_back("-nolisten");
    argv.push_back("tcp");
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        error_ = "fork failed";
        close(fds[0]);
        close(fds[1]);
        return;
    }
    if (pid == 0) {
        // Keep only the write end across exec; the server writes its display number there.
        int flags = fcntl(fds[1], F_GETFD);
        fcntl(fds[1], F_SETFD, flags & ~FD_CLOEXEC);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, 0);
            dup2(devnull, 1);
            dup2(devnull, 2);
        }
        // The server goes with the process that started it, even one that crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        execvp("Xvfb", const_cast<char *const *>(argv.data()));
        _exit(127);
    }
    close(fds[1]);
    pid_ = pid;

    std::string number;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        int n = poll(&p, 1, 200);
        if (n < 0 && errno == EINTR)
            continue;
        if (n > 0) {
            char c;
            ssize_t r = read(fds[0], &c, 1);
            if (r == 1) {
                if (c == '\n')
                    break;
                number.push_back(c);
                continue;
            }
            if (r == 0)
                break; // server closed the pipe without a number: it failed
        }
        int status;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
    }
    close(fds[0]);
    if (number.empty() || pid_ < 0) {
        error_ = "Xvfb did not report a display (is the xvfb package installed?)";
        stop();
        return;
    }
    display_ = ":" + number;
    const char *prev = std::getenv("DISPLAY");
    hadDisplay_ = prev != nullptr;
    if (prev)
        previousDisplay_ = prev;
    setenv("DISPLAY", display_.c_str(), 1);
}

XvfbServer::~XvfbServer() {
    if (!display_.empty()) {
        if (hadDisplay_)
            setenv("DISPLAY", previousDisplay_.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    stop();
}

void XvfbServer::stop() {
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        usleep(20000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

bool DisplayRefused(const std::string &output) {
    return output.find("Unable to initialize GTK+") != std::string::npos ||
           output.find("cannot open display") != std::string::npos ||
           output.find("Can't open display") != std::string::npos;
}

void XvfbEnvironment::SetUp() {
    server_ = new XvfbServer;
    ASSERT_TRUE(server_->ok()) << server_->error();
}

void XvfbEnvironment::TearDown() {
    delete server_;
    server_ = nullptr;
}

} // namespace qorvtest
