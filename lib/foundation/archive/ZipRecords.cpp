/*
 * Converts between the byte layout of ZIP-family records and their structs, and maps four-byte
 * signatures to record and archive kinds. A record reader takes the fixed part in one read, splits
 * it with a cursor in layout order, then reads the variable parts by the lengths just decoded.
 * Nothing is remembered between calls: the stream's position alone links one read to the next. The
 * record readers store the signature without checking it; the search for the end record does check
 * it, through the classifier. ZIP64 values are filled in by a separate step once a header has been
 * read.
 */
#include "foundation/archive/ZipRecords.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <vector>

namespace qorv {
namespace {

// Little-endian cursor over the fixed part of a record.
class FieldReader {
public:
    // The cursor knows no end: the buffer must hold every field asked for, which the callers
    // ensure by reading the whole fixed part first.
    explicit FieldReader(const uCHAR8 *bytes) : p_(bytes) {}
    uSHORT16 U16() {
        uSHORT16 v = static_cast<uSHORT16>(p_[0] | (p_[1] << 8));
        p_ += 2;
        return v;
    }
    uINT32 U32() {
        // Each byte is widened to unsigned before its shift, as a top byte of 0x80 or more would
        // not fit a signed int. Bytes 50 4B 03 04 give 0x04034B50.
        uINT32 v = static_cast<uINT32>(p_[0]) | (static_cast<uINT32>(p_[1]) << 8) |
                   (static_cast<uINT32>(p_[2]) << 16) | (static_cast<uINT32>(p_[3]) << 24);
        p_ += 4;
        return v;
    }
    std::uint64_t U64() {
        // Two statements fix the order of the reads; within one expression the compiler could
        // fetch the high half first.
        std::uint64_t low = U32();
        std::uint64_t high = U32();
        return low | (high << 32);
    }

private:
    const uCHAR8 *p_;
};

// Lowest byte first whatever the machine's own byte order: 0x4B50 is stored as 50 4B.
void PutU16(std::vector<CHAR8> &out, uSHORT16 v) {
    out.push_back(static_cast<CHAR8>(v & 0xFF));
    out.push_back(static_cast<CHAR8>(v >> 8));
}

void PutU32(std::vector<CHAR8> &out, uINT32 v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<CHAR8>((v >> shift) & 0xFF));
}

void PutBytes(std::vector<CHAR8> &out, const void *data, std::size_t n) {
    const CHAR8 *p = static_cast<const CHAR8 *>(data);
    out.insert(out.end(), p, p + n);
}

// Reads exactly n bytes; false when the file ends first.
bool ReadExact(std::istream &in, void *dest, std::size_t n) {
    // Asking for nothing succeeds without touching the stream, even one that has already failed.
    if (n == 0)
        return true;
    in.read(static_cast<char *>(dest), static_cast<std::streamsize>(n));
    // The count is compared rather than the stream's state, so a short read at the end of the file
    // is told apart from a full one.
    return static_cast<std::size_t>(in.gcount()) == n;
}

// A stored name or comment: the bytes up to the first zero byte.
bool ReadText(std::istream &in, std::size_t n, CSTRING &dest) {
    dest.clear();
    if (n == 0)
        return true;
    std::vector<CHAR8> buf(n);
    if (!ReadExact(in, buf.data(), n))
        return false;
    // All n bytes are consumed even when a zero byte cuts the text short, so the stream still
    // lands on the next part. The text may then be shorter than the record's length field, which
    // keeps the stored count.
    dest.assign(buf.data(), strnlen(buf.data(), n));
    return true;
}

bool ReadBytes(std::istream &in, std::size_t n, std::vector<uCHAR8> &dest) {
    dest.clear();
    if (n == 0)
        return true;
    // The buffer is sized before the read, so n must be bounded by the caller: 16-bit lengths stop
    // at 65,535, and the one 32-bit length is checked against the file first. After a short read
    // dest holds partial data, which is why the callers fill a local record.
    dest.resize(n);
    return ReadExact(in, dest.data(), n);
}

} // namespace

