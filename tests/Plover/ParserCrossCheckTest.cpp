// Every expected script of the end-to-end cases, and what the plug-in makes of each case, is read
// by the project's own script parser: the header gives version 3.0, the parse logs no error, and
// the statements counted are the script's non-empty, non-comment lines up to end(). The texts go
// to the parser in Shift-JIS, since a header without an encoding clause means Shift-JIS.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "BinDir.h"
#include "EndToEndCases.h"
#include "RunProcess.h"
#include "TempDir.h"

namespace {

//! The parser's dump of a UTF-8 script text.
std::string ParseDump(const std::string &utf8) {
    qorvtest::TempDir dir;
    const std::string path = dir.path() + "/script.qorv3";
    qorvtest::ProcessOptions options;
    options.input = utf8;
    const auto encoded = qorvtest::RunProcess("iconv", {"-f", "UTF-8", "-t", "CP932"}, options);
    EXPECT_EQ(encoded.exitCode, 0) << encoded.err;
    dir.write("script.qorv3", encoded.out);
    const auto dump = qorvtest::RunProcess(qorvtest::BinDir() + "/qorv_parse_dump", {path});
    EXPECT_EQ(dump.exitCode, 0) << dump.err;
    return dump.out;
}

//! Non-empty lines that are no comment, up to and including the first end().
int StatementLines(const std::string &script) {
    std::istringstream lines(script);
    int count = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line.compare(0, 2, "//") == 0) {
            continue;
        }
        ++count;
        if (line == "end()") {
            break;
        }
    }
    return count;
}

void CheckParses(const std::string &what, const std::string &script) {
    const std::string dump = ParseDump(script);
    EXPECT_EQ(dump.rfind("header version=3.0 ", 0), 0u) << what << "\n" << dump;
    EXPECT_EQ(dump.find("[ERROR"), std::string::npos) << what << "\n" << dump;
    const std::string head = "head statements=" + std::to_string(StatementLines(script)) + " ";
    EXPECT_NE(dump.find(head), std::string::npos) << what << ": " << head << "\n" << dump;
}

class Scripts : public ::testing::TestWithParam<std::string> {};

TEST_P(Scripts, ExpectedAndActualParse) {
    const plovertest::EndToEndCase c = plovertest::LoadCase(GetParam());
    CheckParses(c.name + " expected", c.expected);
    const auto actual = plovertest::ConvertCase(c, c.arguments);
    ASSERT_EQ(actual.exitCode, 0) << actual.err;
    CheckParses(c.name + " actual", actual.out);
    if (!c.arguments.empty()) {
        // Without its range the case converts and parses as well.
        const auto whole = plovertest::ConvertCase(c, {});
        ASSERT_EQ(whole.exitCode, 0) << whole.err;
        CheckParses(c.name + " without its range", whole.out);
        EXPECT_EQ(whole.out.find("playfromhere()"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Scripts, ::testing::ValuesIn(plovertest::CaseNames()),
                         [](const ::testing::TestParamInfo<std::string> &info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

//! The dump lines of the records of one kind, with their slots.
std::vector<std::string> Records(const std::string &dump, const std::string &kind) {
    std::vector<std::string> records;
    std::istringstream lines(dump);
    std::string current;
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, 2, "  ") == 0) {
            if (!current.empty()) {
                current += line + "\n";
            }
            continue;
        }
        if (!current.empty()) {
            records.push_back(current);
            current.clear();
        }
        if (line.compare(0, 7 + kind.size(), "record " + kind) == 0) {
            current = line + "\n";
        }
    }
    return records;
}

TEST(SpotValues, TalkCaptionsWaitsAndPlayFromHere) {
    const std::string talk = ParseDump(plovertest::LoadCase("talk").expected);
    const auto lines = Records(talk, "character talk");
    ASSERT_EQ(lines.size(), 7u) << talk;
    EXPECT_NE(lines[0].find("wait=1 "), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("  text \"Hello.\""), std::string::npos) << lines[0];
    EXPECT_NE(lines[4].find("  text \"Good morning\""), std::string::npos) << lines[4];
    EXPECT_NE(lines[4].find("  caption \"Morning!\""), std::string::npos) << lines[4];
    EXPECT_NE(lines[6].find("wait=0 "), std::string::npos) << lines[6];
    EXPECT_NE(lines[6].find("  wait \"no\""), std::string::npos) << lines[6];

    const plovertest::EndToEndCase range = plovertest::LoadCase("range");
    EXPECT_NE(ParseDump(range.expected).find(" playfromhere=1"), std::string::npos);
}

} // namespace
