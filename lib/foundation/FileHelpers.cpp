/*
 * Turns engine paths into system paths and hands the work to the platform layer. The wide and
 * narrow variants differ only in that conversion, and a null path becomes an empty one. Stream
 * sizes are read through the C library, and folder chains are built here one level at a time.
 */
#include "foundation/FileHelpers.h"

#include "platform/FileQueries.h"
#include "platform/Folders.h"
#include "platform/PathLayer.h"

namespace qorv {

namespace {

std::string SystemPathOf(const WCS16 *path) {
    return path ? platform::SystemPath(path) : "";
}
std::string SystemPathOf(const CHAR8 *path) {
    return path ? platform::SystemPathNarrow(path) : "";
}

} // namespace

bool PathExistsW(const WCS16 *path) {
    return platform::PathExists(SystemPathOf(path));
}
bool PathExistsA(const CHAR8 *path) {
    return platform::PathExists(SystemPathOf(path));
}

bool IsFileReadableW(const WCS16 *path) {
    return platform::IsReadableRegularFile(SystemPathOf(path));
}
bool IsFileReadableA(const CHAR8 *path) {
    return platform::IsReadableRegularFile(SystemPathOf(path));
}

bool RemoveFileW(const WCS16 *path) {
    return platform::RemoveFile(SystemPathOf(path));
}
bool RemoveFileA(const CHAR8 *path) {
    return platform::RemoveFile(SystemPathOf(path));
}

std::int64_t GetStreamSize(std::FILE *stream) {
    if (!stream)
        return -1;
    // Kept so that the caller's reading or writing place survives the seek to the end.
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
    // Enough when the parent exists already; otherwise the loop makes the parents first.
    if (platform::MakeFolder(path))
        return true;
    // Create each missing folder above it; the root is never created.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        // The slash stays in the prefix: "/a/b/c" gives "/a/" and then "/a/b/".
        const std::string prefix = path.substr(0, slash + 1);
        if (platform::PathExists(prefix))
            continue;
        // With a trailing slash, as in "/a/b/", the last prefix is the whole path, so success is
        // reported here; the final call would find the folder already made.
        if (platform::MakeFolder(prefix) && platform::PathExists(path))
            return true;
    }
    return platform::MakeFolder(path);
}

} // namespace qorv
