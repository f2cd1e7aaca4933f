/*
 * Gives the archive tests a temporary folder, a log they can read back and a reader made on first
 * use, with free helpers that build members, list a folder tree and convert text. SetUp creates
 * the extraction and log folders and points the shared log at them, so it has to run before
 * anything unpacks. Reader() then aims its reader at that same extraction folder, and LogText()
 * and LogCount() read back from disk what was logged.
 */
#include "ArchiveTestSupport.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/Log.h"
#include "foundation/TextEncoding.h"

namespace archivetest {

void ArchiveTest::SetUp() {
    extract_ = tmp_.path() + "/extract/";
    std::filesystem::create_directories(extract_);
    std::filesystem::create_directories(tmp_.path() + "/log");
    qorv::Log::SetDir(tmp_.path() + "/log/");
    qorv::Log::SetLevel(5);
    qorv::Log::Clear();
}

void ArchiveTest::TearDown() {
    // The reader goes first, while the log level is still 5 and tmp_ is still alive.
    reader_.reset();
    qorv::Log::SetLevel(0);
}

std::string ArchiveTest::Archive(const std::string &name, const std::string &bytes) const {
    return tmp_.write(name, bytes);
}

std::string ArchiveTest::LogText() const {
    std::ifstream in(tmp_.path() + "/log/VynPlayer.log", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int ArchiveTest::LogCount(const std::string &text) const {
    return CountOf(LogText(), text);
}

const char *const kFailed = "UnZip: It failed in the ZIP decompression. Internal file = [";

ziptest::Member M(const std::string &name, const std::string &data, std::uint16_t method) {
    ziptest::Member m;
    m.name = name;
    m.data = data;
    m.method = method;
    return m;
}

int CountOf(const std::string &text, const std::string &needle) {
    int n = 0;
    // The search goes on behind the whole match, so overlaps are not counted: "aa" in "aaa" gives
    // 1. The needle must not be empty, or the position would not move.
    for (std::size_t pos = text.find(needle); pos != std::string::npos;
         pos = text.find(needle, pos + needle.size()))
        ++n;
    return n;
}

qorv::UnZip &ArchiveTest::Reader() {
    if (!reader_) {
        reader_ = std::make_unique<qorv::UnZip>();
        reader_->SetExtractFolder(extract_.c_str());
        reader_->SetExtractSubFolder(qorv::E_EXTRACT_SUB_FOLDER_NOT_USE);
    }
    return *reader_;
}

std::set<std::string> TreeOf(const std::string &root) {
    std::set<std::string> out;
    if (!std::filesystem::exists(root))
        return out;
    for (const auto &item : std::filesystem::recursive_directory_iterator(root)) {
        std::string rel = item.path().lexically_relative(root).generic_string();
        // A link to a folder gets no slash, and the iterator does not descend into it, so it shows
        // up as a single entry.
        if (item.is_directory() && !item.is_symlink())
            rel += "/";
        out.insert(rel);
    }
    return out;
}

std::string Sjis(const std::string &utf8) {
    qorv::WSTRING wide;
    qorv::ConvertMultiByteToWide(utf8, wide, qorv::CODE_KIND_UTF8);
    std::string sjis;
    qorv::ConvertWideToSjis(wide, sjis);
    return sjis;
}

std::wstring Wide(const std::string &utf8) {
    qorv::WSTRING wide;
    qorv::ConvertMultiByteToWide(utf8, wide, qorv::CODE_KIND_UTF8);
    return wide;
}

std::string Utf8(const std::wstring &wide) {
    std::string utf8;
    qorv::ConvertWideToMultiByte(wide, utf8, qorv::CODE_KIND_UTF8);
    return utf8;
}

} // namespace archivetest
