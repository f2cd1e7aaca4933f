// Shift-JIS -> wide -> Shift-JIS of a 50 MB Japanese text, against the iconv tool's
// CP932 -> WCHAR_T on the same file in the same run. Not run by ctest.
#include "foundation/TextEncoding.h"

#include "TempDir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

const std::size_t kSize = 50u << 20;

// The Shift-JIS file, made from UTF-8 text by the iconv tool (not by the code measured here).
const std::string &SjisFile() {
    static qorvtest::TempDir dir;
    static const std::string path = [] {
        const std::string sentence =
            "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。"
            "ｶﾀｶﾅ half-width, ASCII 0123456789, 記号①②③ⅰⅱ≒≡∫√⊥∠∟∵∩∪ and 表示ソ能.\n";
        std::string utf8;
        while (utf8.size() < kSize * 3 / 2) {
            utf8 += sentence;
        }
        dir.write("text.utf8", utf8);
        const std::string out = dir.file("text.sjis");
        const std::string command =
            "iconv -f UTF-8 -t CP932 '" + dir.file("text.utf8") + "' > '" + out + "'";
        if (std::system(command.c_str()) != 0) {
            std::abort();
        }
        return out;
    }();
    return path;
}

// The result strings are kept across iterations, as a caller converting in a loop keeps them:
// this measures the conversion, not the first touch of fresh memory.
void Ours(benchmark::State &state) {
    const std::string sjis = qorvtest::TempDir::read(SjisFile());
    qorv::WSTRING wide;
    qorv::CSTRING back;
    qorv::ConvertSjisToWide(sjis, wide); // warm-up: the strings take their final capacity
    qorv::ConvertWideToSjis(wide, back);
    for (auto _ : state) {
        qorv::ConvertSjisToWide(sjis, wide);
        qorv::ConvertWideToSjis(wide, back);
        benchmark::DoNotOptimize(back.data());
    }
    if (back != sjis) {
        state.SkipWithError("round trip changed the text");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sjis.size()));
}

// The same with new strings every time (the first touch of about 260 MB included).
void OursFreshStrings(benchmark::State &state) {
    const std::string sjis = qorvtest::TempDir::read(SjisFile());
    for (auto _ : state) {
        qorv::WSTRING wide;
        qorv::CSTRING back;
        qorv::ConvertSjisToWide(sjis, wide);
        qorv::ConvertWideToSjis(wide, back);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sjis.size()));
}

void IconvTool(benchmark::State &state) {
    const std::string command = "iconv -f CP932 -t WCHAR_T '" + SjisFile() + "' > /dev/null";
    const std::size_t size = qorvtest::TempDir::read(SjisFile()).size();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("iconv failed");
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

} // namespace

BENCHMARK(Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(OursFreshStrings)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(IconvTool)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_MAIN();
