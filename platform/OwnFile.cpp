#include "platform/OwnFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qorv {
namespace platform {

namespace {

std::string SystemError(int code) {
    return std::strerror(code);
}

// Why an open file is not one of this user's own to write, or empty when it is.
std::string Refusal(const struct stat &info) {
    if (!S_ISREG(info.st_mode)) {
        return S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file";
    }
    if (info.st_uid != geteuid()) {
        return "it belongs to another user";
    }
    if (info.st_nlink != 1) {
        return "it has another name linked to it";
    }
    return std::string();
}

// Empties the open file as `start` asks; false with errno set when it cannot.
bool EmptyAsAsked(int fd, OwnFileStart start) {
    switch (start) {
    case OwnFileStart::Keep:
        return true;
    case OwnFileStart::Empty:
        return ftruncate(fd, 0) == 0;
    case OwnFileStart::EmptyUnlessShared:
        break;
    }
    // Alone with the file: emptied. Another writer holds it: its lines stay, ours follow.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && ftruncate(fd, 0) != 0) {
        return false;
    }
    // Without locks (a file system that has none) the file is written as it is, never lost.
    flock(fd, LOCK_SH | LOCK_NB);
    return true;
}

} // namespace

int OpenOwnFile(const std::string &path, OwnFileStart start, std::string &error, bool readWrite) {
    error.clear();
    if (path.empty()) {
        error = SystemError(ENOENT);
        return -1;
    }
    // Without O_TRUNC: a file is emptied only once it is known to be ours. O_NONBLOCK keeps a
    // pipe planted at the name from holding the open.
    int fd = -1;
    do {
        fd = open(path.c_str(),
                  (readWrite ? O_RDWR : O_WRONLY | O_APPEND) | O_CREAT | O_NOFOLLOW | O_CLOEXEC |
                      O_NONBLOCK,
                  0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errno == ELOOP ? "it is a symbolic link" : SystemError(errno);
        return -1;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        error = SystemError(errno);
        close(fd);
        return -1;
    }
    error = Refusal(info);
    const bool ok = error.empty() && fcntl(fd, F_SETFL, readWrite ? 0 : O_APPEND) == 0 &&
                    ((info.st_mode & 07777) == 0600 || fchmod(fd, 0600) == 0) &&
                    EmptyAsAsked(fd, start);
    if (!ok) {
        if (error.empty()) {
            error = SystemError(errno);
        }
        close(fd);
        return -1;
    }
    return fd;
}

std::FILE *OpenOwnStream(const std::string &path, std::string &error) {
    const int fd = OpenOwnFile(path, OwnFileStart::Empty, error, true);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE *stream = fdopen(fd, "w+b");
    if (stream == nullptr) {
        error = SystemError(errno);
        close(fd);
    }
    return stream;
}

bool ClaimOwnFile(const std::string &path, std::string &error) {
    const int fd = OpenOwnFile(path, OwnFileStart::Empty, error);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

namespace {

// Why a folder on the way to ours lets another user rename what it holds, or empty.
std::string UntrustedReason(const struct stat &info) {
    if (info.st_uid != geteuid() && info.st_uid != 0) {
        return "belongs to another user";
    }
    if ((info.st_mode & 022) != 0 && (info.st_mode & S_ISVTX) == 0) {
        return "may be written by other users and is not sticky";
    }
    return std::string();
}

// Why an open folder of ours is not private, or empty.
std::string PrivateFolderReason(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return SystemError(errno);
    }
    if (info.st_uid != geteuid()) {
        return "it belongs to another user";
    }
    if ((info.st_mode & 077) != 0) {
        return "other users may enter it";
    }
    return std::string();
}

// Opens the folder at `path` as it stands, not through a link at its last name.
int OpenFolderNoLink(const std::string &path, std::string &error) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        struct stat info {};
        // A link to a folder fails as no folder: the entry itself says which it is.
        if (code == ELOOP || (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))) {
            error = "it is a symbolic link";
        } else {
            error = code == ENOTDIR ? "it is not a folder" : SystemError(code);
        }
    }
    return fd;
}

