/*
 * Runs CHttpAccess against a local test server and checks downloads into temporary files, the
 * converter check, form posts and the reasons kept after a failure. The tests share one server and
 * one folder of random files, and the first part of a request's path, such as status, stall or
 * echo, picks how the server behaves. A failed download either returns an empty path or throws,
 * depending on the cause, and the object keeps the reason in both cases. After each test the files
 * starting with "vyn" are removed from the temporary folder, because several tests expect to find
 * none there.
 */
#include "frontend/core/HttpAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "BinDir.h"
#include "ConfiguredLanguage.h"
#include "HttpTestServer.h"
#include "QorvplTestHelpers.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "platform/FileQueries.h"
#include "platform/Folders.h"
#include "frontend/core/Exception.h"

using namespace qorvpl;
using qorvpltest::Utf8;
using qorvpltest::Wide;
using qorvtest::HttpTestServer;
using qorvtest::RunProcess;
using qorvtest::TempDir;

namespace {

// The fixed seed gives the same bytes in every run, so a failed comparison can be repeated.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char &c : bytes)
        c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// The names of the "vyn" files in the private temporary folder.
std::vector<std::string> TemporaryVynFiles() {
    // Names shorter than three characters need no check of their own: they simply compare as
    // different.
    std::vector<std::string> names, vyn;
    qorv::platform::ListEntries(qorv::platform::TemporaryFolder(), names);
    for (const std::string &name : names)
        if (name.compare(0, 3, "vyn") == 0)
            vyn.push_back(name);
    return vyn;
}

class HttpAccess : public ::testing::Test {
protected:
    // Runs once for all tests of the fixture. The folder has to exist before the server, which is
    // started on its path.
    static void SetUpTestSuite() {
        s_root = new TempDir();
        s_root->write("data.bin", RandomBytes(70000, 1));
        s_root->write("exact.bin", RandomBytes(2048, 2));
        s_root->write("chunked.bin", RandomBytes(30011, 3));
        s_server = new HttpTestServer(HttpTestServer::Serving(s_root->path()));
    }
    static void TearDownTestSuite() {
        // The server goes first, since it serves files from the folder that is deleted next.
        delete s_server;
        delete s_root;
        s_server = nullptr;
        s_root = nullptr;
    }
    // Also runs after a failed test, so files left by one test do not break the checks for an
    // empty list in the next.
    void TearDown() override {
        for (const std::string &name : TemporaryVynFiles())
            qorv::platform::RemoveFile(qorv::platform::TemporaryFolder() + name);
    }
    static std::wstring Url(const std::string &path) { return Wide(s_server->url(path)); }

    static TempDir *s_root;
    static HttpTestServer *s_server;
};

TempDir *HttpAccess::s_root = nullptr;
HttpTestServer *HttpAccess::s_server = nullptr;

} // namespace

