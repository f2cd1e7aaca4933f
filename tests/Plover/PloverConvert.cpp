// plover-convert: a small host of FIL converter plug-ins for tests and for trying plug-ins by
// hand. It binds a plug-in as the player does (dlopen, dlsym "fil_process"), hands it the
// staging element of a plug-in description and a FIL text, and writes the script text.
//
//   plover-convert --plugin LIB --fil DESC.fil --in TEXT [--range S E] [--out F]
//
// The script goes to standard output in UTF-8, for reading. A file (--out) is a script file the
// engine reads as the player hands it the text: the header names no encoding, so the engine
// takes the file for Shift-JIS, and the file is written in Shift-JIS.
//
// Exit status: 0 done; 1 usage or I/O error; 2 the plug-in threw qorv::QorvException (its
// message on stderr in UTF-8); 3 the filling call did not return the sizing result - 1.
#include <dlfcn.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "FilProcess.h"
#include "foundation/QorvException.h"
#include "platform/CodePage.h"
#include "platform/MemoryPages.h"
#include "script/TextBytes.h"

namespace {

using qorv::platform::CodePage;

int Usage(const char *why) {
    std::cerr << "plover-convert: " << why << "\n"
              << "usage: plover-convert --plugin LIB --fil DESC.fil --in TEXT [--range S E] "
                 "[--out F]\n";
    return 1;
}

bool ReadFile(const std::string &path, std::string &bytes) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return false;
    }
    // Room for the whole file at once (a string stream would grow it step by step); read to
    // the end all the same, whatever the size said.
    const std::streamoff size = in.tellg();
    bytes.clear();
    if (size > 0) {
        bytes.reserve(static_cast<std::size_t>(size));
    }
    in.seekg(0, std::ios::beg);
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    return !in.bad();
}

bool ParseInt(const char *text, std::int32_t &value) {
    errno = 0;
    char *end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || parsed < INT32_MIN || parsed > INT32_MAX) {
        return false;
    }
    value = static_cast<std::int32_t>(parsed);
    return true;
}

//! From the first "<staging>" through the end of the last "</staging>"; empty when a tag is
//! missing or they are out of order.
std::string StagingOf(const std::string &description) {
    const std::string open = "<staging>";
    const std::string close = "</staging>";
    const std::size_t first = description.find(open);
    const std::size_t last = description.rfind(close);
    if (first == std::string::npos || last == std::string::npos || last < first) {
        return std::string();
    }
    return description.substr(first, last + close.size() - first);
}

std::wstring FromUtf8(const std::string &bytes) {
    std::wstring wide;
    CodePage::ToWide(CodePage::kUtf8, bytes.data(), bytes.size(), wide);
    return wide;
}

//! Closes the plug-in on every way out.
struct Library {
    void *handle = nullptr;
    ~Library() {
        if (handle != nullptr) {
            dlclose(handle);
        }
    }
};

} // namespace

