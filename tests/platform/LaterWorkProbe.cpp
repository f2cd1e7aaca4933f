// Child process for the LaterWork tests: gives the process's worker COUNT blocks to drop, each
// of which takes 10 ms to end and then prints "freed", and FOLDER to remove; prints "given" and
// returns from main at once. What the worker had not done by then is done by its owner's end at
// exit, or never. With the one argument "race" it holds a thread's Later between its look at
// the end and its post until exit has begun, and prints "done" when that work is done.
#include "platform/Folders.h"
#include "platform/LaterWork.h"
#include "platform/ReleaseLater.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

struct SlowBlock {
    ~SlowBlock() {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        static_cast<void>(write(1, "freed\n", 6));
    }
};

std::atomic<bool> g_held{false};
std::atomic<bool> g_exiting{false};
std::atomic<bool> g_ended{false};

// Later's seam: the racing thread, its look at the end made, waits until exit has begun and the
// worker's end is through; where the end waits for this post instead, it goes on after 0.3 s.
void HoldUntilTheEnd() {
    if (g_held.exchange(true))
        return;
    while (!g_exiting.load())
        std::this_thread::yield();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (!g_ended.load() && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
}

void ExitBegins() {
    g_exiting.store(true);
}

// The racing thread, let go now, posts into a worker already gone unless the post came first.
void WorkerEnded() {
    g_ended.store(true);
}

int Race() {
    using qorv::platform::LaterWork;
    // At exit the handlers run in reverse: ExitBegins, the worker's end, WorkerEnded.
    std::atexit(&WorkerEnded);
    LaterWork::Later([] {}); // the process's worker is made
    std::atexit(&ExitBegins);
    LaterWork::SetCheckedHook(&HoldUntilTheEnd);
    std::thread([] {
        LaterWork::Later([] { static_cast<void>(write(1, "done\n", 5)); });
    }).detach();
    while (!g_held.load())
        std::this_thread::yield();
    return 0; // exit ends the worker while the thread is between its look and its post
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 2 && std::string(argv[1]) == "race")
        return Race();
    if (argc != 3)
        return 2;
    const int count = std::atoi(argv[1]);
    for (int i = 0; i < count; ++i)
        qorv::platform::ReleaseLater(std::make_shared<SlowBlock>());
    qorv::platform::RemoveTreeLater(argv[2]);
    static_cast<void>(write(1, "given\n", 6));
    return 0;
}