TEST_F(HttpAccess, DownloadsOfEveryKindOfUrl) {
    CHttpAccess access;
    TempDir reference;

    // 200: the same bytes as curl fetches.
    const std::string url = s_server->url("files/data.bin");
    const std::string path = Utf8(access.DownloadToTempFile(Wide(url)));
    ASSERT_FALSE(path.empty());
    // Compares the folder and the three letters after it in one step, hence the size plus 3.
    EXPECT_EQ(path.compare(0, qorv::platform::TemporaryFolder().size() + 3,
                           qorv::platform::TemporaryFolder() + "vyn"),
              0)
        << path;
    // curl fetches the same address as an independent reference, and cmp exits with 0 only if both
    // files are equal byte for byte.
    ASSERT_EQ(RunProcess("curl", {"-s", "-o", reference.file("data.bin"), url}).exitCode, 0);
    EXPECT_EQ(RunProcess("cmp", {reference.file("data.bin"), path}).exitCode, 0);
    qorv::platform::FileFacts facts;
    ASSERT_TRUE(qorv::platform::QueryFile(path, facts));

    // Exactly 2048 bytes, and a body sent in many small writes, arrive whole.
    const std::string exact = Utf8(access.DownloadToTempFile(Url("files/exact.bin")));
    EXPECT_EQ(RunProcess("cmp", {s_root->file("exact.bin"), exact}).exitCode, 0);
    const std::string chunked = Utf8(access.DownloadToTempFile(Url("chunks/chunked.bin")));
    EXPECT_EQ(RunProcess("cmp", {s_root->file("chunked.bin"), chunked}).exitCode, 0);

    // 404, a scheme in capitals (no request is made) and gopher: nothing.
    EXPECT_EQ(access.DownloadToTempFile(Url("status/404/x")), L"");
    // An empty result alone would not show whether the server was asked. The unchanged count
    // proves that the scheme in capitals was turned away before a request was made.
    const int before = s_server->requests();
    EXPECT_EQ(access.DownloadToTempFile(L"HTTP://127.0.0.1:" + std::to_wstring(s_server->port()) +
                                        L"/ok/x"),
              L"");
    EXPECT_EQ(s_server->requests(), before);
    EXPECT_EQ(access.DownloadToTempFile(L"gopher://127.0.0.1/x"), L"");
    EXPECT_EQ(access.DownloadToTempFile(L"File:///etc/hostname"), L"");
    EXPECT_EQ(access.DownloadToTempFile(L"/etc/hostname"), L"");

    // file: the local file named by the decoded URL.
    const std::string local = s_root->write("a b%.qorv", "local script\n");
    (void)local;
    // %20 and %25 have to be decoded to a space and a percent sign, or the file "a b%.qorv" is not
    // found.
    const std::string copied =
        Utf8(access.DownloadToTempFile(Wide("file://" + s_root->path() + "/a%20b%25.qorv")));
    ASSERT_FALSE(copied.empty());
    EXPECT_EQ(TempDir::read(copied), "local script\n");
    EXPECT_EQ(access.DownloadToTempFile(Wide("file://" + s_root->path() + "/missing")), L"");
}

TEST_F(HttpAccess, FailedDownloadsLeaveNoTemporaryFile) {
    CHttpAccess access;
    // Without an empty start the same check at the end would say nothing about the downloads in
    // between.
    ASSERT_TRUE(TemporaryVynFiles().empty());
    EXPECT_EQ(access.DownloadToTempFile(Url("status/404/x")), L"");
    EXPECT_EQ(access.DownloadToTempFile(L"gopher://127.0.0.1/x"), L"");
    const auto start = std::chrono::steady_clock::now();
    // The server announces 2048 bytes, sends 1024 and goes silent: cut off, so nothing.
    EXPECT_EQ(access.DownloadToTempFile(Url("stall/x")), L"");
    // Only a loose limit: it catches a download that hangs on the silent server, not one that is a
    // little slow.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(access.DownloadToTempFile(Wide("file://" + s_root->path() + "/missing")), L"");
    EXPECT_TRUE(TemporaryVynFiles().empty());
}

