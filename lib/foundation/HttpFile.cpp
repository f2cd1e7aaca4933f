#include "foundation/HttpFile.h"

#include <atomic>
#include <cstdio>
#include <string>

#include <unistd.h>

#include "foundation/ConfigData.h"
#include "foundation/DownloadBudget.h"
#include "foundation/DownloadQuota.h"
#include "foundation/FileHelpers.h"
#include "foundation/Log.h"
#include "foundation/PathHelpers.h"
#include "foundation/QorvException.h"
#include "foundation/TextEncoding.h"
#include "platform/FileQueries.h"
#include "platform/HttpClient.h"
#include "platform/OwnFile.h"
#include "platform/PathLayer.h"

namespace qorv {

namespace {

// Lowest and highest final status of a good HTTP answer.
const long GoodStatusFirst = 200;
const long GoodStatusLast = 300;

// Writes message (9, index) of the table with its arguments.
template <typename... Args>
void Message(const CHAR8 *file, int line, unsigned index, Args... args) {
    Log(file, line)(Log::GetLevel(E_VYN_CLASS_HTTPFILE, index),
                    Log::GetMessageString(E_VYN_CLASS_HTTPFILE, index), args...);
}

void Message(const CHAR8 *file, int line, unsigned index) {
    Log(file, line)(Log::GetLevel(E_VYN_CLASS_HTTPFILE, index), "%s",
                    Log::GetMessageString(E_VYN_CLASS_HTTPFILE, index));
}

// The URL's last segment: after the last "/", "\" or yen sign (which the file layer reads as a
// separator too, so none of them may reach the local name).
WSTRING LastSegment(const WSTRING &url) {
    const WSTRING::size_type cut = url.find_last_of(L"/\\\u00A5");
    return cut == WSTRING::npos ? url : url.substr(cut + 1);
}

// A short name in the local file's folder, unique in this process, for the transfer in
// progress: a long local name plus a suffix could pass the system's limit on name length, and
// without a dot it is no name that SetLocalFileName forms.
WSTRING PartFileName(const WSTRING &localFileName) {
    static std::atomic<unsigned> counter(0);
    WSTRING folder;
    GetFolderOfPathW(localFileName.c_str(), folder, false);
    return folder + L"partial-download-" + std::to_wstring(++counter);
}

// Next number of a download sub-folder; process-wide, as the temporary folder is.
unsigned NextFolderNumber() {
    static std::atomic<unsigned> counter(0);
    return ++counter;
}

bool StartsWith(const WSTRING &text, const WSTRING &prefix) {
    return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

bool MoveFile(const WSTRING &from, const WSTRING &to) {
    const std::string source = platform::SystemPath(from);
    const std::string target = platform::SystemPath(to);
    return !source.empty() && !target.empty() && std::rename(source.c_str(), target.c_str()) == 0;
}

} // namespace

// Takes the final response of a transfer: refuses a bad status, opens the stream on the first
// data of a good one and writes the data through it.
class HttpFile::Receiver : public platform::HttpReceiver {
public:
    Receiver(HttpFile &owner, const WCS16 *url, const WSTRING &fileName)
        : m_owner(owner), m_url(url), m_fileName(fileName) {}

    bool Begin(const platform::HttpResponseStart &start) override {
        if (start.isHttp) {
            if (start.status == 0) {
                Message(__FILE__, __LINE__, 2, SjisOf(m_url).c_str());
                return false;
            }
            if (start.status < GoodStatusFirst || start.status > GoodStatusLast) {
                // For a line, the status is the cause its one line gives.
                if (m_owner.m_linePlace.empty())
                    Message(__FILE__, __LINE__, 3, static_cast<int>(start.status),
                            SjisOf(m_url).c_str());
                else
                    m_owner.m_failure = "HTTP status " + std::to_string(start.status);
                return false;
            }
        }
        // A body announced past the cap is not begun.
        if (start.length > 0 &&
            !m_owner.TakeRoom(m_url, static_cast<std::uint64_t>(start.length), 0))
            return false;
        return m_owner.OpenFileStream(m_fileName.c_str());
    }

