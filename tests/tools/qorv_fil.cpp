// Converts a FIL file through the plug-in of a description, with the two calls a host makes
// (size, then fill), and prints the script text as UTF-8.
//
//   qorv_fil --fil DESCRIPTION [--start N] [--end N] INPUT
//
// INPUT is UTF-8 (a byte-order mark is skipped). Exit status: 0 converted, 1 no plug-in bound
// or nothing converted, 2 usage or unreadable input, 3 the plug-in threw the engine exception.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/QorvException.h"
#include "foundation/TextEncoding.h"
#include "script/FilProcess.h"

namespace {

int Usage() {
    std::fprintf(stderr, "usage: qorv_fil --fil DESCRIPTION [--start N] [--end N] INPUT\n");
    return 2;
}

qorv::WSTRING Wide(const std::string &utf8) {
    qorv::WSTRING wide;
    qorv::ConvertMultiByteToWide(utf8, wide, qorv::CODE_KIND_UTF8);
    return wide;
}

bool ReadNumber(const char *text, int &value) {
    char *end = nullptr;
    const long number = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || number < -1 || number > 0x7FFFFFFF)
        return false;
    value = static_cast<int>(number);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    std::string description, input;
    int start = -1, end = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--fil" && i + 1 < argc) {
            description = argv[++i];
        } else if (arg == "--start" && i + 1 < argc) {
            if (!ReadNumber(argv[++i], start))
                return Usage();
        } else if (arg == "--end" && i + 1 < argc) {
            if (!ReadNumber(argv[++i], end))
                return Usage();
        } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
            return Usage();
        } else if (input.empty()) {
            input = arg;
        } else {
            return Usage();
        }
    }
    if (description.empty() || input.empty())
        return Usage();

    std::ifstream in(input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qorv_fil: cannot read %s\n", input.c_str());
        return 2;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string text = bytes.str();
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    const qorv::WSTRING wideText = Wide(text);

    // The binding outlives every exception it passes on: their trails point into the plug-in.
    qorv::FilProcess fil;
    try {
        if (!fil.LoadFil(Wide(description).c_str())) {
            std::fprintf(stderr, "qorv_fil: no plug-in bound from %s\n", description.c_str());
            return 1;
        }
        const int size = fil.GetQorvScript(wideText.c_str(), start, end, nullptr, 0);
        if (size <= 0) {
            std::fprintf(stderr, "qorv_fil: nothing converted\n");
            return 1;
        }
        std::vector<wchar_t> buffer(static_cast<std::size_t>(size), L'\0');
        const int length =
            fil.GetQorvScript(wideText.c_str(), start, end, buffer.data(), buffer.size());
        if (length < 0 || length >= size) {
            std::fprintf(stderr, "qorv_fil: the plug-in answered %d for a size of %d\n", length,
                         size);
            return 1;
        }
        qorv::CSTRING utf8;
        qorv::ConvertWideToMultiByte(qorv::WSTRING(buffer.data(), static_cast<std::size_t>(length)),
                                     utf8, qorv::CODE_KIND_UTF8);
        std::fwrite(utf8.data(), 1, utf8.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const qorv::QorvException &e) {
        std::fprintf(stderr, "qorv_fil: %s\n", e.GetMessage() ? e.GetMessage() : "(no message)");
        for (const qorv::ExceptionLocation *at = e.GetTrail(); at != nullptr; at = at->next)
            std::fprintf(stderr, "  at %s:%d\n", at->file, at->line);
        return 3;
    }
}
