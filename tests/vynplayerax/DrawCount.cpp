// Preloaded into a host by the frames benchmark (LD_PRELOAD): stands in front of the engine
// library's QorvPlayer::Draw, counts the calls, and every 100 ms writes
// "draws user-microseconds system-microseconds monotonic-microseconds" of this process to
// $QORV_DRAW_COUNT_FILE (the last the time of the report, so that a reader's interval is exact).
// Never installed.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <sys/resource.h>
#include <thread>

namespace {

std::atomic<unsigned long> g_draws{0};

void Report(const std::string &path) {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const std::string temporary = path + ".tmp";
        if (FILE *out = std::fopen(temporary.c_str(), "w")) {
            const long now =
                static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                      std::chrono::steady_clock::now().time_since_epoch())
                                      .count());
            std::fprintf(out, "%lu %ld %ld %ld\n", g_draws.load(),
                         usage.ru_utime.tv_sec * 1000000L + usage.ru_utime.tv_usec,
                         usage.ru_stime.tv_sec * 1000000L + usage.ru_stime.tv_usec, now);
            std::fclose(out);
            std::rename(temporary.c_str(), path.c_str());
        }
    }
}

__attribute__((constructor)) void StartReporting() {
    const char *path = std::getenv("QORV_DRAW_COUNT_FILE");
    if (path && *path)
        std::thread(Report, std::string(path)).detach();
}

} // namespace

// qorv::QorvPlayer::Draw() by its mangled name: `this` comes as the first argument.
extern "C" __attribute__((visibility("default"))) void
CountedDraw(void *player) __asm__("_ZN4qorv10QorvPlayer4DrawEv");

extern "C" void CountedDraw(void *player) {
    using DrawFunction = void (*)(void *);
    // The engine library may have come with a module opened locally (the control), where
    // RTLD_NEXT does not look: it is asked for by name, already loaded.
    static const DrawFunction real = [] {
        void *engine = dlopen("libqorvcoreC.so", RTLD_NOW | RTLD_NOLOAD);
        void *symbol = engine ? dlsym(engine, "_ZN4qorv10QorvPlayer4DrawEv")
                              : dlsym(RTLD_NEXT, "_ZN4qorv10QorvPlayer4DrawEv");
        return reinterpret_cast<DrawFunction>(symbol);
    }();
    ++g_draws;
    if (real)
        real(player);
}
