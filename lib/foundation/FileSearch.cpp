#include "foundation/FileSearch.h"

#include <atomic>
#include <cwchar>
#include <initializer_list>
#include <string>

#include "foundation/ConfigData.h"
#include "foundation/DataFileFetch.h"
#include "foundation/DownloadBudget.h"
#include "foundation/FileHelpers.h"
#include "foundation/HttpFile.h"
#include "foundation/LoadAhead.h"
#include "foundation/Log.h"
#include "foundation/PathHelpers.h"
#include "foundation/QorvException.h"
#include "foundation/QorvImage.h"
#include "foundation/StringHelpers.h"
#include "foundation/TextEncoding.h"
#include "platform/FileQueries.h"
#include "platform/Folders.h"
#include "platform/PathLayer.h"

namespace qorv {

namespace {

bool HasPrefix(const WCS16 *text, const WCS16 *prefix) {
    return std::wcsncmp(text, prefix, std::wcslen(prefix)) == 0;
}

void LogNullInput() {
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_FILESEARCH, 0), "%s",
                            Log::GetMessageString(E_VYN_CLASS_FILESEARCH, 0));
}

// The collector's entries start from condition 0; a null name is logged.
bool NullInput(const void *input, E_FILE_SEARCH_CONDITION &condition) {
    condition = E_FILE_SEARCH_NONE;
    if (input != nullptr)
        return false;
    LogNullInput();
    return true;
}

} // namespace

FileSearch::FileSearch() {
    QORV_TRY
    ConfigData *store = ConfigData::GetInstance();
    m_readOnly = store != nullptr && store->GetReadOnlyMode();
    SetDefaultDataFolderPath();
    QORV_CATCH("FileSearch::FileSearch()")
}

FileSearch::~FileSearch() {
    // A destructor must not throw: a failure here is logged.
    try {
        Clear();
    } catch (...) {
        Log(__FILE__, __LINE__)(1, "%s",
                                "The exception was generated in 'FileSearch::~FileSearch()'.");
    }
}

bool FileSearch::SetDefaultDataFolderPath() {
    QORV_TRY
    ConfigData *store = ConfigData::GetInstance();
    const WCS16 *folder = store != nullptr ? store->GetDefaultDataFolderPathW() : nullptr;
    if (folder == nullptr)
        return false;
    m_defaultDataFolder = folder;
    const WCS16 *program = store->GetProgramDataFolderPathW();
    m_programDataFolder =
        program != nullptr && m_defaultDataFolder != program ? WSTRING(program) : WSTRING();
    return !m_defaultDataFolder.empty();
    QORV_CATCH("FileSearch::SetDefaultDataFolderPath()")
}

void FileSearch::Clear() {
    QORV_TRY
    ClearPathForSearch();
    ClearPathForDataFiles();
    QORV_CATCH("FileSearch::Clear()")
}

std::string FileSearch::AsideFolder() const {
    static std::atomic<unsigned> counter(0);
    ConfigData *store = ConfigData::GetInstance();
    const WCS16 *temporary = store != nullptr ? store->GetTemporaryPathW() : nullptr;
    if (temporary == nullptr || *temporary == L'\0')
        return std::string();
    std::string folder = platform::SystemPath(WSTRING(temporary));
    if (folder.empty())
        return folder;
    if (folder.back() != '/')
        folder += '/';
    folder += "removed-" + std::to_string(++counter);
    return platform::MakeFolder(folder) ? folder : std::string();
}

void FileSearch::ClearPathForSearch() {
    QORV_TRY
    m_searchFolders.clear();
    QORV_CATCH("FileSearch::ClearPathForSearch()")
}

