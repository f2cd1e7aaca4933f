// Archives checked against standard tools: what zip, a pipe, Python's zipfile and jar write is
// read back member by member and compared with what unzip or zipfile give; what the writer
// writes passes unzip -t, zipinfo, zipdetails and zipfile.
#include <gtest/gtest.h>
#include <utime.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "ArchiveTestSupport.h"
#include "BinDir.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "TextLines.h"

using archivetest::Sjis;
using qorvtest::ProcessResult;
using qorvtest::RunProcess;
using qorvtest::TempDir;

namespace {

// The tests run the tool as a separate process, so they judge it by its exit code, its printed
// lines and the files it leaves.
std::string Archiver() {
    return qorvtest::BinDir() + "/qorv_archive";
}

// Python: prints each member as "<name UTF-8 hex>\t<content hex>", folders left out.
const char *kPythonDump = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], metadata_encoding='cp932') as z:
    for i in z.infolist():
        if not i.is_dir():
            print(i.filename.encode('utf-8').hex() + '\t' + z.read(i).hex())
)";

// Python: prints the archive's check and one line of fields per member.
const char *kPythonFields = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], metadata_encoding=sys.argv[2] if len(sys.argv) > 2 else None) as z:
    print('testzip', z.testzip())
    for i in z.infolist():
        print('|'.join(str(v) for v in (i.filename, hex(i.flag_bits), i.create_system,
              i.create_version, i.extract_version, i.compress_type, hex(i.external_attr),
              '%04d-%02d-%02d %02d:%02d:%02d' % i.date_time)))
)";

// Undoes the hex() calls of kPythonDump, two digits to a byte: "4142" gives "AB". An empty string
// gives an empty one, and an odd last digit is dropped by the i + 1 bound.
std::string FromHex(const std::string &hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

class ArchiveTools : public archivetest::ArchiveTest {
protected:
    // A skip raised here keeps the test body from running, so one missing program skips every test
    // of this fixture, including those that do not call that program.
    void SetUp() override {
        ArchiveTest::SetUp();
        for (const std::string &tool :
             std::vector<std::string>{"zip", "unzip", "zipinfo", "zipdetails", qorvtest::Python()})
            if (!qorvtest::HaveProgram(tool))
                GTEST_SKIP() << tool << " is not installed";
    }

    // Zip timestamps carry no time zone, so writer and readers must agree on one. With TZ fixed to
    // UTC the dates expected below hold on a machine in any zone.
    ProcessResult Run(const std::string &program, const std::vector<std::string> &args,
                      const std::string &folder = "") {
        qorvtest::ProcessOptions options;
        options.folder = folder;
        options.setEnv["TZ"] = "UTC";
        return RunProcess(program, args, options);
    }

    // Extracts with the tool and returns member name -> extracted path for each "ok" line.
    std::map<std::string, std::string> ExtractAll(const std::string &archive,
                                                  const std::string &mask = "3") {
        // Each call gets a fresh folder, so files left by an earlier extraction in the same test
        // cannot pass for the result of this one.
        const std::string out = Temp().path() + "/out-" + std::to_string(++runs_);
        const ProcessResult r = Run(Archiver(), {"extract", archive, out, mask});
        // This has to be EXPECT: ASSERT returns without a value, which does not compile in a
        // function that returns a map. After a failure the map holds whatever "ok" lines were
        // printed.
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        std::map<std::string, std::string> files;
        for (const std::string &line : qorvtest::Lines(r.out))
            if (line.rfind("ok ", 0) == 0) {
                // Dropping "ok " leaves the path, and dropping the output folder and its slash
                // leaves the member name: "ok /t/out-1/models/a.bm" with out "/t/out-1" is filed
                // under "models/a.bm". This relies on the tool printing paths that begin with the
                // folder exactly as it was passed.
                const std::string path = line.substr(3);
                files[path.substr(out.size() + 1)] = path;
            }
        return files;
    }

    // Every non-folder member that unzip lists was written, and equals unzip -p of it.
    void ExpectEqualToUnzip(const std::string &archive) {
        // Extraction goes through our reader, while the names and the expected bytes come from
        // zipinfo and unzip, so an error in our reader cannot hide in both sides of the
        // comparison.
        const std::map<std::string, std::string> files = ExtractAll(archive);
        const ProcessResult names = Run("zipinfo", {"-1", archive});
        ASSERT_EQ(names.exitCode, 0) << names.err;
        int compared = 0;
        for (const std::string &name : qorvtest::Lines(names.out)) {
            if (name.empty() || name.back() == '/')
                continue;
            // Stops here on a missing member, because files.at() below would throw.
            ASSERT_EQ(files.count(name), 1u) << name;
            // unzip takes the member name as a pattern, so names in these archives should stay
            // free of *, ? and [.
            const ProcessResult p = Run("unzip", {"-p", archive, name});
            ASSERT_EQ(p.exitCode, 0) << p.err;
            EXPECT_EQ(TempDir::read(files.at(name)), p.out) << name;
            ++compared;
        }
        // The loop only finds members that are missing. Equal counts also rule out files the
        // archive does not list, and the check for more than zero keeps an empty listing from
        // passing.
        EXPECT_EQ(compared, static_cast<int>(files.size()));
        EXPECT_GT(compared, 0);
    }

    // Each entry brings its own case: a long run of one byte that deflates well, a suffix that zip
    // can be told to store, random bytes that hardly shrink, and nested folders. The empty folder
    // needs its own call since no file's path would create it; in an archive it can only appear as
    // a folder entry.
    void MakeTree(const std::string &root) {
        Temp().write(root + "/readme.txt", std::string(3000, 'r') + "\n");
        Temp().write(root + "/store/plain.raw", "stored as it is");
        Temp().write(root + "/models/deep/noise.bin", ziptest::RandomBytes(40000));
        Temp().write(root + "/models/a.bm", "model description");
        std::filesystem::create_directories(Temp().path() + "/" + root + "/empty");
    }

    int runs_ = 0;
};

} // namespace

