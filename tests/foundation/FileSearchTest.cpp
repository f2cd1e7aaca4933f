// The data-file search: where a name resolves (absolute forms, URLs, search folders in order,
// the default data folder, nowhere), in Shift-JIS, UTF-8 and wide names, read-only mode, the
// GIF step, logging, and what Clear removes. The current folder never changes meanwhile.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "BinDir.h"
#include "DownloadTestSupport.h"
#include "FileSizeBound.h"
#include "HttpTestServer.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "foundation/FileSearch.h"

namespace {

using qorv::E_FILE_SEARCH_CONDITION;
using qorv::FileSearch;
using qorvtest::DownloadTree;
using qorvtest::Entries;
using qorvtest::IsDownloadPath;
using qorvtest::LogLine;
using qorvtest::Wide;

// A 1 x 1 GIF whose one pixel is red (global map: red, black).
const std::string RedPixelGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
                              "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                              35);

std::string Data(const std::string &sub) {
    return qorvtest::TestsDir() + "/data/search/" + sub;
}

std::string CurrentFolder() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) != nullptr ? buffer : "";
}

struct Resolution {
    int condition;
    std::string path;
    bool operator==(const Resolution &o) const {
        return condition == o.condition && path == o.path;
    }
};

std::ostream &operator<<(std::ostream &out, const Resolution &r) {
    return out << "(" << r.condition << ", " << r.path << ")";
}

// The collector's narrow entry: the path in the resolver's encoding.
Resolution Content(FileSearch &search, const std::string &name) {
    E_FILE_SEARCH_CONDITION condition = qorv::E_FILE_SEARCH_NOT_FOUND;
    const char *path = search.GetContentPath(name.c_str(), condition);
    return Resolution{condition, path != nullptr ? path : "<null>"};
}

class FileSearchTest : public ::testing::Test {
protected:
    FileSearchTest()
        : store("<Item name=\"DefaultDataPath\" type=\"path\">" + Data("default") + "</Item>"),
          temp(store.TemporaryFolder()), startFolder(CurrentFolder()) {}

    void TearDown() override { EXPECT_EQ(startFolder, CurrentFolder()); }

    //! A resolver with the search folders a and b, names in UTF-8.
    void AddFolders(FileSearch &search) {
        search.SetTypeEncode(qorv::E_TYPE_ENCODE_UTF8);
        ASSERT_TRUE(search.AddPathForSearch(Wide(Data("a")).c_str(), false));
        ASSERT_TRUE(search.AddPathForSearch(Wide(Data("b")).c_str(), false));
    }

    qorvtest::StoreWithConfig store;
    qorvtest::HttpTestServer server;
    qorvtest::LogCapture log;
    std::string temp;
    std::string startFolder;
};

