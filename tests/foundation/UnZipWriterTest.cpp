// Writing side of qorv::UnZip: records and fields as written, names, times, attributes, kinds,
// limits and failures. The written bytes are read here field by field, independently of the
// reader; the reader's round trip is checked on top.
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "ArchiveTestSupport.h"
#include "TempDir.h"

using namespace qorv;
using archivetest::Sjis;
using archivetest::TreeOf;
using archivetest::Wide;

namespace {

// Little-endian: bytes 50 4B give 0x50 | 0x4B << 8 = 0x4B50. The casts to unsigned char keep a
// byte of 0x80 or above from being sign-extended over the higher bits, and at() throws on an
// archive that is too short, so a truncated file ends the test instead of yielding stray numbers.
std::uint32_t U16At(const std::string &b, std::size_t at) {
    return static_cast<unsigned char>(b.at(at)) | (static_cast<unsigned char>(b.at(at + 1)) << 8);
}
// U16At already returns 32 bits, so shifting the upper half by 16 loses nothing.
std::uint32_t U32At(const std::string &b, std::size_t at) {
    return U16At(b, at) | (U16At(b, at + 2) << 16);
}

// One member as the written bytes give it.
struct Written {
    // Taken from the central directory's offset field, so the local header is looked up where the
    // archive claims it is.
    std::size_t localOffset;
    std::string localSig, centralSig;
    // All of these come from the local header except madeBy, which exists only in the central
    // entry.
    std::uint32_t version, madeBy, flags, method, time, date, crc, csize, usize, extraLen;
    // Central directory values. The flags are kept apart from the local ones so that a test can
    // see both copies.
    std::uint32_t centralFlags, externalAttributes, offsetField;
    std::string name;
    std::string data; // compressed bytes
};

struct Parsed {
    std::vector<Written> members;
    std::string endSig;
    // Counts, size and offset as the end record states them; cdStart and endStart below are the
    // positions Parse works with, so the two can be compared.
    std::uint32_t entriesDisk = 0, entriesTotal = 0, cdSize = 0, cdOffset = 0;
    std::size_t cdStart = 0, endStart = 0;
};

// Reads an archive through its end record and central directory, as standard tools do.
Parsed Parse(const std::string &b) {
    // No signature is checked here, only stored. That lets the same walk serve plain ZIP and the
    // kinds with their own signatures, and leaves the comparison to the tests.
    Parsed p;
    // The end record is 22 bytes when it carries no archive comment, so it is expected as the very
    // last thing in the file. With fewer than 22 bytes the subtraction wraps and the substr below
    // throws; archives without a member must therefore not be passed in.
    p.endStart = b.size() - 22;
    p.endSig = b.substr(p.endStart, 4);
    p.entriesDisk = U16At(b, p.endStart + 8);
    p.entriesTotal = U16At(b, p.endStart + 10);
    p.cdSize = U32At(b, p.endStart + 12);
    p.cdOffset = U32At(b, p.endStart + 16);
    // The offset is used as an absolute file position. Bytes in front of the first member, such as
    // a marker, must already be counted in it.
    std::size_t at = p.cdStart = p.cdOffset;
    for (std::uint32_t i = 0; i < p.entriesTotal; ++i) {
        Written w{};
        w.centralSig = b.substr(at, 4);
        w.madeBy = U16At(b, at + 4);
        w.centralFlags = U16At(b, at + 8);
        w.externalAttributes = U32At(b, at + 38);
        w.offsetField = U32At(b, at + 42);
        const std::uint32_t nameLen = U16At(b, at + 28);
        const std::string centralName = b.substr(at + 46, nameLen);
        // A central entry is 46 fixed bytes followed by name, extra field and comment, and all
        // three lengths are needed to reach the next entry. A name of 5 bytes with nothing else
        // moves on by 51.
        at += 46 + nameLen + U16At(b, at + 30) + U16At(b, at + 32);
        const std::size_t l = w.localOffset = w.offsetField;
        w.localSig = b.substr(l, 4);
        w.version = U16At(b, l + 4);
        w.flags = U16At(b, l + 6);
        w.method = U16At(b, l + 8);
        w.time = U16At(b, l + 10);
        w.date = U16At(b, l + 12);
        w.crc = U32At(b, l + 14);
        w.csize = U32At(b, l + 18);
        w.usize = U32At(b, l + 22);
        w.extraLen = U16At(b, l + 28);
        w.name = b.substr(l + 30, U16At(b, l + 26));
        EXPECT_EQ(w.name, centralName);
        // The data length is the local header's own, so this works only if the writer has filled
        // in the sizes there rather than leaving them to a record after the data.
        w.data = b.substr(l + 30 + w.name.size() + w.extraLen, w.csize);
        p.members.push_back(w);
    }
    EXPECT_EQ(at, p.endStart); // the central directory ends where the end record starts
    return p;
}

class ArchiveWriter : public archivetest::ArchiveTest {
protected:
    // Makes a file with the given bytes; returns its path.
    std::string Source(const std::string &name, const std::string &bytes) {
        // The src/ folder keeps inputs apart from the archives, which the tests put directly in
        // the temporary folder.
        return Temp().write("src/" + name, bytes);
    }
    FileEntryW Entry(const std::string &path, const std::string &internalName) {
        FileEntryW e;
        // Both texts are widened here, so tests can pass plain literals. The file itself need not
        // exist, which the test of unusable entries relies on.
        e.filePath = Wide(path);
        e.internalFileName = Wide(internalName);
        return e;
    }
};

} // namespace

