#include "platform/FileQueries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    if (path.empty())
        return false;
    // Non-blocking, so that a FIFO without a writer does not hold the caller.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    return regular;
}

bool QueryFile(const std::string &path, FileFacts &facts) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return false;
    facts.regular = S_ISREG(st.st_mode);
    facts.size = static_cast<std::uint64_t>(st.st_size);
    facts.lastWrite = static_cast<std::int64_t>(st.st_mtime);
    facts.ownerWritable = (st.st_mode & S_IWUSR) != 0;
    return true;
}

bool MakeFolder(const std::string &path) {
    return !path.empty() && mkdir(path.c_str(), 0777) == 0;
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
    DIR *dir = folder.empty() ? nullptr : opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    while (const dirent *item = readdir(dir)) {
        const std::string name = item->d_name;
        struct stat info;
        if (name == "." || name == ".." || fstatat(dirfd(dir), name.c_str(), &info, 0) != 0 ||
            !S_ISREG(info.st_mode))
            continue;
        names.push_back(name);
    }
    closedir(dir);
    return true;
}

} // namespace platform
} // namespace qorv
