#pragma once
// Test texts converted by the iconv program, a converter independent of the code under test.
#include "RunProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace qorvtest {

//! `bytes` converted from one encoding to another by iconv.
inline std::string Iconv(const std::string &from, const std::string &to, const std::string &bytes) {
    ProcessOptions options;
    options.input = bytes;
    ProcessResult r = RunProcess("iconv", {"-f", from, "-t", to}, options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

//! The Shift-JIS (CP932) bytes of UTF-8 text.
inline std::string Sjis(const std::string &utf8) {
    return Iconv("UTF-8", "CP932", utf8);
}

//! Wide text (code points) of UTF-8 text.
inline std::wstring Wide(const std::string &utf8) {
    const std::string bytes = Iconv("UTF-8", "UTF-32LE", utf8);
    std::wstring out;
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4)
        out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) |
                                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                                           static_cast<unsigned char>(bytes[i + 2]) << 16 |
                                           static_cast<unsigned char>(bytes[i + 3]) << 24));
    return out;
}

} // namespace qorvtest