ZipSignatureInfo ClassifyZipSignature(uINT32 signature) {
    ZipSignatureInfo info;
    // Signatures that match as a whole come first. ZIP64, extra data and digital signature records
    // have no variants of their own, so they are reported as ZIP in every kind of archive.
    switch (signature) {
    case ZIP_MARKER_BOM:
        return {ZipRecordKind::Marker, E_ARCHIVE_TYPE_BOM};
    case ZIP_MARKER_QRZ:
        return {ZipRecordKind::Marker, E_ARCHIVE_TYPE_QRZ};
    case ZIP_SIG_ZIP64_END_RECORD:
        return {ZipRecordKind::Zip64EndRecord, E_ARCHIVE_TYPE_ZIP};
    case ZIP_SIG_ZIP64_LOCATOR:
        return {ZipRecordKind::Zip64Locator, E_ARCHIVE_TYPE_ZIP};
    case ZIP_SIG_EXTRA_DATA:
        return {ZipRecordKind::ExtraData, E_ARCHIVE_TYPE_ZIP};
    case ZIP_SIG_DIGITAL_SIGNATURE:
        return {ZipRecordKind::DigitalSignature, E_ARCHIVE_TYPE_ZIP};
    case ZIP_SIG_LOCAL_HEADER:
        return {ZipRecordKind::LocalHeader, E_ARCHIVE_TYPE_ZIP};
    case ZIP_SIG_CENTRAL_HEADER:
        return {ZipRecordKind::CentralHeader, E_ARCHIVE_TYPE_ZIP};
    case ZIP_SIG_END_RECORD:
        return {ZipRecordKind::EndRecord, E_ARCHIVE_TYPE_ZIP};
    default:
        break;
    }
    // The own variants of those three: the kind's letters, then the ZIP record byte.
    const uINT32 prefix = signature & 0x00FFFFFF;
    // The letters sit in the low three bytes: 0x044D4F42 is "BOM" followed by 04, a local header
    // of the BOM kind.
    if (prefix == 0x004D4F42) // "BOM"
        info.kind = E_ARCHIVE_TYPE_BOM;
    else if (prefix == 0x005A5251) // "QRZ"
        info.kind = E_ARCHIVE_TYPE_QRZ;
    else
        return info;
    switch (signature >> 24) {
    case 0x04:
        info.record = ZipRecordKind::LocalHeader;
        break;
    case 0x02:
        info.record = ZipRecordKind::CentralHeader;
        break;
    case 0x06:
        info.record = ZipRecordKind::EndRecord;
        break;
    default:
        // Known letters with another last byte name no record, so the kind goes back to its
        // default and the result is the same as for any unknown signature.
        info.kind = E_ARCHIVE_TYPE_ZIP;
        break;
    }
    return info;
}

bool ZipKindAccepted(uINT32 archiveTypes, E_ARCHIVE_TYPE kind) {
    switch (kind) {
    case E_ARCHIVE_TYPE_BOM:
        return (archiveTypes & ZIP_ACCEPT_BOM) != 0;
    case E_ARCHIVE_TYPE_QRZ:
        return (archiveTypes & ZIP_ACCEPT_QRZ) != 0;
    // Plain ZIP needs no mask bit, so even a mask of 0 accepts it.
    default:
        return true;
    }
}

uINT32 ZipSignatureFor(E_ARCHIVE_TYPE kind, uCHAR8 recordByte) {
    const uINT32 last = static_cast<uINT32>(recordByte) << 24;
    switch (kind) {
    case E_ARCHIVE_TYPE_BOM:
        return 0x004D4F42 | last;
    case E_ARCHIVE_TYPE_QRZ:
        return 0x005A5251 | last;
    default:
        // In these three ZIP signatures the third byte is one less than the fourth, so it can be
        // derived: 04 gives 0x04034B50, 02 gives 0x02014B50 and 06 gives 0x06054B50. Other record
        // bytes do not all follow this pattern; ZIP64 end records, for one, do not.
        return (ZIP_SIG_LOCAL_HEADER & 0x0000FFFF) | (static_cast<uINT32>(recordByte - 1) << 16) |
               last;
    }
}

