#include "foundation/QorvHandleManager.h"
#include "ThreadWait.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using qorv::QorvHandleManager;
using qorv::ThreadHandle;
using qorvtest::Gate;
using qorvtest::WaitUntil;

namespace {

ThreadHandle HeldThread(const std::shared_ptr<Gate> &gate) {
    return ThreadHandle::Start([gate] { gate->Pass(); });
}

ThreadHandle FinishedThread() {
    ThreadHandle handle = ThreadHandle::Start([] {});
    EXPECT_TRUE(WaitUntil([&] { return handle.IsFinished(); }));
    return handle;
}

// True once a pass has dropped handle. Looking by erase would take the handle out first, so
// a handle still watched is put back.
bool Reaped(QorvHandleManager &manager, const ThreadHandle &handle) {
    if (manager.erase(handle)) {
        manager.Add(handle);
        return false;
    }
    return true;
}

} // namespace

TEST(HandleManager, RunsFromConstruction) {
    QorvHandleManager manager;
    EXPECT_TRUE(manager.IsRunning());
    EXPECT_TRUE(manager.empty());
    EXPECT_TRUE(manager.Start()); // already running: no second background thread
}

TEST(HandleManager, FinishedThreadIsReapedByALaterPass) {
    QorvHandleManager manager;
    manager.Add(FinishedThread());
    EXPECT_FALSE(manager.empty());
    EXPECT_TRUE(WaitUntil([&] { return manager.empty(); }));
}

TEST(HandleManager, RunningThreadStaysUntilItEnds) {
    QorvHandleManager manager;
    auto gate = std::make_shared<Gate>();
    ThreadHandle running = HeldThread(gate);
    ThreadHandle finished = FinishedThread();
    manager.Add(running);
    manager.Add(finished);
    // The pass that drops the finished handle has looked at the running one too.
    ASSERT_TRUE(WaitUntil([&] { return Reaped(manager, finished); }));
    EXPECT_FALSE(manager.empty());
    EXPECT_FALSE(running.IsFinished());

    gate->Open();
    EXPECT_TRUE(WaitUntil([&] { return manager.empty(); }));
    EXPECT_TRUE(running.IsFinished());
}

TEST(HandleManager, EraseTakesAHandleBackWithoutClosingIt) {
    QorvHandleManager manager;
    auto gate = std::make_shared<Gate>();
    ThreadHandle speaking = HeldThread(gate);
    ThreadHandle other = HeldThread(gate);
    manager.Add(speaking);
    manager.Add(other);
    manager.Add(speaking);

    EXPECT_TRUE(manager.erase(speaking)); // the first of two
    EXPECT_TRUE(manager.erase(speaking));
    EXPECT_FALSE(manager.erase(speaking)); // no longer watched
    EXPECT_FALSE(manager.erase(ThreadHandle()));
    EXPECT_FALSE(manager.erase(FinishedThread())); // never added
    EXPECT_FALSE(manager.empty());                 // other is still watched

    // The caller closes what it took back.
    gate->Open();
    EXPECT_FALSE(speaking.IsNull());
    EXPECT_TRUE(speaking.Join(std::chrono::seconds(5)));
    speaking.Close();
    EXPECT_TRUE(WaitUntil([&] { return manager.empty(); }));
}

TEST(HandleManager, DestroyingWhileWatchingARunningThreadReturns) {
    auto gate = std::make_shared<Gate>();
    ThreadHandle running = HeldThread(gate);
    {
        QorvHandleManager manager;
        manager.Add(running);
    }
    // The watched thread was left to run; the process goes on and it ends when let go.
    EXPECT_FALSE(running.IsFinished());
    gate->Open();
    EXPECT_TRUE(WaitUntil([&] { return running.IsFinished(); }));
}

TEST(HandleManager, AddAndEraseFromManyThreads) {
    QorvHandleManager manager;
    qorvtest::RunOnThreads(4, [&manager](int t) {
        for (int i = 0; i < 20; ++i) {
            ThreadHandle speaking = ThreadHandle::Start([] {});
            manager.Add(speaking);
            if ((i + t) % 2 == 0 && manager.erase(speaking))
                speaking.Close();
        }
    });
    EXPECT_TRUE(WaitUntil([&] { return manager.empty(); }));
}
