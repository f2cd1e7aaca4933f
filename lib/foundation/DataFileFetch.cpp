/*
 * Downloads data files on worker threads before they are needed, one job per URL. Add queues a
 * job, a worker runs it in RunOne, and Take waits for its outcome. The jobs, the queue and the
 * idle count are shared under one mutex, and one condition variable announces both new work and
 * finished downloads. Cancel and EndTransfers first stop and join the workers, then clear the stop
 * flags so that later Adds start new ones.
 */
#include "foundation/DataFileFetch.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "foundation/HttpFile.h"
#include "foundation/Log.h"
#include "platform/ThreadEntry.h"

namespace qorv {

DataFileFetch::~DataFileFetch() {
    // A destructor must not throw: a failure here is logged.
    try {
        Cancel();
    } catch (...) {
        Log(__FILE__,
            __LINE__)(1, "%s", "The exception was generated in 'DataFileFetch::~DataFileFetch()'.");
    }
}

void DataFileFetch::Add(const WSTRING &url, std::unique_ptr<HttpFile> downloader) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopping || m_jobs.count(url) != 0)
        return;
    Job &job = m_jobs[url];
    if (!downloader) {
        job.state = E_FETCH_FAILED;
        return;
    }
    job.downloader = std::move(downloader);
    job.downloader->SetCancelFlag(&m_cancel);
    // The queue points at the map's own keys, so an entry must leave the queue before its job is
    // erased.
    m_queue.push_back(&m_jobs.find(url)->first);
    // A failed thread start matters only when no worker exists; otherwise a running one reaches
    // this job later.
    if (m_workers.size() < kWorkers && !StartWorker() && m_workers.empty()) {
        // No thread to be had: the URL cannot come ahead of its line.
        m_queue.clear();
        m_jobs.erase(url);
        return;
    }
    m_changed.notify_all();
}

bool DataFileFetch::StartWorker() {
    try {
        m_workers.push_back(platform::StartThread("a data file download", [this] { Work(); }));
        return true;
    } catch (const std::system_error &) {
        return false;
    }
}

std::size_t DataFileFetch::Count() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_jobs.size();
}

bool DataFileFetch::Knows(const WSTRING &url) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_jobs.count(url) != 0;
}

DataFileFetch::E_STATE DataFileFetch::Take(const WSTRING &url, long waitMs, WSTRING &localFile) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto found = m_jobs.find(url);
    if (found == m_jobs.end())
        return E_FETCH_UNKNOWN;
    Job &job = found->second;
    if (job.state == E_FETCH_PENDING && !job.started) {
        // The line that needs it now goes before those that may need theirs later.
        m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), &found->first), m_queue.end());
        m_queue.push_front(&found->first);
        // An urgent job may raise the pool above the usual kWorkers, up to kMostWorkers, so that
        // it need not wait behind long downloads.
        if (m_idle == 0 && m_workers.size() < kMostWorkers)
            StartWorker();
        m_changed.notify_all();
    }
    const auto ended = [&job] { return job.state != E_FETCH_PENDING; };
    // A negative waitMs waits without limit; 0 reports the present state, E_FETCH_PENDING if the
    // download is still running.
    if (waitMs < 0)
        m_changed.wait(lock, ended);
    else
        m_changed.wait_for(lock, std::chrono::milliseconds(waitMs), ended);
    if (job.state == E_FETCH_READY)
        localFile = job.localFile;
    return job.state;
}

void DataFileFetch::StopWorkers() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_cancel = true;
    m_changed.notify_all();
    // Joined without the mutex, because a worker needs it to record its result and end.
    for (std::thread &worker : m_workers)
        worker.join();
    m_workers.clear();
}

void DataFileFetch::Cancel(const std::string &aside) {
    StopWorkers();
    // No worker is left: the downloaders and their files go here.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto &job : m_jobs) {
        if (!aside.empty() && job.second.downloader)
            job.second.downloader->MoveFolderInto(aside);
    }
    m_jobs.clear();
    m_stopping = false;
    m_cancel = false;
}

void DataFileFetch::EndTransfers() {
    StopWorkers();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Finished and failed jobs stay for Take; pending ones are dropped, so Add accepts their URLs
    // again.
    for (auto job = m_jobs.begin(); job != m_jobs.end();) {
        if (job->second.state == E_FETCH_PENDING)
            job = m_jobs.erase(job);
        else
            ++job;
    }
    m_stopping = false;
    m_cancel = false;
}

void DataFileFetch::Work() {
    std::unique_lock<std::mutex> lock(m_mutex);
    while (RunOne(lock)) {
    }
}

bool DataFileFetch::RunOne(std::unique_lock<std::mutex> &lock) {
    ++m_idle;
    m_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
    --m_idle;
    if (m_stopping)
        return false;
    const WSTRING url = *m_queue.front();
    m_queue.pop_front();
    Job &job = m_jobs[url];
    job.started = true;
    HttpFile &downloader = *job.downloader;
    const WSTRING localName = downloader.GetLocalFileNameW();
    // The transfer runs unlocked so that other calls go on meanwhile. The job outlives it, since
    // Cancel and EndTransfers erase jobs only after joining the workers.
    lock.unlock();
    bool made = false;
    try {
        made = downloader.CreateLocalFileFromURL(url.c_str(), localName.c_str());
    } catch (...) {
        made = false; // told in the log where it was thrown
    }
    lock.lock();
    // One that the cancel ended did not fail: a later play may fetch it again.
    job.state = made ? E_FETCH_READY : m_cancel ? E_FETCH_PENDING : E_FETCH_FAILED;
    if (made)
        job.localFile = downloader.GetLocalFileNameW();
    // Wakes all, because Take callers and idle workers wait on the same condition, and a single
    // wake could reach the wrong one.
    m_changed.notify_all();
    return true;
}

} // namespace qorv
