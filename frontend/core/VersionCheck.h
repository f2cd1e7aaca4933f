#pragma once
// The update check: the program's own version from "version.xml" beside it against the version
// file on the update server; for a newer version the update question and, when it is answered
// with the first button, the download page in the web browser. A plain object: no window is
// made for it and nothing of it outlives one Check.
#include <functional>
#include <string>

namespace qorvpl {

//! The texts of a version file; each is empty when its element is missing or empty.
struct VersionFile {
    std::wstring version;
    std::wstring caption; //!< the question's message
    std::wstring yesText; //!< the button that opens the download page
    std::wstring noText;  //!< the button that puts the update off
    std::wstring url;     //!< the download page
};

//! Reads a local version file: the first element of each name counts, wherever it stands.
//! False when the file cannot be read, is not well-formed XML or has no "vynplayer" element.
//! DTDs and external entities are never loaded or fetched.
bool ReadVersionFile(const std::wstring &path, VersionFile &file);

//! The program's own version file: true with its version text (empty when it has no version
//! element); false when it cannot be read.
bool ReadLocalVersion(const std::wstring &path, std::wstring &version);

//! The version a text names: its leading decimal digits (after blanks), 0 when there are none.
int VersionNumber(const std::wstring &text);

//! True when `server` names a newer version than `local`: both are not 0 and the local number
//! divided by 10 is smaller than the server's (the last digit is not compared).
bool IsNewerVersion(const std::wstring &local, const std::wstring &server);

//! True for an "http://" or "https://" URL (scheme in any case) with a host.
bool IsWebUrl(const std::wstring &text);

//! The download page when the server names none: the online page's URL with its path replaced
//! by "/download/vyn.html", when that URL is a web URL; else empty (nothing to open).
std::wstring DefaultDownloadPage(const std::wstring &onlineUrl);

//! `text` with every backslash-"n" pair turned into a line break.
std::wstring WithLineBreaks(const std::wstring &text);

//! How one check ended.
enum class E_VERSION_CHECK {
    NoServerFile,   //!< nothing downloaded (refused, unreachable, an error status)
    NotVersionFile, //!< the download is not XML or has no "vynplayer" element
    NotNewer,       //!< no newer version (or a version that is 0)
    Postponed,      //!< the question was answered with the second button or closed
    Opened,         //!< the download page went to the browser
    NotOpened,      //!< answered with the first button, but there is no web page to open
};

class CVerCheck {
public:
    //! `openPage` receives the download page; it is only ever handed an http or https URL.
    explicit CVerCheck(std::function<void(const std::wstring &)> openPage);

    //! Downloads `serverUrl`, compares its version with `localVersion` and asks about a newer
    //! one, in the box captioned "Vyn Player" (texts from the server, else from the message
    //! table). The download page is the server's "url", else `defaultPage`. The downloaded
    //! file is deleted on every path. The download's Exception passes to the caller; a
    //! server that refuses the connection counts as no file.
    E_VERSION_CHECK Check(const std::wstring &serverUrl, const std::wstring &localVersion,
                          const std::wstring &defaultPage);

private:
    std::function<void(const std::wstring &)> m_openPage;
};

//! The version a program without its local version file assumes.
extern const wchar_t *const kAssumedLocalVersion;

//! The whole check as the program runs it once after its set-up: unless `checkFlag` is 1 only
//! the log line that the check is off; the local version from "version.xml" in `programFolder`
//! (kAssumedLocalVersion when it cannot be read); then CVerCheck::Check against `checkUrl` with
//! the default page of `onlineUrl`, and a log line with its result ("failed" when an exception
//! passes on to the caller).
void RunVersionCheck(int checkFlag, const std::wstring &checkUrl, const std::wstring &onlineUrl,
                     const std::wstring &programFolder,
                     std::function<void(const std::wstring &)> openPage);

} // namespace qorvpl