TEST_F(HttpAccess, AFailedDownloadKeepsWhyItFailed) {
    struct Row {
        const char *label;
        std::wstring url;
        E_DOWNLOAD_FAILURE failure;
        long status;
        bool transportText; // the transport said something
    };
    // The status is that of the last reply: 500 after the redirect, not 302. A stalled transfer
    // keeps 200 because the reply had begun before it went silent, and 0 means that no reply came.
    // An error status has no transport text, since the transfer itself worked.
    const Row rows[] = {
        {"a file", Url("files/exact.bin"), DOWNLOAD_OK, 200, false},
        {"an error status", Url("status/404/x"), DOWNLOAD_STATUS, 404, false},
        {"a redirect to an error", Url("redirect/302/status/500/x"), DOWNLOAD_STATUS, 500, false},
        {"a reply that goes silent", Url("stall/x"), DOWNLOAD_STALLED, 200, true},
        {"nothing listening",
         L"http://127.0.0.1:" + std::to_wstring(qorvtest::UnusedPort()) + L"/x", DOWNLOAD_REFUSED,
         0, true},
        {"a host that does not exist", L"http://nonexistent.invalid/x", DOWNLOAD_OTHER, 0, true},
        {"a scheme that is not fetched", L"gopher://127.0.0.1/x", DOWNLOAD_OTHER, 0, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        // A new object for each row, so that no failure, status or text is left from the row
        // before.
        CHttpAccess access;
        std::wstring path;
        // Some rows return an empty path and others throw. Both ways lead to the same checks
        // below, which read the reason from the object.
        try {
            path = access.DownloadToTempFile(row.url);
        } catch (const Exception &caught) {
            // What is thrown is what is kept.
            EXPECT_EQ(caught.Message(), access.LastFailureText());
        }
        EXPECT_EQ(row.failure == DOWNLOAD_OK, !path.empty());
        EXPECT_EQ(row.failure, access.LastFailure());
        EXPECT_EQ(row.status, access.LastStatus());
        EXPECT_EQ(row.transportText, !access.LastFailureText().empty())
            << Utf8(access.LastFailureText());
        if (!path.empty())
            qorv::platform::RemoveFile(Utf8(path));
    }
}

// The reason under the address follows the configured language, for the program and the
// control alike: a real 404, a refused connection and a reply that goes silent.
TEST_F(HttpAccess, AFailedDownloadIsToldInTheConfiguredLanguage) {
    struct Row {
        const char *label;
        std::wstring url;
        const char *japanese;
        const char *english;
    };
    const Row rows[] = {
        {"an error status", Url("status/404/x"), "サーバーがエラーを返しました（HTTP 404）。",
         "The server answered with an error (HTTP 404)."},
        {"nothing listening",
         L"http://127.0.0.1:" + std::to_wstring(qorvtest::UnusedPort()) + L"/x",
         "サーバーに接続できませんでした（接続を拒否されました）。",
         "The server could not be reached (the connection was refused)."},
        {"a reply that goes silent", Url("stall/x"), "サーバーが3秒間何も送ってきませんでした。",
         "The server sent nothing for 3 seconds."},
    };
    for (const char *language : {"Japanese", "English"}) {
        // Lives for one pass of the loop. Its constructor writes the language and drops the
        // ConfigData instance in use, and its destructor drops the new one, so the second pass
        // does not see the first language.
        const qorvpltest::ConfiguredLanguage configured(language);
        const bool english = std::string(language) == "English";
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(language) + ", " + row.label);
            CHttpAccess access;
            try {
                EXPECT_EQ(access.DownloadToTempFile(row.url), L"");
            } catch (const Exception &) {
                // no server answered: the reason is kept all the same
            }
            // The sentence is made here from the three values the object kept, so it follows the
            // language configured now, while the transport's own words stay as they came.
            EXPECT_EQ(Utf8(DownloadFailureText(access.LastFailure(), access.LastStatus(),
                                               access.LastFailureText())),
                      english ? row.english : row.japanese);
        }
        // A reply that broke off keeps the transport's words inside the reason.
        EXPECT_EQ(Utf8(DownloadFailureText(DOWNLOAD_BROKEN, 200, L"transfer closed")),
                  english ? "The server's answer is broken (transfer closed)."
                          : "サーバーの応答が壊れています（transfer closed）。");
        // Without words from the transport the reason is a complete sentence, not one with empty
        // brackets.
        EXPECT_EQ(Utf8(DownloadFailureText(DOWNLOAD_OTHER, 0, L"")),
                  english ? "The cause is not known." : "原因は分かりません。");
    }
}

// A download that a server sends one byte every 2 s ends soon after its cancel flag is set on
// another thread: no file, no exception, the failure says it was cancelled.
TEST_F(HttpAccess, ACancelledDownloadGivesNoFileAndThrowsNothing) {
    CHttpAccess access;
    std::atomic<bool> cancel{false};
    // The object gets the address of the flag, so the flag is declared outside the thread and
    // lasts until the download has returned.
    access.SetCancelFlag(&cancel);
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        cancel = true;
    });
    const auto start = std::chrono::steady_clock::now();
    std::wstring path;
    // An exception that left the test here would destroy a thread not yet joined, which ends the
    // whole program. The macro catches it and reports a failure.
    EXPECT_NO_THROW(path = access.DownloadToTempFile(Url("slow/x")));
    // Taken before the join, so that waiting for the other thread is not counted.
    const auto took = std::chrono::steady_clock::now() - start;
    canceller.join();
    EXPECT_EQ(path, L"");
    EXPECT_EQ(access.LastFailure(), DOWNLOAD_CANCELLED);
    EXPECT_EQ(access.LastFailureText(), L"The transfer was cancelled");
    // The flag is set after 1000 ms, which leaves 500 ms to react. With a byte every 2 s, a
    // download that looked at the flag only when data arrived would be too late.
    EXPECT_LT(took, std::chrono::milliseconds(1500));
    EXPECT_TRUE(TemporaryVynFiles().empty());
}

