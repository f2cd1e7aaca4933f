// plover_bench: converts generated FIL texts of 1k, 10k and 100k lines through the plug-in's
// export, as a host does (dlopen, a sizing call, a filling call), and prints the time per line
// of each size against the 1k run, and what a filling call costs beside its sizing call.
// Not a test: run it by hand, in a build without sanitizers.
//
//   plover_bench [--plugin LIB] [--fil DESC.fil]
//   plover_bench --write LINES OUT.txt      writes the generated FIL text of LINES lines (UTF-8)
//   plover_bench --floor TEXT               the floor of a conversion as a process: reads TEXT,
//                                           decodes it and splits it into lines (prints the count)
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "FilProcess.h"
#include "platform/CodePage.h"

namespace {

using Clock = std::chrono::steady_clock;

std::wstring Wide(const std::string &utf8) {
    std::wstring wide;
    qorv::platform::CodePage::ToWide(qorv::platform::CodePage::kUtf8, utf8.data(), utf8.size(),
                                     wide);
    return wide;
}

//! A FIL text of `lines` lines: talk in both languages, character and scene directions, and
//! every fiftieth line a title or a picture.
std::wstring GenerateFil(int lines) {
    static const char *const pattern[] = {
        "A: Good morning, everyone. Today we look at the weather of the week.",
        "B: \xE3\x81\x8A\xE3\x81\xAF\xE3\x82\x88\xE3\x81\x86\xE3\x81\x94\xE3\x81\x96\xE3\x81\x84"
        "\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82\xE4\xBB\x8A\xE6\x97\xA5\xE3\x81\xAF\xE6\x99\xB4"
        "\xE3\x82\x8C\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82",
        "A: (bow)",
        "B: (happy)",
        "A: It will rain (caption: Rain) (no blocking)",
        "(twoshot)",
        "B: (look at fellow)",
        "(wait 2 seconds)",
    };
    const int patternSize = static_cast<int>(sizeof pattern / sizeof pattern[0]);
    std::string text;
    for (int i = 0; i < lines; ++i) {
        if (i % 50 == 10) {
            text += "title: Part " + std::to_string(i) + "\n";
        } else if (i % 50 == 11) {
            text += "subtitle: of the show\n";
        } else if (i % 50 == 30) {
            text += "subimage: picture" + std::to_string(i) + ".png\n";
        } else if (i % 50 == 40) {
            text += "(hide picture)\n";
        } else {
            text += std::string(pattern[i % patternSize]) + "\n";
        }
    }
    return Wide(text);
}

std::string StagingOf(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    const std::size_t begin = text.find("<staging>");
    const std::size_t end = text.rfind("</staging>");
    if (begin == std::string::npos || end == std::string::npos || end < begin) {
        return std::string();
    }
    return text.substr(begin, end + 10 - begin);
}

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct Timing {
    double sizing = 1e9;  //!< best sizing call, seconds
    double filling = 1e9; //!< best filling call, seconds
    std::size_t length = 0;
};

Timing Measure(FilProcessFunction convert, const std::wstring &fil, const std::wstring &staging,
               int runs) {
    Timing timing;
    for (int run = 0; run < runs; ++run) {
        const auto t0 = Clock::now();
        const std::uint32_t size = convert(fil.c_str(), -1, -1, &staging, nullptr, 0);
        const auto t1 = Clock::now();
        std::vector<wchar_t> buffer(size);
        const auto t2 = Clock::now();
        const std::uint32_t copied =
            convert(fil.c_str(), -1, -1, &staging, buffer.data(), buffer.size());
        const auto t3 = Clock::now();
        if (copied + 1 != size) {
            std::cerr << "plover_bench: the filling call returned " << copied << " for size "
                      << size << "\n";
        }
        timing.sizing = std::min(timing.sizing, Seconds(t1 - t0));
        timing.filling = std::min(timing.filling, Seconds(t3 - t2));
        timing.length = size - 1;
    }
    return timing;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 4 && std::string(argv[1]) == "--write") {
        const std::wstring text = GenerateFil(std::atoi(argv[2]));
        std::string utf8;
        qorv::platform::CodePage::FromWide(qorv::platform::CodePage::kUtf8, text.data(),
                                           text.size(), utf8);
        std::ofstream out(argv[3], std::ios::binary);
        out << utf8;
        return out ? 0 : 1;
    }
    if (argc == 3 && std::string(argv[1]) == "--floor") {
        std::ifstream in(argv[2], std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        const std::wstring text = Wide(all.str());
        std::vector<std::wstring> lines;
        for (std::size_t at = 0; at <= text.size();) {
            std::size_t end = text.find(L'\n', at);
            if (end == std::wstring::npos)
                end = text.size();
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        std::printf("%zu lines\n", lines.size());
        return in.bad() ? 1 : 0;
    }
    std::string plugin = "plugins/filter/Plover/libPlover.so";
    std::string fil;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--plugin") {
            plugin = argv[i + 1];
        } else if (option == "--fil") {
            fil = argv[i + 1];
        }
    }
    void *handle = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::cerr << "plover_bench: " << dlerror() << "\n";
        return 1;
    }
    const auto convert = reinterpret_cast<FilProcessFunction>(dlsym(handle, "fil_process"));
    if (convert == nullptr) {
        std::cerr << "plover_bench: no fil_process in " << plugin << "\n";
        return 1;
    }
    const std::wstring staging = Wide(fil.empty() ? "<staging></staging>" : StagingOf(fil));

    const int sizes[] = {1000, 10000, 100000};
    double reference = 0;
    std::printf("%8s %12s %14s %8s %12s %10s\n", "lines", "sizing ms", "us per line", "ratio",
                "filling ms", "fill/size");
    for (const int lines : sizes) {
        const std::wstring text = GenerateFil(lines);
        const Timing t = Measure(convert, text, staging, lines >= 100000 ? 3 : 10);
        const double perLine = t.sizing / lines * 1e6;
        if (reference == 0) {
            reference = perLine;
        }
        std::printf("%8d %12.2f %14.3f %8.2f %12.3f %10.4f   (%zu characters)\n", lines,
                    t.sizing * 1e3, perLine, perLine / reference, t.filling * 1e3,
                    t.filling / t.sizing, t.length);
    }
    dlclose(handle);
    return 0;
}
