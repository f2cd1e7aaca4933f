// The libcurl layer against the test server on 127.0.0.1: what the receiver sees of the final
// response, redirects, limits, stalls and refused connections.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <curl/curl.h>
#include <random>
#include <thread>
#include <vector>

#include "HttpTestServer.h"
#include "ProcessorStretch.h"
#include "TempDir.h"
#include "platform/HttpClient.h"

using qorv::platform::HttpClient;
using qorv::platform::HttpResponseStart;
using qorv::platform::HttpTransferResult;

namespace {

// Records what a transfer hands over; refuses statuses of 400 and above unless told otherwise.
struct Recorder : qorv::platform::HttpReceiver {
    // Shows that Begin comes once for the final response, however many redirects led there, and
    // not at all when the transfer fails before one.
    int begins = 0;
    HttpResponseStart start;
    std::string body;
    // Lets a test read the body of an error response: a 404 then ends as E_HTTP_DONE instead of
    // E_HTTP_REFUSED.
    bool acceptErrors = false;
    bool failWrites = false;

    // Returning false refuses the response, and no body follows. A 301 passes and a 404 does not;
    // an FTP transfer, whose status is 0, passes too.
    bool Begin(const HttpResponseStart &s) override {
        ++begins;
        start = s;
        return acceptErrors || s.status < 400;
    }
    // The body comes in pieces, so each is appended; the explicit size keeps zero bytes. Returning
    // false makes the transfer fail.
    bool Write(const char *data, std::size_t size) override {
        if (failWrites)
            return false;
        body.append(data, size);
        return true;
    }
};

// The steady clock does not jump when the system time is set, so the bounds on durations hold.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

//! A port on 127.0.0.1 that takes connections (the kernel completes them) and never answers.
class SilentListener {
public:
    // Binds to port 0, for which the kernel picks a free port, and asks for the number afterwards.
    // Nothing here calls accept: a client's connect succeeds from the listen queue, and its
    // request is never read.
    SilentListener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr *>(&address), length) == 0 &&
            listen(fd_, 8) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~SilentListener() {
        if (fd_ >= 0)
            close(fd_);
    }
    // A copy would close the same descriptor a second time, perhaps after the number had been
    // reused.
    SilentListener(const SilentListener &) = delete;
    SilentListener &operator=(const SilentListener &) = delete;
    std::string url(const std::string &path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

//! A port on 127.0.0.1 whose queue of connections is full: the kernel drops further attempts
//! unanswered, so they time out as on a host that never answers (no refusal comes).
class FullListener {
public:
    // If a step fails, port_ stays 0 and the queue is not filled. The tests need the queue full
    // before the constructor returns, because their first attempt must already go unanswered.
    FullListener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
            listen(fd_, 0) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        // A backlog of 0 holds one connection that nobody accepts; a few more fill it for sure.
        for (int i = 0; i < 4; ++i) {
            // Non-blocking, since a connect beyond the queue's capacity would otherwise hold up
            // the constructor until it timed out.
            const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            connect(client, reinterpret_cast<sockaddr *>(&address), length);
            fillers_.push_back(client);
        }
        // The connects above may still be under way when they return; the pause lets the kernel
        // put them in the queue before a test makes its own attempt.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~FullListener() {
        for (int client : fillers_)
            close(client);
        if (fd_ >= 0)
            close(fd_);
    }
    FullListener(const FullListener &) = delete;
    FullListener &operator=(const FullListener &) = delete;
    std::string url(const std::string &path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
    }

private:
    int fd_ = -1;
    int port_ = 0;
    // Kept open for the listener's whole life: these connections are what occupies the queue.
    std::vector<int> fillers_;
};

class HttpClientTest : public ::testing::Test {
protected:
    HttpClientTest() : server(qorvtest::HttpTestServer::Serving(files.path())) {}

    // Makes a new client for each call, so no time limit or cancel flag set elsewhere applies.
    // Tests that need such settings create their client themselves.
    HttpTransferResult Get(const std::string &url, Recorder &recorder) {
        std::unique_ptr<HttpClient> client = HttpClient::Create();
        EXPECT_TRUE(client != nullptr);
        return client->Get(url, recorder);
    }

