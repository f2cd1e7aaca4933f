// The content collector: every edge case of packing as a row of one table (files on disk, the
// script, the options, the members Python's zipfile reads back, the WARNING lines), and the
// private steps on their own.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CollectContentsTestSupport.h"
#include "DownloadTestSupport.h"
#include "TempDir.h"
#include "foundation/QorvException.h"

namespace qorv {

// Forwards to single steps of the collector, so that the tests at the end can check them without
// packing an archive. It adds no logic: results and output parameters come back as the collector
// sets them.
struct CollectContentsTestAccess {
    static bool FileNameInFullPath(CollectContents &c, const WCS16 *path, WSTRING &out) {
        return c.GetFileNameInFullPath(path, out);
    }
    // `entry` is changed in place: on a clash its internalFileName gets the new name and the
    // result is true. False means that no renaming was needed, not that something failed.
    static bool Rename(CollectContents &c, VECTOR<FileEntryW> &list, FileEntryW &entry) {
        return c.RenameSameName(list, entry);
    }
    static bool List(CollectContents &c, const WCS16 *name, VECTOR<WSTRING> &out) {
        return c.GetFileNameInFolder(name, out);
    }
    // `a` is the text looked for, `b` and `d` are candidates. The other two candidates are fixed
    // to null, so each call also checks that null candidates are passed over.
    static bool Compare(CollectContents &c, const WCS16 *a, const WCS16 *b, const WCS16 *d) {
        return c.Compare(a, b, nullptr, d, nullptr);
    }
};

} // namespace qorv

namespace {

using qorvtest::PackedMember;

// Replaces every "{T}" with the test's folder.
std::string In(const std::string &text, const std::string &root) {
    std::string out = text;
    // The search resumes at the start of the inserted folder, not behind it, so `root` must not
    // contain "{T}" itself.
    for (std::size_t at = out.find("{T}"); at != std::string::npos; at = out.find("{T}", at))
        out.replace(at, 3, root);
    return out;
}

// One file to create before packing. "{T}" is replaced in the path but not in the content.
struct File {
    std::string path;    //!< below the test folder
    std::string content; //!< "<fifo>" makes a FIFO
};

// One expected member, compared with the archive by position, name and data.
struct Member {
    std::string name;
    std::string data; //!< "<script>" stands for the header and the expected script text
};

// One case of the table: what is on disk, what goes into the collector and what must come out. The
// rows fill the fields by position, so a new field belongs at the end with a default value, or the
// values of the existing rows shift. The last three have defaults, and a row that changes one has
// to spell out those before it.
struct PackRow {
    // Becomes part of the test's name, so it has to be unique within the table and made of letters
    // and digits.
    const char *label;
    // Created in this order. A FIFO does not create its folder, so a row must list a normal file
    // of the same folder first, as ModelBringsItsFolder does with man.bm before pipe.
    std::vector<File> files;
    // The text handed to the collector, with "{T}" replaced. "<null>" asks for a null text
    // instead, and the archive then holds a script member with just the header.
    std::string script;
    // Names the script member and the top folder: show.qorv3 gives show/show.qorv3, and an empty
    // name gives Default/Default.qorv3. The file need not exist. If it does and its extension is
    // not exactly .qorv3, as with show.txt or show.QORV3, it is packed as a second member beside
    // the script, with its bytes from disk.
    std::string scriptName; //!< below the test folder; empty passes null
    // Escapes names outside ASCII and sets the UTF-8 flag of the members. The folder キャラ becomes
    // %30AD%30E3%30E9, and a character outside the BMP gives two escapes, as in %D834%DD1E.
    bool encode;
    // Decides about files found in the default data folder: d.wav is packed when this is on. When
    // it is off, the file is left out without a warning.
    bool all;
    // In archive order, the script first. A file may appear twice: in ModelAndTalkFileInOneFolder,
    // m/hello.wav comes once as the model's companion and once for its own reference.
    std::vector<Member> members;
    // The text after references have been rewritten. Absolute ones shrink to the file name in
    // comments too, so "// {T}/data/a.wav" becomes "// a.wav". A header line in the input is
    // replaced, so it does not appear here.
    std::string expectedScript; //!< without the header
    // Parts of the expected warnings, in order. Their number must match exactly, so an empty list
    // means that no warning is allowed.
    std::vector<std::string> warnings;
    // False for rows where no archive can be written. Their members are not compared.
    bool result = true;
    std::string archive = "{T}/out/show.bom"; //!< empty: "Default.bom" in the current folder
    // Compared with attention to case: with "{T}/DEFAULT/" the file default/d.wav is still found,
    // but it no longer counts as default data and is packed with `all` off.
    std::string defaultFolder = "{T}/default/";
};

// GoogleTest finds this function by the argument's type and prints the label on a failure, in
// place of a dump of the row's bytes.
void PrintTo(const PackRow &row, std::ostream *out) {
    *out << row.label;
}

// Search folder {T}/search, default data folder {T}/default/ unless the row says otherwise;
// the collector runs in {T} as its current folder.
class PackTable : public ::testing::TestWithParam<PackRow> {
protected:
    // Made up front because many rows write no file into these folders, yet the collector searches
    // them and writes to "out". "{T}/missing" is left uncreated for the row that needs a folder
    // that isn't there.
    void SetUp() override {
        mkdir(dir.file("out").c_str(), 0700);
        mkdir(dir.file("default").c_str(), 0700);
        mkdir(dir.file("search").c_str(), 0700);
    }

