#include "platform/Folders.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <pthread.h>
#include <pwd.h>
#include <string>
#include <mutex>
#include <exception>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/FolderListing.h"
#include "platform/LaterWork.h"
#include "platform/OwnFile.h"
#include "platform/ReadOpen.h"

namespace qorv {
namespace platform {

namespace {

std::mutex g_tempMutex;
std::string g_tempFolder; // with trailing "/"
std::atomic<pid_t> g_tempOwner{0};

// The lock is never held across a fork (a fork waits for a TemporaryFolder under way), so a
// forked child that asks for the folder finds it free.
void HoldTempForFork() {
    g_tempMutex.lock();
}
void ReleaseTempAfterFork() {
    g_tempMutex.unlock();
}
const int g_tempForkHandlers =
    pthread_atfork(HoldTempForFork, ReleaseTempAfterFork, ReleaseTempAfterFork);

// Runs at normal exit; a forked child shares the folder with its parent and leaves it alone,
// without taking the lock.
void RemoveTemporaryFolderAtExit() {
    if (getpid() != g_tempOwner.load())
        return;
    std::lock_guard<std::mutex> lock(g_tempMutex);
    if (g_tempFolder.empty())
        return;
    // The name stays: code that runs later in the exit gets the same (now missing) folder and
    // fails to write there, rather than making a new folder that nobody would remove.
    RemoveTree(g_tempFolder.substr(0, g_tempFolder.size() - 1), false);
}

// A process's folder is "qorv-PID-XXXXXX", locked (flock) by its owner as long as the owner
// lives: a killed owner leaves it unlocked, and the next process to make its own removes it.
// Folders named otherwise are of older builds, which hold no lock: they are left alone. The
// process number, or 0 for another name.
long ProcessOfFolderName(const std::string &name, const std::string &prefix) {
    if (name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    std::size_t at = prefix.size();
    const std::size_t digits = at;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9' && at - digits < 9)
        ++at;
    if (at == digits || at >= name.size() || name[at] != '-' || name.size() - at - 1 != 6)
        return 0;
    return std::strtol(name.c_str() + digits, nullptr, 10);
}

} // namespace

void RemoveOrphanedFolders(const std::string &folder, const std::string &prefix) {
    std::string base = folder;
    if (base.empty() || base.back() != '/')
        base += '/';
    std::vector<FolderEntry> entries;
    if (!ListFolder(base, entries))
        return;
    for (const FolderEntry &entry : entries) {
        const long pid = ProcessOfFolderName(entry.name, prefix);
        if (entry.kind != FolderEntryKind::Folder || pid == 0)
            continue;
        const std::string path = base + entry.name;
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat info;
        if (fstat(fd, &info) == 0 && info.st_uid == geteuid() && flock(fd, LOCK_EX | LOCK_NB) == 0)
            RemoveTree(path, false);
        close(fd);
    }
}

namespace {

// Makes the folder and holds its lock for the life of the process (the descriptor stays open).
std::string MakeTemporaryFolder(const std::string &given) {
    std::string base = given;
    if (base.empty() || base.back() != '/')
        base += '/';
    RemoveOrphanedFolders(base, "qorv-");
    // Another process's sweep may take a folder between its making and its lock: then it is
    // gone by the time the lock comes, and another is made.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::string pattern = base + "qorv-" + std::to_string(getpid()) + "-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data()))
            return std::string();
        const int fd = open(buffer.data(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat info;
        if (fd >= 0 && flock(fd, LOCK_EX) == 0 && fstat(fd, &info) == 0 && info.st_nlink > 0 &&
            info.st_uid == geteuid() && (info.st_mode & 077) == 0)
            return std::string(buffer.data()) + "/";
        if (fd >= 0)
            close(fd);
        rmdir(buffer.data());
    }
    return std::string();
}

// Empties the folder open as `dirFd`; closes it. True when everything that should go is gone.
// Links are removed, never followed.
bool EmptyFolderAt(int dirFd, bool skipDotEntries) {
    std::vector<FolderEntry> entries;
    bool complete = ListFolderAt(dirFd, entries);
    for (const FolderEntry &entry : entries) {
        const char *name = entry.name.c_str();
        if (skipDotEntries && name[0] == '.') {
            complete = false;
            continue;
        }
        // An entry that another remover took meanwhile is gone as wanted (ENOENT).
        if (entry.kind == FolderEntryKind::Folder) {
            int child = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0 && errno == ENOENT)
                continue;
            if (child < 0 || !EmptyFolderAt(child, skipDotEntries)) {
                complete = false;
                continue;
            }
            if (unlinkat(dirFd, name, AT_REMOVEDIR) != 0 && errno != ENOENT)
                complete = false;
        } else if (unlinkat(dirFd, name, 0) != 0 && errno != ENOENT) {
            complete = false;
        }
    }
    close(dirFd);
    return complete;
}

std::string HomeFolder() {
    const char *home = std::getenv("HOME");
    std::string folder = home ? home : "";
    if (folder.empty()) {
        if (const passwd *entry = getpwuid(getuid()))
            folder = entry->pw_dir ? entry->pw_dir : "";
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// The value of one line of user-dirs.dirs ("$HOME/Documents" in double quotes, shell escapes
// by backslash); empty when the line does not set `key`.
std::string UserDirValue(const std::string &line, const std::string &key) {
    std::size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos || line.compare(at, key.size(), key) != 0)
        return std::string();
    at += key.size();
    if (at >= line.size() || line[at] != '=')
        return std::string();
    ++at;
    const bool quoted = at < line.size() && line[at] == '"';
    if (quoted)
        ++at;
    std::string value;
    for (; at < line.size(); ++at) {
        const char c = line[at];
        if (quoted && c == '"')
            break;
        if (c == '\\' && at + 1 < line.size())
            value += line[++at];
        else
            value += c;
    }
    return value;
}

std::string WithoutTrailingSlashes(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

} // namespace

std::string CreateTemporaryFile(const std::string &prefix) {
    const std::string folder = TemporaryFolder();
    if (folder.empty() || prefix.find('/') != std::string::npos)
        return std::string();
    std::string pattern = folder + prefix + "XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const int fd = mkstemp(buffer.data()); // mode 0600
    if (fd < 0)
        return std::string();
    close(fd);
    return std::string(buffer.data());
}

std::string ApplicationDataFolder() {
    const char *config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return WithoutTrailingSlashes(config);
    const std::string home = HomeFolder();
    return home.empty() ? home : home + "/.config";
}

// The folder that user-dirs.dirs in the application-data folder gives for `key` ("$HOME/..." or an
// absolute path), without trailing "/"; empty when the file does not set it.
static std::string UserDirsFolder(const std::string &key) {
    const std::string home = HomeFolder();
    const std::string config = ApplicationDataFolder();
    std::string found;
    if (!config.empty()) {
        // Through the one open: a regular file only, never waited for.
        std::ifstream in;
        OpenReadStream(in, config + "/user-dirs.dirs", std::ios::in);
        std::string line;
        while (std::getline(in, line)) {
            const std::string value = UserDirValue(line, key);
            if (value.compare(0, 6, "$HOME/") == 0 && !home.empty())
                found = home + value.substr(5);
            else if (value == "$HOME" && !home.empty())
                found = home;
            else if (!value.empty() && value[0] == '/')
                found = value;
        }
    }
    return found.empty() ? found : WithoutTrailingSlashes(found);
}

std::string DocumentsFolder() {
    const std::string found = UserDirsFolder("XDG_DOCUMENTS_DIR");
    if (!found.empty())
        return found;
    const std::string home = HomeFolder();
    return home.empty() ? home : home + "/Documents";
}

std::string DesktopFolder() {
    const std::string found = UserDirsFolder("XDG_DESKTOP_DIR");
    return found.empty() ? HomeFolder() : found;
}

bool TemporaryBaseRefused(std::string &given, std::string &reason) {
    const char *tmpdir = std::getenv("TMPDIR");
    given = tmpdir != nullptr ? tmpdir : "";
    reason.clear();
    return !given.empty() && !MayHoldOwnFolder(given, reason);
}

std::string SharedTemporaryBase() {
    const char *tmpdir = std::getenv("TMPDIR");
    std::string reason;
    const std::string folder =
        tmpdir != nullptr && *tmpdir != 0 && MayHoldOwnFolder(tmpdir, reason) ? tmpdir : "/tmp";
    return WithoutTrailingSlashes(folder);
}

std::string UserTemporaryFolder() {
    const std::string folder = SharedTemporaryBase();
    return (folder == "/" ? "" : folder) + "/vynplayer-" + std::to_string(geteuid());
}

std::string TemporaryFolder() {
    std::lock_guard<std::mutex> lock(g_tempMutex);
    if (!g_tempFolder.empty())
        return g_tempFolder;
    // A folder of ours in a folder that another user may rename things in could be swapped for
    // one of theirs: the base must hold it safely.
    std::string reason;
    const std::string base = SharedTemporaryBase();
    std::string folder = MayHoldOwnFolder(base, reason) ? MakeTemporaryFolder(base) : std::string();
    if (folder.empty() && base != "/tmp" && MayHoldOwnFolder("/tmp", reason))
        folder = MakeTemporaryFolder("/tmp");
    if (folder.empty())
        return folder;
    std::atexit(RemoveTemporaryFolderAtExit); // once: the folder is made once
    g_tempFolder = folder;
    g_tempOwner.store(getpid());
    return g_tempFolder;
}

void RemoveTreeLater(const std::string &path) {
    try {
        LaterWork::Later([path] { RemoveTree(path, false); });
    } catch (const std::exception &) {
        RemoveTree(path, false); // no room for the work: now, then
    }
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
