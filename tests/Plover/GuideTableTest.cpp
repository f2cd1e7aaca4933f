// docs/fil.md's tables are this test's data: every direction of a row, in English and in
// Japanese, converted with the shipped keywords and the shipped default staging, gives what
// the row says, the same in both languages, and nothing the converter has to tell about; and
// every number it writes lies in the range docs/commands.md gives the parameter.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "PloverTestSupport.h"
#include "TempDir.h"
#include "entry/FilConverter.h"

namespace {

std::string ReadSource(const std::string &path) {
    std::ifstream in(std::string(QORV_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

//! The rows of the first table after the heading line `heading`, cells trimmed.
std::vector<std::vector<std::string>> TableAfter(const std::string &page,
                                                 const std::string &heading) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(page.substr(page.find("\n" + heading + "\n") + 1));
    std::string line;
    bool inTable = false;
    while (std::getline(lines, line)) {
        if (line.rfind("|", 0) != 0) {
            if (inTable) {
                break;
            }
            continue;
        }
        inTable = true;
        if (line.rfind("|---", 0) == 0) {
            continue;
        }
        std::vector<std::string> cells;
        std::size_t at = 1;
        for (std::size_t bar = line.find('|', at); bar != std::string::npos;
             at = bar + 1, bar = line.find('|', at)) {
            std::string cell = line.substr(at, bar - at);
            cell.erase(0, cell.find_first_not_of(' '));
            cell.erase(cell.find_last_not_of(' ') + 1);
            cells.push_back(cell);
        }
        rows.push_back(cells);
    }
    if (!rows.empty()) {
        rows.erase(rows.begin()); // the header
    }
    return rows;
}

//! The words of a cell: one entry per comma-separated part, each the part's backquoted words
//! (a Japanese part may give two, "`a` or `b`").
std::vector<std::vector<std::string>> Words(const std::string &cell) {
    std::vector<std::vector<std::string>> parts(1);
    bool quoted = false;
    std::string word;
    for (const char c : cell) {
        if (c == '`') {
            if (quoted) {
                parts.back().push_back(word);
            }
            word.clear();
            quoted = !quoted;
        } else if (quoted) {
            word += c;
        } else if (c == ',') {
            parts.emplace_back();
        }
    }
    return parts;
}

//! A written placeholder made a value the default staging takes (speaker B: X is A, NAME is
//! B's model, or the set).
std::string Filled(std::string word) {
    const bool set = word.rfind("set", 0) == 0 || word.rfind("セット", 0) == 0;
    const std::pair<const char *, const char *> values[] = {{"FILE", "hello.wav"},
                                                            {"NAME", set ? "room" : "Yu"},
                                                            {"TYPE", "woman_en"},
                                                            {"X", "A"},
                                                            {"N", "2"}};
    for (const auto &value : values) {
        const std::size_t at = word.find(value.first);
        if (at != std::string::npos) {
            word.replace(at, std::string(value.first).size(), value.second);
        }
    }
    return word;
}

//! The values of the converted lines that docs/commands.md's range column does not allow: for
//! each "object:command(key=value, ...)" line, the row of `key` in the command's table, when
//! its range reads "A to B" (or "A to about B").
std::vector<std::string> OutOfRange(const std::string &commands, const std::string &made) {
    std::vector<std::string> found;
    const std::regex line("^(\\w+:\\w+)\\((.*)\\)$");
    const std::regex pair("(\\w+)=(-?[0-9.]+)(,|$)");
    const std::regex range("^(?:about )?(-?[0-9.]+) to (?:about )?(-?[0-9.]+)$");
    std::istringstream lines(made);
    std::string text;
    while (std::getline(lines, text)) {
        std::smatch m;
        if (!std::regex_match(text, m, line)) {
            continue;
        }
        const std::size_t heading = commands.find("\n### " + m[1].str() + "\n");
        if (heading == std::string::npos) {
            found.push_back(m[1].str() + " is not in commands.md");
            continue;
        }
        const std::string section =
            commands.substr(heading, commands.find("\n### ", heading + 1) - heading);
        const std::string values = m[2];
        for (auto it = std::sregex_iterator(values.begin(), values.end(), pair);
             it != std::sregex_iterator(); ++it) {
            const std::string key = (*it)[1];
            const double value = std::stod((*it)[2]);
            const std::size_t row = section.find("\n| `" + key + "` |");
            if (row == std::string::npos) {
                continue;
            }
            std::string cells = section.substr(row + 1, section.find('\n', row + 1) - row - 1);
            std::vector<std::string> cell;
            std::stringstream split(cells);
            std::string part;
            while (std::getline(split, part, '|')) {
                part.erase(0, part.find_first_not_of(' '));
                part.erase(part.find_last_not_of(' ') + 1);
                cell.push_back(part);
            }
            std::smatch r;
            if (cell.size() > 4 && std::regex_match(cell[4], r, range) &&
                (value < std::stod(r[1]) || value > std::stod(r[2]))) {
                found.push_back(text + ": " + key + " outside " + cell[4]);
            }
        }
    }
    return found;
}

class GuideTables : public ::testing::Test {
public:
    void SetUp() override {
        folder_.write("keyword.ini", plovertest::ShippedKeywordBytes());
        const std::string fil = ReadSource("Plover/defaultFil.fil");
        const std::size_t open = fil.find("<staging>");
        const std::size_t close = fil.find("</staging>");
        ASSERT_NE(open, std::string::npos);
        staging_ = plovertest::Wide(fil.substr(open, close + 10 - open));
        page_ = ReadSource("docs/fil.md");
        ASSERT_FALSE(page_.empty());
        commands_ = ReadSource("docs/commands.md");
        ASSERT_FALSE(commands_.empty());
    }

    //! The script lines the text's last line made (between its mark and the next), spaces
    //! left out; notes about any line of the text are added as "NOTE ..." lines.
    std::string LastLine(const std::string &text) {
        plover::ConverterOptions options;
        options.programFolder = plovertest::Wide(folder_.path());
        options.clock = [] { return std::int64_t(1000); };
        options.lineMarks = true;
        plover::FilConverter converter(options);
        const std::string script =
            plovertest::Utf8(converter.Convert(plovertest::Wide(text), -1, -1, staging_));
        int lines = 0;
        for (const char c : text) {
            lines += c == '\n';
        }
        const std::string mark = "//@fil " + std::to_string(lines) + "\n";
        std::string made;
        std::istringstream in(script);
        std::string line;
        bool inside = false;
        while (std::getline(in, line)) {
            if (line.rfind("//@fil ", 0) == 0) {
                // A note's kind, without the writer's text (which differs by language).
                const std::size_t kind = line.find(' ', 7);
                if (kind != std::string::npos) {
                    made +=
                        "NOTE " + line.substr(kind + 1, line.find(' ', kind + 1) - kind - 1) + "\n";
                }
                inside = line + "\n" == mark;
                continue;
            }
            if (inside) {
                line.erase(std::remove(line.begin(), line.end(), ' '), line.end());
                made += line + "\n";
            }
        }
        return made;
    }

    //! What commands.md's ranges do not allow in the lines made.
    std::vector<std::string> OutOfRange(const std::string &made) const {
        return ::OutOfRange(commands_, made);
    }

protected:
    qorvtest::TempDir folder_;
    std::wstring staging_;
    std::string page_;
    std::string commands_;
};

//! Each English and Japanese word of a row's direction, written as `form` says ("{}" the word)
//! after a spoken line, gives the same command, with no note.
void ExpectRowsAgree(GuideTables &test, const std::vector<std::vector<std::string>> &rows,
                     const std::string &english, const std::string &japanese) {
    ASSERT_GE(rows.size(), 10u);
    const std::regex command("`(character|camera|light):(\\w+)`");
    for (const std::vector<std::string> &row : rows) {
        ASSERT_GE(row.size(), 3u);
        const auto en = Words(row[0]);
        auto ja = Words(row[1]);
        if (en.size() == 1 && ja.size() > 1) { // one direction, its Japanese words side by side
            std::vector<std::string> all;
            for (const auto &part : ja) {
                all.insert(all.end(), part.begin(), part.end());
            }
            ja = {all};
        }
        ASSERT_EQ(en.size(), ja.size()) << row[0];
        std::smatch named;
        const bool names = std::regex_search(row[2], named, command);
        for (std::size_t i = 0; i < en.size(); ++i) {
            ASSERT_EQ(en[i].size(), 1u) << row[0];
            const std::string made = test.LastLine(english + "(" + Filled(en[i][0]) + ")\n");
            EXPECT_EQ(made.find("NOTE"), std::string::npos) << en[i][0] << ":\n" << made;
            EXPECT_EQ(test.OutOfRange(made), std::vector<std::string>()) << en[i][0];
            if (names) {
                EXPECT_NE(made.find(named[1].str() + ":" + named[2].str() + "("), std::string::npos)
                    << en[i][0] << " gives no " << named[0] << ":\n"
                    << made;
            }
            for (const std::string &word : ja[i]) {
                EXPECT_EQ(test.LastLine(japanese + "（" + Filled(word) + "）\n"), made)
                    << en[i][0] << " / " << word;
            }
        }
    }
}

TEST_F(GuideTables, EveryDirectionForASpeakerAgreesInBothLanguages) {
    ExpectRowsAgree(*this, TableAfter(page_, "## Directions for a speaker"),
                    "A: Hello.\nB: ", "A：こんにちは。\nB：");
}

TEST_F(GuideTables, EverySceneDirectionAgreesInBothLanguages) {
    ExpectRowsAgree(*this, TableAfter(page_, "## Scene directions"), "A: Hello.\n",
                    "A：こんにちは。\n");
}

// The words after a comma: the speed, the degree (of a nod, and of an expression, which is
// capped) and the wait that each row gives.
TEST_F(GuideTables, EveryParameterWordGivesWhatTheTableSays) {
    const auto rows = TableAfter(page_, "### More in one direction");
    ASSERT_EQ(rows.size(), 12u);
    const std::regex speed("^speed ([0-9.]+)$");
    const std::regex degree("^degree ([0-9.]+) \\(an expression ([0-9.]+)\\)$");
    for (const std::vector<std::string> &row : rows) {
        const std::string en = Words(row[0])[0][0];
        const std::string ja = Words(row[1])[0][0];
        std::smatch m;
        std::vector<std::pair<std::string, std::string>> checks; // direction, expected part
        if (std::regex_match(row[2], m, speed)) {
            checks.push_back({"nod", "speed=" + std::to_string(std::stod(m[1])).substr(0, 4)});
        } else if (std::regex_match(row[2], m, degree)) {
            checks.push_back({"nod", "degree=" + std::to_string(std::stod(m[1])).substr(0, 4)});
            checks.push_back({"happy", "degree=" + std::to_string(std::stod(m[2])).substr(0, 4)});
        } else if (row[2].find("does not wait") != std::string::npos) {
            checks.push_back({"nod", "wait=no"});
        } else {
            ASSERT_NE(row[2].find("waits"), std::string::npos) << row[2];
            checks.push_back({"nod", "wait=yes"});
        }
        for (const auto &check : checks) {
            const std::string jaWord = check.first == "nod" ? "うなずく" : "喜ぶ";
            const std::string made = LastLine("A: Hello.\nA: (" + check.first + ", " + en + ")\n");
            // The value as the converter writes it: "4.0", "0.25", "1.25".
            std::string expected = check.second;
            while (expected.size() > 1 && expected.back() == '0' &&
                   expected[expected.size() - 2] != '.') {
                expected.pop_back();
            }
            EXPECT_TRUE(made.find(expected + ",") != std::string::npos ||
                        made.find(expected + ")") != std::string::npos)
                << check.first << ", " << en << ": no " << expected << " in\n"
                << made;
            EXPECT_EQ(made.find("NOTE"), std::string::npos) << made;
            EXPECT_EQ(OutOfRange(made), std::vector<std::string>()) << check.first << ", " << en;
            EXPECT_EQ(LastLine("A：こんにちは。\nA：（" + jaWord + "、" + ja + "）\n"), made)
                << check.first << ", " << ja;
        }
    }
}

} // namespace
