/*
 * Lists one folder as names with their kinds. The path version opens the folder and hands the
 * descriptor to the other, which reads, classifies and sorts. Kinds are looked up relative to that
 * descriptor, so renaming the folder meanwhile does not redirect the lookups.
 */
#include "platform/FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace qorv {
namespace platform {

namespace {

FolderEntryKind KindOf(int folderFd, const dirent &item) {
    // Most file systems say what an entry is; only links and the rest are looked at.
    if (item.d_type == DT_DIR)
        return FolderEntryKind::Folder;
    if (item.d_type == DT_REG)
        return FolderEntryKind::File;
    struct stat info;
    // Reached for links and for file systems that report DT_UNKNOWN. An entry removed since it was
    // read fails here and is still listed, as Other.
    if (fstatat(folderFd, item.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return FolderEntryKind::Other;
    if (S_ISDIR(info.st_mode))
        return FolderEntryKind::Folder;
    if (S_ISREG(info.st_mode))
        return FolderEntryKind::File;
    if (!S_ISLNK(info.st_mode) || fstatat(folderFd, item.d_name, &info, 0) != 0)
        return FolderEntryKind::Other;
    if (S_ISDIR(info.st_mode))
        return FolderEntryKind::LinkedFolder;
    return S_ISREG(info.st_mode) ? FolderEntryKind::File : FolderEntryKind::Other;
}

} // namespace

bool ListFolder(const std::string &folder, std::vector<FolderEntry> &entries) {
    entries.clear();
    const int fd = folder.empty() ? -1 : open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool listed = ListFolderAt(fd, entries);
    close(fd);
    return listed;
}

bool ListFolderAt(int folderFd, std::vector<FolderEntry> &entries) {
    entries.clear();
    // The reader closes the descriptor it is given: it gets a copy of its own.
    const int own = fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    DIR *dir = own < 0 ? nullptr : fdopendir(own);
    if (dir == nullptr) {
        if (own >= 0)
            close(own);
        return false;
    }
    // The copy shares its read position with folderFd, so without this a second listing of the
    // same descriptor would start where the first stopped.
    rewinddir(dir);
    while (const dirent *item = readdir(dir)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..")
            continue;
        entries.push_back({name, KindOf(folderFd, *item)});
    }
    closedir(dir);
    // Compares bytes, not letters: "Zoo" (0x5A) comes before "apple" (0x61).
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry &a, const FolderEntry &b) { return a.name < b.name; });
    return true;
}

} // namespace platform
} // namespace qorv
