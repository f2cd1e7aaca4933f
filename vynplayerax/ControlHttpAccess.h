#pragma once
// The player program's HTTP helper under the control's rules. A target or converter address
// comes from a page, so only http, https and ftp are ever fetched; every transfer ends within
// a minute, and the target's download (TargetDownload) and the exchanges with converters
// (ConverterExchange) run beside the host's UI thread, which can cancel them. A failed download
// of the target says why; a
// converter that cannot be reached is no Exception of the player programs, so the conversion's
// last handler ends the player window.
#include <atomic>
#include <stdexcept>
#include <string>

#include "frontend/core/HttpAccess.h"

namespace vynplayerax {

//! A server that cannot be reached, or a transfer the transport gave up.
class TransportFailure : public std::runtime_error {
public:
    explicit TransportFailure(const std::string &what) : std::runtime_error(what) {}
};

class ControlHttpAccess {
public:
    //! The longest a download, probe or post may take.
    static constexpr long kTimeLimitMs = 60000;

    ControlHttpAccess();

    //! The scheme of `text` in lower case: a letter and at least one more letter, digit, "+",
    //! "-" or "." before the first ":". Empty when the text is no URL ("C:\x", "/x", "x").
    static std::wstring Scheme(const std::wstring &text);
    //! True for a URL the control fetches: http, https or ftp.
    static bool IsFetchable(const std::wstring &url);
    //! True for an address a converter may have: http or https.
    static bool IsConverterAddress(const std::wstring &url);

    //! Downloads a fetchable URL into a new "vyn" file of the private temporary folder, bytes
    //! unchanged, and returns its path. Empty for a URL that is not fetchable; empty, with the
    //! reason in `failure` and a warning in the log, for a download that failed: an HTTP status
    //! other than 200, a refused connection, a server that went silent, a transfer out of time,
    //! a broken reply, or whatever else the transport reports.
    std::wstring Download(const std::wstring &url, std::wstring &failure);
    //! Later transfers end soon after `flag` turns true (from any thread); a download ended
    //! so is no failure to tell: it gives an empty path and an empty reason, and logs nothing.
    void SetCancelFlag(const std::atomic<bool> *flag) { m_http.SetCancelFlag(flag); }
    //! The reason shown for a failed download: a sentence for each failure the control knows,
    //! else the transport's own text.
    static std::wstring FailureReason(qorvpl::E_DOWNLOAD_FAILURE failure, long status,
                                      const std::wstring &transportText);
    //! True when the converter answers `url` + "?CHECK=check" with a text beginning with "OK"
    //! in any case. Throws TransportFailure when it cannot be reached.
    bool Probe(const std::wstring &url);
    //! Posts a segment to a converter: true with the answer in `reply`; false with the text to
    //! show ("URL解析に失敗しました。", "メモリが不足しています。", or the answer itself when it
    //! begins with "error" in any case or comes with an error status). Throws TransportFailure
    //! when nothing could be sent.
    bool Post(std::wstring &reply, const std::wstring &url, const std::wstring &name,
              const std::wstring &text);

private:
    qorvpl::CHttpAccess m_http;
};

} // namespace vynplayerax
