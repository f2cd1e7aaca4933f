// The HTTP module: HttpClient's transfers through libcurl.
#include "platform/net/HttpModule.h"

#include <curl/curl.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <thread>

namespace qorv {
namespace platform {

namespace {

// Fetches and posts URLs through libcurl, delivering the body piece by piece to an HttpReceiver.
// Get and Post both go to Run, which calls Attempt until a try ends in something other than a
// failed connection. Attempt sets every option anew and lets Perform drive the handle; meanwhile
// libcurl calls back into a Transfer, whose flags Attempt then turns into the result. The easy and
// multi handles are shared by all calls on one client, so a client carries one transfer at a time.
typedef std::chrono::steady_clock Clock;

const char *const UserAgent = "VYN_CORE_ENGINE";
const char *const Protocols = "http,https,ftp";

// libcurl's global set-up is not thread-safe and must run once per process.
bool GlobalInit() {
    // The outcome is kept with the once flag: after a failed set-up no later call tries again, and
    // NewClient goes on returning null for the life of the process.
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ready;
}

// Asks the handle rather than the URL the caller gave, because a redirect may have changed the
// scheme by the time the final response arrives.
bool SchemeIsHttp(CURL *handle) {
    char *scheme = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_SCHEME, &scheme) != CURLE_OK || scheme == nullptr)
        return false;
    // libcurl may report the scheme in upper or lower case, hence the comparison without regard to
    // case.
    return strcasecmp(scheme, "http") == 0 || strcasecmp(scheme, "https") == 0;
}

bool IsHttpUrl(const std::string &url) {
    return strncasecmp(url.c_str(), "http://", 7) == 0 ||
           strncasecmp(url.c_str(), "https://", 8) == 0;
}

constexpr long ConnectTimeoutMs = HttpClient::ConnectTimeoutMs;
constexpr int ConnectRetries = HttpClient::ConnectRetries;
constexpr long RetryDelayMs = HttpClient::RetryDelayMs;
constexpr long StallTimeoutMs = HttpClient::StallTimeoutMs;
constexpr long MaxRedirects = HttpClient::MaxRedirects;

//! Waits `ms`, looking at the cancel flag as a transfer does; true when it was set.
bool WaitOrCancel(long ms, const std::atomic<bool> *cancel) {
    // A steady clock, so that setting the system time neither stretches nor cuts the pause.
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        if (cancel != nullptr && cancel->load())
            return true;
        // Sleeps in slices of a fifth of CancelCheckMs, so a cancel is noticed within about one
        // slice; the pause may overrun its end by as much.
        std::this_thread::sleep_for(std::chrono::milliseconds(HttpClient::CancelCheckMs / 5));
    }
    // One more look, for a flag set during the last slice or when the wait was zero.
    return cancel != nullptr && cancel->load();
}

class CurlHttpClient : public HttpClientImpl {
public:
    // Takes ownership of both handles, which must not be null; copying is deleted because a copy
    // would free them twice.
    CurlHttpClient(CURL *handle, CURLM *multi) : m_handle(handle), m_multi(multi) {}
    ~CurlHttpClient() override {
        curl_easy_cleanup(m_handle);
        curl_multi_cleanup(m_multi);
    }
    CurlHttpClient(const CurlHttpClient &) = delete;
    CurlHttpClient &operator=(const CurlHttpClient &) = delete;

    HttpTransferResult Get(const std::string &url, HttpReceiver &receiver, long timeLimitMs,
                           const std::atomic<bool> *cancel) override;
    HttpTransferResult Post(const std::string &url, const std::string &contentType,
                            const std::string &body, HttpReceiver &receiver, long timeLimitMs,
                            const std::atomic<bool> *cancel) override;

private:
    struct Transfer;
    // Holds the post for the whole of Run, since libcurl is given a pointer to the body and not a
    // copy, and a retry sends it again.
    struct PostData {
        std::string contentType;
        std::string body;
    };
    //! Tries a transfer, again while no connection comes about.
    HttpTransferResult Run(const std::string &url, const PostData *post, HttpReceiver &receiver,
                           long timeLimitMs, const std::atomic<bool> *cancel);
    //! One attempt; `connected` tells whether a connection was made.
    HttpTransferResult Attempt(const std::string &url, const PostData *post, Transfer &transfer,
                               bool &connected, long timeLimitMs);
    //! The transfer set up on the handle, run to its end or to the transfer's cancel flag.
    CURLcode Perform(Transfer &transfer);

