#include "player/CaptureFolders.h"

#include <map>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/Log.h"
#include "platform/Folders.h"
#include "platform/OwnFile.h"

namespace qorv {

namespace {

const char kPrefix[] = "vyn-capture-";
//! The player's message: a capture's folder removed as the process ends.
const unsigned int kCaptureEndsWithProcess = 65;

//! The folders of the captures under way, each with the descriptor that holds its lock. What
//! is still here when the process ends (or the engine is unloaded) is removed and told.
class LiveFolders {
public:
    LiveFolders() : owner_(getpid()) {}
    ~LiveFolders() {
        // A forked child's exit: the folders are its parent's, whose capture goes on. Nothing is
        // touched, not even the lock (a thread of the parent may have held it at the fork).
        if (getpid() != owner_) {
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto &folder : folders_) {
            platform::RemoveTree(folder.first, false);
            close(folder.second);
            Log(__FILE__,
                __LINE__)(Log::GetLevel(E_VYN_CLASS_QORVPLAYER, kCaptureEndsWithProcess),
                          Log::GetMessageString(E_VYN_CLASS_QORVPLAYER, kCaptureEndsWithProcess),
                          folder.first.c_str());
        }
        folders_.clear();
    }
    void Add(const std::string &path, int fd) {
        std::lock_guard<std::mutex> lock(mutex_);
        folders_[path] = fd;
    }
    //! The lock's descriptor of `path`, no longer kept; -1 when it is not here.
    int Take(const std::string &path) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = folders_.find(path);
        if (found == folders_.end()) {
            return -1;
        }
        const int fd = found->second;
        folders_.erase(found);
        return fd;
    }

private:
    const pid_t owner_; // the process that made the folders
    std::mutex mutex_;
    std::map<std::string, int> folders_;
};

LiveFolders &Live() {
    static LiveFolders live;
    return live;
}

} // namespace

std::string CaptureFolders::Make(const std::string &parent, std::string &reason) {
    // Made before the first folder: it outlives every one, whatever ends the process.
    LiveFolders &live = Live();
    // What ended processes left goes first. The lock decides, not the number in the name: in a
    // container the next player often has the pid of the one that was killed.
    if (platform::MayHoldOwnFolder(parent, reason)) {
        platform::RemoveOrphanedFolders(parent, kPrefix);
    }
    // Another process's sweep may take a new folder between its making and its lock: then it is
    // gone by the time the lock is held, and another is made.
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::string made = platform::MakePrivateFolderIn(
            parent, kPrefix + std::to_string(static_cast<long>(getpid())) + "-", reason);
        if (made.empty()) {
            return made;
        }
        const int fd = open(made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat info;
        if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &info) == 0 &&
            info.st_nlink > 0) {
            live.Add(made, fd);
            return made;
        }
        if (fd >= 0) {
            close(fd);
        }
        platform::RemoveTree(made, false);
    }
    reason = "its lock cannot be taken";
    return std::string();
}

void CaptureFolders::Remove(const std::string &path) {
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    platform::RemoveTree(folder, false);
    const int fd = Live().Take(folder);
    if (fd >= 0) {
        close(fd);
    }
}

} // namespace qorv