TEST_F(FileSearchTest, ResolutionTable) {
    FileSearch search;
    AddFolders(search);
    const std::string man = Data("a/chara/man/man.bm");
    const std::string capitals = "HTTP://127.0.0.1:" + std::to_string(server.port()) + "/ok/a.png";
    const std::string failing = server.url("status/404/b.png");
    struct Case {
        std::string name;
        Resolution expected;
    };
    const Case cases[] = {
        // absolute forms come back unchanged
        {"/abs/x.obj", {1, "/abs/x.obj"}},
        {"\\\\server\\share\\x.obj", {1, "\\\\server\\share\\x.obj"}},
        {"C:\\models\\x.obj", {1, "C:\\models\\x.obj"}},
        // a drive without backslash and a single leading backslash are relative
        {"C:x.obj", {4, "C:x.obj"}},
        {"\\x.obj", {4, "\\x.obj"}},
        // URLs: a failed download gives the URL (good ones below)
        {failing, {1, failing}},
        // search folders in the order added, then the default data folder, then nowhere
        {"shared.txt", {2, Data("a/shared.txt")}},
        {"only_b.txt", {2, Data("b/only_b.txt")}},
        {"default.txt", {3, Data("default/default.txt")}},
        {"missing.wav", {4, "missing.wav"}},
        {"chara", {4, "chara"}}, // a folder is no data file
        // separators, parent marks and case
        {"chara/man/man.bm", {2, man}},
        {"chara\\man\\man.bm", {2, man}},
        {"chara\xc2\xa5man\xc2\xa5man.bm", {2, man}},
        {"Chara/MAN/Man.BM", {2, man}},
        {"../b/only_b.txt", {2, Data("b/only_b.txt")}},
        {"chara/../shared.txt", {2, Data("a/shared.txt")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, Content(search, c.name));
    }
    // A downloaded URL gives the local copy in a download sub-folder of the temporary folder.
    const Resolution downloaded = Content(search, server.url("ok/a.png"));
    EXPECT_EQ(1, downloaded.condition);
    EXPECT_TRUE(IsDownloadPath(downloaded.path, temp, "a.png")) << downloaded.path;
    EXPECT_EQ("ok /ok/a.png\n", qorvtest::TempDir::read(downloaded.path));
    // The scheme in capitals is a URL as well, downloaded as the transfer reads it.
    const Resolution capital = Content(search, capitals);
    EXPECT_EQ(1, capital.condition);
    EXPECT_TRUE(IsDownloadPath(capital.path, temp, "a.png")) << capital.path;
    EXPECT_EQ("ok /ok/a.png\n", qorvtest::TempDir::read(capital.path));
}

TEST_F(FileSearchTest, WideNamesAndConditions) {
    FileSearch search;
    AddFolders(search);
    E_FILE_SEARCH_CONDITION condition = qorv::E_FILE_SEARCH_NOT_FOUND;
    const wchar_t *path = search.GetContentPath(L"chara\u00A5man\u00A5man.bm", condition);
    ASSERT_NE(nullptr, path);
    EXPECT_EQ(Wide(Data("a/chara/man/man.bm")), path);
    EXPECT_EQ(qorv::E_FILE_SEARCH_SEARCH_FOLDER, condition);
    path = search.GetContentPath(L"default.txt", condition);
    EXPECT_EQ(Wide(Data("default/default.txt")), path);
    EXPECT_EQ(qorv::E_FILE_SEARCH_DEFAULT_FOLDER, condition);
    EXPECT_EQ(nullptr, search.GetContentPath(static_cast<const wchar_t *>(nullptr), condition));
    EXPECT_EQ(qorv::E_FILE_SEARCH_NONE, condition);
    EXPECT_EQ(nullptr, search.GetDataFilePathWithZipFile(nullptr));
    EXPECT_EQ(std::wstring(L"nowhere.x"), search.GetDataFilePathWithZipFile(L"nowhere.x"));
}

TEST_F(FileSearchTest, PredicatesTable) {
    struct Case {
        const wchar_t *path;
        bool url;
        bool absolute;
    };
    const Case cases[] = {
        {L"http://h/a.png", true, true},  {L"https://h/a.png", true, true},
        {L"ftp://h/a.png", true, true},   {L"HTTP://h/a.png", true, true},
        {L"Https://h/a.png", true, true}, {L"FTP://h/a.png", true, true},
        {L"file:///a.png", false, false}, {L"/a.png", false, true},
        {L"\\\\h\\a.png", false, true},   {L"C:\\a.png", false, true},
        {L"C:a.png", false, false},       {L"\\a.png", false, false},
        {L"a.png", false, false},         {L"", false, false},
        {nullptr, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path != nullptr ? std::string(c.path, c.path + wcslen(c.path)) : "null");
        EXPECT_EQ(c.url, FileSearch::IsURL(c.path));
        EXPECT_EQ(c.absolute, FileSearch::IsAbsolutePath(c.path));
    }
}

TEST_F(FileSearchTest, ShiftJisNamesWithBackslashTrailBytes) {
    qorvtest::TempDir folder;
    folder.write("表示/ソファ.obj", "sofa\n");      // UTF-8 names on disk
    folder.write("\uFF82\uFF65.txt", "katakana\n"); // ﾂ･: the bytes C2 A5 in Shift-JIS
    folder.write("a/b.txt", "b\n");
    const std::string sofa = folder.path() + "/表示/ソファ.obj";
    struct Case {
        qorv::E_TYPE_ENCODE encode;
        std::string name;
        std::string result; // the file's own UTF-8 name, whatever the script's encoding
    };
    const Case cases[] = {
        {qorv::E_TYPE_ENCODE_SJIS, "\x95\x5c\x8e\xa6\\\x83\x5c\x83\x74\x83\x40.obj", sofa},
        {qorv::E_TYPE_ENCODE_NONE, "\x95\x5c\x8e\xa6/\x83\x5c\x83\x74\x83\x40.OBJ", sofa},
        {qorv::E_TYPE_ENCODE_UTF8, "表示\xc2\xa5ソファ.obj", sofa},
        {qorv::E_TYPE_ENCODE_SJIS, "\xc2\xa5.txt", folder.path() + "/\uFF82\uFF65.txt"},
        {qorv::E_TYPE_ENCODE_UTF8,
         "a\xc2\xa5"
         "b.txt",
         folder.path() + "/a/b.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FileSearch search;
        search.SetTypeEncode(c.encode);
        ASSERT_TRUE(search.AddPathForSearch(Wide(folder.path()).c_str(), false));
        const char *path = search.GetDataFilePath(c.name.c_str());
        ASSERT_NE(nullptr, path);
        EXPECT_EQ(c.result, path);
    }
    // The collector's narrow entry answers in the resolver's encoding.
    FileSearch utf8;
    utf8.SetTypeEncode(qorv::E_TYPE_ENCODE_UTF8);
    ASSERT_TRUE(utf8.AddPathForSearch(Wide(folder.path()).c_str(), false));
    EXPECT_EQ((Resolution{2, folder.path() + "/表示/ソファ.obj"}),
              Content(utf8, "表示/ソファ.obj"));
}

TEST_F(FileSearchTest, GifPicturesBecomeBmpCopies) {
    qorvtest::TempDir folder;
    folder.write("pic.gif", RedPixelGif);
    folder.write("UPPER.GIF", RedPixelGif);
    FileSearch search;
    ASSERT_TRUE(search.AddPathForSearch(Wide(folder.path()).c_str(), false));
    const char *bmp = search.GetDataFilePath("pic.gif");
    ASSERT_NE(nullptr, bmp);
    EXPECT_TRUE(qorvtest::IsNumberedPath(bmp, temp, "gif-", "pic.bmp")) << bmp;
    const std::string bytes = qorvtest::TempDir::read(bmp);
    ASSERT_EQ(58u, bytes.size());                                    // headers and one padded row
    EXPECT_EQ(std::string("\x00\x00\xff\x00", 4), bytes.substr(54)); // red, as blue-green-red
    const std::string upper = search.GetDataFilePath("UPPER.GIF");
    EXPECT_TRUE(qorvtest::IsNumberedPath(upper, temp, "gif-", "UPPER.bmp")) << upper;
    // The collector's entry makes no copy.
    EXPECT_EQ((Resolution{2, folder.path() + "/pic.gif"}), Content(search, "pic.gif"));
    // A GIF that cannot be read comes back as itself.
    folder.write("broken.gif", "no picture");
    EXPECT_EQ(folder.path() + "/broken.gif", search.GetDataFilePath("broken.gif"));
}

// A copy that cannot be written (here the process may write no file of its size, as a full disk
// refuses it) is told by the GIF's own name and the cause in words, and the search hands on the
// GIF itself, which the picture readers decode as it is; no part of the copy stays.
TEST_F(FileSearchTest, AGifWhoseCopyCannotBeWrittenIsToldAndReadAsItIs) {
    qorvtest::TempDir folder;
    const qorvtest::ProcessResult made =
        qorvtest::RunProcess("convert", {"-size", "64x64", "xc:red", folder.file("big.gif")});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    FileSearch search;
    ASSERT_TRUE(search.AddPathForSearch(Wide(folder.path()).c_str(), false));
    qorvtest::LogCapture log;
    std::string path;
    {
        // The copy is 12,342 bytes (64 rows of 192); the log's few lines stay far below.
        const qorvtest::FileSizeBound bound(8 * 1024);
        ASSERT_TRUE(bound.Set());
        path = search.GetDataFilePath("big.gif");
    }
    EXPECT_EQ(folder.path() + "/big.gif", path);
    const LogLine told = {"WARNING",
                          "Picture: The GIF picture's copy cannot be written in the temporary "
                          "folder (the copy is larger than this process may write); the picture "
                          "is read as it is. [" +
                              folder.path() + "/big.gif]"};
    const std::vector<LogLine> lines = log.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), told), lines.end());
    for (const LogLine &line : lines) {
        EXPECT_EQ(line.message.find("CImage"), std::string::npos) << line.message;
        EXPECT_EQ(line.message.find("gif-"), std::string::npos) << line.message;
    }
    for (const auto &entry : std::filesystem::directory_iterator(temp))
        EXPECT_FALSE(std::filesystem::exists(entry.path() / "big.bmp")) << entry.path();
}

