/*
 * Counts descriptors by walking /proc/self/fd and resolving each link; the two public functions
 * differ only in the test they apply to the target.
 */
#include "OpenDescriptors.h"

#include <dirent.h>
#include <unistd.h>

namespace qorvtest {

namespace {

// Counts the descriptors whose target `counts`.
template <class Counts> int CountDescriptors(Counts counts) {
    DIR *fds = opendir("/proc/self/fd");
    if (fds == nullptr)
        return -1;
    // Listing the folder itself takes a descriptor, which must not be counted as the test's.
    const int own = dirfd(fds);
    int count = 0;
    while (const dirent *entry = readdir(fds)) {
        if (entry->d_name[0] == '.' || std::stoi(entry->d_name) == own)
            continue;
        char target[4096] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t got = readlink(link.c_str(), target, sizeof target - 1);
        // readlink adds no terminator, so the string is built from the returned length. An entry
        // that can't be resolved isn't counted.
        if (got > 0 && counts(std::string(target, static_cast<std::size_t>(got))))
            ++count;
    }
    closedir(fds);
    return count;
}

} // namespace

int OpenDescriptorsOn(const std::string &part) {
    return CountDescriptors(
        [&part](const std::string &target) { return target.find(part) != std::string::npos; });
}

int OpenDescriptorsAt(const std::string &path) {
    return CountDescriptors([&path](const std::string &target) { return target == path; });
}

} // namespace qorvtest
