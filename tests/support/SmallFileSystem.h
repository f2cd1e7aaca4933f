#pragma once
// A small file system of a test's own (tmpfs), full or read-only, in a mount namespace of the
// test process's own: nothing outside the process (and the programs it starts) sees it.
#include <cstdio>
#include <string>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace qorvtest {

//! Mounts a 64 KiB tmpfs at `folder` (made when missing), read-only when asked; false where
//! private mounts cannot be had (not root), the caller then skips.
inline bool MountSmallFileSystem(const std::string &folder, bool readOnly) {
    static const bool privateMounts =
        unshare(CLONE_NEWNS) == 0 && mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    if (!privateMounts)
        return false;
    mkdir(folder.c_str(), 0700);
    if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0)
        return false;
    return !readOnly ||
           mount("tmpfs", folder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
}

//! Fills the file system at `folder` to its last block; false when nothing could be written.
inline bool FillFileSystem(const std::string &folder) {
    std::FILE *out = std::fopen((folder + "/filler").c_str(), "wb");
    if (out == nullptr)
        return false;
    const std::string block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), out) == block.size() &&
           std::fflush(out) == 0) {
    }
    std::fclose(out);
    return true;
}

//! Unmounts what MountSmallFileSystem mounted at `folder`.
inline void UnmountSmallFileSystem(const std::string &folder) {
    umount2(folder.c_str(), MNT_DETACH);
}

} // namespace qorvtest
