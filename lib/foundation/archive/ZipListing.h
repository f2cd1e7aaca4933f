#pragma once
// qorv::ZipListing: the member list of one archive file, walked once and shared by every reader
// that asks for it while it is kept. An archive of the most members a ZIP holds (65,535) takes
// far longer than a frame to walk; a line's weighing, a read ahead on a worker, the line itself
// and its mount all ask for the same list, and the drawing thread finds it listed already.
// A list is kept by the file's identity (resolved path, device, inode, size and modification
// time), so an archive written anew is walked anew. The file stays open with its list: readers
// that unpack its members from it read what was listed.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "UnZip.h"
#include "foundation/QorvTypes.h"
#include "foundation/archive/ArchiveStream.h"

namespace qorv {

class ZipListing {
public:
    //! Archives of at most this many members are walked well within a frame.
    static const std::uint32_t kQuickMembers = 2048;

    //! The list of the archive named `zipFileName` (Shift-JIS), as UnZip::ListZipFileEntries
    //! lists it: kept, or walked now and kept. Null, with the walk's log line, when the file
    //! cannot be opened or walked (a failure is not kept: it is told again next time).
    static std::shared_ptr<const ZipListing> Of(const CHAR8 *zipFileName, uINT32 archiveTypes);
    //! Whether asking Of for this archive costs the caller little: its list is kept, or the
    //! file is small or missing, or its end record counts at most kQuickMembers members.
    static bool Quick(const CHAR8 *zipFileName, uINT32 archiveTypes);
    //! Forgets every kept list (the lists still held by readers live on).
    static void ForgetAll();

    //! Every member, in archive order (names decoded, paths under an empty base as a new
    //! reader sets them: only whether a member has a path, not where, holds for every reader).
    const std::vector<ZipFileEntry> &Entries() const { return m_entries; }
    //! The archive file the list was walked from, open; read it only under StreamLock().
    std::istream &Stream() const { return *m_stream; }
    std::mutex &StreamLock() const { return m_streamLock; }
    //! The name the archive was first asked for by (for log lines).
    const CSTRING &Name() const { return m_name; }

    //! What a reader derives from the list (a lookup table, say), made once and kept with it;
    //! one of each type. `make` (giving a `Derived *`) runs under a lock until it makes one;
    //! later calls give what it made. A make that gives up (null: a read ahead's line gone) is
    //! not kept. What it makes must not hold the list itself.
    template <class Derived, class Make> std::shared_ptr<const Derived> Derive(Make make) const {
        static const char kind = 0;
        std::lock_guard<std::mutex> guard(m_derivedLock);
        for (const auto &made : m_derived)
            if (made.first == &kind)
                return std::static_pointer_cast<const Derived>(made.second);
        std::shared_ptr<const Derived> made(make(*this));
        if (made)
            m_derived.emplace_back(&kind, made);
        return made;
    }

    ZipListing(const ZipListing &) = delete;
    ZipListing &operator=(const ZipListing &) = delete;

private:
    ZipListing() = default;

    CSTRING m_name;
    std::vector<ZipFileEntry> m_entries;
    std::unique_ptr<ArchiveStream> m_stream;
    mutable std::mutex m_streamLock;
    mutable std::mutex m_derivedLock;
    mutable std::vector<std::pair<const void *, std::shared_ptr<const void>>> m_derived;
};

} // namespace qorv
