// The worker beside the frame has an owner: its end returns only once everything it was given
// is done, a forked child does its work itself, and the process's own worker has done its work
// by the time the process has exited.
#include "platform/LaterWork.h"

#include "platform/Folders.h"
#include "platform/ReleaseLater.h"

#include <gtest/gtest.h>

#include <atomic>
#include <dlfcn.h>
#include <chrono>
#include <future>
#include <memory>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "BinDir.h"
#include "ChildTest.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "TextLines.h"

// The thread checker sleeps a second at every exit by default, the forked children's too: the
// children's bound of a second is about this process's own exit, so no sleep is added.
#if defined(__SANITIZE_THREAD__)
#define QORV_LATER_WORK_THREAD_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QORV_LATER_WORK_THREAD_CHECKED 1
#endif
#endif
#ifdef QORV_LATER_WORK_THREAD_CHECKED
extern "C" const char *__tsan_default_options() {
    return "atexit_sleep_ms=0";
}
#endif

namespace {

using qorv::platform::LaterWork;

bool Exists(const std::string &path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Counts its ends, each a little slow, as a big block's is.
struct Counted {
    explicit Counted(std::atomic<int> &ends) : ends(ends) {}
    ~Counted() {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ends.fetch_add(1);
    }
    std::atomic<int> &ends;
};

TEST(LaterWork, TheEndReturnsOnlyOnceEverythingGivenIsDone) {
    constexpr int kBlocks = 300;
    std::atomic<int> ends(0);
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    auto work = std::make_unique<LaterWork>();
    // The first piece holds the worker: whatever the callers give waits in the queue.
    work->Post([opened] { opened.wait(); });
    for (int i = 0; i < kBlocks; ++i) {
        std::shared_ptr<Counted> block = std::make_shared<Counted>(ends);
        work->Post([block]() mutable { block.reset(); });
    }
    EXPECT_EQ(ends.load(), 0); // no caller waited for its block
    gate.set_value();
    work.reset();
    EXPECT_EQ(ends.load(), kBlocks);
}

TEST(LaterWork, WorkGivenDuringTheEndIsDoneByItsGiver) {
    std::atomic<int> ends(0);
    std::thread::id where;
    auto work = std::make_unique<LaterWork>();
    LaterWork *raw = work.get();
    // A block whose end gives more work, as a decoder that holds a buffer does.
    auto outer = std::make_shared<Counted>(ends);
    work->Post([raw, &ends, &where, outer]() mutable {
        outer.reset();
        raw->Post([&ends, &where] {
            where = std::this_thread::get_id();
            ends.fetch_add(1);
        });
    });
    outer.reset();
    work.reset();
    EXPECT_EQ(ends.load(), 2);
    EXPECT_NE(where, std::this_thread::get_id());
}

// Waits up to 20 s for `child`; its exit status, or -1 when it hung (it is killed then).
int WaitForChild(pid_t child) {
    for (int i = 0; i < 2000; ++i) {
        int status = 0;
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1;
}

TEST(LaterWork, AForkedChildDoesItsWorkItselfAndExits) {
    qorvtest::TempDir dir;
    dir.write("aside/a/b/file.bin", std::string(4096, 'x'));
    const std::string aside = dir.file("aside");
    // The parent's worker exists and is busy when the child is made.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    LaterWork::Later([opened] { opened.wait(); });
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::atomic<int> ends(0);
        qorv::platform::ReleaseLater(std::make_shared<Counted>(ends));
        qorv::platform::RemoveTreeLater(aside);
        // Done before the calls returned: the child has no worker to do them.
        const bool done = ends.load() == 1 && !Exists(aside);
        std::exit(done ? 0 : 1); // the child's exit also ends its copy of the worker
    }
    const int status = WaitForChild(child);
    gate.set_value();
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(Exists(aside));
}

// Children forked while three threads keep handing work to the process's worker: whatever a
// posting thread held at the fork, each child hands work of its own and exits within a second.
TEST(LaterWork, ChildrenForkedBesidePostingThreadsEachEndWithinASecond) {
    std::atomic<bool> stop(false);
    // Shared: work still queued when the test returns counts into it later.
    auto done = std::make_shared<std::atomic<long>>(0);
    std::vector<std::thread> posters;
    for (int i = 0; i < 3; ++i) {
        posters.emplace_back([&stop, done] {
            while (!stop.load())
                LaterWork::Later([done] { done->fetch_add(1); });
        });
    }
    // The process's worker is there before the first fork: a child forked before it was made
    // makes one of its own (a thread, which the address checker's allocator, not fork-safe,
    // held for ever in one such child of 200), as a child of a process that never used it does.
    for (int wait = 0; wait < 6000 && done->load() == 0; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GT(done->load(), 0) << "no work was done in 30 s";
    int hung = 0;
    int failed = 0;
    for (int round = 0; round < 200; ++round) {
        const pid_t child = fork();
        if (child == 0) {
            std::atomic<int> mine(0);
            LaterWork::Later([&mine] { mine.store(1); });
            // Done before the call returned: a child has no worker of its own to do it.
            std::exit(mine.load() == 1 ? 0 : 1); // the child's exit ends its copy of the worker
        }
        ASSERT_GT(child, 0);
        const qorvtest::ChildEnd end = qorvtest::AwaitChild(child, std::chrono::seconds(1));
        hung += end == qorvtest::ChildEnd::kHung;
        failed += end == qorvtest::ChildEnd::kFailed;
    }
    stop.store(true);
    for (std::thread &poster : posters)
        poster.join();
    EXPECT_EQ(hung, 0);
    EXPECT_EQ(failed, 0);
    EXPECT_GT(done->load(), 0);
}

// A thread that hands work to the process's worker while exit ends it: its look at the end and
// its post are one step, so the work is queued before the end begins and done by it (or done by
// the thread), never posted into a worker already gone.
TEST(LaterWork, WorkGivenWhileExitEndsTheWorkerIsDone) {
    for (int round = 0; round < 5; ++round) {
        const qorvtest::ProcessResult r =
            qorvtest::RunProcess(qorvtest::BinDir() + "/platform_later_work_probe", {"race"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "done\n") << round;
    }
}

TEST(LaterWork, TheProcessHasDoneEverythingGivenWhenItHasExited) {
    constexpr int kBlocks = 40;
    qorvtest::TempDir dir;
    for (int i = 0; i < 200; ++i)
        dir.write("aside/" + std::to_string(i % 7) + "/" + std::to_string(i), "bytes");
    const std::string aside = dir.file("aside");
    const qorvtest::ProcessResult r = qorvtest::RunProcess(
        qorvtest::BinDir() + "/platform_later_work_probe", {std::to_string(kBlocks), aside});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The blocks take 10 ms each: main has returned long before the worker is through.
    int given = 0;
    int freed = 0;
    for (const std::string &line : qorvtest::Lines(r.out)) {
        given += line == "given" ? 1 : 0;
        freed += line == "freed" ? 1 : 0;
    }
    EXPECT_EQ(given, 1) << r.out;
    EXPECT_EQ(freed, kBlocks) << r.out;
    EXPECT_FALSE(Exists(aside));
}

std::atomic<int> g_moduleEnds(0);

void ModuleBlockEnded() {
    g_moduleEnds.fetch_add(1);
}

TEST(LaterWork, AModulesUnloadingEndsItsWorkerWithEverythingDone) {
    constexpr int kBlocks = 30;
    const std::string path = qorvtest::BinDir() + "/qorv_later_work_module.so";
    void *module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    using Give = void (*)(int, void (*)());
    const auto give = reinterpret_cast<Give>(dlsym(module, "qorv_probe_release_later"));
    ASSERT_NE(give, nullptr) << dlerror();
    give(kBlocks, &ModuleBlockEnded);
    ASSERT_EQ(dlclose(module), 0);
    EXPECT_EQ(g_moduleEnds.load(), kBlocks);
    // Gone, not kept loaded: its worker ended with the unloading, not with this process.
    EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

} // namespace
