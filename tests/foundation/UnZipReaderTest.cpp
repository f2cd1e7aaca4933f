// Reading side of qorv::UnZip: the walk under the accept mask, extraction into files and memory,
// lookups, Analyze, and removal of exactly what was unpacked.
#include <filesystem>
#include <iterator>
#include <memory>

#include "ArchiveTestSupport.h"
#include "BinDir.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "foundation/ConfigData.h"

using namespace qorv;
using archivetest::kFailed;
using archivetest::M;
using archivetest::Sjis;
using archivetest::TreeOf;
using archivetest::Wide;
using ziptest::BuildArchive;
using ziptest::Member;

namespace {

// Adds nothing to the shared fixture but a suite name. Within one test Reader() hands back the
// same reader, so what one call unpacked or listed is still there for the next, and several tests
// depend on that. The third argument of M is the ZIP compression method: 0 stores the data, and
// leaving it out gives a deflated member.
class ArchiveReader : public archivetest::ArchiveTest {};

} // namespace

TEST_F(ArchiveReader, MasksAcceptZipAlwaysAndOwnKindsByTheirBit) {
    struct Case {
        int kind;
        uINT32 mask;
        bool accepted;
    };
    // Kind 0 is a plain ZIP and passes under each mask, 0 included. Kinds 1 and 2 pass when the
    // mask holds the bit of the same value: kind 2 with mask 3 passes as 3 & 2 is not 0, kind 1
    // with mask 2 fails as 2 & 1 is 0.
    const Case cases[] = {{0, 0, true},  {0, 1, true},  {0, 2, true},  {0, 3, true},
                          {1, 0, false}, {1, 1, true},  {1, 2, false}, {1, 3, true},
                          {2, 0, false}, {2, 1, false}, {2, 2, true},  {2, 3, true}};
    for (const Case &c : cases) {
        const std::string archive =
            Archive("k.zip", BuildArchive({M("a.txt", "alpha"), M("d/b.txt", "beta")}, c.kind));
        UnZip &reader = Reader();
        EXPECT_EQ(reader.ExtractZipFile(archive.c_str(), false, c.mask), c.accepted)
            << "kind " << c.kind << " mask " << c.mask;
        if (c.accepted) {
            EXPECT_EQ(qorvtest::TempDir::read(Extract() + "a.txt"), "alpha");
            EXPECT_EQ(qorvtest::TempDir::read(Extract() + "d/b.txt"), "beta");
        } else {
            // Refused at the first own record: nothing listed, nothing unpacked.
            EXPECT_TRUE(UnZipTestAccess::Entries(reader).empty());
            EXPECT_TRUE(TreeOf(Extract()).empty());
        }
        // Called after refused archives too, so clearing a reader that unpacked nothing has to be
        // harmless. It also gives the next case an empty folder, without which a refused kind
        // could seem to have unpacked something.
        reader.RemoveFilesExtracted();
        EXPECT_TRUE(TreeOf(Extract()).empty());
    }
}

TEST_F(ArchiveReader, StoredDeflatedAndDescriptorMembersUnpack) {
    Member withSig = M("sig.bin", ziptest::RandomBytes(70000));
    // Flag bit 3 announces a data descriptor behind the member's data. Its signature is optional,
    // so the walk has to step over 16 bytes here and over 12 for nosig.txt; a wrong guess would
    // land it beside the next header and lose deflated.txt, which comes last for that reason.
    withSig.flags = 0x0008;
    withSig.descriptorSignature = true;
    Member noSig = M("nosig.txt", std::string(50000, 'n'));
    noSig.flags = 0x0008;
    const std::string archive =
        Archive("m.zip", BuildArchive({M("stored.txt", "kept as is", 0), withSig, noSig,
                                       M("deflated.txt", std::string(10000, 'd'))}));
    ASSERT_TRUE(Reader().ExtractZipFile(archive.c_str(), false, 0));
    EXPECT_EQ(qorvtest::TempDir::read(Extract() + "stored.txt"), "kept as is");
    EXPECT_EQ(qorvtest::TempDir::read(Extract() + "sig.bin"), withSig.data);
    EXPECT_EQ(qorvtest::TempDir::read(Extract() + "nosig.txt"), noSig.data);
    EXPECT_EQ(qorvtest::TempDir::read(Extract() + "deflated.txt"), std::string(10000, 'd'));
    EXPECT_EQ(LogCount(kFailed), 0);
}

TEST_F(ArchiveReader, OtherMethodsAndBadCrcFailTheMemberOnly) {
    // Method 12 is one the reader does not unpack. The content is no real bzip2 stream, which does
    // not matter as the method number alone decides.
    Member bzip = M("b.bin", "pretend bzip2", 12);
    Member flipped = M("crc.txt", "checked");
    flipped.crc = ziptest::Crc("checked") ^ 0x1;
    const std::string archive =
        Archive("x.zip", BuildArchive({bzip, flipped, M("good.txt", "fine")}));
    // The call succeeds although two of three members fail: its result speaks for the walk over
    // the archive, not for each member. A caller who needs to know about a single member has to
    // look for it or read the log.
    ASSERT_TRUE(Reader().ExtractZipFile(archive.c_str(), false, 3));
    // crc.txt inflates without trouble and is found wrong only by its checksum, so this also shows
    // that no file with unverified content stays behind.
    EXPECT_EQ(TreeOf(Extract()), (std::set<std::string>{"good.txt"}));
    EXPECT_EQ(LogCount(kFailed), 2);
    EXPECT_EQ(LogCount(std::string(kFailed) + Extract() + "b.bin]"), 1);
    EXPECT_EQ(LogCount("compression method 12 is not supported"), 1);
    EXPECT_EQ(LogCount("the CRC-32 does not match"), 1);
}

TEST_F(ArchiveReader, FolderEntryFailsOnceAndTheWalkGoesOn) {
    const std::string archive =
        Archive("f.zip", BuildArchive({M("models/", "", 0), M("models/a.bm", "model")}));
    // The entry "models/" has no file name to write to and is logged as failed. That costs
    // nothing, because the folder is made when models/a.bm is unpacked into it.
    ASSERT_TRUE(Reader().ExtractZipFile(archive.c_str(), false, 3));
    EXPECT_EQ(LogCount(kFailed), 1);
    EXPECT_EQ(LogCount(std::string(kFailed) + Extract() + "models/]"), 1);
    EXPECT_EQ(qorvtest::TempDir::read(Extract() + "models/a.bm"), "model");
}

TEST_F(ArchiveReader, TrailingBytesAfterTheEndRecord) {
    const std::string body = BuildArchive({M("a.txt", "A"), M("b.txt", "B")});
    // A record starts with a four-byte signature, so one to three bytes left over cannot be the
    // start of one and are ignored. From four bytes on they are read as a signature and have to be
    // a known one.
    for (int extra = 1; extra <= 3; ++extra) {
        const std::string archive = Archive("t.zip", body + std::string(extra, 'z'));
        EXPECT_TRUE(Reader().ExtractZipFile(archive.c_str(), false, 3)) << extra;
    }
    // Four bytes that are no record: false, although both local headers were read.
    const std::string archive = Archive("t.zip", body + "zzzz");
    EXPECT_FALSE(Reader().ExtractZipFile(archive.c_str(), false, 3));
    // The list keeps the two members read before the walk stopped, so a filled list does not prove
    // a successful extraction. The empty folder checked next shows that the files of the third
    // good round were removed as well, although this call failed.
    EXPECT_EQ(UnZipTestAccess::Entries(Reader()).size(), 2u);
    EXPECT_TRUE(TreeOf(Extract()).empty());
}

