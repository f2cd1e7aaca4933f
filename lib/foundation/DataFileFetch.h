#pragma once
// Downloads the data files a loaded script names by URL on worker threads of its own, ahead of
// the lines that use them: a frame, which may wait for a file only briefly, then finds most files
// ready instead of losing them. Each URL is downloaded once; its file lives until Cancel. Every
// call may come from any thread; the resolver that owns the object calls one at a time.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/QorvTypes.h"

namespace qorv {

class HttpFile;

class DataFileFetch {
public:
    //! How a URL's fetch stands.
    enum E_STATE : int {
        E_FETCH_UNKNOWN = 0, //!< never added
        E_FETCH_PENDING = 1, //!< queued or downloading
        E_FETCH_READY = 2,   //!< downloaded: the local file is there
        E_FETCH_FAILED = 3,  //!< cannot be downloaded (already told in the log)
    };
    //! Workers that download in script order: one slow server does not hold the others back.
    static constexpr std::size_t kWorkers = 3;
    //! Workers at most: a line that needs a file no worker has begun, while every worker is
    //! held by a slow server, gets one more of its own.
    static constexpr std::size_t kMostWorkers = 12;

    DataFileFetch() = default;
    //! Cancel.
    ~DataFileFetch();
    DataFileFetch(const DataFileFetch &) = delete;
    DataFileFetch &operator=(const DataFileFetch &) = delete;

    //! Queues `url` for `downloader`, whose local name is set; null: the URL failed already. A
    //! URL added before is not added again.
    void Add(const WSTRING &url, std::unique_ptr<HttpFile> downloader);
    //! `url` was added (and not cancelled since).
    bool Knows(const WSTRING &url);
    //! Waits up to `waitMs` milliseconds (below 0: until it ends) for the fetch of `url` to
    //! end; a queued one goes to the front of the queue. `localFile` is the file when ready.
    E_STATE Take(const WSTRING &url, long waitMs, WSTRING &localFile);
    //! Ends every fetch (a transfer within about 50 ms, whatever the server does), waits for the
    //! workers and deletes every downloaded file; with `aside` (a folder), the downloads' folders
    //! are moved there instead, for the caller to remove.
    void Cancel(const std::string &aside = std::string());
    //! Downloads held now (queued, running or done).
    std::size_t Count();
    //! Ends the fetches that have not ended as Cancel does, and forgets them, so that a later Add
    //! begins them again; the files downloaded and the failures told stay.
    void EndTransfers();

private:
    struct Job {
        std::unique_ptr<HttpFile> downloader;
        WSTRING localFile;
        E_STATE state = E_FETCH_PENDING;
        bool started = false;
    };
    //! One more worker; false when no thread can be had. With m_mutex held.
    bool StartWorker();
    void Work();
    //! Takes the next job and downloads it; false when the workers are to end.
    bool RunOne(std::unique_lock<std::mutex> &lock);
    //! Ends the transfers and waits for the workers; the jobs stay.
    void StopWorkers();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<WSTRING, Job> m_jobs;       // guarded by m_mutex
    std::deque<const WSTRING *> m_queue; // keys of m_jobs not started; guarded by m_mutex
    bool m_stopping = false;             // guarded by m_mutex
    std::size_t m_idle = 0;              // workers waiting for a job; guarded by m_mutex
    std::atomic<bool> m_cancel{false};
    std::vector<std::thread> m_workers; // Add, Take and Cancel, which never overlap
};

} // namespace qorv
