/*
 * Downloads a URL into a temporary file and talks to network converters by a check request and a
 * form post. Each transfer builds its own HTTP client, gives it the shared time limit and cancel
 * flag, and lets a small receiver take the body and judge the status. DownloadToTempFile records
 * why it failed, and DownloadFailureText puts such a reason into words. Failures travel
 * differently: downloads and checks can throw when a transfer never started, while PostForm puts
 * the text into its reply.
 */
#include "frontend/core/HttpAccess.h"

#include <cwchar>
#include <fstream>
#include <memory>

#include <curl/curl.h>

#include "platform/CodePage.h"
#include "platform/FileQueries.h"
#include "platform/Folders.h"
#include "platform/HttpClient.h"
#include "platform/PercentDecoding.h"

#include "frontend/core/Exception.h"
#include "frontend/core/MessageTable.h"
#include "frontend/core/TextFormat.h"

namespace qorvpl {

namespace fs = qorv::platform;

namespace {

const wchar_t *const kSource = L"HttpAccess";

// Case-sensitive, so DownloadToTempFile refuses "HTTP:"; a text shorter than `start` simply does
// not match.
bool StartsWith(const std::wstring &text, const wchar_t *start) {
    return text.compare(0, std::wcslen(start), start) == 0;
}

// Folds only A to Z of `text`, independent of the locale; `start` has to be lower case already, or
// its capitals never match.
bool StartsWithIgnoringCase(const std::wstring &text, const char *start) {
    std::size_t i = 0;
    for (; start[i] != '\0'; ++i) {
        if (i >= text.size())
            return false;
        wchar_t c = text[i];
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != static_cast<wchar_t>(start[i]))
            return false;
    }
    return true;
}

// The local path of a "file:" URL: "file:///p", "file://localhost/p" or "file:/p"; empty when
// it names another host.
std::string FileUrlPath(const std::string &url) {
    // The caller must have tested for "file:" first: substr throws on a text shorter than that.
    std::string rest = url.substr(5); // after "file:"
    if (rest.compare(0, 2, "//") == 0) {
        rest = rest.substr(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string::npos)
            return std::string();
        const std::string host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost")
            return std::string();
        rest = rest.substr(slash);
    }
    const std::size_t end = rest.find_first_of("?#");
    if (end != std::string::npos)
        rest.resize(end);
    return rest.empty() || rest[0] != '/' ? std::string() : fs::PercentDecoded(rest);
}

// Writes the body of an accepted response into a file; refuses an HTTP status other than 200.
class FileReceiver : public fs::HttpReceiver {
public:
    explicit FileReceiver(const std::string &path)
        : m_out(path, std::ios::binary | std::ios::trunc) {}
    bool Begin(const fs::HttpResponseStart &start) override {
        status = start.status;
        // A transfer that is not HTTP, such as ftp, is not judged by its status; a file that could
        // not be opened is refused before any data is written.
        return m_out.good() && !(start.isHttp && start.status != 200);
    }
    bool Write(const char *data, std::size_t size) override {
        m_out.write(data, static_cast<std::streamsize>(size));
        return m_out.good();
    }
    // Closing flushes the last bytes, so a full disk may show only here. The result has to be
    // tested before the file is handed out.
    bool Close() {
        m_out.close();
        return !m_out.fail();
    }
    long status = 0;

private:
    std::ofstream m_out;
};

// Keeps the body in memory; `okOnly` refuses an HTTP status other than 200.
class TextReceiver : public fs::HttpReceiver {
public:
    // PostForm passes false so that the body of an error reply can still be shown.
    explicit TextReceiver(bool okOnly) : m_okOnly(okOnly) {}
    bool Begin(const fs::HttpResponseStart &start) override {
        status = start.status;
        return !(m_okOnly && start.isHttp && start.status != 200);
    }
    bool Write(const char *data, std::size_t size) override {
        body.append(data, size);
        return true;
    }
    std::string body;
    long status = 0;

private:
    bool m_okOnly;
};

// Removes the temporary file unless it was handed out.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string &path) : m_path(path) {}
    // Runs on each early return and on a throw alike; after Keep the file is left for the caller
    // to remove.
    ~TemporaryFile() {
        if (!m_kept && !m_path.empty())
            fs::RemoveFile(m_path);
    }
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;
    const std::string &path() const { return m_path; }
    std::wstring Keep() {
        m_kept = true;
        return fs::CodePage::FromUtf8(m_path);
    }

private:
    std::string m_path;
    bool m_kept = false;
};

