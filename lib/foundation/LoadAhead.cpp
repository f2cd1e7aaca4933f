#include "foundation/LoadAhead.h"

#include "foundation/LogQuiet.h"
#include "platform/ThreadEntry.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <system_error>

namespace qorv {

namespace loadahead {

// Which file a read was of: the same name may be another file by the time a line runs.
using FileId = platform::FileIdentity;

// One result of a read: a read gives one for the file it was begun on, and may give more
// (Give) for other files it read.
struct ReadResult {
    std::string kind;
    FileId file;
    std::string member; // the archive's member, empty for the file itself
    LoadAhead::Result result;
    std::vector<LogQuiet::Line> told; // what the read would have told, for the line that takes it
};

} // namespace loadahead

using loadahead::FileId;
using loadahead::ReadResult;

namespace {

bool IdOf(const std::string &path, FileId &id) {
    return platform::IdentityOf(path, id);
}

} // namespace

struct LoadAhead::Job {
    const LoadAhead *owner = nullptr;
    std::string kind;
    std::string path; // as found; a read of another file under it since is not taken (FileId)
    std::string name; // as the line's reader is given it
    FileId file;
    std::shared_ptr<std::atomic<bool>> cancelled; // set when the owner no longer wants it
    bool done = false;
    std::vector<ReadResult> results;
    std::vector<LoadAhead::Step> steps;            // the owner's thread's, once done
    std::vector<std::shared_ptr<const void>> held; // Hold: goes with the job
};

namespace {

// Every read of every player, so that a reader, which knows no player, finds its file's.
std::mutex &RegistryLock() {
    static std::mutex *lock = new std::mutex;
    return *lock;
}
std::condition_variable &RegistryChanged() {
    static std::condition_variable *changed = new std::condition_variable;
    return *changed;
}
std::vector<std::shared_ptr<LoadAhead::Job>> &Registry() {
    static auto *jobs = new std::vector<std::shared_ptr<LoadAhead::Job>>;
    return *jobs;
}

// The read this thread runs, for Give.
struct RunningRead {
    LogQuiet *quiet;
    std::vector<ReadResult> *results;
    std::vector<LoadAhead::Step> *steps;
    std::vector<std::shared_ptr<const void>> *held;
};
thread_local RunningRead *t_running = nullptr;
// The flag of the read this thread runs, for Cancelled.
thread_local const std::atomic<bool> *t_cancelled = nullptr;

std::atomic<LoadAhead::PointHook> g_pointHook{nullptr};

} // namespace

LoadAhead::~LoadAhead() {
    Cancel();
}

namespace {

using HeldOpens = std::vector<std::unique_ptr<platform::HeldOpen>>;

bool Holds(const HeldOpens &opens, const std::string &path) {
    return std::any_of(
        opens.begin(), opens.end(),
        [&path](const std::unique_ptr<platform::HeldOpen> &held) { return held->Path() == path; });
}

void HoldIn(HeldOpens &opens, const std::string &path) {
    auto held = std::make_unique<platform::HeldOpen>(path);
    if (held->IsHeld())
        opens.push_back(std::move(held));
}

} // namespace

void LoadAhead::HoldOpen(const std::string &path) {
    if (!Holds(m_opens, path) && !Holds(m_playOpens, path))
        HoldIn(m_opens, path);
}

void LoadAhead::HoldOpenForThePlay(const std::string &path) {
    if (!Holds(m_playOpens, path))
        HoldIn(m_playOpens, path);
}

void LoadAhead::EndPlayOpens() {
    m_playOpens.clear();
}

bool LoadAhead::Begin(const char *kind, const std::string &path, const std::string &name, Work work,
                      long long weight) {
    FileId id;
    if (kind == nullptr || !work || !IdOf(path, id) ||
        (weight < 0 ? static_cast<long long>(id.size) : weight) < kLeastBytes)
        return false;
    std::shared_ptr<Job> job;
    {
        std::lock_guard<std::mutex> hold(RegistryLock());
        for (const std::shared_ptr<Job> &known : Registry()) {
            if (known->owner == this && known->kind == kind && known->file == id)
                return false;
        }
        job = std::make_shared<Job>();
        job->owner = this;
        job->kind = kind;
        job->path = path;
        job->name = name;
        job->file = id;
        job->cancelled = m_cancelled;
        Registry().push_back(job);
    }
    try {
        m_workers.emplace_back(platform::StartThread("a read-ahead",
                                                     [job, work = std::move(work)]() mutable {
                                                         Run(job, std::move(work));
                                                     }),
                               job);
    } catch (const std::system_error &) {
        // No thread: the line reads its file itself, as before.
        std::lock_guard<std::mutex> hold(RegistryLock());
        Registry().erase(std::remove(Registry().begin(), Registry().end(), job), Registry().end());
        return false;
    }
    return true;
}

void LoadAhead::Run(std::shared_ptr<Job> job, Work work) {
    std::vector<ReadResult> results;
    std::vector<Step> steps;
    std::vector<std::shared_ptr<const void>> held;
    try {
        // What the read tells is told by the line that takes its result.
        LogQuiet quiet;
        RunningRead running{&quiet, &results, &steps, &held};
        t_running = &running;
        t_cancelled = job->cancelled.get();
        struct Unset {
            ~Unset() {
                t_running = nullptr;
                t_cancelled = nullptr;
            }
        } unset;
        Result result = work(job->path, job->name, *job->cancelled);
        Point("read-ended");
        if (result)
            results.push_back(
                ReadResult{job->kind, job->file, std::string(), std::move(result), quiet.Take()});
    } catch (...) {
        results.clear(); // the line reads its files itself, and tells what it finds
        steps.clear();
        held.clear();
    }
    std::unique_lock<std::mutex> hold(RegistryLock());
    job->done = true;
    if (!job->cancelled->load()) {
        job->results = std::move(results);
        job->steps = std::move(steps);
        job->held = std::move(held);
    }
    RegistryChanged().notify_all();
    hold.unlock();
    // What the steps hold (a decoded picture) goes here, off the owner's thread, when unwanted.
    steps.clear();
    results.clear();
    held.clear();
}

bool LoadAhead::Cancelled() {
    return t_cancelled != nullptr && t_cancelled->load();
}

const std::atomic<bool> *LoadAhead::CancelFlag() {
    return t_cancelled;
}

void LoadAhead::SetPointHook(PointHook hook) {
    g_pointHook.store(hook);
}

void LoadAhead::Point(const char *point) {
    const PointHook hook = g_pointHook.load();
    if (hook != nullptr && t_cancelled != nullptr)
        hook(point, *t_cancelled);
}

void LoadAhead::Then(Step step) {
    if (t_running != nullptr && step)
        t_running->steps->push_back(std::move(step));
}

void LoadAhead::Give(const char *kind, const std::string &path, const std::string &member,
                     Result result) {
    FileId id;
    if (t_running == nullptr || kind == nullptr || !result || !IdOf(path, id))
        return;
    t_running->results->push_back(
        ReadResult{kind, id, member, std::move(result), t_running->quiet->Take()});
}

bool LoadAhead::Hold(std::shared_ptr<const void> held) {
    if (t_running == nullptr || !held)
        return false;
    t_running->held->push_back(std::move(held));
    return true;
}

bool LoadAhead::Also(const char *kind, const std::string &path, Result result) {
    FileId id;
    if (t_running == nullptr || kind == nullptr || !result || !IdOf(path, id))
        return false;
    // What the read told so far stays with its own result.
    t_running->results->push_back(ReadResult{kind, id, std::string(), std::move(result), {}});
    return true;
}

bool LoadAhead::Done(long waitMs) {
    std::unique_lock<std::mutex> hold(RegistryLock());
    auto allDone = [this] {
        for (const std::shared_ptr<Job> &job : Registry()) {
            if (job->owner == this && !job->done)
                return false;
        }
        return true;
    };
    if (waitMs <= 0)
        return allDone();
    return RegistryChanged().wait_for(hold, std::chrono::milliseconds(waitMs), allDone);
}

bool LoadAhead::Finish(long budgetMs) {
    if (!Done())
        return false;
    // Once done, a read's steps are the owner's alone: they run without the lock.
    std::vector<std::shared_ptr<Job>> mine;
    {
        std::lock_guard<std::mutex> hold(RegistryLock());
        for (const std::shared_ptr<Job> &job : Registry()) {
            if (job->owner == this && !job->steps.empty())
                mine.push_back(job);
        }
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(budgetMs);
    for (const std::shared_ptr<Job> &job : mine) {
        while (!job->steps.empty()) {
            if (!job->steps.front()(until))
                return false;
            job->steps.erase(job->steps.begin());
        }
    }
    // A frame that took steps has spent its time: the line runs in the next.
    return mine.empty();
}

bool LoadAhead::Any() {
    return !m_workers.empty();
}

void LoadAhead::Cancel() {
    // The line's files are closed once nothing reads them; a line without a read ahead held
    // its files too.
    struct CloseAfter {
        std::vector<std::unique_ptr<platform::HeldOpen>> &opens;
        ~CloseAfter() { opens.clear(); }
    } closeAfter{m_opens};
    if (m_workers.empty())
        return;
    // Every read polls its flag (or runs in a helper process it stops): each ends soon, and
    // none is let go to run on beside what its owner frees next.
    m_cancelled->store(true);
    for (auto &worker : m_workers) {
        if (worker.first.joinable())
            worker.first.join();
    }
    {
        std::lock_guard<std::mutex> hold(RegistryLock());
        std::vector<std::shared_ptr<Job>> &jobs = Registry();
        jobs.erase(
            std::remove_if(jobs.begin(), jobs.end(),
                           [this](const std::shared_ptr<Job> &job) { return job->owner == this; }),
            jobs.end());
    }
    m_workers.clear();
    m_cancelled = std::make_shared<std::atomic<bool>>(false);
}

LoadAhead::Result LoadAhead::Take(const char *kind, const std::string &path) {
    return Take(kind, path, std::string());
}

LoadAhead::Result LoadAhead::Take(const char *kind, const std::string &path,
                                  const std::string &member) {
    FileId id;
    if (kind == nullptr || !IdOf(path, id))
        return Result();
    Result result;
    std::vector<LogQuiet::Line> told;
    {
        std::lock_guard<std::mutex> hold(RegistryLock());
        for (const std::shared_ptr<Job> &job : Registry()) {
            if (!job->done)
                continue;
            for (ReadResult &read : job->results) {
                if (read.result && read.kind == kind && read.file == id && read.member == member) {
                    result = std::move(read.result);
                    read.result.reset();
                    told = std::move(read.told);
                    break;
                }
            }
            if (result)
                break;
        }
    }
    LogQuiet::Tell(told);
    return result;
}

} // namespace qorv
