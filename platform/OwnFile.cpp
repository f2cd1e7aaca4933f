#include "platform/OwnFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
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
                    (start == OwnFileStart::Keep || ftruncate(fd, 0) == 0);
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

bool MakePrivateFolder(const std::string &path, std::string &error) {
    error.clear();
    if (path.empty()) {
        error = SystemError(ENOENT);
        return false;
    }
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = SystemError(errno);
        return false;
    }
    // Another user's folder, or one others may enter, could hold or swap what we write.
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        error = SystemError(errno);
        return false;
    }
    if (S_ISLNK(info.st_mode)) {
        error = "it is a symbolic link";
    } else if (!S_ISDIR(info.st_mode)) {
        error = "it is not a folder";
    } else if (info.st_uid != geteuid()) {
        error = "it belongs to another user";
    } else if ((info.st_mode & 077) != 0) {
        error = "other users may enter it";
    }
    return error.empty();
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