void FileSearch::ClearPathForDataFiles() {
    QORV_TRY
    // Many downloads are moved aside at once and removed on a thread of their own: removing
    // thousands of files can take seconds, and the host waits for this.
    const std::size_t downloads = m_downloaders.size() + (m_fetch ? m_fetch->Count() : 0);
    const std::string aside = downloads >= kManyDownloads ? AsideFolder() : std::string();
    if (m_fetch)
        m_fetch->Cancel(aside);
    m_wideResults.clear();
    m_wideContentResults.clear();
    m_narrowResults.clear();
    for (std::unique_ptr<HttpFile> &downloader : m_downloaders) {
        if (!aside.empty())
            downloader->MoveFolderInto(aside);
        downloader.reset();
    }
    m_downloaders.clear();
    if (!aside.empty())
        platform::RemoveTreeLater(aside);
    for (std::shared_ptr<QorvImage> &converter : m_converters)
        converter.reset();
    m_converters.clear();
    QORV_CATCH("FileSearch::ClearPathForDataFiles()")
}

bool FileSearch::AddPathForSearch(const WCS16 *specifiedPath, bool logInfo) {
    QORV_TRY
    if (specifiedPath == nullptr)
        return false;
    WSTRING folder;
    if (IsURL(specifiedPath))
        folder = specifiedPath;
    else if (GetFullFolderPath(specifiedPath, &folder) == 0)
        return false;
    if (folder.empty())
        return false;
    CSTRING narrow;
    if (logInfo && ConvertString(folder, narrow))
        Log(__FILE__, __LINE__)(2, "FileSearch: Path = %s", narrow.c_str());
    m_searchFolders.push_back(folder);
    return true;
    QORV_CATCH("FileSearch::AddPathForSearch(const WCS16* specifiedPath, bool logInfo)")
}

bool FileSearch::IsURL(const WCS16 *path) {
    QORV_TRY
    if (path == nullptr || *path == L'\0')
        return false;
    // The schemes the transfer fetches, in any case ("HTTP://" too): the one test every read
    // makes before it opens a name.
    return platform::IsAddress(std::wstring(path));
    QORV_CATCH("FileSearch::IsURL(const WCS16* path)")
}

bool FileSearch::IsAbsolutePath(const WCS16 *path) {
    QORV_TRY
    if (path == nullptr || *path == L'\0')
        return false;
    if (path[0] == L'/' || HasPrefix(path, L"\\\\"))
        return true;
    if (path[1] == L':' && path[2] == L'\\')
        return true;
    return IsURL(path);
    QORV_CATCH("FileSearch::IsAbsolutePath(const WCS16* path)")
}

const WCS16 *FileSearch::PageAddress() const {
    for (const WSTRING &folder : m_searchFolders)
        if (IsURL(folder.c_str()))
            return folder.c_str();
    return nullptr;
}

