// Writing half of qorv::UnZip: packs files from disk, and optionally one script held in memory,
// into an archive of the object's kind, every member deflated.
#include <limits>

#include "UnZip.h"
#include "foundation/File.h"
#include "foundation/QorvException.h"
#include "foundation/TextEncoding.h"
#include "foundation/archive/UnZipServices.h"
#include "foundation/archive/ZipCodec.h"

namespace qorv {

namespace {

// Limits of records without zip64.
constexpr std::uint64_t kMaxPosition = 0xFFFFFFFFull;
// The end record holds the member count in 16 bits, so 65535 members fit. WriteOneMember returns
// false for the next one, which fails the whole archive rather than letting the count wrap to 0.
constexpr std::size_t kMaxMembers = 0xFFFF;
constexpr std::size_t kMaxNameLength = 0xFFFF;
// 2 GiB minus one byte, the same ceiling as kMaxMemberSize in the unpacker, so a larger source is
// left out here instead of being packed and then refused on reading.
constexpr std::uint64_t kMaxSourceSize = 0x7FFFFFFFull;
// zlib's default compression level.
constexpr int kDefaultLevel = -1;

// What happened to one member.
enum class MemberOutcome { Written, Skipped, Failed };

} // namespace

//! One data file to pack: opened by its wide path, stored under its final name.
struct UnZip::WriteMember {
    WSTRING path;
    CSTRING storedName;
};

//! The records and the stream of one write call.
struct UnZip::WriteState {
    // Borrowed, not owned: it points at the stream local to WriteArchive, so a state must not
    // outlive that call.
    File *out = nullptr;
    // The local and central records are templates: WriteArchive fills in the defaults once, and
    // each member then overwrites the fields that differ.
    ZIPFileHeader local;
    ZIPCentralDirectoryFileHeader central;
    // One record per member that reached the file, in file order. Its size is the member count of
    // the archive, so members left out never appear in the directory.
    std::vector<ZIPCentralDirectoryFileHeader> centralList;
    // Scratch space shared by all records; each serialised record has to be written out before the
    // next one is built in it.
    std::vector<CHAR8> recordBuffer;
    std::vector<uCHAR8> compressed;
    ZipDeflater deflater{kDefaultLevel}; // one stream for the whole call, reset per member