TEST_F(ArchiveWriter, ScriptFirstThenEntriesWithEveryFieldAsWritten) {
    const std::string wav = ziptest::RandomBytes(3000);
    // One repeated letter compresses very well while the random bytes above hardly do, so both
    // extremes pass through the size and checksum fields.
    const std::string mesh(20000, 'm');
    // One internal name uses a backslash and the other a slash; both are expected with slashes in
    // the archive.
    std::vector<FileEntryW> list = {Entry(Source("a.wav", wav), "data\\a.wav"),
                                    Entry(Source("m.x", mesh), "models/m.x")};
    std::vector<uCHAR8> script = {'s', 'c', 'r', 'i', 'p', 't'};
    const std::string out = Temp().file("out.zip");
    UnZip writer;
    // The folder "show" is put in front of the script's name as well as the entries' names, joined
    // by a slash.
    ASSERT_TRUE(
        writer.CompressFileByZip(L"main.qorv3", script, list, Wide(out).c_str(), L"show", false));
    const std::string bytes = qorvtest::TempDir::read(out);
    const Parsed p = Parse(bytes);
    EXPECT_EQ(p.endSig, std::string("PK\x05\x06", 4));
    ASSERT_EQ(p.members.size(), 3u);
    EXPECT_EQ(p.entriesDisk, 3u);
    // The size field has to cover exactly the bytes between the start of the directory and the end
    // record.
    EXPECT_EQ(p.cdSize, p.endStart - p.cdStart);
    const std::string names[] = {"show/main.qorv3", "show/data/a.wav", "show/models/m.x"};
    const std::string contents[] = {"script", wav, mesh};
    std::size_t expectedOffset = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const Written &w = p.members[i];
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(w.localSig, std::string("PK\x03\x04", 4));
        EXPECT_EQ(w.centralSig, std::string("PK\x01\x02", 4));
        EXPECT_EQ(w.name, names[i]);
        EXPECT_EQ(w.version, 20u);
        EXPECT_EQ(w.madeBy, 20u);
        // With encode false no flag is set, neither the UTF-8 one nor the one announcing sizes
        // after the data.
        EXPECT_EQ(w.flags, 0u);
        EXPECT_EQ(w.centralFlags, 0u);
        EXPECT_EQ(w.method, 8u);
        EXPECT_EQ(w.extraLen, 0u);
        EXPECT_EQ(w.crc, ziptest::Crc(contents[i]));
        EXPECT_EQ(w.usize, contents[i].size());
        EXPECT_EQ(w.localOffset, expectedOffset); // members follow each other without gaps
        // 30 fixed bytes, the name and the compressed data, with no extra field as checked above.
        // The script's name has 15 bytes, so the second member starts at 45 plus the script's
        // compressed size.
        expectedOffset += 30 + w.name.size() + w.csize;
        // The script comes from memory and has no file attributes; the members made from files
        // carry the archive bit, 0x20.
        EXPECT_EQ(w.externalAttributes, i == 0 ? 0u : 0x20u);
    }
    EXPECT_EQ(p.cdStart, expectedOffset);
    // The reader gives every member back.
    UnZip &reader = Reader();
    // With true the members are kept in memory for GetMemoryDataFromExtracted; the tests that pass
    // false read them from the Extract() folder.
    ASSERT_TRUE(reader.ExtractZipFile(out.c_str(), true, 0));
    std::vector<CHAR8> back;
    // Asked for by the bare file name, though the member is stored as "show/data/a.wav".
    ASSERT_TRUE(reader.GetMemoryDataFromExtracted("a.wav", back));
    EXPECT_EQ(std::string(back.begin(), back.end()), wav);
    ASSERT_TRUE(reader.GetMemoryDataFromExtracted("main.qorv3", back));
    EXPECT_EQ(std::string(back.begin(), back.end()), "script");
}

