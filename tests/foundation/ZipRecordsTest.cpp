// Record layouts, signatures and the accept mask, from bytes written by hand.
#include <gtest/gtest.h>

#include <sstream>

#include "ZipTestArchive.h"
#include "foundation/archive/ZipRecords.h"

using namespace qorv;
using ziptest::U16;
using ziptest::U32;

namespace {

// Binary mode keeps the bytes unchanged on platforms that translate line ends, and the fresh
// stream starts at 0, so tellg() in the tests counts the bytes a reader has consumed.
std::istringstream Stream(const std::string &bytes) {
    return std::istringstream(bytes, std::ios::in | std::ios::binary);
}

// The fixed part is 30 bytes: the signature (4), five 16-bit fields (10), CRC and two sizes (12)
// and two lengths (4). The lengths are taken from the strings, so a name or extra field may have
// at most 65,535 bytes.
std::string LocalHeaderBytes(const std::string &name, const std::string &extra = "") {
    return std::string("PK\x03\x04", 4) + U16(20) + U16(0x0808) + U16(8) + U16(0x1234) +
           U16(0x5678) + U32(0xA1B2C3D4) + U32(111) + U32(222) +
           U16(static_cast<std::uint16_t>(name.size())) +
           U16(static_cast<std::uint16_t>(extra.size())) + name + extra;
}

} // namespace

// Neighbouring fields get different values, so a reader that swaps two of them or starts a field
// at the wrong byte fails here.
TEST(ZipRecords, LocalHeaderFieldsInOrder) {
    auto in = Stream(LocalHeaderBytes("dir/a.wav", "XY") + "DATA");
    ZIPFileHeader h;
    ASSERT_TRUE(ReadZipFileHeader(in, h));
    EXPECT_EQ(h.signature, 0x04034B50u);
    EXPECT_EQ(h.versionNeeded, 20);
    // Bit 3 is set, which announces a data descriptor behind the data, yet the reader still hands
    // back the CRC and sizes that stand in the header itself.
    EXPECT_EQ(h.flags, 0x0808);
    EXPECT_EQ(h.compressionMethod, 8);
    EXPECT_EQ(h.lastModTime, 0x1234);
    EXPECT_EQ(h.lastModDate, 0x5678);
    EXPECT_EQ(h.descriptor.crc32, 0xA1B2C3D4u);
    EXPECT_EQ(h.descriptor.compressedSize, 111u);
    EXPECT_EQ(h.descriptor.uncompressedSize, 222u);
    EXPECT_EQ(h.fileNameLength, 9);
    EXPECT_EQ(h.extraFieldLength, 2);
    EXPECT_EQ(h.fileName, "dir/a.wav");
    EXPECT_EQ(std::string(h.extraField.begin(), h.extraField.end()), "XY");
    // 30 + 9 + 2 = 41, so "DATA" is still unread and the caller can take the member's data from
    // where the stream stands.
    EXPECT_EQ(in.tellg(), std::streamoff(30 + 9 + 2)); // left behind the last variable byte
}

// The two ends of the 16-bit name length: nothing to read at all, and a value above 32,767, which
// would turn negative if the length were held as a signed 16-bit number.
TEST(ZipRecords, NameLengthsZeroAndForty000) {
    {
        auto in = Stream(LocalHeaderBytes(""));
        ZIPFileHeader h;
        // A record may be reused for one header after another, so a length of 0 must clear the old
        // name instead of skipping the field.
        h.fileName = "stale";
        ASSERT_TRUE(ReadZipFileHeader(in, h));
        EXPECT_TRUE(h.fileName.empty());
    }
    {
        const std::string longName(40000, 'n');
        auto in = Stream(LocalHeaderBytes(longName));
        ZIPFileHeader h;
        ASSERT_TRUE(ReadZipFileHeader(in, h));
        EXPECT_EQ(h.fileNameLength, 40000);
        EXPECT_EQ(h.fileName, longName);
    }
}

