#include "platform/FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

namespace qorv {
namespace platform {

namespace {

FolderEntryKind KindOf(int folderFd, const char *name) {
    struct stat info;
    if (fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return FolderEntryKind::Other;
    if (S_ISDIR(info.st_mode))
        return FolderEntryKind::Folder;
    if (S_ISREG(info.st_mode))
        return FolderEntryKind::File;
    if (!S_ISLNK(info.st_mode) || fstatat(folderFd, name, &info, 0) != 0)
        return FolderEntryKind::Other;
    if (S_ISDIR(info.st_mode))
        return FolderEntryKind::LinkedFolder;
    return S_ISREG(info.st_mode) ? FolderEntryKind::File : FolderEntryKind::Other;
}

} // namespace

bool ListFolder(const std::string &folder, std::vector<FolderEntry> &entries) {
    entries.clear();
    DIR *dir = folder.empty() ? nullptr : opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    const int fd = dirfd(dir);
    while (const dirent *item = readdir(dir)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..")
            continue;
        entries.push_back({name, KindOf(fd, item->d_name)});
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry &a, const FolderEntry &b) { return a.name < b.name; });
    return true;
}

} // namespace platform
} // namespace qorv
