// Hostile archives: each ends quickly with false or a failed member and its log line, with
// bounded memory, and nothing lands outside the extraction folder.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "ArchiveTestSupport.h"
#include "foundation/Log.h"
#include "foundation/archive/ZipCodec.h"
#include "AddressChecked.h"
#include "TempDir.h"

using namespace qorv;
using archivetest::kFailed;
using archivetest::M;
using archivetest::TreeOf;
using ziptest::BuildArchive;
using ziptest::Member;

namespace {

// The peak of the process's mapped size, in bytes: room asked for and never touched shows here
// and not in the resident size.
std::uint64_t PeakMapped() {
    std::FILE *status = std::fopen("/proc/self/status", "r");
    unsigned long kib = 0;
    char line[256];
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr)
        if (std::sscanf(line, "VmPeak: %lu kB", &kib) == 1)
            break;
    if (status != nullptr)
        std::fclose(status);
    return static_cast<std::uint64_t>(kib) * 1024u;
}

long PeakRssKiB() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class ArchiveHostile : public archivetest::ArchiveTest {
protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        start_ = std::chrono::steady_clock::now();
        rss_ = PeakRssKiB();
    }
    void TearDown() override {
        // Only a hung walk: the time includes deflating the bombs' hundreds of MiB here, which
        // took 12 s on a loaded machine; a bomb inflated whole shows in the peak below.
        const auto took = std::chrono::steady_clock::now() - start_;
        EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(took).count(), 120);
        // No buffer of a declared size: the peak grows by far less than any size declared here.
        EXPECT_LT(PeakRssKiB() - rss_, 256L * 1024L);
        // Beside the extraction folder only what the test itself made.
        for (const std::string &item : TreeOf(Temp().path()))
            EXPECT_TRUE(item.rfind("extract/", 0) == 0 || item == "extract/" ||
                        item.rfind("log/", 0) == 0 || item == "log/" ||
                        (item.find('/') == std::string::npos && item.size() > 4 &&
                         item.compare(item.size() - 4, 4, ".zip") == 0))
                << item;
        ArchiveTest::TearDown();
    }
    std::chrono::steady_clock::time_point start_;
    long rss_ = 0;
};

} // namespace

TEST_F(ArchiveHostile, NamesThatLeadOutsideAreRefusedOthersStillUnpack) {
    const std::string outside = Temp().path() + "/outside.txt";
    const char *names[] = {"../x", "/etc/x", "C:\\x", "a/../../x", "..\\..\\y", "\\z"};
    std::vector<Member> members;
    for (const char *name : names)
        members.push_back(M(name, "hostile"));
    members.push_back(M(outside, "absolute into the test folder"));
    members.push_back(M("show/../data/a.wav", "inside"));
    members.push_back(M("ok.txt", "fine"));
    const bool etcXBefore = std::filesystem::exists("/etc/x");
    const std::string archive = Archive("h.zip", BuildArchive(members));
    UnZip &reader = Reader();
    ASSERT_TRUE(reader.ExtractZipFile(archive.c_str(), false, 3));
    EXPECT_EQ(TreeOf(Extract()), (std::set<std::string>{"data/", "data/a.wav", "ok.txt"}));
    EXPECT_EQ(qorvtest::TempDir::read(Extract() + "data/a.wav"), "inside");
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_FALSE(std::filesystem::exists(Temp().path() + "/x"));
    EXPECT_FALSE(std::filesystem::exists(Temp().path() + "/y"));
    EXPECT_EQ(std::filesystem::exists("/etc/x"), etcXBefore);
    EXPECT_EQ(LogCount(kFailed), 7);
    EXPECT_EQ(LogCount(std::string(kFailed) + "../x]"), 1);
    EXPECT_EQ(LogCount("UnZip: Member [a/../../x] was not unpacked: the name leads outside the "
                       "extraction folder."),
              1);
    EXPECT_EQ(LogCount("UnZip: Member [/etc/x] was not unpacked: the name is absolute."), 1);
    EXPECT_EQ(LogCount("UnZip: Member [C:\\x] was not unpacked: the name holds a drive."), 1);
    // Refused members are not found either.
    EXPECT_EQ(reader.FindFileFromExtracted("x"), nullptr);
    reader.RemoveFilesExtracted();
    EXPECT_TRUE(TreeOf(Extract()).empty());
}

