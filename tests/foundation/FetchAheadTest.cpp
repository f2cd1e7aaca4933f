// Files named by URL whose downloads begin ahead of the lines that ask for them
// (FileSearch::FetchAhead), against the loopback test server: a file still coming is waited for
// within the frame's budget only and kept for a later line, each URL is asked for once, a
// failure is told once, and clearing or deleting the resolver ends a slow or silent download at
// once and leaves no file.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SecondsSince.h"
#include "DownloadTestSupport.h"
#include "HttpTestServer.h"
#include "ProcessorStretch.h"
#include "WaitFor.h"
#include "TempDir.h"
#include "foundation/DownloadBudget.h"
#include "foundation/FileSearch.h"

namespace {

using qorv::FileSearch;
using qorvtest::Entries;
using qorvtest::IsDownloadPath;
using qorvtest::LogLine;
using Clock = std::chrono::steady_clock;

using qorvtest::SecondsSince;

//! Resolves `url` as a frame does, under a budget of `budgetMs`; `seconds` is what it took.
std::string ResolveInFrame(FileSearch &search, const std::string &url, long budgetMs,
                           double &seconds) {
    const qorv::DownloadBudget budget(budgetMs);
    const Clock::time_point start = Clock::now();
    const char *path = search.GetDataFilePath(url.c_str());
    seconds = SecondsSince(start);
    return path != nullptr ? path : "<null>";
}

//! Lines of the log that contain `text`.
int Count(const std::vector<LogLine> &lines, const std::string &level, const std::string &text) {
    int count = 0;
    for (const LogLine &line : lines)
        count += line.level == level && line.message.find(text) != std::string::npos;
    return count;
}

//! Waits up to 3 s for the server to have had `n` requests.
bool ServerReached(const qorvtest::HttpTestServer &server, int n) {
    const Clock::time_point start = Clock::now();
    while (server.requests() < n && SecondsSince(start) < 3.0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return server.requests() >= n;
}

class FetchAheadTest : public ::testing::Test {
protected:
    FetchAheadTest() : temp(store.TemporaryFolder()) {
        // 4000 bytes that differ from place to place.
        for (int i = 0; i < 4000; ++i)
            picture += static_cast<char>('a' + i % 23);
        served.write("pic.bmp", picture);
    }

    qorvtest::StoreWithConfig store;
    qorvtest::TempDir served;
    qorvtest::HttpTestServer server{qorvtest::HttpTestServer::Serving(served.path())};
    qorvtest::LogCapture log;
    std::string temp;
    std::string picture;
    //! The load while the test runs: its wall-clock bounds on work grow with it, its budgets
    //! (waits by the clock) do not.
    qorvtest::ProcessorStretch busy;
};

const char kTooLate[] = "HttpFile: The download did not end within 750 ms; the line plays "
                        "without the file. URL = ";

// A picture that takes 2 s to come, asked for at once: the line waits the frame's budget and
// no more, plays without it with one WARNING, and a line after the download has ended gets the
// file at once, from the one request.
TEST_F(FetchAheadTest, AFileStillComingIsWaitedForWithinTheBudgetAndKeptForALaterLine) {
    FileSearch search;
    const std::string url = server.url("paced/2000/pic.bmp");
    search.FetchAhead(url.c_str());
    double seconds = 0;
    EXPECT_EQ(url, ResolveInFrame(search, url, 750, seconds));
    EXPECT_GE(seconds, 0.7);
    EXPECT_LT(seconds, 0.75 + busy.Bound(0.25));
    EXPECT_EQ(1, Count(log.Lines(), "WARNING", kTooLate + url))
        << ::testing::PrintToString(log.Lines());

    // Until the download has ended: its file takes its own name then.
    const std::vector<std::string> ended{"download-N/pic.bmp"};
    qorvtest::WaitFor(
        "the download to end under its own name", std::chrono::seconds(20),
        [&] { return qorvtest::DownloadTree(temp) == ended; }, [] {},
        std::chrono::milliseconds(20));
    const std::string path = ResolveInFrame(search, url, 750, seconds);
    EXPECT_TRUE(IsDownloadPath(path, temp, "pic.bmp")) << path;
    EXPECT_LT(seconds, busy.Bound(0.2));
    EXPECT_EQ(picture, qorvtest::TempDir::read(path));
    EXPECT_EQ(1, server.requests());
    EXPECT_EQ(1, Count(log.Lines(), "WARNING", "HttpFile:"));
}

// Every URL that lines name, however often: one request each, the same file for every line, a
// failure told once. Servers that never end their files hold back none of the others, also when
// they hold every worker that downloads in script order.
TEST_F(FetchAheadTest, EachUrlIsAskedForOnceAndAFailureToldOnce) {
    FileSearch search;
    std::vector<std::string> urls;
    for (int i = 0; i < 4; ++i)
        urls.push_back(server.url("slow/never" + std::to_string(i) + ".png"));
    const std::string good = server.url("files/pic.bmp");
    const std::string missing = server.url("status/404/gone.png");
    const std::string nameless = server.url("ok/folder");
    urls.insert(urls.end(), {good, missing, nameless});
    for (int round = 0; round < 3; ++round)
        for (const std::string &url : urls)
            search.FetchAhead(url.c_str());

    std::string first;
    for (int line = 0; line < 3; ++line) {
        double seconds = 0;
        const std::string path = ResolveInFrame(search, good, 750, seconds);
        EXPECT_TRUE(IsDownloadPath(path, temp, "pic.bmp")) << path;
        EXPECT_EQ(picture, qorvtest::TempDir::read(path));
        EXPECT_LT(seconds, busy.Bound(0.7));
        if (line == 0)
            first = path;
        EXPECT_EQ(first, path);
        EXPECT_EQ(missing, ResolveInFrame(search, missing, 750, seconds));
        EXPECT_LT(seconds, busy.Bound(0.7));
        EXPECT_EQ(nameless, ResolveInFrame(search, nameless, 750, seconds));
    }
    // The four slow files, the picture and the missing one; the nameless URL asks for nothing.
    ASSERT_TRUE(ServerReached(server, 6));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(6, server.requests());
    const std::vector<LogLine> lines = log.Lines();
    EXPECT_EQ(1, Count(lines, "ERROR", "HTTP status code = 404, URL = " + missing));
    EXPECT_EQ(1, Count(lines, "ERROR", "Cannot retrieve file name from URL. URL = " + nameless));
    EXPECT_EQ(0, Count(lines, "WARNING", "HttpFile:"));
}

// A download that a server holds (one byte every 2 s, or silence after half the file) while the
// resolver is cleared or deleted: it ends at once, quietly, and no file or folder of it stays.
// A cleared resolver begins downloads ahead again.
TEST_F(FetchAheadTest, ClearingOrDeletingEndsAHeldDownloadAtOnceAndLeavesNoFile) {
    int asked = 0;
    for (const char *path : {"slow/held.png", "stall/held.png"}) {
        for (const bool deleting : {false, true}) {
            SCOPED_TRACE(std::string(path) + (deleting ? " deleted" : " cleared"));
            log.Clear();
            std::unique_ptr<FileSearch> search(new FileSearch);
            search->FetchAhead(server.url(path).c_str());
            ASSERT_TRUE(ServerReached(server, ++asked));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_FALSE(Entries(temp).empty()); // the partial file's folder
            const Clock::time_point start = Clock::now();
            if (deleting)
                search.reset();
            else
                search->ClearPathForDataFiles();
            EXPECT_LT(SecondsSince(start), busy.Bound(1.0));
            EXPECT_EQ(std::vector<std::string>(), Entries(temp));
            EXPECT_EQ(std::vector<LogLine>(), log.Lines());
            if (deleting)
                continue;
            const std::string good = server.url("files/pic.bmp");
            search->FetchAhead(good.c_str());
            double seconds = 0;
            const std::string file = ResolveInFrame(*search, good, 750, seconds);
            EXPECT_TRUE(IsDownloadPath(file, temp, "pic.bmp")) << file;
            ++asked;
        }
    }
}

TEST(FetchAheadReadOnly, NothingIsDownloadedAhead) {
    qorvtest::StoreWithConfig store("<Item name=\"ReadOnlyMode\" type=\"bool\">true</Item>");
    qorvtest::HttpTestServer server;
    FileSearch search;
    const std::string url = server.url("ok/a.png");
    search.FetchAhead(url.c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(url, search.GetDataFilePath(url.c_str()));
    EXPECT_EQ(0, server.requests());
    EXPECT_EQ(std::vector<std::string>(), Entries(store.TemporaryFolder()));
}

} // namespace

// A resolver holding 5,000 downloaded files deletes them all quickly: a player that a page has
// fed many files goes within the host's close.
TEST_F(FetchAheadTest, DeletingAResolverWithFiveThousandFilesIsQuick) {
    std::unique_ptr<FileSearch> search(new FileSearch());
    const int files = 5000;
    for (int i = 0; i < files; ++i)
        search->FetchAhead(server.url("ok/" + std::to_string(i) + ".png").c_str());
    const Clock::time_point start = Clock::now();
    while (server.requests() < files && SecondsSince(start) < 120)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(files, server.requests());
    // The last ones are ready once a line finds them.
    double seconds = 0;
    const std::string last = server.url("ok/" + std::to_string(files - 1) + ".png");
    ASSERT_TRUE(IsDownloadPath(ResolveInFrame(*search, last, 2000, seconds), temp, "4999.png"));
    ASSERT_EQ(static_cast<std::size_t>(files), Entries(temp).size());
    const Clock::time_point deleting = Clock::now();
    search.reset();
    const double took = SecondsSince(deleting);
    std::printf("5000 downloaded files put aside in %.3f s\n", took);
    // A rename each: 0.2 s here on an idle machine, 0.65 s beside a full build; removing them
    // at once took 6 to 15 s where each freed block is discarded.
    EXPECT_LT(took, busy.Bound(1.0));
    // They are removed behind the host's back (seconds where each freed block is discarded).
    const Clock::time_point removing = Clock::now();
    while (!Entries(temp).empty() && SecondsSince(removing) < 120)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(std::vector<std::string>(), Entries(temp));
    std::printf("and removed %.1f s later\n", SecondsSince(removing));
}
