// The content collector end to end: a fixture tree with Japanese names, a model folder with
// companions, a sub-folder and a FIFO, two search folders, the default data folder, three
// absolute references with one file name and a URL served on 127.0.0.1, packed with `encode`
// and `all` on and off. The archives are read by Python's zipfile, tested by unzip and
// unpacked by our own reader; two runs give the same members.
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CollectContentsTestSupport.h"
#include "DownloadTestSupport.h"
#include "HttpTestServer.h"
#include "TempDir.h"
#include "UnZipTestAccess.h"

namespace {

using qorvtest::PackedMember;

// Goes on behind the inserted text, so a replacement that contains `from` is not replaced a second
// time.
std::string Replace(std::string text, const std::string &from, const std::string &to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// One fixture tree, one script and one HTTP server serve the tests of this suite. PackOnce()
// produces an archive, Expected() states by hand what has to be in it, and ExpectSameMembers()
// compares the two in order.
class PackEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string T = dir.path();
        // Search folder 1: a model folder with companions, a sub-folder and a FIFO.
        dir.write("s1/キャラ/太郎/太郎.bm", "model 太郎\n");
        dir.write("s1/キャラ/太郎/太郎.png", "PNG of taro");
        dir.write("s1/キャラ/太郎/髪.tga", "TGA hair");
        // Expected() has no member for this file: a model brings the files beside it, but not
        // those in sub-folders.
        dir.write("s1/キャラ/太郎/textures/skin.png", "never packed");
        // Opening a FIFO for reading can block until a writer comes, so a collector that tried to
        // pack this one could hang the test.
        ASSERT_EQ(mkfifo(dir.file("s1/キャラ/太郎/pipe").c_str(), 0600), 0);
        // Search folder 2: a talk file.
        dir.write("s2/声/挨拶.wav", "RIFF greeting");
        // Three files with one name, reached by absolute paths.
        dir.write("x/a.wav", "RIFF x");
        // The same name with different bytes, so a mix-up of the three files shows in the data and
        // not just in the names.
        dir.write("y/a.wav", "RIFF y");
        dir.write("z/a.wav", "RIFF z");
        // The default data folder.
        dir.write("default/背景.png", "PNG background");
        // Served over HTTP.
        dir.write("www/clip.mpg", "MPEG clip bytes");
        dir.write("www/robot.x", "xof 0303txt 0032\n");

        // The default data folder is passed in as configuration, so the store has to exist before
        // a collector packs.
        store.reset(new qorvtest::StoreWithConfig("<Item name=\"DefaultDataPath\" type=\"path\">" +
                                                  T + "/default/</Item>"));
        // The server answers files/clip.mpg with www/clip.mpg, as the expected bytes show. It is
        // started before the script is built because the script contains its URLs.
        server.reset(new qorvtest::HttpTestServer(qorvtest::HttpTestServer::Serving(T + "/www")));
        url = server->url("files/clip.mpg");
        // The fixture writes no missing.mpg, so this download has to fail.
        missingUrl = server->url("files/missing.mpg");
        modelUrl = server->url("files/robot.x");
        // The comment line repeats the path of x/a.wav to show that rewriting works on the text as
        // a whole, not just on command arguments. The model is named with "\" and the talk file
        // with "/", so both separators are covered. The last reference, ない.wav, exists in none of
        // the folders.
        script = "//! QORV Version 3.0, encoding = \"UTF-8\"\n"
                 "// 三つの a.wav: " +
                 T + "/x/a.wav\n" +
                 "character:openmodel(model=taro, filename=\"キャラ\\太郎\\太郎.bm\")\n"
                 "character:talkfile(name=taro, filename=\"声/挨拶.wav\")\n"
                 "sound:playfile(filename=\"" +
                 T + "/x/a.wav\")\n" + "sound:playfile(filename=\"" + T + "/y/a.wav\")\n" +
                 "sound:playfile(filename=\"" + T + "/z/a.wav\")\n" +
                 "title:on(bg=背景.png, text=\"開幕\")\n" + "movie:open(name=m, filename=\"" + url +
                 "\")\n" + "prop:openmodel(name=robot, filename=\"" + modelUrl + "\")\n" +
                 "sound:open(name=lost, filename=\"" + missingUrl + "\")\n" +
                 "sound:open(name=gone, filename=ない.wav)\n";
    }