    CURL *m_handle;
    CURLM *m_multi;
};

// State of one attempt, shared with libcurl's callbacks.
struct CurlHttpClient::Transfer {
    CURL *handle = nullptr;
    HttpReceiver *receiver = nullptr;
    // Set once the receiver has accepted Begin; from then on Run makes no further attempt, so a
    // receiver never sees the start of a response twice.
    bool started = false;
    bool refused = false;
    bool writeFailed = false;
    bool stalled = false;
    bool heardFromServer = false; // a header line arrived
    const std::atomic<bool> *cancel = nullptr;
    // Set by Perform, not by a callback, when it leaves its loop because of the cancel flag.
    bool cancelled = false;
    std::uint64_t bytes = 0;
    // The download total at the last progress call, compared with the next one to see whether
    // anything moved.
    curl_off_t lastNow = 0;
    Clock::time_point lastData;
    char error[CURL_ERROR_SIZE];

    // Hands the final response to the receiver once; false when it refuses.
    bool BeginFinal() {
        // Runs at the first body bytes, or from Attempt after a successful transfer without a
        // body. The handle's details then belong to the response that is delivered, not to a
        // redirect on the way.
        HttpResponseStart start;
        start.isHttp = SchemeIsHttp(handle);
        if (start.isHttp) {
            // An FTP reply code also comes back as CURLINFO_RESPONSE_CODE, so the status is filled
            // in for http and https alone.
            long status = 0;
            if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK)
                start.status = status;
        }
        // libcurl gives -1 when the server did not tell the size, and that is passed on as it is.
        curl_off_t length = -1;
        if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
            start.length = length;
        if (!receiver->Begin(start)) {
            refused = true;
            return false;
        }
        started = true;
        return true;
    }

    static size_t OnWrite(char *data, size_t size, size_t count, void *user) {
        Transfer &t = *static_cast<Transfer *>(user);
        // Returning anything but this length makes libcurl fail the transfer with
        // CURLE_WRITE_ERROR; refused and writeFailed record which of the two reasons it was.
        const size_t length = size * count;
        t.lastData = Clock::now();
        if (length == 0)
            return 0;
        if (!t.started && !t.BeginFinal())
            return 0; // short of the length: libcurl ends the transfer
        if (!t.receiver->Write(data, length)) {
            t.writeFailed = true;
            return 0;
        }
        // Counted after the receiver took the block, so a block it turned down is not in the
        // total.
        t.bytes += length;
        return length;
    }

    static size_t OnHeader(char *, size_t size, size_t count, void *user) {
        Transfer &t = *static_cast<Transfer *>(user);
        // Headers of redirects count too: this asks whether a server spoke at all, not whether the
        // final response came.
        t.heardFromServer = true;
        t.lastData = Clock::now();
        return size * count;
    }

    // Called about once a second even while nothing arrives: aborts a silent transfer.
    static int OnProgress(void *user, curl_off_t, curl_off_t now, curl_off_t, curl_off_t) {
        Transfer &t = *static_cast<Transfer *>(user);
        const Clock::time_point at = Clock::now();
        // Compared for a difference and not for growth, as the count may start over when a
        // redirect is followed.
        if (now != t.lastNow) {
            t.lastNow = now;
            t.lastData = at;
        }
        // The silence is measured from the start of the attempt or from the last sign of data.
        // Returning 1 ends the transfer with CURLE_ABORTED_BY_CALLBACK, the same code a cancel
        // gives, so stalled is what tells the two apart.
        if (at - t.lastData > std::chrono::milliseconds(StallTimeoutMs)) {
            t.stalled = true;
            return 1;
        }
        return 0;
    }
};

