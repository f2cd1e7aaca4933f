// What ReleaseLater is given ends on a thread other than the caller's, and only when the last
// reference goes: a block still held elsewhere stays.
#include "platform/ReleaseLater.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Says on which thread it ended.
struct Ending {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
    std::thread::id where;

    bool WaitForIt() {
        std::unique_lock<std::mutex> hold(lock);
        return ended.wait_for(hold, std::chrono::seconds(10), [this] { return done; });
    }
};

struct Telling {
    explicit Telling(Ending &ending) : ending(ending) {}
    ~Telling() {
        std::lock_guard<std::mutex> hold(ending.lock);
        ending.done = true;
        ending.where = std::this_thread::get_id();
        ending.ended.notify_all();
    }
    Ending &ending;
};

TEST(ReleaseLater, TheLastReferenceEndsOnAThreadOfItsOwn) {
    Ending ending;
    qorv::platform::ReleaseLater(std::make_shared<Telling>(ending));
    ASSERT_TRUE(ending.WaitForIt());
    EXPECT_NE(ending.where, std::this_thread::get_id());
}

TEST(ReleaseLater, AReferenceHeldElsewhereKeepsItsObject) {
    Ending ending;
    std::shared_ptr<Telling> kept = std::make_shared<Telling>(ending);
    qorv::platform::ReleaseLater(kept);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
        std::lock_guard<std::mutex> hold(ending.lock);
        EXPECT_FALSE(ending.done);
    }
    kept.reset(); // ends it, here or on the thread, whichever lets go last
    EXPECT_TRUE(ending.WaitForIt());
}

} // namespace