TEST_F(ArchiveHostile, HugeCompressedSizeStopsTheWalk) {
    Member m = M("big.bin", "small");
    m.compressedSize = 0xFFFFFFF0u;
    const std::string archive = Archive("c.zip", BuildArchive({M("a.txt", "A"), m}));
    EXPECT_FALSE(Reader().ExtractZipFile(archive.c_str(), false, 3));
    EXPECT_EQ(LogCount("UnZip: The archive [" + archive +
                       "] cannot be read: the data of member [big.bin] runs past the end of the "
                       "file."),
              1);
    EXPECT_TRUE(TreeOf(Extract()).empty());
    // Looking into it stops the same way.
    CSTRING answer;
    EXPECT_FALSE(Reader().AnalyzeSoundInZipFile(archive.c_str(), answer, E_PATH_TYPE_FILE_NAME));
}

TEST_F(ArchiveHostile, DeclaredSizeOfFourGiBFailsTheMember) {
    Member m = M("claims.bin", std::string(1000, 'c'));
    m.uncompressedSize = 0xFFFFFFFFu;
    const std::string archive = Archive("d.zip", BuildArchive({m, M("ok.txt", "ok")}));
    for (bool toMemory : {false, true}) {
        ASSERT_TRUE(Reader().ExtractZipFile(archive.c_str(), toMemory, 3));
        EXPECT_EQ(LogCount("UnZip: Member [claims.bin] was not unpacked: the member declares a "
                           "size of 2 GiB or more."),
                  toMemory ? 2 : 1);
    }
    EXPECT_EQ(TreeOf(Extract()), std::set<std::string>{});
}

TEST_F(ArchiveHostile, InflatingBeyondTheDeclaredSizeFails) {
    // A small stream that inflates to 256 MiB while declaring 1000 bytes.
    Member bomb = M("bomb.bin", "");
    bomb.payload = ziptest::RawDeflateZeros(std::size_t(256) << 20); // 256 MiB of zeros
    bomb.uncompressedSize = 1000;
    const std::string archive = Archive("b.zip", BuildArchive({bomb}));
    for (bool toMemory : {false, true}) {
        EXPECT_FALSE(Reader().ExtractZipFile(archive.c_str(), toMemory, 3));
        EXPECT_TRUE(TreeOf(Extract()).empty());
    }
    EXPECT_EQ(LogCount("the member inflates beyond its declared size"), 2);
}

TEST_F(ArchiveHostile, MembersPastTheSizeCapAreRefusedBeforeAnythingIsWritten) {
    // 300 MiB of zeros, declared honestly: refused by the default cap of 256 MiB.
    Member huge = M("huge.bin", "");
    huge.payload = ziptest::RawDeflateZeros(std::size_t(300) << 20);
    huge.uncompressedSize = 300u << 20;
    huge.crc = 0; // never reached: the size is refused first
    const std::string archive = Archive("h.zip", BuildArchive({huge, M("ok.txt", "ok")}));
    EXPECT_EQ(ZipMemberSizeCap(), std::uint64_t(256) << 20);
    for (bool toMemory : {false, true}) {
        SCOPED_TRACE(toMemory ? "into memory" : "into files");
        ASSERT_TRUE(Reader().ExtractZipFile(archive.c_str(), toMemory, 3));
        EXPECT_EQ(TreeOf(Extract()),
                  toMemory ? std::set<std::string>{} : std::set<std::string>{"ok.txt"});
        Reader().RemoveFilesExtracted();
    }
    EXPECT_EQ(LogCount("UnZip: Member [huge.bin] was not unpacked: it unpacks to 314572800 "
                       "bytes, more than the cap of 268435456."),
              2);

    // A smaller cap set by the host: at the cap a member unpacks, one byte past it does not.
    SetZipMemberSizeCap(1000);
    const std::string small = Archive(
        "s.zip",
        BuildArchive({M("at.txt", std::string(1000, 'a')), M("past.txt", std::string(1001, 'p'))}));
    for (bool toMemory : {false, true}) {
        ASSERT_TRUE(Reader().ExtractZipFile(small.c_str(), toMemory, 3));
        EXPECT_EQ(TreeOf(Extract()),
                  toMemory ? std::set<std::string>{} : std::set<std::string>{"at.txt"});
        Reader().RemoveFilesExtracted();
    }
    std::vector<ZipFileEntry> entries;
    ASSERT_TRUE(Reader().ListZipFileEntries(small.c_str(), 3, entries));
    std::vector<CHAR8> bytes;
    for (const ZipFileEntry &entry : entries)
        EXPECT_EQ(Reader().ExtractZipFileEntry(small.c_str(), entry, bytes),
                  entry.storedNameA == "at.txt");
    SetZipMemberSizeCap(std::uint64_t(256) << 20);
    EXPECT_EQ(LogCount("it unpacks to 1001 bytes, more than the cap of 1000"), 3);
}

