// Child process for the LaterWork tests: gives the process's worker COUNT blocks to drop, each
// of which takes 10 ms to end and then prints "freed", and FOLDER to remove; prints "given" and
// returns from main at once. What the worker had not done by then is done by its owner's end at
// exit, or never.
#include "platform/Folders.h"
#include "platform/ReleaseLater.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

struct SlowBlock {
    ~SlowBlock() {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        static_cast<void>(write(1, "freed\n", 6));
    }
};

} // namespace

int main(int argc, char **argv) {
    if (argc != 3)
        return 2;
    const int count = std::atoi(argv[1]);
    for (int i = 0; i < count; ++i)
        qorv::platform::ReleaseLater(std::make_shared<SlowBlock>());
    qorv::platform::RemoveTreeLater(argv[2]);
    static_cast<void>(write(1, "given\n", 6));
    return 0;
}
