// Every line of a script ends in one place, whatever bytes it holds: read from a file (NULs,
// control bytes, CRs, bytes that are not UTF-8, Shift-JIS), the lines run, the comments and
// blanks, the lines skipped after end() and the lines told must add up to the lines of the
// file as an editor counts them (LF, CR LF and a CR alone end one; text after the last line
// end is one more). The same for the text as a host hands it over, wide and without NULs.
// A line told must have been told: the log grows by a WARNING or ERROR for it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <sys/stat.h>

#include "FuzzSupport.h"
#include "foundation/Log.h"
#include "foundation/TextEncoding.h"
#include "script/Parser.h"

namespace {

std::unique_ptr<qorv::Parser> g_parser;
std::string g_path;
std::wstring g_widePath;

//! Lines as an editor counts them, in any width.
template <class S> std::int32_t EditorLines(const S &text) {
    std::int32_t lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ++lines;
        else if (i + 1 == text.size() && text[i] != '\r')
            ++lines;
    }
    return lines;
}

void Check(const char *road, std::int32_t expected) {
    const qorv::LineLedger &ledger = g_parser->GetLineLedger();
    if (ledger.Total() == expected && ledger.run >= 0 && ledger.comment >= 0 &&
        ledger.skipped >= 0 && ledger.told >= 0)
        return;
    std::fprintf(stderr, "%s: %d lines, but run %d + comment %d + skipped %d + told %d = %d\n",
                 road, static_cast<int>(expected), static_cast<int>(ledger.run),
                 static_cast<int>(ledger.comment), static_cast<int>(ledger.skipped),
                 static_cast<int>(ledger.told), static_cast<int>(ledger.Total()));
    std::abort();
}

//! Whether the engine log holds a WARNING or an ERROR line.
bool LogTellsSomething() {
    std::FILE *file = std::fopen(qorv::Log::GetFilePathA().c_str(), "rb");
    if (!file)
        return false;
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    std::fclose(file);
    return text.find("[WARNING]") != std::string::npos || text.find("[ERROR") != std::string::npos;
}

//! The text without a byte-order mark that opens it: the mark is no character of a line.
std::string WithoutMark(const std::string &bytes) {
    return bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? bytes.substr(3) : bytes;
}
std::wstring WithoutMark(const std::wstring &text) {
    return !text.empty() && text[0] == L'\xFEFF' ? text.substr(1) : text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // In English, in the private folder: the parser formats its messages of outside text.
    const std::string folder = qorvfuzz::PrivateFolder() + "log/";
    mkdir(folder.c_str(), 0700);
    qorv::Log::SetDir(folder);
    qorv::Log::SetMode(qorv::E_LANGUAGE_ENGLISH);
    qorv::Log::SetLevel(3); // the WARNING and ERROR lines the oracle looks for
    qorv::Log::Clear();
    g_parser = std::make_unique<qorv::Parser>();
    g_parser->SetUseConverter(false); // the converter's file is no part of the lines
    g_path = qorvfuzz::PrivateFolder() + "ledger.qorv3";
    g_widePath.assign(g_path.begin(), g_path.end());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0; // an empty file is refused before any line
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    std::FILE *file = std::fopen(g_path.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        std::abort();
    std::fclose(file);

    qorv::Log::Clear();
    if (!g_parser->Parse(g_widePath.c_str(), true))
        std::abort(); // a file of bytes always parses
    Check("file", EditorLines(WithoutMark(bytes)));
    if (g_parser->GetLineLedger().told > 0 && !LogTellsSomething()) {
        std::fprintf(stderr, "file: %d lines told, and the log is empty\n",
                     static_cast<int>(g_parser->GetLineLedger().told));
        std::abort();
    }
    g_parser->FreeDoit(g_parser->GetMainListSlot());

    // A host's text: no NUL can stand in it.
    std::string text;
    for (const char c : bytes)
        if (c != '\0')
            text += c;
    std::wstring wide;
    qorv::ConvertMultiByteToWide(text, wide, qorv::CODE_KIND_UTF8);
    g_parser->AnalyzeScriptHeaderW(wide.c_str());
    g_parser->OriginalParse(wide.c_str(), false);
    Check("wide", EditorLines(WithoutMark(wide)));
    g_parser->FreeDoit(g_parser->GetInterruptListSlot());
    return 0;
}