HttpTransferResult CurlHttpClient::Attempt(const std::string &url, const PostData *post,
                                           Transfer &t, bool &connected, long timeLimitMs) {
    CURL *handle = m_handle;
    // Clears what the last transfer left behind, such as the post options and pointers to a
    // Transfer and a header list that are gone by now. Every option must therefore be set again
    // below.
    curl_easy_reset(handle);
    t.error[0] = '\0';
    t.lastData = Clock::now();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_USERAGENT, UserAgent);
    // Keeps libcurl from using signals for its timeouts, which would not do in a process with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, ConnectTimeoutMs);
    if (timeLimitMs > 0)
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, timeLimitMs);
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, MaxRedirects);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, Protocols);
    // Redirects are held to the same list, so a server cannot lead the transfer to another scheme
    // such as file.
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, Protocols);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, t.error);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Transfer::OnWrite);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &Transfer::OnProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &t);
    // Progress calls are off by default; without this line OnProgress would never run and a silent
    // transfer would not be noticed.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_slist *headers = nullptr;
    if (post != nullptr) {
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        // The pointer is not copied, and the explicit size lets a body contain zero bytes.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, post->body.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(post->body.size()));
        // 301 and 302 turn into GET as browsers do; 307 and 308 keep the post.
        curl_easy_setopt(handle, CURLOPT_POSTREDIR, 0L);
        const std::string type = "Content-Type: " + post->contentType;
        headers = curl_slist_append(headers, type.c_str());
        // No "Expect: 100-continue" pause before the body.
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
    }

    const CURLcode code = Perform(t);
    // Freed only now, because libcurl reads the list during the transfer without copying it.
    curl_slist_free_all(headers);
    HttpTransferResult result;
    result.code = code;
    // A refusal is the host's own answer that nobody listens there: trying again changes nothing.
    long osError = 0;
    curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &osError);
    // A refusal counts as connected here, which is what keeps Run from trying again. For example,
    // CURLE_COULDNT_CONNECT with ECONNREFUSED ends after one attempt, while the same code with
    // ETIMEDOUT is retried.
    connected = t.heardFromServer || (code == CURLE_COULDNT_CONNECT && osError == ECONNREFUSED);
    if (code == CURLE_OK && !t.started && !t.refused)
        t.BeginFinal(); // a complete transfer with an empty body
    result.started = t.started;
    result.answered = t.heardFromServer;
    result.bytes = t.bytes;
    // Looked at before the code: a refusal at the first bytes leaves CURLE_WRITE_ERROR, one for an
    // empty body leaves CURLE_OK, and both are reported as refused with code 0.
    if (t.refused) {
        result.outcome = E_HTTP_REFUSED;
        result.code = 0;
    } else if (code == CURLE_OK) {
        result.outcome = E_HTTP_DONE;
    } else {
        result.outcome = E_HTTP_FAILED;
        result.cancelled = t.cancelled;
        // The specific reasons come before libcurl's text, which would speak only of an aborted
        // callback or a failed write.
        if (t.cancelled)
            result.message = "The transfer was cancelled";
        else if (t.stalled)
            result.message = "No data received for " + std::to_string(StallTimeoutMs) + " ms";
        else if (t.writeFailed)
            result.message = "The downloaded data could not be written";
        else
            result.message = t.error[0] != '\0' ? t.error : curl_easy_strerror(code);
    }
    return result;
}

