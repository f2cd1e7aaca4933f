#pragma once
// Resolves the data-file names that scripts use: an absolute path is taken as it is, a URL is
// downloaded into the temporary folder, a relative name is looked for in the search folders in
// the order added and then in the default data folder, and a GIF picture is replaced by a BMP
// copy. The resolver owns every text it returns, every download and every copy until it is
// cleared. No call changes the current folder. One thread at a time (the downloads begun ahead
// run on workers of their own, see FetchAhead).
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "foundation/DownloadQuota.h"
#include "foundation/QorvBase.h"
#include "foundation/QorvTypes.h"

namespace qorv {

class DataFileFetch;
class HttpFile;
class QorvImage;

//! Where the last resolution ended.
enum E_FILE_SEARCH_CONDITION : int {
    E_FILE_SEARCH_NONE = 0,           //!< no resolution yet, or a null name
    E_FILE_SEARCH_ABSOLUTE = 1,       //!< an absolute path or a URL
    E_FILE_SEARCH_SEARCH_FOLDER = 2,  //!< found in a search folder
    E_FILE_SEARCH_DEFAULT_FOLDER = 3, //!< found in the default data folder
    E_FILE_SEARCH_NOT_FOUND = 4,      //!< found nowhere: the name itself is the result
};

class FileSearch : public QorvBase {
public:
    //! Empty lists; read-only mode and the default data folder from the configuration store.
    FileSearch();
    //! Clear: downloads and BMP copies go.
    ~FileSearch() override;
    FileSearch(const FileSearch &) = delete;
    FileSearch &operator=(const FileSearch &) = delete;

    //! Copies the store's default data folder, and its program data folder when that is
    //! another folder; true when the default one is not empty. Without a store the old values
    //! stay and the result is false.
    bool SetDefaultDataFolderPath();
    const WCS16 *GetDefaultDataFolderPath() const { return m_defaultDataFolder.c_str(); }
    //! The program's data folder, searched after the default one; empty when it is the same.
    const WCS16 *GetProgramDataFolderPath() const { return m_programDataFolder.c_str(); }

    //! ClearPathForSearch, then ClearPathForDataFiles.
    void Clear();
    //! Forgets the search folders.
    void ClearPathForSearch();
    //! Cancels the downloads begun ahead (FetchAhead) and waits for them, forgets every returned
    //! text, then deletes the downloads (their files go) and then the BMP copies, each in the
    //! order made.
    void ClearPathForDataFiles();

    //! A name in the resolver's encoding that a loaded script's line will ask for: when it is a
    //! URL (and downloads are allowed), its download begins now in the background, once however
    //! often it is named. When a line asks for it, a finished download is its file at once; one
    //! still running is waited for within the thread's DownloadBudget, and past that the line
    //! goes without the file (message (9, 8)) while the download goes on for later lines. A URL
    //! that cannot be downloaded is told once.
    //! `place` names the line that names it, for the lines that tell its download.
    void FetchAhead(const CHAR8 *name, const CSTRING &place = CSTRING());
    //! Ends the downloads begun ahead that have not ended (a transfer within about 50 ms,
    //! whatever the server does) and forgets them, so that FetchAhead begins them again; the
    //! files downloaded stay.
    void EndDownloads();
    //! The line whose files are resolved next, for the lines that tell their downloads.
    void SetLinePlace(const CSTRING &place) { m_linePlace = place; }
    //! The room the downloaded files take (DownloadQuota).
    const DownloadQuota &Quota() const { return m_quota; }

    //! Appends a search folder: a URL as it is, else the full folder (lexically against the
    //! current folder; a file's own folder). With `logInfo`, "FileSearch: Path = %s" at INFO.
    bool AddPathForSearch(const WCS16 *specifiedPath, bool logInfo);

    //! Begins with "http://", "https://" or "ftp://" (the scheme in any case).
    static bool IsURL(const WCS16 *path);
    //! Begins with "/", two backslashes or a drive letter with ":\", or is a URL.
    static bool IsAbsolutePath(const WCS16 *path);
    //! A name a script from an address may not use: a local absolute path (IsAbsolutePath but
    //! not a URL), or a name with a ".." part (by "/" or "\"), which climbs out of the folder
    //! it is looked for in.
    static bool IsOffPage(const WCS16 *name);
    //! The first search folder that is an address (the folder of a script that came from one),
    //! null for a local script. While there is one, a name IsOffPage is refused: told at its
    //! line (WARNING) and answered with an address that no reader opens as a file.
    const WCS16 *PageAddress() const;

