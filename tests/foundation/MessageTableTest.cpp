/*
 * Checks the built-in message table and the Log lookups that read it. The tests go over class ids
 * and message numbers up to the size of each class, with Find telling rows from gaps. They compare
 * counts and levels with fixed totals, the Japanese text with the English one, and the encoded
 * text with its source. Further cases pin chosen rows word for word and show what a lookup gives
 * where there is no row.
 */
#include "foundation/Log.h"
#include "foundation/MessageTable.h"

#include "RunProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/CodePage.h"

using namespace qorv;
using qorv::platform::CodePage;

namespace {

// Returns the printf conversions of a text in reading order, each as its whole spelling, so "%d"
// and "%5d" count as different. "FIL line %d (script line %d)" gives {"%d", "%d"}.
std::vector<std::string> Placeholders(const std::string &text) {
    // Static, so the pattern is compiled once for all rows. "%%" is matched as a pair, which keeps
    // "%%d" from being read as a "%d". A space is a valid flag, so a bare percent sign in prose
    // can match too: "100% sure" yields "% s".
    static const std::regex conversion(
        "%[-+ #0]*[0-9*]*(\\.[0-9*]+)?(hh|h|ll|l|z)?[diouxXfFeEgGcsp%]");
    std::vector<std::string> found;
    // The default-constructed iterator marks the end of the matches. The iterators refer to both
    // the text and the pattern, which have to outlive the loop.
    for (std::sregex_iterator it(text.begin(), text.end(), conversion), end; it != end; ++it) {
        found.push_back(it->str());
    }
    return found;
}

// This and FromSjis bring both encodings to wide strings, so that a source text and its Shift-JIS
// form can be compared character by character.
std::wstring FromUtf8(const std::string &text) {
    std::wstring wide;
    CodePage::ToWide(CodePage::kUtf8, text.data(), text.size(), wide);
    return wide;
}

std::wstring FromSjis(const std::string &text) {
    std::wstring wide;
    CodePage::ToWide(CodePage::kShiftJis, text.data(), text.size(), wide);
    return wide;
}

} // namespace

// Size is the highest message number plus one, not the number of rows, because numbering starts at
// 0 and may have gaps. Adding or removing a row means changing the totals below, and the map too
// if the highest number of a class moves.
TEST(MessageTable, RowsLevelsAndClassSizes) {
    // Highest message number of each class that has rows; 3 and 4 have none.
    const std::map<int, unsigned> highest = {{1, 13},  {2, 1},   {5, 34},   {6, 0},   {7, 7},
                                             {8, 2},   {9, 11},  {10, 4},   {11, 11}, {12, 4},
                                             {13, 9},  {14, 87}, {15, 2},   {16, 12}, {17, 2},
                                             {18, 80}, {19, 2},  {20, 122}, {21, 1},  {22, 13}};
    int rows = 0, classes = 0;
    std::map<int, int> byLevel;
    for (int id = 0; id < MessageTable::kClassCount; ++id) {
        const auto it = highest.find(id);
        // The plus one tells a class holding just row 0 from a class without rows: class 6 has
        // size 1, class 3 has size 0.
        EXPECT_EQ(MessageTable::Size(id), it == highest.end() ? 0u : it->second + 1) << id;
        int inClass = 0;
        for (unsigned index = 0; index < MessageTable::Size(id); ++index) {
            if (const MessageRow *row = MessageTable::Find(id, index)) {
                ++inClass;
                ++byLevel[row->level];
            }
        }
        rows += inClass;
        // The comparison adds 1 for a class with at least one row. The 20 expected below are the
        // ids 1 to 22 without 3 and 4.
        classes += inClass > 0;
    }
    EXPECT_EQ(rows, 278);
    EXPECT_EQ(classes, 20);
    // Comparing whole maps also catches a row with an unlisted level, such as 0, which is what a
    // missing row reports. The five counts add up to the 278 rows.
    EXPECT_EQ(byLevel, (std::map<int, int>{{1, 159}, {2, 21}, {3, 94}, {4, 1}, {5, 3}}));
    EXPECT_EQ(MessageTable::Size(-1), 0u);
    EXPECT_EQ(MessageTable::Size(23), 0u);
}

// A message is formatted with the same arguments in either language, so kind and order of the
// conversions have to agree; a "%s" meeting an integer would be undefined behaviour.
TEST(MessageTable, BothLanguagesTakeTheSameArgumentsExceptFontZero) {
    for (int id = 0; id < MessageTable::kClassCount; ++id) {
        for (unsigned index = 0; index < MessageTable::Size(id); ++index) {
            const MessageRow *row = MessageTable::Find(id, index);
            if (row == nullptr) {
                continue;
            }
            const auto ja = Placeholders(row->japanese);
            const auto en = Placeholders(row->english);
            // The one exception: the Japanese text prints the argument and the English text has no
            // place for it. printf ignores surplus arguments, so this direction does no harm.
            if (id == 8 && index == 0) {
                EXPECT_TRUE(en.empty());
                EXPECT_EQ(ja, std::vector<std::string>{"%s"});
            } else {
                EXPECT_EQ(ja, en) << "(" << id << ", " << index << ")";
            }
        }
    }
}

