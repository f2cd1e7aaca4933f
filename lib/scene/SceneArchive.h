#pragma once
// qorv::SceneArchive: a content archive (ZIP, BOM or QRZ kind, whatever its extension) as an
// Irrlicht file archive, read through qorv::UnZip. Its members are named by a folder-like
// prefix unique to the archive file (resolved path, size, modification time) and their stored
// names, so that two archives holding the same member name never share a mesh or texture in
// Irrlicht's caches. Lookups ignore case, read "\" as "/", resolve "." and "..", and accept
// the name anywhere after a "/" (Irrlicht first asks with the current folder in front).
// A member is inflated the first time it is opened and kept while the archive is mounted: a
// model asks for its mesh and textures more than once. The archive file is held open from the
// listing on, so every member comes from the file that was listed. Its read files are memory read
// files of the file system over the kept bytes, so they must be dropped before the archive is
// (loaders drop them before they return).
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "scene/IrrlichtHeaders.h"

#include "UnZip.h"

namespace qorv {

class ZipListing;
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
    //! `quiet` leaves out the log line (the caller only asks whether it is an archive).
    static SceneArchive *Create(irr::io::IFileSystem *fileSystem, const CHAR8 *archivePath,
                                bool quiet = false);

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
    bool GetRootNames() const { return m_rootNames; }
    //! The members the file list holds, in archive order (index as in getFileList).
    const std::vector<const ZipFileEntry *> &Members() const;
    //! The inflated bytes of member `index`, inflated on first use and kept while the archive
    //! lives; false (logged) when its data cannot be read. `data` is never null on success.
    bool MemberBytes(irr::u32 index, const CHAR8 *&data, std::size_t &size);
    //! How many members were inflated since the archive was read (for tests).
    std::size_t InflationCount() const { return m_inflations; }
    //! The archive file this was read from (Shift-JIS).
    const CSTRING &GetArchivePath() const { return m_archivePath; }

    //! The prefix the archive file at `archivePath` gets as it is now; false when the file
    //! cannot be queried.
    static bool PrefixOf(const CHAR8 *archivePath, irr::io::path &prefix);

    //! What a listing of the archive gives every mount of it: made once a listing (on the
    //! worker that read a line's archive ahead, say), so that a mount costs its frame little.
    struct Index;

private:
    SceneArchive(irr::io::IFileSystem *fileSystem, const CSTRING &archivePath,
                 const irr::io::path &prefix, std::shared_ptr<const ZipListing> listing,
                 std::shared_ptr<const Index> index);
    ~SceneArchive() override;

    irr::io::IFileSystem *m_fileSystem;
    CSTRING m_archivePath;
    irr::io::path m_prefix;
    WSTRING m_prefixKey;                         //!< the prefix as a lookup key, without its "/"
    std::shared_ptr<const ZipListing> m_listing; //!< holds the archive file open
    std::shared_ptr<const Index> m_index;
    //! One member's inflated bytes.
    struct Inflated {
        std::unique_ptr<CHAR8[]> data;
        std::size_t size = 0;
    };
    //! Unpacks `entry` into `inflated`; false, with a log line, when it cannot.
    bool Inflate(UnZip &reader, const ZipFileEntry &entry, Inflated &inflated);
    std::mutex m_inflatedMutex;
    std::unordered_map<irr::u32, Inflated> m_inflated; //!< by member index
    std::size_t m_inflations = 0;
    SceneFileList *m_list = nullptr;
    bool m_rootNames = false;
};

} // namespace qorv
