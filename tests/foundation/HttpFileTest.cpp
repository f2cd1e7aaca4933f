// Downloads of data files into the temporary folder, against the test server on 127.0.0.1:
// status rule, log lines, what remains on disk, and the file's life with its object.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include <sys/stat.h>

#include "DownloadTestSupport.h"
#include "HttpTestServer.h"
#include "ProcessorStretch.h"
#include "TempDir.h"
#include "foundation/DownloadBudget.h"
#include "foundation/DownloadQuota.h"
#include "foundation/HttpFile.h"

namespace {

using qorvtest::DownloadTree;
using qorvtest::Entries;
using qorvtest::IsDownloadPath;
using qorvtest::LogLine;
using qorvtest::Wide;

// The object's local name (ASCII in these tests).
std::string Local(const qorv::HttpFile &download) {
    const std::wstring wide = download.GetLocalFileNameW();
    return std::string(wide.begin(), wide.end());
}

std::uint64_t SizeOf(const std::string &path) {
    struct stat info = {};
    return stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

LogLine Error(const std::string &message) {
    return LogLine{"ERROR", message};
}

class HttpFileTest : public ::testing::Test {
protected:
    HttpFileTest()
        : server(qorvtest::HttpTestServer::Serving(files.path())), temp(store.TemporaryFolder()) {}

    void TearDown() override {
        // Every test leaves the temporary folder as it found it: no file, no partial file, no
        // download sub-folder.
        EXPECT_EQ(std::vector<std::string>(), Entries(temp));
    }

    std::string Url(const std::string &path) const { return server.url(path); }
    static std::string Failed(const std::string &url, const qorv::HttpFile &download) {
        return "HttpFile: Failed to download internet file. URL = " + url +
               ", file name = " + Local(download);
    }

    qorvtest::StoreWithConfig store;
    qorvtest::TempDir files;
    qorvtest::HttpTestServer server;
    qorvtest::LogCapture log;
    std::string temp;
};

TEST_F(HttpFileTest, BodyBecomesLocalFile) {
    std::string local;
    std::string data(250000, '\0');
    std::mt19937 random(11);
    for (char &c : data)
        c = static_cast<char>(random());
    files.write("model.bin", data);
    {
        qorv::HttpFile download;
        ASSERT_TRUE(download.CreateLocalFile(Wide(Url("files/model.bin")).c_str()));
        local = Local(download);
        EXPECT_TRUE(IsDownloadPath(local, temp, "model.bin")) << local;
        EXPECT_TRUE(qorvtest::TempDir::read(local) == data);
        EXPECT_EQ(std::vector<std::string>{"download-N/model.bin"}, DownloadTree(temp));
        EXPECT_EQ(std::vector<LogLine>(), log.Lines());
    }
    EXPECT_FALSE(qorvtest::Exists(local)); // gone with its object, sub-folder and all
}

TEST_F(HttpFileTest, AcceptedAnswers) {
    struct Case {
        const char *path;
        const char *name;
        const char *body;
    };
    const Case cases[] = {
        {"status/300/choice.txt", "choice.txt", "status 300\n"},
        {"redirect/301/files/target.txt", "target.txt", "target\n"},
        {"redirect/302/redirect/307/files/target.txt", "target.txt", "target\n"},
        {"ok/a.png", "a.png", "ok /ok/a.png\n"},
    };
    files.write("target.txt", "target\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        qorv::HttpFile download;
        ASSERT_TRUE(download.CreateLocalFile(Wide(Url(c.path)).c_str()));
        EXPECT_TRUE(IsDownloadPath(Local(download), temp, c.name)) << Local(download);
        EXPECT_EQ(c.body, qorvtest::TempDir::read(Local(download)));
    }
    EXPECT_EQ(std::vector<LogLine>(), log.Lines());
}

TEST_F(HttpFileTest, LongestFileName) {
    const std::string name = std::string(251, 'n') + ".png"; // 255 bytes, the longest name
    qorv::HttpFile download;
    ASSERT_TRUE(download.CreateLocalFile(Wide(Url("ok/" + name)).c_str()));
    EXPECT_TRUE(IsDownloadPath(Local(download), temp, name));
    EXPECT_EQ("ok /ok/" + name + "\n", qorvtest::TempDir::read(Local(download)));
}

TEST_F(HttpFileTest, RefusedStatusLeavesNoFile) {
    struct Case {
        std::string url;
        int status;
        const char *name;
    };
    // A failed download leaves neither a file nor its sub-folder.
    const std::string capitals = "HTTP://127.0.0.1:" + std::to_string(server.port());
    const Case cases[] = {
        {Url("status/404/missing.png"), 404, "missing.png"},
        {Url("status/301/moved.png"), 301, "moved.png"}, // 301 without Location
        {Url("status/500/broken.png"), 500, "broken.png"},
        {Url("redirect/302/status/404/gone.png"), 404, "gone.png"},
        {capitals + "/status/404/upper.png", 404, "upper.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        log.Clear();
        qorv::HttpFile download;
        EXPECT_FALSE(download.CreateLocalFile(Wide(c.url).c_str()));
        const std::vector<LogLine> expected = {
            Error("HttpFile: Cannot find internet file. HTTP status code = " +
                  std::to_string(c.status) + ", URL = " + c.url),
            Error(Failed(c.url, download)),
        };
        EXPECT_TRUE(IsDownloadPath(Local(download), temp, c.name)) << Local(download);
        EXPECT_EQ(expected, log.Lines());
        EXPECT_EQ(std::vector<std::string>(), Entries(temp));
    }
}

TEST_F(HttpFileTest, EmptyBodyGivesEmptyFileAndWarning) {
    qorv::HttpFile download;
    ASSERT_TRUE(download.CreateLocalFile(Wide(Url("empty/blank.txt")).c_str()));
    EXPECT_EQ(std::vector<std::string>{"download-N/blank.txt"}, DownloadTree(temp));
    EXPECT_EQ("", qorvtest::TempDir::read(Local(download)));
    const std::vector<LogLine> expected = {
        {"WARNING", "HttpFile: InternetReadFile() failed. The total size of the read data is 0."}};
    EXPECT_EQ(expected, log.Lines());
}

TEST_F(HttpFileTest, StalledBodyFailsAndLeavesNoFile) {
    const std::string url = Url("stall/half.bin");
    qorv::HttpFile download;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(download.CreateLocalFile(Wide(url).c_str()));
    EXPECT_LT(Seconds(start), 30.0); // the server stalls for minutes
    const std::vector<LogLine> expected = {
        Error("HttpFile: GetLastError()=[42], No data received for 3000 ms"),
        Error(Failed(url, download)),
    };
    EXPECT_EQ(expected, log.Lines());
    EXPECT_EQ(std::vector<std::string>(), Entries(temp));
}

// Under a budget (a frame's), a server that sends a byte every 2 s or goes silent holds the
// download no longer than the budget: it is cut short with one line, leaves nothing behind,
// and a later download finds the budget spent and asks no server at all.
TEST_F(HttpFileTest, ABudgetCutsASlowOrSilentServerShort) {
    for (const char *path : {"slow/picture.png", "stall/picture.png"}) {
        SCOPED_TRACE(path);
        const std::string url = Url(path);
        const std::string later = Url("ok/later.png");
        const std::string cut = "HttpFile: The download did not end within 400 ms; the line "
                                "plays without the file. URL = ";
        log.Clear();
        {
            const qorv::DownloadBudget budget(400);
            qorv::HttpFile download;
            const auto start = std::chrono::steady_clock::now();
            EXPECT_FALSE(download.CreateLocalFile(Wide(url).c_str()));
            // The stall limit alone would take 3 s, the slow server for ever.
            EXPECT_LT(Seconds(start), 2.5);
            const int requests = server.requests();
            qorv::HttpFile next;
            EXPECT_FALSE(next.CreateLocalFile(Wide(later).c_str()));
            EXPECT_EQ(requests, server.requests());
        }
        EXPECT_EQ(-1, qorv::DownloadBudget::RemainingMs());
        const std::vector<LogLine> expected = {{"WARNING", cut + url}, {"WARNING", cut + later}};
        EXPECT_EQ(expected, log.Lines());
        EXPECT_EQ(std::vector<std::string>(), Entries(temp));
    }
}

// A download that ends within its budget is no different from one without; only the time the
// downloads take counts (a frame's other work spends none of it).
TEST_F(HttpFileTest, ADownloadWithinItsBudgetIsKept) {
    files.write("pic.png", "picture bytes");
    const qorv::DownloadBudget budget(1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    {
        qorv::HttpFile download;
        ASSERT_TRUE(download.CreateLocalFile(Wide(Url("files/pic.png")).c_str()));
        EXPECT_EQ("picture bytes", qorvtest::TempDir::read(Local(download)));
    }
    EXPECT_EQ(std::vector<LogLine>(), log.Lines());
    EXPECT_GT(qorv::DownloadBudget::RemainingMs(), 0);
}

TEST_F(HttpFileTest, RefusedPortFailsInTime) {
    const std::string url =
        "http://127.0.0.1:" + std::to_string(qorvtest::UnusedPort()) + "/model.bin";
    qorv::HttpFile download;
    qorvtest::ProcessorStretch busy; // the bound grows with the load
    busy.AwaitSamples(3); // the load before the call
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(download.CreateLocalFile(Wide(url).c_str()));
    // Told at once: a second try would wait 500 ms first (when idle).
    EXPECT_LT(Seconds(start), busy.Bound(0.45));
    const std::vector<LogLine> lines = log.Lines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(Error("HttpFile: InternetOpenUrl() failed. The return value is NULL."), lines[0]);
    EXPECT_EQ("ERROR", lines[1].level);
    EXPECT_EQ(0u, lines[1].message.find("HttpFile: GetLastError()=[7], ")) << lines[1];
    EXPECT_EQ(Error(Failed(url, download)), lines[2]);
    EXPECT_TRUE(IsDownloadPath(Local(download), temp, "model.bin")) << Local(download);
}

// A body past a cap is cut off as it comes (or not begun, when its length says so), its file
// deleted and the cut told once with the line that names it; the room it took is given back.
TEST_F(HttpFileTest, ABodyPastACapIsCutItsFileDeletedAndToldOnce) {
    files.write("small.bin", std::string(3000, 'x'));
    const std::string tooBig = "HttpFile: Script line 7: The file passed 0 MB, the most a file by "
                               "URL may have; the download is cut off and its file deleted. URL = ";
    const std::string together = "HttpFile: Script line 7: The files this player downloaded "
                                 "passed 0 MB together; the download is cut off and its file "
                                 "deleted. URL = ";
    const struct {
        const char *label;
        std::string path;
        std::uint64_t total; // the owner's room (the file cap is 64 KiB throughout)
        std::uint64_t held;  // taken by others before
        const std::string *message;
    } cases[] = {
        {"no length, endless", "endless/a.bin", 1 << 30, 0, &tooBig},
        {"announced past the cap", "big/2147483648/a.bin", 1 << 30, 0, &tooBig},
        {"announced, one byte past", "big/65537/a.bin", 1 << 30, 0, &tooBig},
        {"past the owner's room", "files/small.bin", 10000, 8000, &together},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        log.Clear();
        qorv::DownloadQuota quota(c.total, 64 * 1024);
        ASSERT_TRUE(quota.Take(c.held));
        const std::string url = Url(c.path);
        {
            qorv::HttpFile download;
            download.SetQuota(&quota);
            download.SetLinePlace("Script line 7");
            const auto start = std::chrono::steady_clock::now();
            EXPECT_FALSE(download.CreateLocalFile(Wide(url).c_str()));
            EXPECT_LT(Seconds(start), 2.0);
            EXPECT_EQ(std::vector<std::string>(), Entries(temp));
        }
        EXPECT_EQ(c.held, quota.Used());
        EXPECT_EQ(std::vector<LogLine>({{"WARNING", *c.message + url}}), log.Lines());
    }
}

// What fits is kept and holds its room until its file goes; a file of exactly the cap fits.
TEST_F(HttpFileTest, AFileWithinTheCapsHoldsItsRoomWhileItLives) {
    files.write("exact.bin", std::string(64 * 1024, 'e'));
    qorv::DownloadQuota quota(100000, 64 * 1024);
    {
        qorv::HttpFile download;
        download.SetQuota(&quota);
        ASSERT_TRUE(download.CreateLocalFile(Wide(Url("files/exact.bin")).c_str()));
        EXPECT_EQ(64u * 1024, quota.Used());
        qorv::HttpFile second;
        second.SetQuota(&quota);
        EXPECT_FALSE(second.CreateLocalFile(Wide(Url("files/exact.bin")).c_str()));
        EXPECT_EQ(64u * 1024, quota.Used());
    }
    EXPECT_EQ(0u, quota.Used());
}

// Six files asked for at once, four of which fit in the owner's room: the four are kept and the
// other two cut, told once each, whatever order the transfers run in. An announced length holds
// its room before the body comes; a body without one takes it as it comes, and a cut one gives
// its room back at once, so the downloads beside it never meet it.
TEST_F(HttpFileTest, DownloadsInFlightTogetherKeepWhatFits) {
    const std::uint64_t kFile = 4000000;
    const std::uint64_t kRoom = 16 * 1024 * 1024; // four files, not five
    const std::string together = "HttpFile: Script line 3: The files this player downloaded "
                                 "passed 16 MB together; the download is cut off and its file "
                                 "deleted. URL = ";
    for (const char *kind : {"big", "unsized"}) {
        SCOPED_TRACE(kind);
        log.Clear();
        qorv::DownloadQuota quota(kRoom, 4 * 1024 * 1024);
        std::vector<std::unique_ptr<qorv::HttpFile>> downloads;
        std::vector<std::string> urls;
        for (int i = 0; i < 6; ++i) {
            downloads.emplace_back(new qorv::HttpFile());
            downloads.back()->SetQuota(&quota);
            downloads.back()->SetLinePlace("Script line 3");
            urls.push_back(Url(std::string(kind) + "/" + std::to_string(kFile) + "/f" +
                               std::to_string(i) + ".bin"));
        }
        bool made[6] = {};
        {
            std::vector<std::thread> threads;
            for (int i = 0; i < 6; ++i)
                threads.emplace_back(
                    [&, i] { made[i] = downloads[i]->CreateLocalFile(Wide(urls[i]).c_str()); });
            for (std::thread &thread : threads)
                thread.join();
        }
        int kept = 0;
        std::vector<LogLine> cuts;
        for (int i = 0; i < 6; ++i) {
            if (made[i]) {
                ++kept;
                EXPECT_EQ(kFile, SizeOf(Local(*downloads[i]))) << urls[i];
            } else {
                cuts.push_back({"WARNING", together + urls[i]});
            }
        }
        EXPECT_EQ(4, kept);
        EXPECT_EQ(4 * kFile, quota.Used());
        // The cuts are told in the order they come.
        std::vector<LogLine> told = log.Lines();
        const auto byMessage = [](const LogLine &a, const LogLine &b) {
            return a.message < b.message;
        };
        std::sort(told.begin(), told.end(), byMessage);
        EXPECT_EQ(cuts, told);
        downloads.clear();
        EXPECT_EQ(0u, quota.Used());
    }
}

TEST_F(HttpFileTest, NoFileNameMeansNoRequest) {
    const std::string cases[] = {
        Url("dir/"), Url("dir/README"), Url("dir/.."), Url("a.b/.."), Url("a.b/."), Url(""),
    };
    for (const std::string &url : cases) {
        SCOPED_TRACE(url);
        log.Clear();
        qorv::HttpFile download;
        EXPECT_FALSE(download.CreateLocalFile(Wide(url).c_str()));
        EXPECT_EQ(std::vector<LogLine>{Error(
                      "HttpFile: Cannot retrieve file name from URL. URL = " + url)},
                  log.Lines());
    }
    EXPECT_EQ(0, server.requests());
}

TEST_F(HttpFileTest, NullUrls) {
    qorv::HttpFile download;
    EXPECT_FALSE(download.CreateLocalFile(nullptr));
    EXPECT_FALSE(download.SetLocalFileName(nullptr));
    EXPECT_FALSE(download.CreateLocalFileFromURL(nullptr, L"x.png"));
    EXPECT_FALSE(download.CreateLocalFileFromURL(L"http://127.0.0.1/x.png", nullptr));
    const std::vector<LogLine> expected = {
        Error("HttpFile: URL is NULL."), // (9,7)
        Error("HttpFile: URL is NULL."), // (9,5)
        Error("HttpFile: URL, or local name of downloaded file is NULL."),
        Error("HttpFile: URL, or local name of downloaded file is NULL."),
    };
    EXPECT_EQ(expected, log.Lines());
    EXPECT_EQ(0, server.requests());
}

TEST_F(HttpFileTest, LocalNameIsTheLastSegmentInASubFolderOfTheTemporaryFolder) {
    struct Case {
        const wchar_t *url;
        const char *name;
    };
    // Taken literally (query text included); a backslash or yen sign ends a segment too, so no
    // name reaches outside the folder.
    const Case cases[] = {
        {L"http://h/a/b/c.png", "c.png"},
        {L"http://h/x.png?size=2", "x.png?size=2"},
        {L"http://h/dir\\pic.gif", "pic.gif"},
        {L"http://h/a\u00A5..\u00A5..\u00A5evil.png", "evil.png"},
        {L"ftp://h/pub/file.tar.gz", "file.tar.gz"},
    };
    std::vector<std::string> folders;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qorv::HttpFile download;
        ASSERT_TRUE(download.SetLocalFileName(c.url));
        const std::string local = Local(download);
        EXPECT_TRUE(IsDownloadPath(local, temp, c.name)) << local;
        folders.push_back(local.substr(0, local.size() - std::string(c.name).size()));
        // One object keeps its sub-folder for every name it is given.
        ASSERT_TRUE(download.SetLocalFileName(L"http://h/other.png"));
        EXPECT_EQ(folders.back() + "other.png", Local(download));
    }
    // Every object has a sub-folder of its own; naming alone makes none on disk.
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(folders.end(), std::adjacent_find(folders.begin(), folders.end()));
    EXPECT_EQ(std::vector<LogLine>(), log.Lines());
}

// What stands at the name of the object's download folder (a link to another folder, a
// folder others may enter, a file) is refused before any request and left as it was; nothing
// is downloaded anywhere else.
TEST_F(HttpFileTest, WhatStandsAtTheDownloadFolderIsRefusedAndLeftAlone) {
    files.write("pic.png", "picture bytes");
    qorvtest::TempDir elsewhere;
    const struct {
        const char *what;
        const char *reason;
    } cases[] = {
        {"link", "it is a symbolic link"},
        {"open", "other users may enter it"},
        {"file", "it is not a folder"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        qorv::HttpFile download;
        const std::string url = Url("files/pic.png");
        ASSERT_TRUE(download.SetLocalFileName(Wide(url).c_str()));
        const std::string local = Local(download);
        const std::string folder = local.substr(0, local.size() - std::string("/pic.png").size());
        const std::string kind = c.what;
        if (kind == "link") {
            ASSERT_EQ(symlink(elsewhere.path().c_str(), folder.c_str()), 0);
        } else if (kind == "open") {
            ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
            ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
        } else {
            std::ofstream(folder) << "a file";
        }
        const int requests = server.requests();
        const std::size_t before = log.Lines().size();
        EXPECT_FALSE(download.CreateLocalFileFromURL(Wide(url).c_str(), Wide(local).c_str()));
        EXPECT_EQ(server.requests(), requests);
        std::vector<LogLine> lines = log.Lines();
        lines.erase(lines.begin(), lines.begin() + static_cast<long>(std::min(before, lines.size())));
        EXPECT_EQ(std::vector<std::string>(), Entries(elsewhere.path()));
        std::remove(folder.c_str());
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), Error("HttpFile: the download folder " + folder +
                                       " cannot be used (" + c.reason + ")."));
    }
}

TEST_F(HttpFileTest, EqualLastSegmentsGetFilesOfTheirOwn) {
    files.write("one/pic.png", "first\n");
    files.write("two/pic.png", "second\n");
    auto first = std::make_unique<qorv::HttpFile>();
    auto second = std::make_unique<qorv::HttpFile>();
    ASSERT_TRUE(first->CreateLocalFile(Wide(Url("files/one/pic.png")).c_str()));
    ASSERT_TRUE(second->CreateLocalFile(Wide(Url("files/two/pic.png")).c_str()));
    const std::string firstPath = Local(*first);
    const std::string secondPath = Local(*second);
    EXPECT_NE(firstPath, secondPath);
    EXPECT_TRUE(IsDownloadPath(firstPath, temp, "pic.png")) << firstPath;
    EXPECT_TRUE(IsDownloadPath(secondPath, temp, "pic.png")) << secondPath;
    // Both alive: each reads its own bytes.
    EXPECT_EQ("first\n", qorvtest::TempDir::read(firstPath));
    EXPECT_EQ("second\n", qorvtest::TempDir::read(secondPath));
    EXPECT_EQ((std::vector<std::string>{"download-N/pic.png", "download-N/pic.png"}),
              DownloadTree(temp));
    first.reset(); // the other's file stays in place
    EXPECT_FALSE(qorvtest::Exists(firstPath));
    EXPECT_EQ("second\n", qorvtest::TempDir::read(secondPath));
    EXPECT_EQ(std::vector<std::string>{"download-N/pic.png"}, DownloadTree(temp));
    // And the other way round.
    first = std::make_unique<qorv::HttpFile>();
    ASSERT_TRUE(first->CreateLocalFile(Wide(Url("files/one/pic.png")).c_str()));
    second.reset();
    EXPECT_FALSE(qorvtest::Exists(secondPath));
    EXPECT_EQ("first\n", qorvtest::TempDir::read(Local(*first)));
    first.reset();
}

TEST_F(HttpFileTest, FailedDownloadKeepsEarlierFile) {
    files.write("pic.png", "earlier\n");
    qorv::HttpFile earlier;
    ASSERT_TRUE(earlier.CreateLocalFile(Wide(Url("files/pic.png")).c_str()));
    const std::string kept = Local(earlier);
    const std::string failing[] = {"status/404/pic.png", "stall/pic.png"};
    for (const std::string &path : failing) {
        SCOPED_TRACE(path);
        {
            qorv::HttpFile later;
            EXPECT_FALSE(later.CreateLocalFile(Wide(Url(path)).c_str()));
            EXPECT_EQ("earlier\n", qorvtest::TempDir::read(kept));
        }
        // Destroying an object whose download failed removes nothing of another's.
        EXPECT_EQ("earlier\n", qorvtest::TempDir::read(kept));
        // A failed download of an object that already holds a file keeps that file.
        EXPECT_FALSE(earlier.CreateLocalFile(Wide(Url(path)).c_str()));
        EXPECT_EQ("earlier\n", qorvtest::TempDir::read(kept));
    }
    EXPECT_EQ(std::vector<std::string>{"download-N/pic.png"}, DownloadTree(temp));
}

TEST_F(HttpFileTest, SecondDownloadOfOneObjectReplacesItsFile) {
    files.write("a.txt", "a\n");
    files.write("b/a.txt", "b\n");
    files.write("c.txt", "c\n");
    qorv::HttpFile download;
    ASSERT_TRUE(download.CreateLocalFile(Wide(Url("files/a.txt")).c_str()));
    const std::string first = Local(download);
    ASSERT_TRUE(download.CreateLocalFile(Wide(Url("files/b/a.txt")).c_str()));
    EXPECT_EQ(first, Local(download));
    EXPECT_EQ("b\n", qorvtest::TempDir::read(first));
    EXPECT_EQ(std::vector<std::string>{"download-N/a.txt"}, DownloadTree(temp));
    // Under another name the earlier file goes: an object holds one file.
    ASSERT_TRUE(download.CreateLocalFile(Wide(Url("files/c.txt")).c_str()));
    EXPECT_EQ("c\n", qorvtest::TempDir::read(Local(download)));
    EXPECT_EQ(std::vector<std::string>{"download-N/c.txt"}, DownloadTree(temp));
}

TEST(HttpFileFtp, DownloadAndMissingFile) {
    qorvtest::StoreWithConfig store;
    qorvtest::LogCapture log;
    qorvtest::TempDir root;
    root.write("pub/model.bm", "model over ftp\n");
    qorvtest::HttpTestServer::Options options = qorvtest::HttpTestServer::Serving(root.path());
    options.ftp = true;
    qorvtest::HttpTestServer server(options);
    const std::string temp = store.TemporaryFolder();
    {
        qorv::HttpFile download;
        ASSERT_TRUE(download.CreateLocalFile(Wide(server.url("pub/model.bm")).c_str()));
        EXPECT_TRUE(IsDownloadPath(Local(download), temp, "model.bm")) << Local(download);
        EXPECT_EQ("model over ftp\n", qorvtest::TempDir::read(Local(download)));
    }
    EXPECT_EQ(std::vector<LogLine>(), log.Lines());
    const std::string url = server.url("pub/missing.bm");
    qorv::HttpFile download;
    EXPECT_FALSE(download.CreateLocalFile(Wide(url).c_str()));
    const std::vector<LogLine> lines = log.Lines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(Error("HttpFile: InternetOpenUrl() failed. The return value is NULL."), lines[0]);
    EXPECT_EQ(0u, lines[1].message.find("HttpFile: GetLastError()=[78], ")) << lines[1];
    EXPECT_EQ(Error("HttpFile: Failed to download internet file. URL = " + url +
                    ", file name = " + Local(download)),
              lines[2]);
    EXPECT_TRUE(IsDownloadPath(Local(download), temp, "missing.bm")) << Local(download);
    EXPECT_EQ(std::vector<std::string>(), Entries(temp));
}

TEST(HttpFileTls, SelfSignedServerIsRefusedAndNothingSaved) {
    qorvtest::StoreWithConfig store;
    qorvtest::LogCapture log;
    qorvtest::TempDir dir;
    qorvtest::MakeSelfSignedCertificate(dir.file("cert.pem"), dir.file("key.pem"));
    qorvtest::HttpTestServer::Options options;
    options.cert = dir.file("cert.pem");
    options.key = dir.file("key.pem");
    qorvtest::HttpTestServer server(options);
    const std::string url = server.url("ok/secret.png");
    qorv::HttpFile download;
    EXPECT_FALSE(download.CreateLocalFile(Wide(url).c_str()));
    EXPECT_EQ(std::vector<std::string>(), Entries(store.TemporaryFolder()));
    const std::vector<LogLine> lines = log.Lines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(0u, lines[1].message.find("HttpFile: GetLastError()=[60], ")) << lines[1];
    EXPECT_EQ("HttpFile: Failed to download internet file. URL = " + url +
                  ", file name = " + Local(download),
              lines[2].message);
    EXPECT_TRUE(IsDownloadPath(Local(download), store.TemporaryFolder(), "secret.png"));
}

} // namespace