TEST_F(FileSearchTest, LogLines) {
    FileSearch search;
    search.AddPathForSearch(Wide(Data("a")).c_str(), true);
    search.AddPathForSearch(Wide(Data("b")).c_str(), false);
    E_FILE_SEARCH_CONDITION condition;
    search.GetContentPath("missing.wav", condition); // no result line
    log.Clear();
    search.AddPathForSearch(Wide(Data("b/script.qorv")).c_str(), true);
    search.GetDataFilePath("missing.wav");
    search.GetDataFilePath("shared.txt");
    search.GetDataFilePath(nullptr);
    EXPECT_EQ(nullptr, search.GetContentPath(static_cast<const char *>(nullptr), condition));
    const std::string conversion = "FileSearch: Result of data file path conversion: Input = ";
    const std::vector<LogLine> expected = {
        {"INFO", "FileSearch: Path = " + Data("b/")},
        {"DEBUG", conversion + "missing.wav, Output = missing.wav"},
        {"DEBUG", conversion + "shared.txt, Output = " + Data("a/shared.txt")},
        {"ERROR", "FileSearch: Data file path error. Input = NULL"},
        {"ERROR", "FileSearch: Data file path error. Input = NULL"},
    };
    EXPECT_EQ(expected, log.Lines());
}

TEST_F(FileSearchTest, SearchFoldersFromRelativePathsFilesAndUrls) {
    // A relative folder is made full against the current folder, without changing it.
    std::string relative;
    for (std::size_t at = 1; at < startFolder.size(); at = startFolder.find('/', at) + 1) {
        relative += "../";
        if (startFolder.find('/', at) == std::string::npos)
            break;
    }
    relative += Data("b").substr(1);
    FileSearch search;
    EXPECT_FALSE(search.AddPathForSearch(nullptr, true));
    EXPECT_TRUE(search.AddPathForSearch(Wide(server.url("files/")).c_str(), false));
    EXPECT_TRUE(search.AddPathForSearch(Wide(relative).c_str(), false));
    EXPECT_EQ((Resolution{2, Data("b/only_b.txt")}), Content(search, "only_b.txt"));
    // A script file's path gives its folder.
    search.ClearPathForSearch();
    EXPECT_TRUE(search.AddPathForSearch(Wide(Data("b/script.qorv")).c_str(), false));
    EXPECT_EQ((Resolution{2, Data("b/shared.txt")}), Content(search, "shared.txt"));
    // A URL folder is kept but never searched.
    search.ClearPathForSearch();
    EXPECT_TRUE(search.AddPathForSearch(Wide(server.url("files/")).c_str(), false));
    EXPECT_EQ((Resolution{3, Data("default/shared.txt")}), Content(search, "shared.txt"));
    EXPECT_EQ(0, server.requests());
}