    // Members as written by hand for the flags.
    std::vector<PackedMember> Expected(bool encode, bool all) const {
        const std::string T = dir.path();
        // Picks the spelling for the flag. An escape is "%" and four hex digits for one UTF-16
        // unit: シ is U+30B7 and becomes %30B7, so ショー becomes %30B7%30E7%30FC. ASCII characters
        // and the "/" between folders stay as they are.
        const auto name = [encode](const std::string &plain, const std::string &escaped) {
            return encode ? escaped : plain;
        };
        const std::string base = name("ショー", "%30B7%30E7%30FC");
        const std::string model = name("キャラ/太郎/", "%30AD%30E3%30E9/%592A%90CE/");
        const std::string modelFile = model + name("太郎.bm", "%592A%90CE.bm");
        const std::string talk = name("声/挨拶.wav", "%58F0/%6328%62F6.wav");
        const std::string background = name("背景.png", "%80CC%666F.png");

        // References rewritten: absolute ones always, escaped ones with `encode`.
        std::string text = script;
        // The counter follows the order in which the script refers to the files: x comes first and
        // keeps a.wav, y gets a(1).wav and z gets a(2).wav.
        text = Replace(text, T + "/x/a.wav", "a.wav");
        text = Replace(text, T + "/y/a.wav", "a(1).wav");
        text = Replace(text, T + "/z/a.wav", "a(2).wav");
        text = Replace(text, url, "clip.mpg");
        // The reference is cut down to its file name although the download fails and no such
        // member exists.
        text = Replace(text, missingUrl, "missing.mpg");
        text = Replace(text, modelUrl, "robot.x");
        if (encode) {
            // The escaped form is joined with "/", so the backslashes of this reference go too.
            // With `encode` off it stays as typed, backslashes included.
            text = Replace(text, "キャラ\\太郎\\太郎.bm", modelFile);
            text = Replace(text, "声/挨拶.wav", talk);
            // Without `all` the background is not packed, and its reference then keeps the plain
            // name.
            if (all)
                text = Replace(text, "背景.png", background);
            // A reference found nowhere is escaped all the same.
            text = Replace(text, "ない.wav", "%306A%3044.wav");
        }

        // The script comes first, then the files in the order of their references. The model's
        // folder is listed in sorted order, which puts 太郎.bm before 太郎.png and 髪.tga. The UTF-8
        // flag of each member equals `encode`, so plain Japanese names are stored without it.
        std::vector<PackedMember> members = {
            {encode, base + "/" + base + ".qorv3", text},
            {encode, base + "/" + modelFile, "model 太郎\n"},
            {encode, base + "/" + model + name("太郎.png", "%592A%90CE.png"), "PNG of taro"},
            {encode, base + "/" + model + name("髪.tga", "%9AEA.tga"), "TGA hair"},
            {encode, base + "/" + talk, "RIFF greeting"},
            {encode, base + "/a.wav", "RIFF x"},
            {encode, base + "/a(1).wav", "RIFF y"},
            {encode, base + "/a(2).wav", "RIFF z"},
        };
        // Added here and not at the end because title:on stands between the sounds and the movie
        // in the script.
        if (all)
            members.push_back({encode, base + "/" + background, "PNG background"});
        members.push_back({encode, base + "/clip.mpg", "MPEG clip bytes"});
        // A downloaded model comes without companions, so clip.mpg, downloaded in the same run,
        // must not appear a second time.
        members.push_back({encode, base + "/robot.x", "xof 0303txt 0032\n"});
        return members;
    }

    // Uses a new collector for each call, so no downloads are carried from one archive to the
    // next. The check is an EXPECT because an ASSERT can't be used in a function that returns a
    // value.
    std::string PackOnce(bool encode, bool all, const std::string &archiveName) {
        std::unique_ptr<qorv::CollectContents> collector(new qorv::CollectContents());
        const std::string archive = dir.file(archiveName);
        EXPECT_TRUE(qorvtest::Pack(*collector, dir.file("ショー.qorv3"), script,
                                   {dir.file("s1"), dir.file("s2")}, archive, all, encode));
        return archive;
    }

    // Members are destroyed in reverse order, so the folder outlives the server that reads from it
    // and the store whose settings point into it.
    qorvtest::TempDir dir;
    qorvtest::LogCapture log;
    std::unique_ptr<qorvtest::StoreWithConfig> store;
    std::unique_ptr<qorvtest::HttpTestServer> server;
    std::string url;
    std::string missingUrl; //!< answered with 404
    std::string modelUrl;   //!< a model: packed alone, not with the temporary folder
    std::string script;
};