bool FileSearch::IsOffPage(const WCS16 *name) {
    if (name == nullptr || IsURL(name))
        return false;
    if (IsAbsolutePath(name))
        return true;
    // A ".." part, by either separator, climbs out of the folder the name is looked for in.
    const WSTRING text(name);
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find_first_of(L"/\\", start);
        if (end == WSTRING::npos)
            end = text.size();
        if (text.compare(start, end - start, L"..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

bool FileSearch::SetPath(const WCS16 *sourcePath, const WCS16 *filePath,
                         std::vector<WSTRING> &output) {
    QORV_TRY
    if (sourcePath == nullptr || filePath == nullptr || IsURL(sourcePath))
        return false; // a URL folder holds no files of this system
    WSTRING full;
    if (GetFullPathInFolder(sourcePath, platform::ToSlashSeparators(filePath).c_str(), &full) == 0)
        return false;
    // The file layer finds a name that differs in case only; the result is its spelling on disk.
    const std::string onDisk = platform::SystemPath(full);
    WSTRING found;
    if (onDisk.empty() || !ConvertMultiByteToWide(onDisk, found, CODE_KIND_UTF8))
        return false;
    if (!IsFileReadableW(found.c_str())) {
        // A folder, a FIFO or a file this user may not read: the name's answer when no file is
        // found anywhere, so that the reader's open tells what it is rather than "not found".
        // An empty name names no file: the folder it joins to is not its answer.
        if (m_firstOther.empty() && *filePath != L'\0' && PathExistsW(found.c_str()))
            m_firstOther = found;
        return false;
    }
    output.push_back(found);
    return true;
    QORV_CATCH("FileSearch::SetPath(const WCS16* sourcePath, const WCS16* filePath, "
               "std::vector<WSTRING>& output)")
}

const WCS16 *FileSearch::GetDataFilePathWithZipFile(const WCS16 *inputFilePath) {
    QORV_TRY
    m_condition = E_FILE_SEARCH_NONE;
    if (inputFilePath == nullptr)
        return nullptr;
    WSTRING result = inputFilePath;
    if (const WCS16 *page = PageAddress(); page != nullptr && IsOffPage(inputFilePath)) {
        // A script from an address may use what its address serves and the installed data,
        // not the rest of this machine. The answer is an address under the page's, never
        // fetched: every reader takes it as a download that gave no file, so nothing opens.
        Log(__FILE__, __LINE__)(3,
                                "%s%sA script from an address reads only what its address and "
                                "the installed data hold: the name '%s' is refused.",
                                m_linePlace.c_str(), m_linePlace.empty() ? "" : ": ",
                                SjisOf(inputFilePath).c_str());
        m_condition = E_FILE_SEARCH_NOT_FOUND;
        m_wideResults.push_back(WSTRING(page) + L"refused");
        return m_wideResults.back().c_str();
    }
    if (IsAbsolutePath(inputFilePath)) {
        m_condition = E_FILE_SEARCH_ABSOLUTE;
        if (IsURL(inputFilePath) && !m_readOnly && !FetchedFile(inputFilePath, result)) {
            m_downloaders.push_back(NewDownloader(m_linePlace));
            HttpFile &downloader = *m_downloaders.back();
            if (downloader.CreateLocalFile(inputFilePath))
                result = downloader.GetLocalFileNameW();
        }
        m_wideResults.push_back(result);
        return m_wideResults.back().c_str();
    }
    std::vector<WSTRING> hits;
    m_firstOther.clear();
    m_condition = E_FILE_SEARCH_SEARCH_FOLDER;
    for (const WSTRING &folder : m_searchFolders) {
        if (SetPath(folder.c_str(), inputFilePath, hits)) {
            m_wideResults.push_back(hits.back());
            return m_wideResults.back().c_str();
        }
    }
    m_condition = E_FILE_SEARCH_DEFAULT_FOLDER;
    for (const WSTRING *folder : {&m_defaultDataFolder, &m_programDataFolder}) {
        if (!folder->empty() && SetPath(folder->c_str(), inputFilePath, hits)) {
            m_wideResults.push_back(hits.back());
            return m_wideResults.back().c_str();
        }
    }
    m_condition = E_FILE_SEARCH_NOT_FOUND;
    if (m_answerOther && !m_firstOther.empty())
        result.swap(m_firstOther);
    m_wideResults.push_back(result);
    return m_wideResults.back().c_str();
    QORV_CATCH("FileSearch::GetDataFilePathWithZipFile(const WCS16* inputFilePath)")
}

std::unique_ptr<HttpFile> FileSearch::NewDownloader(const CSTRING &place) {
    std::unique_ptr<HttpFile> downloader(new HttpFile());
    downloader->SetQuota(&m_quota);
    downloader->SetLinePlace(place);
    return downloader;
}

void FileSearch::EndDownloads() {
    QORV_TRY
    if (m_fetch)
        m_fetch->EndTransfers();
    QORV_CATCH("FileSearch::EndDownloads()")
}

void FileSearch::FetchAhead(const CHAR8 *name, const CSTRING &place) {
    QORV_TRY
    WSTRING url;
    if (name == nullptr || m_readOnly || !ConvertString(CSTRING(name), url))
        return;
    ReplaceYenWithBackslashW(url);
    if (!IsURL(url.c_str()))
        return;
    if (!m_fetch)
        m_fetch.reset(new DataFileFetch());
    // The local name is formed here, on the resolver's thread, as the resolver would form it; a
    // URL that gives none is told now and once.
    if (m_fetch->Knows(url))
        return;
    std::unique_ptr<HttpFile> downloader = NewDownloader(place);
    if (!downloader->SetLocalFileName(url.c_str()))
        downloader.reset();
    m_fetch->Add(url, std::move(downloader));
    QORV_CATCH("FileSearch::FetchAhead(const CHAR8* name, const CSTRING& place)")
}

bool FileSearch::FetchedFile(const WCS16 *url, WSTRING &result) {
    if (!m_fetch)
        return false;
    const long budgetMs = DownloadBudget::RemainingMs();
    const DownloadBudget::Clock::time_point started = DownloadBudget::Clock::now();
    WSTRING localFile;
    const DataFileFetch::E_STATE state = m_fetch->Take(url, budgetMs, localFile);
    DownloadBudget::Spend(started);
    switch (state) {
    case DataFileFetch::E_FETCH_UNKNOWN:
        return false;
    case DataFileFetch::E_FETCH_READY:
        result = localFile;
        return true;
    case DataFileFetch::E_FETCH_PENDING:
        Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_HTTPFILE, 8),
                                Log::GetMessageString(E_VYN_CLASS_HTTPFILE, 8),
                                static_cast<int>(DownloadBudget::TotalMs()), SjisOf(url).c_str());
        return true;
    default:
        return true; // told when it failed
    }
}

bool FileSearch::Locate(const CHAR8 *name, std::string &systemPath, CSTRING &answer) {
    QORV_TRY
    WSTRING wide;
    if (name == nullptr || *name == '\0' || !ConvertString(CSTRING(name), wide))
        return false;
    ReplaceYenWithBackslashW(wide);
    // What a line's resolution refuses is not looked for ahead of it either.
    if (PageAddress() != nullptr && IsOffPage(wide.c_str()))
        return false;
    WSTRING found;
    if (IsURL(wide.c_str())) {
        if (!m_fetch || m_readOnly || m_fetch->Take(wide, 0, found) != DataFileFetch::E_FETCH_READY)
            return false;
    } else if (IsAbsolutePath(wide.c_str())) {
        found = wide;
    } else {
        std::vector<WSTRING> hits;
        m_firstOther.clear();
        for (const WSTRING &folder : m_searchFolders) {
            if (SetPath(folder.c_str(), wide.c_str(), hits))
                break;
        }
        for (const WSTRING *folder : {&m_defaultDataFolder, &m_programDataFolder}) {
            if (hits.empty() && !folder->empty())
                SetPath(folder->c_str(), wide.c_str(), hits);
        }
        // Found nowhere, the name goes to its reader as written, which opens it in the current
        // folder: that file is the one read ahead (unless a search folder holds something else
        // of the name, which the reader is given instead and refuses).
        if (hits.empty() && m_firstOther.empty())
            SetPath(platform::CurrentFolderW().c_str(), wide.c_str(), hits);
        m_firstOther.clear();
        if (hits.empty())
            return false;
        found = hits.back();
    }
    systemPath = platform::SystemPath(found);
    answer = NarrowPathOf(found);
    return !systemPath.empty() && !answer.empty();
    QORV_CATCH("FileSearch::Locate(const CHAR8* name, std::string& systemPath, CSTRING& answer)")
}

const WCS16 *FileSearch::Resolve(WSTRING name) {
    ReplaceYenWithBackslashW(name);
    return GetDataFilePathWithZipFile(name.c_str());
}

const CHAR8 *FileSearch::GetBmpFilePath(const CHAR8 *gifFilePath) {
    QORV_TRY
    if (gifFilePath == nullptr || !HasExtensionA(gifFilePath, ".gif") || m_readOnly)
        return nullptr;
    // Made ahead of the line when the picture is big (LoadAhead), else now.
    if (std::shared_ptr<QorvImage> made =
            LoadAhead::Take<QorvImage>(kGifCopyRead, platform::SystemPathNarrow(gifFilePath))) {
        m_converters.push_back(made);
        return made->BmpPath();
    }
    m_converters.push_back(std::make_shared<QorvImage>());
    return m_converters.back()->SaveFileBmp(gifFilePath);
    QORV_CATCH("FileSearch::GetBmpFilePath(const CHAR8* gifFilePath)")
}

const CHAR8 *FileSearch::GetDataFilePath(const CHAR8 *inputFilePath, bool pictureCopy) {
    QORV_TRY
    if (inputFilePath == nullptr) {
        LogNullInput();
        return nullptr;
    }
    // Decoded first, then the yen signs read as separators: a Shift-JIS character may end in
    // the byte of a backslash, and the bytes of a UTF-8 yen sign are two katakana in Shift-JIS.
    WSTRING wide;
    CSTRING output;
    bool resolved = false;
    if (ConvertString(CSTRING(inputFilePath), wide)) {
        // A line's reader is given what stands at the name when no file is found, and tells it.
        m_answerOther = true;
        const WCS16 *result = Resolve(wide);
        m_answerOther = false;
        output = result != nullptr ? NarrowPathOf(result) : CSTRING();
        resolved = result != nullptr && (*result == L'\0' || !output.empty());
    }
    if (!resolved) {
        Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_FILESEARCH, 2),
                                Log::GetMessageString(E_VYN_CLASS_FILESEARCH, 2), inputFilePath);
        return nullptr;
    }
    if (const CHAR8 *bmp = pictureCopy ? GetBmpFilePath(output.c_str()) : nullptr)
        output = bmp;
    m_narrowResults.push_back(output);
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_FILESEARCH, 1),
                            Log::GetMessageString(E_VYN_CLASS_FILESEARCH, 1), inputFilePath,
                            m_narrowResults.back().c_str());
    return m_narrowResults.back().c_str();
    QORV_CATCH("FileSearch::GetDataFilePath(const CHAR8* inputFilePath, bool pictureCopy)")
}

