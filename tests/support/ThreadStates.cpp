/*
 * Reads thread ids, states and sleep counts from /proc/self/task. A thread may end between calls,
 * so an entry that cannot be read gives 0 or -1.
 */
#include "ThreadStates.h"

#include <dirent.h>
#include <fstream>

namespace qorvtest {

std::set<std::string> ThreadIds() {
    std::set<std::string> ids;
    if (DIR *dir = ::opendir("/proc/self/task")) {
        while (const dirent *entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.')
                ids.insert(entry->d_name);
        }
        ::closedir(dir);
    }
    return ids;
}

char ThreadState(const std::string &id) {
    std::ifstream in("/proc/self/task/" + id + "/stat");
    std::string stat;
    std::getline(in, stat);
    // The name in parentheses may hold spaces: the state follows the last ')'.
    const std::size_t close = stat.rfind(')');
    // In "7 (a b) S 1" the last ')' is at 6, so the state is at 8.
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

long ThreadSleeps(const std::string &id) {
    std::ifstream in("/proc/self/task/" + id + "/status");
    const std::string key = "voluntary_ctxt_switches:";
    for (std::string line; std::getline(in, line);) {
        // Matching from the line's start keeps "nonvoluntary_ctxt_switches:" out.
        if (line.compare(0, key.size(), key) == 0)
            return std::stol(line.substr(key.size()));
    }
    return -1;
}

} // namespace qorvtest
