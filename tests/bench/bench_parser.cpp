// Parse of a generated 100,000-line script (every template, every value type, comments, quoted
// Japanese text) through Parse, ParseC and ParseW, next to a plain line-splitting pass over the
// same text as the floor; and the bytes and the making of a Parser. Not run by ctest.
// peakRSS_MB is the process's peak so far: run one benchmark a process (--benchmark_filter) to
// read it for that benchmark alone.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ProcessMemory.h"
#include "foundation/TextEncoding.h"
#include "platform/Folders.h"
#include "script/CommandTemplates.h"
#include "script/Parser.h"

namespace {

using qorvbench::PeakMB;
using qorvbench::ResidentMB;

constexpr int kLines = 100000;

//! Values of every value type, in turn.
const char *const kValues[] = {"1.5",
                               "50%",
                               "2s",
                               "3dB",
                               "4pix",
                               "#ff0000",
                               "00ff00",
                               "25f",
                               "*",
                               "-2",
                               "transparent",
                               "word",
                               "\"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"
                               "\xe3\x81\xae\xe3\x83\x86\xe3\x82\xad"
                               "\xe3\x82\xb9\xe3\x83\x88, \xe3\x81\xa7"
                               "\xe3\x81\x99\""};

//! One statement of a template with its keys given values of the types in turn.
std::string Statement(const char *templ, int &next) {
    const std::string text = templ;
    const std::size_t open = text.find('(');
    std::string out = text.substr(0, open + 1);
    std::size_t p = open + 1;
    bool first = true;
    while (true) {
        const std::size_t eq = text.find('=', p);
        if (eq == std::string::npos)
            break;
        if (!first)
            out += ", ";
        first = false;
        out += text.substr(p, eq - p) + " = " + kValues[next++ % std::size(kValues)];
        const std::size_t comma = text.find(',', eq);
        if (comma == std::string::npos)
            break;
        p = comma + 1;
    }
    return out + ")";
}

const std::string &ScriptUtf8() {
    static const std::string text = [] {
        std::string s = "//! QORV Version 3.0, encoding = \"utf-8\"\n";
        int value = 0;
        int t = 0;
        for (int line = 1; line < kLines; ++line) {
            if (line % 10 == 0) {
                s += "// a comment line with a comma, and a colon: here\n";
                continue;
            }
            const char *templ = qorv::g_commandTemplatesC[t++ % qorv::COMMAND_TEMPLATE_COUNT];
            if (std::strncmp(templ, "end(", 4) == 0) // would stop the read
                templ = "wait(time=1.0)";
            s += Statement(templ, value);
            s += (line % 7 == 0) ? "  // trailing comment\n" : "\n";
        }
        return s;
    }();
    return text;
}

const std::wstring &ScriptWide() {
    static const std::wstring text = [] {
        std::wstring w;
        qorv::ConvertMultiByteToWide(ScriptUtf8(), w, qorv::CODE_KIND_UTF8);
        return w;
    }();
    return text;
}

const std::wstring &ScriptPath() {
    static const std::wstring path = [] {
        const std::string file = qorv::platform::TemporaryFolder() + "bench.qorv3";
        std::ofstream(file, std::ios::binary) << ScriptUtf8();
        std::wstring w;
        qorv::ConvertMultiByteToWide(file, w, qorv::CODE_KIND_UTF8);
        return w;
    }();
    return path;
}

//! `residentBeforeMB`: the process before the first parse (0: not measured). addedMB is the peak
//! over it, and addedPerScript that over the script's bytes: what parsing costs at its height.
void Report(benchmark::State &state, const qorv::Doit *head, double residentBeforeMB = 0.0) {
    state.counters["lines/s"] =
        benchmark::Counter(static_cast<double>(kLines) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
    if (head)
        state.counters["records"] = head->StatementLines();
    const double peakMB = PeakMB();
    state.counters["peakRSS_MB"] = peakMB;
    const double scriptMB = static_cast<double>(ScriptUtf8().size()) / (1024.0 * 1024.0);
    state.counters["scriptMB"] = scriptMB;
    if (residentBeforeMB > 0.0) {
        state.counters["addedMB"] = peakMB - residentBeforeMB;
        state.counters["addedPerScript"] = (peakMB - residentBeforeMB) / scriptMB;
    }
}

//! Milliseconds the first Parser of the process takes to make and destroy (it builds what
//! parsers share); measured once, by whichever benchmark asks first.
double FirstConstructionMs() {
    static const double ms = [] {
        const auto start = std::chrono::steady_clock::now();
        auto parser = std::make_unique<qorv::Parser>();
        benchmark::DoNotOptimize(parser.get());
        parser.reset();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    }();
    return ms;
}

//! Bytes of a Parser object and the cost of making and destroying one, with no other parser
//! alive (range 0: the pre-3.0 converter builds and frees its tables each time) or beside a
//! living one (range 1, as in a player).
void BM_ParserConstruct(benchmark::State &state) {
    const double firstMs = FirstConstructionMs();
    std::unique_ptr<qorv::Parser> living;
    if (state.range(0) != 0)
        living = std::make_unique<qorv::Parser>();
    for (auto _ : state) {
        auto parser = std::make_unique<qorv::Parser>();
        benchmark::DoNotOptimize(parser.get());
    }
    state.counters["parserBytes"] = static_cast<double>(sizeof(qorv::Parser));
    state.counters["firstMs"] = firstMs;
}

void BM_SplitLines(benchmark::State &state) {
    const std::string &text = ScriptUtf8();
    ScriptWide();
    for (auto _ : state) {
        std::size_t lines = 0;
        std::string line;
        for (const char *p = text.c_str(); *p;) {
            const char *end = std::strchr(p, '\n');
            if (!end)
                end = p + std::strlen(p);
            line.assign(p, end);
            benchmark::DoNotOptimize(line.data());
            ++lines;
            p = *end ? end + 1 : end;
        }
        benchmark::DoNotOptimize(lines);
    }
    Report(state, nullptr);
}

enum class Way { Parse, ParseC, ParseW };

const qorv::Doit *ParseOnce(qorv::Parser &parser, Way way) {
    switch (way) {
    case Way::Parse:
        return parser.Parse(ScriptPath().c_str(), true);
    case Way::ParseC:
        return parser.ParseC(ScriptWide().c_str(), true);
    case Way::ParseW:
        return parser.ParseW(ScriptWide().c_str(), true);
    }
    return nullptr;
}

//! Each parse frees the previous list first; glibc then gives the freed heap back to the system,
//! so every parse touches fresh pages, as a player's first load does. Only the input of the way
//! is made beforehand (a file is read by the parse), so addedMB is the parse's own.
void BM_Parser(benchmark::State &state, Way way) {
    ScriptUtf8();
    if (way == Way::Parse)
        ScriptPath();
    else
        ScriptWide();
    auto parser = std::make_unique<qorv::Parser>();
    malloc_trim(0);
    const double before = ResidentMB();
    const qorv::Doit *head = nullptr;
    double firstMB = 0.0;
    for (auto _ : state) {
        head = ParseOnce(*parser, way);
        if (firstMB == 0.0) {
            firstMB = PeakMB();
            state.counters["firstHeldMB"] = ResidentMB() - before;
        }
    }
    Report(state, head, before);
    // What the records themselves hold: each record, the values the line gave and their texts.
    double recordBytes = 0.0;
    double slots = 0.0;
    for (const qorv::Doit *record = head; record; record = record->next) {
        recordBytes += sizeof(qorv::Doit) + record->givenCount * sizeof(qorv::GivenValue);
        slots += record->givenCount;
        for (std::uint8_t k = 0; k < record->givenCount; ++k) {
            const qorv::GivenValue &given = record->Given()[k];
            if (!given.inPlace && given.text.c)
                recordBytes += static_cast<double>(std::strlen(given.text.c) + 1);
        }
    }
    state.counters["recordMB"] = recordBytes / (1024.0 * 1024.0);
    state.counters["givenPerRecord"] = head ? slots / head->StatementLines() : 0.0;
    // A player's first load: one parse into a parser that holds nothing yet.
    state.counters["firstAddedMB"] = firstMB - before;
}

//! The same with the freed heap kept by the process, so page faults drop out: the parser's own
//! cost. Setting one threshold stops the C library from raising the other by itself, so both
//! are set: blocks up to 32 MB come from the kept heap too, not from fresh mappings.
void BM_ParserWarmHeap(benchmark::State &state, Way way) {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ScriptPath();
    ScriptWide();
    auto parser = std::make_unique<qorv::Parser>();
    const qorv::Doit *head = ParseOnce(*parser, way);
    for (auto _ : state)
        head = ParseOnce(*parser, way);
    Report(state, head);
}

//! First touch of as much fresh memory as the records of one parse take: the page-fault floor
//! of the machine, which a parse that allocates its records cannot go below.
void BM_FirstTouch(benchmark::State &state) {
    const std::size_t bytes = static_cast<std::size_t>(kLines) * 9 / 10 * sizeof(qorv::Doit);
    for (auto _ : state) {
        void *memory =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        std::memset(memory, 0, bytes);
        benchmark::DoNotOptimize(memory);
        munmap(memory, bytes);
    }
    state.counters["MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

} // namespace

BENCHMARK(BM_ParserConstruct)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SplitLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstTouch)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Parser, Parse, Way::Parse)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Parser, ParseC, Way::ParseC)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Parser, ParseW, Way::ParseW)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParserWarmHeap, Parse, Way::Parse)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParserWarmHeap, ParseC, Way::ParseC)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ParserWarmHeap, ParseW, Way::ParseW)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