TEST_F(ArchiveTools, ZipRecursiveWithStoredDeflatedAndFolderEntries) {
    MakeTree("tree");
    const std::string archive = Temp().path() + "/r.zip";
    // -n .raw makes zip store files with that suffix instead of deflating them. Running inside the
    // tree keeps the member names relative to it.
    const ProcessResult z =
        Run("zip", {"-q", "-r", "-n", ".raw", archive, "."}, Temp().path() + "/tree");
    ASSERT_EQ(z.exitCode, 0) << z.err;
    // Folder entries are there, and the .raw member is stored.
    const ProcessResult list = Run(Archiver(), {"list", archive});
    EXPECT_EQ(list.exitCode, 0);
    std::map<std::string, std::string> methods;
    // The text before the first space is taken as the method and the text after the last space as
    // the name, so this works only for names without spaces. Method 0 is stored and 8 is deflated.
    for (const std::string &line : qorvtest::Lines(list.out))
        methods[line.substr(line.rfind(' ') + 1)] = line.substr(0, line.find(' '));
    EXPECT_EQ(methods["models/"], "0") << list.out;
    EXPECT_EQ(methods["store/plain.raw"], "0") << list.out;
    EXPECT_EQ(methods["readme.txt"], "8") << list.out;
    ExpectEqualToUnzip(archive);
}

TEST_F(ArchiveTools, ZipIntoAPipeReadsThroughTheCentralDirectory) {
    MakeTree("tree");
    const std::string archive = Temp().path() + "/pipe.zip";
    // zip cannot seek back in a pipe to fill in a local header, so the sizes follow the data and
    // stand in the central directory. The cat makes zip's output a pipe; redirecting zip straight
    // to a file would let it seek.
    const ProcessResult z =
        Run("sh", {"-c", "zip -q -r - . | cat > '" + archive + "'"}, Temp().path() + "/tree");
    ASSERT_EQ(z.exitCode, 0) << z.err;
    // The local headers carry no sizes: flag bit 3 and zero compressed sizes.
    const ProcessResult details = Run("zipdetails", {archive});
    // Makes sure the archive really has this form; otherwise the comparison below could pass
    // without testing it.
    EXPECT_NE(details.out.find("General Purpose Flag  0008"), std::string::npos);
    ExpectEqualToUnzip(archive);
}

TEST_F(ArchiveTools, JarMadeArchive) {
    const std::string fixture = qorvtest::TestsDir() + "/foundation/fixtures/archive/jar-made.jar";
    // The copy keeps all work inside the temporary folder and leaves the fixture untouched.
    const std::string archive = Temp().write("jar-made.jar", TempDir::read(fixture));
    ExpectEqualToUnzip(archive);
    EXPECT_EQ(ExtractAll(archive).size(), 4u); // three files and the manifest
}