    // Position of the next byte; false when it passes what the records can hold.
    bool Position(std::uint64_t &pos) const {
        // tellp gives -1 on a failed stream, so a broken stream and an archive grown past 32-bit
        // offsets are both reported as false. The caller's pos is then left untouched.
        const std::streamoff p = out->tellp();
        if (p < 0 || static_cast<std::uint64_t>(p) > kMaxPosition)
            return false;
        pos = static_cast<std::uint64_t>(p);
        return true;
    }
    bool Write(const void *data, std::size_t size) {
        out->write(static_cast<const char *>(data), static_cast<std::streamsize>(size));
        // Stream error bits stay set, so this also reports an earlier failed write, not just the
        // present one.
        return static_cast<bool>(*out);
    }
};

// ---------------------------------------------------------------------------------------------
// Record defaults and serialisation

void UnZip::ClearZIPFileHeader(ZIPFileHeader &target, bool utf8Name) {
    QORV_TRY
    target = ZIPFileHeader();
    // The signature depends on the archive type as well as the record kind, which is why these
    // defaults need the object and cannot be constants of the struct.
    target.signature = ZipSignatureFor(GetArchiveType(), 0x04);
    // 20 stands for ZIP specification version 2.0, the level that introduced deflate.
    target.versionNeeded = 20;
    // The flag tells readers how to decode the name, so utf8Name has to agree with the encoding
    // the stored names were made with. WriteArchive sets it once for every member.
    target.flags = utf8Name ? ZIP_FLAG_UTF8_NAME : 0;
    target.compressionMethod = ZIP_METHOD_DEFLATED;
    QORV_CATCH("UnZip::ClearZIPFileHeader(ZIPFileHeader &target)")
}

void UnZip::ClearZIPCentralDirectoryFileHeader(ZIPCentralDirectoryFileHeader &target) {
    QORV_TRY
    target = ZIPCentralDirectoryFileHeader();
    // The general flags are not set here because the copy from the local header brings them along;
    // the directory and the member thus agree on the name encoding.
    target.signature = ZipSignatureFor(GetArchiveType(), 0x02);
    target.versionMadeBy = 20;
    target.versionNeeded = 20;
    target.compressionMethod = ZIP_METHOD_DEFLATED;
    QORV_CATCH("UnZip::ClearZIPCentralDirectoryFileHeader(ZIPCentralDirectoryFileHeader &target)")
}

void UnZip::ClearZIPEndOfCentralDirectoryRecord(ZIPEndOfCentralDirectoryRecord &target) {
    QORV_TRY
    target = ZIPEndOfCentralDirectoryRecord();
    target.signature = ZipSignatureFor(GetArchiveType(), 0x06);
    QORV_CATCH("UnZip::ClearZIPEndOfCentralDirectoryRecord(ZIPEndOfCentralDirectoryRecord "
               "&target)")
}

unsigned long UnZip::Crc32(const uCHAR8 *buf, unsigned int len) {
    QORV_TRY
    return ZipCrc32(buf, len);
    QORV_CATCH("UnZip::Crc32(const Bytef *buf, uInt len)")
}

// Copies what both records share, so the directory repeats exactly what the local header says. The
// signature and versionMadeBy keep their defaults, while the attributes and the header offset
// exist only in the central record and are set by WriteOneMember after this copy.
void UnZip::CopyZIPFileHeaderOntoZIPCentralDirectoryFileHeader(
    ZIPFileHeader &src, ZIPCentralDirectoryFileHeader &dest) {
    QORV_TRY
    dest.versionNeeded = src.versionNeeded;
    dest.flags = src.flags;
    dest.compressionMethod = src.compressionMethod;
    dest.lastModTime = src.lastModTime;
    dest.lastModDate = src.lastModDate;
    dest.crc32 = src.descriptor.crc32;
    dest.compressedSize = src.descriptor.compressedSize;
    dest.uncompressedSize = src.descriptor.uncompressedSize;
    dest.fileNameLength = src.fileNameLength;
    dest.extraFieldLength = src.extraFieldLength;
    dest.fileName = src.fileName;
    dest.extraField = src.extraField;
    QORV_CATCH("UnZip::CopyZIPFileHeaderOntoZIPCentralDirectoryFileHeader(ZIPFileHeader &src, "
               "ZIPCentralDirectoryFileHeader &dest)")
}

void UnZip::SetBuffZIPFileHeader(ZIPFileHeader &src, std::vector<CHAR8> &dest) {
    QORV_TRY
    WriteZipFileHeader(src, dest);
    QORV_CATCH("UnZip::SetBuffZIPFileHeader(ZIPFileHeader &src, std::vector<CHAR8> &dest)")
}

void UnZip::SetBuffZIPCentralDirectoryFileHeader(ZIPCentralDirectoryFileHeader &src,
                                                 std::vector<CHAR8> &dest) {
    QORV_TRY
    WriteZipCentralDirectoryFileHeader(src, dest);
    QORV_CATCH("UnZip::SetBuffZIPCentralDirectoryFileHeader(ZIPCentralDirectoryFileHeader &src, "
               "std::vector<CHAR8> &dest)")
}

void UnZip::SetBuffZIPEndOfCentralDirectoryRecord(ZIPEndOfCentralDirectoryRecord &src,
                                                  std::vector<CHAR8> &dest) {
    QORV_TRY
    WriteZipEndOfCentralDirectoryRecord(src, dest);
    QORV_CATCH("UnZip::SetBuffZIPEndOfCentralDirectoryRecord(ZIPEndOfCentralDirectoryRecord "
               "&src, std::vector<CHAR8> &dest)")
}

// ---------------------------------------------------------------------------------------------
// Names, times, compression

CSTRING UnZip::GetStringForFilePath(const WCS16 *baseFolder, const WCS16 *fileName, bool encode) {
    QORV_TRY
    if (!fileName)
        return CSTRING();
    WSTRING name;
    // The separator is added here, so pass the folder without a trailing one: "data" with
    // "img\a.png" becomes "data/img/a.png". A null or empty folder adds nothing, not even a
    // leading slash.
    if (baseFolder && *baseFolder)
        name = WSTRING(baseFolder) + L"/";
    name += fileName;
    // Done while the text is still wide, where a backslash is a whole character. After conversion
    // to Shift-JIS the same byte value could be half of another character.
    for (WCS16 &c : name)
        if (c == L'\\')
            c = L'/';
    CSTRING stored;
    ConvertWideToMultiByte(name, stored, encode ? CODE_KIND_UTF8 : CODE_KIND_SJIS);
    return stored;
    QORV_CATCH("UnZip::GetStringForFilePath(const WCS16* baseFolder, const WCS16* fileName)")
}

CSTRING UnZip::GetStringForFilePath(const CHAR8 *baseFolder, const CHAR8 *fileName, bool encode) {
    QORV_TRY(void) encode; // the bytes stay as given; only the flag follows `encode`
    if (!fileName)
        return CSTRING();
    CSTRING name;
    if (baseFolder && *baseFolder)
        name = CSTRING(baseFolder) + "/";
    name += fileName;
    // Only real backslashes: the second byte of a Shift-JIS pair can be 0x5C.
    for (std::size_t i = 0; i < name.size(); ++i) {
        // These ranges are the Shift-JIS lead bytes, and the byte after one is skipped unseen. In
        // 83 5C 5C 61 the first 5C belongs to the pair and stays, while the second stands alone
        // and becomes a slash. A lead byte at the very end just moves the index past the size and
        // ends the loop.
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC))
            ++i;
        else if (c == '\\')
            name[i] = '/';
    }
    return name;
    QORV_CATCH("UnZip::GetStringForFilePath(const CHAR8* baseFolder, const CHAR8* fileName)")
}

