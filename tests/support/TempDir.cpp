/*
 * Creates a uniquely named folder, builds paths and files beneath it, and deletes the tree at the
 * end. Failing to create, write or open throws; failing to delete is ignored.
 */
#include "TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace qorvtest {

TempDir::TempDir() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qorvtest-XXXXXX";
    // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string &name) const {
    return path_ + "/" + name;
}

std::string TempDir::write(const std::string &name, const std::string &bytes) const {
    std::filesystem::path p = file(name);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
    // Closing flushes, so a write that fails only then is still caught by the check below.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + p.string());
    return p.string();
}

std::string TempDir::read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace qorvtest
