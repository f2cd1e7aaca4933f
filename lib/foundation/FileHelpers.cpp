#include "foundation/FileHelpers.h"

#include "platform/Folders.h"
#include "platform/PathLayer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qorv {

namespace {

std::string SystemPathOf(const WCS16 *path) {
    return path ? platform::SystemPath(path) : "";
}
std::string SystemPathOf(const CHAR8 *path) {
    return path ? platform::SystemPathSjis(path) : "";
}

bool Exists(const std::string &path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

// `open` succeeds on folders here, so the file's kind is asked of the open descriptor.
bool IsReadableFile(const std::string &path) {
    if (path.empty())
        return false;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    return regular;
}

bool Remove(const std::string &path) {
    struct stat st;
    if (path.empty() || lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return unlink(path.c_str()) == 0;
}

} // namespace

bool PathExistsW(const WCS16 *path) {
    return Exists(SystemPathOf(path));
}
bool PathExistsA(const CHAR8 *path) {
    return Exists(SystemPathOf(path));
}

bool IsFileReadableW(const WCS16 *path) {
    return IsReadableFile(SystemPathOf(path));
}
bool IsFileReadableA(const CHAR8 *path) {
    return IsReadableFile(SystemPathOf(path));
}

bool RemoveFileW(const WCS16 *path) {
    return Remove(SystemPathOf(path));
}
bool RemoveFileA(const CHAR8 *path) {
    return Remove(SystemPathOf(path));
}

std::int64_t GetStreamSize(std::FILE *stream) {
    if (!stream)
        return -1;
    off_t position = ftello(stream);
    if (position < 0 || fseeko(stream, 0, SEEK_END) != 0)
        return -1;
    off_t size = ftello(stream);
    fseeko(stream, position, SEEK_SET);
    return size;
}

bool RemoveFolderTree(const CHAR8 *folder) {
    if (!folder || !*folder)
        return false;
    return platform::RemoveTree(SystemPathOf(folder), true);
}

bool CreateFolderChain(const CHAR8 *folder) {
    if (!folder || !*folder)
        return false;
    const std::string path = SystemPathOf(folder);
    if (path.empty())
        return false;
    if (mkdir(path.c_str(), 0777) == 0)
        return true;
    // Create each missing folder above it; the root is never created.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash + 1);
        if (Exists(prefix))
            continue;
        if (mkdir(prefix.c_str(), 0777) == 0 && Exists(path))
            return true;
    }
    return mkdir(path.c_str(), 0777) == 0;
}

} // namespace qorv