// Compares by position, so the order of the members counts as well. The sizes are asserted first
// because the loop indexes both lists. A failed ASSERT leaves just this helper, and the calling
// test goes on.
void ExpectSameMembers(const std::vector<PackedMember> &actual,
                       const std::vector<PackedMember> &expected, const std::string &label) {
    ASSERT_EQ(actual.size(), expected.size()) << label;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].name, expected[i].name) << label << " #" << i;
        EXPECT_EQ(actual[i].utf8, expected[i].utf8) << label << " " << actual[i].name;
        EXPECT_EQ(actual[i].data, expected[i].data) << label << " " << actual[i].name;
    }
}

TEST_F(PackEndToEnd, EncodeAndAllOnAndOff) {
    for (const bool encode : {true, false}) {
        for (const bool all : {false, true}) {
            const std::string label =
                std::string(encode ? "encode" : "plain") + (all ? "+all" : "") + ".bom";
            // Drops the lines of the previous round, so the warnings counted below belong to this
            // archive.
            log.Clear();
            const std::string archive = PackOnce(encode, all, label);
            const std::vector<PackedMember> members = qorvtest::ReadWithPython(archive);
            const std::vector<PackedMember> expected = Expected(encode, all);
            ExpectSameMembers(members, expected, label);
            // Needed before members[0], since a failed size check in the helper does not stop this
            // test.
            ASSERT_FALSE(members.empty());
            // The script member: UTF-8 header, no byte-order mark.
            EXPECT_EQ(members[0].data.rfind(qorvtest::Utf8Header(), 0), 0u) << label;

            // WARNING lines for the URL that did not download and the reference found
            // nowhere; the default-data file left out by design and the FIFO, which no
            // reference names, get none.
            std::vector<std::string> warnings;
            // Lines that do not start with the collector's prefix are ignored, so other parts of
            // the engine may log during packing.
            for (const qorvtest::LogLine &line : log.Lines()) {
                if (line.message.rfind("CollectContents:", 0) == 0) {
                    EXPECT_EQ(line.level, "WARNING") << line;
                    warnings.push_back(line.message);
                }
            }
            // Both lists are indexed below, and the warnings come in the order of the references:
            // the URL first, then ない.wav.
            ASSERT_EQ(warnings.size(), 2u) << label;
            EXPECT_EQ(warnings[0],
                      "CollectContents: \"" + missingUrl +
                          "\" is left out of the archive (not downloaded): " + missingUrl)
                << label;
            // Log lines are Shift-JIS: ない is 82 C8 82 A2.
            EXPECT_EQ(warnings[1], "CollectContents: \"\x82\xC8\x82\xA2.wav\" is left out of the "
                                   "archive (found nowhere): \x82\xC8\x82\xA2.wav")
                << label;

            // unzip's own test of every member.
            if (qorvtest::HaveProgram("unzip")) {
                // With -t unzip unpacks each member in memory and checks its CRC; exit code 0
                // means no error was found.
                const auto tested = qorvtest::RunProcess("unzip", {"-t", archive});
                EXPECT_EQ(tested.exitCode, 0) << label << "\n" << tested.out << tested.err;
            }

            // Our reader unpacks the same names and bytes.
            qorv::UnZip reader;
            ASSERT_TRUE(reader.ExtractZipFile(qorvtest::WideOf(archive).c_str(), true, 0)) << label;
            // Names and bytes are taken from the reader's own entries, so this part does not look
            // at files on disk.
            const auto &entries = qorv::UnZipTestAccess::Entries(reader);
            ASSERT_EQ(entries.size(), expected.size()) << label;
            for (std::size_t i = 0; i < entries.size(); ++i) {
                qorv::CSTRING name;
                // In the plain rounds the names carry no UTF-8 flag, yet the reader must still
                // give back the same Japanese text.
                qorv::ConvertWideToMultiByte(entries[i].storedNameW, name, qorv::CODE_KIND_UTF8);
                EXPECT_EQ(name, expected[i].name) << label;
                EXPECT_EQ(entries[i].utf8Name, encode) << label;
                EXPECT_EQ(std::string(entries[i].memoryData.begin(), entries[i].memoryData.end()),
                          expected[i].data)
                    << label << " " << name;
            }
        }
    }
}

// Each run has its own collector and downloads anew, and neither may leave a trace in names or
// data. Members are compared, not the raw archive bytes.
TEST_F(PackEndToEnd, TwoRunsGiveTheSameArchive) {
    const auto first = qorvtest::ReadWithPython(PackOnce(true, true, "first.bom"));
    const auto second = qorvtest::ReadWithPython(PackOnce(true, true, "second.bom"));
    ExpectSameMembers(second, first, "second run");
    // Two archives lacking the same members would still be equal, so the count is checked against
    // the hand-written list too.
    EXPECT_EQ(first.size(), Expected(true, true).size());
}