    bool Write(const char *data, std::size_t size) override {
        if (!m_owner.TakeRoom(m_url, 0, size))
            return false;
        return m_owner.WriteToFile(data, size);
    }

private:
    HttpFile &m_owner;
    const WCS16 *m_url;
    WSTRING m_fileName;
};

HttpFile::HttpFile(){QORV_TRY QORV_CATCH("HttpFile::HttpFile()")}

HttpFile::~HttpFile() {
    // A destructor must not throw: a failure here is logged and the rest still runs.
    try {
        CloseFileStream();
        DeleteLocalFile();
        CloseHandleInternet();
    } catch (...) {
        Log(__FILE__, __LINE__)(1, "%s", "The exception was generated in 'HttpFile::~HttpFile()'.");
    }
}

bool HttpFile::CreateLocalFile(const WCS16 *url) {
    QORV_TRY
    if (url == nullptr) {
        Message(__FILE__, __LINE__, 7);
        return false;
    }
    if (!SetLocalFileName(url))
        return false;
    return CreateLocalFileFromURL(url, m_localFileName.c_str());
    QORV_CATCH("HttpFile::CreateLocalFile(const WCS16* url)")
}

bool HttpFile::SetLocalFileName(const WCS16 *url) {
    QORV_TRY
    if (url == nullptr) {
        Message(__FILE__, __LINE__, 5);
        return false;
    }
    const WSTRING name = LastSegment(url);
    if (name.find(L'.') == WSTRING::npos || name == L"." || name == L"..") {
        Message(__FILE__, __LINE__, 6, SjisOf(url).c_str());
        return false;
    }
    if (m_folderW.empty()) {
        ConfigData *store = ConfigData::GetInstance();
        const WSTRING folderW = store != nullptr ? store->GetTemporaryPathW() : WSTRING();
        const CSTRING folderA = store != nullptr ? store->GetTemporaryPathA() : CSTRING();
        if (folderW.empty() || folderA.empty()) {
            // Never download into the current folder.
            Log(__FILE__, __LINE__)(1, "%s", "HttpFile: The temporary folder is not available.");
            return false;
        }
        const std::string sub = "download-" + std::to_string(NextFolderNumber());
        m_folderW = folderW + WSTRING(sub.begin(), sub.end()) + L"/";
        m_folderA = folderA + sub + "/";
        // The temporary folder is there: the sub-folder's name is joined to its name on disk,
        // with no search of its entries (thousands of downloads) for a name in another case.
        const std::string system = platform::SystemPath(folderW);
        m_folderSystem = system.empty() ? system : system + (system.back() == '/' ? "" : "/") + sub;
    }
    m_localFileName = m_folderW + name;
    return true;
    QORV_CATCH("HttpFile::SetLocalFileName(const WCS16* url)")
}

bool HttpFile::IsDownloaded(const std::string &systemPath) {
    ConfigData *store = ConfigData::GetInstance();
    const WCS16 *folderW = store != nullptr ? store->GetTemporaryPathW() : nullptr;
    if (folderW == nullptr || *folderW == L'\0')
        return false;
    // As SetLocalFileName names a download's sub-folder on disk.
    std::string prefix = platform::SystemPath(WSTRING(folderW));
    if (prefix.empty())
        return false;
    prefix += (prefix.back() == '/' ? "" : "/") + std::string("download-");
    return systemPath.compare(0, prefix.size(), prefix) == 0;
}

bool HttpFile::CreateLocalFileFromURL(const WCS16 *url, const WCS16 *localFileName) {
    QORV_TRY
    if (url == nullptr || localFileName == nullptr) {
        Message(__FILE__, __LINE__, 0);
        return false;
    }
    if (!GetConnectedState())
        return false;
    m_cutShort = false;
    m_cancelled = false;
    m_overCap = false;
    m_transferBytes = 0;
    m_receivedBytes = 0;
    m_failure.clear();
    const bool made = Download(url, localFileName);
    CloseFileStream();
    CloseHandleInternet();
    // A download cut short or past a cap has its own line, which says so; a cancelled one was
    // not wanted.
    if (!made && !m_cutShort && !m_cancelled && !m_overCap) {
        if (!m_failure.empty())
            Message(__FILE__, __LINE__, 11, m_linePlace.c_str(), m_failure.c_str(),
                    SjisOf(url).c_str());
        else
            Message(__FILE__, __LINE__, 4, SjisOf(url).c_str(), SjisOf(localFileName).c_str());
    }
    return made;
    QORV_CATCH("HttpFile::CreateLocalFileFromURL(const WCS16* url, const WCS16* localFileName)")
}

bool HttpFile::Download(const WCS16 *url, const WCS16 *localFileName) {
    // Under a budget (a frame's), the transfer ends with it, connection attempts included.
    const long budgetMs = DownloadBudget::RemainingMs();
    if (budgetMs == 0) {
        TellCutShort(url);
        return false;
    }
    if (!OpenHandleInternet())
        return false;
    if (budgetMs > 0)
        m_client->SetTimeLimitMs(budgetMs);
    m_client->SetCancelFlag(m_cancel);
    CSTRING address;
    if (!ConvertWideToMultiByte(url, address, CODE_KIND_UTF8))
        return false;
    const WSTRING local = localFileName;
    // The object's own sub-folder is made on its first download (a name given from outside
    // names a folder of its own).
    const bool ownFolder = StartsWith(local, m_folderW);
    std::string refusal;
    if (ownFolder && !platform::MakePrivateFolder(m_folderSystem, refusal)) {
        // Only a folder no one else may enter holds the file: nothing is downloaded elsewhere.
        Log(__FILE__, __LINE__)(1, "HttpFile: the download folder %s cannot be used (%s).",
                                m_folderSystem.c_str(), refusal.c_str());
        return false;
    }
    const WSTRING part = PartFileName(local);
    Receiver receiver(*this, url, part);
    const DownloadBudget::Clock::time_point started = DownloadBudget::Clock::now();
    const platform::HttpTransferResult result = m_client->Get(address, receiver);
    DownloadBudget::Spend(started);

    bool written = false;
    if (result.outcome == platform::E_HTTP_DONE) {
        if (result.bytes == 0)
            Log(__FILE__, __LINE__)(3, "%s",
                                    "HttpFile: InternetReadFile() failed. The total size of the "
                                    "read data is 0.");
        written = m_writeFd >= 0 && !m_writeFailed;
        CloseFileStream();
        written = written && !m_writeFailed;
    } else if (m_overCap) {
        // Told when the cap was met.
    } else if (result.cancelled) {
        m_cancelled = true;
    } else if (result.outcome == platform::E_HTTP_FAILED && budgetMs > 0 &&
               DownloadBudget::RemainingMs() == 0) {
        TellCutShort(url);
    } else if (result.outcome == platform::E_HTTP_FAILED && !m_linePlace.empty()) {
        // Told once, with the line that names the URL, by CreateLocalFileFromURL.
        m_failure = result.message.empty() ? "error " + std::to_string(result.code)
                                           : CSTRING(result.message);
    } else if (result.outcome == platform::E_HTTP_FAILED) {
        if (!result.started)
            Log(__FILE__,
                __LINE__)(1, "%s", "HttpFile: InternetOpenUrl() failed. The return value is NULL.");
        Log(__FILE__, __LINE__)(1, "HttpFile: GetLastError()=[%d], %s", result.code,
                                result.message.c_str());
    }
    CloseFileStream();
    if (!written || !MoveFile(part, local)) {
        RemoveFileW(part.c_str());
        GiveBackRoom(m_transferBytes);
        if (ownFolder && m_localFileFlag == 0)
            RemoveOwnFolder();
        return false;
    }
    // The object owns the file it made, whatever name it was asked to use, and one file only:
    // an earlier one under another name goes.
    if (m_localFileFlag == 1 && m_madeFile != local)
        RemoveFileW(m_madeFile.c_str());
    // The file keeps the room of what came; what its announced length held beyond goes back.
    if (m_quota != nullptr && m_transferBytes > m_receivedBytes)
        m_quota->Give(m_transferBytes - m_receivedBytes);
    m_transferBytes = 0;
    GiveBackRoom(m_keptBytes);
    m_keptBytes = m_receivedBytes;
    m_localFileName = local;
    m_madeFile = local;
    m_localFileFlag = 1;
    return IsFileReadableW(local.c_str());
}

bool HttpFile::TakeRoom(const WCS16 *url, std::uint64_t announced, std::uint64_t bytes) {
    const std::uint64_t fileCap = m_quota != nullptr ? m_quota->File() : DownloadQuota::kFileBytes;
    m_receivedBytes += bytes;
    // An announced length holds its room from the start, so that downloads in flight together
    // never take more than the room between them and only the one that does not fit is cut.
    const std::uint64_t wanted = announced > m_receivedBytes ? announced : m_receivedBytes;
    unsigned message = 0;
    std::uint64_t cap = fileCap;
    if (wanted > fileCap) {
        message = 9;
    } else if (wanted > m_transferBytes && m_quota != nullptr &&
               !m_quota->Take(wanted - m_transferBytes)) {
        message = 10;
        cap = m_quota->Total();
    } else {
        if (wanted > m_transferBytes)
            m_transferBytes = wanted;
        return true;
    }
    // The room goes back now, not when the transfer has wound down: a download in flight
    // beside it must not meet the room of one already cut.
    GiveBackRoom(m_transferBytes);
    m_overCap = true;
    const CSTRING place = m_linePlace.empty() ? CSTRING("-") : m_linePlace;
    Message(__FILE__, __LINE__, message, place.c_str(), static_cast<int>(cap >> 20),
            SjisOf(url).c_str());
    return false;
}

void HttpFile::GiveBackRoom(std::uint64_t &bytes) {
    if (m_quota != nullptr && bytes != 0)
        m_quota->Give(bytes);
    bytes = 0;
}

void HttpFile::TellCutShort(const WCS16 *url) {
    m_cutShort = true;
    Message(__FILE__, __LINE__, 8, static_cast<int>(DownloadBudget::TotalMs()),
            SjisOf(url).c_str());
}

bool HttpFile::GetConnectedState() {
    QORV_TRY
    return true;
    QORV_CATCH("HttpFile::GetConnectedState()")
}

bool HttpFile::OpenHandleInternet() {
    QORV_TRY
    CloseHandleInternet();
    m_client = platform::HttpClient::Create();
    if (!m_client) {
        Log(__FILE__, __LINE__)(1, "%s",
                                "HttpFile: InternetOpen() failed. The return value is NULL.");
        const std::string why = platform::HttpClient::UnavailableReason();
        if (!why.empty())
            Log(__FILE__, __LINE__)(1, "HttpFile: %s", why.c_str());
        return false;
    }
    return true;
    QORV_CATCH("HttpFile::OpenHandleInternet()")
}

void HttpFile::CloseHandleInternet() {
    QORV_TRY
    m_client.reset();
    QORV_CATCH("HttpFile::CloseHandleInternet()")
}

bool HttpFile::OpenFileStream(const WCS16 *localFileName) {
    QORV_TRY
    if (localFileName == nullptr)
        return false;
    CloseFileStream();
    clear();
    // A new file of ours: whatever stands at the name (a link, a file, a pipe) is refused, not
    // written through.
    std::string error;
    // It is written through this one open.
    const int fd = platform::CreateOwnFile(platform::SystemPath(WSTRING(localFileName)), error);
    if (fd < 0) {
        Log(__FILE__, __LINE__)(1, "HttpFile: the file %s cannot be made (%s).",
                                SjisOf(localFileName).c_str(), error.c_str());
        return false;
    }
    m_writeFd = fd;
    m_writeFailed = false;
    return true;
    QORV_CATCH("HttpFile::OpenFileStream(const WCS16* localFileName)")
}

bool HttpFile::WriteToFile(const char *data, std::size_t size) {
    std::string error;
    if (m_writeFd < 0 || m_writeFailed || !platform::WriteAllBytes(m_writeFd, data, size, error)) {
        m_writeFailed = true;
        return false;
    }
    return true;
}

void HttpFile::CloseFileStream() {
    QORV_TRY
    if (m_writeFd < 0)
        return;
    // Some file systems tell a lost write only at the close.
    if (::close(m_writeFd) != 0)
        m_writeFailed = true;
    m_writeFd = -1;
    if (m_writeFailed)
        Log(__FILE__, __LINE__)(1, "%s",
                                "HttpFile: File::close() failed. There is a possibility of the "
                                "file writing error.");
    QORV_CATCH("HttpFile::CloseFileStream()")
}

void HttpFile::DeleteLocalFile() {
    QORV_TRY
    if (m_localFileFlag == 1)
        RemoveFileW(m_madeFile.c_str());
    m_localFileFlag = 0;
    GiveBackRoom(m_keptBytes);
    RemoveOwnFolder();
    QORV_CATCH("HttpFile::DeleteLocalFile()")
}

bool HttpFile::MoveFolderInto(const std::string &folder) {
    QORV_TRY
    if (m_folderW.empty())
        return false;
    std::string from = platform::SystemPath(m_folderW);
    while (from.size() > 1 && from.back() == '/')
        from.pop_back();
    const std::string::size_type slash = from.find_last_of('/');
    if (from.empty() || slash == std::string::npos ||
        std::rename(from.c_str(), (folder + from.substr(slash)).c_str()) != 0)
        return false;
    m_localFileFlag = 0;
    GiveBackRoom(m_keptBytes);
    m_folderW.clear();
    m_folderA.clear();
    m_folderSystem.clear();
    return true;
    QORV_CATCH("HttpFile::MoveFolderInto(const std::string& folder)")
}

void HttpFile::RemoveOwnFolder() {
    if (!m_folderA.empty() && PathExistsA(m_folderA.c_str()))
        RemoveFolderTree(m_folderA.c_str());
}

} // namespace qorv