std::string ParentOf(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

int OpenTrustedFolder(const std::string &path, std::string &error) {
    error.clear();
    char *real = realpath(path.empty() ? "." : path.c_str(), nullptr);
    if (real == nullptr) {
        error = path + ": " + SystemError(errno);
        return -1;
    }
    const std::string resolved = real;
    std::free(real);
    // Each step is opened from the one above without following links: what was checked is
    // what the next step is found in. O_PATH: a folder we may pass through but not list (0711)
    // is checked as well.
    int fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::string walked;
    std::size_t at = 0;
    while (fd >= 0) {
        struct stat info {};
        const std::string shown = walked.empty() ? "/" : walked;
        if (fstat(fd, &info) != 0) {
            error = shown + ": " + SystemError(errno);
        } else if (!(error = UntrustedReason(info)).empty()) {
            error = "the folder " + shown + " " + error;
        }
        if (!error.empty() || at >= resolved.size()) {
            break;
        }
        const std::size_t next = resolved.find('/', at + 1);
        const std::string name = resolved.substr(at + 1, next == std::string::npos
                                                             ? std::string::npos
                                                             : next - at - 1);
        at = next == std::string::npos ? resolved.size() : next;
        if (name.empty()) {
            continue;
        }
        walked += "/" + name;
        const int child = openat(fd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) {
            error = walked + ": " + (errno == ELOOP ? "it is a symbolic link" : SystemError(errno));
        }
        close(fd);
        fd = child;
    }
    if (fd < 0 && error.empty()) {
        error = SystemError(errno);
    }
    if (!error.empty() && fd >= 0) {
        close(fd);
        fd = -1;
    }
    return fd;
}

bool MayHoldOwnFolder(const std::string &path, std::string &error) {
    const int fd = OpenTrustedFolder(path, error);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

bool MakePrivateFolder(const std::string &path, std::string &error) {
    error.clear();
    if (path.empty()) {
        error = SystemError(ENOENT);
        return false;
    }
    // A folder of ours in a folder another user may rename things in is not ours for long.
    std::string reason;
    if (!MayHoldOwnFolder(ParentOf(path), reason)) {
        error = "it may not be kept there: " + reason;
        return false;
    }
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = SystemError(errno);
        return false;
    }
    const int fd = OpenFolderNoLink(path, error);
    if (fd < 0) {
        return false;
    }
    error = PrivateFolderReason(fd);
    close(fd);
    return error.empty();
}

std::string MakePrivateFolderIn(const std::string &parent, const std::string &prefix,
                                std::string &error) {
    error.clear();
    if (prefix.find('/') != std::string::npos || !MayHoldOwnFolder(parent, error)) {
        if (error.empty()) {
            error = SystemError(EINVAL);
        }
        return std::string();
    }
    std::string pattern = parent;
    while (pattern.size() > 1 && pattern.back() == '/') {
        pattern.pop_back();
    }
    pattern += (pattern == "/" ? "" : "/") + prefix + "XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        error = SystemError(errno);
        return std::string();
    }
    const int fd = OpenFolderNoLink(pattern, error);
    if (fd >= 0) {
        error = PrivateFolderReason(fd);
        close(fd);
    }
    return error.empty() ? pattern : std::string();
}

int CreateOwnFile(const std::string &path, std::string &error) {
    error.clear();
    int fd = -1;
    do {
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errno == EEXIST ? "something stands at its name" : SystemError(errno);
    }
    return fd;
}

bool WriteAllBytes(int fd, const char *bytes, std::size_t size, std::string &error) {
    while (size > 0) {
        const ssize_t put = write(fd, bytes, size);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            error = SystemError(put < 0 ? errno : EIO);
            return false;
        }
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool ReplaceOwnFile(const std::string &path, const std::string &bytes, mode_t mode,
                    std::string &error) {
    error.clear();
    if (path.empty() || path.back() == '/') {
        error = SystemError(path.empty() ? ENOENT : EISDIR);
        return false;
    }
    // mkstemp makes a new name with O_EXCL: nothing that stands in the folder is reused.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        error = SystemError(errno);
        return false;
    }
    bool ok = WriteAllBytes(fd, bytes.data(), bytes.size(), error);
    if (ok && fchmod(fd, mode & 07777) != 0) {
        error = SystemError(errno);
        ok = false;
    }
    if (ok && fsync(fd) != 0) {
        error = SystemError(errno);
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        error = SystemError(errno);
        ok = false;
    }
    struct stat old {};
    if (ok && lstat(path.c_str(), &old) == 0 && S_ISDIR(old.st_mode)) {
        error = SystemError(EISDIR);
        ok = false;
    }
    if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
        error = SystemError(errno);
        ok = false;
    }
    if (!ok) {
        unlink(temporary.c_str());
        return false;
    }
    // The rename is durable once the folder is.
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

} // namespace platform
} // namespace qorv