TEST_F(ArchiveWriter, NamesAsUtf8OrShiftJisByEncode) {
    std::vector<FileEntryW> list = {Entry(Source("j.txt", "jp"), "日本/表.txt")};
    std::vector<uCHAR8> none;
    // The same name is written both ways: as UTF-8 with bit 11 (0x0800) set, and as Shift-JIS with
    // the bit clear. The bit has to agree in both headers, since it tells a reader how to decode
    // the name.
    for (bool encode : {true, false}) {
        const std::string out = Temp().file(encode ? "u.zip" : "s.zip");
        UnZip writer;
        ASSERT_TRUE(writer.CompressFileByZip(list, Wide(out).c_str(), nullptr, encode));
        const Parsed p = Parse(qorvtest::TempDir::read(out));
        ASSERT_EQ(p.members.size(), 1u);
        EXPECT_EQ(p.members[0].name, encode ? std::string("日本/表.txt") : Sjis("日本/表.txt"));
        EXPECT_EQ(p.members[0].flags, encode ? 0x0800u : 0u);
        EXPECT_EQ(p.members[0].centralFlags, encode ? 0x0800u : 0u);
        // Read back under its flag.
        UnZip &reader = Reader();
        ASSERT_TRUE(reader.ExtractZipFile(out.c_str(), false, 0));
        EXPECT_EQ(qorvtest::TempDir::read(Extract() + "日本/表.txt"), "jp");
        // Both rounds extract to the same path. Without this, the file left from the first round
        // could satisfy the check in the second.
        reader.RemoveFilesExtracted();
    }
}

TEST_F(ArchiveWriter, NarrowFormsKeepTheNameBytesAndReplaceOnlyRealBackslashes) {
    // "表" is 95 5C in Shift-JIS: its second byte is not a separator.
    FileEntryC entry;
    entry.filePath = Source("n.txt", "narrow");
    // The bytes begin 95 5C 5C 83 5C, because the second byte of "ソ" is 5C too. Only the middle 5C
    // is a real backslash, so the result must begin 95 5C 2F 83 5C. A bytewise replacement would
    // break both characters.
    entry.internalFileName = Sjis("表\\ソ.txt");
    std::vector<FileEntryC> list = {entry};
    std::vector<uCHAR8> script = {'q'};
    const std::string out = Temp().file("n.zip");
    UnZip writer;
    // The folder name goes through the same replacement, so "基\底" becomes two path levels in front
    // of both members.
    ASSERT_TRUE(writer.CompressFileByZip(Sjis("台本.qorv3").c_str(), script, list, out.c_str(),
                                         Sjis("基\\底").c_str(), true));
    const Parsed p = Parse(qorvtest::TempDir::read(out));
    ASSERT_EQ(p.members.size(), 2u);
    EXPECT_EQ(p.members[0].name, Sjis("基/底/台本.qorv3"));
    EXPECT_EQ(p.members[1].name, Sjis("基/底/表/ソ.txt"));
    // The flag still follows encode, although the bytes are Shift-JIS.
    EXPECT_EQ(p.members[1].flags, 0x0800u);
}