TEST_F(ArchiveHostile, CutsInsideDataAndInsideAHeader) {
    const std::string whole =
        BuildArchive({M("a.txt", std::string(5000, 'a')), M("b.txt", ziptest::RandomBytes(5000))});
    // Local header of b.txt starts after a.txt's header and data.
    const std::size_t bStart = 30 + 5 + ziptest::RawDeflate(std::string(5000, 'a')).size();
    struct Case {
        std::size_t length;
        const char *reason;
    };
    const Case cases[] = {
        {bStart + 30 + 5 + 100, "the data of member [b.txt] runs past the end of the file"},
        {bStart + 12, "a record is cut short by the end of the file"},
        {bStart + 32, "a record is cut short by the end of the file"},
        {whole.size() - 5, "a record is cut short by the end of the file"},
    };
    for (const Case &c : cases) {
        const std::string archive = Archive("cut.zip", whole.substr(0, c.length));
        EXPECT_FALSE(Reader().ExtractZipFile(archive.c_str(), false, 3)) << c.length;
        EXPECT_EQ(LogCount("UnZip: The archive [" + archive + "] cannot be read: " + c.reason), 1)
            << c.length;
        EXPECT_TRUE(TreeOf(Extract()).empty());
        qorv::Log::Clear();
    }
}

TEST_F(ArchiveHostile, TrailingGarbageAndFlippedCrc) {
    Member flipped = M("f.txt", "flip");
    flipped.crc = ziptest::Crc("flip") ^ 0x80000000u;
    const std::string archive =
        Archive("g.zip", BuildArchive({flipped, M("ok.txt", "ok")}) + "garbage!");
    EXPECT_FALSE(Reader().ExtractZipFile(archive.c_str(), false, 3));
    EXPECT_TRUE(TreeOf(Extract()).empty());
    const std::string clean = Archive("h.zip", BuildArchive({flipped, M("ok.txt", "ok")}));
    EXPECT_TRUE(Reader().ExtractZipFile(clean.c_str(), false, 3));
    EXPECT_EQ(TreeOf(Extract()), (std::set<std::string>{"ok.txt"}));
    EXPECT_EQ(LogCount("UnZip: Member [f.txt] was not unpacked: the CRC-32 does not match."), 1);
}

TEST_F(ArchiveHostile, OversizedRecordLengthsAreNotTrusted) {
    using ziptest::U16;
    using ziptest::U32;
    // An archive extra data record that claims 4 GiB, and a name longer than the file.
    const std::string extra = std::string("PK\x06\x08", 4) + U32(0xFFFFFFFFu) + "abc";
    const std::string a1 = Archive("e.zip", BuildArchive({M("a.txt", "A")}, 0, false) + extra);
    EXPECT_FALSE(Reader().ExtractZipFile(a1.c_str(), false, 3));
    const std::string header = std::string("PK\x03\x04", 4) + U16(20) + U16(0) + U16(8) + U16(0) +
                               U16(0) + U32(0) + U32(0) + U32(0) + U16(0xFFFF) + U16(0) + "short";
    const std::string a2 = Archive("n.zip", header);
    EXPECT_FALSE(Reader().ExtractZipFile(a2.c_str(), false, 3));
    EXPECT_EQ(LogCount("cannot be read: a record is cut short by the end of the file"), 2);
}

