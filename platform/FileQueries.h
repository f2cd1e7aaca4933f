#pragma once
// What the engine asks of the file system about one path: its kind, size and dates, and making
// or removing single entries. Paths are UTF-8 system paths (see PathLayer); an empty path names
// nothing.
#include <cstdint>
#include <string>
#include <vector>

namespace qorv {
namespace platform {

//! The kind of an entry.
enum class FileKind { Missing, File, Folder, Other };

//! What QueryFile reports of an entry (links followed).
struct FileFacts {
    bool regular = false;
    std::uint64_t size = 0;
    std::int64_t lastWrite = 0;            //!< seconds since 1970
    std::int64_t lastWriteNanoseconds = 0; //!< the part of a second after lastWrite
    bool ownerWritable = false;
    std::uint64_t device = 0; //!< with `inode`, which file this is whatever its name
    std::uint64_t inode = 0;
};

//! The entry itself, a link not followed: a link is Other; an entry that cannot be read counts
//! as Missing.
FileKind EntryKind(const std::string &path);
//! True when something exists at the path (links followed).
bool PathExists(const std::string &path);
//! True for a regular file, or a link to one.
bool IsRegularFile(const std::string &path);
//! True for a folder, or a link to one.
bool IsFolder(const std::string &path);
//! True when the path names a regular file (links followed) this process may read. Asked of
//! the name without opening it: a look that opens nothing and never waits. What reads the file
//! opens it with OpenForReading, which asks again through its descriptor.
bool IsReadableRegularFile(const std::string &path);
//! Kind, size, last write and owner write permission (links followed); false when missing.
bool QueryFile(const std::string &path, FileFacts &facts);
//! The path with every link, "." and ".." resolved (the entry must exist); empty otherwise.
std::string ResolvedPath(const std::string &path);
//! Opens the regular file at the path (links followed) and gives its path as ResolvedPath does
//! and, with `withBytes`, all its bytes. Asks the file system far fewer times than ResolvedPath
//! and a read. False when it is missing, no regular file or cannot be read.
bool ReadRegularFile(const std::string &path, bool withBytes, std::string &resolved,
                     std::string &bytes);
//! Makes one folder (its parent must exist); false when it exists already or cannot be made.
bool MakeFolder(const std::string &path);
//! The same, with the system's reason in `error` when it fails.
bool MakeFolder(const std::string &path, std::string &error);
//! Removes a file or link, never a folder.
bool RemoveFile(const std::string &path);
//! Removes a folder only when it is empty.
bool RemoveEmptyFolder(const std::string &path);
//! The names of the regular files (and links to them) in a folder, sorted by their bytes; false
//! when the folder cannot be opened.
bool ListRegularFiles(const std::string &folder, std::vector<std::string> &names);

//! The names of every entry of a folder but "." and "..", sorted by their bytes; false when the
//! folder cannot be opened.
bool ListEntries(const std::string &folder, std::vector<std::string> &names);
//! Copies the bytes of a regular file (links followed) to `target`. With `failIfExists` the
//! target is made new, mode 0644 less the umask, and an existing one (a link too) is left alone
//! and the copy fails; else an existing target is emptied and written as OpenOwnFile opens it
//! (refused when it is a link, another user's file or no regular file; mode 0600). A failed copy
//! removes what it wrote. False with the system's error text.
bool CopyRegularFile(const std::string &source, const std::string &target, bool failIfExists,
                     std::string &error);

//! Writes `bytes` as the whole file at `path`, mode 0644 less the umask, as ReplaceOwnFile does
//! (a new file renamed over the old one; a link at the name is replaced, not followed); false
//! with the system's error text.
bool WriteWholeFile(const std::string &path, const std::string &bytes, std::string &error);

} // namespace platform
} // namespace qorv