TEST_F(ArchiveWriter, UnusableEntriesAreLeftOut) {
    std::filesystem::create_directories(Temp().path() + "/src/folder");
    // Four entries cannot be used: a missing file, a folder, an empty file, and a name of 70000
    // bytes, more than the 16-bit length field can hold (65535). They are skipped without failing
    // the call, and the usable ones keep their order.
    std::vector<FileEntryW> list = {Entry(Temp().path() + "/src/missing.txt", "missing.txt"),
                                    Entry(Temp().path() + "/src/folder", "folder"),
                                    Entry(Source("empty.txt", ""), "empty.txt"),
                                    Entry(Source("long.txt", "l"), std::string(70000, 'n')),
                                    Entry(Source("ok.txt", "fine"), "ok.txt"),
                                    Entry(Source("ok2.txt", "again"), "ok.txt")};
    const std::string out = Temp().file("u.zip");
    UnZip writer;
    // An empty folder name adds no prefix, not even a slash, as the bare "ok.txt" below shows.
    ASSERT_TRUE(writer.CompressFileByZip(list, Wide(out).c_str(), L"", false));
    const Parsed p = Parse(qorvtest::TempDir::read(out));
    ASSERT_EQ(p.members.size(), 2u); // the same internal name twice is written twice
    EXPECT_EQ(p.members[0].name, "ok.txt");
    EXPECT_EQ(p.members[1].name, "ok.txt");
    // The checksum tells the two equal names apart: the second member holds the second source's
    // bytes.
    EXPECT_EQ(p.members[1].crc, ziptest::Crc("again"));
}

TEST_F(ArchiveWriter, NoMemberWritesNoDirectory) {
    std::vector<FileEntryW> none;
    std::vector<uCHAR8> emptyScript;
    struct Case {
        E_ARCHIVE_TYPE kind;
        std::string bytes;
    };
    // Without a member there is no end record either: plain ZIP leaves a file of zero bytes, the
    // other two just their four-byte marker. Parse cannot be used on these, so the whole content
    // is compared.
    const Case cases[] = {{E_ARCHIVE_TYPE_ZIP, ""},
                          {E_ARCHIVE_TYPE_BOM, std::string("\x1E\x50\x05\x00", 4)},
                          {E_ARCHIVE_TYPE_QRZ, std::string("\x1F\x50\x05\x00", 4)}};
    for (const Case &c : cases) {
        const std::string out = Temp().file("empty.zip");
        UnZip writer;
        writer.SetArchiveType(c.kind);
        // An empty script is no member either.
        ASSERT_TRUE(writer.CompressFileByZip(L"s.qorv3", emptyScript, none, Wide(out).c_str(),
                                             nullptr, false));
        EXPECT_EQ(qorvtest::TempDir::read(out), c.bytes) << c.kind;
    }
    UnZip writer;
    // An empty list succeeds above, so these calls fail because of the output path alone: a null
    // one in the wide and the narrow form, and then one in a folder that does not exist and is not
    // created.
    EXPECT_FALSE(
        writer.CompressFileByZip(none, static_cast<const WCS16 *>(nullptr), nullptr, false));
    std::vector<FileEntryC> noneNarrow;
    EXPECT_FALSE(
        writer.CompressFileByZip(noneNarrow, static_cast<const CHAR8 *>(nullptr), nullptr, false));
    EXPECT_FALSE(writer.CompressFileByZip(none, Wide(Temp().path() + "/no/such/dir/x.zip").c_str(),
                                          nullptr, false));
}

