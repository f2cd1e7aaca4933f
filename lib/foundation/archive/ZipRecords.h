#pragma once
// Records of the ZIP family of archives: plain ZIP, and the BOM and QRZ kinds, which keep every
// ZIP layout but give three records signatures of their own ("BOM"/"QRZ" and the record byte)
// and start with a four-byte kind marker.
#include <initializer_list>
#include <iosfwd>

#include "foundation/QorvTypes.h"

namespace qorv {

//! Archive kind: which signatures (and kind marker) a writer produces.
enum E_ARCHIVE_TYPE : std::int32_t {
    E_ARCHIVE_TYPE_ZIP = 0, //!< ZIP signatures, no marker
    E_ARCHIVE_TYPE_BOM = 1, //!< "BOM" signatures, marker 1E 50 05 00
    E_ARCHIVE_TYPE_QRZ = 2, //!< "QRZ" signatures, marker 1F 50 05 00
};

//! Accept-mask bits of a reader; ZIP signatures are accepted whatever the mask.
constexpr uINT32 ZIP_ACCEPT_BOM = 1;
constexpr uINT32 ZIP_ACCEPT_QRZ = 2;

//! Signatures as little-endian 32-bit values of their first four bytes.
constexpr uINT32 ZIP_SIG_LOCAL_HEADER = 0x04034B50;
constexpr uINT32 ZIP_SIG_CENTRAL_HEADER = 0x02014B50;
constexpr uINT32 ZIP_SIG_END_RECORD = 0x06054B50;
constexpr uINT32 ZIP_SIG_ZIP64_END_RECORD = 0x06064B50;
constexpr uINT32 ZIP_SIG_ZIP64_LOCATOR = 0x07064B50;
constexpr uINT32 ZIP_SIG_EXTRA_DATA = 0x08064B50;
constexpr uINT32 ZIP_SIG_DIGITAL_SIGNATURE = 0x05054B50;
//! Optional signature in front of a data descriptor.
constexpr uINT32 ZIP_SIG_DATA_DESCRIPTOR = 0x08074B50;
constexpr uINT32 ZIP_MARKER_BOM = 0x0005501E;
constexpr uINT32 ZIP_MARKER_QRZ = 0x0005501F;

//! Fixed sizes of the records.
constexpr uINT32 ZIP_LOCAL_HEADER_SIZE = 30;
constexpr uINT32 ZIP_DATA_DESCRIPTOR_SIZE = 12;
constexpr uINT32 ZIP_CENTRAL_HEADER_SIZE = 46;
constexpr uINT32 ZIP_END_RECORD_SIZE = 22;
constexpr uINT32 ZIP64_END_RECORD_SIZE = 56;
constexpr uINT32 ZIP64_LOCATOR_SIZE = 20;
constexpr uINT32 ZIP_EXTRA_DATA_SIZE = 8;
constexpr uINT32 ZIP_DIGITAL_SIGNATURE_SIZE = 6;

//! A ZIP64 data descriptor: CRC-32 and 8-byte sizes, behind the data of a member whose local
//! header carries the ZIP64 extra field.
constexpr uINT32 ZIP64_DATA_DESCRIPTOR_SIZE = 20;
//! Extra-field block id of the ZIP64 extended information, and the mark a 32-bit field holds
//! when its value is in that block instead.
constexpr uSHORT16 ZIP_EXTRA_ZIP64 = 0x0001;
constexpr uINT32 ZIP64_FIELD_MARK = 0xFFFFFFFF;

//! General-purpose flag bits.
constexpr uSHORT16 ZIP_FLAG_DATA_DESCRIPTOR = 0x0008;
constexpr uSHORT16 ZIP_FLAG_UTF8_NAME = 0x0800;

//! Compression methods the reader knows.
constexpr uSHORT16 ZIP_METHOD_STORED = 0;
constexpr uSHORT16 ZIP_METHOD_DEFLATED = 8;

struct ZIPFileDataDescriptor {
    uINT32 crc32 = 0;
    uINT32 compressedSize = 0;
    uINT32 uncompressedSize = 0;
};

struct Zip64FileDataDescriptor {
    uINT32 crc32 = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
};

struct ZIPFileHeader {
    uINT32 signature = 0;
    uSHORT16 versionNeeded = 0;
    uSHORT16 flags = 0;
    uSHORT16 compressionMethod = 0;
    uSHORT16 lastModTime = 0;
    uSHORT16 lastModDate = 0;
    ZIPFileDataDescriptor descriptor; //!< CRC-32 and sizes; a data descriptor replaces them
    uSHORT16 fileNameLength = 0;
    uSHORT16 extraFieldLength = 0;
    CSTRING fileName; //!< ends at the first zero byte of the stored name
    std::vector<uCHAR8> extraField;
};

struct ZIPCentralDirectoryFileHeader {
    uINT32 signature = 0;
    uSHORT16 versionMadeBy = 0;
    uSHORT16 versionNeeded = 0;
    uSHORT16 flags = 0;
    uSHORT16 compressionMethod = 0;
    uSHORT16 lastModTime = 0;
    uSHORT16 lastModDate = 0;
    uINT32 crc32 = 0;
    uINT32 compressedSize = 0;
    uINT32 uncompressedSize = 0;
    uSHORT16 fileNameLength = 0;
    uSHORT16 extraFieldLength = 0;
    uSHORT16 fileCommentLength = 0;
    uSHORT16 diskNumberStart = 0;
    uSHORT16 internalAttributes = 0;
    uINT32 externalAttributes = 0;
    uINT32 localHeaderOffset = 0;
    CSTRING fileName;
    std::vector<uCHAR8> extraField;
    CSTRING fileComment;
};

struct ZIPEndOfCentralDirectoryRecord {
    uINT32 signature = 0;
    uSHORT16 diskNumber = 0;
    uSHORT16 centralDirectoryDisk = 0;
    uSHORT16 entriesOnDisk = 0;
    uSHORT16 entriesTotal = 0;
    uINT32 centralDirectorySize = 0;
    uINT32 centralDirectoryOffset = 0;
    uSHORT16 commentLength = 0;
    CSTRING comment;
};

struct Zip64EndOfCentralDirectoryRecord {
    uINT32 signature = 0;
    std::uint64_t recordSize = 0;
    uSHORT16 versionMadeBy = 0;
    uSHORT16 versionNeeded = 0;
    uINT32 diskNumber = 0;
    uINT32 centralDirectoryDisk = 0;
    std::uint64_t entriesOnDisk = 0;
    std::uint64_t entriesTotal = 0;
    std::uint64_t centralDirectorySize = 0;
    std::uint64_t centralDirectoryOffset = 0;
    std::vector<uCHAR8> extensibleData; //!< never read; stays empty
};

struct Zip64EndOfCentralDirectoryLocator {
    uINT32 signature = 0;
    uINT32 zip64EndDisk = 0;
    std::uint64_t zip64EndOffset = 0;
    uINT32 totalDisks = 0;
};

struct ZIPArchiveExtraDataRecord {
    uINT32 signature = 0;
    uINT32 extraFieldLength = 0;
    std::vector<uCHAR8> extraFieldData;
};

struct ZIPCentralDirectoryDigitalSignature {
    uINT32 signature = 0;
    uSHORT16 dataSize = 0;
    std::vector<uCHAR8> signatureData;
};

//! What a four-byte signature at a record position names.
enum class ZipRecordKind {
    Marker,
    LocalHeader,
    CentralHeader,
    EndRecord,
    Zip64EndRecord,
    Zip64Locator,
    ExtraData,
    DigitalSignature,
    Unknown,
};

//! A classified signature: the record and the archive kind whose signature it is.
struct ZipSignatureInfo {
    ZipRecordKind record = ZipRecordKind::Unknown;
    E_ARCHIVE_TYPE kind = E_ARCHIVE_TYPE_ZIP;
};

//! Names the record that a signature (little-endian value of its four bytes) begins.
ZipSignatureInfo ClassifyZipSignature(uINT32 signature);

//! True when a reader given `archiveTypes` accepts records of `kind`; ZIP always.
bool ZipKindAccepted(uINT32 archiveTypes, E_ARCHIVE_TYPE kind);

//! The signature a writer of `kind` gives the record whose ZIP signature ends in `recordByte`
//! (04 local header, 02 central header, 06 end record); other kinds than 1 and 2 write ZIP.
uINT32 ZipSignatureFor(E_ARCHIVE_TYPE kind, uCHAR8 recordByte);

//! The four-byte marker that starts an archive of `kind`; 0 for kinds without one.
uINT32 ZipMarkerFor(E_ARCHIVE_TYPE kind);

// Record readers. Each starts at the record's signature and leaves the stream behind its last
// variable byte. They return false when the file ends inside the record; `dest` is then left
// as it was, never filled from bytes that were not read.
bool ReadZipFileHeader(std::istream &in, ZIPFileHeader &dest);
bool ReadZipFileDataDescriptor(std::istream &in, ZIPFileDataDescriptor &dest);
bool ReadZip64FileDataDescriptor(std::istream &in, Zip64FileDataDescriptor &dest);
bool ReadZipCentralDirectoryFileHeader(std::istream &in, ZIPCentralDirectoryFileHeader &dest);
bool ReadZipEndOfCentralDirectoryRecord(std::istream &in, ZIPEndOfCentralDirectoryRecord &dest);
//! Reads the end record of a kind `archiveTypes` accepts from the end of `file` (`fileSize`
//! bytes), where nothing may follow its comment; false when there is none.
bool ReadZipEndRecordAtEnd(std::istream &file, std::uint64_t fileSize, uINT32 archiveTypes,
                           ZIPEndOfCentralDirectoryRecord &end);
bool ReadZip64EndOfCentralDirectoryRecord(std::istream &in, Zip64EndOfCentralDirectoryRecord &dest);
bool ReadZip64EndOfCentralDirectoryLocator(std::istream &in,
                                           Zip64EndOfCentralDirectoryLocator &dest);
bool ReadZipArchiveExtraDataRecord(std::istream &in, ZIPArchiveExtraDataRecord &dest);
bool ReadZipCentralDirectoryDigitalSignature(std::istream &in,
                                             ZIPCentralDirectoryDigitalSignature &dest);

//! Whether the extra field holds a block with `id`; its data then starts at `at` and is `size`
//! bytes. Blocks are walked by their own lengths and never read past the field.
bool FindZipExtraBlock(const std::vector<uCHAR8> &extra, uSHORT16 id, std::size_t &at,
                       std::size_t &size);

//! Gives the fields of a header that hold the ZIP64 mark their 8-byte values from the ZIP64
//! block of its extra field, in the order given (the uncompressed size, the compressed size,
//! the local header's position); unmarked fields keep their values, and so does a marked field
//! that finds no value there (false then).
bool ResolveZip64Fields(const std::vector<uCHAR8> &extra,
                        std::initializer_list<std::uint64_t *> fields);

// Serialisers: empty `dest`, then append the fixed fields lowest byte first and the variable
// parts as the strings and vectors hold them (the length fields are not consulted).
void WriteZipFileHeader(const ZIPFileHeader &src, std::vector<CHAR8> &dest);
void WriteZipCentralDirectoryFileHeader(const ZIPCentralDirectoryFileHeader &src,
                                        std::vector<CHAR8> &dest);
void WriteZipEndOfCentralDirectoryRecord(const ZIPEndOfCentralDirectoryRecord &src,
                                         std::vector<CHAR8> &dest);

//! MS-DOS date (high 16 bits) and time (low 16 bits) of broken-down local time; the year is
//! clamped to 1980-01-01 00:00:00 ... 2107-12-31 23:59:58.
uINT32 PackDosDateTime(int year, int month, int day, int hour, int minute, int second);

} // namespace qorv