    // Declared before server because the constructor passes its path on, and because members are
    // destroyed in reverse: the server ends before its folder is removed.
    qorvtest::TempDir files;
    qorvtest::HttpTestServer server;
};

TEST_F(HttpClientTest, BodyArrivesWhole) {
    // Larger than the 16 KB that libcurl hands over at a time by default, so the pieces must be
    // joined in order. The fixed seed gives the same bytes at every run, zeros among them.
    std::string data(300000, '\0');
    std::mt19937 random(7);
    for (char &c : data)
        c = static_cast<char>(random());
    files.write("big.bin", data);

    Recorder recorder;
    const HttpTransferResult result = Get(server.url("files/big.bin"), recorder);
    EXPECT_EQ(qorv::platform::E_HTTP_DONE, result.outcome);
    EXPECT_EQ(0, result.code);
    EXPECT_TRUE(result.started);
    EXPECT_EQ(1, recorder.begins);
    EXPECT_TRUE(recorder.start.isHttp);
    EXPECT_EQ(200, recorder.start.status);
    EXPECT_EQ(data.size(), result.bytes);
    // Compared inside EXPECT_TRUE so that a mismatch does not print 300000 raw bytes.
    EXPECT_TRUE(recorder.body == data);
}

TEST_F(HttpClientTest, ReceiverSeesFinalStatus) {
    struct Case {
        const char *path;
        bool acceptErrors;
        qorv::platform::E_HTTP_OUTCOME outcome;
        long status;
        const char *body;
    };
    // A plain 300 or 301 is expected as the final answer and accepted, being below 400. A followed
    // redirect shows just the status of its target: redirect/302 to status/404 is refused with
    // 404. Responses without a body, 204 and empty, must still reach Begin.
    const Case cases[] = {
        {"status/404/x.bin", false, qorv::platform::E_HTTP_REFUSED, 404, ""},
        {"status/404/x.bin", true, qorv::platform::E_HTTP_DONE, 404, "status 404\n"},
        {"status/300/x.bin", false, qorv::platform::E_HTTP_DONE, 300, "status 300\n"},
        {"status/301/x.bin", false, qorv::platform::E_HTTP_DONE, 301, "status 301\n"},
        {"status/500/x.bin", false, qorv::platform::E_HTTP_REFUSED, 500, ""},
        {"status/204/x.bin", false, qorv::platform::E_HTTP_DONE, 204, ""},
        {"redirect/301/files/small.txt", false, qorv::platform::E_HTTP_DONE, 200, "small\n"},
        {"redirect/302/files/small.txt", false, qorv::platform::E_HTTP_DONE, 200, "small\n"},
        {"redirect/307/redirect/308/files/small.txt", false, qorv::platform::E_HTTP_DONE, 200,
         "small\n"},
        {"redirect/302/status/404/x.bin", false, qorv::platform::E_HTTP_REFUSED, 404, ""},
        {"empty/e.bin", false, qorv::platform::E_HTTP_DONE, 200, ""},
    };
    files.write("small.txt", "small\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        Recorder recorder;
        recorder.acceptErrors = c.acceptErrors;
        const HttpTransferResult result = Get(server.url(c.path), recorder);
        EXPECT_EQ(c.outcome, result.outcome);
        EXPECT_EQ(1, recorder.begins);
        EXPECT_TRUE(recorder.start.isHttp);
        EXPECT_EQ(c.status, recorder.start.status);
        EXPECT_EQ(c.body, recorder.body);
    }
}

TEST_F(HttpClientTest, SchemeInCapitalsIsHttp) {
    Recorder recorder;
    // Put together by hand to get the scheme in capitals; isHttp must not depend on its case.
    const std::string url = "HTTP://127.0.0.1:" + std::to_string(server.port()) + "/ok/a.png";
    EXPECT_EQ(qorv::platform::E_HTTP_DONE, Get(url, recorder).outcome);
    EXPECT_TRUE(recorder.start.isHttp);
    EXPECT_EQ(200, recorder.start.status);
    EXPECT_EQ("ok /ok/a.png\n", recorder.body);
}

TEST_F(HttpClientTest, AtMostTenRedirects) {
    files.write("small.txt", "small\n");
    std::string path = "files/small.txt";
    // Each pass puts one more redirect in front, so after the loop ten of them lie before the
    // file.
    for (int i = 0; i < 10; ++i)
        path = "redirect/302/" + path;
    Recorder ten;
    EXPECT_EQ(qorv::platform::E_HTTP_DONE, Get(server.url(path), ten).outcome);
    EXPECT_EQ("small\n", ten.body);

    Recorder eleven;
    // The eleventh redirect goes over the limit. The redirect responses received on the way are
    // not shown to the receiver, so begins stays 0.
    const HttpTransferResult result = Get(server.url("redirect/302/" + path), eleven);
    EXPECT_EQ(qorv::platform::E_HTTP_FAILED, result.outcome);
    EXPECT_EQ(CURLE_TOO_MANY_REDIRECTS, result.code);
    EXPECT_FALSE(result.message.empty());
    EXPECT_EQ(0, eleven.begins);
}

TEST_F(HttpClientTest, OnlyHttpHttpsAndFtp) {
    // The first URL is given directly; the other two arrive as redirects from an allowed http
    // address. The limit on schemes therefore has to cover redirect targets as well as the URL
    // passed in.
    const std::string cases[] = {
        "file:///etc/hostname",
        server.url("redirect-to/302/x.bin?file:///etc/hostname"),
        server.url("redirect-to/301/x.bin?dict://127.0.0.1:1/x"),
    };
    for (const std::string &url : cases) {
        SCOPED_TRACE(url);
        Recorder recorder;
        const HttpTransferResult result = Get(url, recorder);
        EXPECT_EQ(qorv::platform::E_HTTP_FAILED, result.outcome);
        EXPECT_EQ(CURLE_UNSUPPORTED_PROTOCOL, result.code);
        EXPECT_EQ(0, recorder.begins);
        // A scheme that is not allowed stays so, hence no second attempt.
        EXPECT_EQ(1, result.attempts);
    }
}

TEST_F(HttpClientTest, UserAgent) {
    Recorder recorder;
    EXPECT_EQ(qorv::platform::E_HTTP_DONE, Get(server.url("agent/a.txt"), recorder).outcome);
    EXPECT_EQ("VYN_CORE_ENGINE", recorder.body);
}

TEST_F(HttpClientTest, StalledBodyIsAbortedAfterThreeSeconds) {
    Recorder recorder;
    const auto start = std::chrono::steady_clock::now();
    const HttpTransferResult result = Get(server.url("stall/s.bin"), recorder);
    const double seconds = Seconds(start);
    EXPECT_EQ(qorv::platform::E_HTTP_FAILED, result.outcome);
    EXPECT_TRUE(result.started);
    // What arrived before the silence is still counted, although the transfer failed.
    EXPECT_EQ(1024u, result.bytes);
    EXPECT_EQ("No data received for 3000 ms", result.message);
    EXPECT_EQ(1, result.attempts); // a connection was made: no retry
    // A little under the limit of 3 s, to leave room for the coarseness of timers.
    EXPECT_GE(seconds, 2.9);
    // The server holds the stall for minutes: the bound only catches a transfer that waits it out.
    EXPECT_LT(seconds, 30.0);
}

TEST_F(HttpClientTest, TimeLimitEndsATricklingBody) {
    Recorder recorder;
    std::unique_ptr<HttpClient> client = HttpClient::Create();
    // Shorter than the stall limit of 3 s, and the body keeps arriving, so silence cannot be what
    // ends this transfer.
    client->SetTimeLimitMs(2000);
    const auto start = std::chrono::steady_clock::now();
    const HttpTransferResult result = client->Get(server.url("trickle/t.bin"), recorder);
    const double seconds = Seconds(start);
    EXPECT_EQ(qorv::platform::E_HTTP_FAILED, result.outcome);
    EXPECT_EQ(CURLE_OPERATION_TIMEDOUT, result.code);
    EXPECT_TRUE(result.started);
    EXPECT_GE(result.bytes, 2u); // it never went silent for the stall limit
    EXPECT_EQ(1, result.attempts);
    EXPECT_GE(seconds, 1.9);
    EXPECT_LT(seconds, 20.0); // the trickle never ends; the time-out code shows the limit ended it
}

// A transfer that never ends by itself (one byte every 2 s, or a server that takes the
// connection and says nothing) ends soon after its cancel flag is set on another thread.
TEST_F(HttpClientTest, ACancelEndsASlowOrSilentTransferAtOnce) {
    SilentListener silent;
    const struct {
        const char *name;
        std::string url;
        // Whether a response has begun by the time of the cancel: the silent server accepts the
        // connection but sends no header.
        bool started;
    } cases[] = {
        {"one byte every 2 s", server.url("slow/s.bin"), true},
        {"silent", silent.url("s.bin"), false},
    };
    for (const auto &c : cases) {
        Recorder recorder;
        qorvtest::ProcessorStretch busy; // the cancel's bound grows with the load
        std::unique_ptr<HttpClient> client = HttpClient::Create();
        // This flag and done are read and written by two threads at once, hence atomic. The result
        // and the recorder are plain and may be read only after the join.
        std::atomic<bool> cancel{false};
        client->SetCancelFlag(&cancel);
        std::atomic<bool> done{false};
        double seconds = 0;
        HttpTransferResult result;
        std::thread transfer([&] {
            result = client->Get(c.url, recorder);
            done = true;
        });
        // Long enough for the slow response to begin, yet below the stall limit of 3 s, so neither
        // transfer can have ended by itself when the flag is set.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_FALSE(done) << c.name;
        const auto start = std::chrono::steady_clock::now();
        cancel = true;
        transfer.join();
        seconds = Seconds(start);
        EXPECT_EQ(qorv::platform::E_HTTP_FAILED, result.outcome) << c.name;
        EXPECT_TRUE(result.cancelled) << c.name;
        EXPECT_EQ("The transfer was cancelled", result.message) << c.name;
        EXPECT_EQ(c.started, result.started) << c.name;
        EXPECT_EQ(1, result.attempts) << c.name;
        EXPECT_LT(seconds, busy.Bound(0.5)) << c.name;
    }
}

TEST(HttpClientConnect, ACancelEndsTheRetries) {
    // Keeps libcurl from sending the request to a proxy named in the environment, which would
    // answer in place of the local port. Set before the second thread starts, as setenv is not
    // safe beside other threads that read the environment.
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    const FullListener unanswered;
    const std::string url = unanswered.url("a.bin");
    Recorder recorder;
    std::unique_ptr<HttpClient> client = HttpClient::Create();
    std::atomic<bool> cancel{false};
    client->SetCancelFlag(&cancel);
    std::thread canceller([&cancel] {
        // Falls within the first attempt, which would time out after 1 s. The bound of 1.5 s below
        // then leaves 0.7 s for the cancel to take effect.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        cancel = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const HttpTransferResult result = client->Get(url, recorder);
    const double seconds = Seconds(start);
    canceller.join();
    EXPECT_TRUE(result.cancelled);
    // The code libcurl gives when a callback tells it to stop, which sets a cancel apart from a
    // connection that timed out.
    EXPECT_EQ(CURLE_ABORTED_BY_CALLBACK, result.code);
    EXPECT_LT(result.attempts, 6);
    EXPECT_LT(seconds, 1.5); // six attempts with their pauses take 8.5 s at least
}

TEST_F(HttpClientTest, ReceiverWriteFailureEndsTransfer) {
    Recorder recorder;
    recorder.failWrites = true;
    const HttpTransferResult result = Get(server.url("ok/a.png"), recorder);
    // Begin accepted this response, so the outcome is a failure and not E_HTTP_REFUSED, which
    // stands for a false from Begin.
    EXPECT_EQ(qorv::platform::E_HTTP_FAILED, result.outcome);
    EXPECT_EQ(CURLE_WRITE_ERROR, result.code);
    EXPECT_TRUE(result.started);
}

TEST_F(HttpClientTest, PostSendsTheBodyAndFollowsRedirectsAsBrowsersDo) {
    std::unique_ptr<HttpClient> client = HttpClient::Create();
    // The length keeps the zero bytes that a plain literal would lose: 15 characters, a zero,
    // "end" and the literal's closing zero make 20. A client that treated the body as a C string
    // would send 15.
    const std::string body("a=1&b=%E3%81%82\0end", 20);
    Recorder echoed;
    HttpTransferResult result =
        client->Post(server.url("echo/x"), "application/x-www-form-urlencoded", body, echoed);
    EXPECT_EQ(qorv::platform::E_HTTP_DONE, result.outcome);
    EXPECT_EQ(200, echoed.start.status);
    EXPECT_EQ(body, echoed.body);

    // 303 turns the post into a GET of the new place; 307 posts the same body again there.
    Recorder seeOther;
    client->Post(server.url("redirect/303/ok/after303"), "text/plain", "first", seeOther);
    Recorder temporary;
    client->Post(server.url("redirect/307/echo/after307"), "text/plain", "second", temporary);
    EXPECT_EQ("second", temporary.body);
    const std::vector<qorvtest::HttpTestServer::Request> log = server.requestLog();
    // One request for the echo, two for the 303 and two for the 307. Entry 3 is the post that was
    // answered with 307, entry 4 its repetition at the new place.
    ASSERT_EQ(5u, log.size());
    EXPECT_EQ("POST", log[0].method);
    EXPECT_EQ("POST", log[1].method);
    EXPECT_EQ("first", log[1].body);
    EXPECT_EQ("GET", log[2].method);
    EXPECT_EQ("/ok/after303", log[2].path);
    EXPECT_EQ("POST", log[4].method);
    EXPECT_EQ("/echo/after307", log[4].path);
    EXPECT_EQ("second", log[4].body);

    // Only http and https take posts.
    Recorder refused;
    // The address is the port of the running http server, so a request sent in spite of the scheme
    // would appear in its log; the log staying at five shows that none was.
    result = client->Post("ftp://127.0.0.1:" + std::to_string(server.port()) + "/x", "text/plain",
                          "x", refused);
    EXPECT_EQ(qorv::platform::E_HTTP_FAILED, result.outcome);
    EXPECT_EQ(0, refused.begins);
    EXPECT_EQ(5u, server.requestLog().size());
}

TEST(HttpClientConnect, PostToARefusedConnectionFailsWithLibcurlsText) {
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    const std::string url = "http://127.0.0.1:" + std::to_string(qorvtest::UnusedPort()) + "/x";
    Recorder recorder;
    const HttpTransferResult result = HttpClient::Create()->Post(url, "text/plain", "x", recorder);
    EXPECT_EQ(qorv::platform::E_HTTP_FAILED, result.outcome);
    EXPECT_EQ(CURLE_COULDNT_CONNECT, result.code);
    // A refused connection is not retried for a post, as it is not for a get.
    EXPECT_EQ(1, result.attempts);
    EXPECT_FALSE(result.message.empty());
}

// A refusal is told at once: the host answered that nobody listens. A connection that gets no
// answer at all is tried five times more, half a second apart.
TEST(HttpClientConnect, ARefusalIsFinalAndAnUnansweredConnectionIsRetriedFiveTimes) {
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    const std::string refusing =
        "http://127.0.0.1:" + std::to_string(qorvtest::UnusedPort()) + "/a.bin";
    Recorder recorder;
    qorvtest::ProcessorStretch busy; // the refusal's bound grows with the load
    busy.AwaitSamples(3); // the load before the call
    auto start = std::chrono::steady_clock::now();
    HttpTransferResult result = HttpClient::Create()->Get(refusing, recorder);
    double seconds = Seconds(start);
    EXPECT_EQ(qorv::platform::E_HTTP_FAILED, result.outcome);
    EXPECT_EQ(CURLE_COULDNT_CONNECT, result.code);
    EXPECT_EQ(1, result.attempts);
    EXPECT_EQ(0, recorder.begins);
    // Below a single pause between attempts, so even one retry would be noticed on an idle
    // machine.
    EXPECT_LT(seconds, busy.Bound(0.4)); // one pause would be 0.5 s when idle

    const FullListener unanswered;
    start = std::chrono::steady_clock::now();
    // The recorder is used again without a reset, so begins being 0 afterwards covers both
    // transfers.
    result = HttpClient::Create()->Get(unanswered.url("a.bin"), recorder);
    seconds = Seconds(start);
    EXPECT_EQ(qorv::platform::E_HTTP_FAILED, result.outcome);
    // The first attempt and its five repetitions.
    EXPECT_EQ(6, result.attempts);
    EXPECT_EQ(0, recorder.begins);
    EXPECT_GE(seconds, 8.4); // six connection time-outs of 1 s and five pauses of 500 ms
    EXPECT_LT(seconds, 40.0);
}

TEST(HttpClientConnect, TimeLimitCoversTheRetries) {
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    const FullListener unanswered;
    const std::string url = unanswered.url("a.bin");
    Recorder recorder;
    std::unique_ptr<HttpClient> client = HttpClient::Create();
    // The limit runs over the whole call, not over each attempt. An attempt gives up after 1 s,
    // before 1200 ms are reached, so a limit counted anew for each one would never act and all six
    // would be made.
    client->SetTimeLimitMs(1200);
    const auto start = std::chrono::steady_clock::now();
    const HttpTransferResult result = client->Get(url, recorder);
    const double seconds = Seconds(start);
    EXPECT_EQ(qorv::platform::E_HTTP_FAILED, result.outcome);
    // An unanswered attempt that runs out of time gives this code too, so it is the number of
    // attempts below that shows the limit at work.
    EXPECT_EQ(CURLE_OPERATION_TIMEDOUT, result.code);
    EXPECT_LT(result.attempts, 6); // the pauses alone would outlast the limit
    EXPECT_LT(seconds, 12.0);
}

TEST(HttpClientFtp, FilesComeWithoutStatusAndFailuresFromLibcurl) {
    qorvtest::TempDir root;
    root.write("pub/data.bin", "ftp data\n");
    qorvtest::HttpTestServer::Options options = qorvtest::HttpTestServer::Serving(root.path());
    options.ftp = true;
    qorvtest::HttpTestServer server(options);

    Recorder found;
    HttpTransferResult result = HttpClient::Create()->Get(server.url("pub/data.bin"), found);
    EXPECT_EQ(qorv::platform::E_HTTP_DONE, result.outcome);
    EXPECT_EQ(1, found.begins);
    // Begin is called for FTP as well, but there is no status to judge: it stays 0, which the
    // recorder accepts.
    EXPECT_FALSE(found.start.isHttp);
    EXPECT_EQ(0, found.start.status);
    EXPECT_EQ("ftp data\n", found.body);

    Recorder missing;
    result = HttpClient::Create()->Get(server.url("pub/missing.bin"), missing);
    // Over http a missing file reaches the receiver as a 404 that it may accept. Here libcurl
    // itself ends the transfer, so the receiver is not asked.
    EXPECT_EQ(qorv::platform::E_HTTP_FAILED, result.outcome);
    EXPECT_EQ(CURLE_REMOTE_FILE_NOT_FOUND, result.code);
    EXPECT_EQ(0, missing.begins);
}

TEST(HttpClientTls, SelfSignedCertificateIsRefused) {
    qorvtest::TempDir dir;
    const std::string cert = dir.file("cert.pem"), key = dir.file("key.pem");
    // Both files must exist before the server is started, since its options carry just their
    // paths.
    qorvtest::MakeSelfSignedCertificate(cert, key);
    qorvtest::HttpTestServer::Options options;
    options.cert = cert;
    options.key = key;
    qorvtest::HttpTestServer server(options);
    Recorder recorder;
    const HttpTransferResult result = HttpClient::Create()->Get(server.url("ok/a.png"), recorder);
    EXPECT_EQ(qorv::platform::E_HTTP_FAILED, result.outcome);
    // The check fails during the handshake, before any request is sent, so there is no response
    // and Begin is not called. If verification of the peer were turned off, the transfer would
    // succeed and this test would fail.
    EXPECT_EQ(CURLE_PEER_FAILED_VERIFICATION, result.code);
    EXPECT_EQ(0, recorder.begins);
    EXPECT_EQ("", recorder.body);
}

} // namespace
