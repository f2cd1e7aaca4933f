/*
 * Checks what a ThreadHandle answers before, during and after its thread's body, and what becomes
 * of the thread when handles are copied, closed, detached or destroyed. Where a test needs a body
 * that is still running, it holds it at a Gate, so the state is certain and not a matter of
 * timing. Opening the gate lets the body end, and a Join with a generous limit then waits for it.
 */
#include "platform/ThreadHandle.h"
#include "ThreadWait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>

using qorv::ThreadHandle;
using namespace std::chrono_literals;
using qorvtest::Gate;

TEST(ThreadHandle, NullHandleDoesNothing) {
    ThreadHandle none;
    EXPECT_TRUE(none.IsNull());
    EXPECT_FALSE(none);
    EXPECT_FALSE(none.IsFinished());
    // With no thread to wait for, Join answers false, whereas a finished thread gives true even at
    // 0ms.
    EXPECT_FALSE(none.Join(0ms));
    EXPECT_EQ(nullptr, none.Failure());
    none.Close();
    none.Detach();
    EXPECT_TRUE(none.IsNull());
    EXPECT_EQ(ThreadHandle(), none);
}

TEST(ThreadHandle, FinishedOnlyAfterTheBodyReturns) {
    auto gate = std::make_shared<Gate>();
    std::atomic<bool> ran{false};
    ThreadHandle handle = ThreadHandle::Start([gate, &ran] {
        gate->Pass();
        ran = true;
    });
    ASSERT_FALSE(handle.IsNull());
    EXPECT_FALSE(handle.IsFinished());
    EXPECT_FALSE(handle.Join(1ms)); // still held at the gate
    // A join that runs out of time leaves the handle naming its thread, so it can be joined again.
    EXPECT_FALSE(handle.IsNull());

    gate->Open();
    EXPECT_TRUE(handle.Join(5000ms));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(handle.IsFinished());
    EXPECT_EQ(nullptr, handle.Failure());
    // Joined already: a second join and a close find nothing left to wait for.
    EXPECT_TRUE(handle.Join(0ms));
    handle.Close();
    EXPECT_TRUE(handle.IsNull());
}

TEST(ThreadHandle, CopiesShareOneThreadAndCompareByIdentity) {
    auto gate = std::make_shared<Gate>();
    ThreadHandle a = ThreadHandle::Start([gate] { gate->Pass(); });
    ThreadHandle b = ThreadHandle::Start([] {});
    ThreadHandle copy = a;
    EXPECT_EQ(a, copy);
    EXPECT_NE(a, b);
    EXPECT_NE(a, ThreadHandle());

    gate->Open();
    // Close waits for the body, so the gate has to be open by now or this would never return. It
    // empties only the handle it is called on: a still names the finished thread, and so no longer
    // equals copy.
    copy.Close(); // joins the one thread both copies name
    EXPECT_TRUE(copy.IsNull());
    EXPECT_TRUE(a.IsFinished());
    EXPECT_NE(a, copy);
    a.Close();
    b.Close();
}

TEST(ThreadHandle, ExceptionEndsTheBodyAsAReturn) {
    ThreadHandle handle = ThreadHandle::Start([] { throw std::runtime_error("speech failed"); });
    ASSERT_TRUE(handle.Join(5000ms));
    EXPECT_TRUE(handle.IsFinished());
    std::exception_ptr failure = handle.Failure();
    ASSERT_NE(nullptr, failure);
    try {
        std::rethrow_exception(failure);
        FAIL() << "no exception kept";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ("speech failed", e.what());
    }
    // A body that throws something that is no std::exception is kept as well.
    ThreadHandle odd = ThreadHandle::Start([] { throw 42; });
    ASSERT_TRUE(odd.Join(5000ms));
    EXPECT_NE(nullptr, odd.Failure());
    handle.Close();
    odd.Close();
}

TEST(ThreadHandle, CloseOnItsOwnThreadDoesNotDeadlock) {
    // The body needs its own handle, which exists only once Start has returned. The promise
    // carries it in, and the body waits in get() until set_value. A thread that waited for its own
    // end would never finish, so Close has to return here without joining.
    std::promise<ThreadHandle> own;
    std::shared_future<ThreadHandle> ownFuture = own.get_future().share();
    std::atomic<bool> closed{false};
    ThreadHandle handle = ThreadHandle::Start([ownFuture, &closed] {
        ThreadHandle self = ownFuture.get();
        self.Close();
        closed = self.IsNull();
    });
    own.set_value(handle);
    ASSERT_TRUE(handle.Join(5000ms));
    EXPECT_TRUE(closed);
    handle.Close();
}

TEST(ThreadHandle, LastCopyOfARunningThreadLetsItRunOn) {
    auto gate = std::make_shared<Gate>();
    // Shared with the body, which may outlive the handle. No handle is left to join afterwards, so
    // the test polls this flag.
    auto done = std::make_shared<std::atomic<bool>>(false);
    {
        ThreadHandle handle = ThreadHandle::Start([gate, done] {
            gate->Pass();
            *done = true;
        });
    } // destroyed while joinable: detached, the process goes on
    gate->Open();
    EXPECT_TRUE(qorvtest::WaitUntil([done] { return done->load(); }));
}

TEST(ThreadHandle, DetachLeavesOtherCopiesAbleToSeeTheEnd) {
    auto gate = std::make_shared<Gate>();
    ThreadHandle handle = ThreadHandle::Start([gate] { gate->Pass(); });
    ThreadHandle watcher = handle;
    // Detach empties this handle alone; watcher can still wait for the thread with a limit and see
    // it finish.
    handle.Detach();
    EXPECT_TRUE(handle.IsNull());
    EXPECT_FALSE(watcher.IsFinished());
    gate->Open();
    EXPECT_TRUE(watcher.Join(5000ms));
    EXPECT_TRUE(watcher.IsFinished());
}
