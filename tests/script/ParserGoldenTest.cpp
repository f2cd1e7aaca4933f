// Golden scripts: every tests/scripts/parser/NAME.qorv3 (or .qorv) is dumped with qorv_parse_dump
// and compared with NAME.expected. NAME.args, when present, holds the dump's options (default
// --file). The dump runs in the source tree with the script's relative path, as a user would.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "BinDir.h"
#include "RunProcess.h"

namespace {

namespace fs = std::filesystem;

// Runs the qorv_parse_dump program on the golden scripts and demands output equal to the stored
// text, byte for byte. The folder is listed when the suite is instantiated, and a script's file
// name is the test parameter from which its expected output and options are found. Two further
// tests tie a Shift-JIS script to its UTF-8 twin, once by the parsed records and once by the raw
// bytes. Files are read in binary mode, so line ends and encodings count in a comparison; a file
// that cannot be opened reads as empty text.
std::string ReadAll(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> GoldenScripts() {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(fs::path(QORV_TESTS_DIR) / "scripts/parser")) {
        const fs::path p = entry.path();
        if (p.extension() == ".qorv3" || p.extension() == ".qorv")
            names.push_back(p.filename().string());
    }
    // A directory iterator gives entries in no set order; sorting keeps the order of the tests the
    // same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

// Splits at whitespace alone, with no quoting, so an option that holds a space cannot be written
// in an .args file. Line ends there are harmless.
std::vector<std::string> Words(const std::string &text) {
    std::istringstream in(text);
    return std::vector<std::string>(std::istream_iterator<std::string>(in),
                                    std::istream_iterator<std::string>());
}

qorvtest::ProcessResult Dump(const std::vector<std::string> &options, const std::string &script) {
    std::vector<std::string> args = options;
    args.push_back("tests/scripts/parser/" + script);
    qorvtest::ProcessOptions run;
    // The script path is relative, so it resolves only with the source tree as the working folder.
    run.folder = QORV_SOURCE_DIR;
    return qorvtest::RunProcess(qorvtest::BinDir() + "/qorv_parse_dump", args, run);
}

//! The dump's record lines only (header, log and capture sections cut away).
std::string RecordSection(const std::string &dump) {
    std::istringstream in(dump);
    std::string out;
    for (std::string line; std::getline(in, line);) {
        if (line == "log")
            break;
        // Header lines go because the twins name different encodings and would differ there.
        if (line.rfind("header ", 0) != 0)
            out += line + "\n";
    }
    return out;
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, DumpMatchesExpected) {
    const fs::path dir = fs::path(QORV_TESTS_DIR) / "scripts/parser";
    const fs::path script = dir / GetParam();
    const fs::path expected = fs::path(script).replace_extension(".expected");
    const fs::path argsFile = fs::path(script).replace_extension(".args");
    ASSERT_TRUE(fs::exists(expected)) << expected;
    std::vector<std::string> options = {"--file"};
    // The file replaces the default and adds nothing to it: if --file is wanted it must be listed
    // there, and an empty file means no options.
    if (fs::exists(argsFile))
        options = Words(ReadAll(argsFile));
    const qorvtest::ProcessResult result = Dump(options, GetParam());
    ASSERT_EQ(0, result.exitCode) << result.err;
    EXPECT_EQ(ReadAll(expected), result.out);
}

INSTANTIATE_TEST_SUITE_P(Scripts, Golden, ::testing::ValuesIn(GoldenScripts()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             // The test name is the stem, so two scripts that differ only in
                             // extension would clash, and would share one .expected file too.
                             std::string name = fs::path(info.param).stem().string();
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) {
                                     // std::isalnum is undefined for negative values, which a
                                     // plain char can hold for non-ASCII bytes, hence the cast.
                                     return !std::isalnum(static_cast<unsigned char>(c));
                                 },
                                 '_');
                             return name;
                         });

// The Shift-JIS script is its UTF-8 twin run through iconv: both parse to the same wide records.
TEST(GoldenTwins, ShiftJisAndUtf8GiveEqualWideRecords) {
    const qorvtest::ProcessResult sjis = Dump({"--wide"}, "japanese_sjis.qorv3");
    const qorvtest::ProcessResult utf8 = Dump({"--wide"}, "japanese_utf8.qorv3");
    ASSERT_EQ(0, sjis.exitCode) << sjis.err;
    ASSERT_EQ(0, utf8.exitCode) << utf8.err;
    // Without this, two empty record sections would compare equal and the test would pass on
    // nothing.
    EXPECT_NE("", RecordSection(utf8.out));
    EXPECT_EQ(RecordSection(utf8.out), RecordSection(sjis.out));
}

TEST(GoldenTwins, ShiftJisFileIsTheIconvOfItsTwin) {
    if (!qorvtest::HaveProgram("iconv"))
        GTEST_SKIP() << "iconv not installed";
    const fs::path dir = fs::path(QORV_TESTS_DIR) / "scripts/parser";
    qorvtest::ProcessOptions run;
    run.input = ReadAll(dir / "japanese_utf8.qorv3");
    const qorvtest::ProcessResult converted =
        qorvtest::RunProcess("iconv", {"-f", "UTF-8", "-t", "CP932"}, run);
    ASSERT_EQ(0, converted.exitCode) << converted.err;
    std::string expected = converted.out;
    // The twins differ only in the encoding their header names.
    const std::string from = "encoding = \"utf-8\"";
    const std::size_t at = expected.find(from);
    ASSERT_NE(std::string::npos, at);
    expected.replace(at, from.size(), "encoding = \"shift-jis\"");
    EXPECT_EQ(expected, ReadAll(dir / "japanese_sjis.qorv3"));
}

} // namespace