// Downloads of one call live until the next call that resolves references, or until the
// collector goes; a call without references leaves them.
TEST_F(PackEndToEnd, DownloadsLiveUntilTheNextResolvingCall) {
    // Each download has a sub-folder of its own in the temporary folder.
    const std::string temp = store->TemporaryFolder();
    // Reads the folder afresh at each call and wants exactly one file, so a leftover copy from an
    // earlier call fails as well.
    const auto downloaded = [&temp] {
        return qorvtest::DownloadTree(temp) == std::vector<std::string>{"download-N/clip.mpg"};
    };
    std::unique_ptr<qorv::CollectContents> collector(new qorv::CollectContents());
    const std::string archive = dir.file("life.bom");
    ASSERT_TRUE(qorvtest::Pack(*collector, "", "movie:open(name=m, filename=\"" + url + "\")\n", {},
                               archive, false, true));
    EXPECT_TRUE(downloaded());
    // There is nothing to resolve in this script, so the clip from the first call has to survive.
    ASSERT_TRUE(qorvtest::Pack(*collector, "", "// no reference\n", {}, archive, false, true));
    EXPECT_TRUE(downloaded());
    // This call resolves a reference but downloads nothing. The old clip goes and no new one takes
    // its place, which leaves the folder empty.
    ASSERT_TRUE(qorvtest::Pack(*collector, "",
                               "sound:playfile(filename=\"" + dir.file("x/a.wav") + "\")\n", {},
                               archive, false, true));
    EXPECT_EQ(std::vector<std::string>(), qorvtest::DownloadTree(temp));
    // Downloads once more, so that destroying the collector has something to remove.
    ASSERT_TRUE(qorvtest::Pack(*collector, "", "movie:open(name=m, filename=\"" + url + "\")\n", {},
                               archive, false, true));
    EXPECT_TRUE(downloaded());
    collector.reset();
    EXPECT_EQ(std::vector<std::string>(), qorvtest::DownloadTree(temp));
}

// Runs the built command-line program on the test data, checking member names, one member's bytes
// and the exit codes.
TEST(PackTool, ListsTheFixtureMembers) {
    qorvtest::TempDir dir;
    // The logs get a folder of their own, apart from the one that receives the archive.
    qorvtest::TempDir logs;
    const std::string archive = dir.file("out.bom");
    const auto packed =
        qorvtest::RunProcess(qorvtest::BinDir() + "/qorv_pack",
                             {"--search", qorvtest::TestsDir() + "/data/pack/search", "--log",
                              logs.path(), qorvtest::TestsDir() + "/data/pack/show.qorv3", archive},
                             [&] {
                                 qorvtest::ProcessOptions options;
                                 options.folder = dir.path();
                                 return options;
                             }());
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    if (qorvtest::HaveProgram("unzip")) {
        // Prints one name per line in archive order, so the comparison covers the order too.
        const auto listed = qorvtest::RunProcess("unzip", {"-Z1", archive});
        ASSERT_EQ(listed.exitCode, 0) << listed.err;
        EXPECT_EQ(listed.out, "show/show.qorv3\n"
                              "show/chara/man/man.bm\n"
                              "show/chara/man/man.obj\n"
                              "show/chara/man/man.png\n"
                              "show/sound/a.wav\n"
                              "show/back.png\n");
    }
    const auto members = qorvtest::ReadWithPython(archive);
    // Checked whether or not unzip is installed, and needed before members[4] is read.
    ASSERT_EQ(members.size(), 6u);
    // Index 4 is show/sound/a.wav: the script and the three files of the model folder come before
    // it.
    EXPECT_EQ(members[4].data,
              qorvtest::TempDir::read(qorvtest::TestsDir() + "/data/pack/search/sound/a.wav"));
    // Usage errors and an archive that cannot be made.
    const std::string tool = qorvtest::BinDir() + "/qorv_pack";
    // Exit code 2 stands for wrong arguments, here a script without an archive name.
    EXPECT_EQ(qorvtest::RunProcess(tool, {"only-one"}).exitCode, 2);
    // The arguments are complete this time, but the folder "missing" does not exist, so the
    // archive can't be created and the code is 1.
    EXPECT_EQ(qorvtest::RunProcess(tool, {qorvtest::TestsDir() + "/data/pack/show.qorv3",
                                          dir.file("missing/out.bom")})
                  .exitCode,
              1);
}

} // namespace
