#include "foundation/archive/ZipListing.h"

#include <algorithm>
#include <deque>
#include <map>
#include <tuple>

#include "foundation/LoadAhead.h"
#include "foundation/archive/ZipRecords.h"
#include "platform/FileQueries.h"
#include "platform/PathLayer.h"

namespace qorv {

namespace {

// A file smaller than this holds too few members to take long to walk.
const std::uint64_t kQuickBytes = 128 * 1024;
// Lists of many members the drawing thread walked, kept beyond their readers, the newest
// first. A read ahead that lists an archive on a worker holds its list with its results
// instead (LoadAhead::Hold): its line takes the list in a later frame, when no reader holds
// it, and a line stopped or gone lets go of it and of its open file.
const std::size_t kKeptLongLists = 2;

struct Identity {
    std::string resolved;
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t lastWrite = 0, lastWriteNanoseconds = 0;
    uINT32 archiveTypes = 0;

    bool operator<(const Identity &other) const {
        return std::tie(resolved, device, inode, size, lastWrite, lastWriteNanoseconds,
                        archiveTypes) < std::tie(other.resolved, other.device, other.inode,
                                                 other.size, other.lastWrite,
                                                 other.lastWriteNanoseconds, other.archiveTypes);
    }
};

bool IdentityOf(const CHAR8 *zipFileName, uINT32 archiveTypes, Identity &identity) {
    if (!zipFileName)
        return false;
    identity.resolved = platform::ResolvedPath(platform::SystemPathNarrow(zipFileName));
    platform::FileFacts facts;
    if (identity.resolved.empty() || !platform::QueryFile(identity.resolved, facts) ||
        !facts.regular)
        return false;
    identity.device = facts.device;
    identity.inode = facts.inode;
    identity.size = facts.size;
    identity.lastWrite = facts.lastWrite;
    identity.lastWriteNanoseconds = facts.lastWriteNanoseconds;
    identity.archiveTypes = archiveTypes;
    return true;
}

struct Kept {
    std::mutex lock;
    std::map<Identity, std::weak_ptr<const ZipListing>> lists;
    std::deque<std::shared_ptr<const ZipListing>> longLists;
};

Kept &TheKept() {
    static Kept *kept = new Kept; // outlives every static destructor
    return *kept;
}

std::shared_ptr<const ZipListing> Find(Kept &kept, const Identity &identity) {
    const auto found = kept.lists.find(identity);
    return found == kept.lists.end() ? nullptr : found->second.lock();
}

// The member count the end record at the file's end gives; false when there is none (or a
// ZIP64 archive, whose count does not fit the record).
bool EndRecordCount(std::istream &file, std::uint64_t fileSize, uINT32 archiveTypes,
                    std::uint32_t &count) {
    ZIPEndOfCentralDirectoryRecord end;
    if (!ReadZipEndRecordAtEnd(file, fileSize, archiveTypes, end) || end.entriesTotal == 0xFFFF)
        return false;
    count = end.entriesTotal;
    return true;
}

} // namespace

std::shared_ptr<const ZipListing> ZipListing::Of(const CHAR8 *zipFileName, uINT32 archiveTypes) {
    Identity identity;
    // Missing, or no regular file (a FIFO would block the open): nothing to walk.
    if (!IdentityOf(zipFileName, archiveTypes, identity))
        return nullptr;
    Kept &kept = TheKept();
    {
        std::lock_guard<std::mutex> guard(kept.lock);
        if (std::shared_ptr<const ZipListing> found = Find(kept, identity))
            return found;
    }
    // Walked outside the lock: two readers asking at once may both walk; the first kept wins.
    std::shared_ptr<ZipListing> listing(new ZipListing);
    listing->m_name = zipFileName;
    listing->m_stream.reset(new ArchiveStream(zipFileName));
    UnZip reader;
    if (!listing->m_stream->is_open() ||
        !reader.ListZipFileEntries(*listing->m_stream, zipFileName, archiveTypes,
                                   listing->m_entries))
        return nullptr;
    // A file changed while it was walked is not kept under the identity it had before.
    Identity after;
    if (!IdentityOf(zipFileName, archiveTypes, after) || after < identity || identity < after)
        return listing;
    std::lock_guard<std::mutex> guard(kept.lock);
    if (std::shared_ptr<const ZipListing> found = Find(kept, identity))
        return found;
    for (auto it = kept.lists.begin(); it != kept.lists.end();)
        it = it->second.expired() ? kept.lists.erase(it) : std::next(it);
    kept.lists[identity] = listing;
    if (listing->m_entries.size() > kQuickMembers && !LoadAhead::Hold(listing)) {
        kept.longLists.push_front(listing);
        if (kept.longLists.size() > kKeptLongLists)
            kept.longLists.pop_back();
    }
    return listing;
}

bool ZipListing::Quick(const CHAR8 *zipFileName, uINT32 archiveTypes) {
    Identity identity;
    if (!IdentityOf(zipFileName, archiveTypes, identity) || identity.size < kQuickBytes)
        return true;
    Kept &kept = TheKept();
    {
        std::lock_guard<std::mutex> guard(kept.lock);
        if (Find(kept, identity))
            return true;
    }
    ArchiveStream file(zipFileName);
    std::uint32_t count = 0;
    return !file.is_open() ||
           (EndRecordCount(file, identity.size, archiveTypes, count) && count <= kQuickMembers);
}

void ZipListing::ForgetAll() {
    Kept &kept = TheKept();
    std::lock_guard<std::mutex> guard(kept.lock);
    kept.lists.clear();
    kept.longLists.clear();
}

} // namespace qorv
