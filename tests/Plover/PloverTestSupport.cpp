/*
 * Converts test texts between UTF-8 and wide strings through CodePage, locates the shipped
 * settings under QORV_SOURCE_DIR, and supplies keyword data to the tests. ParseKeywordSection
 * reads ini bytes without going through KeywordTable, which gives a second reading to hold the
 * table against. SmallKeywordIni works the other way and writes ini bytes from the table's own
 * slot order and key names.
 */
#include "PloverTestSupport.h"

#include <gtest/gtest.h>

#include "TempDir.h"
#include "platform/CodePage.h"

namespace plovertest {

using qorv::platform::CodePage;

std::wstring Wide(const std::string &utf8) {
    std::wstring wide;
    CodePage::ToWide(CodePage::kUtf8, utf8.data(), utf8.size(), wide);
    return wide;
}

std::string Utf8(const std::wstring &wide) {
    std::string narrow;
    CodePage::FromWide(CodePage::kUtf8, wide.data(), wide.size(), narrow);
    return narrow;
}

std::string ShippedKeywordBytes() {
    return qorvtest::TempDir::read(std::string(QORV_SOURCE_DIR) + "/Plover/keyword.ini");
}

std::wstring ShippedFolder() {
    return Wide(std::string(QORV_SOURCE_DIR) + "/Plover");
}

std::vector<std::pair<std::string, std::wstring>>
ParseKeywordSection(const std::string &utf8Bytes) {
    std::vector<std::pair<std::string, std::wstring>> pairs;
    bool inSection = false;
    std::size_t start = 0;
    while (start < utf8Bytes.size()) {
        std::size_t end = utf8Bytes.find('\n', start);
        if (end == std::string::npos) {
            end = utf8Bytes.size();
        }
        std::string line = utf8Bytes.substr(start, end - start);
        // For a last line without a newline, end is the size, so start passes it and the loop
        // stops.
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == ';') {
            continue;
        }
        if (line[0] == '[') {
            inSection = line == "[KEYWORD_STRING]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inSection || equals == std::string::npos) {
            continue;
        }
        std::string value = line.substr(equals + 1);
        // Blanks go before the quotes are looked at: in "a " followed by a tab, the tab is cut and
        // the blank inside the quotes stays.
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
            value.pop_back();
        }
        // A lone quote is both front and back, hence the size test.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        pairs.emplace_back(line.substr(0, equals), Wide(value));
    }
    return pairs;
}

plover::KeywordTable ShippedKeywords() {
    plover::KeywordTable table;
    // ASSERT_TRUE returns void and cannot stand in a function that returns a table.
    EXPECT_TRUE(table.Load(ShippedFolder()));
    return table;
}

std::string SmallKeywordIni(const std::map<std::string, const char *> &overrides) {
    std::string bytes = "[KEYWORD_STRING]\n";
    for (std::size_t i = 0; i < plover::KeywordTable::kSlotCount; ++i) {
        const std::string key = plover::KeywordTable::KeyName(static_cast<plover::KeywordId>(i));
        const auto found = overrides.find(key);
        if (found == overrides.end()) {
            bytes += key + "=v" + std::to_string(i) + "\n";
        } else if (found->second != nullptr) {
            bytes += key + "=" + found->second + "\n";
        }
    }
    return bytes;
}

} // namespace plovertest