    qorvtest::TempDir dir;
    qorvtest::LogCapture log;
};

// Creates the row's files, packs once with {T} as the current folder, then checks result, warnings
// and members in that order. The warnings come before the members so that they are also checked
// for rows that fail.
TEST_P(PackTable, Row) {
    const PackRow &row = GetParam();
    const std::string root = dir.path();
    for (const File &file : row.files) {
        // The marker is compared as a whole, so a normal file can't have exactly "<fifo>" as its
        // content.
        if (file.content == "<fifo>") {
            ASSERT_EQ(mkfifo(dir.file(In(file.path, root)).c_str(), 0600), 0);
        } else {
            dir.write(In(file.path, root), file.content);
        }
    }
    // Made once the files exist and before the collector, which has to find the default data
    // folder in the configuration.
    qorvtest::StoreWithConfig store("<Item name=\"DefaultDataPath\" type=\"path\">" +
                                    In(row.defaultFolder, root) + "</Item>");
    // Removes lines logged while the store was set up; the warnings counted below are then those
    // of this pack call.
    log.Clear();
    std::unique_ptr<qorv::CollectContents> collector(new qorv::CollectContents());
    const std::string archive = In(row.archive, root);
    char saved[PATH_MAX];
    // The current folder belongs to the whole process, so it is remembered here and put back right
    // after packing.
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(root.c_str()), 0);
    // The last argument asks for a null script text. The archive name may be empty, and the
    // collector then writes "Default.bom" into the current folder, which is {T} at this point.
    const bool result = qorvtest::Pack(
        *collector, row.scriptName.empty() ? "" : dir.file(row.scriptName), In(row.script, root),
        {dir.file("search")}, archive, row.all, row.encode, row.script == "<null>");
    // Goes back before the result is asserted: a failed ASSERT ends the test at once and would
    // leave later tests running in this folder.
    ASSERT_EQ(chdir(saved), 0);
    ASSERT_EQ(result, row.result);

    std::vector<std::string> warnings;
    for (const qorvtest::LogLine &line : log.Lines()) {
        if (line.message.rfind("CollectContents:", 0) == 0) {
            EXPECT_EQ(line.level, "WARNING") << line;
            warnings.push_back(line.message);
        }
    }
    // An ASSERT because the loop below uses the same index for both lists.
    ASSERT_EQ(warnings.size(), row.warnings.size());
    for (std::size_t i = 0; i < warnings.size(); ++i)
        EXPECT_NE(warnings[i].find(In(row.warnings[i], root)), std::string::npos) << warnings[i];
    // Such a row has no readable archive: its target is /dev/full, where writes fail for lack of
    // space, or lies in a folder that does not exist.
    if (!row.result)
        return;