// Used for the script, which has no file on disk to take a time from. The result is 0 when the
// local time cannot be had.
uINT32 UnZip::GetNowDateTime() {
    QORV_TRY
    std::tm local{};
    if (!UnZipLocalTime(std::time(nullptr), local))
        return 0;
    // std::tm counts years from 1900 and months from 0, so 124 and 4 mean May 2024; both are
    // shifted before packing.
    return PackDosDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                           local.tm_min, local.tm_sec);
    QORV_CATCH("UnZip::GetNowDateTime()")
}

// Gives 0 for a null name, a file that cannot be queried or a time that cannot be converted.
// WriteOneMember stores that 0 as it is, so a missing time does not keep a member out.
uINT32 UnZip::GetFileLastWriteDateTime(const WCS16 *fileName) {
    QORV_TRY
    UnZipFileInfo info;
    std::tm local{};
    if (!fileName || !UnZipStatFile(fileName, info) || !UnZipLocalTime(info.lastWrite, local))
        return 0;
    return PackDosDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                           local.tm_min, local.tm_sec);
    QORV_CATCH("UnZip::GetFileLastWriteDateTime(const WCS16* fileName)")
}

uINT32 UnZip::GetFileLastWriteDateTime(const CHAR8 *fileName) {
    QORV_TRY
    if (!fileName)
        return 0;
    // The wide text has to stay in a named variable, because the pointer passed on refers into it.
    const WSTRING wide = WideOfPath(fileName);
    return GetFileLastWriteDateTime(wide.c_str());
    QORV_CATCH("UnZip::GetFileLastWriteDateTime(const CHAR8* fileName)")
}

// ---------------------------------------------------------------------------------------------
// Writing