[[noreturn]] void ThrowTransport(int line, const std::string &message) {
    // The message goes in as an argument and not as the format, so a percent sign in it is not
    // read as a placeholder.
    throw Exception(kSource, line, L"%s", {fs::CodePage::FromUtf8(message)});
}

//! A client; a transport error with the reason when the HTTP module cannot be loaded.
std::unique_ptr<fs::HttpClient> MakeClient() {
    std::unique_ptr<fs::HttpClient> client = fs::HttpClient::Create();
    if (!client) {
        // Null is returned only when no reason is known, so callers still have to test for it.
        const std::string why = fs::HttpClient::UnavailableReason();
        if (!why.empty())
            ThrowTransport(__LINE__, why);
    }
    return client;
}

//! The kind of a failed transfer, by the transport's code.
E_DOWNLOAD_FAILURE FailureOf(const fs::HttpTransferResult &result) {
    // Tested first, since the abort code of a cancelled transfer could otherwise be taken for a
    // stall below.
    if (result.cancelled)
        return DOWNLOAD_CANCELLED;
    // A reply that is no HTTP at all: the client refuses it before any header (a redirect to
    // a scheme it does not fetch fails the same way, after the redirect's headers).
    if (result.code == CURLE_UNSUPPORTED_PROTOCOL && !result.answered)
        return DOWNLOAD_BROKEN;
    switch (result.code) {
    case CURLE_COULDNT_CONNECT:
        return DOWNLOAD_REFUSED;
    case CURLE_ABORTED_BY_CALLBACK: // only the client's stall watch aborts a transfer
        return DOWNLOAD_STALLED;
    case CURLE_OPERATION_TIMEDOUT:
        return DOWNLOAD_TIMED_OUT;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return DOWNLOAD_BROKEN;
    default:
        return DOWNLOAD_OTHER;
    }
}

} // namespace

CHttpAccess::~CHttpAccess() = default;

void CHttpAccess::Failed(E_DOWNLOAD_FAILURE failure, const std::string &text) {
    m_lastFailure = failure;
    m_lastFailureText = fs::CodePage::FromUtf8(text);
}

