// Downloads of data files into the temporary folder, against the test server on 127.0.0.1:
// status rule, log lines, what remains on disk, and the file's life with its object.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>

#include "DownloadTestSupport.h"
#include "HttpTestServer.h"
#include "TempDir.h"
#include "foundation/HttpFile.h"

namespace {

using qorvtest::Entries;
using qorvtest::LogLine;
using qorvtest::Wide;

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
        // Every test leaves the temporary folder as it found it: no file, no partial file.
        EXPECT_EQ(std::vector<std::string>(), Entries(temp));
    }

    std::string Url(const std::string &path) const { return server.url(path); }
    std::string Failed(const std::string &url, const std::string &name) const {
        return "HttpFile: Failed to download internet file. URL = " + url +
               ", file name = " + temp + name;
    }

    qorvtest::StoreWithConfig store;
    qorvtest::TempDir files;
    qorvtest::HttpTestServer server;
    qorvtest::LogCapture log;
    std::string temp;
};

TEST_F(HttpFileTest, BodyBecomesLocalFile) {
    std::string data(250000, '\0');
    std::mt19937 random(11);
    for (char &c : data)
        c = static_cast<char>(random());
    files.write("model.bin", data);
    {
        qorv::HttpFile download;
        ASSERT_TRUE(download.CreateLocalFile(Wide(Url("files/model.bin")).c_str()));
        EXPECT_EQ(Wide(temp + "model.bin"), download.GetLocalFileNameW());
        EXPECT_TRUE(qorvtest::TempDir::read(temp + "model.bin") == data);
        EXPECT_EQ(std::vector<std::string>{"model.bin"}, Entries(temp));
        EXPECT_EQ(std::vector<LogLine>(), log.Lines());
    }
    EXPECT_FALSE(qorvtest::Exists(temp + "model.bin")); // gone with its object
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
        EXPECT_EQ(c.body, qorvtest::TempDir::read(temp + c.name));
    }
    EXPECT_EQ(std::vector<LogLine>(), log.Lines());
}

TEST_F(HttpFileTest, LongestFileName) {
    const std::string name = std::string(251, 'n') + ".png"; // 255 bytes, the longest name
    qorv::HttpFile download;
    ASSERT_TRUE(download.CreateLocalFile(Wide(Url("ok/" + name)).c_str()));
    EXPECT_EQ("ok /ok/" + name + "\n", qorvtest::TempDir::read(temp + name));
}

TEST_F(HttpFileTest, RefusedStatusLeavesNoFile) {
    struct Case {
        std::string url;
        int status;
        const char *name;
    };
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
            Error(Failed(c.url, c.name)),
        };
        EXPECT_EQ(expected, log.Lines());
        EXPECT_EQ(std::vector<std::string>(), Entries(temp));
    }
}

TEST_F(HttpFileTest, EmptyBodyGivesEmptyFileAndWarning) {
    qorv::HttpFile download;
    ASSERT_TRUE(download.CreateLocalFile(Wide(Url("empty/blank.txt")).c_str()));
    EXPECT_TRUE(qorvtest::Exists(temp + "blank.txt"));
    EXPECT_EQ("", qorvtest::TempDir::read(temp + "blank.txt"));
    const std::vector<LogLine> expected = {
        {"WARNING", "HttpFile: InternetReadFile() failed. The total size of the read data is 0."}};
    EXPECT_EQ(expected, log.Lines());
}

TEST_F(HttpFileTest, StalledBodyFailsAndLeavesNoFile) {
    const std::string url = Url("stall/half.bin");
    qorv::HttpFile download;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(download.CreateLocalFile(Wide(url).c_str()));
    EXPECT_LT(Seconds(start), 5.0);
    const std::vector<LogLine> expected = {
        Error("HttpFile: GetLastError()=[42], No data received for 3000 ms"),
        Error(Failed(url, "half.bin")),
    };
    EXPECT_EQ(expected, log.Lines());
    EXPECT_EQ(std::vector<std::string>(), Entries(temp));
}