TEST_F(FileSearchTest, ClearRemovesDownloadsAndCopies) {
    qorvtest::TempDir folder;
    folder.write("pic.gif", RedPixelGif);
    FileSearch search;
    ASSERT_TRUE(search.AddPathForSearch(Wide(folder.path()).c_str(), false));
    const std::string a = search.GetDataFilePath(server.url("ok/a.png").c_str());
    EXPECT_TRUE(IsDownloadPath(a, temp, "a.png")) << a;
    const std::string bmp = search.GetDataFilePath("pic.gif");
    EXPECT_TRUE(qorvtest::IsNumberedPath(bmp, temp, "gif-", "pic.bmp")) << bmp;
    const std::string b = search.GetDataFilePath(server.url("ok/b.png").c_str());
    EXPECT_TRUE(IsDownloadPath(b, temp, "b.png")) << b;
    EXPECT_EQ((std::vector<std::string>{"download-N/a.png", "download-N/b.png", "gif-N/pic.bmp"}),
              DownloadTree(temp));
    // Every resolution of a URL downloads it anew, into a place of its own: a.png twice, b.png
    // once.
    const std::string again = search.GetDataFilePath(server.url("ok/a.png").c_str());
    EXPECT_TRUE(IsDownloadPath(again, temp, "a.png")) << again;
    EXPECT_NE(a, again);
    EXPECT_EQ("ok /ok/a.png\n", qorvtest::TempDir::read(a));
    EXPECT_EQ(3, server.requests());
    search.Clear();
    EXPECT_EQ(std::vector<std::string>(), Entries(temp));
    // The search folders went too.
    EXPECT_EQ((Resolution{4, "pic.gif"}), Content(search, "pic.gif"));
}

