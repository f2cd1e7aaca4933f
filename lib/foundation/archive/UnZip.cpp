// Reading half of qorv::UnZip: the walk over the records, extraction into files or memory,
// lookups, and removal of what was unpacked. The writing half is UnZipWriter.cpp.
#include "UnZip.h"

#include <algorithm>
#include <cstdio>

#include "foundation/File.h"
#include "foundation/LoadAhead.h"
#include "foundation/QorvException.h"
#include "foundation/TextEncoding.h"
#include "foundation/archive/ArchiveStream.h"
#include "foundation/archive/UnZipServices.h"
#include "foundation/archive/ZipCodec.h"
#include "foundation/archive/ZipListing.h"
#include "foundation/archive/ZipMemberName.h"

namespace qorv {

namespace {

// Walks an archive record by record from offset 0 and turns its local headers into ZipFileEntry
// values, which the extraction, listing and lookup methods then share. ScanLocalHeader calls
// SetZipFileEntry for each local header; SetPathToZipFileEntry must follow before names or target
// paths are used. ExtractZipFile keeps the entries in m_entryList and unpacks them through
// UnZipFile, which notes made files and folders in m_created so that Clear can delete them. The
// Find and GetMemoryData methods search m_entryList, while the listing, analyzing and one-member
// methods work on entries of their own and leave m_entryList alone.
const CHAR8 *const kSoundExtensions[] = {".wav", ".mp3", nullptr};
const CHAR8 *const kImageExtensions[] = {".psd", ".jpg", ".png", ".tga",
                                         ".bmp", ".pcx", ".gif", nullptr};
const CHAR8 *const kCGDataExtensions[] = {".bm",   ".3ds", ".b3d", ".csm",  ".dae", ".xml",
                                          ".dmf",  ".x",   ".obj", ".ms3d", ".oct", ".mesh",
                                          ".lmts", ".bsp", ".md2", nullptr};

// Part of a name after its last separator.
WSTRING FileNamePart(const WSTRING &name) {
    // Both separators count, since stored names come from the archive as written. "snd\a.wav"
    // gives "a.wav"; "snd/" gives an empty name, because nothing follows its separator.
    const std::size_t sep = name.find_last_of(L"/\\");
    return sep == WSTRING::npos ? name : name.substr(sep + 1);
}

// The dot stays in the result, as in the extension lists and in the text the lookups compare with.
// "a.tar.gz" gives ".gz" and "readme" gives an empty string. It expects a name without folders: in
// "v1.2/readme" it would take ".2/readme".
WSTRING ExtensionPart(const WSTRING &fileName) {
    const std::size_t dot = fileName.rfind(L'.');
    return dot == WSTRING::npos ? WSTRING() : fileName.substr(dot);
}

// These two overloads let the FirstByExtension template run over a vector of entries and over a
// vector of pointers to entries. The pointer form dereferences at once, so the pointers must not
// be null.
const ZipFileEntry &EntryOf(const ZipFileEntry &entry) {
    return entry;
}
const ZipFileEntry &EntryOf(const ZipFileEntry *entry) {
    return *entry;
}

// The kinds rank by the extension list first, archive order second; refused names never count.
// One pass: each member's extension is compared with the list once.
template <class Entries>
std::ptrdiff_t FirstByExtension(const Entries &entries, const CHAR8 *const *extensions) {
    // The list is widened once before the loop, since extensionW is wide text and the comparison
    // runs for each member.
    std::vector<WSTRING> wanted;
    for (const CHAR8 *const *ext = extensions; *ext; ++ext)
        wanted.push_back(WideOfPath(*ext));
    // A rank equal to the list's size means that nothing was found yet. The outer loop stops as
    // soon as the rank reaches 0, because no later member can beat the first extension.
    std::size_t bestRank = wanted.size();
    std::ptrdiff_t best = -1;
    for (std::size_t i = 0; i < entries.size() && bestRank > 0; ++i) {
        const ZipFileEntry &entry = EntryOf(entries[i]);
        if (!entry.refusedReason.empty() || entry.extensionW.empty())
            continue;
        // Only ranks better than the current best are tried, so among members of equal rank the
        // earliest stays. With the image list and members a.png, b.jpg, c.jpg: a.png sets rank 2,
        // b.jpg lowers it to 1, c.jpg is then compared with ".psd" alone, and the index of b.jpg
        // is returned.
        for (std::size_t rank = 0; rank < bestRank; ++rank) {
            // The length test comes first because it is cheap and rules out many pairs before the
            // comparison that ignores case.
            if (wanted[rank].size() == entry.extensionW.size() &&
                UnZipEqualsIgnoreCase(entry.extensionW, wanted[rank])) {
                bestRank = rank;
                best = static_cast<std::ptrdiff_t>(i);
                break;
            }
        }
    }
    // The result is -1 when no member matches; callers must test for it before using it as an
    // index.
    return best;
}

// Reads the central directory for the sizes of members that give them only in a data
// descriptor behind their data (written to a pipe, or by jar). The end record is looked for from
// the end of the file, where nothing may follow its comment.
void ReadCentralSizes(std::istream &file, std::uint64_t fileSize, uINT32 archiveTypes,
                      ZipCentralSizes &sizes) {
    sizes.clear();
    ZIPEndOfCentralDirectoryRecord end;
    // Without an end record the map stays empty. The walk then still accepts members whose local
    // header gives their sizes, but refuses those that depend on the central directory.
    if (!ReadZipEndRecordAtEnd(file, fileSize, archiveTypes, end))
        return;
    file.clear();
    file.seekg(static_cast<std::streamoff>(end.centralDirectoryOffset), std::ios::beg);
    for (uSHORT16 i = 0; i < end.entriesTotal; ++i) {
        ZIPCentralDirectoryFileHeader central;
        // A damaged or foreign record ends the reading without an error, and the sizes gathered so
        // far stay in the map. A member that is missing from it is treated by SetZipFileEntry as
        // one the central directory does not describe.
        if (!ReadZipCentralDirectoryFileHeader(file, central) ||
            ClassifyZipSignature(central.signature).record != ZipRecordKind::CentralHeader)
            return;
        std::uint64_t uncompressed = central.uncompressedSize;
        std::uint64_t compressed = central.compressedSize;
        std::uint64_t offset = central.localHeaderOffset;
        // The order of the pointers matters: a ZIP64 extra field holds values only for the marked
        // fields, in the sequence uncompressed size, compressed size, header offset. Another order
        // would put a value into the wrong variable.
        ResolveZip64Fields(central.extraField, {&uncompressed, &compressed, &offset});
        // The key is the offset of the member's local header, not its name, since names can occur
        // twice in an archive. SetZipFileEntry works out the same offset from the position of the
        // data.
        sizes[offset] = {central.crc32, compressed, uncompressed};
    }
}

// An archive of more members than an archive of ours can hold is no content the player uses,
// and each listed member costs far more memory than its few bytes in the file.
constexpr std::size_t kMostMembers = 65535;

void WalkFailed(const CHAR8 *zipFileName, const CSTRING &reason) {
    UnZipLogError("UnZip: The archive [%s] cannot be read: %s.", zipFileName, reason.c_str());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Life cycle

UnZip::UnZip() : m_created(std::make_shared<ZipExtractionRecord>()) {
    QORV_TRY
    CSTRING temporaryFolder;
    int extractCount = 0;
    // Without a temporary folder nothing unpacks to files (never into the current folder).
    if (UnZipConfiguredFolder(temporaryFolder, extractCount) && !temporaryFolder.empty()) {
        SetExtractFolder(temporaryFolder.c_str());
        // A count of 3 gives "VYN_PLAY(3)/". The closing slash is needed because SetExtractedPaths
        // joins folder and member name by plain concatenation. The name has an effect only while
        // m_useSubFolder is set, and SetExtractSubFolder can replace it.
        m_extractSubFolder = "VYN_PLAY(" + std::to_string(extractCount) + ")/";
    }
    QORV_CATCH("UnZip::UnZip()")
}

// A copy takes the entry list and shares the m_created record with its source. The first of them
// to be cleared or destroyed therefore deletes the unpacked files for all the others too.
UnZip::UnZip(const UnZip &other) = default;

UnZip &UnZip::operator=(const UnZip &other) = default;

UnZip::~UnZip() {
    try {
        QORV_TRY
        Clear();
        QORV_CATCH("UnZip::~UnZip()")
    } catch (...) {
        // A destructor must not throw: what could not be deleted stays behind.
    }
}

// Stores the folder in the form the path code relies on: forward slashes and one at the end, so
// "a\b" becomes "a/b/". An empty name becomes "./", the current folder. A null name returns false
// and leaves the folder set before unchanged. Entries that already have their paths keep them.
bool UnZip::SetExtractFolder(const CHAR8 *extractFolderName) {
    QORV_TRY
    if (!extractFolderName)
        return false;
    WSTRING folder = WideOfPath(extractFolderName);
    folder = UnZipSlashSeparators(folder);
    if (folder.empty())
        folder = L"./";
    if (folder.back() != L'/')
        folder.push_back(L'/');
    m_extractFolder = NarrowPathOf(folder);
    return true;
    QORV_CATCH("UnZip::SetExtractFolder(const CHAR8* extractFolderName)")
}

bool UnZip::SetExtractFolder(const WCS16 *extractFolderName) {
    QORV_TRY
    if (!extractFolderName)
        return false;
    return SetExtractFolder(NarrowPathOf(extractFolderName).c_str());
    QORV_CATCH("UnZip::SetExtractFolder(const WCS16* extractFolderName)")
}

// Turning the sub-folder off keeps its name but stops SetExtractedPaths from adding it. Asking for
// a new one replaces the name and turns it on. Any other value changes nothing, and paths already
// worked out for entries stay as they are.
void UnZip::SetExtractSubFolder(E_EXTRACT_SUB_FOLDER subFolderSetting) {
    QORV_TRY
    if (subFolderSetting == E_EXTRACT_SUB_FOLDER_NOT_USE) {
        m_useSubFolder = false;
    } else if (subFolderSetting == E_EXTRACT_SUB_FOLDER_NEW) {
        char name[16];
        // The remainder keeps the number within five digits: a random value of 32809 gives 42 and
        // so "VYN_00042/". That is 10 characters and the terminator, which fit the 16-byte buffer.
        std::snprintf(name, sizeof name, "VYN_%05d/", UnZipRandom() % 32767);
        m_extractSubFolder = name;
        m_useSubFolder = true;
    }
    QORV_CATCH("UnZip::SetExtractSubFolder(E_EXTRACT_SUB_FOLDER subFolderSetting)")
}

// ---------------------------------------------------------------------------------------------
// Record readers

bool UnZip::SetZIPFileHeader(std::istream &file, ZIPFileHeader &dest) {
    QORV_TRY
    return ReadZipFileHeader(file, dest);
    QORV_CATCH("UnZip::SetZIPFileHeader(std::istream &file, ZIPFileHeader &dest)")
}

// Reads the three fields at the stream's position and expects no signature there. SetZipFileEntry
// has to step over the optional signature first, otherwise those four bytes would be taken for the
// CRC-32.
bool UnZip::SetZIPFileDataDescriptor(std::istream &file, ZIPFileDataDescriptor &dest) {
    QORV_TRY
    return ReadZipFileDataDescriptor(file, dest);
    QORV_CATCH("UnZip::SetZIPFileDataDescriptor(std::istream &file, ZIPFileDataDescriptor &dest)")
}

// The walk needs this record, and those read by the methods below, only to get past them: it looks
// at whether the read was complete and at where the stream stands afterwards, then drops the
// contents.
bool UnZip::SetZIPCentralDirectoryFileHeader(std::istream &file,
                                             ZIPCentralDirectoryFileHeader &dest) {
    QORV_TRY
    return ReadZipCentralDirectoryFileHeader(file, dest);
    QORV_CATCH("UnZip::SetZIPCentralDirectoryFileHeader(std::istream &file, "
               "ZIPCentralDirectoryFileHeader &dest)")
}

bool UnZip::SetZIPEndOfCentralDirectoryRecord(std::istream &file,
                                              ZIPEndOfCentralDirectoryRecord &dest) {
    QORV_TRY
    return ReadZipEndOfCentralDirectoryRecord(file, dest);
    QORV_CATCH("UnZip::SetZIPEndOfCentralDirectoryRecord(std::istream &file, "
               "ZIPEndOfCentralDirectoryRecord &dest)")
}

bool UnZip::SetZip64EndOfCentralDirectoryRecord(std::istream &file,
                                                Zip64EndOfCentralDirectoryRecord &dest) {
    QORV_TRY
    return ReadZip64EndOfCentralDirectoryRecord(file, dest);
    QORV_CATCH("UnZip::SetZip64EndOfCentralDirectoryRecord(std::istream &file, "
               "Zip64EndOfCentralDirectoryRecord &dest)")
}

bool UnZip::SetZip64EndOfCentralDirectoryLocator(std::istream &file,
                                                 Zip64EndOfCentralDirectoryLocator &dest) {
    QORV_TRY
    return ReadZip64EndOfCentralDirectoryLocator(file, dest);
    QORV_CATCH("UnZip::SetZip64EndOfCentralDirectoryLocator(std::istream &file, "
               "Zip64EndOfCentralDirectoryLocator &dest)")
}

bool UnZip::SetZIPArchiveExtraDataRecord(std::istream &file, ZIPArchiveExtraDataRecord &dest) {
    QORV_TRY
    return ReadZipArchiveExtraDataRecord(file, dest);
    QORV_CATCH(
        "UnZip::SetZIPArchiveExtraDataRecord(std::istream &file, ZIPArchiveExtraDataRecord &dest)")
}

bool UnZip::SetZIPCentralDirectoryDigitalSignature(std::istream &file,
                                                   ZIPCentralDirectoryDigitalSignature &dest) {
    QORV_TRY
    return ReadZipCentralDirectoryDigitalSignature(file, dest);
    QORV_CATCH("UnZip::SetZIPCentralDirectoryDigitalSignature(std::istream &file, "
               "ZIPCentralDirectoryDigitalSignature &dest)")
}

// ---------------------------------------------------------------------------------------------
// The walk

namespace {

// A member that lists an archive already open.
using ListOpenArchive = bool (UnZip::*)(std::istream &, const CHAR8 *, uINT32,
                                        std::vector<ZipFileEntry> &);

// Opens the archive named `zipFileName` and lists it with `list`; false, list empty, when there
// is no name or the file cannot be opened.
bool ListNamedArchive(UnZip &reader, ListOpenArchive list, const CHAR8 *zipFileName,
                      uINT32 archiveTypes, std::vector<ZipFileEntry> &entryList) {
    entryList.clear();
    if (!zipFileName)
        return false;
    ArchiveStream archive(zipFileName);
    // The open test comes first, so `list` never runs on a stream without a file. The archive
    // closes when this function returns; entries hold offsets into the file and no tie to this
    // stream.
    return archive.is_open() && (reader.*list)(archive, zipFileName, archiveTypes, entryList);
}

} // namespace

// Opens the archive for the one walk and closes it again. The ListOpenArchive parameter type makes
// the compiler pick the overload that takes a stream, so this does not call itself.
bool UnZip::ScanLocalHeader(const CHAR8 *zipFileName, uINT32 archiveTypes,
                            std::vector<ZipFileEntry> &entryList) {
    QORV_TRY
    return ListNamedArchive(*this, &UnZip::ScanLocalHeader, zipFileName, archiveTypes, entryList);
    QORV_CATCH("UnZip::ScanLocalHeader(const CHAR8* zipFileName, uINT32 archiveTypes, "
               "std::vector<ZipFileEntry> &entryList)")
}

// Reads the records in file order, each starting where the one before ended, and appends an entry
// for each local header. The names in the entries are still the raw stored bytes, and no paths are
// set. When it returns false, entryList may hold the members met before the failure, so callers
// must not use it then.
bool UnZip::ScanLocalHeader(std::istream &file, const CHAR8 *zipFileName, uINT32 archiveTypes,
                            std::vector<ZipFileEntry> &entryList) {
    QORV_TRY
    entryList.clear();
    file.clear();
    file.seekg(0, std::ios::end);
    const std::streamoff endPos = file.tellg();
    if (endPos < 0)
        return false;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(endPos);
    file.seekg(0, std::ios::beg);

    // An archive counts as readable only if it holds at least one local header; a file with
    // nothing but an end record, or an empty file, gives false.
    bool metLocalHeader = false;
    ZipCentralSizes centralSizes;
    bool centralRead = false;
    std::uint64_t pos = 0;
    LoadAhead::Point("archive-walk");
    while (pos < fileSize) {
        // A walk ahead of its line (of 65,535 members, say) ends once the line is gone.
        if (LoadAhead::Cancelled())
            return false;
        // One to three bytes after the last record end the walk like the end of the file.
        if (fileSize - pos < 4)
            break;
        uCHAR8 sigBytes[4] = {0, 0, 0, 0};
        file.seekg(static_cast<std::streamoff>(pos), std::ios::beg);
        file.read(reinterpret_cast<char *>(sigBytes), 4);
        if (file.gcount() != 4)
            break;
        // Back to the start of the signature, because the record readers read the whole record
        // with its signature, and the marker case steps over the four bytes itself.
        file.seekg(static_cast<std::streamoff>(pos), std::ios::beg);
        // The bytes are joined in little-endian order: 50 4B 03 04 gives 0x04034B50, a local
        // header. The top byte is cast before its shift, since shifting a value of 0x80 or more by
        // 24 bits would not fit a signed int.
        const uINT32 signature = static_cast<uINT32>(sigBytes[0]) | (sigBytes[1] << 8) |
                                 (sigBytes[2] << 16) | (static_cast<uINT32>(sigBytes[3]) << 24);
        const ZipSignatureInfo info = ClassifyZipSignature(signature);
        // Anything that is no known record, or of a kind the caller did not ask for, ends the walk
        // with no log line. A file that is simply not an archive is thus turned down quietly,
        // unlike a damaged one, which goes through WalkFailed.
        if (info.record == ZipRecordKind::Unknown || !ZipKindAccepted(archiveTypes, info.kind))
            return false;

        bool complete = true;
        switch (info.record) {
        case ZipRecordKind::Marker:
            file.seekg(4, std::ios::cur);
            break;
        case ZipRecordKind::LocalHeader: {
            ZIPFileHeader header;
            complete = SetZIPFileHeader(file, header);
            if (!complete)
                break;
            // The central directory's sizes: for members that give theirs only behind their
            // data, and to hold the others' local sizes to.
            if (!centralRead) {
                // The flag is set before the attempt, so the central directory is read at most
                // once per walk, even if it gives nothing.
                centralRead = true;
                const std::streamoff here = file.tellg();
                ReadCentralSizes(file, fileSize, archiveTypes, centralSizes);
                file.clear();
                // ReadCentralSizes leaves the stream elsewhere, maybe at its end. SetZipFileEntry
                // takes the current position as the start of the member's data, so the stream must
                // stand right behind the local header again.
                file.seekg(here, std::ios::beg);
            }
            // The test comes before the append, so 65,535 members are accepted and the next local
            // header makes the whole walk fail.
            if (entryList.size() == kMostMembers) {
                WalkFailed(zipFileName,
                           "it holds more than " + std::to_string(kMostMembers) + " members");
                return false;
            }
            ZipFileEntry entry;
            if (!SetZipFileEntry(file, header, entry, centralSizes)) {
                // SetZipFileEntry leaves its reason in the entry, which is dropped here and never
                // reaches the list. One such member makes the whole archive unreadable, since the
                // place of the next record can no longer be relied on.
                WalkFailed(zipFileName, entry.refusedReason);
                return false;
            }
            entryList.push_back(std::move(entry));
            metLocalHeader = true;
            break;
        }
        case ZipRecordKind::CentralHeader: {
            ZIPCentralDirectoryFileHeader record;
            complete = SetZIPCentralDirectoryFileHeader(file, record);
            break;
        }
        case ZipRecordKind::EndRecord: {
            ZIPEndOfCentralDirectoryRecord record;
            complete = SetZIPEndOfCentralDirectoryRecord(file, record);
            break;
        }
        case ZipRecordKind::Zip64EndRecord: {
            Zip64EndOfCentralDirectoryRecord record;
            complete = SetZip64EndOfCentralDirectoryRecord(file, record);
            break;
        }
        case ZipRecordKind::Zip64Locator: {
            Zip64EndOfCentralDirectoryLocator record;
            complete = SetZip64EndOfCentralDirectoryLocator(file, record);
            break;
        }
        case ZipRecordKind::ExtraData: {
            ZIPArchiveExtraDataRecord record;
            complete = SetZIPArchiveExtraDataRecord(file, record);
            break;
        }
        case ZipRecordKind::DigitalSignature: {
            ZIPCentralDirectoryDigitalSignature record;
            complete = SetZIPCentralDirectoryDigitalSignature(file, record);
            break;
        }
        case ZipRecordKind::Unknown:
            return false;
        }
        if (!complete) {
            WalkFailed(zipFileName, "a record is cut short by the end of the file");
            return false;
        }
        const std::streamoff next = file.tellg();
        // Each turn has to move forward. A record that leaves the stream at or before its own
        // start would otherwise make the loop run without end.
        if (next < 0 || static_cast<std::uint64_t>(next) <= pos)
            return false;
        pos = static_cast<std::uint64_t>(next);
    }
    return metLocalHeader;
    QORV_CATCH("UnZip::ScanLocalHeader(std::istream &file, const CHAR8* zipFileName, "
               "uINT32 archiveTypes, std::vector<ZipFileEntry> &entryList)")
}

// Needs the stream right behind the local header with its name and extra field. It settles the
// member's sizes, then leaves the stream behind the data and any descriptor, where ScanLocalHeader
// looks for the next record. Names beyond the raw storedNameA and the target paths are left to
// SetPathToZipFileEntry.
bool UnZip::SetZipFileEntry(std::istream &file, ZIPFileHeader &header, ZipFileEntry &entry,
                            const ZipCentralSizes &centralSizes) {
    QORV_TRY
    // On failure the reason goes to refusedReason; the caller, who knows the archive, logs it.
    entry.utf8Name = (header.flags & ZIP_FLAG_UTF8_NAME) != 0;
    entry.storedNameA = header.fileName;
    entry.compressionMethod = header.compressionMethod;
    const std::streamoff dataPos = file.tellg();
    file.seekg(0, std::ios::end);
    const std::streamoff endPos = file.tellg();
    if (dataPos < 0 || endPos < 0) {
        entry.refusedReason = "the archive cannot be positioned";
        return false;
    }
    const std::uint64_t fileSize = static_cast<std::uint64_t>(endPos);
    entry.dataOffset = static_cast<std::uint64_t>(dataPos);
    const bool hasDescriptor = (header.flags & ZIP_FLAG_DATA_DESCRIPTOR) != 0;
    // Streaming writers mark sizes of a ZIP64 member and give them in its extra field; its data
    // descriptor then has 8-byte sizes.
    std::size_t zip64At = 0, zip64Size = 0;
    const bool zip64 = FindZipExtraBlock(header.extraField, ZIP_EXTRA_ZIP64, zip64At, zip64Size);
    Zip64FileDataDescriptor sizes{header.descriptor.crc32, header.descriptor.compressedSize,
                                  header.descriptor.uncompressedSize};
    // A mark without the ZIP64 field to resolve it stays a 32-bit size: such a member is refused
    // as too large when unpacked, or its data runs past the end of the file.
    ResolveZip64Fields(header.extraField, {&sizes.uncompressedSize, &sizes.compressedSize});
    // Counts back from the data to the header's start, the key in centralSizes. With data at 138,
    // the fixed part of 30 bytes, a name of 8 and no extra field, this gives 138 - 30 - 8 - 0 =
    // 100.
    const std::uint64_t headerPos =
        entry.dataOffset - ZIP_LOCAL_HEADER_SIZE - header.fileNameLength - header.extraFieldLength;
    const auto found = centralSizes.find(headerPos);
    // The check is skipped for members with a descriptor, whose local sizes may be zero by design,
    // and for members the central directory does not list. ZIP64 sizes have been resolved on both
    // sides by now, so real values are compared and not marks.
    if (!hasDescriptor && found != centralSizes.end() &&
        (found->second.compressedSize != sizes.compressedSize ||
         found->second.uncompressedSize != sizes.uncompressedSize)) {
        // Which of the two is right cannot be told: the archive is damaged.
        entry.refusedReason = "the local and central headers of member [" + header.fileName +
                              "] give different sizes (the archive is damaged)";
        return false;
    }
    // A descriptor flag alone does not send the code to the central directory: a local header that
    // gives a usable compressed size keeps it. Zero or the mark means the size is not known here,
    // and without it the end of the data cannot be found.
    if (hasDescriptor && (sizes.compressedSize == 0 || sizes.compressedSize == ZIP64_FIELD_MARK)) {
        // Sizes only behind the data: take them from the central directory.
        if (found == centralSizes.end()) {
            entry.refusedReason = "member [" + header.fileName +
                                  "] gives its sizes only in a data descriptor, and the central "
                                  "directory does not give them";
            return false;
        }
        sizes = found->second;
    }
    // Compared by subtraction, since adding a huge 64-bit size to the offset could wrap around and
    // pass. The data offset cannot exceed the file size, as the header before it was read from the
    // file. With 1000 bytes and data at 900, a size of 100 passes and 101 is refused.
    if (sizes.compressedSize > fileSize - entry.dataOffset) {
        entry.refusedReason =
            "the data of member [" + header.fileName + "] runs past the end of the file";
        return false;
    }
    const std::uint64_t dataEnd = entry.dataOffset + sizes.compressedSize;
    file.seekg(static_cast<std::streamoff>(dataEnd), std::ios::beg);
    if (hasDescriptor) {
        uCHAR8 sig[4] = {0, 0, 0, 0};
        file.read(reinterpret_cast<char *>(sig), 4);
        // The descriptor's signature 50 4B 07 08 is optional. When it is there, the stream already
        // stands behind it at the CRC-32; when not, the four bytes read belong to the descriptor
        // and the stream goes back to its start.
        const bool signed_ = file.gcount() == 4 && sig[0] == 0x50 && sig[1] == 0x4B &&
                             sig[2] == 0x07 && sig[3] == 0x08;
        // At the end of the file the short read has set the fail bit, and the seek and reads that
        // follow would not work until it is cleared.
        file.clear();
        if (!signed_)
            file.seekg(static_cast<std::streamoff>(dataEnd), std::ios::beg);
        bool read = false;
        // The width must match the writer's: the ZIP64 form is 20 bytes and the plain one 12.
        // Reading the wrong one would leave the stream in the middle of a record and break the
        // walk at the next signature.
        if (zip64) {
            read = ReadZip64FileDataDescriptor(file, sizes);
        } else {
            ZIPFileDataDescriptor descriptor;
            read = SetZIPFileDataDescriptor(file, descriptor);
            // The descriptor's values replace those used to find it, also the CRC-32, which
            // streaming writers cannot give in the local header. UnpackZipMember later checks the
            // member against these.
            sizes = {descriptor.crc32, descriptor.compressedSize, descriptor.uncompressedSize};
        }
        if (!read) {
            entry.refusedReason =
                "the data descriptor of member [" + header.fileName + "] is cut short";
            return false;
        }
    }
    // Sizes past 32 bits keep the mark: such a member is refused as too large when unpacked.
    auto narrow = [](std::uint64_t size) {
        return static_cast<uINT32>(std::min<std::uint64_t>(size, ZIP64_FIELD_MARK));
    };
    // From here on the 32-bit sizes in the entry are what the unpacking methods go by, whichever
    // of the local header, the extra field, the central directory or the descriptor they came
    // from.
    header.descriptor = {sizes.crc32, narrow(sizes.compressedSize), narrow(sizes.uncompressedSize)};
    entry.descriptor = header.descriptor;
    entry.toMemory = false;
    entry.memoryData.clear();
    return true;
    QORV_CATCH(
        "UnZip::SetZipFileEntry(std::istream &file, ZIPFileHeader &header, ZipFileEntry &entry)")
}

// Decodes the stored name and fills the name, extension and path fields from it. storedNameA holds
// the archive's raw bytes before the call and the converted name after it, so utf8Name describes
// it only until then. Call this once per walked entry; to change the target folder later, use
// SetExtractedPaths.
void UnZip::SetPathToZipFileEntry(const CHAR8 *path, ZipFileEntry &entry) {
    QORV_TRY
    const CSTRING base = path ? path : "";
    // Separators are looked for in wide text: Shift-JIS trail bytes can be 0x5C.
    WSTRING stored;
    ConvertMultiByteToWide(entry.storedNameA, stored,
                           entry.utf8Name ? CODE_KIND_UTF8 : CODE_KIND_SJIS);
    entry.storedNameW = stored;
    entry.storedNameA = NarrowPathOf(stored);
    entry.fileNameW = FileNamePart(stored);
    entry.fileNameA = NarrowPathOf(entry.fileNameW);
    // The extension is taken from the last part of the name, so a dot in a folder name does not
    // count.
    entry.extensionW = ExtensionPart(entry.fileNameW);
    entry.extensionA = NarrowPathOf(entry.extensionW);
    SetExtractedPaths(base.c_str(), entry);
    entry.toMemory = false;
    entry.memoryData.clear();
    QORV_CATCH("UnZip::SetPathToZipFileEntry(const CHAR8* path, ZipFileEntry &entry)")
}

// Works from storedNameW alone and can be repeated with another base or sub-folder. `path` must
// end in a separator or be empty, since it is joined as it stands. For base "out/", sub-folder
// "VYN_00042/" and name "snd/a.wav", the path is "out/VYN_00042/snd/a.wav" and the top folder
// "out/VYN_00042/"; without the sub-folder the top folder is "out/snd/".
void UnZip::SetExtractedPaths(const CHAR8 *path, ZipFileEntry &entry) {
    QORV_TRY
    const CSTRING base = path ? path : "";
    const WSTRING &stored = entry.storedNameW;
    // The old results go first, so an entry that is now refused keeps no path from an earlier
    // call, and one that is now accepted keeps no old refusal.
    entry.extractedPathA.clear();
    entry.extractedPathW.clear();
    entry.topFolderA.clear();
    entry.topFolderW.clear();
    entry.refusedReason.clear();
    WSTRING relative;
    CSTRING reason;
    if (ConfineZipMemberName(stored, relative, reason)) {
        // Below the base: the sub-folder when used, then the confined name.
        const WSTRING below =
            (m_useSubFolder ? WideOfPath(m_extractSubFolder) : WSTRING()) + relative;
        entry.extractedPathA = NarrowPathOf(WideOfPath(base) + below);
        // The wide path is made from the narrow one and not from the original text, so both forms
        // name the same file even if the narrow form changed a character.
        entry.extractedPathW = WideOfPath(entry.extractedPathA);
        const std::size_t sep = below.find(L'/');
        // A member directly in the base, with no sub-folder in use, has no top folder, and both
        // fields stay empty.
        if (sep != WSTRING::npos) {
            entry.topFolderA = NarrowPathOf(WideOfPath(base) + below.substr(0, sep + 1));
            entry.topFolderW = WideOfPath(entry.topFolderA);
        }
    } else {
        // A refused entry stays in the list with an empty path. UnZipFile reports the reason, and
        // the lookups and FirstByExtension pass over it.
        entry.refusedReason = reason;
    }
    QORV_CATCH("UnZip::SetExtractedPaths(const CHAR8* path, ZipFileEntry &entry)")
}

// ---------------------------------------------------------------------------------------------
// Extraction

bool UnZip::ExtractZipFile(const CHAR8 *zipFileName, bool toMemory, uINT32 archiveTypes) {
    QORV_TRY
    if (!zipFileName) {
        UnZipLogError("UnZip: The ZIP file name is NULL.");
        return false;
    }
    // Deletes what the previous extraction left before the list that describes it is replaced. It
    // also destroys the entries, so zipFileName must not point into a string of one of them, such
    // as the result of FindFileFromExtracted.
    Clear();
    // One stream serves the walk and every member.
    ArchiveStream archive(zipFileName);
    if (!archive.is_open() || !ScanLocalHeader(archive, zipFileName, archiveTypes, m_entryList))
        return false;
    bool any = false;
    for (ZipFileEntry &entry : m_entryList) {
        // The target must be set before toMemory, because SetPathToZipFileEntry resets that flag
        // to false.
        SetPathToZipFileEntry(GetExtractFolder(), entry);
        entry.toMemory = toMemory;
        // One unpacked member is enough for success: with three members of which two are damaged
        // the result is still true, and the log names the other two.
        if (UnZipFile(archive, entry))
            any = true;
    }
    return any;
    QORV_CATCH("UnZip::ExtractZipFile(const CHAR8* zipFileName, bool toMemory, "
               "uINT32 archiveTypes)")
}

bool UnZip::ExtractZipFile(const WCS16 *zipFileName, bool toMemory, uINT32 archiveTypes) {
    QORV_TRY
    if (!zipFileName) {
        UnZipLogError("UnZip: The ZIP file name is NULL.");
        return false;
    }
    const CSTRING narrow = NarrowPathOf(zipFileName);
    return ExtractZipFile(narrow.c_str(), toMemory, archiveTypes);
    QORV_CATCH("UnZip::ExtractZipFile(const WCS16* zipFileName, bool toMemory, "
               "uINT32 archiveTypes)")
}

// Unpacks one member into entry.memoryData or into its file, as toMemory says. The tests run from
// cheap to costly, so nothing is created on disk for a member that is refused by its name or its
// sizes. Each failure leaves its words in `reason`, which is logged once at the end.
bool UnZip::UnZipFile(std::istream &file, ZipFileEntry &entry) {
    QORV_TRY
    file.clear();
    CSTRING reason;
    bool success = false;
    uINT32 produced = 0;
    if (!entry.refusedReason.empty()) {
        reason = entry.refusedReason;
    } else if (entry.descriptor.compressedSize == 0 || entry.descriptor.uncompressedSize == 0) {
        // Here an empty member counts as not unpacked and is logged. ExtractZipFileEntry differs:
        // it returns true with no data when both sizes are zero.
        reason = "the member is empty or a folder";
    } else if (entry.toMemory) {
        file.seekg(static_cast<std::streamoff>(entry.dataOffset), std::ios::beg);
        std::vector<CHAR8> bytes;
        // The bytes gather in a local vector and move into the entry only after UnpackZipMember
        // has accepted the whole member, so memoryData never holds damaged or partial data.
        const ZipSink sink = [&bytes](const uCHAR8 *data, std::size_t size) {
            bytes.insert(bytes.end(), data, data + size);
            return true;
        };
        if (UnpackZipMember(file, entry.compressionMethod, entry.descriptor, sink, produced,
                            reason)) {
            entry.memoryData = std::move(bytes);
            success = !entry.memoryData.empty();
        }
    } else if (m_extractFolder.empty()) {
        reason = "no extraction folder is set";
    } else if (!(reason = ZipMemberSizeRefusal(entry.descriptor)).empty()) {
        // Refused before its folders or its file are made.
    } else {
        // Make the member's folders, remembering each one made.
        const CSTRING &target = entry.extractedPathA;
        const std::size_t lastSep = target.rfind('/');
        bool foldersReady = true;
        // Visits the folders from the outside in, so a parent exists before its child is made. For
        // "out/snd/bgm/a.wav" the levels are "out", "out/snd" and "out/snd/bgm". The search starts
        // at index 1 so that the leading slash of an absolute path does not give an empty level.
        for (std::size_t sep = target.find('/', 1); sep != CSTRING::npos && sep <= lastSep;
             sep = target.find('/', sep + 1)) {
            const CSTRING level = target.substr(0, sep);
            // Folders seen before are not looked up on disk again, which matters for archives with
            // many members in the same folders.
            if (m_created->knownFolders.count(level))
                continue;
            const UnZipPathKind kind = UnZipPathKindOf(level);
            if (kind == UnZipPathKind::Folder) {
                // A folder that was already there is only remembered as known. It is kept out of
                // `folders`, so Clear does not try to remove it.
                m_created->knownFolders.insert(level);
                continue;
            }
            if (kind != UnZipPathKind::Missing || !UnZipMakeFolder(level)) {
                reason = "its folder cannot be made";
                foldersReady = false;
                break;
            }
            // The three sets have different jobs: `folders` is what Clear removes, `madeFolders`
            // tells below that the folder can hold no foreign file, and `knownFolders` spares the
            // next member the check.
            m_created->folders.push_back(level);
            m_created->madeFolders.insert(level);
            m_created->knownFolders.insert(level);
        }
        // True when an earlier member of this extraction was written to the same path. The later
        // one then replaces it, and the path is not entered in the record twice.
        const bool ours = m_created->fileSet.count(target) != 0;
        // In a folder this reader made, only its own files can be in the way.
        const bool freshFolder =
            lastSep != CSTRING::npos && m_created->madeFolders.count(target.substr(0, lastSep));
        // Nothing to do in this branch: the loop has already set the reason, and the file must not
        // be opened.
        if (!foldersReady) {
        } else if (!ours && !freshFolder && UnZipPathKindOf(target) != UnZipPathKind::Missing) {
            reason = "a file this reader did not unpack is in the way";
        } else {
            File out(target.c_str(), std::ios::out | std::ios::binary | std::ios::trunc);
            if (!out.is_open()) {
                reason = "the output file cannot be created";
            } else {
                // Recorded before the first byte is written, so that Clear can still delete the
                // file if unpacking is broken off by an exception.
                if (!ours) {
                    m_created->files.push_back(target);
                    m_created->fileSet.insert(target);
                }
                file.seekg(static_cast<std::streamoff>(entry.dataOffset), std::ios::beg);
                const ZipSink sink = [&out](const uCHAR8 *data, std::size_t size) {
                    out.write(reinterpret_cast<const char *>(data),
                              static_cast<std::streamsize>(size));
                    return static_cast<bool>(out);
                };
                success = UnpackZipMember(file, entry.compressionMethod, entry.descriptor, sink,
                                          produced, reason);
                // Closed before the test, because buffered bytes may reach the disk only now and a
                // full disk shows up no sooner. The file must also be closed before it is removed
                // below.
                out.close();
                if (success && out.fail()) {
                    reason = "the unpacked data could not be written";
                    success = false;
                }
                if (!success) {
                    // Leave no partial member behind.
                    UnZipRemoveFile(target);
                    // The record has to forget the path along with the file. If it stayed, a
                    // foreign file that later appeared there would count as this reader's own and
                    // could be overwritten or deleted.
                    m_created->files.erase(
                        std::remove(m_created->files.begin(), m_created->files.end(), target),
                        m_created->files.end());
                    m_created->fileSet.erase(target);
                }
            }
        }
    }
    // After success the entry gives the number of bytes really unpacked in place of the size the
    // archive declared.
    if (success)
        entry.descriptor.uncompressedSize = produced;
    if (!success) {
        // A member refused for its name has no target path, so the log shows its stored name.
        const CSTRING &shown =
            entry.extractedPathA.empty() ? entry.storedNameA : entry.extractedPathA;
        UnZipLogError("UnZip: It failed in the ZIP decompression. Internal file = [%s]",
                      shown.c_str());
        UnZipLogError("UnZip: Member [%s] was not unpacked: %s.", entry.storedNameA.c_str(),
                      reason.c_str());
    }
    return success;
    QORV_CATCH("UnZip::UnZipFile(const CHAR8* zipFileName, ZipFileEntry &entry)")
}

// Removes the files and folders this reader made and empties the entry list. It runs before each
// extraction and in the destructor, and calling it again does nothing more, as the record is empty
// by then.
void UnZip::Clear() {
    QORV_TRY
    // Files first, then folders deepest first; links are removed as links, never followed.
    for (const CSTRING &path : m_created->files)
        UnZipRemoveFile(path);
    std::vector<CSTRING> folders = m_created->folders;
    // A folder's path is longer than that of its parent, so sorting by length is enough to put
    // children first: "out/snd/bgm" with 11 characters goes before "out/snd" with 7. In the other
    // order the parent would not yet be empty.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const CSTRING &a, const CSTRING &b) { return a.size() > b.size(); });
    for (const CSTRING &path : folders)
        UnZipRemoveEmptyFolder(path);
    // Copies share the record: they find it empty. Later extractions get a record of their own.
    *m_created = ZipExtractionRecord();
    m_created = std::make_shared<ZipExtractionRecord>();
    for (ZipFileEntry &entry : m_entryList)
        std::vector<CHAR8>().swap(entry.memoryData);
    // This ends the life of the pointers handed out by FindFileFromExtracted and its variants,
    // which point into the strings of these entries.
    m_entryList.clear();
    QORV_CATCH("UnZip::Clear()")
}

void UnZip::RemoveFilesExtracted() {
    QORV_TRY
    Clear();
    QORV_CATCH("UnZip::RemoveFilesExtracted()")
}

// ---------------------------------------------------------------------------------------------
// Member list and one-member unpacking

bool UnZip::ListZipFileEntries(const CHAR8 *zipFileName, uINT32 archiveTypes,
                               std::vector<ZipFileEntry> &entryList) {
    QORV_TRY
    entryList.clear();
    const std::shared_ptr<const ZipListing> listing = ZipListing::Of(zipFileName, archiveTypes);
    if (!listing)
        return false;
    // The listing is shared and const, so its entries are copied before this reader writes its own
    // paths into them.
    entryList = listing->Entries();
    // Where members unpack is this reader's own (its sub-folder).
    for (ZipFileEntry &entry : entryList)
        SetExtractedPaths("", entry);
    return true;
    QORV_CATCH("UnZip::ListZipFileEntries(const CHAR8* zipFileName, uINT32 archiveTypes, "
               "std::vector<ZipFileEntry> &entryList)")
}

// Walks the given stream afresh instead of using ZipListing, so names and paths still have to be
// worked out for each entry. The stream stays the caller's and is left wherever the walk ended.
// Unlike ScanLocalHeader, it leaves the list empty on failure.
bool UnZip::ListZipFileEntries(std::istream &archive, const CHAR8 *zipFileName, uINT32 archiveTypes,
                               std::vector<ZipFileEntry> &entryList) {
    QORV_TRY
    entryList.clear();
    if (!zipFileName || !ScanLocalHeader(archive, zipFileName, archiveTypes, entryList)) {
        entryList.clear();
        return false;
    }
    for (ZipFileEntry &entry : entryList)
        SetPathToZipFileEntry("", entry);
    return true;
    QORV_CATCH("UnZip::ListZipFileEntries(std::istream &archive, const CHAR8* zipFileName, "
               "uINT32 archiveTypes, std::vector<ZipFileEntry> &entryList)")
}

namespace {

// Room to set aside for a member's bytes before unpacking: its declared size, but never more
// than its data on disk can give (deflate packs at most 1032 to 1, and the walk has checked that
// the data lies inside the file), so a forged size claims no memory the member cannot fill.
std::size_t PlannedMemberSize(const ZipFileEntry &entry) {
    // Widened to 64 bits because the product below can exceed 32. A deflated member of 1,000 bytes
    // that declares 4,000,000,000 gets at most 1,000 * 1032 + 1024 = 1,033,024 bytes set aside.
    const std::uint64_t declared = entry.descriptor.uncompressedSize;
    const std::uint64_t packed = entry.descriptor.compressedSize;
    const std::uint64_t most =
        entry.compressionMethod == ZIP_METHOD_STORED ? packed : packed * 1032 + 1024;
    return static_cast<std::size_t>(std::min(declared, most));
}

// False, with the line the unpacker would write, for sizes it refuses: told before any room is
// made for them, since room for what a header declares may be gigabytes.
bool MemberSizesAccepted(const CHAR8 *zipFileName, const ZipFileEntry &entry) {
    const CSTRING reason = ZipMemberSizeRefusal(entry.descriptor);
    if (reason.empty())
        return true;
    UnZipLogError("UnZip: Member [%s] of [%s] was not unpacked: %s.", entry.storedNameA.c_str(),
                  zipFileName, reason.c_str());
    return false;
}

// Unpacks one listed member from its archive into `sink`; false, with a log line, when its data
// cannot be read or does not check.
bool UnpackListedMember(std::istream &archive, const CHAR8 *zipFileName, const ZipFileEntry &entry,
                        const ZipSink &sink) {
    // An earlier read may have reached the end of the archive and left the stream in a failed
    // state, in which the seek would do nothing.
    archive.clear();
    archive.seekg(static_cast<std::streamoff>(entry.dataOffset), std::ios::beg);
    uINT32 produced = 0;
    CSTRING reason;
    if (!UnpackZipMember(archive, entry.compressionMethod, entry.descriptor, sink, produced,
                         reason)) {
        UnZipLogError("UnZip: Member [%s] of [%s] was not unpacked: %s.", entry.storedNameA.c_str(),
                      zipFileName, reason.c_str());
        return false;
    }
    return true;
}

} // namespace

// Unpacks one listed member into a vector. The entry must come from a listing of this same
// archive, since its offset and sizes are used without reading the header again. A member with
// both sizes zero succeeds with empty data and without opening the archive.
bool UnZip::ExtractZipFileEntry(const CHAR8 *zipFileName, const ZipFileEntry &entry,
                                std::vector<CHAR8> &data) {
    QORV_TRY
    data.clear();
    if (!zipFileName)
        return false;
    if (entry.descriptor.uncompressedSize == 0 && entry.descriptor.compressedSize == 0)
        return true;
    if (!MemberSizesAccepted(zipFileName, entry))
        return false;
    // Room is set aside only after the sizes were accepted; output beyond it makes the vector grow
    // as usual.
    data.reserve(PlannedMemberSize(entry));
    const ZipSink sink = [&data](const uCHAR8 *bytes, std::size_t size) {
        data.insert(data.end(), bytes, bytes + size);
        return true;
    };
    ArchiveStream archive(zipFileName);
    if (!archive.is_open()) {
        UnZipLogError("UnZip: File [%s] was not able to be opened.", zipFileName);
        return false;
    }
    if (!UnpackListedMember(archive, zipFileName, entry, sink)) {
        // Bytes that arrived before the failure are dropped together with their memory, which
        // clear() alone would keep.
        std::vector<CHAR8>().swap(data);
        return false;
    }
    return true;
    QORV_CATCH("UnZip::ExtractZipFileEntry(const CHAR8* zipFileName, const ZipFileEntry &entry, "
               "std::vector<CHAR8> &data)")
}

// Opens the archive and hands over to the overload that takes a stream. An empty member returns
// true with a null `data` and size 0, so callers must go by the result and not by the pointer.
bool UnZip::ExtractZipFileEntry(const CHAR8 *zipFileName, const ZipFileEntry &entry,
                                std::unique_ptr<CHAR8[]> &data, std::size_t &size) {
    QORV_TRY
    data.reset();
    size = 0;
    if (!zipFileName)
        return false;
    if (entry.descriptor.uncompressedSize == 0 && entry.descriptor.compressedSize == 0)
        return true;
    ArchiveStream archive(zipFileName);
    if (!archive.is_open()) {
        UnZipLogError("UnZip: File [%s] was not able to be opened.", zipFileName);
        return false;
    }
    return ExtractZipFileEntry(archive, zipFileName, entry, data, size);
    QORV_CATCH("UnZip::ExtractZipFileEntry(const CHAR8* zipFileName, const ZipFileEntry &entry, "
               "std::unique_ptr<CHAR8[]> &data, std::size_t &size)")
}

// Passes the member on in chunks and keeps none of it. The CRC-32 can be judged only after the
// last chunk, so `sink` may have received bytes by the time this returns false, and the caller has
// to discard them. A null zip name or an empty `sink` gives false.
bool UnZip::UnpackZipFileEntry(const CHAR8 *zipFileName, const ZipFileEntry &entry,
                               const std::function<bool(const uCHAR8 *, std::size_t)> &sink) {
    QORV_TRY
    if (!zipFileName || !sink)
        return false;
    if (entry.descriptor.uncompressedSize == 0 && entry.descriptor.compressedSize == 0)
        return true;
    ArchiveStream archive(zipFileName);
    if (!archive.is_open()) {
        UnZipLogError("UnZip: File [%s] was not able to be opened.", zipFileName);
        return false;
    }
    return UnpackListedMember(archive, zipFileName, entry, sink);
    QORV_CATCH("UnZip::UnpackZipFileEntry(const CHAR8* zipFileName, const ZipFileEntry &entry, "
               "const std::function<bool(const uCHAR8 *, std::size_t)> &sink)")
}

// Like the vector overload, but into a plain array and from an archive the caller keeps open, so
// that several members can be taken from one stream. `data` and `size` are set only at the end and
// stay null and 0 on failure.
bool UnZip::ExtractZipFileEntry(std::istream &archive, const CHAR8 *zipFileName,
                                const ZipFileEntry &entry, std::unique_ptr<CHAR8[]> &data,
                                std::size_t &size) {
    QORV_TRY
    data.reset();
    size = 0;
    if (!zipFileName)
        return false;
    if (entry.descriptor.uncompressedSize == 0 && entry.descriptor.compressedSize == 0)
        return true;
    if (!MemberSizesAccepted(zipFileName, entry))
        return false;
    // The unpacker never gives more than the declared size, so the buffer grows past its
    // planned room only for a member that claims more than its data can hold.
    std::size_t capacity = PlannedMemberSize(entry);
    // The array is not filled with zeros, unlike a vector that is resized, so only the first
    // `filled` bytes have a value. At least one byte is allocated, while `capacity` keeps the
    // planned number.
    std::unique_ptr<CHAR8[]> buffer(new CHAR8[std::max<std::size_t>(capacity, 1)]);
    std::size_t filled = 0;
    const ZipSink sink = [&](const uCHAR8 *bytes, std::size_t count) {
        // `filled` never exceeds `capacity`, so the subtraction cannot wrap.
        if (count > capacity - filled) {
            // Doubles the room, or takes what the chunk needs if that is more, up to the declared
            // size. With capacity 1000, 900 filled, a chunk of 300 and 5000 declared, max(2000,
            // 1200) gives 2000. If the limit leaves too little room for the chunk, the sink
            // returns false and unpacking stops.
            const std::size_t grown = std::min<std::size_t>(std::max(capacity * 2, filled + count),
                                                            entry.descriptor.uncompressedSize);
            if (grown < filled + count)
                return false;
            std::unique_ptr<CHAR8[]> larger(new CHAR8[grown]);
            std::copy(buffer.get(), buffer.get() + filled, larger.get());
            buffer = std::move(larger);
            capacity = grown;
        }
        std::copy(bytes, bytes + count, buffer.get() + filled);
        filled += count;
        return true;
    };
    if (!UnpackListedMember(archive, zipFileName, entry, sink))
        return false;
    // A member that unpacks to nothing still succeeds, with `data` null and `size` 0; the unused
    // buffer is freed.
    if (filled > 0) {
        data = std::move(buffer);
        size = filled;
    }
    return true;
    QORV_CATCH("UnZip::ExtractZipFileEntry(std::istream &archive, const CHAR8* zipFileName, "
               "const ZipFileEntry &entry, std::unique_ptr<CHAR8[]> &data, std::size_t &size)")
}

// ---------------------------------------------------------------------------------------------
// Lookups

const ZipFileEntry *UnZip::FindEntry(const WSTRING &text, bool byExtension) const {
    // The first match in archive order wins, whatever folder it lies in, since only the last part
    // of the name or the extension is compared. Extensions are given with their dot, such as
    // ".wav". Entries without a target path are passed over, so the callers have a path to return.
    for (const ZipFileEntry &entry : m_entryList) {
        if (!entry.refusedReason.empty() || entry.extractedPathA.empty())
            continue;
        if (UnZipEqualsIgnoreCase(byExtension ? entry.extensionW : entry.fileNameW, text))
            return &entry;
    }
    return nullptr;
}

// Returns a pointer into the entry's own string. It holds only until Clear, the next
// ExtractZipFile or the end of this object, so callers that need the path longer must copy it.
const CHAR8 *UnZip::FindFileFromExtracted(const CHAR8 *simpleFileName) {
    QORV_TRY
    if (!simpleFileName)
        return nullptr;
    const ZipFileEntry *entry = FindEntry(WideOfPath(simpleFileName), false);
    return entry ? entry->extractedPathA.c_str() : nullptr;
    QORV_CATCH("UnZip::FindFileFromExtracted(const CHAR8* simpleFileName)")
}

const WCS16 *UnZip::FindFileFromExtracted(const WCS16 *simpleFileName) {
    QORV_TRY
    if (!simpleFileName)
        return nullptr;
    const ZipFileEntry *entry = FindEntry(simpleFileName, false);
    return entry ? entry->extractedPathW.c_str() : nullptr;
    QORV_CATCH("UnZip::FindFileFromExtracted(const WCS16* simpleFileName)")
}

const CHAR8 *UnZip::FindFileFromExtractedByExtension(const CHAR8 *fileExtension) {
    QORV_TRY
    if (!fileExtension)
        return nullptr;
    const ZipFileEntry *entry = FindEntry(WideOfPath(fileExtension), true);
    return entry ? entry->extractedPathA.c_str() : nullptr;
    QORV_CATCH("UnZip::FindFileFromExtractedByExtension(const CHAR8* fileExtension)")
}

const WCS16 *UnZip::FindFileFromExtractedByExtension(const WCS16 *fileExtension) {
    QORV_TRY
    if (!fileExtension)
        return nullptr;
    const ZipFileEntry *entry = FindEntry(fileExtension, true);
    return entry ? entry->extractedPathW.c_str() : nullptr;
    QORV_CATCH("UnZip::FindFileFromExtractedByExtension(const WCS16* fileExtension)")
}

namespace {

// A member that was unpacked to a file, or none at all, gives false and leaves memoryData as it
// was. A member meant for memory whose unpacking failed has no bytes, so memoryData becomes empty
// and the result is false too.
bool CopyMemoryData(const ZipFileEntry *entry, std::vector<CHAR8> &memoryData) {
    if (!entry || !entry->toMemory)
        return false;
    memoryData = entry->memoryData;
    return !memoryData.empty();
}

} // namespace

// The null test stands before the conversion, which is then skipped. The bytes are copied, so the
// result outlives a later Clear.
bool UnZip::GetMemoryDataFromExtracted(const CHAR8 *simpleFileName,
                                       std::vector<CHAR8> &memoryData) {
    QORV_TRY
    return simpleFileName &&
           CopyMemoryData(FindEntry(WideOfPath(simpleFileName), false), memoryData);
    QORV_CATCH("UnZip::GetMemoryDataFromExtracted(const CHAR8* simpleFileName, "
               "std::vector<CHAR8> &memoryData)")
}

bool UnZip::GetMemoryDataFromExtracted(const WCS16 *simpleFileName,
                                       std::vector<CHAR8> &memoryData) {
    QORV_TRY
    return simpleFileName && CopyMemoryData(FindEntry(simpleFileName, false), memoryData);
    QORV_CATCH("UnZip::GetMemoryDataFromExtracted(const WCS16* simpleFileName, "
               "std::vector<CHAR8> &memoryData)")
}

bool UnZip::GetMemoryDataFromExtractedByExtension(const CHAR8 *fileExtension,
                                                  std::vector<CHAR8> &memoryData) {
    QORV_TRY
    return fileExtension && CopyMemoryData(FindEntry(WideOfPath(fileExtension), true), memoryData);
    QORV_CATCH("UnZip::GetMemoryDataFromExtractedByExtension(const CHAR8* fileExtension, "
               "std::vector<CHAR8> &memoryData)")
}

bool UnZip::GetMemoryDataFromExtractedByExtension(const WCS16 *fileExtension,
                                                  std::vector<CHAR8> &memoryData) {
    QORV_TRY
    return fileExtension && CopyMemoryData(FindEntry(fileExtension, true), memoryData);
    QORV_CATCH("UnZip::GetMemoryDataFromExtractedByExtension(const WCS16* fileExtension, "
               "std::vector<CHAR8> &memoryData)")
}

// ---------------------------------------------------------------------------------------------
// Looking into an archive

bool UnZip::AnalyzeInZipFile(const CHAR8 *zipFileName, const CHAR8 *const *extensions,
                             ZipFileEntry &found) {
    const std::shared_ptr<const ZipListing> listing =
        ZipListing::Of(zipFileName, ZIP_ACCEPT_BOM | ZIP_ACCEPT_QRZ);
    if (!listing)
        return false;
    // Only the listing is consulted and no member is unpacked; `found` is written only when there
    // is a match.
    const std::ptrdiff_t index = FirstByExtension(listing->Entries(), extensions);
    if (index < 0)
        return false;
    found = listing->Entries()[static_cast<std::size_t>(index)];
    // The paths kept in the listing are not tied to this reader. With an empty base, the path
    // starts with this reader's sub-folder if one is in use, and else with the member's own name.
    SetExtractedPaths("", found);
    return true;
}

// The index refers to the vector passed in. The overload below does the same for a selection of
// entries given by pointer, and there too the index is a place in that selection and not in the
// archive.
std::ptrdiff_t UnZip::FindCGDataEntry(const std::vector<ZipFileEntry> &entries) {
    return FirstByExtension(entries, kCGDataExtensions);
}

std::ptrdiff_t UnZip::FindCGDataEntry(const std::vector<const ZipFileEntry *> &entries) {
    return FirstByExtension(entries, kCGDataExtensions);
}

namespace {

// One switch for narrow and wide text, so the two cannot drift apart. It returns a reference to
// one of its arguments, which are fields of the entry, so the result lives only as long as that
// entry.
template <class Text>
const Text &PathForm(const ZipFileEntry &entry, E_PATH_TYPE pathType, const Text &storedName,
                     const Text &fileName, const Text &extractedPath, const Text &extension,
                     const Text &topFolder) {
    (void)entry;
    switch (pathType) {
    case E_PATH_TYPE_STORED_NAME:
        return storedName;
    case E_PATH_TYPE_EXTRACTED_PATH:
        return extractedPath;
    case E_PATH_TYPE_EXTENSION:
        return extension;
    case E_PATH_TYPE_TOP_FOLDER:
        return topFolder;
    // The plain file name serves E_PATH_TYPE values without a case of their own.
    default:
        return fileName;
    }
}

const CSTRING &NarrowForm(const ZipFileEntry &e, E_PATH_TYPE t) {
    return PathForm(e, t, e.storedNameA, e.fileNameA, e.extractedPathA, e.extensionA, e.topFolderA);
}

const WSTRING &WideForm(const ZipFileEntry &e, E_PATH_TYPE t) {
    return PathForm(e, t, e.storedNameW, e.fileNameW, e.extractedPathW, e.extensionW, e.topFolderW);
}

} // namespace

// The text is copied out before the local entry goes away. When nothing matches, the result is
// false and `path` keeps its old value. An existing member can still give an empty text, for
// example the top folder of a member that lies in no folder.
bool UnZip::AnalyzeInZipFile(const CHAR8 *zipFileName, const CHAR8 *const *extensions,
                             E_PATH_TYPE pathType, CSTRING &path) {
    ZipFileEntry found;
    if (!AnalyzeInZipFile(zipFileName, extensions, found))
        return false;
    path = NarrowForm(found, pathType);
    return true;
}

bool UnZip::AnalyzeInZipFile(const WCS16 *zipFileName, const CHAR8 *const *extensions,
                             E_PATH_TYPE pathType, WSTRING &path) {
    ZipFileEntry found;
    // The null test has to come before NarrowPathOf, which needs a text to convert. The temporary
    // narrow name lives until the call has returned.
    if (!zipFileName || !AnalyzeInZipFile(NarrowPathOf(zipFileName).c_str(), extensions, found))
        return false;
    path = WideForm(found, pathType);
    return true;
}

// A .wav is preferred over a .mp3 even if the .mp3 comes first in the archive, as the list's order
// ranks before the archive's. The same holds for the image and CG data variants below, each with
// its own list.
bool UnZip::AnalyzeSoundInZipFile(const CHAR8 *zipFileName, CSTRING &soundFileName,
                                  E_PATH_TYPE pathType) {
    QORV_TRY
    return AnalyzeInZipFile(zipFileName, kSoundExtensions, pathType, soundFileName);
    QORV_CATCH("UnZip::AnalyzeSoundInZipFile(const CHAR8* zipFileName, CSTRING &soundFileName, "
               "E_PATH_TYPE pathType)")
}

bool UnZip::AnalyzeSoundInZipFile(const WCS16 *zipFileName, WSTRING &soundFileName,
                                  E_PATH_TYPE pathType) {
    QORV_TRY
    return AnalyzeInZipFile(zipFileName, kSoundExtensions, pathType, soundFileName);
    QORV_CATCH("UnZip::AnalyzeSoundInZipFile(const WCS16* zipFileName, WSTRING &soundFileName, "
               "E_PATH_TYPE pathType)")
}

bool UnZip::AnalyzeImageInZipFile(const CHAR8 *zipFileName, CSTRING &imageFileName,
                                  E_PATH_TYPE pathType) {
    QORV_TRY
    return AnalyzeInZipFile(zipFileName, kImageExtensions, pathType, imageFileName);
    QORV_CATCH("UnZip::AnalyzeImageInZipFile(const CHAR8* zipFileName, CSTRING &imageFileName, "
               "E_PATH_TYPE pathType)")
}

bool UnZip::AnalyzeImageInZipFile(const WCS16 *zipFileName, WSTRING &imageFileName,
                                  E_PATH_TYPE pathType) {
    QORV_TRY
    return AnalyzeInZipFile(zipFileName, kImageExtensions, pathType, imageFileName);
    QORV_CATCH("UnZip::AnalyzeImageInZipFile(const WCS16* zipFileName, WSTRING &imageFileName, "
               "E_PATH_TYPE pathType)")
}

bool UnZip::AnalyzeCGDataInZipFile(const CHAR8 *zipFileName, CSTRING &cgDataFileName,
                                   E_PATH_TYPE pathType) {
    QORV_TRY
    return AnalyzeInZipFile(zipFileName, kCGDataExtensions, pathType, cgDataFileName);
    QORV_CATCH("UnZip::AnalyzeCGDataInZipFile(const CHAR8* zipFileName, CSTRING &cgDataFileName, "
               "E_PATH_TYPE pathType)")
}

bool UnZip::AnalyzeCGDataInZipFile(const WCS16 *zipFileName, WSTRING &cgDataFileName,
                                   E_PATH_TYPE pathType) {
    QORV_TRY
    return AnalyzeInZipFile(zipFileName, kCGDataExtensions, pathType, cgDataFileName);
    QORV_CATCH("UnZip::AnalyzeCGDataInZipFile(const WCS16* zipFileName, WSTRING &cgDataFileName, "
               "E_PATH_TYPE pathType)")
}

} // namespace qorv
