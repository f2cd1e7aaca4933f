#pragma once
// The opens of files in a few folders, as the kernel reports them (inotify): lets a test see
// that a read opened the one file it was given and nothing beside it, whoever made the open
// (this process, a library it calls, a helper it runs).
#include <string>
#include <utility>
#include <vector>

namespace qorvtest {

class OpenWatch {
public:
    //! Watches the opens of the files directly in each folder of `folders`.
    explicit OpenWatch(const std::vector<std::string> &folders);
    ~OpenWatch();
    OpenWatch(const OpenWatch &) = delete;
    OpenWatch &operator=(const OpenWatch &) = delete;

    //! The files opened since the last call (or since the watch began), each open a path
    //! (folder + "/" + name), in order; a failure to read the events is a test failure.
    std::vector<std::string> Opened();

private:
    int m_fd = -1;
    std::vector<std::pair<int, std::string>> m_folders;
};

} // namespace qorvtest