bool UnZip::WriteOneMember(WriteState &state, const CSTRING &storedName, const uCHAR8 *data,
                           std::size_t size, uINT32 dosDateTime, uINT32 externalAttributes) {
    // Returns false only when the archive itself fails; a member that does not compress is
    // left out by the caller's check of centralList.
    unsigned long compressedLength = state.deflater.Bound(static_cast<unsigned long>(size));
    // The buffer is sized for the worst case first, then compressedLength turns from capacity into
    // real length inside Deflate. It is kept between members, which saves an allocation for each
    // small file.
    state.compressed.resize(compressedLength);
    // Compression comes before any output, so a member that fails here leaves no bytes behind and
    // the next one can start at the same position.
    if (!state.deflater.Deflate(state.compressed.data(), &compressedLength, data,
                                static_cast<unsigned long>(size)) ||
        compressedLength > kMaxPosition)
        return true;
    if (state.centralList.size() >= kMaxMembers)
        return false;

    // The reused header still holds the previous member: set every per-member field.
    ZIPFileHeader &local = state.local;
    // The packed value has the date in its high half and the time in its low half: 0x58B16DAF,
    // which is 2024-05-17 13:45:30, splits into time 0x6DAF and date 0x58B1.
    local.lastModTime = static_cast<uSHORT16>(dosDateTime & 0xFFFF);
    local.lastModDate = static_cast<uSHORT16>(dosDateTime >> 16);
    // The checksum covers the uncompressed bytes, which is what the unpacker compares after
    // inflating. Sizes and checksum are known before the header is serialised, so they can go
    // straight into it.
    local.descriptor.crc32 = static_cast<uINT32>(Crc32(data, static_cast<unsigned int>(size)));
    local.descriptor.compressedSize = static_cast<uINT32>(compressedLength);
    local.descriptor.uncompressedSize = static_cast<uINT32>(size);
    local.fileName = storedName;
    // The cast keeps the full length only because WriteArchive has already left out names longer
    // than 65535 bytes.
    local.fileNameLength = static_cast<uSHORT16>(storedName.size());
    local.extraFieldLength = 0;
    local.extraField.clear();
    SetBuffZIPFileHeader(local, state.recordBuffer);

    // The offset must be taken before the header goes out, since the directory entry points at the
    // start of the local header and not at the data behind it.
    std::uint64_t offset = 0;
    if (!state.Position(offset) ||
        !state.Write(state.recordBuffer.data(), state.recordBuffer.size()) ||
        !state.Write(state.compressed.data(), compressedLength))
        return false;

    CopyZIPFileHeaderOntoZIPCentralDirectoryFileHeader(local, state.central);
    state.central.externalAttributes = externalAttributes;
    state.central.localHeaderOffset = static_cast<uINT32>(offset);
    // Recorded only after header and data were both written, so the directory lists no member that
    // is incomplete.
    state.centralList.push_back(state.central);
    return true;
}