uINT32 ZipMarkerFor(E_ARCHIVE_TYPE kind) {
    switch (kind) {
    case E_ARCHIVE_TYPE_BOM:
        return ZIP_MARKER_BOM;
    case E_ARCHIVE_TYPE_QRZ:
        return ZIP_MARKER_QRZ;
    default:
        return 0;
    }
}

bool ReadZipFileHeader(std::istream &in, ZIPFileHeader &dest) {
    uCHAR8 fixed[ZIP_LOCAL_HEADER_SIZE];
    if (!ReadExact(in, fixed, sizeof fixed))
        return false;
    // Filled locally and moved to dest only at the end, so a file that ends within the name or the
    // extra field leaves dest untouched. The statements below must keep the record's field order,
    // as each one advances the cursor.
    ZIPFileHeader h;
    FieldReader r(fixed);
    h.signature = r.U32();
    h.versionNeeded = r.U16();
    h.flags = r.U16();
    h.compressionMethod = r.U16();
    h.lastModTime = r.U16();
    h.lastModDate = r.U16();
    h.descriptor.crc32 = r.U32();
    h.descriptor.compressedSize = r.U32();
    h.descriptor.uncompressedSize = r.U32();
    h.fileNameLength = r.U16();
    h.extraFieldLength = r.U16();
    if (!ReadText(in, h.fileNameLength, h.fileName) ||
        !ReadBytes(in, h.extraFieldLength, h.extraField))
        return false;
    dest = std::move(h);
    return true;
}

// Starts at the CRC-32, not at a signature: a caller that finds the optional signature in front
// has to step over it first.
bool ReadZipFileDataDescriptor(std::istream &in, ZIPFileDataDescriptor &dest) {
    uCHAR8 fixed[ZIP_DATA_DESCRIPTOR_SIZE];
    if (!ReadExact(in, fixed, sizeof fixed))
        return false;
    FieldReader r(fixed);
    dest.crc32 = r.U32();
    dest.compressedSize = r.U32();
    dest.uncompressedSize = r.U32();
    return true;
}

// Differs from the plain descriptor only in its 8-byte sizes, 20 bytes instead of 12. Nothing in
// the bytes tells the two apart, so the caller must choose by the member's header.
bool ReadZip64FileDataDescriptor(std::istream &in, Zip64FileDataDescriptor &dest) {
    uCHAR8 fixed[ZIP64_DATA_DESCRIPTOR_SIZE];
    if (!ReadExact(in, fixed, sizeof fixed))
        return false;
    FieldReader r(fixed);
    dest.crc32 = r.U32();
    dest.compressedSize = r.U64();
    dest.uncompressedSize = r.U64();
    return true;
}

bool FindZipExtraBlock(const std::vector<uCHAR8> &extra, uSHORT16 id, std::size_t &at,
                       std::size_t &size) {
    std::size_t pos = 0;
    // Every block opens with a 2-byte id and a 2-byte length. pos never passes the end, because
    // each length is checked before it is added, so the unsigned subtraction cannot wrap. One to
    // three bytes left over are ignored.
    while (extra.size() - pos >= 4) {
        const uSHORT16 blockId = static_cast<uSHORT16>(extra[pos] | (extra[pos + 1] << 8));
        const std::size_t blockSize = extra[pos + 2] | (extra[pos + 3] << 8);
        // A block that claims more than the field holds ends the search, since no later block
        // could be located. On false, at and size keep what the caller gave them.
        if (blockSize > extra.size() - pos - 4)
            return false;
        if (blockId == id) {
            // For 01 00 10 00 and 16 data bytes, a search for id 1 gives at = 4 and size = 16. The
            // first block with the id wins.
            at = pos + 4;
            size = blockSize;
            return true;
        }
        pos += 4 + blockSize;
    }
    return false;
}

