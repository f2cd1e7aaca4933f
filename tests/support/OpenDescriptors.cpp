#include "OpenDescriptors.h"

#include <dirent.h>
#include <unistd.h>

namespace qorvtest {

int OpenDescriptorsOn(const std::string &part) {
    DIR *fds = opendir("/proc/self/fd");
    if (fds == nullptr)
        return -1;
    const int own = dirfd(fds);
    int count = 0;
    while (const dirent *entry = readdir(fds)) {
        if (entry->d_name[0] == '.' || std::stoi(entry->d_name) == own)
            continue;
        char target[4096] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t got = readlink(link.c_str(), target, sizeof target - 1);
        if (got > 0 &&
            std::string(target, static_cast<std::size_t>(got)).find(part) != std::string::npos)
            ++count;
    }
    closedir(fds);
    return count;
}

} // namespace qorvtest
