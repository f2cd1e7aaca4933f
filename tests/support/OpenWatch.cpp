/*
 * Collects file opens through one inotify descriptor with a watch for each folder. The constructor
 * records which watch stands for which folder, and Opened() drains the queued events and uses that
 * record to turn them into paths.
 */
#include "OpenWatch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>

namespace qorvtest {

OpenWatch::OpenWatch(const std::vector<std::string> &folders)
    : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(m_fd, 0) << std::strerror(errno);
    for (const std::string &folder : folders) {
        const int watch = m_fd < 0 ? -1 : inotify_add_watch(m_fd, folder.c_str(), IN_OPEN);
        EXPECT_GE(watch, 0) << folder << ": " << std::strerror(errno);
        m_folders.emplace_back(watch, folder);
    }
}

OpenWatch::~OpenWatch() {
    if (m_fd >= 0)
        close(m_fd);
}

std::vector<std::string> OpenWatch::Opened() {
    std::vector<std::string> opened;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        // The descriptor is non-blocking, so EAGAIN means the queue is drained and ends the call
        // normally. Without a descriptor, 0 takes the same way out with an empty list.
        const ssize_t got = m_fd < 0 ? 0 : read(m_fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno != EAGAIN)
            ADD_FAILURE() << "inotify: " << std::strerror(errno);
        if (got <= 0)
            return opened;
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // Records vary in length: len is the size of the name field with its null padding, so
            // it has to be added to reach the next one.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // An open of the folder itself has no name: a listing, not a file read.
            if ((event->mask & IN_OPEN) == 0 || event->len == 0)
                continue;
            for (const auto &folder : m_folders)
                if (folder.first == event->wd)
                    opened.push_back(folder.second + "/" + event->name);
        }
    }
}

} // namespace qorvtest