TEST_F(HttpFileTest, RefusedPortFailsInTime) {
    const std::string url =
        "http://127.0.0.1:" + std::to_string(qorvtest::UnusedPort()) + "/model.bin";
    qorv::HttpFile download;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(download.CreateLocalFile(Wide(url).c_str()));
    EXPECT_LT(Seconds(start), 10.0);
    const std::vector<LogLine> lines = log.Lines();
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(Error("HttpFile: InternetOpenUrl() failed. The return value is NULL."), lines[0]);
    EXPECT_EQ("ERROR", lines[1].level);
    EXPECT_EQ(0u, lines[1].message.find("HttpFile: GetLastError()=[7], ")) << lines[1];
    EXPECT_EQ(Error(Failed(url, "model.bin")), lines[2]);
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

TEST_F(HttpFileTest, LocalNameIsTheLastSegmentInTheTemporaryFolder) {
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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        qorv::HttpFile download;
        ASSERT_TRUE(download.SetLocalFileName(c.url));
        EXPECT_EQ(Wide(temp) + Wide(c.name), download.GetLocalFileNameW());
    }
    EXPECT_EQ(std::vector<LogLine>(), log.Lines());
}

TEST_F(HttpFileTest, EqualLastSegmentsShareOneFile) {
    files.write("one/pic.png", "first\n");
    files.write("two/pic.png", "second\n");
    auto first = std::make_unique<qorv::HttpFile>();
    auto second = std::make_unique<qorv::HttpFile>();
    ASSERT_TRUE(first->CreateLocalFile(Wide(Url("files/one/pic.png")).c_str()));
    ASSERT_TRUE(second->CreateLocalFile(Wide(Url("files/two/pic.png")).c_str()));
    EXPECT_EQ(std::wstring(first->GetLocalFileNameW()), second->GetLocalFileNameW());
    EXPECT_EQ("second\n", qorvtest::TempDir::read(temp + "pic.png"));
    first.reset(); // destroying either removes the shared file
    EXPECT_FALSE(qorvtest::Exists(temp + "pic.png"));
    second.reset();
}

TEST_F(HttpFileTest, FailedDownloadKeepsEarlierFile) {
    files.write("pic.png", "earlier\n");
    qorv::HttpFile earlier;
    ASSERT_TRUE(earlier.CreateLocalFile(Wide(Url("files/pic.png")).c_str()));
    const std::string failing[] = {"status/404/pic.png", "stall/pic.png"};
    for (const std::string &path : failing) {
        SCOPED_TRACE(path);
        {
            qorv::HttpFile later;
            EXPECT_FALSE(later.CreateLocalFile(Wide(Url(path)).c_str()));
            EXPECT_EQ("earlier\n", qorvtest::TempDir::read(temp + "pic.png"));
        }
        // Destroying an object whose download failed removes nothing.
        EXPECT_EQ("earlier\n", qorvtest::TempDir::read(temp + "pic.png"));
    }
    EXPECT_EQ(std::vector<std::string>{"pic.png"}, Entries(temp));
}

TEST_F(HttpFileTest, SecondDownloadOfOneObjectReplacesItsFile) {
    files.write("a.txt", "a\n");
    files.write("b/a.txt", "b\n");
    qorv::HttpFile download;
    ASSERT_TRUE(download.CreateLocalFile(Wide(Url("files/a.txt")).c_str()));
    ASSERT_TRUE(download.CreateLocalFile(Wide(Url("files/b/a.txt")).c_str()));
    EXPECT_EQ("b\n", qorvtest::TempDir::read(temp + "a.txt"));
    EXPECT_EQ(std::vector<std::string>{"a.txt"}, Entries(temp));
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
        EXPECT_EQ("model over ftp\n", qorvtest::TempDir::read(temp + "model.bm"));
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
                    ", file name = " + temp + "missing.bm"),
              lines[2]);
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
                  ", file name = " + store.TemporaryFolder() + "secret.png",
              lines[2].message);
}

} // namespace
