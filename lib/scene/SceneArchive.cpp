#include "scene/SceneArchive.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "foundation/LoadAhead.h"
#include "foundation/Log.h"
#include "foundation/archive/ArchiveStream.h"
#include "foundation/TextEncoding.h"
#include "foundation/archive/ZipListing.h"
#include "foundation/archive/ZipRecords.h"
#include "platform/FileQueries.h"
#include "platform/PathLayer.h"
#include "scene/BytesReadFile.h"
#include "scene/SceneFileList.h"
#include "scene/SceneFileName.h"

namespace qorv {

const irr::io::E_FILE_ARCHIVE_TYPE SceneArchive::kType =
    static_cast<irr::io::E_FILE_ARCHIVE_TYPE>(MAKE_IRR_ID('Q', 'R', 'V', 'A'));

namespace {

// 64-bit FNV-1a: a stable fingerprint of the archive's identity, not a secret.
std::uint64_t Fingerprint(const std::string &text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

bool IsFolderEntry(const ZipFileEntry &entry) {
    return !entry.storedNameW.empty() &&
           (entry.storedNameW.back() == L'/' || entry.storedNameW.back() == L'\\');
}

} // namespace

bool SceneArchive::PrefixOf(const CHAR8 *archivePath, irr::io::path &prefix) {
    if (!archivePath)
        return false;
    const std::string system = platform::SystemPathNarrow(archivePath);
    const std::string resolved = platform::ResolvedPath(system);
    platform::FileFacts facts;
    if (resolved.empty() || !platform::QueryFile(resolved, facts) || !facts.regular)
        return false;
    const std::string identity = resolved + '\n' + std::to_string(facts.size) + '\n' +
                                 std::to_string(facts.lastWrite) + '.' +
                                 std::to_string(facts.lastWriteNanoseconds);
    char text[40];
    std::snprintf(text, sizeof text, "qorvarc-%016llx/",
                  static_cast<unsigned long long>(Fingerprint(identity)));
    prefix = text;
    return true;
}

struct SceneArchive::Index {
    irr::io::path prefix; //!< the prefix the full names were made with
    std::vector<const ZipFileEntry *> members;
    std::vector<const ZipFileEntry *> leftOut; //!< told at every mount
    std::unordered_map<WSTRING, irr::u32> byKey;
    std::shared_ptr<const std::vector<SceneFileList::Item>> items;
};

namespace {

// What every mount of the archive listed in `listing` under `prefix` looks members up by. Null
// when a read ahead's line is gone before it is made: one of the most members takes a tenth of
// a second, which a stop would otherwise wait for.
SceneArchive::Index *MakeIndex(const ZipListing &listing, const irr::io::path &prefix) {
    std::unique_ptr<SceneArchive::Index> index(new SceneArchive::Index);
    index->prefix = prefix;
    auto items = std::make_shared<std::vector<SceneFileList::Item>>();
    std::size_t looked = 0;
    for (const ZipFileEntry &entry : listing.Entries()) {
        if ((++looked & 1023) == 0 && LoadAhead::Cancelled())
            return nullptr;
        if (IsFolderEntry(entry))
            continue;
        if (!entry.refusedReason.empty() ||
            entry.descriptor.uncompressedSize >
                static_cast<uINT32>(std::numeric_limits<irr::s32>::max())) {
            index->leftOut.push_back(&entry);
            continue;
        }
        const irr::u32 at = static_cast<irr::u32>(index->members.size());
        index->members.push_back(&entry);
        // The first of several members with one name wins, as a file system would hold one.
        index->byKey.emplace(SceneNameKey(entry.storedNameW), at);
        items->push_back(SceneFileList::MakeItem(
            prefix + SceneUtf8Path(platform::ToSlashSeparators(entry.storedNameW)),
            static_cast<irr::u32>(entry.dataOffset), entry.descriptor.uncompressedSize, false, at));
    }
    index->items = std::move(items);
    return index.release();
}

} // namespace

SceneArchive *SceneArchive::Create(irr::io::IFileSystem *fileSystem, const CHAR8 *archivePath,
                                   bool quiet) {
    if (!fileSystem || !archivePath)
        return nullptr;
    irr::io::path prefix;
    if (!PrefixOf(archivePath, prefix)) {
        if (!quiet)
            Log(__FILE__, __LINE__)(1, "SceneArchive: There is no such archive. %s", archivePath);
        return nullptr;
    }
    // The listing holds the file open while the archive lives: every member inflates from it,
    // and it answers as it did when listed even when the file's name is removed or given to
    // another file.
    std::shared_ptr<const ZipListing> listing =
        ZipListing::Of(archivePath, ZIP_ACCEPT_BOM | ZIP_ACCEPT_QRZ);
    if (!listing) {
        if (!quiet)
            Log(__FILE__, __LINE__)(1, "SceneArchive: The archive cannot be read. %s", archivePath);
        return nullptr;
    }
    std::shared_ptr<const Index> index = listing->Derive<Index>(
        [&prefix](const ZipListing &listed) { return MakeIndex(listed, prefix); });
    // A file changed between its listing and the look at its identity: a table of its own.
    if (index && index->prefix != prefix)
        index.reset(MakeIndex(*listing, prefix));
    if (!index)
        return nullptr; // a read ahead given up: its line, gone, reads nothing
    for (const ZipFileEntry *entry : index->leftOut)
        Log(__FILE__, __LINE__)(3, "SceneArchive: Member [%s] of [%s] is left out.",
                                entry->storedNameA.c_str(), archivePath);
    return new SceneArchive(fileSystem, archivePath, prefix, std::move(listing), std::move(index));
}

SceneArchive::SceneArchive(irr::io::IFileSystem *fileSystem, const CSTRING &archivePath,
                           const irr::io::path &prefix, std::shared_ptr<const ZipListing> listing,
                           std::shared_ptr<const Index> index)
    : m_fileSystem(fileSystem), m_archivePath(archivePath), m_prefix(prefix),
      m_listing(std::move(listing)), m_index(std::move(index)) {
    m_prefixKey = SceneNameKey(std::string(prefix.c_str()));
    m_list = new SceneFileList(
        m_prefix,
        [this](const irr::io::path &name, bool isFolder) -> irr::s32 {
            return isFolder ? -1 : FindMember(name);
        },
        m_index->items);
}

SceneArchive::~SceneArchive() {
    if (m_list)
        m_list->drop();
}

const std::vector<const ZipFileEntry *> &SceneArchive::Members() const {
    return m_index->members;
}

irr::io::path SceneArchive::GetMemberPath(const WSTRING &storedName) const {
    return m_prefix + SceneUtf8Path(platform::ToSlashSeparators(storedName));
}

irr::s32 SceneArchive::FindMember(const irr::io::path &name) const {
    const WSTRING key = SceneNameKey(std::string(name.c_str()));
    // The prefix as a whole component: at the start or right after a "/".
    std::size_t at = 0;
    while ((at = key.find(m_prefixKey, at)) != WSTRING::npos) {
        const std::size_t end = at + m_prefixKey.size();
        if ((at == 0 || key[at - 1] == L'/') && end < key.size() && key[end] == L'/') {
            const auto found = m_index->byKey.find(key.substr(end + 1));
            return found == m_index->byKey.end() ? -1 : static_cast<irr::s32>(found->second);
        }
        at = end;
    }
    if (m_rootNames && !key.empty() && key[0] != L'/') {
        const auto found = m_index->byKey.find(key);
        return found == m_index->byKey.end() ? -1 : static_cast<irr::s32>(found->second);
    }
    return -1;
}

irr::io::IReadFile *SceneArchive::createAndOpenFile(const irr::io::path &filename) {
    const irr::s32 index = FindMember(filename);
    return index < 0 ? nullptr : createAndOpenFile(static_cast<irr::u32>(index));
}

bool SceneArchive::Inflate(UnZip &reader, const ZipFileEntry &entry, Inflated &inflated) {
    if (LoadAhead::CancelFlag() != nullptr) {
        // A read ahead unpacks from a descriptor of its own (the member's CRC still checks what
        // it reads): the drawing thread's members never wait behind a whole inflate of one.
        ArchiveStream own(m_archivePath.c_str());
        return own.is_open() && reader.ExtractZipFileEntry(own, m_archivePath.c_str(), entry,
                                                           inflated.data, inflated.size);
    }
    std::lock_guard<std::mutex> reading(m_listing->StreamLock());
    return reader.ExtractZipFileEntry(m_listing->Stream(), m_archivePath.c_str(), entry,
                                      inflated.data, inflated.size);
}

bool SceneArchive::MemberBytes(irr::u32 index, const CHAR8 *&data, std::size_t &size) {
    if (index >= m_index->members.size())
        return false;
    const ZipFileEntry &entry = *m_index->members[index];
    try {
        std::lock_guard<std::mutex> lock(m_inflatedMutex);
        auto kept = m_inflated.find(index);
        if (kept == m_inflated.end()) {
            UnZip reader;
            Inflated inflated;
            if (!Inflate(reader, entry, inflated))
                return false;
            if (!inflated.data)
                inflated.data.reset(new CHAR8[1]); // an empty member still needs a buffer
            kept = m_inflated.emplace(index, std::move(inflated)).first;
            ++m_inflations;
        }
        data = kept->second.data.get();
        size = kept->second.size;
        return true;
    } catch (const std::exception &error) {
        // Irrlicht's loaders do not expect exceptions: a member that cannot be held fails.
        Log(__FILE__, __LINE__)(1, "SceneArchive: Member [%s] of [%s] cannot be opened: %s",
                                entry.storedNameA.c_str(), m_archivePath.c_str(), error.what());
        return false;
    }
}

irr::io::IReadFile *SceneArchive::createAndOpenFile(irr::u32 index) {
    const CHAR8 *data = nullptr;
    std::size_t size = 0;
    if (!m_fileSystem || !MemberBytes(index, data, size))
        return nullptr;
    // The archive keeps the bytes; the file only reads them.
    return BytesReadFile::Borrowing(data, size, m_list->getFullFileName(index));
}

const irr::io::IFileList *SceneArchive::getFileList() const {
    return m_list;
}

} // namespace qorv