TEST_F(ArchiveTools, PythonZipfileStoredDeflatedUtf8AndCp932Names) {
    const std::string archive = Temp().path() + "/py.zip";
    // zipfile would write non-ASCII names as UTF-8 with flag 0x800, so the subclass overrides the
    // encoding step to give cp932 bytes and clear that flag. In cp932 both 表 and ソ end in byte
    // 0x5C, the backslash, so a reader that looked for separators byte by byte would split these
    // names in the wrong place.
    const char *make = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('stored.txt', b'stored bytes', compress_type=zipfile.ZIP_STORED)
    z.writestr('deflated.txt', b'deflated ' * 500, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('日本語/名前.txt', 'UTF-8の名前'.encode('utf-8'), compress_type=zipfile.ZIP_DEFLATED)
    class Cp932Info(zipfile.ZipInfo):
        __slots__ = ()
        def _encodeFilenameFlags(self):
            return self.filename.encode('cp932'), self.flag_bits & ~0x800
    info = Cp932Info('表示/ソ.txt')
    info.compress_type = zipfile.ZIP_DEFLATED
    z.writestr(info, b'cp932 name')
)";
    const ProcessResult made = Run(qorvtest::Python(), {"-c", make, archive});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const ProcessResult dump = Run(qorvtest::Python(), {"-c", kPythonDump, archive});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    const std::map<std::string, std::string> files = ExtractAll(archive);
    int compared = 0;
    for (const std::string &line : qorvtest::Lines(dump.out)) {
        // Names and contents are both in hex, so the first tab is surely the separator and no
        // newline in a member can break a line.
        const std::size_t tab = line.find('\t');
        const std::string name = FromHex(line.substr(0, tab));
        ASSERT_EQ(files.count(name), 1u) << name;
        EXPECT_EQ(TempDir::read(files.at(name)), FromHex(line.substr(tab + 1))) << name;
        ++compared;
    }
    EXPECT_EQ(compared, 4);
    EXPECT_EQ(files.size(), 4u);
    // The ASCII-named members also match unzip -p.
    for (const char *name : {"stored.txt", "deflated.txt"}) {
        const ProcessResult p = Run("unzip", {"-p", archive, name});
        EXPECT_EQ(TempDir::read(files.at(name)), p.out);
    }
}

