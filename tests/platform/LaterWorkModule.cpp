// A module that holds its own copy of the platform layer, as the engine library does: it hands
// its worker blocks that take a while to end and say so. Its unloading must end that worker
// first, with every block ended.
#include "platform/ReleaseLater.h"

#include <chrono>
#include <memory>
#include <thread>

namespace {

struct SlowBlock {
    explicit SlowBlock(void (*told)()) : told(told) {}
    ~SlowBlock() {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        told();
    }
    void (*told)();
};

} // namespace

extern "C" __attribute__((visibility("default"))) void qorv_probe_release_later(int count,
                                                                                 void (*told)()) {
    for (int i = 0; i < count; ++i)
        qorv::platform::ReleaseLater(std::make_shared<SlowBlock>(told));
}
