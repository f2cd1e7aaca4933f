#pragma once
// Helpers of the content collector tests: an archive read back through Python's zipfile, and
// a collector call with the search folders and script given as UTF-8.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BinDir.h"
#include "CollectContents.h"
#include "RunProcess.h"
#include "foundation/TextEncoding.h"

namespace qorvtest {

//! One member as Python's zipfile reads it (names without the UTF-8 flag as cp932).
struct PackedMember {
    bool utf8 = false;
    std::string name; //!< UTF-8
    std::string data;
};

inline std::string FromHex(const std::string &hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

//! The members of an archive in archive order; fails the test when zipfile rejects it.
inline std::vector<PackedMember> ReadWithPython(const std::string &archive) {
    const std::string python = qorvtest::Python();
    const ProcessResult result =
        RunProcess(python, {TestsDir() + "/tools/qorv_pack_list.py", archive});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<PackedMember> members;
    std::istringstream lines(result.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string flag, name, size, hex;
        std::getline(fields, flag, '\t');
        std::getline(fields, name, '\t');
        std::getline(fields, size, '\t');
        std::getline(fields, hex, '\t');
        members.push_back({flag == "1", name, FromHex(hex)});
    }
    return members;
}

inline std::wstring WideOf(const std::string &utf8) {
    std::wstring wide;
    qorv::ConvertMultiByteToWide(utf8, wide, qorv::CODE_KIND_UTF8);
    return wide;
}

//! One CompressContents call; `scriptName` empty passes null, and so does `nullScript` for the
//! script text.
inline bool Pack(qorv::CollectContents &collector, const std::string &scriptName,
                 const std::string &script, const std::vector<std::string> &search,
                 const std::string &archive, bool all, bool encode, bool nullScript = false) {
    std::vector<std::wstring> folders;
    for (const std::string &folder : search)
        folders.push_back(WideOf(folder));
    std::vector<const wchar_t *> list;
    for (const std::wstring &folder : folders)
        list.push_back(folder.c_str());
    list.push_back(nullptr);
    std::wstring text = WideOf(script);
    const std::wstring name = WideOf(scriptName);
    const std::wstring zip = WideOf(archive);
    return collector.CompressContents(scriptName.empty() ? nullptr : name.c_str(),
                                      nullScript ? nullptr : &text[0], list.data(), zip.c_str(),
                                      all, encode);
}

//! The header line the collector puts on every script member.
inline const std::string &Utf8Header() {
    static const std::string header = "//! QORV Version 3.0, encoding = \"UTF-8\"\n";
    return header;
}

} // namespace qorvtest