TEST_F(FileSearchTest, ReturnedTextsStayUntilCleared) {
    FileSearch search;
    AddFolders(search);
    const char *first = search.GetDataFilePath("shared.txt");
    E_FILE_SEARCH_CONDITION condition;
    const wchar_t *wide = search.GetContentPath(L"x", condition);
    for (int i = 0; i < 200; ++i) {
        search.GetDataFilePath("missing.wav");
        search.GetContentPath(L"y", condition);
    }
    EXPECT_EQ(Data("a/shared.txt"), first);
    EXPECT_EQ(std::wstring(L"x"), wide);
}

TEST_F(FileSearchTest, DefaultDataFolder) {
    FileSearch search;
    EXPECT_EQ(Wide(Data("default/")), search.GetDefaultDataFolderPath());
    EXPECT_TRUE(search.SetDefaultDataFolderPath());
}

// Without DefaultDataPath, relative names are looked for beside the engine's configuration
// (so any program hosting an installed engine finds its data files), then beside the program.
TEST(FileSearchDefaults, DataFoldersBesideTheEngineThenTheProgram) {
    qorvtest::StoreWithConfig store;
    const std::string engineData = store.dir().path() + "/Datafiles/";
    const std::string programData = qorvtest::BinDir() + "/Datafiles/";
    // One name only the engine's folder has, one both have, one only the program's has (the
    // build's samples).
    store.dir().write("Datafiles/engine/only.txt", "engine");
    store.dir().write("Datafiles/samples/sets/room.obj", "engine's room");
    ASSERT_TRUE(qorvtest::Exists(programData + "samples/sets/room.obj"));
    ASSERT_TRUE(qorvtest::Exists(programData + "samples/characters/sep30/char.bm"));
    FileSearch search;
    EXPECT_EQ(Wide(engineData), search.GetDefaultDataFolderPath());
    EXPECT_EQ(Wide(programData), search.GetProgramDataFolderPath());
    struct Case {
        const char *name;
        Resolution expected;
    };
    const Case cases[] = {
        {"engine/only.txt", {3, engineData + "engine/only.txt"}},
        {"samples/sets/room.obj", {3, engineData + "samples/sets/room.obj"}},
        {"samples/characters/sep30/char.bm", {3, programData + "samples/characters/sep30/char.bm"}},
        {"samples/nowhere.obj", {4, "samples/nowhere.obj"}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Content(search, c.name), c.expected) << c.name;
    }
    // A search folder comes before both.
    qorvtest::TempDir folder;
    folder.write("samples/sets/room.obj", "the script's room");
    ASSERT_TRUE(search.AddPathForSearch(Wide(folder.path()).c_str(), false));
    EXPECT_EQ(Content(search, "samples/sets/room.obj"),
              (Resolution{2, folder.path() + "/samples/sets/room.obj"}));
}