// Gives the path of a file the caller then owns, or an empty text with the reason in
// m_lastFailure. It throws when the HTTP module is unavailable with a known reason, or when the
// transfer never started, unless that was a cancel, or a failed connection with `refusedIsEmpty`
// set.
std::wstring CHttpAccess::DownloadToTempFile(const std::wstring &url, bool refusedIsEmpty) {
    m_lastStatus = 0;
    m_lastAnswered = false;
    Failed(DOWNLOAD_OK, std::string());
    const bool local = StartsWith(url, L"file:");
    if (!local && !StartsWith(url, L"http:") && !StartsWith(url, L"https:") &&
        !StartsWith(url, L"ftp:")) {
        Failed(DOWNLOAD_OTHER, "Not a URL that is downloaded");
        return std::wstring();
    }
    // Declared before the receiver, so on leaving the function the stream is gone before the file
    // is removed.
    TemporaryFile file(fs::CreateTemporaryFile("vyn"));
    if (file.path().empty()) {
        Failed(DOWNLOAD_OTHER, "No temporary file could be made");
        return std::wstring();
    }

    if (local) {
        std::string error;
        const std::string source = FileUrlPath(fs::CodePage::ToUtf8(url));
        if (source.empty() || !fs::CopyRegularFile(source, file.path(), false, error)) {
            Failed(DOWNLOAD_OTHER, source.empty() ? "Not a local file" : error);
            return std::wstring();
        }
        return file.Keep();
    }

    std::unique_ptr<fs::HttpClient> client = MakeClient();
    if (!client) {
        Failed(DOWNLOAD_OTHER, "The HTTP client could not be made");
        return std::wstring();
    }
    client->SetTimeLimitMs(m_timeLimitMs);
    client->SetCancelFlag(m_cancel);
    FileReceiver receiver(file.path());
    const fs::HttpTransferResult result = client->Get(fs::CodePage::ToUtf8(url), receiver);
    const bool closed = receiver.Close();
    m_lastStatus = receiver.status;
    m_lastAnswered = result.answered;
    if (result.outcome == fs::E_HTTP_REFUSED) {
        // FileReceiver takes a status of 200 unless its stream is bad, so a refusal with 200
        // points to writing. A 404 becomes DOWNLOAD_STATUS, with the number left in m_lastStatus.
        if (receiver.status != 200)
            Failed(DOWNLOAD_STATUS, std::string());
        else
            Failed(DOWNLOAD_OTHER, "The downloaded data could not be written");
        return std::wstring();
    }
    if (result.outcome == fs::E_HTTP_FAILED) {
        // Recorded before the throw below, so the reason stays in the members even when an
        // exception leaves.
        Failed(FailureOf(result), result.message);
        if (!result.started && !result.cancelled &&
            !(refusedIsEmpty && result.code == CURLE_COULDNT_CONNECT))
            ThrowTransport(__LINE__, result.message);
        return std::wstring(); // cut off (stalled, broken): no file
    }
    // The transfer was complete but the last flush was not: a cut file must not be handed out.
    if (!closed) {
        Failed(DOWNLOAD_OTHER, "The downloaded data could not be written");
        return std::wstring();
    }
    return file.Keep();
}

std::wstring DownloadFailureText(E_DOWNLOAD_FAILURE failure, long status,
                                 const std::wstring &transportText) {
    // The reasons are the message table's, in the configured language.
    const CMessageTable &table = CMessageTable::GetInstance();
    const auto filled = [&table](int code, const std::wstring &word) {
        return FormatText(table.GetErrorText(code), {word}, kBoxTextMax);
    };
    switch (failure) {
    case DOWNLOAD_STATUS:
        return filled(STR_ERR_HTTP_STATUS, std::to_wstring(status));
    case DOWNLOAD_REFUSED:
        return table.GetErrorText(STR_ERR_HTTP_REFUSED);
    case DOWNLOAD_STALLED:
        return filled(STR_ERR_HTTP_STALLED, std::to_wstring(fs::HttpClient::StallTimeoutMs / 1000));
    case DOWNLOAD_TIMED_OUT:
        return table.GetErrorText(STR_ERR_HTTP_TIMED_OUT);
    case DOWNLOAD_BROKEN:
        return filled(STR_ERR_HTTP_BROKEN, transportText);
    // These have no wording of their own: the transport's text is used, or the table's general
    // message when it is empty.
    case DOWNLOAD_OK:
    case DOWNLOAD_OTHER:
    case DOWNLOAD_CANCELLED:
        break;
    }
    return transportText.empty() ? table.GetErrorText(STR_ERR_HTTP_UNKNOWN) : transportText;
}