TEST_F(ArchiveTools, WrittenArchivePassesTheStandardTools) {
    Temp().write("src/script.qorv3", "camera: shot(size=full)\n");
    const std::string recent = Temp().write("src/recent.wav", ziptest::RandomBytes(5000));
    const std::string old = Temp().write("src/old.txt", std::string(4000, 'o'));
    const std::string jp = Temp().write("src/jp.txt", "japanese name");
    // Zip times count in steps of two seconds, so the odd second 31 must come back as 30.
    const struct utimbuf recentTime = {1715941231, 1715941231}; // 2024-05-17 10:20:31 UTC
    // Zip dates start in 1980; this earlier time is expected back as 1980-01-01 00:00:00.
    const struct utimbuf oldTime = {86400, 86400};              // 1970-01-02
    ASSERT_EQ(utime(recent.c_str(), &recentTime), 0);
    ASSERT_EQ(utime(old.c_str(), &oldTime), 0);
    // With "0" the names are expected in cp932 with no flag, with "1" in UTF-8 with flag 0x800.
    // The rest of the archive has to meet the same checks in both rounds.
    for (const std::string encode : {"0", "1"}) {
        SCOPED_TRACE("encode " + encode);
        const std::string archive = Temp().path() + "/w" + encode + ".zip";
        const ProcessResult w =
            Run(Archiver(), {"write", archive, "0", "show", encode, "--script", "main.qorv3",
                             Temp().path() + "/src/script.qorv3", "data/recent.wav=" + recent,
                             "data/old.txt=" + old, "日本/表.txt=" + jp});
        ASSERT_EQ(w.exitCode, 0) << w.err;

        const ProcessResult t = Run("unzip", {"-t", archive});
        EXPECT_EQ(t.exitCode, 0) << t.out;
        EXPECT_NE(t.out.find("No errors detected"), std::string::npos) << t.out;

        const ProcessResult info = Run("zipinfo", {"-v", archive});
        ASSERT_EQ(info.exitCode, 0) << info.err;
        // Searching from the first central directory entry onward, the script must be found before
        // recent.wav, which pins the order of the members.
        const std::size_t first = info.out.find("Central directory entry #1:");
        ASSERT_NE(first, std::string::npos);
        EXPECT_NE(info.out.find("show/main.qorv3", first), std::string::npos);
        EXPECT_LT(info.out.find("show/main.qorv3", first), info.out.find("show/data/recent.wav"));
        EXPECT_EQ(
            archivetest::CountOf(info.out, "version of encoding software:                   2.0"),
            4);
        EXPECT_EQ(
            archivetest::CountOf(
                info.out, "file system or operating system of origin:      MS-DOS, OS/2 or NT FAT"),
            4);
        // All four members are deflated, even the random bytes of recent.wav, which gain nothing
        // from it.
        EXPECT_EQ(archivetest::CountOf(info.out,
                                       "compression method:                             deflated"),
                  4);

        const ProcessResult details = Run("zipdetails", {archive});
        ASSERT_EQ(details.exitCode, 0) << details.err;
        const std::string flag = encode == "1" ? "0800" : "0000";
        // Four members with a local and a central header each make eight flag fields, so the two
        // headers of a member must agree. The same count holds for the extra length.
        EXPECT_EQ(archivetest::CountOf(details.out, "General Purpose Flag  " + flag), 8);
        EXPECT_EQ(archivetest::CountOf(details.out, "Extra Length          0000"), 8);
        // An offset of zero means the first local header opens the file, with no marker ahead of
        // it.
        EXPECT_NE(details.out.find("Local Header Offset   00000000"), std::string::npos);
        EXPECT_NE(details.out.find("0000 LOCAL HEADER #1"), std::string::npos);

        // zipfile reads unflagged names as cp437 unless told otherwise, so the cp932 round passes
        // the encoding. Flagged names are UTF-8 in any case.
        const std::vector<std::string> args =
            encode == "1" ? std::vector<std::string>{"-c", kPythonFields, archive}
                          : std::vector<std::string>{"-c", kPythonFields, archive, "cp932"};
        const ProcessResult py = Run(qorvtest::Python(), args);
        ASSERT_EQ(py.exitCode, 0) << py.err;
        const std::vector<std::string> lines = qorvtest::Lines(py.out);
        // One line for testzip and one for each of the four members. testzip gives None when no
        // member fails its CRC check.
        ASSERT_EQ(lines.size(), 5u) << py.out;
        EXPECT_EQ(lines[0], "testzip None");
        const std::string f = encode == "1" ? "0x800" : "0x0";
        // The date is the last field and is cut off here and for the Japanese name, because the
        // test sets no time for those two files. The script has attributes 0x0, while the other
        // members carry 0x20, the archive bit.
        EXPECT_EQ(lines[1].substr(0, lines[1].rfind('|')),
                  "show/main.qorv3|" + f + "|0|20|20|8|0x0");
        EXPECT_EQ(lines[2], "show/data/recent.wav|" + f + "|0|20|20|8|0x20|2024-05-17 10:20:30");
        EXPECT_EQ(lines[3], "show/data/old.txt|" + f + "|0|20|20|8|0x20|1980-01-01 00:00:00");
        EXPECT_EQ(lines[4].substr(0, lines[4].rfind('|')),
                  "show/日本/表.txt|" + f + "|0|20|20|8|0x20");
    }
}