TEST_F(HttpAccess, UnreachableUrlsThrowTheTransportText) {
    CHttpAccess access;
    try {
        // Names under .invalid are reserved and never resolve, so this fails with or without a
        // network.
        access.DownloadToTempFile(L"http://nonexistent.invalid/");
        ADD_FAILURE() << "no exception";
    } catch (const Exception &caught) {
        EXPECT_FALSE(caught.Message().empty());
        // The message has to name the host, so that a user can see which address was wrong.
        EXPECT_NE(Utf8(caught.Message()).find("nonexistent.invalid"), std::string::npos)
            << Utf8(caught.Message());
        ASSERT_EQ(caught.Trail().size(), 1u);
        EXPECT_STREQ(caught.Trail()[0].sourceFile, L"HttpAccess");
    }
    // The converter check throws as well when no server can be reached; false is left for a server
    // that answered.
    EXPECT_THROW(access.CheckConverter(L"http://nonexistent.invalid/conv"), Exception);
    EXPECT_TRUE(TemporaryVynFiles().empty());
}

TEST_F(HttpAccess, HttpsIsAUrlAndItsPeerIsVerified) {
    TempDir dir;
    const std::string cert = dir.file("cert.pem"), key = dir.file("key.pem");
    // No authority vouches for this certificate, so a client that verifies its peer has to refuse
    // it.
    qorvtest::MakeSelfSignedCertificate(cert, key);
    // The server offers the same folder as the shared one and differs only by its certificate and
    // key, so the refusal cannot come from a missing file.
    HttpTestServer::Options options = HttpTestServer::Serving(s_root->path());
    options.cert = cert;
    options.key = key;
    HttpTestServer server(options);
    CHttpAccess access;
    try {
        access.DownloadToTempFile(Wide(server.url("files/data.bin")));
        ADD_FAILURE() << "a self-signed peer was accepted";
    } catch (const Exception &caught) {
        // Looking for this word keeps another failure, such as a refused connection, from passing
        // as a verified peer.
        EXPECT_NE(Utf8(caught.Message()).find("certificate"), std::string::npos)
            << Utf8(caught.Message());
    }
    EXPECT_TRUE(TemporaryVynFiles().empty());
}

TEST_F(HttpAccess, CheckConverterComparesTheFirstTwoCharactersWithoutCase) {
    CHttpAccess access;
    // Only the first two characters of the reply count: "ok more" passes, while "KO" and the
    // single letter "O" do not. An error status gives false and no exception.
    EXPECT_TRUE(access.CheckConverter(Url("converter/answer/OK/")));
    EXPECT_TRUE(access.CheckConverter(Url("converter/answer/ok%20more/")));
    EXPECT_FALSE(access.CheckConverter(Url("converter/answer/KO/")));
    EXPECT_FALSE(access.CheckConverter(Url("converter/answer/O/")));
    EXPECT_TRUE(access.CheckConverter(Url("converter/ok/")));
    EXPECT_FALSE(access.CheckConverter(Url("status/404/")));
    // The server is shared, so its log may hold requests of other tests, and only the last entry
    // is looked at.
    const std::vector<HttpTestServer::Request> log = s_server->requestLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().method, "GET");
    // The check is a GET with CHECK=check added as a query to the converter's address.
    EXPECT_EQ(log.back().path, "/status/404/?CHECK=check");
}