TEST_F(ArchiveWriter, OwnKindsCarryMarkerSignaturesAndOffsetsThatCountIt) {
    std::vector<FileEntryW> list = {Entry(Source("a.wav", "sound"), "a.wav"),
                                    Entry(Source("b.bm", "model"), "b.bm")};
    struct Case {
        E_ARCHIVE_TYPE kind;
        // The letters take the place of the first three signature bytes while the last byte stays:
        // "PK\x03\x04" becomes "BOM\x04", and the central and end signatures end in 02 and 06 in
        // the same way.
        std::string marker, letters;
        // Values for the third argument of ExtractZipFile: the one that lets this kind in and one
        // that turns it away.
        uINT32 accepting, refusing;
    };
    const Case cases[] = {{E_ARCHIVE_TYPE_BOM, std::string("\x1E\x50\x05\x00", 4), "BOM", 1, 2},
                          {E_ARCHIVE_TYPE_QRZ, std::string("\x1F\x50\x05\x00", 4), "QRZ", 2, 1}};
    for (const Case &c : cases) {
        const std::string out = Temp().file("own.bom");
        UnZip writer;
        writer.SetArchiveType(c.kind);
        ASSERT_TRUE(writer.CompressFileByZip(list, Wide(out).c_str(), nullptr, false));
        const std::string bytes = qorvtest::TempDir::read(out);
        EXPECT_EQ(bytes.substr(0, 4), c.marker);
        EXPECT_EQ(bytes.substr(4, 4), c.letters + '\x04');
        const Parsed p = Parse(bytes);
        EXPECT_EQ(p.endSig, c.letters + '\x06');
        ASSERT_EQ(p.members.size(), 2u);
        EXPECT_EQ(p.members[0].localOffset, 4u); // the marker counts
        EXPECT_EQ(p.members[0].localSig, c.letters + '\x04');
        EXPECT_EQ(p.members[1].centralSig, c.letters + '\x02');
        // Marker 4, fixed header 30, "a.wav" 5, then the first member's compressed bytes.
        EXPECT_EQ(p.members[1].localOffset, 4u + 30 + 5 + p.members[0].csize);

        UnZip &reader = Reader();
        EXPECT_TRUE(reader.ExtractZipFile(out.c_str(), false, c.accepting));
        EXPECT_EQ(qorvtest::TempDir::read(Extract() + "b.bm"), "model");
        // The extraction just before left files in the folder, so the empty tree checked next
        // shows that a refused call does not leave the earlier files behind.
        EXPECT_FALSE(reader.ExtractZipFile(out.c_str(), false, c.refusing));
        EXPECT_TRUE(TreeOf(Extract()).empty());
    }
    // Any other kind writes plain ZIP.
    const std::string out = Temp().file("seven.zip");
    UnZip writer;
    // A value outside the kinds tested above, cast in to reach the fallback.
    writer.SetArchiveType(static_cast<E_ARCHIVE_TYPE>(7));
    ASSERT_TRUE(writer.CompressFileByZip(list, Wide(out).c_str(), nullptr, false));
    EXPECT_EQ(qorvtest::TempDir::read(out).substr(0, 4), std::string("PK\x03\x04", 4));
}

