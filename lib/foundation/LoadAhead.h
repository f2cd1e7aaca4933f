#pragma once
// Reads of data files that take longer than a frame, made on worker threads ahead of the line
// that uses them. The player begins the read of each big file a line names before it runs the
// line, holds the line (frames go on) until every read has ended, and then runs it: the reader
// the line calls takes the result (Take) instead of reading the file itself, so the line does
// what it always did, in the same frame, only without the wait. A result is found by its kind
// and the file's identity (device, inode, size, modification time), and for a member of an
// archive the member's name: a file changed since gives none, and the reader reads it as it
// always did. A read may give results for files it found while reading (Give: the meshes a
// model names). Results a line did not take go with the line.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ReadOpen.h"

namespace qorv {

class LoadAhead {
public:
    //! What a read gives its reader; null when it has nothing to give (the reader then reads
    //! the file itself, and tells what is wrong with it as it always did).
    using Result = std::shared_ptr<void>;
    //! The read of the file at `path` (a system path), which the line's reader is given as
    //! `name` (the data-file search's answer), run on a worker. It polls `cancelled` and ends
    //! soon once it is set. What it logs is held back and told by the line that takes its
    //! result (Take), as if the line had read the file.
    using Work = std::function<Result(const std::string &path, const std::string &name,
                                      const std::atomic<bool> &cancelled)>;

    //! What is left of a read for the owner's thread once the read has ended (making the
    //! driver's textures of a decoded picture), done a little each frame: it does some, at
    //! least a little, until `until`, and is true once it has finished.
    using Step = std::function<bool(std::chrono::steady_clock::time_point until)>;

    //! Reads that take less than this (their file's bytes, or what they unpack to) are left to
    //! their line's frame as before: a read that short fits in it.
    static constexpr long long kLeastBytes = 256 * 1024;

    LoadAhead() = default;
    //! Cancel.
    ~LoadAhead();
    LoadAhead(const LoadAhead &) = delete;
    LoadAhead &operator=(const LoadAhead &) = delete;

    //! Opens the file at `path` (a system path) once for the line about to run, until Cancel:
    //! its weighing, its reads ahead and the line's readers then read that open
    //! (platform::HeldOpen) instead of opening the name each. Nothing is held for a file that is
    //! refused (its readers tell why) or held already.
    void HoldOpen(const std::string &path);
    //! The same for a file many lines read (a content archive, whose members lines name one
    //! after another), held until EndPlayOpens instead: the archive is opened once a play. A
    //! file written or replaced since is opened by its name again (platform::HeldOpen).
    void HoldOpenForThePlay(const std::string &path);
    //! Closes the files HoldOpenForThePlay holds: the play has ended, stopped or begun again.
    void EndPlayOpens();
    //! Begins `work`, of `kind` (a name its reader takes it by), on the file at `path` unless
    //! the file is not a regular file, the read's `weight` (what it reads or unpacks, in bytes;
    //! below 0: the file's size) is under kLeastBytes, or this object reads it already for that
    //! kind. True when a read was begun.
    bool Begin(const char *kind, const std::string &path, const std::string &name, Work work,
               long long weight = -1);
    //! Within a Work, on its thread: a further result of the read, of `kind`, for the file at
    //! `path` (a system path) or, when `member` is not empty, for that member of the archive at
    //! `path`. A read that reads several files (a model file and the meshes it names) gives each
    //! its own; what the read told since its last result goes with this one. Null results, and
    //! calls made elsewhere, give nothing.
    static void Give(const char *kind, const std::string &path, const std::string &member,
                     Result result);
    //! Within a Work, on its thread: a step the owner's thread takes once the read has ended and
    //! before the read's line runs (Finish). Calls made elsewhere do nothing.
    static void Then(Step step);
    //! Within a Work, on its thread: keeps `held` (what the read made for its line's readers to
    //! find elsewhere: an archive's list) as long as the read's results, so that it goes with
    //! the line, taken or not. False, holding nothing, elsewhere.
    static bool Hold(std::shared_ptr<const void> held);
    //! Waits up to `waitMs` milliseconds for every read begun to end; true when none runs.
    bool Done(long waitMs = 0);
    //! On the owner's thread: true once every read begun has ended and every step they left
    //! (Then) has finished; until then, takes those steps for about `budgetMs` milliseconds. A
    //! call that took steps is false, the last of them too: what waits for the reads runs in a
    //! call of its own.
    bool Finish(long budgetMs);
    //! Whether a read was begun since the last Drop or Cancel.
    bool Any();
    //! Ends every read and drops every result, taken or not: the reads see their flag and end,
    //! and their threads are joined before it returns, so that nothing a read uses (what its
    //! work was given by the owner) may go before the read has ended. The files held open
    //! (HoldOpen) are closed after. Cheap when nothing was begun.
    void Cancel();

    //! Within a Work, on its thread: true once the read's owner no longer wants it (Cancel).
    //! Readers deep under a work, which are not given its flag, poll this in their loops and
    //! give up; elsewhere (the drawing thread's own reads) it is false.
    static bool Cancelled();
    //! The same flag itself, for readers that wait on it; null elsewhere.
    static const std::atomic<bool> *CancelFlag();

    //! A point a work passes (its name), where a test may hold it: `hook` (when set) is called
    //! on the worker with the point's name and the read's flag, and the work goes on when it
    //! returns. Unset (null) in the engine; for tests that need a fixed order of a read and its
    //! owner's end. Every read passes "read-ended" once its work has returned, before its line
    //! may take what it read.
    using PointHook = void (*)(const char *point, const std::atomic<bool> &cancelled);
    static void SetPointHook(PointHook hook);
    //! Within a Work: the point `point` (SetPointHook). Does nothing elsewhere or when unset.
    static void Point(const char *point);

    //! The result of `kind` for the file at `path` (a system path), when a read of that file
    //! as it is now has ended; it is taken (a later call gives null), and what the read would
    //! have told is told now. Any thread.
    static Result Take(const char *kind, const std::string &path);
    template <class T> static std::shared_ptr<T> Take(const char *kind, const std::string &path) {
        return std::static_pointer_cast<T>(Take(kind, path));
    }
    //! The same for the member `member` of the archive at `path` (Give).
    static Result Take(const char *kind, const std::string &path, const std::string &member);
    template <class T>
    static std::shared_ptr<T> Take(const char *kind, const std::string &path,
                                   const std::string &member) {
        return std::static_pointer_cast<T>(Take(kind, path, member));
    }

    //! From a work, on its worker: a second result, of `kind` for the file at `path` as it is
    //! now (one the work wrote, say), for the reader that reads that file in the same line. It
    //! goes with the read's own result: taken alone (Take), dropped with it. False when there is
    //! no such file or no work runs on this thread.
    static bool Also(const char *kind, const std::string &path, Result result);

    //! One read, in the registry every player's reads share.
    struct Job;

private:
    static void Run(std::shared_ptr<Job> job, Work work);

    // The owner's thread only.
    std::vector<std::pair<std::thread, std::shared_ptr<Job>>> m_workers;
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
    std::vector<std::unique_ptr<platform::HeldOpen>> m_opens;     // HoldOpen's
    std::vector<std::unique_ptr<platform::HeldOpen>> m_playOpens; // HoldOpenForThePlay's
};

} // namespace qorv
