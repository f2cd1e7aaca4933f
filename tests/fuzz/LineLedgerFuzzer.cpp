// Every line of a script ends in one place, whatever bytes it holds: read from a file (NULs,
// control bytes, CRs, bytes that are not UTF-8, Shift-JIS), the lines run, the comments and
// blanks, the lines skipped after end() and the lines told must add up to the lines of the
// file as an editor counts them (LF, CR LF and a CR alone end one; text after the last line
// end is one more). The same for the text as a host hands it over, wide and without NULs.
// A line told must have been told: the log grows by a WARNING or ERROR for it. A file saved as
// UTF-16 or UTF-32 is not read at all, and the log names its encoding: one that opens with the
// mark of either is refused, and a file refused must be plainly wide (its mark, or NULs in a
// quarter of its first bytes at least).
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

//! The engine log's text.
std::string LogText() {
    std::FILE *file = std::fopen(qorv::Log::GetFilePathA().c_str(), "rb");
    if (!file)
        return std::string();
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
    std::fclose(file);
    return text;
}

//! Whether the engine log holds a WARNING or an ERROR line.
bool LogTellsSomething() {
    const std::string text = LogText();
    return text.find("[WARNING]") != std::string::npos || text.find("[ERROR") != std::string::npos;
}

//! Whether the bytes open with the byte-order mark of UTF-16 or UTF-32, either byte order.
bool OpensWithWideMark(const std::string &bytes) {
    return bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0 ||
           bytes.compare(0, 4, std::string("\0\0\xFE\xFF", 4)) == 0;
}

//! Whether the bytes may be a wide text with no mark: at least eight, and a NUL in a quarter of
//! the first 256 or more (ASCII letters in UTF-16 are half NULs, in UTF-32 three quarters).
bool PlainlyWide(const std::string &bytes) {
    const std::size_t head = bytes.size() < 256 ? bytes.size() : 256;
    std::size_t zeros = 0;
    for (std::size_t i = 0; i < head; ++i)
        zeros += bytes[i] == '\0' ? 1 : 0;
    return head >= 8 && zeros * 4 + 1 >= head;
}

//! A refused file: plainly wide, and the log names its encoding.
void CheckRefused(const std::string &bytes) {
    const std::string log = LogText();
    const bool named =
        log.find("UTF-16") != std::string::npos || log.find("UTF-32") != std::string::npos;
    if ((OpensWithWideMark(bytes) || PlainlyWide(bytes)) && named &&
        log.find("[ERROR") != std::string::npos)
        return;
    std::fprintf(stderr, "file: refused, but %s\n",
                 named ? "its bytes are not plainly wide" : "the log names no wide encoding");
    std::abort();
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
    if (!g_parser->Parse(g_widePath.c_str(), true)) {
        CheckRefused(bytes); // any other file of bytes parses
    } else {
        if (OpensWithWideMark(bytes)) {
            std::fprintf(stderr, "file: opens with a UTF-16 or UTF-32 mark and was read\n");
            std::abort();
        }
        Check("file", EditorLines(WithoutMark(bytes)));
        if (g_parser->GetLineLedger().told > 0 && !LogTellsSomething()) {
            std::fprintf(stderr, "file: %d lines told, and the log is empty\n",
                         static_cast<int>(g_parser->GetLineLedger().told));
            std::abort();
        }
        g_parser->FreeDoit(g_parser->GetMainListSlot());
    }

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