    // An empty archive name is looked up under the name the collector falls back to, in the folder
    // it ran in.
    const std::vector<PackedMember> members =
        qorvtest::ReadWithPython(archive.empty() ? dir.file("Default.bom") : archive);
    ASSERT_EQ(members.size(), row.members.size());
    for (std::size_t i = 0; i < members.size(); ++i) {
        EXPECT_EQ(members[i].name, row.members[i].name) << i;
        // "<script>" is replaced by the UTF-8 header and the row's expected text. The comparison
        // covers the whole member, so a byte-order mark before the header would fail here.
        const std::string expected = row.members[i].data == "<script>"
                                         ? qorvtest::Utf8Header() + In(row.expectedScript, root)
                                         : row.members[i].data;
        EXPECT_EQ(members[i].data, expected) << members[i].name;
        // The flag follows the option and not the name, so "show/show.qorv3", which is pure ASCII,
        // must carry it as well when `encode` is on.
        EXPECT_EQ(members[i].utf8, row.encode) << members[i].name;
    }
}

// Stops before the file name: a row adds the name, quoted or not, and the closing bracket and line
// end.
const std::string kWav = "sound:playfile(filename=";

// Each row is a test of its own, named after its label. As an example,
// ThreeAbsoluteReferencesOneName refers to a.wav in the folders x, y and z. The first file is
// packed as a.wav, the second as a(1).wav and the third as a(2).wav, with the data X, Y and Z. The
// three references in the script change to match, and so does the comment in its last line, which
// names the file in y and ends up as "// a(1).wav".
INSTANTIATE_TEST_SUITE_P(
    Table, PackTable,
    ::testing::Values(
        PackRow{"NoReference",
                {},
                "// nothing\n",
                "show.qorv3",
                true,
                false,
                {{"show/show.qorv3", "<script>"}},
                "// nothing\n",
                {}},
        PackRow{"SavedAsTxt",
                {{"show.txt", "disk bytes"}},
                "// nothing\n",
                "show.txt",
                true,
                false,
                {{"show/show.qorv3", "<script>"}, {"show/show.txt", "disk bytes"}},
                "// nothing\n",
                {}},
        PackRow{"SavedAsUpperCaseExtension",
                {{"show.QORV3", "disk"}},
                "// x\n",
                "show.QORV3",
                true,
                false,
                {{"show/show.qorv3", "<script>"}, {"show/show.QORV3", "disk"}},
                "// x\n",
                {}},
        PackRow{"NullScriptName",
                {},
                "// x\n",
                "",
                true,
                false,
                {{"Default/Default.qorv3", "<script>"}},
                "// x\n",
                {}},
        PackRow{"ModelBringsItsFolder",
                {{"search/chara/man/man.bm", "model"},
                 {"search/chara/man/man.png", "png"},
                 {"search/chara/man/.hidden", "h"},
                 {"search/chara/man/sub/x.png", "sub"},
                 {"search/chara/man/pipe", "<fifo>"}},
                "character:openmodel(model=m, filename=\"chara\\man\\man.bm\")\n",
                "show.qorv3",
                true,
                false,
                {{"show/show.qorv3", "<script>"},
                 {"show/chara/man/.hidden", "h"},
                 {"show/chara/man/man.bm", "model"},
                 {"show/chara/man/man.png", "png"}},
                "character:openmodel(model=m, filename=\"chara\\man\\man.bm\")\n",
                {}},
        PackRow{"AbsoluteReferenceRewrittenEverywhere",
                {{"data/a.wav", "A"}},
                "// {T}/data/a.wav\n" + kWav + "\"{T}/data/a.wav\")\n",
                "show.qorv3",
                false,
                false,
                {{"show/show.qorv3", "<script>"}, {"show/a.wav", "A"}},
                "// a.wav\n" + kWav + "\"a.wav\")\n",
                {}},
        PackRow{"ThreeAbsoluteReferencesOneName",
                {{"x/a.wav", "X"}, {"y/a.wav", "Y"}, {"z/a.wav", "Z"}},
                kWav + "\"{T}/x/a.wav\")\n" + kWav + "\"{T}/y/a.wav\")\n" + kWav +
                    "\"{T}/z/a.wav\")\n// {T}/y/a.wav\n",
                "show.qorv3",
                false,
                false,
                {{"show/show.qorv3", "<script>"},
                 {"show/a.wav", "X"},
                 {"show/a(1).wav", "Y"},
                 {"show/a(2).wav", "Z"}},
                kWav + "\"a.wav\")\n" + kWav + "\"a(1).wav\")\n" + kWav +
                    "\"a(2).wav\")\n// a(1).wav\n",
                {}},
        PackRow{"ModelAndTalkFileInOneFolder",
                {{"search/m/man.bm", "M"}, {"search/m/hello.wav", "H"}},
                "character:openmodel(model=m, filename=m/man.bm)\n"
                "character:talkfile(name=m, filename=m/hello.wav)\n",
                "show.qorv3",
                true,
                false,
                {{"show/show.qorv3", "<script>"},
                 {"show/m/hello.wav", "H"},
                 {"show/m/man.bm", "M"},
                 {"show/m/hello.wav", "H"}},
                "character:openmodel(model=m, filename=m/man.bm)\n"
                "character:talkfile(name=m, filename=m/hello.wav)\n",
                {}},
        PackRow{"TitleBackgrounds",
                {{"search/back.png", "P"}, {"search/set.zip", "Z"}, {"search/white", "W"}},
                "title:on(bg=back.png)\ntitle:on(bg=white)\ntitle:on(text=t)\n"
                "title:on(bg=set.zip)\n",
                "show.qorv3",
                true,
                false,
                {{"show/show.qorv3", "<script>"}, {"show/back.png", "P"}, {"show/set.zip", "Z"}},
                "title:on(bg=back.png)\ntitle:on(bg=white)\ntitle:on(text=t)\n"
                "title:on(bg=set.zip)\n",
                {}},
        PackRow{"WaitPlayfileNeverCounts",
                {{"search/a.wav", "A"}},
                "sound:wait_playfile(filename=a.wav)\n",
                "show.qorv3",
                true,
                false,
                {{"show/show.qorv3", "<script>"}},
                "sound:wait_playfile(filename=a.wav)\n",
                {}},
        PackRow{"DefaultDollarFoundNowhere",
                {},
                "sound:open(name=s)\n",
                "show.qorv3",
                true,
                false,
                {{"show/show.qorv3", "<script>"}},
                "sound:open(name=s)\n",
                {"\"$\" is left out of the archive (found nowhere): $"}},
        PackRow{"DefaultDataFolderLeftOut",
                {{"default/d.wav", "D"}},
                kWav + "d.wav)\n",
                "show.qorv3",
                true,
                false,
                {{"show/show.qorv3", "<script>"}},
                kWav + "d.wav)\n",
                {}},
        PackRow{"DefaultDataFolderWithAll",
                {{"default/d.wav", "D"}},
                kWav + "d.wav)\n",
                "show.qorv3",
                true,
                true,
                {{"show/show.qorv3", "<script>"}, {"show/d.wav", "D"}},
                kWav + "d.wav)\n",
                {}},
        PackRow{"EncodedFolderName",
                {{"search/\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xA9/a.wav", "K"}},
                kWav + "\"\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xA9\\a.wav\")\n",
                "show.qorv3",
                true,
                false,
                {{"show/show.qorv3", "<script>"}, {"show/%30AD%30E3%30E9/a.wav", "K"}},
                kWav + "\"%30AD%30E3%30E9/a.wav\")\n",
                {}},
        PackRow{"UnencodedFolderName",
                {{"search/\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xA9/a.wav", "K"}},
                kWav + "\"\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xA9\\a.wav\")\n",
                "show.qorv3",
                false,
                false,
                {{"show/show.qorv3", "<script>"},
                 {"show/\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xA9/a.wav", "K"}},
                kWav + "\"\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xA9\\a.wav\")\n",
                {}},
        // Escapes are UTF-16 units: a character outside the BMP gives its two surrogates.
        PackRow{"EncodedCharacterOutsideTheBmp",
                {{"search/\xF0\x9D\x84\x9E/b.wav", "G"}},
                kWav + "\"\xF0\x9D\x84\x9E/b.wav\")\n",
                "show.qorv3",
                true,
                false,
                {{"show/show.qorv3", "<script>"}, {"show/%D834%DD1E/b.wav", "G"}},
                kWav + "\"%D834%DD1E/b.wav\")\n",
                {}},
        PackRow{"EncodedScriptNameWithOtherExtension",
                {{"\xE3\x82\xB7\xE3\x83\xA7\xE3\x83\xBC.txt", "disk"}},
                "// x\n",
                "\xE3\x82\xB7\xE3\x83\xA7\xE3\x83\xBC.txt",
                true,
                false,
                {{"%30B7%30E7%30FC/%30B7%30E7%30FC.qorv3", "<script>"},
                 {"%30B7%30E7%30FC/%30B7%30E7%30FC.txt", "disk"}},
                "// x\n",
                {}},
        PackRow{"EmptyDataFile",
                {{"search/e.wav", ""}},
                kWav + "e.wav)\n",
                "show.qorv3",
                true,
                false,
                {{"show/show.qorv3", "<script>"}},
                kWav + "e.wav)\n",
                {"\"e.wav\" is left out of the archive (empty): {T}/search/e.wav"}},
        // The search takes readable regular files only; reached by its path, the FIFO is
        // left out before anything opens it.
        PackRow{"FifoInSearchFolder",
                {{"search/pipe.wav", "<fifo>"}},
                kWav + "pipe.wav)\n",
                "show.qorv3",
                true,
                false,
                {{"show/show.qorv3", "<script>"}},
                kWav + "pipe.wav)\n",
                {"\"pipe.wav\" is left out of the archive (found nowhere): pipe.wav"}},
        PackRow{"FifoByAbsolutePath",
                {{"search/pipe.wav", "<fifo>"}},
                kWav + "{T}/search/pipe.wav)\n",
                "show.qorv3",
                true,
                false,
                {{"show/show.qorv3", "<script>"}},
                kWav + "pipe.wav)\n",
                {"\"{T}/search/pipe.wav\" is left out of the archive (not a regular file): "
                 "{T}/search/pipe.wav"}},
        PackRow{"ModelFolderNotListable",
                {},
                "set:openmodel(name=s, filename=nowhere/room.bm)\n",
                "show.qorv3",
                true,
                false,
                {{"show/show.qorv3", "<script>"}},
                "set:openmodel(name=s, filename=nowhere/room.bm)\n",
                {"\"nowhere/room.bm\" is left out of the archive (model folder not listable): "
                 "nowhere/"}},
        PackRow{"ModelFoundNowhereWithoutFolder",
                {},
                "set:openmodel(name=s, filename=ghost.bm)\n",
                "show.qorv3",
                true,
                false,
                {{"show/show.qorv3", "<script>"}},
                "set:openmodel(name=s, filename=ghost.bm)\n",
                {"\"ghost.bm\" is left out of the archive (found nowhere): ghost.bm"}},
        PackRow{"HeaderReplacedNoBom",
                {},
                "//! QORV Version 3.0, encoding = \"shift-jis\"\n// \xE3\x81\x82\n",
                "show.qorv3",
                true,
                false,
                {{"show/show.qorv3", "<script>"}},
                "// \xE3\x81\x82\n",
                {}},
        PackRow{"NullScriptText",
                {},
                "<null>",
                "n.qorv3",
                true,
                false,
                {{"n/n.qorv3", "<script>"}},
                "",
                {}},
        PackRow{"EmptyArchiveNameInCurrentFolder",
                {},
                "// x\n",
                "",
                true,
                false,
                {{"Default/Default.qorv3", "<script>"}},
                "// x\n",
                {},
                true,
                ""},
        PackRow{"DefaultDataFolderCaseDiffers",
                {{"default/d.wav", "D"}},
                kWav + "d.wav)\n",
                "show.qorv3",
                true,
                false,
                {{"show/show.qorv3", "<script>"}, {"show/d.wav", "D"}},
                kWav + "d.wav)\n",
                {},
                true,
                "{T}/out/show.bom",
                "{T}/DEFAULT/"},
        // A drive form is absolute but names no file on this system.
        PackRow{"DriveLetterReference",
                {},
                kWav + "\"C:\\data\\a.wav\")\n// C:\\data\\a.wav\n",
                "show.qorv3",
                true,
                false,
                {{"show/show.qorv3", "<script>"}},
                kWav + "\"a.wav\")\n// a.wav\n",
                {"\"C:\\data\\a.wav\" is left out of the archive (missing): C:\\data\\a.wav"}},
        PackRow{"WriteFailsOnAFullDisk",
                {{"search/a.wav", "A"}},
                kWav + "a.wav)\n",
                "show.qorv3",
                true,
                false,
                {},
                "",
                {},
                false,
                "/dev/full"},
        PackRow{"ArchiveFolderMissing",
                {},
                "// x\n",
                "show.qorv3",
                true,
                false,
                {},
                "",
                {},
                false,
                "{T}/missing/show.bom"}),
    [](const ::testing::TestParamInfo<PackRow> &info) { return std::string(info.param.label); });

