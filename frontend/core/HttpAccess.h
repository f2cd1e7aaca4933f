#pragma once
// CHttpAccess: the player program's small HTTP client: a URL downloaded into a new temporary
// file, the probe of a network FIL converter, and the form post of a FIL segment to one.
#include <atomic>
#include <string>

namespace qorvpl {

//! Why the last download gave no file.
enum E_DOWNLOAD_FAILURE : int {
    DOWNLOAD_OK = 0,        //!< a file, or nothing was tried
    DOWNLOAD_STATUS = 1,    //!< an HTTP status other than 200 (LastStatus)
    DOWNLOAD_REFUSED = 2,   //!< the host refused the connection: nothing listens there
    DOWNLOAD_STALLED = 3,   //!< the server sent nothing for the client's stall limit
    DOWNLOAD_TIMED_OUT = 4, //!< the connection or the whole transfer ran out of time
    DOWNLOAD_BROKEN = 5,    //!< the reply was no HTTP, broke off or could not be read
    DOWNLOAD_OTHER = 6,     //!< anything else: LastFailureText says what
    DOWNLOAD_CANCELLED = 7, //!< the cancel flag ended it
};

class CHttpAccess {
public:
    virtual ~CHttpAccess();

    //! Downloads an "http:", "https:" or "ftp:" URL, or copies the file of a "file:" URL
    //! (percent-decoded), into a new temporary file "vyn…" (mode 0600) in the process's private
    //! temporary folder; returns its path. Empty for any other text (the scheme is compared
    //! with case), an HTTP status other than 200, and a transfer that fails once it has begun;
    //! the temporary file is removed then. A URL that cannot be reached at all throws Exception
    //! (source "HttpAccess") with the transport's text; with `refusedIsEmpty`, a host that
    //! refuses the connection (nothing listens on the port) gives an empty text instead.
    std::wstring DownloadToTempFile(const std::wstring &url, bool refusedIsEmpty = false);

    //! True when the converter at `url` answers `url` + "?CHECK=check" with text beginning
    //! with "OK" in any case. False for an error status or a broken answer; a converter that
    //! cannot be reached throws Exception with the transport's text.
    bool CheckConverter(const std::wstring &url);

    //! Posts "USE=FIL&UseName=<useName>&SCRIPT=<script>" (UTF-8, form-encoded) to an http or
    //! https `url`. True with the server's answer in `reply` unless it begins with "error" in
    //! any case; false with the transport's text when nothing could be sent or the answer broke
    //! off, and "It failed in the URL analysis." for a URL that is not one.
    bool PostForm(std::wstring &reply, const std::wstring &useName, const std::wstring &url,
                  const std::wstring &script);

    //! Limits every later transfer as a whole to `ms` milliseconds (0: only the client's own
    //! limits); one that runs out fails as a transport failure.
    void SetTimeLimitMs(long ms) { m_timeLimitMs = ms; }
    //! Later transfers end soon after `flag` turns true (from any thread): a download then
    //! gives no file (DOWNLOAD_CANCELLED) and throws nothing. Null: none.
    void SetCancelFlag(const std::atomic<bool> *flag) { m_cancel = flag; }
    //! The final HTTP status of the last transfer; 0 when none was received (or for ftp).
    long LastStatus() const { return m_lastStatus; }
    //! True when a server answered the last transfer, if only with a redirect it refused.
    bool LastAnswered() const { return m_lastAnswered; }
    //! Why the last download gave no file (DOWNLOAD_OK after one that gave a file).
    E_DOWNLOAD_FAILURE LastFailure() const { return m_lastFailure; }
    //! The transport's own text for the last failed download; empty for an HTTP status.
    const std::wstring &LastFailureText() const { return m_lastFailureText; }

private:
    //! Records why a download failed.
    void Failed(E_DOWNLOAD_FAILURE failure, const std::string &text);

    long m_timeLimitMs = 0;
    const std::atomic<bool> *m_cancel = nullptr;
    long m_lastStatus = 0;
    bool m_lastAnswered = false;
    E_DOWNLOAD_FAILURE m_lastFailure = DOWNLOAD_OK;
    std::wstring m_lastFailureText;
};

//! The reason shown for a failed download, in the program's words: a sentence for each failure
//! the front ends know (`status` for DOWNLOAD_STATUS), else the transport's own text.
std::wstring DownloadFailureText(E_DOWNLOAD_FAILURE failure, long status,
                                 const std::wstring &transportText);

//! The form encoding of UTF-8 bytes: letters, digits, "-", "." and "_" stay, a blank becomes
//! "+", every other byte "%XX" in upper case.
std::string UrlEncodeForm(const std::string &bytes);

} // namespace qorvpl