bool ResolveZip64Fields(const std::vector<uCHAR8> &extra,
                        std::initializer_list<std::uint64_t *> fields) {
    std::size_t at = 0, size = 0;
    const bool block = FindZipExtraBlock(extra, ZIP_EXTRA_ZIP64, at, size);
    for (std::uint64_t *field : fields) {
        // The block holds values for marked fields only, so an unmarked field must not use up
        // eight bytes. With the uncompressed size and the header position marked and a 16-byte
        // block, the first takes bytes 0 to 7 and the second 8 to 15.
        if (*field != ZIP64_FIELD_MARK)
            continue;
        // Fields resolved earlier in the list keep their new values when a later one fails, so on
        // false the caller may hold a mix. With no marked field the block is not needed, and the
        // result is true without it.
        if (!block || size < 8)
            return false;
        *field = FieldReader(extra.data() + at).U64();
        at += 8;
        size -= 8;
    }
    return true;
}

bool ReadZipCentralDirectoryFileHeader(std::istream &in, ZIPCentralDirectoryFileHeader &dest) {
    uCHAR8 fixed[ZIP_CENTRAL_HEADER_SIZE];
    if (!ReadExact(in, fixed, sizeof fixed))
        return false;
    ZIPCentralDirectoryFileHeader h;
    FieldReader r(fixed);
    h.signature = r.U32();
    h.versionMadeBy = r.U16();
    h.versionNeeded = r.U16();
    h.flags = r.U16();
    h.compressionMethod = r.U16();
    h.lastModTime = r.U16();
    h.lastModDate = r.U16();
    h.crc32 = r.U32();
    h.compressedSize = r.U32();
    h.uncompressedSize = r.U32();
    h.fileNameLength = r.U16();
    h.extraFieldLength = r.U16();
    h.fileCommentLength = r.U16();
    h.diskNumberStart = r.U16();
    h.internalAttributes = r.U16();
    h.externalAttributes = r.U32();
    h.localHeaderOffset = r.U32();
    // The three parts lie back to back in this order, so each read depends on the one before it
    // having consumed its full stored length.
    if (!ReadText(in, h.fileNameLength, h.fileName) ||
        !ReadBytes(in, h.extraFieldLength, h.extraField) ||
        !ReadText(in, h.fileCommentLength, h.fileComment))
        return false;
    dest = std::move(h);
    return true;
}

bool ReadZipEndOfCentralDirectoryRecord(std::istream &in, ZIPEndOfCentralDirectoryRecord &dest) {
    uCHAR8 fixed[ZIP_END_RECORD_SIZE];
    if (!ReadExact(in, fixed, sizeof fixed))
        return false;
    ZIPEndOfCentralDirectoryRecord h;
    FieldReader r(fixed);
    h.signature = r.U32();
    h.diskNumber = r.U16();
    h.centralDirectoryDisk = r.U16();
    h.entriesOnDisk = r.U16();
    h.entriesTotal = r.U16();
    h.centralDirectorySize = r.U32();
    h.centralDirectoryOffset = r.U32();
    h.commentLength = r.U16();
    if (!ReadText(in, h.commentLength, h.comment))
        return false;
    dest = std::move(h);
    return true;
}

bool ReadZipEndRecordAtEnd(std::istream &file, std::uint64_t fileSize, uINT32 archiveTypes,
                           ZIPEndOfCentralDirectoryRecord &end) {
    // The comment length is a 16-bit field, so the record starts at most 65,535 + 22 = 65,557
    // bytes before the end; reading that tail once covers every possible position.
    const std::uint64_t tailSize = std::min<std::uint64_t>(fileSize, 0xFFFF + ZIP_END_RECORD_SIZE);
    if (tailSize < ZIP_END_RECORD_SIZE)
        return false;
    std::vector<uCHAR8> tail(static_cast<std::size_t>(tailSize));
    // An earlier read may have left the stream failed, and a failed stream ignores seeks.
    file.clear();
    file.seekg(static_cast<std::streamoff>(fileSize - tailSize), std::ios::beg);
    file.read(reinterpret_cast<char *>(tail.data()), static_cast<std::streamsize>(tailSize));
    if (static_cast<std::uint64_t>(file.gcount()) != tailSize)
        return false;
    // Runs from the last offset where a whole record fits down to 0, so the lookups up to at + 21
    // stay inside the tail and the match nearest the end is taken.
    for (std::size_t at = tail.size() - ZIP_END_RECORD_SIZE + 1; at-- > 0;) {
        const uINT32 sig = tail[at] | (tail[at + 1] << 8) | (tail[at + 2] << 16) |
                           (static_cast<uINT32>(tail[at + 3]) << 24);
        const ZipSignatureInfo info = ClassifyZipSignature(sig);
        const std::size_t commentLength = tail[at + 20] | (tail[at + 21] << 8);
        // Signature bytes can also occur by chance in a comment or in member data, so the comment
        // length must reach exactly to the end. In a 1,000-byte file with a 10-byte comment the
        // record is at 968: 968 + 22 + 10 = 1,000.
        if (info.record != ZipRecordKind::EndRecord || !ZipKindAccepted(archiveTypes, info.kind) ||
            at + ZIP_END_RECORD_SIZE + commentLength != tail.size())
            continue;
        file.clear();
        file.seekg(static_cast<std::streamoff>(fileSize - tailSize + at), std::ios::beg);
        return ReadZipEndOfCentralDirectoryRecord(file, end);
    }
    return false;
}

