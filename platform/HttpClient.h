#pragma once
// Downloads of one URL (http, https or ftp) and form posts, through libcurl, streamed to a
// receiver. libcurl is reached through the HTTP module (net/HttpModule.h), loaded at the first
// Create.
// Connections time out after 1000 ms and are retried 5 times, 500 ms apart (a refused one is
// not: the host has answered that nobody listens there); a transfer that
// gets no data for 3000 ms is aborted; at most 10 redirects are followed, to http, https or
// ftp only; TLS peers are verified; proxies come from the environment.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qorv {
namespace platform {

//! The final response of a transfer, as its receiver first sees it.
struct HttpResponseStart {
    bool isHttp = false;      //!< spoken over HTTP or HTTPS (after redirects)
    long status = 0;          //!< the final status; 0 when none was received (and for ftp)
    std::int64_t length = -1; //!< the body's length as announced; -1 when none was
};

//! Receives the body of one download.
class HttpReceiver {
public:
    virtual ~HttpReceiver() = default;
    //! Called once, before the first data of the final response, or at the end of a complete
    //! transfer with an empty body. False refuses the response: nothing more is delivered.
    virtual bool Begin(const HttpResponseStart &start) = 0;
    //! One chunk of the body, in order; false stops the transfer as a failure.
    virtual bool Write(const char *data, std::size_t size) = 0;
};

//! How a transfer ended.
enum E_HTTP_OUTCOME : int {
    E_HTTP_DONE = 0,    //!< complete; Begin accepted the response
    E_HTTP_REFUSED = 1, //!< Begin refused the response
    E_HTTP_FAILED = 2,  //!< libcurl (or the receiver's Write) ended it
};

struct HttpTransferResult {
    E_HTTP_OUTCOME outcome = E_HTTP_FAILED;
    int code = 0;            //!< libcurl's result code; 0 when done
    std::string message;     //!< libcurl's error text for a failure
    bool started = false;    //!< Begin was called and accepted: the receiver may hold data
    bool cancelled = false;  //!< the cancel flag ended it
    bool answered = false;   //!< the server sent a header line (a redirect's included)
    std::uint64_t bytes = 0; //!< body bytes delivered
    int attempts = 0;        //!< connection attempts made
};

class HttpClientImpl;

class HttpClient {
public:
    //! A client with its own libcurl handle; null when libcurl cannot make one or the HTTP
    //! module cannot be loaded (UnavailableReason then says why).
    static std::unique_ptr<HttpClient> Create();
    //! Why the HTTP module cannot be loaded (it is loaded if need be); empty when it can.
    static std::string UnavailableReason();
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    //! Downloads `url` (UTF-8) into `receiver`, synchronously on the calling thread.
    HttpTransferResult Get(const std::string &url, HttpReceiver &receiver);
    //! Posts `body` with the header "Content-Type: `contentType`" to an http or https `url`
    //! and streams the reply into `receiver`, with the limits of Get. A redirect answered with
    //! 301, 302 or 303 is followed with GET, 307 and 308 post again.
    HttpTransferResult Post(const std::string &url, const std::string &contentType,
                            const std::string &body, HttpReceiver &receiver);

    //! Limits each later transfer as a whole, connection attempts included, to `ms`
    //! milliseconds (0: no limit beyond the ones above): a server that trickles its data never
    //! stalls, and would otherwise hold the caller for as long as it likes.
    void SetTimeLimitMs(long ms) { m_timeLimitMs = ms > 0 ? ms : 0; }
    //! Later transfers end, as failed and cancelled, within CancelCheckMs of `flag` turning
    //! true (set from any thread); null: none. The flag must outlive the transfers.
    void SetCancelFlag(const std::atomic<bool> *flag) { m_cancel = flag; }

    // The limits above, for callers and tests that need to reason about durations.
    static constexpr long ConnectTimeoutMs = 1000;
    static constexpr int ConnectRetries = 5;
    static constexpr long RetryDelayMs = 500;
    static constexpr long StallTimeoutMs = 3000;
    static constexpr long MaxRedirects = 10;
    static constexpr long CancelCheckMs = 50;

private:
    explicit HttpClient(HttpClientImpl *impl);

    std::unique_ptr<HttpClientImpl> m_impl;
    long m_timeLimitMs = 0;
    const std::atomic<bool> *m_cancel = nullptr;
};

} // namespace platform
} // namespace qorv
