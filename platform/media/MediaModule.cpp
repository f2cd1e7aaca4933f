#include "platform/media/MediaModule.h"

#include "platform/EngineModule.h"
#include "platform/ThreadEntry.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace qorv {
namespace platform {

namespace {

// The module once loaded, for callers that must not wait behind a load.
std::atomic<const MediaModule *> g_loaded{nullptr};

// The load begun on a thread of its own. Never destroyed: the thread may still run when the
// process ends.
struct Loading {
    std::mutex lock;
    std::condition_variable ended;
    bool begun = false;
    bool done = false;
    const MediaModule *module = nullptr;
    std::string error;
};
Loading &TheLoading() {
    static Loading *loading = new Loading;
    return *loading;
}

} // namespace

const MediaModule *LoadMediaModule(std::string &error) {
    const MediaModule *module = LoadModuleOnce<MediaModule>(kMediaModuleFile, kMediaModuleSymbol,
                                                            "media", kMediaModuleVersion, error);
    if (module != nullptr)
        g_loaded.store(module);
    return module;
}

const MediaModule *LoadMediaModule(std::string &error, const std::atomic<bool> &cancelled) {
    if (const MediaModule *module = g_loaded.load())
        return module;
    Loading &loading = TheLoading();
    std::unique_lock<std::mutex> hold(loading.lock);
    if (!loading.begun) {
        try {
            StartThread("the media module's load", [&loading] {
                std::string why;
                const MediaModule *module = nullptr;
                // Whatever it throws, the waiters are told the load has ended.
                const bool ran = RunWork("the media module's load",
                                         [&why, &module] { module = LoadMediaModule(why); });
                std::lock_guard<std::mutex> ended(loading.lock);
                loading.module = ran ? module : nullptr;
                loading.done = true;
                try {
                    loading.error = ran ? why : std::string("out of memory");
                } catch (...) {
                }
                loading.ended.notify_all();
            }).detach();
            loading.begun = true;
        } catch (const std::system_error &) {
            hold.unlock();
            return LoadMediaModule(error); // no thread: loaded here
        }
    }
    // The flag is an atomic, not a condition: it is looked at every few milliseconds.
    while (!loading.done) {
        if (cancelled.load()) {
            error = "the load was cancelled";
            return nullptr;
        }
        loading.ended.wait_for(hold, std::chrono::milliseconds(5));
    }
    if (loading.module == nullptr)
        error = loading.error;
    return loading.module;
}

} // namespace platform
} // namespace qorv