TEST_F(ArchiveReader, Zip64RecordsAreSteppedOver) {
    using ziptest::U16;
    using ziptest::U32;
    // With false as third argument the archive comes without its central directory, so the records
    // that may follow the members can be appended by hand. Each has its own way of giving its
    // length, and one misjudged length would make the walk read the next signature from the wrong
    // place.
    std::string body = BuildArchive({M("a.txt", "A")}, 0, false);
    // The ZIP64 end record gives its length in 8 bytes, written here as a low half of 44 and a
    // high half of 0, and 44 bytes follow.
    body += std::string("PK\x06\x06", 4) + U32(44) + U32(0) + std::string(44, '\0');
    // The ZIP64 locator has no length field: 16 bytes follow its signature, here as four values of
    // 4 bytes.
    body += std::string("PK\x06\x07", 4) + U32(0) + U32(0) + U32(0) + U32(1);
    // This record has a 4-byte length and the next one a 2-byte length, so the two cannot be
    // skipped by the same code path with one field size.
    body += std::string("PK\x06\x08", 4) + U32(2) + "xy";
    body += std::string("PK\x05\x05", 4) + U16(1) + "s";
    // The plain end record closes the archive: 18 bytes after the signature, the last two being a
    // comment length of 0.
    body += std::string("PK\x05\x06", 4) + std::string(18, '\0');
    const std::string archive = Archive("z64.zip", body);
    EXPECT_TRUE(Reader().ExtractZipFile(archive.c_str(), false, 0));
    EXPECT_EQ(qorvtest::TempDir::read(Extract() + "a.txt"), "A");
}

TEST_F(ArchiveReader, SizesOnlyInTheDescriptorComeFromTheCentralDirectory) {
    Member streamed = M("s.txt", "streamed data, streamed data");
    streamed.flags = 0x0008;
    // The local header now gives no sizes, so the walk cannot tell from it where the data ends and
    // the next header begins. One member has a descriptor signature and the other has none, as the
    // answer must not depend on finding one.
    streamed.sizesInHeader = false;
    streamed.descriptorSignature = true;
    Member bare = M("b/bare.bin", ziptest::RandomBytes(9000));
    bare.flags = 0x0008;
    bare.sizesInHeader = false;
    // The own kind 1 is tried beside the plain ZIP because the lookup in the central directory has
    // to work with its records too. Mask 1 lets both through.
    for (int kind : {0, 1}) {
        const std::string archive =
            Archive("s.zip", BuildArchive({M("first.txt", "1"), streamed, bare}, kind));
        ASSERT_TRUE(Reader().ExtractZipFile(archive.c_str(), false, 1)) << kind;
        EXPECT_EQ(qorvtest::TempDir::read(Extract() + "s.txt"), streamed.data);
        EXPECT_EQ(qorvtest::TempDir::read(Extract() + "b/bare.bin"), bare.data);
    }
    // Without a central directory that names them: the walk stops with the reason.
    const std::string archive =
        Archive("n.zip", BuildArchive({M("first.txt", "1"), streamed}, 0, false));
    // first.txt is sound and comes before the member in question, yet it is not unpacked either: a
    // walk that stops fails the whole archive. The log line names the member that stopped it.
    EXPECT_FALSE(Reader().ExtractZipFile(archive.c_str(), false, 3));
    EXPECT_TRUE(TreeOf(Extract()).empty());
    EXPECT_EQ(LogCount("UnZip: The archive [" + archive +
                       "] cannot be read: member [s.txt] gives "
                       "its sizes only in a data descriptor, and the central directory does not "
                       "give them."),
              1);
}

TEST_F(ArchiveReader, NamesDecodeByTheirFlag) {
    Member utf8 = M("日本/語.txt", "utf8 name");
    // Flag bit 11 marks the stored name as UTF-8. The other member lacks it, so its name is read
    // as Shift-JIS.
    utf8.flags = 0x0800;
    Member sjis = M(Sjis("表示/ソ.txt"), "sjis name"); // both end in a 0x5C trail byte
    const std::string archive = Archive("n.zip", BuildArchive({utf8, sjis}));
    ASSERT_TRUE(Reader().ExtractZipFile(archive.c_str(), false, 3));
    EXPECT_EQ(qorvtest::TempDir::read(Extract() + "日本/語.txt"), "utf8 name");
    // The trail byte 0x5C is also the ASCII backslash. Looking for separators in the raw bytes
    // would cut 表 and ソ in half; the path is right only if the name is decoded first or trail
    // bytes are skipped.
    EXPECT_EQ(qorvtest::TempDir::read(Extract() + "表示/ソ.txt"), "sjis name");
    ASSERT_NE(Reader().FindFileFromExtracted(L"ソ.TXT"), nullptr); // ASCII letters fold
    EXPECT_EQ(WSTRING(Reader().FindFileFromExtracted(L"ソ.TXT")), Wide(Extract() + "表示/ソ.txt"));
    // A narrow name in, the file's own UTF-8 path out.
    EXPECT_EQ(CSTRING(Reader().FindFileFromExtracted(Sjis("語.txt").c_str())),
              Extract() + "日本/語.txt");
}

TEST_F(ArchiveReader, ExtractedPathsAndTopFolders) {
    const std::string archive =
        Archive("p.zip", BuildArchive({M("models/a.bm", "m"), M("r.wav", "w")}));
    UnZip &reader = Reader();
    ASSERT_TRUE(reader.ExtractZipFile(archive.c_str(), false, 3));
    // A reference to the reader's own list, not a copy: the second extraction below refills it,
    // and the same two indexes then show the new paths.
    const auto &entries = UnZipTestAccess::Entries(reader);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].extractedPathA, Extract() + "models/a.bm");
    // The top folder is the extraction folder plus the first folder of the member's name. A member
    // at the root of the archive, as r.wav is, has none and gets an empty string.
    EXPECT_EQ(entries[0].topFolderA, Extract() + "models/");
    EXPECT_EQ(entries[0].fileNameA, "a.bm");
    EXPECT_EQ(entries[0].extensionA, ".bm");
    EXPECT_EQ(entries[1].topFolderA, "");

    // With a sub-folder every member's top folder is the sub-folder itself.
    reader.SetExtractSubFolder(E_EXTRACT_SUB_FOLDER_NEW);
    // The name is random or counted as far as this test cares, so it is read back from the reader
    // and only its form is checked: 4 letters and signs, 5 digits and a slash make 10, which puts
    // the first character that is no digit at index 9.
    const std::string sub = UnZipTestAccess::SubFolder(reader);
    // "VYN_" and five digits.
    ASSERT_EQ(sub.size(), 10u) << sub;
    EXPECT_EQ(sub.substr(0, 4), "VYN_");
    EXPECT_EQ(sub.find_first_not_of("0123456789", 4), 9u) << sub;
    EXPECT_EQ(sub.back(), '/');
    ASSERT_TRUE(reader.ExtractZipFile(archive.c_str(), false, 3));
    EXPECT_EQ(entries[0].extractedPathA, Extract() + sub + "models/a.bm");
    EXPECT_EQ(entries[0].topFolderA, Extract() + sub);
    EXPECT_EQ(entries[1].topFolderA, Extract() + sub);
    EXPECT_EQ(qorvtest::TempDir::read(Extract() + sub + "r.wav"), "w");
    // The sub-folder was made by the reader, so clearing has to take it away along with the files
    // in it.
    reader.RemoveFilesExtracted();
    EXPECT_TRUE(TreeOf(Extract()).empty());
}

