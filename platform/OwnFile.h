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

//! What OpenOwnFile does with what the file holds already.
enum class OwnFileStart { Keep, Empty };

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

//! Makes `path` a folder of this user's own that no one else may enter: made with mode 0700
//! when missing (its parent must exist). False, with the reason, when it is a link, no folder,
//! another user's, or open to others.
bool MakePrivateFolder(const std::string &path, std::string &error);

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
