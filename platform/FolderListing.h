#pragma once
// The entries of one folder, in a fixed order, for callers that walk folder trees.
#include <string>
#include <vector>

namespace qorv {
namespace platform {

//! What a folder entry is. A link counts as what it points at, except that a link to a folder
//! is kept apart so that walks need not follow it (a link back to a parent never ends).
enum class FolderEntryKind {
    File,         //!< a regular file, or a link to one
    Folder,       //!< a real folder
    LinkedFolder, //!< a link to a folder
    Other,        //!< anything else: devices, pipes, sockets, broken links
};

struct FolderEntry {
    std::string name; //!< UTF-8 name as on disk, without a folder
    FolderEntryKind kind = FolderEntryKind::Other;
};

//! The entries of a folder (a UTF-8 system path) without "." and "..", sorted by the bytes of
//! their names, so every machine walks a tree in the same order. False, and no entries, when
//! the path is not a folder that can be read.
bool ListFolder(const std::string &folder, std::vector<FolderEntry> &entries);
//! The same for a folder open as `folderFd` (left open), for callers that work relative to it.
bool ListFolderAt(int folderFd, std::vector<FolderEntry> &entries);

} // namespace platform
} // namespace qorv