// The name is 5 + 1 + 6 = 12 bytes. Only the text is cut at the zero byte: fileNameLength keeps
// 12, and the stream moves past all 12 bytes to 30 + 12 = 42. Were it to stop at the zero, the
// data would be looked for 7 bytes too early.
TEST(ZipRecords, NameEndsAtItsFirstZeroByte) {
    auto in = Stream(LocalHeaderBytes(std::string("a.wav\0hidden", 12)));
    ZIPFileHeader h;
    ASSERT_TRUE(ReadZipFileHeader(in, h));
    EXPECT_EQ(h.fileName, "a.wav");
    EXPECT_EQ(h.fileNameLength, 12);
    EXPECT_EQ(in.tellg(), std::streamoff(42));
}

TEST(ZipRecords, CutShortRecordsFailAndLeaveTheRecordAlone) {
    // 30 fixed bytes, 8 of name and 5 of extra field make 43. The cuts leave 3 bytes (signature
    // incomplete), 29 (one short of the fixed part), 33 (3 of the 8 name bytes) and 42 (one short
    // of the whole).
    const std::string full = LocalHeaderBytes("name.txt", "EXTRA");
    // Cut inside the fixed part, inside the name, inside the extra field.
    for (std::size_t cut : {std::size_t(3), std::size_t(29), std::size_t(33), full.size() - 1}) {
        auto in = Stream(full.substr(0, cut));
        ZIPFileHeader h;
        // Values put in beforehand show that a failed read changes nothing: even at the last cut,
        // where the CRC and the name could be read in full, the caller's record keeps its old
        // contents.
        h.fileName = "before";
        h.descriptor.crc32 = 77;
        EXPECT_FALSE(ReadZipFileHeader(in, h)) << cut;
        EXPECT_EQ(h.fileName, "before") << cut;
        EXPECT_EQ(h.descriptor.crc32, 77u) << cut;
    }
    // 24 bytes, where the fixed part of a central header takes 46.
    auto in = Stream(std::string("PK\x01\x02", 4) + std::string(20, '\0'));
    ZIPCentralDirectoryFileHeader c;
    EXPECT_FALSE(ReadZipCentralDirectoryFileHeader(in, c));
    // 8 of the descriptor's 12 bytes: the CRC is there to be read as 1, but the record must keep
    // its 5 because the last size is missing.
    auto in2 = Stream(U32(1) + U32(2));
    ZIPFileDataDescriptor d;
    d.crc32 = 5;
    EXPECT_FALSE(ReadZipFileDataDescriptor(in2, d));
    EXPECT_EQ(d.crc32, 5u);
}

// The fixed part is 46 bytes, and the three variable parts follow in the order of their lengths:
// name (3), extra field (1), comment (4). The stream must end at 54. A reader that took the
// lengths in another order would split "a/bEnote" at the wrong places.
TEST(ZipRecords, CentralHeaderWithNameExtraAndComment) {
    const std::string bytes = std::string("PK\x01\x02", 4) + U16(0x031E) + U16(20) + U16(0x0800) +
                              U16(8) + U16(1) + U16(2) + U32(3) + U32(4) + U32(5) + U16(3) +
                              U16(1) + U16(4) + U16(6) + U16(7) + U32(0x81A40000) +
                              U32(0x01020304) + "a/b" + "E" + "note";
    auto in = Stream(bytes);
    ZIPCentralDirectoryFileHeader c;
    ASSERT_TRUE(ReadZipCentralDirectoryFileHeader(in, c));
    EXPECT_EQ(c.versionMadeBy, 0x031E);
    EXPECT_EQ(c.flags, 0x0800);
    EXPECT_EQ(c.crc32, 3u);
    EXPECT_EQ(c.compressedSize, 4u);
    EXPECT_EQ(c.uncompressedSize, 5u);
    EXPECT_EQ(c.diskNumberStart, 6);
    EXPECT_EQ(c.internalAttributes, 7);
    // The top bit is set in this value, so it comes back right only through an unsigned 32-bit
    // field.
    EXPECT_EQ(c.externalAttributes, 0x81A40000u);
    EXPECT_EQ(c.localHeaderOffset, 0x01020304u);
    EXPECT_EQ(c.fileName, "a/b");
    EXPECT_EQ(c.extraField.size(), 1u);
    EXPECT_EQ(c.fileComment, "note");
    EXPECT_EQ(in.tellg(), std::streamoff(bytes.size()));
}

