#pragma once
// qorv::ScenePathArchive: the second file archive on every device. Mesh files written for a
// system that ignores case name their textures and material files in any case ("EARTH.JPG",
// "Tex\Wall.JPG") and in their own bytes (often CP932); Irrlicht looks for them as written only.
// This archive answers the names that are not found as written with the regular file the
// platform's case-insensitive lookup finds, folder by folder. Names found as written are left to
// Irrlicht. Its file list grows as names are resolved, so existFile finds them too.
#include <mutex>
#include <string>
#include <unordered_map>

#include "scene/IrrlichtHeaders.h"

namespace qorv {

class SceneFileList;

class ScenePathArchive : public irr::io::IFileArchive {
public:
    //! What getType gives: never one of Irrlicht's own types.
    static const irr::io::E_FILE_ARCHIVE_TYPE kType;

    //! Adds a path archive to `fileSystem` unless it has one already. The file system keeps the
    //! archive until it is removed or the file system goes. False when it refuses it.
    static bool Mount(irr::io::IFileSystem *fileSystem);

    //! The regular file a name means, opened by the file system; null when the name is found
    //! as written, or nothing is found.
    irr::io::IReadFile *createAndOpenFile(const irr::io::path &filename) override;
    irr::io::IReadFile *createAndOpenFile(irr::u32 index) override;
    //! The files resolved so far, by their names on disk.
    const irr::io::IFileList *getFileList() const override;
    irr::io::E_FILE_ARCHIVE_TYPE getType() const override { return kType; }

    //! Index in the file list of the file a requested name means, -1 when the name exists as
    //! written, is a folder, or finds nothing.
    irr::s32 Find(const irr::io::path &name);

private:
    explicit ScenePathArchive(irr::io::IFileSystem *fileSystem);
    ~ScenePathArchive() override;

    irr::io::IFileSystem *m_fileSystem; //!< owns this archive, so it outlives it
    SceneFileList *m_list = nullptr;
    std::mutex m_lock;
    std::unordered_map<std::string, irr::u32> m_byRequest; //!< full requested name -> index
    std::unordered_map<std::string, irr::u32> m_byFile;    //!< file on disk -> index
};

} // namespace qorv
