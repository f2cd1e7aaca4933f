#pragma once
// A file stream that downloads the resource at one URL (http, https or ftp) into the engine's
// temporary folder, so a data file named by a URL opens like a local file. Each object keeps its
// file in a numbered sub-folder of its own, so two URLs ending in the same name never share a
// file. The downloaded file lives as long as the object: destroying it removes the file and the
// sub-folder.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/File.h"
#include "foundation/QorvTypes.h"

namespace qorv {

namespace platform {
class HttpClient;
}

class DownloadQuota;

class HttpFile : public File {
public:
    //! No connection, no local file name, no local file.
    HttpFile();
    //! Closes everything and removes the downloaded file.
    ~HttpFile() override;
    HttpFile(const HttpFile &) = delete;
    HttpFile &operator=(const HttpFile &) = delete;

    //! Forms the local name from the URL and downloads the URL into it; true when the local file
    //! was made. An HTTP or HTTPS answer must end with a status of 200 to 300.
    bool CreateLocalFile(const WCS16 *url);
    //! Whether `systemPath` (a UTF-8 system path) lies in a download's sub-folder of the
    //! temporary folder: the file came from an address.
    static bool IsDownloaded(const std::string &systemPath);
    //! The local file name: the object's sub-folder of the temporary folder + the URL's last
    //! segment (empty before one is set).
    const WCS16 *GetLocalFileNameW() const { return m_localFileName.c_str(); }
    //! The local name from the URL's last segment; false for a null URL, or a segment that is
    //! empty, holds no dot or names a folder (no request is made then). The first call picks the
    //! object's sub-folder ("download-N/", N counting the objects of the process).
    bool SetLocalFileName(const WCS16 *url);
    //! Downloads the URL into the local file; true when the file exists and is readable after
    //! a complete transfer. While a DownloadBudget holds on the calling thread, the transfer
    //! ends with it and is told as cut short (message 8). A failed transfer leaves no partial file
    //! and never touches a file that an earlier download left under the same name.
    bool CreateLocalFileFromURL(const WCS16 *url, const WCS16 *localFileName);
    //! Later transfers end, as failed and without a line in the log, soon after `flag` turns
    //! true (set from any thread); null: none. The flag must outlive the transfers.
    void SetCancelFlag(const std::atomic<bool> *flag) { m_cancel = flag; }
    //! The room the object's file takes from (null: none, only the size cap of one file holds;
    //! it must outlive the object). A body past either cap is cut off, its file deleted and the
    //! cut told once (message 9.9 or 9.10); one whose announced length does not fit in the room
    //! left is not begun.
    void SetQuota(DownloadQuota *quota) { m_quota = quota; }
    //! Where the script names the URL, for the lines that tell a cut ("Script line 4"). With
    //! a place, a transfer that fails is told by one line (message 11) with the place, the
    //! cause (the transfer's words, or the HTTP status) and the URL.
    void SetLinePlace(const CSTRING &place) { m_linePlace = place; }
    //! Always true here: this system has no connection-state query.
    bool GetConnectedState();
    //! Makes the connection object (libcurl handle); false when it cannot be made.
    bool OpenHandleInternet();
    void CloseHandleInternet();
    //! Makes the file new (nothing may stand at its name) and keeps that open for the writes;
    //! false when it cannot.
    bool OpenFileStream(const WCS16 *localFileName);
    //! Writes to the file OpenFileStream made; false (and every later write false) when the
    //! system refuses the bytes.
    bool WriteToFile(const char *data, std::size_t size);
    //! Closes the file; writes an error line when data did not reach it.
    void CloseFileStream();
    //! Removes the local file while this object owns one, then the object's sub-folder.
    void DeleteLocalFile();
    //! Moves the object's sub-folder, with its file, into `folder` (a UTF-8 system path on the
    //! same file system) for its owner to remove there; the object then owns no file. False,
    //! and nothing moved, when it has no sub-folder or the move fails.
    bool MoveFolderInto(const std::string &folder);

private:
    class Receiver;
    //! The transfer proper: writes into a private file beside the local name and moves it onto
    //! the local name once complete.
    bool Download(const WCS16 *url, const WCS16 *localFileName);
    //! Removes the object's sub-folder (it holds nothing of anyone else).
    void RemoveOwnFolder();
    //! The one line of a download that the thread's budget cut short (DownloadBudget).
    void TellCutShort(const WCS16 *url);
    //! Takes room for `bytes` more of the body, or for all of an `announced` length at once;
    //! false, told once and the transfer's room given back, when a cap does not let them.
    bool TakeRoom(const WCS16 *url, std::uint64_t announced, std::uint64_t bytes);
    //! Gives back the room counted in `bytes` (the transfer's or the kept file's); 0 then.
    void GiveBackRoom(std::uint64_t &bytes);

    std::unique_ptr<platform::HttpClient> m_client;
    int m_writeFd = -1;         //!< the download's file while it is written
    bool m_writeFailed = false; //!< a write or the close of it failed
    WSTRING m_localFileName;
    int m_localFileFlag = 0;    //!< 1 while a downloaded file of this object exists
    bool m_cutShort = false;    //!< the last download was cut short by the budget
    WSTRING m_madeFile;         //!< that file
    WSTRING m_folderW;          //!< the object's sub-folder, ends in "/"; empty until named
    CSTRING m_folderA;          //!< the same in Shift-JIS
    std::string m_folderSystem; //!< the same as the system names it (UTF-8, no final "/")
    bool m_cancelled = false;   //!< the last download was ended by the cancel flag
    const std::atomic<bool> *m_cancel = nullptr;
    DownloadQuota *m_quota = nullptr;
    CSTRING m_linePlace;
    CSTRING m_failure; //!< why the last transfer for a line failed (told by message 11)
    std::uint64_t m_transferBytes = 0; //!< room the transfer in progress took
    std::uint64_t m_receivedBytes = 0; //!< bytes of its body that came so far
    std::uint64_t m_keptBytes = 0;     //!< room the file made takes
    bool m_overCap = false;            //!< the last download was cut by a cap (told)
};

} // namespace qorv