// 22 fixed bytes and 5 of comment make 27. The reader goes by the comment length and leaves "rest"
// unread, so bytes behind the record do not make it fail.
TEST(ZipRecords, EndRecordWithComment) {
    const std::string bytes = std::string("PK\x05\x06", 4) + U16(0) + U16(0) + U16(2) + U16(2) +
                              U32(100) + U32(200) + U16(5) + "hello";
    auto in = Stream(bytes + "rest");
    ZIPEndOfCentralDirectoryRecord e;
    ASSERT_TRUE(ReadZipEndOfCentralDirectoryRecord(in, e));
    EXPECT_EQ(e.entriesOnDisk, 2);
    EXPECT_EQ(e.entriesTotal, 2);
    EXPECT_EQ(e.centralDirectorySize, 100u);
    EXPECT_EQ(e.centralDirectoryOffset, 200u);
    EXPECT_EQ(e.comment, "hello");
    EXPECT_EQ(in.tellg(), std::streamoff(27));
}

TEST(ZipRecords, Zip64EndRecordIsFiftySixBytesWhateverItsSizeSays) {
    // Each 64-bit field is written as two U32 halves, low half first: U32(0x10) + U32(1) is the
    // offset 0x100000010, which is beyond 4 GiB and shows that the upper half is not dropped.
    const std::string bytes = std::string("PK\x06\x06", 4) + U32(1000) + U32(0) + U16(45) +
                              U16(45) + U32(0) + U32(0) + U32(3) + U32(0) + U32(3) + U32(0) +
                              U32(150) + U32(0) + U32(0x10) + U32(1);
    ASSERT_EQ(bytes.size(), 56u);
    // The size field claims 1,000 bytes while only 100 follow the record. The reader reports that
    // size as it stands but does not act on it, so the read succeeds and stops at 56.
    auto in = Stream(bytes + std::string(100, 'x'));
    Zip64EndOfCentralDirectoryRecord r;
    // Three old bytes are put in to show that the reader empties this field, although it reads no
    // extensible data.
    r.extensibleData.assign(3, 1);
    ASSERT_TRUE(ReadZip64EndOfCentralDirectoryRecord(in, r));
    EXPECT_EQ(r.recordSize, 1000u);
    EXPECT_EQ(r.entriesTotal, 3u);
    EXPECT_EQ(r.centralDirectorySize, 150u);
    EXPECT_EQ(r.centralDirectoryOffset, 0x100000010ull);
    EXPECT_TRUE(r.extensibleData.empty());
    EXPECT_EQ(in.tellg(), std::streamoff(56));
}

TEST(ZipRecords, LocatorExtraDataAndDigitalSignature) {
    // The offset is 64 bits wide between two 32-bit disk fields: 0x30 and 0x2 join to 0x200000030.
    // Reading only 32 bits would also take the 2 for the number of disks.
    auto in = Stream(std::string("PK\x06\x07", 4) + U32(0) + U32(0x30) + U32(0x2) + U32(1));
    Zip64EndOfCentralDirectoryLocator l;
    ASSERT_TRUE(ReadZip64EndOfCentralDirectoryLocator(in, l));
    EXPECT_EQ(l.zip64EndOffset, 0x200000030ull);
    EXPECT_EQ(l.totalDisks, 1u);

    auto in2 = Stream(std::string("PK\x06\x08", 4) + U32(3) + "abc");
    ZIPArchiveExtraDataRecord x;
    ASSERT_TRUE(ReadZipArchiveExtraDataRecord(in2, x));
    EXPECT_EQ(x.extraFieldData.size(), 3u);
    // A 32-bit length far beyond the file is refused before any buffer is sized.
    auto in3 = Stream(std::string("PK\x06\x08", 4) + U32(0xFFFFFFF0) + "abc");
    EXPECT_FALSE(ReadZipArchiveExtraDataRecord(in3, x));

    // The length here has 16 bits, unlike the 32-bit length of the extra data record above.
    auto in4 = Stream(std::string("PK\x05\x05", 4) + U16(2) + "sg");
    ZIPCentralDirectoryDigitalSignature s;
    ASSERT_TRUE(ReadZipCentralDirectoryDigitalSignature(in4, s));
    EXPECT_EQ(std::string(s.signatureData.begin(), s.signatureData.end()), "sg");
}

