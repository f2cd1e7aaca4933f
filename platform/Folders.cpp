#include "platform/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qorv {
namespace platform {

namespace {

std::mutex g_tempMutex;
std::string g_tempFolder; // with trailing "/"
pid_t g_tempOwner = 0;

// Runs at normal exit; a forked child shares the folder with its parent and leaves it alone.
void RemoveTemporaryFolderAtExit() {
    std::lock_guard<std::mutex> lock(g_tempMutex);
    if (g_tempFolder.empty() || getpid() != g_tempOwner)
        return;
    // The name stays: code that runs later in the exit gets the same (now missing) folder and
    // fails to write there, rather than making a new folder that nobody would remove.
    RemoveTree(g_tempFolder.substr(0, g_tempFolder.size() - 1), false);
}

std::string MakeTemporaryFolder(const std::string &base) {
    std::string pattern = base;
    if (pattern.empty() || pattern.back() != '/')
        pattern += '/';
    pattern += "qorv-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        return std::string();
    return std::string(buffer.data()) + "/";
}

// Empties the folder open as `dirFd`; closes it. True when everything that should go is gone.
bool EmptyFolderAt(int dirFd, bool skipDotEntries) {
    DIR *dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return false;
    }
    bool complete = true;
    std::vector<std::string> names;
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (skipDotEntries && name[0] == '.') {
            complete = false;
            continue;
        }
        names.push_back(name);
    }
    for (const std::string &name : names) {
        struct stat st;
        if (fstatat(dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            complete = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            int child =
                openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0 || !EmptyFolderAt(child, skipDotEntries)) {
                complete = false;
                continue;
            }
            if (unlinkat(dirfd(dir), name.c_str(), AT_REMOVEDIR) != 0)
                complete = false;
        } else if (unlinkat(dirfd(dir), name.c_str(), 0) != 0) {
            complete = false;
        }
    }
    closedir(dir);
    return complete;
}

} // namespace

std::string DesktopFolder() {
    const char *home = std::getenv("HOME");
    const std::string homeFolder = home != nullptr ? home : "";
    const char *config = std::getenv("XDG_CONFIG_HOME");
    std::string dirs;
    if (config != nullptr && config[0] == '/') {
        dirs = std::string(config) + "/user-dirs.dirs";
    } else if (!homeFolder.empty()) {
        dirs = homeFolder + "/.config/user-dirs.dirs";
    }
    std::ifstream in(dirs);
    std::string line;
    while (!dirs.empty() && std::getline(in, line)) {
        const std::string key = "XDG_DESKTOP_DIR=\"";
        if (line.compare(0, key.size(), key) != 0 || line.back() != '"') {
            continue;
        }
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.compare(0, 5, "$HOME") == 0) {
            if (homeFolder.empty()) {
                break;
            }
            value = homeFolder + value.substr(5);
        }
        if (value.empty() || value[0] != '/') {
            break;
        }
        while (value.size() > 1 && value.back() == '/') {
            value.pop_back();
        }
        return value;
    }
    return homeFolder;
}

std::string TemporaryFolder() {
    std::lock_guard<std::mutex> lock(g_tempMutex);
    if (!g_tempFolder.empty())
        return g_tempFolder;
    const char *tmpdir = std::getenv("TMPDIR");
    std::string folder;
    if (tmpdir && *tmpdir)
        folder = MakeTemporaryFolder(tmpdir);
    if (folder.empty())
        folder = MakeTemporaryFolder("/tmp");
    if (folder.empty())
        return folder;
    std::atexit(RemoveTemporaryFolderAtExit); // once: the folder is made once
    g_tempFolder = folder;
    g_tempOwner = getpid();
    return g_tempFolder;
}

bool RemoveTree(const std::string &givenPath, bool skipDotEntries) {
    // A trailing "/" would make lstat follow a link.
    std::string path = givenPath;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (path.empty() || path == "/")
        return false;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode))
        return false;
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (!EmptyFolderAt(fd, skipDotEntries))
        return false;
    return rmdir(path.c_str()) == 0;
}

} // namespace platform
} // namespace qorv
