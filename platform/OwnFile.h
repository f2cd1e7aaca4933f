#pragma once
// Files and folders this process writes as its user's own. Every file the engine and the
// programs write goes through here, so that what another user of the machine has put where a
// file goes (a link, a pipe, a folder, a file of theirs) is refused, never written through.
// Paths are UTF-8 system paths (see PathLayer).
#include <cstddef>
#include <cstdio>
#include <string>

#include <sys/types.h>

namespace qorv {
namespace platform {

//! What OpenOwnFile does with what the file holds already. EmptyUnlessShared empties it only
//! when no other descriptor opened so holds it (another process writing the same log): the
//! descriptor keeps a shared lock (flock) on the file for its life, and a file another one
//! holds is kept and written after.
enum class OwnFileStart { Keep, Empty, EmptyUnlessShared };

//! Opens the file at `path` for writing at its end, as a file of this user's own: made with
//! mode 0600 when missing, an existing one set to 0600. Refused (-1, the reason in `error`)
//! when the last name is a link, when it is no regular file (a folder, pipe, device or
//! socket), when another user owns it, or when it has another name beside this one (a hard
//! link someone made to a file of ours). With Empty it is emptied after those checks, never
//! before. With `readWrite` it is open for reading and writing anywhere in it instead. The
//! descriptor is closed on exec; the caller closes it.
int OpenOwnFile(const std::string &path, OwnFileStart start, std::string &error,
                bool readWrite = false);

//! OpenOwnFile(path, Empty, error, true) as a stream for reading and writing ("w+b"); null
//! with the reason. The caller closes it with fclose.
std::FILE *OpenOwnStream(const std::string &path, std::string &error);

//! Makes or empties the file at `path` as OpenOwnFile does and closes it, so that a writer that
//! opens the name itself (a library's) finds a file of ours there, not something planted under
//! a foreseeable name. False with the reason.
bool ClaimOwnFile(const std::string &path, std::string &error);

//! Opens the folder at `path` (links in it resolved first) when it may hold a folder of ours:
//! each folder from "/" down to it, opened by descriptor without following links, is owned by
//! this user or by root and is writable by no one else or sticky (as /tmp is), so that no other
//! user can rename or replace what we make there. The descriptor (O_PATH: for fstat and as a
//! folder to open from; the caller closes it), or -1 with the reason, which names the folder
//! that fails.
int OpenTrustedFolder(const std::string &path, std::string &error);

//! OpenTrustedFolder without the descriptor: true when `path` may hold a folder of ours.
bool MayHoldOwnFolder(const std::string &path, std::string &error);

//! Makes `path` a folder of this user's own that no one else may enter: made with mode 0700
//! when missing, in a parent that may hold it (MayHoldOwnFolder). False, with the reason, when
//! the parent may not, or when it is a link, no folder, another user's, or open to others
//! (checked by descriptor).
bool MakePrivateFolder(const std::string &path, std::string &error);

//! Makes a new folder of ours, mode 0700, named `prefix` plus six unique characters (mkdtemp),
//! in `parent`, which must be able to hold it (MayHoldOwnFolder). Its path (no final "/"), or empty
//! with the reason.
std::string MakePrivateFolderIn(const std::string &parent, const std::string &prefix,
                                std::string &error);

//! Makes a new file of ours at `path`, mode 0600, opened for writing: nothing may stand at the
//! name (O_EXCL, O_NOFOLLOW). The descriptor, closed on exec, or -1 with the reason.
int CreateOwnFile(const std::string &path, std::string &error);

//! Writes `bytes` as the whole file at `path`: a new file of this user's beside it (mode
//! `mode`, less nothing), written, flushed to disk and renamed over the old name, so a failure
//! part-way leaves the old file as it was and nothing is ever written through a link that
//! stands at either name (a link at `path` is replaced, not followed). False with the reason;
//! the new file is then removed.
bool ReplaceOwnFile(const std::string &path, const std::string &bytes, mode_t mode,
                    std::string &error);

//! Writes all of `bytes` to `fd`; false with the system's error text (a full disk gives "No
//! space left on device").
bool WriteAllBytes(int fd, const char *bytes, std::size_t size, std::string &error);

} // namespace platform
} // namespace qorv