TEST_F(ArchiveTools, OwnKindsPassUnzipAfterTheSignaturesAreSwappedBack) {
    const std::string a = Temp().write("src/a.wav", ziptest::RandomBytes(3000));
    const std::string b = Temp().write("src/b.bm", std::string(2000, 'b'));
    struct Case {
        int kind;
        std::string marker, letters, accepting, refusing;
    };
    // The length is passed because the markers end in a zero byte, where a plain C string would
    // stop.
    const Case cases[] = {{1, std::string("\x1E\x50\x05\x00", 4), "BOM", "1", "2"},
                          {2, std::string("\x1F\x50\x05\x00", 4), "QRZ", "2", "1"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.letters);
        const std::string archive = Temp().path() + "/own" + std::to_string(c.kind);
        // With "-" in place of a folder the members keep their bare names, as the read of m/b.bm
        // further down shows.
        ASSERT_EQ(Run(Archiver(), {"write", archive, std::to_string(c.kind), "-", "0", "a.wav=" + a,
                                   "m/b.bm=" + b})
                      .exitCode,
                  0);
        std::string bytes = TempDir::read(archive);
        ASSERT_EQ(bytes.substr(0, 4), c.marker);
        // The three letters plus one byte form the signature: \x04 marks a local header here, \x02
        // a central entry and \x06 the end record.
        EXPECT_EQ(bytes.substr(4, 4), c.letters + '\x04');
        // Our reader: by mask.
        EXPECT_EQ(Run(Archiver(), {"list", archive, c.accepting}).exitCode, 0);
        EXPECT_NE(Run(Archiver(), {"list", archive, c.refusing}).exitCode, 0);
        ExtractAll(archive, c.accepting);

        // Swap the own signatures back at the record offsets only; the marker stays.
        const auto u16 = [&bytes](std::size_t at) {
            // The casts matter where char is signed: byte 0x88 would otherwise widen to a negative
            // number and spoil the sum.
            return static_cast<unsigned char>(bytes[at]) |
                   (static_cast<unsigned char>(bytes[at + 1]) << 8);
        };
        const auto u32 = [&](std::size_t at) { return u16(at) | (u16(at + 2) << 16); };
        std::size_t at = 4;
        int swapped = 0;
        // Steps from record to record instead of replacing every match, since compressed data may
        // hold the same four bytes by chance.
        while (bytes.compare(at, 4, c.letters + '\x04') == 0) {
            bytes.replace(at, 4, std::string("PK\x03\x04", 4));
            // A local header has 30 fixed bytes, then the name (length at 26), the extra field
            // (length at 28) and the data (compressed size at 18). For "a.wav" with no extra field
            // and n bytes of data the step is 35 + n. It works only when the local header holds
            // the real size.
            at += 30 + u16(at + 26) + u16(at + 28) + u32(at + 18);
            ++swapped;
        }
        while (bytes.compare(at, 4, c.letters + '\x02') == 0) {
            bytes.replace(at, 4, std::string("PK\x01\x02", 4));
            // A central entry has 46 fixed bytes, then name, extra field and comment, with their
            // lengths at 28, 30 and 32. "m/b.bm" with neither extra field nor comment takes 52
            // bytes.
            at += 46 + u16(at + 28) + u16(at + 30) + u16(at + 32);
            ++swapped;
        }
        ASSERT_EQ(bytes.compare(at, 4, c.letters + '\x06'), 0);
        bytes.replace(at, 4, std::string("PK\x05\x06", 4));
        // Two members, each with one local and one central record.
        EXPECT_EQ(swapped, 4);
        // An end record without a comment is 22 bytes long and must close the file.
        ASSERT_EQ(at + 22, bytes.size());
        const std::string swappedPath = Temp().write("swapped.zip", bytes);
        EXPECT_EQ(bytes.substr(0, 4), c.marker);
        const ProcessResult t = Run("unzip", {"-t", swappedPath});
        // unzip returns 1 even for a warning such as extra bytes at the start, so 0 also shows
        // that the stored offsets count the four marker bytes. Each swap replaces four bytes with
        // four, so no offset moves.
        EXPECT_EQ(t.exitCode, 0) << t.out << t.err;
        EXPECT_NE(t.out.find("No errors detected"), std::string::npos) << t.out;
        const ProcessResult p = Run("unzip", {"-p", swappedPath, "m/b.bm"});
        EXPECT_EQ(p.out, std::string(2000, 'b'));
    }
}

TEST_F(ArchiveTools, AnalyzeThroughTheTool) {
    Temp().write("tree/img/b.jpg", "j");
    Temp().write("tree/img/a.psd", "p");
    const std::string archive = Temp().path() + "/an.zip";
    // b.jpg goes in first, yet a.psd alone is the expected answer, so the order in the archive
    // does not decide it.
    ASSERT_EQ(Run("zip", {"-q", "-r", archive, "img/b.jpg", "img/a.psd"}, Temp().path() + "/tree")
                  .exitCode,
              0);
    const ProcessResult r = Run(Archiver(), {"analyze", archive, "image", "0"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "img/a.psd\n");
    // The archive holds only images, and asking for sound must end in a nonzero exit code.
    EXPECT_NE(Run(Archiver(), {"analyze", archive, "sound"}).exitCode, 0);
}
