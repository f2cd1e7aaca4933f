/*
 * Mounts content archives on an Irrlicht file system and shares each mount among its users. Open
 * derives a prefix from the file's present identity and looks up file system and prefix in a
 * process-wide table; on a miss it creates the archive, adds it to the file system and records the
 * new mount. The table holds weak pointers, so the callers' shared pointers alone decide when the
 * destructor unmounts. OpenModel builds on Open and also picks out the model member.
 */
#include "scene/SceneArchiveMount.h"

#include <map>
#include <mutex>
#include <utility>

#include "foundation/Log.h"
#include "foundation/TextEncoding.h"
#include "scene/SceneArchive.h"

namespace qorv {

namespace {

using MountKey = std::pair<irr::io::IFileSystem *, std::string>;

// The mounts alive, by file system and prefix. A grabbed file system cannot be freed, so its
// address names it for as long as any of its mounts is listed.
struct MountTable {
    std::mutex lock;
    // Weak, so that being listed here never keeps an archive mounted.
    std::map<MountKey, std::weak_ptr<SceneArchiveMount>> mounts;
};

MountTable &Table() {
    static MountTable *table = new MountTable; // outlives every static destructor
    return *table;
}

} // namespace

std::shared_ptr<SceneArchiveMount> SceneArchiveMount::Open(irr::io::IFileSystem *fileSystem,
                                                           const CHAR8 *archivePath) {
    return Open(fileSystem, archivePath, false);
}

std::shared_ptr<SceneArchiveMount> SceneArchiveMount::Open(irr::io::IFileSystem *fileSystem,
                                                           const CHAR8 *archivePath, bool quiet) {
    if (!fileSystem || !archivePath)
        return nullptr;
    irr::io::path prefix;
    if (!SceneArchive::PrefixOf(archivePath, prefix)) {
        if (!quiet)
            Log(__FILE__, __LINE__)(1, "SceneArchive: There is no such archive. %s", archivePath);
        return nullptr;
    }
    // A file rewritten from 100 to 120 bytes gets another prefix, hence another key, and does not
    // match the mount of its older content.
    const MountKey key(fileSystem, std::string(prefix.c_str()));
    MountTable &table = Table();
    {
        std::lock_guard<std::mutex> guard(table.lock);
        const auto found = table.mounts.find(key);
        if (found != table.mounts.end()) {
            // Null once the last owner has let go, even if the destructor has not erased the entry
            // yet; a new mount then takes the entry over.
            if (std::shared_ptr<SceneArchiveMount> live = found->second.lock())
                return live;
        }
    }
    SceneArchive *archive = SceneArchive::Create(fileSystem, archivePath, quiet);
    if (!archive)
        return nullptr;
    if (!fileSystem->addFileArchive(archive)) {
        Log(__FILE__, __LINE__)(1, "SceneArchive: The archive cannot be mounted. %s", archivePath);
        archive->drop();
        return nullptr;
    }
    // addFileArchive keeps the reference Create gave; removeFileArchive will drop it.
    std::shared_ptr<SceneArchiveMount> mount(new SceneArchiveMount(fileSystem, archive));
    std::lock_guard<std::mutex> guard(table.lock);
    // Keyed by the archive's own prefix, since Create queries the file again and it may have
    // changed since the lookup; the destructor searches by this same prefix.
    table.mounts[MountKey(fileSystem, std::string(archive->GetPrefix().c_str()))] = mount;
    return mount;
}

std::shared_ptr<SceneArchiveMount> SceneArchiveMount::OpenModel(irr::io::IFileSystem *fileSystem,
                                                                const CHAR8 *archivePath,
                                                                CSTRING &storedName) {
    std::shared_ptr<SceneArchiveMount> mount = Open(fileSystem, archivePath, true);
    if (!mount)
        return nullptr;
    const std::vector<const ZipFileEntry *> &members = mount->Archive().Members();
    const std::ptrdiff_t found = UnZip::FindCGDataEntry(members);
    // Returning here releases the mount, which unmounts the archive unless another object shares
    // it; storedName stays untouched.
    if (found < 0)
        return nullptr;
    storedName = members[static_cast<std::size_t>(found)]->storedNameA;
    return mount;
}

SceneArchiveMount::SceneArchiveMount(irr::io::IFileSystem *fileSystem, SceneArchive *archive)
    : m_fileSystem(fileSystem), m_archive(archive) {
    m_fileSystem->grab();
}

SceneArchiveMount::~SceneArchiveMount() {
    {
        MountTable &table = Table();
        std::lock_guard<std::mutex> guard(table.lock);
        const auto found =
            table.mounts.find(MountKey(m_fileSystem, std::string(m_archive->GetPrefix().c_str())));
        // Only this mount's own entry: a newer mount of the same key may have replaced it.
        if (found != table.mounts.end() && found->second.expired())
            table.mounts.erase(found);
    }
    // Comes after the table search, which still reads the archive's prefix: removal drops the
    // reference and may delete the archive. The file system is released last because the removal
    // needs it.
    m_fileSystem->removeFileArchive(m_archive);
    m_fileSystem->drop();
}

irr::io::path SceneArchiveMount::MemberPath(const WSTRING &storedName) const {
    return m_archive->GetMemberPath(storedName);
}

irr::io::path SceneArchiveMount::MemberPath(const CHAR8 *storedName) const {
    // A null name is looked up as an empty one.
    return m_archive->GetMemberPath(storedName ? WideOfPath(storedName) : WSTRING());
}

std::size_t SceneArchiveMount::CountOn(irr::io::IFileSystem *fileSystem) {
    MountTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    std::size_t count = 0;
    // An expired entry is a mount whose destructor has yet to erase it, so it is not counted.
    for (const auto &entry : table.mounts)
        if (entry.first.first == fileSystem && !entry.second.expired())
            ++count;
    return count;
}

} // namespace qorv
