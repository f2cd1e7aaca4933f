/*
 * Compares the installed version with the one a server offers and leads the user to a download
 * page. RunVersionCheck is the entry: it settles the local version and the fallback page, then
 * hands both to CVerCheck::Check. Check works as a chain of early returns (download, parse,
 * compare, ask, vet the page), and each stage that stops it has its own result. Both version
 * files, local and downloaded, go through ReadVersionFile. The browser is reached only through the
 * callback given to CVerCheck.
 */
#include "frontend/core/VersionCheck.h"

#include <climits>
#include <fstream>
#include <iterator>

#include "QorvDialogs.h"
#include "foundation/Log.h"
#include "platform/CodePage.h"
#include "platform/FileQueries.h"
#include "platform/PathLayer.h"

#include "frontend/core/HttpAccess.h"
#include "frontend/core/MessageBoxes.h"
#include "frontend/core/MessageTable.h"
#include "frontend/core/xml/QorvplXml.h"
#include "platform/ReadOpen.h"

namespace qorvpl {

namespace fs = qorv::platform;

// Compared without its last digit (24), so a server version of 250 or more counts as newer.
const wchar_t *const kAssumedLocalVersion = L"240";

namespace {

const wchar_t *const kDownloadPath = L"/download/vyn.html";
bool IsXmlSpace(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

std::string Sjis(const std::wstring &text) {
    std::string bytes;
    fs::CodePage::FromWide(fs::CodePage::kShiftJis, text.data(), text.size(), bytes);
    return bytes;
}

bool ReadBytes(const std::wstring &path, std::string &bytes) {
    const std::string system = fs::SystemPath(path);
    if (system.empty() || !fs::IsRegularFile(system))
        return false;
    // Through the one open: a regular file only, never waited for.
    std::ifstream in;
    qorv::platform::OpenReadStream(in, system, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Removes a downloaded file however the check ends.
class DownloadedFile {
public:
    explicit DownloadedFile(std::wstring path) : m_path(std::move(path)) {}
    ~DownloadedFile() {
        // An empty path means the download gave no file, so there is nothing to remove.
        if (!m_path.empty())
            fs::RemoveFile(fs::SystemPath(m_path));
    }
    // Two owners of one path would each try to delete the file.
    DownloadedFile(const DownloadedFile &) = delete;
    DownloadedFile &operator=(const DownloadedFile &) = delete;
    const std::wstring &path() const { return m_path; }

private:
    std::wstring m_path;
};

// Only `text` is folded, so `start` must be given in folded form already, as the lower-case
// literals below are.
bool StartsWithIgnoringCase(const std::wstring &text, const wchar_t *start) {
    std::size_t i = 0;
    for (; start[i] != 0; ++i) {
        if (i >= text.size() || fs::FoldCase(text[i]) != start[i])
            return false;
    }
    return true;
}

// The length of the scheme and "://" of a web URL, 0 for anything else.
std::size_t WebPrefixLength(const std::wstring &text) {
    if (StartsWithIgnoringCase(text, L"http://"))
        return 7;
    if (StartsWithIgnoringCase(text, L"https://"))
        return 8;
    return 0;
}

} // namespace

bool ReadVersionFile(const std::wstring &path, VersionFile &file) {
    std::string bytes;
    if (!ReadBytes(path, bytes))
        return false;
    // Parsed into a local first, so the caller's `file` keeps its old content when the read fails.
    VersionFile read;
    const QorvplXml *xml = LoadQorvplXml();
    qorv::XmlRefusal refusal;
    if (xml == nullptr || !xml->parseVersionFile(bytes, read, refusal)) {
        if (refusal.Refused())
            qorv::Log(__FILE__,
                      __LINE__)(3, "qorvpl: The version file is not read: %s",
                                qorv::XmlRefusalLine(fs::SystemPath(path), refusal).c_str());
        return false;
    }
    file = read;
    return true;
}

bool ReadLocalVersion(const std::wstring &path, std::wstring &version) {
    VersionFile file;
    if (!ReadVersionFile(path, file))
        return false;
    version = file.version;
    return true;
}

// Reading stops at the first character that is no digit: "240b" gives 240, "2.50" gives 2 and "-5"
// gives 0.
int VersionNumber(const std::wstring &text) {
    std::size_t i = 0;
    while (i < text.size() && IsXmlSpace(text[i]))
        ++i;
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // Tested after each digit, so `value` cannot overflow however long the text is; larger
        // numbers all become INT_MAX.
        if (value > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(value);
}

bool IsNewerVersion(const std::wstring &local, const std::wstring &server) {
    const int localNumber = VersionNumber(local);
    const int serverNumber = VersionNumber(server);
    // 240 against 249 compares 24 with 24 and is not newer; 240 against 250 is. A 0 on either side
    // means no usable number, so no update is offered.
    return localNumber != 0 && serverNumber != 0 && localNumber / 10 < serverNumber / 10;
}

bool IsWebUrl(const std::wstring &text) {
    const std::size_t prefix = WebPrefixLength(text);
    if (prefix == 0 || text.size() <= prefix)
        return false;
    // One of these characters directly after the scheme would mean the host is empty.
    const wchar_t first = text[prefix];
    return first != L'/' && first != L'?' && first != L'#';
}

std::wstring DefaultDownloadPage(const std::wstring &onlineUrl) {
    if (!IsWebUrl(onlineUrl))
        return std::wstring();
    const std::size_t prefix = WebPrefixLength(onlineUrl);
    // When nothing follows the host the search gives npos, and substr then keeps the whole URL.
    const std::size_t hostEnd = onlineUrl.find_first_of(L"/?#", prefix);
    return onlineUrl.substr(0, hostEnd) + kDownloadPath;
}

std::wstring WithLineBreaks(const std::wstring &text) {
    std::wstring out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // There is no way to escape the pair: of two backslashes before an "n", the first is
        // copied and the second still makes a line break.
        if (text[i] == L'\\' && i + 1 < text.size() && text[i + 1] == L'n') {
            out += L'\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

CVerCheck::CVerCheck(std::function<void(const std::wstring &)> openPage)
    : m_openPage(std::move(openPage)) {}

E_VERSION_CHECK CVerCheck::Check(const std::wstring &serverUrl, const std::wstring &localVersion,
                                 const std::wstring &defaultPage) {
    CHttpAccess http;
    // The guard lives until Check returns, so the file stays on disk while the question is open
    // and goes even when a later step throws.
    const DownloadedFile download(http.DownloadToTempFile(serverUrl, true));
    if (download.path().empty())
        return E_VERSION_CHECK::NoServerFile;
    VersionFile server;
    if (!ReadVersionFile(download.path(), server))
        return E_VERSION_CHECK::NotVersionFile;
    if (!IsNewerVersion(localVersion, server.version))
        return E_VERSION_CHECK::NotNewer;

    const CMessageTable &texts = CMessageTable::GetInstance();
    // The server's button labels are used only together with its own message, since they answer
    // that text. With a message but one label missing, just that label comes from the message
    // table.
    const bool own = !server.caption.empty();
    const std::wstring message = own ? server.caption : texts.Text(STR_INFO_VER_UPDATE);
    const std::wstring yes =
        own && !server.yesText.empty() ? server.yesText : texts.Text(STR_BT_TOVYNSITE);
    const std::wstring no =
        own && !server.noText.empty() ? server.noText : texts.Text(STR_BT_CONFIRMLATER);
    // Any answer but Yes postpones, so cancelling the box counts like the second button.
    if (qorv::QorvDialogs::Get().AskChoice(kBoxCaption, WithLineBreaks(message), yes, no) !=
        qorv::DialogAnswer::Yes)
        return E_VERSION_CHECK::Postponed;

    const std::wstring page = server.url.empty() ? defaultPage : server.url;
    // The page comes from the server: only a web address goes to the browser, as one argument.
    if (!IsWebUrl(page)) {
        qorv::Log(__FILE__, __LINE__)(3,
                                      "The download page [%s] is no web address; it is not "
                                      "opened.",
                                      Sjis(page).c_str());
        return E_VERSION_CHECK::NotOpened;
    }
    // Calling an empty std::function would throw, so a missing callback is skipped; the result is
    // Opened all the same.
    if (m_openPage)
        m_openPage(page);
    return E_VERSION_CHECK::Opened;
}

void RunVersionCheck(int checkFlag, const std::wstring &checkUrl, const std::wstring &onlineUrl,
                     const std::wstring &programFolder,
                     std::function<void(const std::wstring &)> openPage) {
    if (checkFlag != 1) {
        qorv::Log(__FILE__, __LINE__)(4, "The update check is off.");
        return;
    }
    std::wstring local;
    // Only an unreadable file gets the assumed version. A readable one without a version element
    // leaves `local` empty, which counts as 0 and ends the check as NotNewer.
    if (!ReadLocalVersion(programFolder + L"/version.xml", local))
        local = kAssumedLocalVersion;
    E_VERSION_CHECK result;
    try {
        result =
            CVerCheck(std::move(openPage)).Check(checkUrl, local, DefaultDownloadPage(onlineUrl));
    } catch (...) {
        // Logged here because the result line below is not reached when an exception passes
        // through; the bare `throw` hands on the same exception.
        qorv::Log(__FILE__, __LINE__)(4, "The update check ended: failed.");
        throw;
    }
    // Indexed by the value of E_VERSION_CHECK, so these texts must keep the order of its
    // enumerators, and a new enumerator needs its text at the same place.
    static const char *const kResults[] = {
        "no server file", "not a version file", "not newer", "postponed", "opened", "not opened"};
    qorv::Log(__FILE__, __LINE__)(4, "The update check ended: %s.",
                                  kResults[static_cast<int>(result)]);
}

} // namespace qorvpl
