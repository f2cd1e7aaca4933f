#pragma once
// qorv::SceneArchiveMount: a content archive mounted on one Irrlicht file system for as long as
// an object loaded from it lives. Every object that loads from an archive holds the shared
// mount; the last one to let go unmounts it. Opening an archive that is mounted already and has
// not changed (same resolved path, size and modification time) shares that mount; a changed
// file gets a mount of its own, under another prefix.
#include <memory>

#include "scene/IrrlichtHeaders.h"

#include "foundation/QorvTypes.h"

namespace qorv {

class SceneArchive;

class SceneArchiveMount {
public:
    //! The mount of the archive at `archivePath` (Shift-JIS, as the data-file search gives it)
    //! on `fileSystem`: the one already there, else a new one added with
    //! IFileSystem::addFileArchive. Null, with a log line, when the file cannot be read as an
    //! archive or the file system refuses it. Call on the thread that drives the device.
    static std::shared_ptr<SceneArchiveMount> Open(irr::io::IFileSystem *fileSystem,
                                                   const CHAR8 *archivePath);

    //! Open for an archive that holds a model: also gives the stored name (Shift-JIS) of the
    //! member UnZip::AnalyzeCGDataInZipFile would find, taken from the mount's own member list.
    //! Null when the archive cannot be mounted or holds no model member; a file that is no
    //! archive is not logged (the caller reports it as the model it is not).
    static std::shared_ptr<SceneArchiveMount>
    OpenModel(irr::io::IFileSystem *fileSystem, const CHAR8 *archivePath, CSTRING &storedName);

    //! Removes the archive from the file system (which drops it).
    ~SceneArchiveMount();
    SceneArchiveMount(const SceneArchiveMount &) = delete;
    SceneArchiveMount &operator=(const SceneArchiveMount &) = delete;

    //! The mounted archive; valid while this mount lives.
    SceneArchive &Archive() const { return *m_archive; }
    //! The name under which the file system finds the member of this stored name (as
    //! qorv::UnZip's member list or Analyze operations give it, wide form).
    irr::io::path MemberPath(const WSTRING &storedName) const;
    //! The same for a Shift-JIS stored name.
    irr::io::path MemberPath(const CHAR8 *storedName) const;

    //! How many mounts are open on `fileSystem` (for tests and traces).
    static std::size_t CountOn(irr::io::IFileSystem *fileSystem);

private:
    SceneArchiveMount(irr::io::IFileSystem *fileSystem, SceneArchive *archive);
    static std::shared_ptr<SceneArchiveMount> Open(irr::io::IFileSystem *fileSystem,
                                                   const CHAR8 *archivePath, bool quiet);

    irr::io::IFileSystem *m_fileSystem; //!< grabbed: it outlives the mount
    SceneArchive *m_archive;            //!< owned by the file system while mounted
};

} // namespace qorv