bool ReadZip64EndOfCentralDirectoryRecord(std::istream &in,
                                          Zip64EndOfCentralDirectoryRecord &dest) {
    uCHAR8 fixed[ZIP64_END_RECORD_SIZE];
    if (!ReadExact(in, fixed, sizeof fixed))
        return false;
    FieldReader r(fixed);
    dest.signature = r.U32();
    dest.recordSize = r.U64();
    dest.versionMadeBy = r.U16();
    dest.versionNeeded = r.U16();
    dest.diskNumber = r.U32();
    dest.centralDirectoryDisk = r.U32();
    dest.entriesOnDisk = r.U64();
    dest.entriesTotal = r.U64();
    dest.centralDirectorySize = r.U64();
    dest.centralDirectoryOffset = r.U64();
    // The extensible data is not read, and the stream stops behind the 56 fixed bytes. Clearing
    // drops what a reused dest held before.
    dest.extensibleData.clear();
    return true;
}

bool ReadZip64EndOfCentralDirectoryLocator(std::istream &in,
                                           Zip64EndOfCentralDirectoryLocator &dest) {
    uCHAR8 fixed[ZIP64_LOCATOR_SIZE];
    if (!ReadExact(in, fixed, sizeof fixed))
        return false;
    // No variable part follows, so nothing can fail from here on and dest is filled directly.
    FieldReader r(fixed);
    dest.signature = r.U32();
    dest.zip64EndDisk = r.U32();
    dest.zip64EndOffset = r.U64();
    dest.totalDisks = r.U32();
    return true;
}

bool ReadZipArchiveExtraDataRecord(std::istream &in, ZIPArchiveExtraDataRecord &dest) {
    uCHAR8 fixed[ZIP_EXTRA_DATA_SIZE];
    if (!ReadExact(in, fixed, sizeof fixed))
        return false;
    ZIPArchiveExtraDataRecord h;
    FieldReader r(fixed);
    h.signature = r.U32();
    h.extraFieldLength = r.U32();
    // The length is 32 bits wide: make sure the file holds that much before sizing a buffer.
    const std::istream::pos_type here = in.tellg();
    in.seekg(0, std::ios::end);
    const std::istream::pos_type end = in.tellg();
    in.seekg(here);
    // A position of -1 means that the stream cannot tell where it is, so the length cannot be
    // checked and the record is refused.
    if (here < 0 || end < 0 || static_cast<std::uint64_t>(end - here) < h.extraFieldLength)
        return false;
    if (!ReadBytes(in, h.extraFieldLength, h.extraFieldData))
        return false;
    dest = std::move(h);
    return true;
}

bool ReadZipCentralDirectoryDigitalSignature(std::istream &in,
                                             ZIPCentralDirectoryDigitalSignature &dest) {
    uCHAR8 fixed[ZIP_DIGITAL_SIGNATURE_SIZE];
    if (!ReadExact(in, fixed, sizeof fixed))
        return false;
    ZIPCentralDirectoryDigitalSignature h;
    FieldReader r(fixed);
    h.signature = r.U32();
    h.dataSize = r.U16();
    if (!ReadBytes(in, h.dataSize, h.signatureData))
        return false;
    dest = std::move(h);
    return true;
}