CURLcode CurlHttpClient::Perform(Transfer &t) {
    // libcurl's own loop waits up to a second between looks: too long for a cancel, so the
    // loop is ours.
    if (curl_multi_add_handle(m_multi, m_handle) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode code = CURLE_OK;
    int running = 1;
    while (running != 0) {
        if (curl_multi_perform(m_multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        // Looked at before the cancel flag, so a transfer that has just finished keeps its own
        // result.
        if (running == 0)
            break;
        if (t.cancel != nullptr && t.cancel->load()) {
            t.cancelled = true;
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // Returns early when a socket has something to do; CancelCheckMs bounds the wait and with
        // it the delay before a cancel is seen.
        curl_multi_poll(m_multi, nullptr, 0, static_cast<int>(HttpClient::CancelCheckMs), nullptr);
    }
    int left = 0;
    // The transfer's own result comes through the message queue, not from curl_multi_perform. It
    // must be read before the handle is removed, and it does not replace the code of a cancel.
    while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == m_handle && !t.cancelled)
            code = message->data.result;
    }
    // Needed on every way out of the loop: it ends a cancelled transfer, and the handle could not
    // be added again for the next attempt while still attached.
    curl_multi_remove_handle(m_multi, m_handle);
    return code;
}

HttpTransferResult CurlHttpClient::Get(const std::string &url, HttpReceiver &receiver,
                                       long timeLimitMs, const std::atomic<bool> *cancel) {
    return Run(url, nullptr, receiver, timeLimitMs, cancel);
}

HttpTransferResult CurlHttpClient::Post(const std::string &url, const std::string &contentType,
                                        const std::string &body, HttpReceiver &receiver,
                                        long timeLimitMs, const std::atomic<bool> *cancel) {
    const PostData post{contentType, body};
    // The protocol list set in Attempt also admits ftp, so a post is checked here before any
    // transfer begins.
    if (!IsHttpUrl(url)) {
        HttpTransferResult result;
        result.code = CURLE_UNSUPPORTED_PROTOCOL;
        result.message = "Only http and https URLs can be posted to";
        return result;
    }
    return Run(url, &post, receiver, timeLimitMs, cancel);
}

HttpTransferResult CurlHttpClient::Run(const std::string &url, const PostData *post,
                                       HttpReceiver &receiver, long timeLimitMs,
                                       const std::atomic<bool> *cancel) {
    HttpTransferResult result;
    // Without a limit this is simply the present moment and is not consulted. With one, it spans
    // all attempts and the pauses between them.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeLimitMs);
    for (int attempt = 0; attempt <= ConnectRetries; ++attempt) {
        // No pause that would use up what is left of the whole transfer's time.
        if (attempt > 0 && timeLimitMs > 0 &&
            deadline - Clock::now() <= std::chrono::milliseconds(RetryDelayMs))
            break;
        // The result still holds the failed attempt before the pause, its attempt count included;
        // only the cancel is written over it.
        if (attempt > 0 && WaitOrCancel(RetryDelayMs, cancel)) {
            result.cancelled = true;
            result.code = CURLE_ABORTED_BY_CALLBACK;
            result.message = "The transfer was cancelled";
            break;
        }
        long left = 0;
        if (timeLimitMs > 0) {
            left = static_cast<long>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count());
            // Attempt takes 0 as no limit, so a spent budget must not reach it as such: 0.4 ms
            // left is cut to 0 and then raised to 1.
            left = left > 0 ? left : 1;
        }
        // A new one for each attempt, so that no flag, byte count or error text carries over.
        Transfer t;
        t.handle = m_handle;
        t.receiver = &receiver;
        t.cancel = cancel;
        bool connected = false;
        result = Attempt(url, post, t, connected, left);
        // Set after the call, because Attempt returns a whole new result.
        result.attempts = attempt + 1;
        // Only a connection that never came about is tried again; nothing was delivered then.
        const bool connectFailed =
            (result.code == CURLE_COULDNT_CONNECT || result.code == CURLE_OPERATION_TIMEDOUT) &&
            !connected && !t.stalled;
        if (result.outcome != E_HTTP_FAILED || result.started || !connectFailed || result.cancelled)
            break;
    }
    return result;
}

// Returns null on failure with nothing left allocated; otherwise the caller owns the client.
HttpClientImpl *NewClient() {
    if (!GlobalInit())
        return nullptr;
    CURL *handle = curl_easy_init();
    if (handle == nullptr)
        return nullptr;
    CURLM *multi = curl_multi_init();
    if (multi == nullptr) {
        curl_easy_cleanup(handle);
        return nullptr;
    }
    return new CurlHttpClient(handle, multi);
}

const HttpModule kModule = {kHttpModuleVersion, &NewClient};

} // namespace
} // namespace platform
} // namespace qorv

// Untyped, as the engine calls every module's export.
extern "C" __attribute__((visibility("default"))) const void *QorvHttpModule() {
    return &qorv::platform::kModule;
}
