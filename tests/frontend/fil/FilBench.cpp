// Benchmark (not run by ctest): a generated FIL text of 10,000 lines through
// FilEngine::ConvertFilScript with the shipped defaultFil. With an argument, the text is also
// written to that file, so that qorv_fil can convert the same text for comparison.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "BinDir.h"
#include "platform/CodePage.h"
#include "frontend/core/FilEngine.h"

int main(int argc, char **argv) {
    std::wstring text;
    for (int i = 0; i < 10000; ++i)
        text += (i % 2 == 0 ? L"A: こんにちは、" : L"B: はい、") + std::to_wstring(i) + L"\n";
    if (argc > 1) {
        std::string bytes;
        qorv::platform::CodePage::FromWide(qorv::platform::CodePage::kUtf8, text.data(),
                                           text.size(), bytes);
        std::ofstream(argv[1], std::ios::binary) << bytes;
    }
    std::wstring folder;
    const std::string bin = qorvtest::BinDir();
    qorv::platform::CodePage::ToWide(qorv::platform::CodePage::kUtf8, bin.data(), bin.size(),
                                     folder);
    qorvpl::FilEngine engine;
    if (!engine.SearchPluginsIn(folder, L"") || engine.FindFil(L"defaultFil") == nullptr) {
        std::fprintf(stderr, "defaultFil not found under %s\n", bin.c_str());
        return 1;
    }
    std::wstring output;
    std::vector<std::wstring> folders;
    const auto start = std::chrono::steady_clock::now();
    const bool converted = engine.ConvertFilScript(text, 0, 100, -1, -1, true, output, folders);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("converted=%d lines_in=10000 chars_out=%zu ms=%.1f\n", converted ? 1 : 0,
                output.size(), ms);
    return converted ? 0 : 1;
}