    //! The name joined to the folder lexically; when that is a readable file, appends its
    //! full path as spelt on disk to `output` and returns true. Something else there (a folder,
    //! a FIFO, an unreadable file) is kept as GetDataFilePath's answer when no file is found,
    //! so that the line's reader tells what it is.
    bool SetPath(const WCS16 *sourcePath, const WCS16 *filePath, std::vector<WSTRING> &output);

    //! The core resolution (wide); null only for a null name.
    const WCS16 *GetDataFilePathWithZipFile(const WCS16 *inputFilePath);
    //! The BMP copy of a GIF picture (Shift-JIS path, ".gif" in any case); null for other
    //! names, in read-only mode, or when the copy cannot be made.
    const CHAR8 *GetBmpFilePath(const CHAR8 *gifFilePath);
    //! The dispatcher's entry: a name in the resolver's encoding in, a Shift-JIS path out (a
    //! GIF picture replaced by its BMP copy, unless `pictureCopy` is false: a sound or a movie
    //! is given the file it names); every call is logged.
    const CHAR8 *GetDataFilePath(const CHAR8 *inputFilePath, bool pictureCopy = true);
    //! The collector's entries: resolve without the GIF step and without a result line; the
    //! narrow one answers in the resolver's encoding. `condition` tells where the name was
    //! found, also when the result is null.
    const CHAR8 *GetContentPath(const CHAR8 *inputFilePath, E_FILE_SEARCH_CONDITION &condition);
    const WCS16 *GetContentPath(const WCS16 *inputFilePath, E_FILE_SEARCH_CONDITION &condition);

    //! The file a name in the resolver's encoding means, found as GetDataFilePath finds it but
    //! without a log line, a download or a BMP copy (a URL gives its file only once downloaded
    //! ahead): as a system path (UTF-8) and as GetDataFilePath answers. False when there is no
    //! such file.
    bool Locate(const CHAR8 *name, std::string &systemPath, CSTRING &answer);

private:
    //! Reads yen signs (U+00A5) as backslashes, then resolves.
    const WCS16 *Resolve(WSTRING name);
    //! A URL begun ahead: sets `result` to its file, or leaves it when there is none (failed,
    //! or not there within the budget), and returns true; false for a URL not begun ahead.
    bool FetchedFile(const WCS16 *url, WSTRING &result);

    //! Downloads from this many on are removed on a thread of their own (ClearPathForDataFiles).
    static constexpr std::size_t kManyDownloads = 100;
    //! A new empty folder beside the downloads for those to be removed (a UTF-8 system path);
    //! empty when none can be made.
    std::string AsideFolder() const;
    //! A downloader that takes from the room and tells its cuts with `place`.
    std::unique_ptr<HttpFile> NewDownloader(const CSTRING &place);

    DownloadQuota m_quota; // before the downloads, which take from it
    CSTRING m_linePlace;
    //! The first entry a resolution met that is no readable file (SetPath): GetDataFilePath's
    //! answer (`m_answerOther`) when nothing else is found.
    WSTRING m_firstOther;
    bool m_answerOther = false;
    WSTRING m_defaultDataFolder;
    WSTRING m_programDataFolder;
    VECTOR<WSTRING> m_searchFolders;
    // Results live in deques: a returned text stays put while later results are added.
    std::deque<WSTRING> m_wideResults;
    std::deque<WSTRING> m_wideContentResults;
    std::deque<CSTRING> m_narrowResults;
    VECTOR<std::unique_ptr<HttpFile>> m_downloaders;
    std::unique_ptr<DataFileFetch> m_fetch;          // made by the first FetchAhead of a URL
    VECTOR<std::shared_ptr<QorvImage>> m_converters; // shared: one may come from a read ahead
    E_FILE_SEARCH_CONDITION m_condition = E_FILE_SEARCH_NONE;
    bool m_readOnly = false;
};

} // namespace qorv