void WriteZipFileHeader(const ZIPFileHeader &src, std::vector<CHAR8> &dest) {
    dest.clear();
    dest.reserve(ZIP_LOCAL_HEADER_SIZE + src.fileName.size() + src.extraField.size());
    PutU32(dest, src.signature);
    PutU16(dest, src.versionNeeded);
    PutU16(dest, src.flags);
    PutU16(dest, src.compressionMethod);
    PutU16(dest, src.lastModTime);
    PutU16(dest, src.lastModDate);
    PutU32(dest, src.descriptor.crc32);
    PutU32(dest, src.descriptor.compressedSize);
    PutU32(dest, src.descriptor.uncompressedSize);
    // The lengths go out as the struct holds them, so the caller must have set them to the sizes
    // of the name and extra field; otherwise a reader would split the bytes behind the header in
    // the wrong places.
    PutU16(dest, src.fileNameLength);
    PutU16(dest, src.extraFieldLength);
    PutBytes(dest, src.fileName.data(), src.fileName.size());
    PutBytes(dest, src.extraField.data(), src.extraField.size());
}

void WriteZipCentralDirectoryFileHeader(const ZIPCentralDirectoryFileHeader &src,
                                        std::vector<CHAR8> &dest) {
    dest.clear();
    dest.reserve(ZIP_CENTRAL_HEADER_SIZE + src.fileName.size() + src.extraField.size() +
                 src.fileComment.size());
    PutU32(dest, src.signature);
    PutU16(dest, src.versionMadeBy);
    PutU16(dest, src.versionNeeded);
    PutU16(dest, src.flags);
    PutU16(dest, src.compressionMethod);
    PutU16(dest, src.lastModTime);
    PutU16(dest, src.lastModDate);
    PutU32(dest, src.crc32);
    PutU32(dest, src.compressedSize);
    PutU32(dest, src.uncompressedSize);
    PutU16(dest, src.fileNameLength);
    PutU16(dest, src.extraFieldLength);
    PutU16(dest, src.fileCommentLength);
    PutU16(dest, src.diskNumberStart);
    PutU16(dest, src.internalAttributes);
    PutU32(dest, src.externalAttributes);
    PutU32(dest, src.localHeaderOffset);
    PutBytes(dest, src.fileName.data(), src.fileName.size());
    PutBytes(dest, src.extraField.data(), src.extraField.size());
    PutBytes(dest, src.fileComment.data(), src.fileComment.size());
}

void WriteZipEndOfCentralDirectoryRecord(const ZIPEndOfCentralDirectoryRecord &src,
                                         std::vector<CHAR8> &dest) {
    dest.clear();
    PutU32(dest, src.signature);
    PutU16(dest, src.diskNumber);
    PutU16(dest, src.centralDirectoryDisk);
    PutU16(dest, src.entriesOnDisk);
    PutU16(dest, src.entriesTotal);
    PutU32(dest, src.centralDirectorySize);
    PutU32(dest, src.centralDirectoryOffset);
    PutU16(dest, src.commentLength);
    PutBytes(dest, src.comment.data(), src.comment.size());
}

// The fields are packed by plain addition, so month, day and time must already be in range; only
// the year is checked. A year out of range replaces the whole date and time, not just the year.
uINT32 PackDosDateTime(int year, int month, int day, int hour, int minute, int second) {
    if (year < 1980) {
        year = 1980;
        month = 1;
        day = 1;
        hour = minute = second = 0;
    } else if (year > 2107) {
        year = 2107;
        month = 12;
        day = 31;
        hour = 23;
        minute = 59;
        second = 58;
    }
    // Seconds are stored in steps of two, so an odd one is rounded down. 2024-05-17 13:45:31 gives
    // time 26624 + 1440 + 15 = 0x6DAF and date 22528 + 160 + 17 = 0x58B1, together 0x58B16DAF.
    const uINT32 time = static_cast<uINT32>(hour * 2048 + minute * 32 + second / 2);
    const uINT32 date = static_cast<uINT32>((year - 1980) * 512 + month * 32 + day);
    return (date << 16) | (time & 0xFFFF);
}

} // namespace qorv