// A configured DefaultDataPath replaces the engine's folder; the program's stays after it.
TEST(FileSearchDefaults, ConfiguredDataFolderReplacesTheEngines) {
    qorvtest::TempDir configured;
    configured.write("engine/only.txt", "configured");
    qorvtest::StoreWithConfig store("<Item name=\"DefaultDataPath\" type=\"path\">" +
                                    configured.path() + "</Item>");
    store.dir().write("Datafiles/engine/only.txt", "engine");
    FileSearch search;
    EXPECT_EQ(Wide(configured.path() + "/"), search.GetDefaultDataFolderPath());
    EXPECT_EQ(Content(search, "engine/only.txt"),
              (Resolution{3, configured.path() + "/engine/only.txt"}));
    const std::string programData = qorvtest::BinDir() + "/Datafiles/";
    EXPECT_EQ(Content(search, "samples/sets/room.obj"),
              (Resolution{3, programData + "samples/sets/room.obj"}));
}

TEST(FileSearchReadOnly, NothingIsDownloadedOrConverted) {
    qorvtest::StoreWithConfig store("<Item name=\"ReadOnlyMode\" type=\"bool\">true</Item>");
    qorvtest::HttpTestServer server;
    qorvtest::TempDir folder;
    folder.write("pic.gif", RedPixelGif);
    FileSearch search;
    ASSERT_TRUE(search.AddPathForSearch(Wide(folder.path()).c_str(), false));
    const std::string url = server.url("ok/a.png");
    EXPECT_EQ((Resolution{1, url}), Content(search, url));
    EXPECT_EQ(url, search.GetDataFilePath(url.c_str()));
    EXPECT_EQ(folder.path() + "/pic.gif", search.GetDataFilePath("pic.gif"));
    EXPECT_EQ(nullptr, search.GetBmpFilePath((folder.path() + "/pic.gif").c_str()));
    EXPECT_EQ(0, server.requests());
    EXPECT_EQ(std::vector<std::string>(), Entries(store.TemporaryFolder()));
}

} // namespace

namespace {

TEST(FileSearchTool, QorvResolvePrintsConditionsAndPaths) {
    qorvtest::HttpTestServer server;
    qorvtest::ProcessOptions options;
    options.setEnv["NO_PROXY"] = "127.0.0.1,localhost";
    const qorvtest::ProcessResult run =
        qorvtest::RunProcess(qorvtest::BinDir() + "/qorv_resolve",
                             {"--search", Data("a"), "--search", Data("b"), "--encoding", "utf8",
                              "chara/man/man.bm", "missing.wav", server.url("ok/a.png")},
                             options);
    ASSERT_EQ(0, run.exitCode) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ("2\t" + Data("a/chara/man/man.bm"), line);
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ("4\tmissing.wav", line);
    ASSERT_TRUE(std::getline(lines, line));
    // The tool's own temporary folder, gone now that it has ended.
    EXPECT_EQ(0u, line.find("1\t/")) << line;
    EXPECT_EQ(line.size() - 6, line.find("/a.png")) << line;
    EXPECT_FALSE(std::getline(lines, line));
    EXPECT_EQ(1, server.requests());
}

} // namespace
