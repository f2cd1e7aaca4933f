#pragma once
// Folders the engine keeps for itself on this system.
#include <string>

namespace qorv {
namespace platform {

//! The shared folder that temporary folders of ours are made in: $TMPDIR when it is set and may
//! hold a folder of ours (MayHoldOwnFolder in OwnFile.h: no other user can rename what it
//! holds), else /tmp. UTF-8, no trailing "/".
std::string SharedTemporaryBase();

//! True when $TMPDIR is set but not used: `given` is its value and `reason` why.
bool TemporaryBaseRefused(std::string &given, std::string &reason);

//! The process's private temporary folder (UTF-8, ends in "/").
//! Made on first use with mkdtemp in SharedTemporaryBase() as "qorv-PID-XXXXXX", mode 0700,
//! locked by the process while it lives, and removed at normal exit by the process that made it;
//! a forked child never removes it. Making it first removes the folders of that form whose owner
//! is gone (killed, say), so nothing of a killed process outlives the next start. Empty when it
//! cannot be made.
std::string TemporaryFolder();

//! Removes the folders named `prefix` + PID + "-" + six characters in `folder` that are the
//! user's own and whose lock (flock) no process holds: their owner is gone. The lock alone
//! decides: the PID in a name may be a new process's (a container starts its programs with the
//! same PIDs). Other names are left alone.
void RemoveOrphanedFolders(const std::string &folder, const std::string &prefix);

//! The user's own folder in the temporary folder that all users share: "vynplayer-UID" in
//! SharedTemporaryBase(), UID the effective user id (UTF-8, no trailing "/"). Only the path:
//! MakePrivateFolder (OwnFile.h) makes and checks it.
std::string UserTemporaryFolder();

//! Makes a new empty file named `prefix` plus six unique characters in TemporaryFolder(), mode
//! 0600 (mkstemp); its UTF-8 path, or empty when it cannot be made.
std::string CreateTemporaryFile(const std::string &prefix);

//! The user's application-data folder: $XDG_CONFIG_HOME when it is an absolute path, else
//! $HOME/.config (UTF-8, no trailing "/"); empty without a home folder.
std::string ApplicationDataFolder();

//! The user's documents folder: XDG_DOCUMENTS_DIR of user-dirs.dirs in the application-data
//! folder ("$HOME/..." or an absolute path), else $HOME/Documents (UTF-8, no trailing "/");
//! empty without a home folder.
std::string DocumentsFolder();

//! The user's desktop folder: XDG_DESKTOP_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (else
//! ~/.config/user-dirs.dirs), "$HOME/" expanded; else $HOME; empty without either. No final "/".
std::string DesktopFolder();

//! Removes a folder and everything in it without following symbolic links: a link is removed
//! as a link. With `skipDotEntries`, entries whose name begins with "." are left in place (so
//! their folders stay too). True when the folder itself is gone.
bool RemoveTree(const std::string &path, bool skipDotEntries);

//! RemoveTree(path, false) on the process's LaterWork thread (LaterWork.h), which the caller
//! does not wait for and which has done it by the end of the process or module: where
//! the file system discards each freed block at once (ext4 with discard), thousands of removals
//! take seconds.
void RemoveTreeLater(const std::string &path);

} // namespace platform
} // namespace qorv