// ---- private steps ----

class Steps : public ::testing::Test {
protected:
    // Declared before the collector, so it is created first and destroyed last, and the collector
    // has its configuration for as long as it lives.
    qorvtest::StoreWithConfig store;
    std::unique_ptr<qorv::CollectContents> collector{new qorv::CollectContents()};
};

// Covers how the file name is cut from a path: behind the last "\" if there is one, otherwise
// behind the last "/", and the whole text if it has neither.
TEST_F(Steps, FileNameInFullPath) {
    struct Row {
        const wchar_t *path;
        bool ok;
        const wchar_t *name;
    };
    // An empty path is refused and leaves the output alone. A path that ends in a separator is
    // accepted and gives an empty name, so a true result does not promise a name.
    const Row rows[] = {
        {L"", false, L"keep"},
        {L"a.wav", true, L"a.wav"},
        {L"x/y/a.wav", true, L"a.wav"},
        {L"x\\y\\a.wav", true, L"a.wav"},
        {L"x\\y/a.wav", true, L"y/a.wav"}, // a "\" wins over a later "/"
        {L"x/", true, L""},
    };
    for (const Row &row : rows) {
        // Set anew for each row, so that an output left untouched can be told from one that was
        // emptied.
        std::wstring name = L"keep";
        EXPECT_EQ(qorv::CollectContentsTestAccess::FileNameInFullPath(*collector, row.path, name),
                  row.ok);
        EXPECT_EQ(name, row.name);
    }
    std::wstring name;
    // Null is refused in the same way as an empty path.
    EXPECT_FALSE(qorv::CollectContentsTestAccess::FileNameInFullPath(*collector, nullptr, name));
}

