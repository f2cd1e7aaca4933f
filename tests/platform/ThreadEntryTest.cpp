// The one thread entry: what a thread's work throws is told once, naming the work, and ends that
// work only; the speech thread tells a talk that throws and speaks the next one.
#include "platform/ThreadEntry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/tts/SpeechWorker.h"

namespace {

using qorv::platform::RunWork;
using qorv::platform::StartThread;

// Failures are recorded on the thread whose work threw, while the test's thread clears and reads
// the list, so g_told is touched only under this lock.
std::mutex g_toldMutex;
std::vector<std::string> g_told;

// Records "work: what" for each failure told.
void RecordFailure(const char *work) {
    std::string what = "?";
    try {
        // A bare throw raises again the exception now being handled, which is how the teller
        // learns its type from nothing but a name. It works only while a catch block is active on
        // this thread; called elsewhere it would end the process.
        throw;
    } catch (const std::bad_alloc &) {
        // Caught ahead of std::exception, its base, because the text of bad_alloc's what() differs
        // between standard libraries and the tests compare exact strings.
        what = "out of memory";
    } catch (const std::exception &caught) {
        what = caught.what();
    } catch (...) {
        what = "unknown";
    }
    std::lock_guard<std::mutex> lock(g_toldMutex);
    g_told.push_back(std::string(work) + ": " + what);
}

// Hands out a copy, so callers compare it without holding the lock.
std::vector<std::string> Told() {
    std::lock_guard<std::mutex> lock(g_toldMutex);
    return g_told;
}

class ThreadEntry : public ::testing::Test {
protected:
    // The list is global and outlives each test, so it is emptied before the recorder goes in.
    // RunWorkSaysWhetherTheWorkReturned also calls this by hand between its cases.
    void SetUp() override {
        {
            std::lock_guard<std::mutex> lock(g_toldMutex);
            g_told.clear();
        }
        qorv::platform::SetWorkFailureTeller(&RecordFailure);
    }
    void TearDown() override { qorv::platform::SetWorkFailureTeller(nullptr); }
};

TEST_F(ThreadEntry, AThreadThatThrowsIsToldOnceByNameAndEndsAlone) {
    std::atomic<bool> after(false);
    // An exception leaving the body of a plain std::thread would call std::terminate, so reaching
    // the join below already shows that it was caught.
    std::thread thread = StartThread("the test's loader", [] { throw std::runtime_error("no disk"); });
    thread.join();
    // The process goes on: another thread runs after it.
    std::thread next = StartThread("the test's next", [&after] { after.store(true); });
    next.join();
    EXPECT_TRUE(after.load());
    // Comparing the whole list also proves that the failure was told only once and that the quiet
    // second thread told nothing.
    EXPECT_EQ(Told(), std::vector<std::string>{"the test's loader: no disk"});
}

TEST_F(ThreadEntry, RunWorkSaysWhetherTheWorkReturned) {
    struct Case {
        const char *work;
        int kind; // 0 returns, 1 bad_alloc, 2 a standard error, 3 something else
        bool returned;
        const char *told;
    };
    const Case cases[] = {
        {"a quiet work", 0, true, nullptr},
        {"a talk", 1, false, "a talk: out of memory"},
        {"a download", 2, false, "a download: refused"},
        {"a load", 3, false, "a load: unknown"},
    };
    for (const Case &c : cases) {
        // Empties the list, so each case is compared with its own failure alone and not with those
        // of the cases before it.
        SetUp();
        const bool returned = RunWork(c.work, [&c] {
            if (c.kind == 1)
                throw std::bad_alloc();
            if (c.kind == 2)
                throw std::logic_error("refused");
            if (c.kind == 3)
                throw 42;
        });
        EXPECT_EQ(returned, c.returned) << c.work;
        // A null told means that nothing may be recorded: the quiet work expects an empty list,
        // not an empty string.
        const std::vector<std::string> expected =
            c.told != nullptr ? std::vector<std::string>{c.told} : std::vector<std::string>{};
        EXPECT_EQ(Told(), expected) << c.work;
    }
}

void *ThrowInPosixThread(void *) {
    throw std::runtime_error("stack thread failed");
}

TEST_F(ThreadEntry, APosixThreadThatThrowsIsToldAndJoins) {
    pthread_t thread;
    ASSERT_EQ(qorv::platform::StartPosixThread(&thread, nullptr, "the test's stack thread",
                                               ThrowInPosixThread, nullptr),
              0);
    // Starts as something other than null, so the check after the join proves that pthread_join
    // stored a null result for the thread that threw.
    void *result = reinterpret_cast<void *>(1);
    ASSERT_EQ(pthread_join(thread, &result), 0);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(Told(), std::vector<std::string>{"the test's stack thread: stack thread failed"});
}

// The first talk finds no memory for its sound; the second is spoken.
class FailingFirstTalk : public qorv::platform::VoiceSource {
public:
    bool Available() override { return true; }
    std::vector<qorv::platform::SynthVoice> Voices() override { return {}; }
    unsigned SampleRate() override { return 16000; }
    bool Synthesize(const qorv::platform::SynthRequest &, qorv::platform::PcmBytes &pcm,
                    const std::atomic<bool> *) override {
        // The count goes up before the throw, so the failed talk is counted too: call 1 throws
        // with pcm untouched, call 2 fills it, and the test expects 2 calls.
        if (++calls == 1)
            throw std::bad_alloc();
        pcm.resize(320);
        return true;
    }
    std::atomic<int> calls{0};
};

class EndsHeard : public qorv::platform::SpeechWorker::Listener {
public:
    void Started(unsigned long) override {}
    void Playing(unsigned long, int) override {}
    void Ended(unsigned long stream) override {
        std::lock_guard<std::mutex> lock(mutex);
        ended.push_back(stream);
    }
    std::mutex mutex;
    std::vector<unsigned long> ended;
};

TEST_F(ThreadEntry, ATalkThatThrowsIsToldAndSkippedAndTheNextIsSpoken) {
    // Source and listener are declared outside the worker's block, so both are still alive while
    // the worker is destroyed.
    FailingFirstTalk source;
    EndsHeard listener;
    {
        qorv::platform::SpeechWorker worker(source, nullptr, listener);
        qorv::platform::SpeechWorker::Job job;
        job.stream = 1;
        worker.Enqueue(job);
        job.stream = 2;
        worker.Enqueue(job);
        worker.WaitIdle();
        EXPECT_FALSE(worker.Preparing());
    }
    EXPECT_EQ(source.calls.load(), 2);
    // Stream 1 is reported as ended although its talk threw, and before stream 2, so a listener
    // hears an end for each queued talk.
    EXPECT_EQ(listener.ended, (std::vector<unsigned long>{1, 2}));
    EXPECT_EQ(Told(), std::vector<std::string>{"a talk: out of memory"});
    // Nothing is left counted as being prepared.
    EXPECT_TRUE(qorv::platform::SpeechWorker::WaitForPrepared(std::chrono::milliseconds(0)));
}

} // namespace