TEST_F(ArchiveReader, FindByFileNameOrExtensionIgnoringCase) {
    const std::string archive =
        Archive("f.zip", BuildArchive({M("models/a.bm", "m"), M("show/main.qorv3", "script")}));
    UnZip &reader = Reader();
    ASSERT_TRUE(reader.ExtractZipFile(archive.c_str(), false, 1));
    const CSTRING expected = Extract() + "models/a.bm";
    // The lookup compares the bare file name and ignores ASCII case, but the answer is the full
    // path in the spelling of the archive. A name with a folder in it therefore matches nothing,
    // even when it is the stored name.
    ASSERT_NE(reader.FindFileFromExtracted("A.BM"), nullptr);
    EXPECT_EQ(CSTRING(reader.FindFileFromExtracted("A.BM")), expected);
    EXPECT_EQ(reader.FindFileFromExtracted("models/a.bm"), nullptr); // names carry no folder
    EXPECT_EQ(reader.FindFileFromExtracted("b.bm"), nullptr);
    EXPECT_EQ(reader.FindFileFromExtracted(static_cast<const CHAR8 *>(nullptr)), nullptr);
    // The extension is given with its dot.
    ASSERT_NE(reader.FindFileFromExtractedByExtension(L".QORV3"), nullptr);
    EXPECT_EQ(WSTRING(reader.FindFileFromExtractedByExtension(L".QORV3")),
              Wide(Extract() + "show/main.qorv3"));
    EXPECT_EQ(CSTRING(reader.FindFileFromExtractedByExtension(".bm")), expected);
    // Unpacked to files: no bytes in memory.
    std::vector<CHAR8> bytes{'x'};
    // Without bytes in memory the call fails and leaves the caller's vector as it was. This
    // differs from a member that failed while being unpacked into memory, for which the vector is
    // emptied.
    EXPECT_FALSE(reader.GetMemoryDataFromExtracted("a.bm", bytes));
    EXPECT_EQ(bytes, std::vector<CHAR8>{'x'});
}

