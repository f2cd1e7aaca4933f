#pragma once
// qorv::SceneArchive: a content archive (ZIP, BOM or QRZ kind, whatever its extension) as an
// Irrlicht file archive, read through qorv::UnZip. Its members are named by a folder-like
// prefix unique to the archive file (resolved path, size, modification time) and their stored
// names, so that two archives holding the same member name never share a mesh or texture in
// Irrlicht's caches. Lookups ignore case, read "\" as "/", resolve "." and "..", and accept
// the name anywhere after a "/" (Irrlicht first asks with the current folder in front).
// Members are inflated when opened, into a memory read file of the file system.
#include <unordered_map>
#include <vector>

#include <irrlicht.h>

#include "UnZip.h"

namespace qorv {

class SceneFileList;

class SceneArchive : public irr::io::IFileArchive {
public:
    //! What getType gives: never Irrlicht's own EFAT_ZIP.
    static const irr::io::E_FILE_ARCHIVE_TYPE kType;

    //! Reads the member list of the archive at `archivePath` (Shift-JIS). Folder entries and
    //! names that would leave the archive ("..", absolute) are left out. Null, with a log line,
    //! when the file cannot be read as an archive. The result holds one reference (drop it,
    //! or hand it to addFileArchive). `fileSystem` makes the memory read files and must outlive
    //! the archive (it does when it owns it through addFileArchive).
    static SceneArchive *Create(irr::io::IFileSystem *fileSystem, const CHAR8 *archivePath);

    //! The member's bytes as a memory read file named by its full name; null when no member
    //! matches or its data cannot be read (logged).
    irr::io::IReadFile *createAndOpenFile(const irr::io::path &filename) override;
    irr::io::IReadFile *createAndOpenFile(irr::u32 index) override;
    //! Every member, in archive order; full names are the prefix and the stored name.
    const irr::io::IFileList *getFileList() const override;
    irr::io::E_FILE_ARCHIVE_TYPE getType() const override { return kType; }

    //! The prefix that every member name starts with ("qorvarc-<16 hex digits>/").
    const irr::io::path &GetPrefix() const { return m_prefix; }
    //! The name under which loaders find the member of this stored name (UTF-8).
    irr::io::path GetMemberPath(const WSTRING &storedName) const;
    //! Index of the member a requested name means, -1 when none.
    irr::s32 FindMember(const irr::io::path &name) const;
    //! While on, a relative name that holds no prefix (a level naming its textures from the
    //! archive's root) finds this archive's member of that name too. On only while a mesh of
    //! this archive loads, so that two archives never answer for one such name.
    void SetRootNames(bool on) { m_rootNames = on; }
    //! The archive file this was read from (Shift-JIS).
    const CSTRING &GetArchivePath() const { return m_archivePath; }

    //! The prefix the archive file at `archivePath` gets as it is now; false when the file
    //! cannot be queried.
    static bool PrefixOf(const CHAR8 *archivePath, irr::io::path &prefix);

private:
    SceneArchive(irr::io::IFileSystem *fileSystem, const CSTRING &archivePath,
                 const irr::io::path &prefix, std::vector<ZipFileEntry> members);
    ~SceneArchive() override;

    irr::io::IFileSystem *m_fileSystem;
    CSTRING m_archivePath;
    irr::io::path m_prefix;
    WSTRING m_prefixKey; //!< the prefix as a lookup key, without its "/"
    std::vector<ZipFileEntry> m_members;
    std::unordered_map<WSTRING, irr::u32> m_byKey;
    SceneFileList *m_list = nullptr;
    bool m_rootNames = false;
};

} // namespace qorv