// A member that declares gigabytes over a few MiB of deflated data (which could inflate to
// 4 GiB) is refused at its declared size before any room is asked for it, by each way a member
// is read into memory; the next member reads.
TEST_F(ArchiveHostile, DeclaredSizesAreRefusedBeforeRoomIsMadeForThem) {
    if (QORV_ADDRESS_CHECKED)
        GTEST_SKIP() << "the address checker maps terabytes: a peak of mapped size tells nothing";
    const struct Case {
        std::uint32_t declared;
        const char *told;
    } cases[] = {
        // The smaller first: the peak the test reads only ever grows.
        {0x40000000u, "it unpacks to 1073741824 bytes, more than the cap of 268435456"},
        {0xFFFFFF00u, "the member declares a size of 2 GiB or more"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.told);
        Member claims = M("claims.bin", "");
        claims.payload = ziptest::RandomBytes(4u << 20);
        claims.uncompressedSize = c.declared;
        const std::string archive = Archive("r.zip", BuildArchive({claims, M("ok.txt", "ok")}));
        std::vector<ZipFileEntry> entries;
        ASSERT_TRUE(Reader().ListZipFileEntries(archive.c_str(), 3, entries));
        ASSERT_EQ(entries.size(), 2u);
        const std::string line =
            "UnZip: Member [claims.bin] of [" + archive + "] was not unpacked: " + c.told + ".";
        const int told = LogCount(line);
        const std::uint64_t before = PeakMapped();
        std::vector<CHAR8> bytes;
        EXPECT_FALSE(Reader().ExtractZipFileEntry(archive.c_str(), entries[0], bytes));
        std::unique_ptr<CHAR8[]> held;
        std::size_t size = 0;
        EXPECT_FALSE(Reader().ExtractZipFileEntry(archive.c_str(), entries[0], held, size));
        EXPECT_EQ(held, nullptr);
        EXPECT_LT(PeakMapped() - before, std::uint64_t(64) << 20);
        EXPECT_EQ(LogCount(line), told + 2);
        ASSERT_TRUE(Reader().ExtractZipFileEntry(archive.c_str(), entries[1], held, size));
        EXPECT_EQ(std::string(held.get(), size), "ok");
    }
}

// A member whose local header and central directory give different sizes: which is right
// cannot be told, so the archive is told as damaged, not read as whatever one of them gives.
TEST_F(ArchiveHostile, LocalAndCentralSizesThatDisagreeAreADamagedArchive) {
    const std::string data = "xof 0302txt 0064\nMesh { 0;; 0;; }\n";
    // The central directory's compressed size one more than the local header's.
    std::string plain = BuildArchive({M("a.txt", "A", 0), M("model.x", data, 0)});
    // Its central header: 46 bytes, then the name (the last "model.x" in the archive).
    const std::size_t central = plain.rfind("model.x") - 46;
    ASSERT_EQ(plain.compare(central, 4, std::string("PK\x01\x02", 4)), 0);
    plain.replace(central + 20, 4, ziptest::U32(static_cast<std::uint32_t>(data.size() + 1)));
    // A ZIP64 member: its local sizes in the ZIP64 field, its central ones 4 GiB marks that
    // nothing resolves.
    Member wide = M("model.x", data, 0);
    wide.compressedSize = wide.uncompressedSize = 0xFFFFFFFFu;
    const std::string size64 =
        ziptest::U32(static_cast<std::uint32_t>(data.size())) + ziptest::U32(0);
    wide.extra = ziptest::U16(1) + ziptest::U16(16) + size64 + size64;
    const std::string zip64 = BuildArchive({M("a.txt", "A", 0), wide});
    const std::pair<const char *, const std::string *> cases[] = {{"plain.zip", &plain},
                                                                  {"zip64.zip", &zip64}};
    for (const auto &c : cases) {
        const std::string archive = Archive(c.first, *c.second);
        EXPECT_FALSE(Reader().ExtractZipFile(archive.c_str(), false, 3)) << c.first;
        EXPECT_EQ(LogCount("UnZip: The archive [" + archive +
                           "] cannot be read: the local and central headers of member [model.x] "
                           "give different sizes (the archive is damaged)."),
                  1)
            << c.first;
    }
    EXPECT_TRUE(TreeOf(Extract()).empty());
}