const CHAR8 *FileSearch::GetContentPath(const CHAR8 *inputFilePath,
                                        E_FILE_SEARCH_CONDITION &condition) {
    QORV_TRY
    if (NullInput(inputFilePath, condition))
        return nullptr;
    WSTRING wide;
    if (!ConvertString(CSTRING(inputFilePath), wide)) {
        m_condition = E_FILE_SEARCH_NONE;
        return nullptr;
    }
    const WCS16 *result = Resolve(wide);
    condition = m_condition;
    CSTRING output;
    if (result == nullptr || !ConvertString(WSTRING(result), output))
        return nullptr;
    m_narrowResults.push_back(output);
    return m_narrowResults.back().c_str();
    QORV_CATCH("FileSearch::GetContentPath(const CHAR8* inputFilePath, "
               "E_FILE_SEARCH_CONDITION& condition)")
}

const WCS16 *FileSearch::GetContentPath(const WCS16 *inputFilePath,
                                        E_FILE_SEARCH_CONDITION &condition) {
    QORV_TRY
    if (NullInput(inputFilePath, condition))
        return nullptr;
    const WCS16 *result = Resolve(inputFilePath);
    condition = m_condition;
    if (result == nullptr)
        return nullptr;
    m_wideContentResults.push_back(result);
    return m_wideContentResults.back().c_str();
    QORV_CATCH("FileSearch::GetContentPath(const WCS16* inputFilePath, "
               "E_FILE_SEARCH_CONDITION& condition)")
}

} // namespace qorv