TEST(MessageTable, EnglishIsAsciiAndJapaneseFitsShiftJis) {
    int japaneseRows = 0;
    for (int id = 0; id < MessageTable::kClassCount; ++id) {
        for (unsigned index = 0; index < MessageTable::Size(id); ++index) {
            const MessageRow *row = MessageTable::Find(id, index);
            if (row == nullptr) {
                // A gap inside a class reads as an empty string, not as null.
                EXPECT_STREQ(MessageTable::Text(id, index, true), "");
                continue;
            }
            // The casts matter where char is signed: a byte such as 0xE3 would be negative and
            // pass the test for being below 0x80.
            for (const char *p = row->english; *p; ++p) {
                EXPECT_GT(static_cast<unsigned char>(*p), 0u);
                EXPECT_LT(static_cast<unsigned char>(*p), 0x80u)
                    << "(" << id << ", " << index << ")";
            }
            EXPECT_STREQ(MessageTable::Text(id, index, false), row->english);
            // Decoding the Shift-JIS text gives back exactly the source text: nothing substituted.
            const std::wstring source = FromUtf8(row->japanese);
            EXPECT_EQ(source.find(L'\xFFFD'), std::wstring::npos);
            EXPECT_EQ(FromSjis(MessageTable::Text(id, index, true)), source)
                << "(" << id << ", " << index << ")";
            // A row counts as Japanese once a single character lies beyond ASCII.
            japaneseRows +=
                std::any_of(source.begin(), source.end(), [](wchar_t c) { return c > 0x7F; });
        }
    }
    EXPECT_EQ(japaneseRows, 278 - 1); // (14, 1) reads the same in both languages
}

// These texts are compared byte by byte, so a change of wording in the table has to be repeated
// here. The rows include line breaks, a full-width bracket pair and a "%#x" conversion.
TEST(MessageTable, RowsReadLiterally) {
    const struct {
        int id;
        unsigned index;
        int level;
        const char *japanese;
        const char *english;
    } rows[] = {
        {6, 0, 4, "ExclusiveAccess: ミューテックス名: %s", "ExclusiveAccess: Mutex name: %s"},
        {8, 0, 1, "Font: デフォルトフォントファイルがありません。%s",
         "Font: Cannot find default font file."},
        {22, 0, 1, "XmlParser: Xerces-C++の初期化に失敗しました。",
         "XmlParser: Failed to initialize Xerces-C++."},
        {1, 1, 1, "Acm: MP3からPCMへの変換が出来ません。※acmStreamOpenで失敗",
         "Acm: Failed to onvert MP3 to PCM. *Error occurred in acmStreamOpen."},
        {2, 1, 1, "Character: モデル名'%s'で設定済みです。",
         "Character: Modelname has been already set to '%s.'"},
        {14, 4, 1,
         "Parser: %s: "
         "ダブルクォーテーションがペアになっていないようです。次の行はスキップします。\n%s",
         "Parser: %s: There may be missing or mismatched double quotation mark. "
         "Following line will be skipped. \n%s"},
        {14, 7, 1, "Parser: %s: 該当コマンドがない: %s",
         "Parser: %s: There is no such command: %s."},
        {14, 41, 2, "FIL %d 行目 (スクリプト %d 行目)", "FIL line %d (script line %d)"},
        {14, 17, 3,
         "Parser: %s: UTF-8 と宣言されたスクリプトに UTF-8 "
         "でないバイトがあります。そのバイトは置換文字として読みます。",
         "Parser: %s: The script is declared UTF-8 but holds bytes that are not "
         "UTF-8. They are read as replacement characters."},
        {20, 122, 1,
         "Voice: OpenJTalk による音声合成において、終了処理（OpenJTalk_clear）に失敗しました。"
         "エラーコード = [%#x]",
         "Voice: Failed to OpenJTalk API (OpenJTalk_clear) in OpenJTalk voice synthesis. Error "
         "code = [%#x]"},
    };
    for (const auto &r : rows) {
        const MessageRow *row = MessageTable::Find(r.id, r.index);
        // ASSERT, because the following lines dereference the row; a missing row ends the whole
        // test.
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->level, r.level);
        EXPECT_STREQ(row->japanese, r.japanese);
        EXPECT_STREQ(row->english, r.english);
        // The Shift-JIS bytes as the iconv tool makes them.
        const qorvtest::ProcessResult sjis =
            qorvtest::RunProcess("iconv", {"-f", "UTF-8", "-t", "CP932"}, {"", {}, {}, r.japanese});
        // Without this check a failed conversion would show up only as a puzzling difference in
        // the bytes.
        ASSERT_EQ(sjis.exitCode, 0) << sjis.err;
        EXPECT_EQ(std::string(MessageTable::Text(r.id, r.index, true)), sjis.out);
    }
}

TEST(MessageTable, LookupsOutsideTheRowsGiveLevelZeroAndEmptyText) {
    // The misses cover classes without rows (0, 3, 4), gaps before or between rows (2, 0 and 20,
    // 120), numbers just past the end (1, 14, where 13 is the highest), a very large number, and
    // ids outside the table on both sides.
    const struct {
        int id;
        unsigned index;
    } misses[] = {{0, 0},  {3, 0},   {4, 0},       {2, 0},  {20, 0}, {20, 120}, {20, 123},
                  {1, 14}, {22, 14}, {22, 100000}, {23, 0}, {-1, 0}, {1000, 1}};
    for (const auto &m : misses) {
        EXPECT_EQ(MessageTable::Find(m.id, m.index), nullptr);
        EXPECT_EQ(MessageTable::Level(m.id, m.index), 0);
        EXPECT_STREQ(MessageTable::Text(m.id, m.index, true), "");
        EXPECT_STREQ(MessageTable::Text(m.id, m.index, false), "");
        // Log has to answer a miss just as the table does. Level 0 belongs to no row, so it can
        // stand for "no such message".
        EXPECT_EQ(Log::GetLevel(static_cast<E_VYN_CLASS_ID>(m.id), m.index), 0);
        EXPECT_STREQ(Log::GetMessageString(static_cast<E_VYN_CLASS_ID>(m.id), m.index), "");
    }
}