int main(int argc, char **argv) {
    std::string plugin, fil, in, out;
    std::int32_t rangeStart = -1;
    std::int32_t rangeEnd = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--plugin" && hasValue) {
            plugin = argv[++i];
        } else if (arg == "--fil" && hasValue) {
            fil = argv[++i];
        } else if (arg == "--in" && hasValue) {
            in = argv[++i];
        } else if (arg == "--out" && hasValue) {
            out = argv[++i];
        } else if (arg == "--range" && i + 2 < argc) {
            if (!ParseInt(argv[i + 1], rangeStart) || !ParseInt(argv[i + 2], rangeEnd)) {
                return Usage("--range needs two integers");
            }
            i += 2;
        } else {
            return Usage(("unknown or incomplete argument " + arg).c_str());
        }
    }
    if (plugin.empty() || fil.empty() || in.empty()) {
        return Usage("--plugin, --fil and --in are required");
    }

    std::string description, text;
    if (!ReadFile(fil, description)) {
        std::cerr << "plover-convert: cannot read " << fil << "\n";
        return 1;
    }
    if (!ReadFile(in, text)) {
        std::cerr << "plover-convert: cannot read " << in << "\n";
        return 1;
    }
    // As the player reads a FIL text: one in UTF-16 or UTF-32 is refused with its encoding
    // named, and NUL and control bytes are told at their line and dropped (a NUL would end
    // the text handed on).
    if (const char *encoding = qorv::ForeignEncoding(text)) {
        std::cerr << "plover-convert: " << in << ": the text is written in " << encoding
                  << "; FIL texts are written in UTF-8 or Shift-JIS\n";
        return 1;
    }
    for (const qorv::UnreadableLine &line : qorv::DropUnreadableBytes(text)) {
        char first[8];
        std::snprintf(first, sizeof first, "0x%02X", static_cast<unsigned>(line.first));
        std::cerr << "plover-convert: " << in << " line " << line.line
                  << ": bytes that cannot be read are dropped (" << line.count << ", the first "
                  << first << "); the rest of the line and the lines after it are read\n";
    }
    // The player hands the plug-in LF line ends: every CR before an LF goes, in place.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            text[kept++] = text[i];
        }
    }
    text.resize(kept);
    const std::wstring input = FromUtf8(text);
    const std::wstring staging = FromUtf8(StagingOf(description));

    Library library;
    library.handle = dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library.handle == nullptr) {
        std::cerr << "plover-convert: cannot load " << plugin << ": " << dlerror() << "\n";
        return 1;
    }
    const auto convert = reinterpret_cast<FilProcessFunction>(dlsym(library.handle, "fil_process"));
    if (convert == nullptr) {
        std::cerr << "plover-convert: " << plugin << " has no fil_process\n";
        return 1;
    }

    std::unique_ptr<wchar_t[]> script;
    std::size_t scriptSize = 0;
    try {
        const std::uint32_t size =
            convert(input.c_str(), rangeStart, rangeEnd, &staging, nullptr, 0);
        // The plug-in writes every character it reports: no need to clear the buffer first. A
        // long script fills large pages, mapped in one go.
        script.reset(new wchar_t[size == 0 ? 1 : size]);
        qorv::platform::MemoryPages::PreferLargePages(script.get(), size * sizeof(wchar_t));
        qorv::platform::MemoryPages::PrepareForWriting(script.get(), size * sizeof(wchar_t));
        script[0] = L'\0';
        const std::uint32_t filled =
            convert(input.c_str(), rangeStart, rangeEnd, &staging, script.get(), size);
        if (size == 0 || filled != size - 1) {
            std::cerr << "plover-convert: the sizing call gave " << size << " and the filling call "
                      << filled << "\n";
            return 3;
        }
        scriptSize = filled;
    } catch (const qorv::QorvException &e) {
        const char *message = e.GetMessage() != nullptr ? e.GetMessage() : "";
        std::wstring wide;
        CodePage::ToWide(CodePage::kShiftJis, message, std::strlen(message), wide);
        std::string utf8;
        CodePage::FromWide(CodePage::kUtf8, wide.data(), wide.size(), utf8);
        std::cerr << "plover-convert: " << utf8 << "\n";
        return 2;
    }

    std::string bytes;
    if (out.empty()) {
        CodePage::FromWide(CodePage::kUtf8, script.get(), scriptSize, bytes);
        std::cout << bytes;
        std::cout.flush();
        return std::cout ? 0 : 1;
    }
    if (!CodePage::FromWide(CodePage::kShiftJis, script.get(), scriptSize, bytes)) {
        std::cerr << "plover-convert: no Shift-JIS conversion for " << out << "\n";
        return 1;
    }
    std::ofstream file(out, std::ios::binary);
    file << bytes;
    file.close();
    if (!file) {
        std::cerr << "plover-convert: cannot write " << out << "\n";
        return 1;
    }
    return 0;
}