TEST_F(HttpAccess, PostFormSendsTheEncodedFormAndJudgesTheReply) {
    CHttpAccess access;
    std::wstring reply;
    // The address has a query of its own, which must reach the server unchanged while the form
    // travels in the body.
    EXPECT_TRUE(access.PostForm(reply, L"two words", Url("converter/ok/segment?x=1"), L"a=b\nあ~"));
    const std::vector<HttpTestServer::Request> log = s_server->requestLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().method, "POST");
    EXPECT_EQ(log.back().path, "/converter/ok/segment?x=1");
    // The reference: Python's form encoding, which keeps "~" (the form encoding here does not).
    const qorvtest::ProcessResult python = RunProcess(
        qorvtest::Python(),
        {"-c", "import urllib.parse as p\n"
               "q = lambda t: p.quote_plus(t).replace('~', '%7E')\n"
               "print('USE=' + q('FIL') + '&' + q('UseName') + '=' + q('two words') + '&' + "
               "q('SCRIPT') + '=' + q('a=b\\n\\u3042~'), end='')"});
    ASSERT_EQ(python.exitCode, 0) << python.err;
    // The body is compared with Python's result and then with a fixed text, so a mistake in the
    // Python line would show up too.
    EXPECT_EQ(log.back().body, python.out);
    EXPECT_EQ(log.back().body, "USE=FIL&UseName=two+words&SCRIPT=a%3Db%0A%E3%81%82%7E");
    // The server answers with the number of bytes it received, 53 for the body above.
    EXPECT_EQ(reply, L"converted " + std::to_wstring(python.out.size()) + L" bytes");

    // A reply that starts with "error" in either case means failure, although the request itself
    // went through. "erro" is one letter short and counts as success. The reply is handed over
    // whatever the verdict.
    EXPECT_FALSE(access.PostForm(reply, L"n", Url("converter/answer/ERROR%20x/"), L"s"));
    EXPECT_EQ(reply, L"ERROR x");
    EXPECT_FALSE(access.PostForm(reply, L"n", Url("converter/answer/error/"), L"s"));
    EXPECT_TRUE(access.PostForm(reply, L"n", Url("converter/answer/erro/"), L"s"));
    EXPECT_EQ(reply, L"erro");
    EXPECT_TRUE(access.PostForm(reply, L"n", Url("echo/x"), L"日本"));
    EXPECT_EQ(reply, L"USE=FIL&UseName=n&SCRIPT=%E6%97%A5%E6%9C%AC");
    // An error status is a failure too, and the text of the error page still reaches the caller.
    EXPECT_FALSE(access.PostForm(reply, L"n", Url("nothing/here"), L"s"));
    EXPECT_EQ(reply, L"not found\n");

    // An address that cannot be used is reported through the reply and the result, not by an
    // exception. A well-formed ftp address is refused with the same text as one that is no URL at
    // all.
    EXPECT_FALSE(access.PostForm(reply, L"n", L"not a url", L"s"));
    EXPECT_EQ(reply, L"It failed in the URL analysis.");
    EXPECT_FALSE(access.PostForm(reply, L"n", L"ftp://127.0.0.1/x", L"s"));
    EXPECT_EQ(reply, L"It failed in the URL analysis.");
}

TEST_F(HttpAccess, PostFormToAClosedPortFailsWithTheTransportText) {
    CHttpAccess access;
    std::wstring reply;
    const std::wstring url =
        L"http://127.0.0.1:" + std::to_wstring(qorvtest::UnusedPort()) + L"/converter/ok/";
    // Unlike a download or the converter check, a post to a server that cannot be reached does not
    // throw: it returns false and puts the transport's text in the reply.
    EXPECT_FALSE(access.PostForm(reply, L"n", url, L"s"));
    EXPECT_FALSE(reply.empty());
    EXPECT_NE(Utf8(reply).find("127.0.0.1"), std::string::npos) << Utf8(reply);
}

TEST_F(HttpAccess, UrlEncodeFormKeepsOnlyLettersDigitsAndThreeMarks) {
    // Each byte outside the kept set becomes one escape, so あ with its three UTF-8 bytes gives
    // three of them; a space becomes a plus sign. The row with the zero byte states its length,
    // because a string made from the literal alone would end before that byte.
    const std::pair<std::string, std::string> cases[] = {
        {"azAZ09-._", "azAZ09-._"},
        {" ", "+"},
        {"~*", "%7E%2A"},
        {"a=b&c+d%", "a%3Db%26c%2Bd%25"},
        {"\n\r\t/", "%0A%0D%09%2F"},
        {"あ", "%E3%81%82"},
        {std::string("\0\xff", 2), "%00%FF"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UrlEncodeForm(c.first), c.second) << c.first;
}
