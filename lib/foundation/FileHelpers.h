#pragma once
// File and folder chores through the path layer: engine paths (Shift-JIS or wide, any
// separator, any case) reach the system as the files on disk.
#include "foundation/QorvTypes.h"

#include <cstdint>
#include <cstdio>

namespace qorv {

//! The file or folder exists; false for null.
bool PathExistsW(const WCS16 *path);
bool PathExistsA(const CHAR8 *path);

//! A regular file that opens for reading; a folder never counts.
bool IsFileReadableW(const WCS16 *path);
bool IsFileReadableA(const CHAR8 *path);

//! Deletes a file (a link as a link); true on success.
bool RemoveFileW(const WCS16 *path);
bool RemoveFileA(const CHAR8 *path);

//! The size of an open stream (its end position); the position is restored. -1 on failure.
std::int64_t GetStreamSize(std::FILE *stream);

//! Deletes a folder's files and, recursively, its sub-folders, then the folder itself. Entries
//! whose name begins with "." are left (so their folders stay); links are removed as links,
//! never followed. True when the folder was removed.
bool RemoveFolderTree(const CHAR8 *folder);

//! Creates a folder and the missing folders above it. True when this call created the folder;
//! false when it existed before or cannot be made.
bool CreateFolderChain(const CHAR8 *folder);

} // namespace qorv
