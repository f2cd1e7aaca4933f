// Lookup cost of engine paths: names that need the case fallback against exact names, in one
// folder of 10,000 entries. Not part of the test suite.
#include "platform/PathLayer.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

const int kEntries = 10000;
// The benchmark looks up every tenth file of the folder, so the names cover the whole range from 0
// to 9990 instead of one cluster.
const int kNames = 1000;

// Owns the folder on disk: the constructor makes it and fills it with empty files, the destructor
// removes them. Both take the file names from Name(i, false), so what is created is also what is
// deleted.
struct Folder {
    std::string path;
    Folder() {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/qorvbench-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data()))
            std::abort();
        path = buffer.data();
        for (int i = 0; i < kEntries; ++i) {
            int fd = open(Name(i, false).c_str(), O_WRONLY | O_CREAT, 0644);
            if (fd >= 0)
                close(fd);
        }
    }
    ~Folder() {
        for (int i = 0; i < kEntries; ++i)
            unlink(Name(i, false).c_str());
        // rmdir removes only an empty folder, so the files have to go first.
        rmdir(path.c_str());
    }
    std::string Name(int i, bool otherCase) const {
        char name[64];
        // The two spellings differ in letter case alone: for 42, /texture_00042.png is on disk and
        // /Texture_00042.PNG needs the fallback.
        std::snprintf(name, sizeof name, otherCase ? "/Texture_%05d.PNG" : "/texture_%05d.png", i);
        return path + name;
    }
};

// Built at the first call and shared by both benchmarks, so the files are created once, outside
// the timed loop.
const Folder &TheFolder() {
    static Folder folder;
    return folder;
}

void Lookup(benchmark::State &state, bool otherCase) {
    const Folder &folder = TheFolder();
    std::vector<std::string> names;
    for (int i = 0; i < kNames; ++i)
        names.push_back(folder.Name(i * (kEntries / kNames), otherCase));
    for (auto _ : state) {
        for (const std::string &name : names)
            benchmark::DoNotOptimize(qorv::platform::SystemPathUtf8(name));
    }
    state.SetItemsProcessed(state.iterations() * kNames);
}

void BM_ExactNames(benchmark::State &state) {
    Lookup(state, false);
}
void BM_CaseFallbackNames(benchmark::State &state) {
    Lookup(state, true);
}

BENCHMARK(BM_ExactNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaseFallbackNames)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
