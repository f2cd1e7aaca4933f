/*
 * Gives the fuzz targets their files, text decoding and way of failing. Fixtures come in through
 * SourceFile, which relies on ReadFile, and PrivateFolder gives a place for inputs that a reader
 * opens by path. A folder, write or fixture that fails ends in Fail; ReadFile instead returns an
 * empty string and leaves the decision to its caller.
 */
#include "FuzzSupport.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/CodePage.h"
#include "platform/Folders.h"

namespace qorvfuzz {

const std::string &PrivateFolder() {
    // Inside the engine's own temporary folder, which goes at exit.
    static const std::string folder = [] {
        const std::string base = qorv::platform::TemporaryFolder();
        if (base.empty())
            Fail("no temporary folder");
        // Relies on the base ending in a slash, as nothing is put between the two parts.
        const std::string path = base + "fuzz/";
        if (mkdir(path.c_str(), 0700) != 0)
            Fail("cannot make the private folder", path);
        return path;
    }();
    return folder;
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::string &path, const std::uint8_t *data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    // Closing flushes the buffered bytes, so the test after it also catches a write that fails
    // only then, as on a full disk.
    out.close();
    if (!out)
        Fail("cannot write", path);
}

std::wstring WideFromUtf8(const std::uint8_t *data, std::size_t size) {
    std::wstring wide;
    qorv::platform::CodePage::ToWide(qorv::platform::CodePage::kUtf8,
                                     reinterpret_cast<const char *>(data), size, wide);
    return wide;
}

std::wstring WideFromUtf8(const std::string &bytes) {
    return WideFromUtf8(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
}

std::string SourceFile(const std::string &relative) {
    const std::string path = std::string(QORV_SOURCE_DIR) + "/" + relative;
    std::string bytes = ReadFile(path);
    // ReadFile gives the same empty string for an unreadable file and an empty one, so both stop
    // here.
    if (bytes.empty())
        Fail("missing fixture", path);
    return bytes;
}

void Fail(const char *reason, const std::string &detail) {
    std::fprintf(stderr, "qorv fuzz: %s: %s\n", reason, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace qorvfuzz