// A ZIP signature is "PK" and two record bytes, while the other two kinds have three letters and
// one record byte. That last byte is the same in all three kinds: 04 for a local header, 02 for a
// central one, 06 for the end record.
TEST(ZipRecords, SignaturesAreClassifiedWithTheirKind) {
    struct Case {
        std::string bytes;
        ZipRecordKind record;
        E_ARCHIVE_TYPE kind;
    };
    const Case cases[] = {
        {std::string("PK\x03\x04", 4), ZipRecordKind::LocalHeader, E_ARCHIVE_TYPE_ZIP},
        {std::string("PK\x01\x02", 4), ZipRecordKind::CentralHeader, E_ARCHIVE_TYPE_ZIP},
        {std::string("PK\x05\x06", 4), ZipRecordKind::EndRecord, E_ARCHIVE_TYPE_ZIP},
        {std::string("BOM\x04", 4), ZipRecordKind::LocalHeader, E_ARCHIVE_TYPE_BOM},
        {std::string("BOM\x02", 4), ZipRecordKind::CentralHeader, E_ARCHIVE_TYPE_BOM},
        {std::string("BOM\x06", 4), ZipRecordKind::EndRecord, E_ARCHIVE_TYPE_BOM},
        {std::string("QRZ\x04", 4), ZipRecordKind::LocalHeader, E_ARCHIVE_TYPE_QRZ},
        {std::string("QRZ\x02", 4), ZipRecordKind::CentralHeader, E_ARCHIVE_TYPE_QRZ},
        {std::string("QRZ\x06", 4), ZipRecordKind::EndRecord, E_ARCHIVE_TYPE_QRZ},
        {std::string("\x1E\x50\x05\x00", 4), ZipRecordKind::Marker, E_ARCHIVE_TYPE_BOM},
        {std::string("\x1F\x50\x05\x00", 4), ZipRecordKind::Marker, E_ARCHIVE_TYPE_QRZ},
        {std::string("PK\x06\x06", 4), ZipRecordKind::Zip64EndRecord, E_ARCHIVE_TYPE_ZIP},
        {std::string("PK\x06\x07", 4), ZipRecordKind::Zip64Locator, E_ARCHIVE_TYPE_ZIP},
        {std::string("PK\x06\x08", 4), ZipRecordKind::ExtraData, E_ARCHIVE_TYPE_ZIP},
        {std::string("PK\x05\x05", 4), ZipRecordKind::DigitalSignature, E_ARCHIVE_TYPE_ZIP},
        // Not records the walk knows: the descriptor signature, other own bytes, garbage.
        {std::string("PK\x07\x08", 4), ZipRecordKind::Unknown, E_ARCHIVE_TYPE_ZIP},
        {std::string("BOM\x05", 4), ZipRecordKind::Unknown, E_ARCHIVE_TYPE_ZIP},
        {std::string("QRZ\x08", 4), ZipRecordKind::Unknown, E_ARCHIVE_TYPE_ZIP},
        {std::string("bom\x04", 4), ZipRecordKind::Unknown, E_ARCHIVE_TYPE_ZIP},
        {std::string("\x00\x00\x00\x00", 4), ZipRecordKind::Unknown, E_ARCHIVE_TYPE_ZIP},
    };
    for (const Case &c : cases) {
        const auto *b = reinterpret_cast<const unsigned char *>(c.bytes.data());
        // Puts the bytes together lowest first, as the readers do: 50 4B 03 04 becomes 0x04034B50.
        // The bytes are read as unsigned char so that none is sign-extended, and the top one is
        // widened before the shift to keep it out of an int's sign bit.
        const uINT32 sig = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uINT32>(b[3]) << 24);
        const ZipSignatureInfo info = ClassifyZipSignature(sig);
        EXPECT_EQ(info.record, c.record) << c.bytes;
        // For an unknown signature only the record is compared; the kind in those rows just fills
        // the column.
        if (c.record != ZipRecordKind::Unknown) {
            EXPECT_EQ(info.kind, c.kind) << c.bytes;
        }
    }
}