TEST_F(ArchiveReader, MemoryExtractionAndFirstMatchOnly) {
    Member broken = M("dup.wav", "first");
    // A wrong checksum makes the first dup.wav fail while its entry stays in the list, so the name
    // is found but has no content.
    broken.crc = 0;
    const std::string archive = Archive(
        "mem.zip", BuildArchive({M("voice/a.WAV", "RIFF data"), broken, M("x/dup.wav", "second")}));
    UnZip &reader = Reader();
    ASSERT_TRUE(reader.ExtractZipFile(archive.c_str(), true, 3));
    EXPECT_TRUE(TreeOf(Extract()).empty()); // nothing on disk
    std::vector<CHAR8> bytes;
    ASSERT_TRUE(reader.GetMemoryDataFromExtracted(L"A.wav", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "RIFF data");
    // Two more members end in .wav; the first in archive order is the one returned, so the answer
    // is voice/a.WAV.
    ASSERT_TRUE(reader.GetMemoryDataFromExtractedByExtension(".wav", bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "RIFF data");
    // The first dup.wav failed its CRC: it decides (its empty copy), the later one is not
    // looked at.
    bytes.assign(1, 'k');
    // The byte put in beforehand shows that the call itself empties the vector. A later member of
    // the same name does not stand in for a failed one, so a false result here does not mean that
    // the name is absent.
    EXPECT_FALSE(reader.GetMemoryDataFromExtracted("dup.wav", bytes));
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(reader.GetMemoryDataFromExtracted(static_cast<const WCS16 *>(nullptr), bytes));
}

TEST_F(ArchiveReader, AnalyzeRanksByKindThenArchiveOrder) {
    // In each pair of files the less preferred kind comes first: jpg before psd, mp3 before wav,
    // obj before bm. Taking simply the first match would give the wrong answer three times. The
    // archive is of kind 1, which these calls accept without being given a mask.
    const std::string archive = Archive(
        "an.zip", BuildArchive({M("img/b.jpg", "j"), M("img/a.PSD", "p"), M("snd/z.mp3", "3"),
                                M("snd/y.wav", "w"), M("mdl/m.obj", "o"), M("mdl/n.bm", "b")},
                               1));
    UnZip reader;
    reader.SetExtractSubFolder(E_EXTRACT_SUB_FOLDER_NEW);
    const std::string sub = UnZipTestAccess::SubFolder(reader);
    struct Case {
        const char *kind;
        E_PATH_TYPE type;
        std::string expected;
    };
    // One winner is asked for in each path form. The extracted path and the top folder are
    // relative to the extraction folder, as nothing is unpacked. A value outside the enum, 9 here,
    // falls back to the file name. The spelling .PSD is kept although kinds are matched without
    // regard to case.
    const Case cases[] = {
        {"image", E_PATH_TYPE_STORED_NAME, "img/a.PSD"},
        {"image", E_PATH_TYPE_FILE_NAME, "a.PSD"},
        {"image", E_PATH_TYPE_EXTRACTED_PATH, sub + "img/a.PSD"},
        {"image", E_PATH_TYPE_EXTENSION, ".PSD"},
        {"image", E_PATH_TYPE_TOP_FOLDER, sub},
        {"image", static_cast<E_PATH_TYPE>(9), "a.PSD"},
        {"sound", E_PATH_TYPE_STORED_NAME, "snd/y.wav"},
        {"cg", E_PATH_TYPE_STORED_NAME, "mdl/n.bm"},
    };
    // Each case runs through the narrow and the wide call, and both answers have to agree once the
    // expected text is widened.
    for (const Case &c : cases) {
        CSTRING narrow = "untouched";
        WSTRING wide;
        bool ok = false, okWide = false;
        const WSTRING wideArchive = Wide(archive);
        if (std::string(c.kind) == "image") {
            ok = reader.AnalyzeImageInZipFile(archive.c_str(), narrow, c.type);
            okWide = reader.AnalyzeImageInZipFile(wideArchive.c_str(), wide, c.type);
        } else if (std::string(c.kind) == "sound") {
            ok = reader.AnalyzeSoundInZipFile(archive.c_str(), narrow, c.type);
            okWide = reader.AnalyzeSoundInZipFile(wideArchive.c_str(), wide, c.type);
        } else {
            ok = reader.AnalyzeCGDataInZipFile(archive.c_str(), narrow, c.type);
            okWide = reader.AnalyzeCGDataInZipFile(wideArchive.c_str(), wide, c.type);
        }
        EXPECT_TRUE(ok && okWide) << c.kind << c.type;
        EXPECT_EQ(narrow, c.expected) << c.kind << c.type;
        EXPECT_EQ(wide, Wide(c.expected)) << c.kind << c.type;
    }
    // Nothing of the kind, or no archive: false, result untouched.
    const std::string plain = Archive("plain.zip", BuildArchive({M("readme.txt", "r")}));
    // One string goes through all three failing calls and is checked once at the end, so a write
    // by any of them would show.
    CSTRING answer = "untouched";
    EXPECT_FALSE(reader.AnalyzeSoundInZipFile(plain.c_str(), answer, E_PATH_TYPE_FILE_NAME));
    EXPECT_FALSE(reader.AnalyzeSoundInZipFile((Temp().path() + "/none.zip").c_str(), answer,
                                              E_PATH_TYPE_FILE_NAME));
    EXPECT_FALSE(reader.AnalyzeSoundInZipFile(static_cast<const CHAR8 *>(nullptr), answer,
                                              E_PATH_TYPE_FILE_NAME));
    EXPECT_EQ(answer, "untouched");
}

TEST_F(ArchiveReader, AnalyzeLeavesTheOwnEntriesAlone) {
    const std::string a = Archive("a.zip", BuildArchive({M("a.wav", "A")}));
    const std::string b = Archive("b.zip", BuildArchive({M("b.wav", "B")}));
    UnZip &reader = Reader();
    ASSERT_TRUE(reader.ExtractZipFile(a.c_str(), false, 3));
    CSTRING answer;
    // The reader holds the extraction of a.zip while it looks into b.zip. Looking must use a list
    // of its own, or the lookups after it would find b.wav and the files of a.zip would no longer
    // be known for removal.
    ASSERT_TRUE(reader.AnalyzeSoundInZipFile(b.c_str(), answer, E_PATH_TYPE_FILE_NAME));
    EXPECT_EQ(answer, "b.wav");
    EXPECT_NE(reader.FindFileFromExtracted("a.wav"), nullptr);
    EXPECT_EQ(qorvtest::TempDir::read(Extract() + "a.wav"), "A");
}

TEST_F(ArchiveReader, ASecondExtractionReplacesTheFirst) {
    const std::string a = Archive("a.zip", BuildArchive({M("one/a.txt", "A")}));
    const std::string b = Archive("b.zip", BuildArchive({M("two/b.txt", "B")}));
    UnZip &reader = Reader();
    ASSERT_TRUE(reader.ExtractZipFile(a.c_str(), false, 3));
    // No clearing call stands between the two extractions: the second one does it. The folder one/
    // has to go too, not only the file in it.
    ASSERT_TRUE(reader.ExtractZipFile(b.c_str(), false, 3));
    EXPECT_EQ(TreeOf(Extract()), (std::set<std::string>{"two/", "two/b.txt"}));
    EXPECT_EQ(reader.FindFileFromExtracted("a.txt"), nullptr);
}

TEST_F(ArchiveReader, NullNameLogsAndKeepsThePreviousExtraction) {
    const std::string a = Archive("a.zip", BuildArchive({M("a.txt", "A")}));
    UnZip &reader = Reader();
    ASSERT_TRUE(reader.ExtractZipFile(a.c_str(), false, 3));
    // The casts pick the overload, since a bare nullptr would fit the narrow and the wide one
    // equally well. The null check comes before the clearing of the previous extraction, so this
    // mistake of a caller costs nothing.
    EXPECT_FALSE(reader.ExtractZipFile(static_cast<const CHAR8 *>(nullptr), false, 3));
    EXPECT_FALSE(reader.ExtractZipFile(static_cast<const WCS16 *>(nullptr), false, 3));
    EXPECT_EQ(LogCount("UnZip: The ZIP file name is NULL."), 2);
    EXPECT_EQ(qorvtest::TempDir::read(Extract() + "a.txt"), "A");
    EXPECT_NE(reader.FindFileFromExtracted("a.txt"), nullptr);
    // A missing archive: false without a message, and the previous extraction is gone.
    EXPECT_FALSE(reader.ExtractZipFile((Temp().path() + "/missing.zip").c_str(), false, 3));
    // Here the name was valid as an argument, so the clearing came first and the failure to open
    // the archive second. A caller cannot fall back on the old files after a false result.
    EXPECT_TRUE(TreeOf(Extract()).empty());
}

TEST_F(ArchiveReader, ClearSparesWhatTheReaderDidNotMake) {
    // Without the sub-folder, members share first-level folders with files that were there.
    std::filesystem::create_directories(Extract() + "models");
    // models/ is shared: it holds a file of the user's and gets one from the archive. taken.txt
    // collides with a member outright.
    Temp().write("extract/models/keep.txt", "mine");
    Temp().write("extract/taken.txt", "pre-existing");
    const std::string archive =
        Archive("c.zip", BuildArchive({M("models/a.bm", "m"), M("models/deep/er/b.bm", "b"),
                                       M("taken.txt", "from the archive"), M("new/c.txt", "c")}));
    UnZip &reader = Reader();
    ASSERT_TRUE(reader.ExtractZipFile(archive.c_str(), false, 3));
    // A file the reader did not unpack is never overwritten.
    EXPECT_EQ(qorvtest::TempDir::read(Extract() + "taken.txt"), "pre-existing");
    // The collision fails that member alone. The extraction still returned true, and the members
    // after it were unpacked.
    EXPECT_EQ(LogCount("a file this reader did not unpack is in the way"), 1);
    EXPECT_EQ(qorvtest::TempDir::read(Extract() + "models/deep/er/b.bm"), "b");
    reader.RemoveFilesExtracted();
    // Folders made on the way, models/deep/er and new, are gone with their files. models/ was
    // there before and still holds keep.txt, so it stays. Deleting whole top folders instead of
    // the recorded files would have destroyed keep.txt.
    EXPECT_EQ(TreeOf(Extract()),
              (std::set<std::string>{"models/", "models/keep.txt", "taken.txt"}));
}

TEST_F(ArchiveReader, CopiesShareTheRecordOfWhatWasUnpacked) {
    const std::string a = Archive("a.zip", BuildArchive({M("d/a.txt", "A")}));
    const std::string b = Archive("b.zip", BuildArchive({M("e/b.txt", "B")}));
    UnZip &reader = Reader();
    ASSERT_TRUE(reader.ExtractZipFile(a.c_str(), false, 3));
    {
        UnZip copy(reader);
        EXPECT_NE(copy.FindFileFromExtracted("a.txt"), nullptr);
        // Either holder of the shared record may do the clearing. Afterwards the record is used up
        // for both, which is why the original's own call below has nothing left to delete.
        copy.RemoveFilesExtracted(); // the copy clears first: the files go
        EXPECT_TRUE(TreeOf(Extract()).empty());
    }
    reader.RemoveFilesExtracted(); // finds nothing left to delete
    ASSERT_TRUE(reader.ExtractZipFile(b.c_str(), false, 3));
    {
        // The copy is taken while b.zip is unpacked and outlives the clearing by the original. The
        // extraction that follows has to be recorded apart from what the copy knows; otherwise the
        // copy's destructor at the end of the block could delete files that belong to the
        // original.
        UnZip copy = reader;
        reader.RemoveFilesExtracted();
        EXPECT_TRUE(TreeOf(Extract()).empty());
        // A new extraction of the original is not the copy's to delete.
        ASSERT_TRUE(reader.ExtractZipFile(a.c_str(), false, 3));
    } // copy destroyed here
    EXPECT_EQ(TreeOf(Extract()), (std::set<std::string>{"d/", "d/a.txt"}));
}

TEST_F(ArchiveReader, DestructorRemovesWhatWasUnpacked) {
    const std::string a = Archive("a.zip", BuildArchive({M("x/y/z.txt", "Z"), M("w.txt", "W")}));
    {
        UnZip reader;
        reader.SetExtractFolder(Extract().c_str());
        reader.SetExtractSubFolder(E_EXTRACT_SUB_FOLDER_NEW);
        ASSERT_TRUE(reader.ExtractZipFile(a.c_str(), false, 3));
        // The five are the sub-folder, x/, x/y/, x/y/z.txt and w.txt, all under the sub-folder.
        // The destructor has to remove files first and then the folders from the inside out, or
        // the nested ones would not be empty.
        EXPECT_EQ(TreeOf(Extract()).size(), 5u);
    }
    EXPECT_TRUE(TreeOf(Extract()).empty());
}

TEST_F(ArchiveReader, ExtractFolderForms) {
    UnZip reader;
    // Null is refused, while the empty string is a valid folder: the current one, kept as "./".
    EXPECT_FALSE(reader.SetExtractFolder(static_cast<const CHAR8 *>(nullptr)));
    EXPECT_FALSE(reader.SetExtractFolder(static_cast<const WCS16 *>(nullptr)));
    ASSERT_TRUE(reader.SetExtractFolder(""));
    // The folder is kept with forward slashes and one at its end, so that member names can be
    // appended directly.
    EXPECT_EQ(UnZipTestAccess::ExtractFolder(reader), "./");
    ASSERT_TRUE(reader.SetExtractFolder("a\\b"));
    EXPECT_EQ(UnZipTestAccess::ExtractFolder(reader), "a/b/");
    // The folder is kept as its own UTF-8 name, also one Shift-JIS cannot spell.
    ASSERT_TRUE(reader.SetExtractFolder(L"/tmp/表"));
    EXPECT_EQ(UnZipTestAccess::ExtractFolder(reader), "/tmp/表/");
    ASSERT_TRUE(reader.SetExtractFolder(Sjis("/tmp/表\\").c_str()));
    // The bytes of 表 are 0x95 0x5C and a real backslash follows. Only the last byte is a
    // separator; turning each 0x5C into a slash would break the character.
    EXPECT_EQ(UnZipTestAccess::ExtractFolder(reader), "/tmp/表/");
    ASSERT_TRUE(reader.SetExtractFolder(L"/tmp/café"));
    EXPECT_EQ(UnZipTestAccess::ExtractFolder(reader), "/tmp/café/");
    ASSERT_TRUE(reader.SetExtractFolder("/tmp/café\\"));
    // The same narrow call takes both encodings. The é is 0xC3 0xA9, which Shift-JIS would read as
    // two half-width katakana, so bytes that are valid UTF-8 have to be taken as such; the 0x95 of
    // 表 cannot start a UTF-8 character and leads to Shift-JIS.
    EXPECT_EQ(UnZipTestAccess::ExtractFolder(reader), "/tmp/café/");
}

TEST_F(ArchiveReader, DefaultsUnpackIntoTheNumberedSubFolderOfTheTemporaryFolder) {
    // The instance is shared by the whole process. It is dropped first so that a count raised by
    // another test does not carry over, and again at the end for the tests that follow.
    ConfigData::DeleteInstance();
    ConfigData *config = ConfigData::GetInstance();
    ASSERT_NE(config, nullptr);
    // Raises the count to 3 before the reader is made. The loop only ensures at least 3, while the
    // expected folder name below needs exactly 3.
    while (config->GetExtractCount() < 3)
        config->IncrementExtractCount();
    const std::string temp = config->GetTemporaryPathA();
    ASSERT_FALSE(temp.empty());
    ASSERT_EQ(temp.back(), '/');
    const std::string archive =
        Archive("d.zip", BuildArchive({M("models/a.bm", "model"), M("b.png", "png")}));
    {
        UnZip reader;
        ASSERT_TRUE(reader.ExtractZipFile(archive.c_str(), false, 3));
        const auto &entries = UnZipTestAccess::Entries(reader);
        ASSERT_EQ(entries.size(), 2u);
        // No folder or sub-folder was set on this reader: the path is the configured temporary
        // folder, the numbered sub-folder and the stored name.
        EXPECT_EQ(entries[0].extractedPathA, temp + "VYN_PLAY(3)/models/a.bm");
        EXPECT_EQ(entries[0].topFolderA, temp + "VYN_PLAY(3)/");
        EXPECT_EQ(qorvtest::TempDir::read(temp + "VYN_PLAY(3)/models/a.bm"), "model");
        CSTRING top;
        // Looking into an archive gives the top folder relative to the extraction folder, without
        // the temporary path that the entries above carry.
        ASSERT_TRUE(reader.AnalyzeImageInZipFile(archive.c_str(), top, E_PATH_TYPE_TOP_FOLDER));
        EXPECT_EQ(top, "VYN_PLAY(3)/");
        reader.RemoveFilesExtracted();
        EXPECT_FALSE(std::filesystem::exists(temp + "VYN_PLAY(3)"));

        // Without the sub-folder the member's own first level is its top folder.
        reader.SetExtractSubFolder(E_EXTRACT_SUB_FOLDER_NOT_USE);
        ASSERT_TRUE(reader.ExtractZipFile(archive.c_str(), false, 3));
        EXPECT_EQ(entries[0].extractedPathA, temp + "models/a.bm");
        // The list reference taken above now shows the second extraction. With the sub-folder
        // switched off, members go straight into the temporary folder, which other programs use
        // too, so removal must be exact.
        EXPECT_EQ(entries[0].topFolderA, temp + "models/");
        EXPECT_TRUE(std::filesystem::exists(temp + "b.png"));
    }
    // The reader went out of scope with its files still in place, so its destructor did this
    // removal.
    EXPECT_FALSE(std::filesystem::exists(temp + "models"));
    EXPECT_FALSE(std::filesystem::exists(temp + "b.png"));
    ConfigData::DeleteInstance();
}

TEST_F(ArchiveReader, WideTwinsAndSubFolderSettings) {
    const std::string archive = Archive("表.zip", BuildArchive({M("a/b.txt", "B")}));
    UnZip reader;
    ASSERT_TRUE(reader.SetExtractFolder(Wide(Extract()).c_str()));
    reader.SetExtractSubFolder(E_EXTRACT_SUB_FOLDER_NEW);
    const std::string sub = UnZipTestAccess::SubFolder(reader);
    // Values other than 0 and 1 change nothing.
    reader.SetExtractSubFolder(static_cast<E_EXTRACT_SUB_FOLDER>(5));
    // Value 5 is neither "new" nor "not use". Treating it as "new" would have changed the name
    // here and moved the next extraction elsewhere.
    EXPECT_EQ(UnZipTestAccess::SubFolder(reader), sub);
    ASSERT_TRUE(reader.ExtractZipFile(Wide(archive).c_str(), false, 0));
    EXPECT_EQ(qorvtest::TempDir::read(Extract() + sub + "a/b.txt"), "B");
    // Stopping the sub-folder keeps its name for later.
    reader.SetExtractSubFolder(E_EXTRACT_SUB_FOLDER_NOT_USE);
    // Switching the sub-folder off affects where files go and not the stored name.
    EXPECT_EQ(UnZipTestAccess::SubFolder(reader), sub);
    ASSERT_TRUE(reader.ExtractZipFile(Wide(archive).c_str(), false, 0));
    // The tree holds no trace of the sub-folder: the second extraction removed what the first had
    // put there, even though the setting changed in between. Removal goes by recorded paths and
    // not by the current settings.
    EXPECT_EQ(TreeOf(Extract()), (std::set<std::string>{"a/", "a/b.txt"}));
    ASSERT_NE(reader.FindFileFromExtracted(L"B.TXT"), nullptr);
    EXPECT_EQ(WSTRING(reader.FindFileFromExtracted(L"B.TXT")), Wide(Extract() + "a/b.txt"));
}

TEST_F(ArchiveReader, MemberListNamesEveryMemberWithoutUnpacking) {
    Member streamed = M("d/streamed.bin", ziptest::RandomBytes(3000));
    streamed.flags = 0x0008;
    streamed.sizesInHeader = false;
    // Five members cover the cases a list has to name: a folder, a stored file, one without sizes
    // in its header, a Shift-JIS name and a name that leads out of the folder.
    const std::string archive =
        Archive("list.qrz", BuildArchive({M("d/", "", 0), M("d/a.txt", "alpha", 0), streamed,
                                          M(Sjis("画像/絵.png"), "png"), M("../up.txt", "up")},
                                         2));
    UnZip reader;
    std::vector<ZipFileEntry> entries;
    // The QRZ kind needs its bit.
    EXPECT_FALSE(reader.ListZipFileEntries(archive.c_str(), ZIP_ACCEPT_BOM, entries));
    // The refused call leaves the list empty, so a caller cannot mistake it for a partial list.
    EXPECT_TRUE(entries.empty());
    ASSERT_TRUE(reader.ListZipFileEntries(archive.c_str(), ZIP_ACCEPT_QRZ, entries));
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries[0].storedNameW, L"d/");
    EXPECT_EQ(entries[1].storedNameW, L"d/a.txt");
    EXPECT_EQ(entries[2].storedNameW, L"d/streamed.bin");
    // The local header gave no sizes, so a correct 3000 means that the listing also consulted the
    // central directory.
    EXPECT_EQ(entries[2].descriptor.uncompressedSize, 3000u);
    EXPECT_EQ(entries[3].storedNameW, Wide("画像/絵.png"));
    EXPECT_TRUE(entries[1].refusedReason.empty());
    // A name that leads outside is listed with its reason instead of being left out. A user of the
    // list has to look at refusedReason before using the name as a path.
    EXPECT_FALSE(entries[4].refusedReason.empty());
    // Nothing was unpacked and the reader's own list stays empty.
    EXPECT_TRUE(TreeOf(Extract()).empty());
    EXPECT_TRUE(UnZipTestAccess::Entries(reader).empty());

    std::vector<CHAR8> data;
    ASSERT_TRUE(reader.ExtractZipFileEntry(archive.c_str(), entries[1], data));
    EXPECT_EQ(std::string(data.begin(), data.end()), "alpha");
    ASSERT_TRUE(reader.ExtractZipFileEntry(archive.c_str(), entries[2], data));
    // RandomBytes is called a second time for the comparison, which works because the same length
    // gives the same bytes.
    EXPECT_EQ(std::string(data.begin(), data.end()), ziptest::RandomBytes(3000));
    ASSERT_TRUE(reader.ExtractZipFileEntry(archive.c_str(), entries[3], data));
    EXPECT_EQ(std::string(data.begin(), data.end()), "png");
    // A folder entry is empty, not an error.
    ASSERT_TRUE(reader.ExtractZipFileEntry(archive.c_str(), entries[0], data));
    // The vector held "png" from the call before, so it was emptied here. Extracting the whole
    // archive into files treats a folder entry differently and logs it as failed.
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(reader.ListZipFileEntries(nullptr, 3, entries));
}

TEST_F(ArchiveReader, OneMemberUnpackFailsOnDamagedData) {
    Member badCrc = M("bad.txt", std::string(400, 'b'));
    badCrc.crc = 0x12345678u;
    Member badData = M("garbage.txt", "good text");
    // The payload replaces the packed bytes while name, size and checksum stay as for good text.
    // The lowest three bits of 0xFF announce a last block of type 3, which deflate does not
    // define, so inflating fails at once.
    badData.payload = std::string("\xff\xfe\xfd\xfc\xfb", 5);
    const std::string archive =
        Archive("bad.zip", BuildArchive({M("fine.txt", "fine"), badCrc, badData}));
    UnZip reader;
    std::vector<ZipFileEntry> entries;
    ASSERT_TRUE(reader.ListZipFileEntries(archive.c_str(), 3, entries));
    ASSERT_EQ(entries.size(), 3u);
    std::vector<CHAR8> data;
    EXPECT_TRUE(reader.ExtractZipFileEntry(archive.c_str(), entries[0], data));
    EXPECT_EQ(std::string(data.begin(), data.end()), "fine");
    // Unlike the extraction of a whole archive, the result here speaks for the one member. The
    // content of the previous success is cleared, so old bytes are not taken for those of the
    // failed member.
    EXPECT_FALSE(reader.ExtractZipFileEntry(archive.c_str(), entries[1], data));
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(reader.ExtractZipFileEntry(archive.c_str(), entries[2], data));
    EXPECT_TRUE(data.empty());
    // These calls name the archive after the member in their log line. The search text also ends
    // up specific to bad.txt, as garbage.txt does not contain it.
    EXPECT_EQ(LogCount("bad.txt] of ["), 1);
    // The archive went away: the member cannot be read any more.
    std::filesystem::remove(archive);
    // An entry describes where a member lies and holds none of its bytes. The first entry unpacked
    // well before, so the archive has to exist for as long as its entries are in use.
    EXPECT_FALSE(reader.ExtractZipFileEntry(archive.c_str(), entries[0], data));
}

// A member unpacked piece by piece gives its bytes in order, each piece within the unpacker's
// chunk; a piece refused stops it with one line, and a damaged member fails the same way.
TEST_F(ArchiveReader, OneMemberUnpacksPieceByPieceIntoASink) {
    // One stored and one deflated member, since the two reach the sink by different routes. Both
    // are well beyond one piece: 200000 and 305000 bytes.
    Member stored = M("stored.bin", ziptest::RandomBytes(200000), 0);
    Member deflated = M("deflated.bin", std::string(300000, 'd') + ziptest::RandomBytes(5000));
    Member badCrc = M("bad.bin", std::string(100000, 'b'));
    badCrc.crc = 0x12345678u;
    const std::string archive = Archive("pieces.zip", BuildArchive({stored, deflated, badCrc}));
    UnZip reader;
    std::vector<ZipFileEntry> entries;
    ASSERT_TRUE(reader.ListZipFileEntries(archive.c_str(), 3, entries));
    ASSERT_EQ(entries.size(), 3u);
    for (std::size_t i = 0; i < 2; ++i) {
        std::string got;
        int pieces = 0;
        // The sink gets a pointer and a length and has to copy what it wants to keep, as done
        // here. Returning true asks for the next piece.
        EXPECT_TRUE(reader.UnpackZipFileEntry(
            archive.c_str(), entries[i], [&](const uCHAR8 *bytes, std::size_t size) {
                got.append(reinterpret_cast<const char *>(bytes), size);
                ++pieces;
                return true;
            }));
        EXPECT_EQ(got, i == 0 ? stored.data : deflated.data);
        EXPECT_GT(pieces, 1); // never the whole member at once
    }
    EXPECT_EQ(LogCount("] was not unpacked"), 0);
    int pieces = 0;
    EXPECT_FALSE(
        reader.UnpackZipFileEntry(archive.c_str(), entries[1], [&](const uCHAR8 *, std::size_t) {
            ++pieces;
            return false;
        }));
    // The member is the one that came in several pieces above, so a count of 1 proves that the
    // sink is not called again after it refused.
    EXPECT_EQ(pieces, 1);
    EXPECT_EQ(LogCount("deflated.bin] of ["), 1);
    // This sink accepts everything, so the failure comes from the checksum, which can be judged
    // only after the last byte. A sink may thus have received data of a member that fails in the
    // end; only a true result makes it valid.
    EXPECT_FALSE(reader.UnpackZipFileEntry(archive.c_str(), entries[2],
                                           [](const uCHAR8 *, std::size_t) { return true; }));
    EXPECT_EQ(LogCount("bad.bin] of ["), 1);
}

TEST_F(ArchiveReader, OneMemberUnpacksIntoABufferOfItsOwnAsIntoAVector) {
    Member streamed = M("streamed.bin", ziptest::RandomBytes(70000));
    streamed.flags = 0x0008;
    streamed.sizesInHeader = false;
    Member claimsMore = M("more.txt", "short text");
    // The declared size is a claim and not a promise. The member holds 10 bytes and unpacks to 10,
    // so the buffer's final size must follow what came out and not the 50000000 declared.
    claimsMore.uncompressedSize = 50000000u; // far more than its few packed bytes can give
    Member claimsLess = M("less.txt", "longer than four");
    // The other direction is an error: 16 bytes come out where 4 were declared, and the unpacking
    // stops instead of writing past the declared end.
    claimsLess.uncompressedSize = 4u;
    Member badCrc = M("crc.txt", std::string(400, 'c'));
    badCrc.crc = 0x12345678u;
    struct Case {
        Member member;
        bool unpacks;
        std::string bytes;
    };
    // Deflate can shrink data about 1032 to 1 at best, so 4194304 zeros pack into a few thousand
    // bytes. A limit on the buffer drawn too tightly from the packed size would wrongly refuse
    // this member.
    const std::string zeros(4u << 20, '\0'); // packs near deflate's greatest ratio
    const Case cases[] = {
        {M("stored.txt", "stored", 0), true, "stored"},
        {M("random.bin", ziptest::RandomBytes(70000)), true, ziptest::RandomBytes(70000)},
        {M("zeros.bin", zeros), true, zeros},
        {streamed, true, ziptest::RandomBytes(70000)},
        {M("empty.txt", ""), true, ""},
        {claimsMore, true, "short text"},
        {claimsLess, false, ""},
        {badCrc, false, ""},
    };
    std::vector<Member> members;
    for (const Case &c : cases)
        members.push_back(c.member);
    const std::string archive = Archive("own.zip", BuildArchive(members));
    UnZip reader;
    std::vector<ZipFileEntry> entries;
    ASSERT_TRUE(reader.ListZipFileEntries(archive.c_str(), 3, entries));
    // The loop pairs cases and entries by index, which holds because the list keeps archive order
    // and leaves no member out.
    ASSERT_EQ(entries.size(), std::size(cases));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Case &c = cases[i];
        // Both outputs start with values that no case expects, one byte and 99, so it shows when a
        // call leaves either as it was.
        std::unique_ptr<CHAR8[]> own(new CHAR8[1]);
        std::size_t size = 99;
        EXPECT_EQ(reader.ExtractZipFileEntry(archive.c_str(), entries[i], own, size), c.unpacks)
            << c.member.name;
        // The length is used only with a buffer present; without one the string is empty and
        // nothing is read through a null pointer.
        EXPECT_EQ(std::string(own.get(), own ? size : 0), c.bytes) << c.member.name;
        // An empty member that succeeds and a member that fails look alike here: null and 0. Only
        // the return value tells them apart.
        if (c.bytes.empty()) {
            EXPECT_EQ(own, nullptr) << c.member.name;
            EXPECT_EQ(size, 0u) << c.member.name;
        }
        std::vector<CHAR8> data;
        EXPECT_EQ(reader.ExtractZipFileEntry(archive.c_str(), entries[i], data), c.unpacks)
            << c.member.name;
        EXPECT_EQ(std::string(data.begin(), data.end()), c.bytes) << c.member.name;
    }
    // One line from the buffer call and one from the vector call: both report the damaged member
    // in the same form.
    EXPECT_EQ(LogCount("crc.txt] of ["), 2);
}