// Asks for the URL with "?CHECK=check" added and accepts a reply whose body begins with "ok" in
// any case, so "OK, ready" passes too. A transfer that never started throws; one that broke off
// gives false.
bool CHttpAccess::CheckConverter(const std::wstring &url) {
    m_lastStatus = 0;
    std::unique_ptr<fs::HttpClient> client = MakeClient();
    if (!client)
        return false;
    client->SetTimeLimitMs(m_timeLimitMs);
    client->SetCancelFlag(m_cancel);
    TextReceiver receiver(true);
    const fs::HttpTransferResult result =
        client->Get(fs::CodePage::ToUtf8(url) + "?CHECK=check", receiver);
    m_lastStatus = receiver.status;
    if (result.outcome == fs::E_HTTP_FAILED && !result.started)
        ThrowTransport(__LINE__, result.message);
    if (result.outcome != fs::E_HTTP_DONE)
        return false;
    return StartsWithIgnoringCase(fs::CodePage::FromUtf8(receiver.body), "ok");
}

// On true `reply` is the converter's answer, on false the text that tells why. Failures are told
// that way and not by an exception, so the client is created directly instead of through
// MakeClient, which throws.
bool CHttpAccess::PostForm(std::wstring &reply, const std::wstring &useName,
                           const std::wstring &url, const std::wstring &script) {
    m_lastStatus = 0;
    const std::string target = fs::CodePage::ToUtf8(url);
    const std::size_t scheme = target.find("://");
    const std::string name = scheme == std::string::npos ? std::string() : target.substr(0, scheme);
    const std::size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t hostEnd = target.find_first_of("/?#", hostStart);
    const bool http =
        name.size() >= 4 && StartsWithIgnoringCase(fs::CodePage::FromUtf8(name), "http") &&
        (name.size() == 4 || (name.size() == 5 && (name[4] == 's' || name[4] == 'S')));
    if (!http || hostEnd == hostStart || hostStart >= target.size()) {
        reply = L"It failed in the URL analysis.";
        return false;
    }

    // The name `a b` and a script of `x` with a line feed give `USE=FIL&UseName=a+b&SCRIPT=x%0A`.
    const std::string body = "USE=" + UrlEncodeForm("FIL") + "&" + UrlEncodeForm("UseName") + "=" +
                             UrlEncodeForm(fs::CodePage::ToUtf8(useName)) + "&" +
                             UrlEncodeForm("SCRIPT") + "=" +
                             UrlEncodeForm(fs::CodePage::ToUtf8(script));
    std::unique_ptr<fs::HttpClient> client = fs::HttpClient::Create();
    if (!client) {
        const std::string why = fs::HttpClient::UnavailableReason();
        reply = why.empty() ? L"The memory is insufficient." : fs::CodePage::FromUtf8(why);
        return false;
    }
    client->SetTimeLimitMs(m_timeLimitMs);
    client->SetCancelFlag(m_cancel);
    TextReceiver receiver(false);
    const fs::HttpTransferResult result =
        client->Post(target, "application/x-www-form-urlencoded", body, receiver);
    m_lastStatus = receiver.status;
    if (result.outcome != fs::E_HTTP_DONE) {
        // Not sent, or the answer broke off: a failure, never an empty success.
        reply = fs::CodePage::FromUtf8(result.message);
        return false;
    }
    reply =
        fs::CodePage::FromUtf8(receiver.body); // decoded whole: no character is split between reads
    // The server's own text is preferred; only an empty body gets a line such as "HTTP status
    // 404".
    if (receiver.status >= 400) {
        if (reply.empty())
            reply = L"HTTP status " + std::to_wstring(receiver.status);
        return false;
    }
    // A converter can report failure under a good status too: a body beginning with "error", in
    // any case, makes the post fail and stays in `reply`.
    return !StartsWithIgnoringCase(reply, "error");
}

std::string UrlEncodeForm(const std::string &bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // At worst each byte becomes three characters.
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        // Unsigned, so that b >> 4 stays within 0 to 15 for bytes above 127: 0xE9 gives "%E9".
        const unsigned char b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
            b == '-' || b == '.' || b == '_') {
            out += c;
        } else if (b == ' ') {
            out += '+';
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

} // namespace qorvpl