// Covers when an entry counts as a clash and how its new name is formed: the base of the
// reference's file name, a counter in brackets and the reference's extension.
TEST_F(Steps, RenameTakesBaseAndExtensionFromTheReference) {
    // The list holds what has been collected so far; the entry passed beside it is the one about
    // to be added.
    std::vector<qorv::FileEntryW> list(1);
    list[0].filePath = L"/a/man.png";
    list[0].internalFileName = L"man.png";
    list[0].foundByAbsolutePath = true;
    // A companion of another model folder clashes: it takes the model reference's names.
    qorv::FileEntryW companion;
    // Another file on disk under the same internal name: this difference in path makes it a clash.
    companion.filePath = L"/b/man.png";
    companion.internalFileName = L"man.png";
    companion.referencePath = L"/b/woman.bm";
    companion.foundByAbsolutePath = true;
    EXPECT_TRUE(qorv::CollectContentsTestAccess::Rename(*collector, list, companion));
    // The base "woman" and the extension ".bm" come from referencePath, although the file itself
    // is man.png. The counter starts at 1.
    EXPECT_EQ(companion.internalFileName, L"woman(1).bm");
    // The same file under the same name is no clash.
    qorv::FileEntryW same = list[0];
    // Set so that a renaming would have a reference to work from; the unchanged name below
    // therefore shows that no clash was seen.
    same.referencePath = L"/a/man.png";
    EXPECT_FALSE(qorv::CollectContentsTestAccess::Rename(*collector, list, same));
    EXPECT_EQ(same.internalFileName, L"man.png");
    // Entries not found by an absolute path are never renamed.
    qorv::FileEntryW relative = companion;
    // The copy carries the name woman(1).bm from the renaming above, so it is set back to man.png
    // to collide with the first entry again.
    relative.internalFileName = L"man.png";
    // This flag alone keeps the entry from being renamed: its path and name are the same as in the
    // case that clashed.
    relative.foundByAbsolutePath = false;
    EXPECT_FALSE(qorv::CollectContentsTestAccess::Rename(*collector, list, relative));
    // The counter goes on while names keep clashing; no extension gives none.
    list.push_back(companion);
    // Its name man.png collides with the first entry, and its reference has no extension, so the
    // candidates are woman(1), woman(2) and so on.
    qorv::FileEntryW third;
    third.filePath = L"/c/woman";
    third.internalFileName = L"man.png";
    third.referencePath = L"/c/woman";
    third.foundByAbsolutePath = true;
    // Takes the first candidate away. With woman(1) in use by another file, the search has to go
    // on to woman(2).
    list.back().internalFileName = L"woman(1)";
    EXPECT_TRUE(qorv::CollectContentsTestAccess::Rename(*collector, list, third));
    EXPECT_EQ(third.internalFileName, L"woman(2)");
}

