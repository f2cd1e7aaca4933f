/*
 * Runs a Python server script as a child process and talks to it through files in a private
 * temporary folder. The constructor passes the file names on the command line, then polls the
 * ready file until the port appears in it. url() is built on that port, while requests() and
 * requestLog() read back what the server wrote to its count and log files. The destructor stops
 * the child and reaps it.
 */
#include "HttpTestServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "BinDir.h"
#include "RunProcess.h"

extern char **environ;

namespace qorvtest {

namespace {

// A missing or empty file gives false and leaves value as it was, so callers can poll for a file
// not yet written or preset a fallback.
bool ReadNumber(const std::string &path, int &value) {
    std::ifstream in(path);
    return static_cast<bool>(in >> value);
}

//! The server's count file: connections, then barriers.
bool ReadCounts(const std::string &path, int &connections, int &barriers) {
    std::ifstream in(path);
    return static_cast<bool>(in >> connections >> barriers);
}

} // namespace

HttpTestServer::HttpTestServer(const Options &options)
    : m_scheme(options.ftp            ? "ftp"
               : options.cert.empty() ? "http"
                                      : "https") {
    // Both spellings are set because programs differ in which one they read; the final 1 replaces
    // a value already there.
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    const std::string ready = m_dir.file("ready");
    std::vector<std::string> args{Python(),     TestsDir() + "/tools/http_server.py",
                                  "--ready",    ready,
                                  "--count",    m_dir.file("count"),
                                  "--log",      m_dir.file("requests.log"),
                                  "--lifetime", std::to_string(options.lifetime)};
    if (!options.root.empty()) {
        args.push_back("--root");
        args.push_back(options.root);
    }
    if (options.ftp)
        args.push_back("--ftp");
    if (!options.cert.empty()) {
        args.push_back("--tls");
        args.push_back(options.cert);
        args.push_back(options.key);
    }
    // The pointers lead into the strings of args, so args must not change between here and the
    // spawn. The null pointer ends the list, as exec requires.
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    if (posix_spawnp(&m_pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start the test HTTP server");

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ReadNumber(ready, m_port)) {
        int status = 0;
        // WNOHANG makes this return 0 while the child still runs; its pid means it has exited, so
        // waiting out the 20 seconds would gain nothing.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            throw std::runtime_error("the test HTTP server ended before it listened");
        }
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the test HTTP server did not come up");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The members go only after this body, so the server is signalled and waited for before m_dir is
// destroyed.
HttpTestServer::~HttpTestServer() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
}

std::string HttpTestServer::url(const std::string &path) const {
    return m_scheme + "://127.0.0.1:" + std::to_string(m_port) + "/" + path;
}

int HttpTestServer::requests() const {
    // The server counts connections as it accepts them, in order: once it has accepted a
    // connection from 127.0.0.2 (its mark of a barrier), it has counted every one made earlier.
    const int fd = m_scheme == "https" ? -1 : socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(0x7F000002);
        bool connected = bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(m_port));
        connected =
            connected && connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        if (connected) {
            ++m_barriers;
            // Only a server that has gone (its lifetime over) never takes the barrier.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            int count = 0;
            int barriers = 0;
            // The file's second number is a running total, as m_barriers is: a third call waits
            // until it reads at least 3. A file that doesn't yet hold both numbers counts as not
            // there yet.
            while (!(ReadCounts(m_dir.file("count"), count, barriers) && barriers >= m_barriers) &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        close(fd);
    }
    // Read on every path, with or without a barrier; -1 comes back when the count file can't be
    // read.
    int count = -1;
    ReadNumber(m_dir.file("count"), count);
    return count;
}

std::vector<HttpTestServer::Request> HttpTestServer::requestLog() const {
    std::vector<Request> requests;
    std::ifstream in(m_dir.file("requests.log"));
    std::string line;
    while (std::getline(in, line)) {
        // A line is method, tab, path, tab, body in hex. With "POST", "/a" and "6869" the tabs are
        // at 4 and 7, the path is the 2 characters from 5, and the body decodes from 8 to "hi".
        // Lines short of two tabs are skipped.
        const std::size_t first = line.find('\t');
        const std::size_t second = line.find('\t', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        Request request;
        request.method = line.substr(0, first);
        request.path = line.substr(first + 1, second - first - 1);
        for (std::size_t at = second + 1; at + 1 < line.size(); at += 2)
            request.body += static_cast<char>(std::stoi(line.substr(at, 2), nullptr, 16));
        requests.push_back(request);
    }
    return requests;
}

// The port is left 0 for bind, so the kernel picks a free one, and getsockname reads back which.
int UnusedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw std::runtime_error("no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error("cannot bind a loopback port");
    }
    close(fd);
    return ntohs(address.sin_port);
}

void MakeSelfSignedCertificate(const std::string &cert, const std::string &key) {
    // -nodes leaves the key without a passphrase, so it can be loaded unattended. The address is
    // also given as subjectAltName, where TLS clients look for an IP.
    const ProcessResult made =
        RunProcess("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                               "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                               "-keyout", key, "-out", cert});
    if (made.exitCode != 0)
        throw std::runtime_error("openssl could not make a certificate: " + made.err);
}

} // namespace qorvtest