TEST(ZipRecords, MaskAcceptsZipAlwaysAndOwnKindsByTheirBit) {
    struct Case {
        uINT32 mask;
        bool zip, bom, qrz;
    };
    // Bit 0 admits BOM and bit 1 QRZ, each without the other. The last mask has every bit set but
    // these two and admits neither, so higher bits have no effect.
    const Case cases[] = {{0, true, false, false},
                          {1, true, true, false},
                          {2, true, false, true},
                          {3, true, true, true},
                          {0xFFFFFFFC, true, false, false}};
    for (const Case &c : cases) {
        EXPECT_EQ(ZipKindAccepted(c.mask, E_ARCHIVE_TYPE_ZIP), c.zip) << c.mask;
        EXPECT_EQ(ZipKindAccepted(c.mask, E_ARCHIVE_TYPE_BOM), c.bom) << c.mask;
        EXPECT_EQ(ZipKindAccepted(c.mask, E_ARCHIVE_TYPE_QRZ), c.qrz) << c.mask;
    }
}

TEST(ZipRecords, WriterSignaturesAndMarkersByKind) {
    // The bytes as they stand in the file, lowest first.
    const auto bytes = [](uINT32 v) { return U32(v); };
    // The second argument is the signature's last byte. For ZIP the byte before it is one lower,
    // so 0x04 gives 03 04 and 0x06 gives 05 06; the other kinds put it directly behind their three
    // letters.
    EXPECT_EQ(bytes(ZipSignatureFor(E_ARCHIVE_TYPE_ZIP, 0x04)), std::string("PK\x03\x04", 4));
    EXPECT_EQ(bytes(ZipSignatureFor(E_ARCHIVE_TYPE_ZIP, 0x02)), std::string("PK\x01\x02", 4));
    EXPECT_EQ(bytes(ZipSignatureFor(E_ARCHIVE_TYPE_ZIP, 0x06)), std::string("PK\x05\x06", 4));
    EXPECT_EQ(bytes(ZipSignatureFor(E_ARCHIVE_TYPE_BOM, 0x04)), std::string("\x42\x4F\x4D\x04", 4));
    EXPECT_EQ(bytes(ZipSignatureFor(E_ARCHIVE_TYPE_QRZ, 0x02)), std::string("QRZ\x02", 4));
    EXPECT_EQ(bytes(ZipSignatureFor(E_ARCHIVE_TYPE_QRZ, 0x06)), std::string("QRZ\x06", 4));
    // A kind outside the enumeration gets the ZIP signature, and below, like ZIP, no marker: 0 is
    // the answer for "none".
    EXPECT_EQ(bytes(ZipSignatureFor(static_cast<E_ARCHIVE_TYPE>(7), 0x04)),
              std::string("PK\x03\x04", 4));
    EXPECT_EQ(bytes(ZipMarkerFor(E_ARCHIVE_TYPE_BOM)), std::string("\x1E\x50\x05\x00", 4));
    EXPECT_EQ(bytes(ZipMarkerFor(E_ARCHIVE_TYPE_QRZ)), std::string("\x1F\x50\x05\x00", 4));
    EXPECT_EQ(ZipMarkerFor(E_ARCHIVE_TYPE_ZIP), 0u);
    EXPECT_EQ(ZipMarkerFor(static_cast<E_ARCHIVE_TYPE>(7)), 0u);
}