// Covers which entries of a folder are listed as a model's companions, in what order, and what
// happens without a folder part.
TEST_F(Steps, FolderListingSortedRegularFilesOnly) {
    qorvtest::TempDir dir;
    dir.write("m/b.txt", "b");
    // Differs from b.txt just in case, so the test needs a file system that keeps the two apart.
    dir.write("m/B.txt", "B");
    dir.write("m/.hidden", "h");
    dir.write("m/sub/inner.txt", "i");
    dir.write("target.txt", "t");
    // A link to a regular file is listed, under the link's own name and not that of its target.
    ASSERT_EQ(symlink(dir.file("target.txt").c_str(), dir.file("m/link.txt").c_str()), 0);
    // A link to a folder is treated like a folder and left out.
    ASSERT_EQ(symlink(dir.file("m/sub").c_str(), dir.file("m/folderlink").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.file("m/fifo").c_str(), 0600), 0);
    std::vector<std::wstring> list;
    const std::wstring folder = qorvtest::WideOf(dir.path() + "/m/");
    // The name of a file is passed, but just its folder part counts. The file itself is part of
    // the listing as well.
    ASSERT_TRUE(
        qorv::CollectContentsTestAccess::List(*collector, (folder + L"b.txt").c_str(), list));
    // Full paths, sorted by character code and not by alphabet: "." is 0x2E, "B" is 0x42, "b" is
    // 0x62 and "l" is 0x6C. A fixed order keeps the members of an archive the same from run to
    // run.
    const std::vector<std::wstring> expected = {folder + L".hidden", folder + L"B.txt",
                                                folder + L"b.txt", folder + L"link.txt"};
    EXPECT_EQ(list, expected);
    // No folder part: nothing is listed, least of all the current folder.
    EXPECT_FALSE(qorv::CollectContentsTestAccess::List(*collector, L"man.bm", list));
    // The list still held four paths from the call before, so this shows that a refused call
    // empties it.
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(qorv::CollectContentsTestAccess::List(*collector, nullptr, list));
}

// The comparison is true if the first text equals one of the candidates.
TEST_F(Steps, CompareNeedsAAndSkipsNullCandidates) {
    // Without a text to look for the result is false, whatever the candidates are.
    EXPECT_FALSE(qorv::CollectContentsTestAccess::Compare(*collector, nullptr, L"a", L"b"));
    // The first candidate differs and the next is null, so the match with the last shows that
    // neither ends the search.
    EXPECT_TRUE(qorv::CollectContentsTestAccess::Compare(*collector, L"b", L"a", L"b"));
    // Upper and lower case count as different: "B" does not match "b".
    EXPECT_FALSE(qorv::CollectContentsTestAccess::Compare(*collector, L"B", L"a", L"b"));
}

} // namespace
