#pragma once
// CHttpAccess: the player program's small HTTP client: a URL downloaded into a new temporary
// file, the probe of a network FIL converter, and the form post of a FIL segment to one.
#include <string>

namespace qorvpl {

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
    //! The final HTTP status of the last transfer; 0 when none was received (or for ftp).
    long LastStatus() const { return m_lastStatus; }
    //! True when a server answered the last transfer, if only with a redirect it refused.
    bool LastAnswered() const { return m_lastAnswered; }

private:
    long m_timeLimitMs = 0;
    long m_lastStatus = 0;
    bool m_lastAnswered = false;
};

//! The form encoding of UTF-8 bytes: letters, digits, "-", "." and "_" stay, a blank becomes
//! "+", every other byte "%XX" in upper case.
std::string UrlEncodeForm(const std::string &bytes);

} // namespace qorvpl