namespace {

// Archives of python3's zipfile written through ZipFile.open(name, 'w', force_zip64=True): to a
// file it can seek in (ZIP64 extra field with the sizes in the local header, no descriptor) and
// to a stream it cannot (sizes 0 in the header and its ZIP64 field, a ZIP64 data descriptor of
// 8-byte sizes behind the data); and two forms of other streaming writers made from those:
// the header's sizes set to 0xFFFFFFFF, so that only the ZIP64 field gives them. Each file
// is written to FOLDER/<form>.zip and checked with `unzip -t` by the caller; with a third
// argument only the two deflated streaming forms are written.
const char *const kZip64Writer = R"(
import io, struct, sys, zipfile
folder, size = sys.argv[1], int(sys.argv[2])
pattern = bytes((i * 7 + 3) % 251 for i in range(251))
data = (pattern * (size // len(pattern) + 1))[:size]
class Unseekable(io.RawIOBase):
    def __init__(self, out): self.out = out
    def writable(self): return True
    def write(self, b): self.out.write(b); return len(b)
def write(path, stream, method):
    with open(path, 'wb') as f:
        target = Unseekable(f) if stream else f
        with zipfile.ZipFile(target, 'w', compression=method) as z:
            with z.open('first.txt', 'w') as m:
                m.write(b'before')
            with z.open('m.obj', 'w', force_zip64=True) as m:
                m.write(data)
            with z.open('last.txt', 'w') as m:
                m.write(b'after')
def marked(src, dst):
    b = bytearray(open(src, 'rb').read())
    at = b.find(b'PK\x03\x04', b.find(b'm.obj') - 30)
    b[at + 18:at + 26] = b'\xff' * 8
    open(dst, 'wb').write(bytes(b))
write(folder + '/stream.zip', True, zipfile.ZIP_DEFLATED)
marked(folder + '/stream.zip', folder + '/markedstream.zip')
if len(sys.argv) < 4:
    write(folder + '/seekable.zip', False, zipfile.ZIP_DEFLATED)
    write(folder + '/stored.zip', True, zipfile.ZIP_STORED)
    marked(folder + '/seekable.zip', folder + '/marked.zip')
)";

// The bytes the writer's pattern has from `start` on.
std::string Pattern(std::size_t size, std::size_t start = 0) {
    std::string data(size, '\0');
    // Has to match the Python expression byte for byte. The pattern repeats after 251 bytes:
    // position 0 gives 3, position 36 gives 255 % 251 = 4, and position 252 gives the same as
    // position 1, which is 10.
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>(((start + i) % 251 * 7 + 3) % 251);
    return data;
}

} // namespace

// Members of streaming writers with ZIP64 local headers and data descriptors load as `unzip -t`
// reads them, with the members around them; they were refused as running past the end of the
// file, or the walk lost its way behind their 8-byte descriptor sizes.
TEST_F(ArchiveReader, Zip64MembersOfStreamingWritersLoad) {
    const std::string folder = Temp().path();
    // After -c the script sees the folder and the size as its first two arguments. With no third
    // one it writes all five forms.
    const qorvtest::ProcessResult made =
        qorvtest::RunProcess(qorvtest::Python(), {"-c", kZip64Writer, folder, "300000"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string data = Pattern(300000);
    // The stored stream is the hardest form: its header gives no sizes, and stored data has no end
    // mark of its own as deflated data has, so the end has to come from the sizes given elsewhere
    // in the archive.
    for (const char *form : {"seekable", "stream", "stored", "marked", "markedstream"}) {
        SCOPED_TRACE(form);
        const std::string archive = folder + "/" + form + ".zip";
        // A second program confirms first that the archive is sound, so a failure below points at
        // the reader and not at the script's patching of bytes.
        const qorvtest::ProcessResult tested =
            qorvtest::RunProcess("/usr/bin/unzip", {"-t", archive});
        ASSERT_EQ(tested.exitCode, 0) << tested.out << tested.err;
        UnZip &reader = Reader();
        ASSERT_TRUE(reader.ExtractZipFile(archive.c_str(), false, 0)) << LogText();
        EXPECT_EQ(qorvtest::TempDir::read(Extract() + "first.txt"), "before");
        EXPECT_EQ(qorvtest::TempDir::read(Extract() + "m.obj"), data);
        // The member behind the large one is found only if the walk stepped over the descriptor
        // with its 8-byte sizes exactly.
        EXPECT_EQ(qorvtest::TempDir::read(Extract() + "last.txt"), "after");
        // No line at all may come from the reader, and the count covers the earlier forms of this
        // loop too.
        EXPECT_EQ(LogCount("UnZip"), 0) << LogText();
        std::vector<ZipFileEntry> entries;
        ASSERT_TRUE(reader.ListZipFileEntries(archive.c_str(), 0, entries));
        ASSERT_EQ(entries.size(), 3u);
        // Neither the zeros nor the 0xFFFFFFFF marks of the local header may get through to the
        // entry; a caller relies on this size.
        EXPECT_EQ(entries[1].descriptor.uncompressedSize, 300000u);
        std::vector<CHAR8> bytes;
        ASSERT_TRUE(reader.ExtractZipFileEntry(archive.c_str(), entries[1], bytes));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), data);
        reader.RemoveFilesExtracted();
    }
}

// A member of 250 MiB (the cap is 256 MiB) written by a streaming writer in the ZIP64 form loads
// whole into memory.
TEST_F(ArchiveReader, AZip64MemberUnderTheCapLoads) {
    const std::string folder = Temp().path();
    const std::size_t size = 250u << 20;
    // The third argument limits the script to stream.zip and markedstream.zip, which spares
    // writing the large member in the other forms.
    const qorvtest::ProcessResult made = qorvtest::RunProcess(
        qorvtest::Python(), {"-c", kZip64Writer, folder, std::to_string(size), "streaming"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string archive = folder + "/markedstream.zip";
    ASSERT_EQ(qorvtest::RunProcess("/usr/bin/unzip", {"-tq", archive}).exitCode, 0);
    UnZip reader;
    std::vector<ZipFileEntry> entries;
    ASSERT_TRUE(reader.ListZipFileEntries(archive.c_str(), 0, entries)) << LogText();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].descriptor.uncompressedSize, size);
    std::unique_ptr<CHAR8[]> bytes;
    std::size_t got = 0;
    ASSERT_TRUE(reader.ExtractZipFileEntry(archive.c_str(), entries[1], bytes, got)) << LogText();
    // Has to stop the test when it fails, since the checks below compute addresses from size.
    ASSERT_EQ(got, size);
    const std::string head = Pattern(4096);
    EXPECT_EQ(std::string(bytes.get(), 4096), head);
    // Comparing the start, the end and the length avoids a second block of 250 MiB. The last 251
    // bytes are one full period of the pattern: they start at 262143749, which is 102 within the
    // period and gives the byte 215, so a shift or a lost block would show.
    EXPECT_EQ(std::string(bytes.get() + size - 251, 251), Pattern(251, size - 251));
}

// An archive of more members than one of ours holds is refused at its 65,536th member, with one
// line; 65,535 are listed. (100,000 empty members took 176 MB as scene content.)
TEST_F(ArchiveReader, MoreThan65535MembersAreRefused) {
    // The two counts lie on either side of the limit. 65535 is also the largest number the 16-bit
    // count of a plain end record can hold, so the reader cannot learn of the next member from
    // that field.
    for (std::size_t count : {65535u, 65536u}) {
        std::vector<Member> members;
        members.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            members.push_back(M("e" + std::to_string(i), "", 0));
        const std::string archive = Archive("many.zip", BuildArchive(members));
        UnZip reader;
        std::vector<ZipFileEntry> entries;
        const bool listed = reader.ListZipFileEntries(archive.c_str(), 0, entries);
        EXPECT_EQ(listed, count == 65535u) << count;
        // A refused archive gives an empty list and not the first 65535 members, so it cannot pass
        // for a complete one.
        EXPECT_EQ(entries.size(), listed ? count : 0u);
        // Both rounds use the same archive name and thus the same text. The good one runs first
        // and logs nothing, so the single line belongs to the second.
        EXPECT_EQ(LogCount("UnZip: The archive [" + archive +
                           "] cannot be read: it holds more than 65535 members."),
                  listed ? 0 : 1)
            << count;
    }
}