// Lays the file out in order: optional marker, script, data files, central directory, end record.
// The target is truncated before any source is read, and a false return after that leaves the
// started file where it is. Both callers check zipFileName for null first.
bool UnZip::WriteArchive(const WCS16 *zipFileName, const CSTRING *scriptName,
                         const std::vector<uCHAR8> *scriptData,
                         const std::vector<WriteMember> &members, bool encode) {
    File out(zipFileName, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out.is_open())
        return false;
    WriteState state;
    state.out = &out;
    ClearZIPFileHeader(state.local, encode);
    ClearZIPCentralDirectoryFileHeader(state.central);
    ZIPEndOfCentralDirectoryRecord end;
    ClearZIPEndOfCentralDirectoryRecord(end);

    const uINT32 marker = ZipMarkerFor(GetArchiveType());
    if (marker != 0) {
        // Written byte by byte, lowest first, so the result does not depend on the machine's byte
        // order: 0x11223344 goes out as 44 33 22 11. The marker counts towards positions, so the
        // first member then starts at offset 4.
        const uCHAR8 bytes[4] = {static_cast<uCHAR8>(marker), static_cast<uCHAR8>(marker >> 8),
                                 static_cast<uCHAR8>(marker >> 16),
                                 static_cast<uCHAR8>(marker >> 24)};
        if (!state.Write(bytes, sizeof bytes))
            return false;
    }

    // The script goes in first and is therefore the first member of the archive. An absent or
    // empty script, or one past the limits, is left out without failing the call.
    if (scriptName && scriptData && !scriptData->empty() && scriptName->size() <= kMaxNameLength &&
        scriptData->size() <= kMaxSourceSize) {
        if (!WriteOneMember(state, *scriptName, scriptData->data(), scriptData->size(),
                            GetNowDateTime(), 0))
            return false;
    }

    std::vector<uCHAR8> source;
    for (const WriteMember &member : members) {
        // Missing, not a regular file, empty, too large, or a name too long: left out.
        UnZipFileInfo info;
        if (!UnZipStatFile(member.path, info) || !info.regular || info.size == 0 ||
            info.size > kMaxSourceSize || member.storedName.size() > kMaxNameLength)
            continue;
        // Opened at the end so that the position gives the size. It is measured again here because
        // the file may have changed since it was queried, and the buffer must match what will be
        // read.
        File in(member.path.c_str(), std::ios::in | std::ios::binary | std::ios::ate);
        if (!in.is_open())
            continue;
        const std::streamoff size = in.tellg();
        if (size <= 0 || static_cast<std::uint64_t>(size) > kMaxSourceSize)
            continue;
        source.resize(static_cast<std::size_t>(size));
        in.seekg(0, std::ios::beg);
        in.read(reinterpret_cast<char *>(source.data()), size);
        // A file that shrank or could not be read in full is left out, so no stale bytes from the
        // previous member in the reused buffer get packed.
        if (in.gcount() != size)
            continue;
        in.close();
        // The Windows attribute word: archive, plus read-only when the owner cannot write.
        const uINT32 attributes = 0x20u | (info.ownerWritable ? 0u : 0x01u);
        if (!WriteOneMember(state, member.storedName, source.data(), source.size(),
                            GetFileLastWriteDateTime(member.path.c_str()), attributes))
            return false;
    }
    // Swapping with an empty vector releases the memory, which clear would keep. The buffer may
    // have grown to the largest source file.
    std::vector<uCHAR8>().swap(source);

    std::uint64_t start = 0, finish = 0;
    // The directory begins where the last member ended. This check also catches a last member that
    // started within 32 bits but ended beyond them.
    if (!state.Position(start))
        return false;
    for (ZIPCentralDirectoryFileHeader &record : state.centralList) {
        SetBuffZIPCentralDirectoryFileHeader(record, state.recordBuffer);
        if (!state.Write(state.recordBuffer.data(), state.recordBuffer.size()))
            return false;
    }
    if (!state.Position(finish))
        return false;
    if (!state.centralList.empty()) {
        const uSHORT16 count = static_cast<uSHORT16>(state.centralList.size());
        end.entriesOnDisk = count;
        end.entriesTotal = count;
        // With the directory running from 1000 to 1150, the end record stores size 150 and offset
        // 1000. Both casts are exact because Position has bounded the two values.
        end.centralDirectorySize = static_cast<uINT32>(finish - start);
        end.centralDirectoryOffset = static_cast<uINT32>(start);
        SetBuffZIPEndOfCentralDirectoryRecord(end, state.recordBuffer);
        if (!state.Write(state.recordBuffer.data(), state.recordBuffer.size()))
            return false;
        std::uint64_t last = 0;
        if (!state.Position(last))
            return false;
    }
    // Closing flushes what is still buffered, so a full disk may show up only now; the result has
    // to be read after the close.
    out.close();
    return !out.fail();
}