TEST_F(ArchiveWriter, TimesAndAttributes) {
    const char *oldTz = std::getenv("TZ");
    // Copied into a string because the setenv call below may invalidate the pointer that getenv
    // returned.
    const std::string savedTz = oldTz ? oldTz : "";
    // ZIP times are local times without a zone. Fixing the zone to UTC makes the expected numbers
    // the same on any machine, and tzset makes the change take effect.
    setenv("TZ", "UTC", 1);
    tzset();
    const std::string recent = Source("recent.txt", "r");
    const std::string old = Source("old.txt", "o");
    const std::string locked = Source("locked.txt", "l");
    // 2024-05-17 10:20:31 UTC and 1970-01-02 00:00:00 UTC.
    const struct utimbuf recentTime = {1715941231, 1715941231};
    // Earlier than 1980, the first year a ZIP date can express.
    const struct utimbuf oldTime = {86400, 86400};
    ASSERT_EQ(utime(recent.c_str(), &recentTime), 0);
    ASSERT_EQ(utime(old.c_str(), &oldTime), 0);
    // Removing the write permission is what should show up as the read-only attribute.
    ASSERT_EQ(chmod(locked.c_str(), 0444), 0);
    std::vector<FileEntryW> list = {Entry(recent, "recent.txt"), Entry(old, "old.txt"),
                                    Entry(locked, "locked.txt")};
    std::vector<uCHAR8> script = {'x'};
    const std::string out = Temp().file("t.zip");
    UnZip writer;
    // Only the date of the script member is compared with this, not its time, since the clock
    // moves on between here and the write.
    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(
        writer.CompressFileByZip(L"now.qorv3", script, list, Wide(out).c_str(), nullptr, false));
    const Parsed p = Parse(qorvtest::TempDir::read(out));
    ASSERT_EQ(p.members.size(), 4u);
    // The script member is dated now.
    std::tm now{};
    gmtime_r(&before, &now);
    // The date packs years since 1980 from bit 9, the month from bit 5 and the day below. tm_year
    // counts from 1900 and tm_mon from 0, hence the corrections.
    EXPECT_EQ(p.members[0].date, static_cast<std::uint32_t>(((now.tm_year + 1900 - 1980) << 9) |
                                                            ((now.tm_mon + 1) << 5) | now.tm_mday));
    // The script is member 0, so the list entries start at 1. For 2024 the year field is 2024 -
    // 1980 = 44, giving 22528 + 160 + 17 = 22705.
    EXPECT_EQ(p.members[1].date, (44u << 9) | (5u << 5) | 17u);
    // Seconds are stored halved in five bits: 31 / 2 = 15, which reads back as 30, so an odd
    // second is lost.
    EXPECT_EQ(p.members[1].time, (10u << 11) | (20u << 5) | 15u); // 10:20:30
    EXPECT_EQ(p.members[2].date, (0u << 9) | (1u << 5) | 1u);     // clamped to 1980-01-01
    EXPECT_EQ(p.members[2].time, 0u);
    EXPECT_EQ(p.members[1].externalAttributes, 0x20u);
    // The archive bit 0x20 together with the read-only bit 0x01.
    EXPECT_EQ(p.members[3].externalAttributes, 0x21u); // read-only
    // A variable that was not set has to be removed again, as an empty TZ is not the same as none.
    if (oldTz)
        setenv("TZ", savedTz.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST_F(ArchiveWriter, IncompressibleDataIsStillDeflated) {
    const std::string noise = ziptest::RandomBytes(100000);
    std::vector<FileEntryW> list = {Entry(Source("noise.bin", noise), "noise.bin")};
    const std::string out = Temp().file("n.zip");
    UnZip writer;
    ASSERT_TRUE(writer.CompressFileByZip(list, Wide(out).c_str(), nullptr, false));
    const Parsed p = Parse(qorvtest::TempDir::read(out));
    ASSERT_EQ(p.members.size(), 1u);
    EXPECT_EQ(p.members[0].method, 8u);
    // Deflate cannot shrink random bytes and adds its own block overhead, so the result is larger
    // than the source. The writer still keeps method 8 and does not fall back to storing.
    EXPECT_GT(p.members[0].csize, p.members[0].usize);
}

TEST_F(ArchiveWriter, AFailedWriteReturnsFalse) {
    // This device can be opened but every write to it fails for lack of space, so the failure
    // arises while writing and not while opening.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // Random bytes stay about as large after compression, so there is a real amount of output to
    // fail on.
    std::vector<FileEntryW> list = {Entry(Source("a.bin", ziptest::RandomBytes(200000)), "a.bin")};
    UnZip writer;
    EXPECT_FALSE(writer.CompressFileByZip(list, L"/dev/full", nullptr, false));
    std::vector<FileEntryC> narrow(1);
    // The source file made for the wide call above is used again, now through the narrow form.
    narrow[0].filePath = Temp().path() + "/src/a.bin";
    narrow[0].internalFileName = "a.bin";
    EXPECT_FALSE(writer.CompressFileByZip(narrow, "/dev/full", nullptr, false));
}

TEST_F(ArchiveWriter, The65536thMemberFailsTheCall) {
    const std::string path = Source("tiny.txt", "t");
    // The end record counts members in 16 bits, so 65535 is the most it can state; 65536 would
    // wrap to 0. Unlike an unusable entry, the one too many is not skipped but fails the whole
    // call.
    std::vector<FileEntryW> list(65536, Entry(path, "tiny.txt"));
    const std::string out = Temp().file("many.zip");
    UnZip writer;
    EXPECT_FALSE(writer.CompressFileByZip(list, Wide(out).c_str(), nullptr, false));
    // Removing a single entry brings the list to the limit itself, which must still work.
    list.pop_back();
    ASSERT_TRUE(writer.CompressFileByZip(list, Wide(out).c_str(), nullptr, false));
    const Parsed p = Parse(qorvtest::TempDir::read(out));
    EXPECT_EQ(p.entriesTotal, 65535u);
}
