#pragma once
// A TCP server on 127.0.0.1 for the download failures that the HTTP test server does not make:
// it answers each connection with fixed bytes and closes it, or, with `silent`, takes the
// connection and never says anything (the connections stay open until the server goes).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vynaxtest {

class RawReplyServer {
public:
    //! A server that accepts and never answers.
    RawReplyServer() : RawReplyServer(std::string(), true) {}
    //! A server that sends `reply` to every connection, then closes it.
    explicit RawReplyServer(const std::string &reply) : RawReplyServer(reply, false) {}
    RawReplyServer(const RawReplyServer &) = delete;
    RawReplyServer &operator=(const RawReplyServer &) = delete;
    ~RawReplyServer() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        for (const int fd : held_)
            close(fd);
        if (listener_ >= 0)
            close(listener_);
    }

    //! "http://127.0.0.1:PORT/" + path.
    std::string url(const std::string &path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
    }
    //! Connections taken so far.
    int connections() const { return connections_; }

private:
    RawReplyServer(const std::string &reply, bool silent) : reply_(reply), silent_(silent) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            listen(listener_, 16) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error("the raw server cannot listen");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd waiting = {listener_, POLLIN, 0};
                if (poll(&waiting, 1, 50) <= 0)
                    continue;
                const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0)
                    continue;
                ++connections_;
                if (silent_) {
                    held_.push_back(fd);
                    continue;
                }
                // The request first, so that closing does not reset a reply not yet read.
                char request[4096];
                pollfd in = {fd, POLLIN, 0};
                if (poll(&in, 1, 2000) > 0 && read(fd, request, sizeof request) < 0)
                    request[0] = 0;
                if (write(fd, reply_.data(), reply_.size()) < 0)
                    request[0] = 0; // the client went: nothing to tell it

                shutdown(fd, SHUT_WR);
                close(fd);
            }
        });
    }

    std::string reply_;
    bool silent_ = false;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::vector<int> held_; // the silent server's connections, touched by its thread only
    std::thread thread_;
};

} // namespace vynaxtest