TEST(ZipRecords, SerialisedRecordsMatchHandWrittenBytes) {
    ZIPFileHeader h;
    h.signature = 0x04034B50;
    h.versionNeeded = 20;
    h.flags = 0x0800;
    h.compressionMethod = 8;
    h.lastModTime = 0x1234;
    h.lastModDate = 0x5678;
    h.descriptor = {0xA1B2C3D4, 111, 222};
    h.fileNameLength = 99; // written as held: the name itself is not measured
    h.fileName = "ab";
    // The old contents show that the writer replaces the vector instead of appending to it. The
    // same vector then goes through the next two writers, each time still holding the record
    // before.
    std::vector<CHAR8> out{'j', 'u', 'n', 'k'};
    WriteZipFileHeader(h, out);
    const std::string expected = std::string("PK\x03\x04", 4) + U16(20) + U16(0x0800) + U16(8) +
                                 U16(0x1234) + U16(0x5678) + U32(0xA1B2C3D4) + U32(111) + U32(222) +
                                 U16(99) + U16(0) + "ab";
    EXPECT_EQ(std::string(out.begin(), out.end()), expected);

    // Fields not set here, such as the flags, the times and the disk number, must be written as 0,
    // so the test also relies on a new record starting out zeroed.
    ZIPCentralDirectoryFileHeader c;
    c.signature = 0x02014B50;
    c.versionMadeBy = 20;
    c.versionNeeded = 20;
    c.compressionMethod = 8;
    c.crc32 = 1;
    c.compressedSize = 2;
    c.uncompressedSize = 3;
    c.fileNameLength = 1;
    c.externalAttributes = 0x21;
    c.localHeaderOffset = 4;
    c.fileName = "x";
    WriteZipCentralDirectoryFileHeader(c, out);
    EXPECT_EQ(std::string(out.begin(), out.end()),
              std::string("PK\x01\x02", 4) + U16(20) + U16(20) + U16(0) + U16(8) + U16(0) + U16(0) +
                  U32(1) + U32(2) + U32(3) + U16(1) + U16(0) + U16(0) + U16(0) + U16(0) +
                  U32(0x21) + U32(4) + "x");

    ZIPEndOfCentralDirectoryRecord e;
    e.signature = 0x06054B50;
    e.entriesOnDisk = e.entriesTotal = 2;
    e.centralDirectorySize = 0x60;
    e.centralDirectoryOffset = 0x1000;
    WriteZipEndOfCentralDirectoryRecord(e, out);
    EXPECT_EQ(std::string(out.begin(), out.end()), std::string("PK\x05\x06", 4) + U16(0) + U16(0) +
                                                       U16(2) + U16(2) + U32(0x60) + U32(0x1000) +
                                                       U16(0));
}

// The date is in the upper 16 bits (years since 1980, month, day) and the time in the lower 16
// (hour, minute, seconds halved). For the first case 2024 - 1980 = 44 and 31 / 2 = 15, which reads
// back as 30 seconds.
TEST(ZipRecords, DosDateTimePackingAndClamping) {
    struct Case {
        int y, mo, d, h, mi, s;
        uINT32 date, time;
    };
    // Clamping replaces the whole moment, not just the year: 9:00 in 1970 becomes midnight on 1
    // January 1980, and noon in June 2150 becomes 31 December 2107, 23:59:58, where 127 is the
    // highest year in 7 bits and 29 stands for 58 seconds.
    const Case cases[] = {
        // 10:20:31 keeps the even second below.
        {2024, 5, 17, 10, 20, 31, (44u << 9) | (5u << 5) | 17u, (10u << 11) | (20u << 5) | 15u},
        {1980, 1, 1, 0, 0, 0, (0u << 9) | (1u << 5) | 1u, 0u},
        // Before 1980: the first representable moment.
        {1970, 1, 1, 9, 0, 0, (0u << 9) | (1u << 5) | 1u, 0u},
        // After 2107: the last representable moment.
        {2150, 6, 1, 12, 0, 0, (127u << 9) | (12u << 5) | 31u, (23u << 11) | (59u << 5) | 29u},
    };
    for (const Case &c : cases) {
        const uINT32 packed = PackDosDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s);
        EXPECT_EQ(packed >> 16, c.date) << c.y;
        EXPECT_EQ(packed & 0xFFFF, c.time) << c.y;
    }
}