// Each entry has two names: filePath is opened on disk, internalFileName is what the archive
// stores. The base folder is put in front of stored names only and does not change where files are
// read from.
bool UnZip::CompressFileByZip(const WCS16 *scriptFileName, std::vector<uCHAR8> &scriptData,
                              std::vector<FileEntryW> &internalFileNameList,
                              const WCS16 *zipFileName, const WCS16 *baseFolder, bool encode) {
    QORV_TRY
    if (!zipFileName)
        return false;
    std::vector<WriteMember> members;
    for (const FileEntryW &entry : internalFileNameList)
        members.push_back(
            {entry.filePath,
             GetStringForFilePath(baseFolder, entry.internalFileName.c_str(), encode)});
    CSTRING scriptName;
    if (scriptFileName)
        scriptName = GetStringForFilePath(baseFolder, scriptFileName, encode);
    // A null script name reaches WriteArchive as a null pointer, which keeps the script out
    // whatever scriptData holds.
    return WriteArchive(zipFileName, scriptFileName ? &scriptName : nullptr, &scriptData, members,
                        encode);
    QORV_CATCH("UnZip::CompressFileByZip(const WCS16* scriptFileName, std::vector<uCHAR8> "
               "&scriptData, std::vector<FileEntryW> &internalFileNameList, const WCS16* "
               "zipFileName, const WCS16* baseFolder)")
}

bool UnZip::CompressFileByZip(const CHAR8 *scriptFileName, std::vector<uCHAR8> &scriptData,
                              std::vector<FileEntryC> &internalFileNameList,
                              const CHAR8 *zipFileName, const CHAR8 *baseFolder, bool encode) {
    QORV_TRY
    if (!zipFileName)
        return false;
    // Only paths used to open files become wide. Stored names keep their narrow bytes, so the
    // caller has to supply them in the encoding that encode announces.
    const WSTRING wideZip = WideOfPath(zipFileName);
    std::vector<WriteMember> members;
    for (const FileEntryC &entry : internalFileNameList) {
        const WSTRING path = WideOfPath(entry.filePath);
        members.push_back(
            {path, GetStringForFilePath(baseFolder, entry.internalFileName.c_str(), encode)});
    }
    CSTRING scriptName;
    if (scriptFileName)
        scriptName = GetStringForFilePath(baseFolder, scriptFileName, encode);
    return WriteArchive(wideZip.c_str(), scriptFileName ? &scriptName : nullptr, &scriptData,
                        members, encode);
    QORV_CATCH("UnZip::CompressFileByZip(const CHAR8* scriptFileName, std::vector<uCHAR8> "
               "&scriptData, std::vector<FileEntryC> &internalFileNameList, const CHAR8* "
               "zipFileName, const CHAR8* baseFolder)")
}

bool UnZip::CompressFileByZip(std::vector<FileEntryW> &internalFileNameList,
                              const WCS16 *zipFileName, const WCS16 *baseFolder, bool encode) {
    QORV_TRY
    std::vector<uCHAR8> noScript;
    // The empty vector merely satisfies the reference parameter; the null name is what says there
    // is no script.
    return CompressFileByZip(static_cast<const WCS16 *>(nullptr), noScript, internalFileNameList,
                             zipFileName, baseFolder, encode);
    QORV_CATCH("UnZip::CompressFileByZip(std::vector<FileEntryW> &internalFileNameList, const "
               "WCS16* zipFileName, const WCS16* baseFolder)")
}

bool UnZip::CompressFileByZip(std::vector<FileEntryC> &internalFileNameList,
                              const CHAR8 *zipFileName, const CHAR8 *baseFolder, bool encode) {
    QORV_TRY
    std::vector<uCHAR8> noScript;
    return CompressFileByZip(static_cast<const CHAR8 *>(nullptr), noScript, internalFileNameList,
                             zipFileName, baseFolder, encode);
    QORV_CATCH("UnZip::CompressFileByZip(std::vector<FileEntryC> &internalFileNameList, const "
               "CHAR8* zipFileName, const CHAR8* baseFolder)")
}

} // namespace qorv
