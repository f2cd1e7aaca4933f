#include "platform/FileQueries.h"

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FolderListing.h"
#include "platform/OwnFile.h"
#include "platform/ReadOpen.h"

namespace qorv {
namespace platform {

FileKind EntryKind(const std::string &path) {
    struct stat st;
    if (path.empty() || lstat(path.c_str(), &st) != 0)
        return FileKind::Missing;
    if (S_ISDIR(st.st_mode))
        return FileKind::Folder;
    if (S_ISREG(st.st_mode))
        return FileKind::File;
    return FileKind::Other;
}

bool PathExists(const std::string &path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

bool IsRegularFile(const std::string &path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string &path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsReadableRegularFile(const std::string &path) {
    // A look, not a read: asked of the name without opening the file (the search looks at a
    // name several times before its line reads it once), and never waiting for a FIFO's writer
    // or a device. The read's own open checks the file again through its descriptor. An
    // address is no file here, as for that open.
    struct stat st;
    return !path.empty() && !IsAddress(path) && stat(path.c_str(), &st) == 0 &&
           S_ISREG(st.st_mode) && faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
}

bool QueryFile(const std::string &path, FileFacts &facts) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return false;
    facts.regular = S_ISREG(st.st_mode);
    facts.size = static_cast<std::uint64_t>(st.st_size);
    facts.lastWrite = static_cast<std::int64_t>(st.st_mtime);
    facts.lastWriteNanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    facts.ownerWritable = (st.st_mode & S_IWUSR) != 0;
    facts.device = static_cast<std::uint64_t>(st.st_dev);
    facts.inode = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

std::string ResolvedPath(const std::string &path) {
    if (path.empty())
        return std::string();
    char *resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::string();
    std::string result(resolved);
    free(resolved);
    return result;
}

bool ReadRegularFile(const std::string &path, bool withBytes, std::string &resolved,
                     std::string &bytes) {
    if (path.empty())
        return false;
    // Without waiting: a fifo opens at once and is then refused as no regular file. Its bytes
    // are read through the one open; a name only looked at is opened for its path alone.
    ReadRefusal refusal = ReadRefusal::Missing;
    const int fd =
        withBytes ? OpenForReading(path, refusal) : open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        // The kernel names the open file in one call where realpath asks once per folder.
        char link[32];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        char name[4096];
        const ssize_t n = readlink(link, name, sizeof name);
        static const char kDeleted[] = " (deleted)";
        const std::size_t tail = sizeof kDeleted - 1;
        if (n > 0 && n < static_cast<ssize_t>(sizeof name) && name[0] == '/' &&
            !(static_cast<std::size_t>(n) >= tail &&
              std::memcmp(name + n - tail, kDeleted, tail) == 0))
            resolved.assign(name, static_cast<std::size_t>(n));
        else
            resolved = ResolvedPath(path);
        ok = !resolved.empty();
    }
    if (ok && withBytes) {
        bytes.clear();
        bytes.reserve(static_cast<std::size_t>(st.st_size));
        char chunk[65536];
        for (;;) {
            const ssize_t n = read(fd, chunk, sizeof chunk);
            if (n > 0) {
                bytes.append(chunk, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            ok = n == 0;
            break;
        }
    }
    close(fd);
    return ok;
}

bool MakeFolder(const std::string &path) {
    return !path.empty() && mkdir(path.c_str(), 0777) == 0;
}

bool MakeFolder(const std::string &path, std::string &error) {
    error.clear();
    if (MakeFolder(path))
        return true;
    error = std::strerror(path.empty() ? ENOENT : errno);
    return false;
}

bool RemoveFile(const std::string &path) {
    if (path.empty() || EntryKind(path) == FileKind::Folder)
        return false;
    return unlink(path.c_str()) == 0;
}

bool RemoveEmptyFolder(const std::string &path) {
    return !path.empty() && rmdir(path.c_str()) == 0;
}

bool ListRegularFiles(const std::string &folder, std::vector<std::string> &names) {
    names.clear();
    std::vector<FolderEntry> entries;
    if (!ListFolder(folder, entries))
        return false;
    for (const FolderEntry &entry : entries)
        if (entry.kind == FolderEntryKind::File)
            names.push_back(entry.name);
    return true;
}

bool ListEntries(const std::string &folder, std::vector<std::string> &names) {
    names.clear();
    std::vector<FolderEntry> entries;
    if (!ListFolder(folder, entries))
        return false;
    for (const FolderEntry &entry : entries)
        names.push_back(entry.name);
    return true;
}

bool CopyRegularFile(const std::string &source, const std::string &target, bool failIfExists,
                     std::string &error) {
    error.clear();
    // The one open: a FIFO or a device at the name is refused at once, never waited for.
    ReadRefusal refusal = ReadRefusal::Missing;
    const int in = source.empty() ? -1 : OpenForReading(source, refusal);
    if (in < 0) {
        error = std::strerror(source.empty()                      ? ENOENT
                              : refusal == ReadRefusal::Folder    ? EISDIR
                              : refusal == ReadRefusal::NotAFile  ? EINVAL
                                                                  : errno);
        return false;
    }
    // A new target is made with O_EXCL, which no link or file standing there passes; one
    // replaced is opened as a file of our own (never through a link, never another user's).
    int out = -1;
    if (failIfExists) {
        out = target.empty() ? -1
                             : open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (out < 0) {
            error = std::strerror(target.empty() ? ENOENT : errno);
        }
    } else {
        out = OpenOwnFile(target, OwnFileStart::Empty, error);
    }
    if (out < 0) {
        close(in);
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got < 0) {
                error = std::strerror(errno);
                ok = false;
            }
            break;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                error = std::strerror(put < 0 ? errno : EIO);
                ok = false;
                break;
            }
            done += put;
        }
        if (!ok)
            break;
    }
    close(in);
    if (close(out) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    if (!ok)
        unlink(target.c_str());
    return ok;
}

bool WriteWholeFile(const std::string &path, const std::string &bytes, std::string &error) {
    // A new file renamed over the old: a failure leaves the old one, a link is not followed.
    const mode_t mask = umask(0);
    umask(mask);
    return ReplaceOwnFile(path, bytes, 0644 & ~mask, error);
}

} // namespace platform
} // namespace qorv
