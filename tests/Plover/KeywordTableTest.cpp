// The keyword table and the keyword.ini that the project ships.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "PloverTestSupport.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "entry/KeywordTable.h"

namespace {

using plover::KeywordId;
using plover::KeywordTable;
using plovertest::Wide;

// Turns a loop index into a KeywordId. This relies on the enumerators being numbered by slot from
// 0, so Slot(131) is KeywordId::set.
KeywordId Slot(int i) {
    return static_cast<KeywordId>(i);
}

// Load takes a folder and looks for keyword.ini in it by itself, so the bytes are written under
// exactly that name and only the folder is passed. The result of Load is handed through, which
// lets a test expect failure as well as success.
bool LoadInto(KeywordTable &table, const std::string &bytes, qorvtest::TempDir &dir) {
    dir.write("keyword.ini", bytes);
    return table.Load(Wide(dir.path()));
}

// The pairs are compared with exact letter case, unlike the lookup in the file. The slots of a1
// and Z2, 190 and 241, span 52 places, as many as two forms of 26 letters need, so a key inserted
// or lost among them moves Z2 and the keys after it.
TEST(KeywordTable, SlotOrderFollowsTheKeyList) {
    const struct {
        int slot;
        const char *key;
    } cases[] = {{0, "title"},
                 {15, "ms_gothic"},
                 {24, "kakko"},
                 {26, "toji_kakko"},
                 {28, "space"},
                 {51, "happy"},
                 {56, "hatena1"},
                 {131, "set"},
                 {174, "very_fast"},
                 {184, "kagikakko"},
                 {190, "a1"},
                 {191, "A2"},
                 {241, "Z2"},
                 {242, "fail_create_xmlparser"},
                 {250, "MOVIE_OPTOIN_DIALOG_CAPTION"},
                 {252, "MOVIE_OPTOIN_DIALOG_STATIC_HxV"},
                 {283, "CAPTURING_DIALOG_CANCEL"}};
    for (const auto &c : cases) {
        EXPECT_STREQ(KeywordTable::KeyName(Slot(c.slot)), c.key) << c.slot;
    }
    // The last case above is slot 283, so this pins the end of the list. The loops in the tests
    // below use the literal 284 and have to change together with the key list.
    EXPECT_EQ(KeywordTable::kSlotCount, 284u);
}

TEST(KeywordTable, FullFileLoadsEveryValue) {
    qorvtest::TempDir dir;
    KeywordTable table;
    EXPECT_FALSE(table.Has(KeywordId::title));
    ASSERT_TRUE(LoadInto(table, plovertest::SmallKeywordIni(), dir));
    EXPECT_EQ(table.Failure(), KeywordTable::E_LOAD_OK);
    for (int i = 0; i < 284; ++i) {
        // Each slot has its own text, v0 to v283, so a value stored one slot off shows up as a
        // mismatch instead of passing by chance.
        EXPECT_EQ(table.Get(Slot(i)), L"v" + std::to_wstring(i)) << i;
    }
}

TEST(KeywordTable, ValuesAtTheEdges) {
    // The table of cases keeps only pointers into these two strings, so they have to be declared
    // before it and live as long as it does.
    const std::string limit126(126, 'x');
    const std::string limit127(127, 'x');
    const struct {
        const char *what;
        const char *value;
        bool loads;
        std::wstring text;
        KeywordTable::E_LOAD_FAILURE failure;
    } cases[] = {
        {"empty value", "", true, L"", KeywordTable::E_LOAD_OK},
        {"blanks only", "   ", true, L"", KeywordTable::E_LOAD_OK},
        {"quoted blanks", "\" a b \"", true, L" a b ", KeywordTable::E_LOAD_OK},
        {"126 characters", limit126.c_str(), true, std::wstring(126, L'x'),
         KeywordTable::E_LOAD_OK},
        // Counted in characters, not bytes: 126 three-byte characters still load.
        {"126 Japanese characters", nullptr, true, std::wstring(126, L'\x3042'),
         KeywordTable::E_LOAD_OK},
        {"127 characters", limit127.c_str(), false, L"", KeywordTable::E_LOAD_TOO_LONG},
        {"the missing-key text", "keyword.ini error", false, L"",
         KeywordTable::E_LOAD_MISSING_TEXT},
    };
    // Stands in for the null value in the cases. Its 126 characters take 378 bytes in UTF-8, so a
    // limit counted in bytes would turn it down.
    std::string japanese126;
    for (int i = 0; i < 126; ++i) {
        japanese126 += "\xE3\x81\x82";
    }
    for (const auto &c : cases) {
        // A fresh folder and table for each case: the checks for empty slots after a failure would
        // otherwise see texts left by the case before.
        qorvtest::TempDir dir;
        KeywordTable table;
        const char *value = c.value != nullptr ? c.value : japanese126.c_str();
        // Only bow is overridden; the other keys keep their v texts, which shows how far loading
        // got.
        const bool ok = LoadInto(table, plovertest::SmallKeywordIni({{"bow", value}}), dir);
        EXPECT_EQ(ok, c.loads) << c.what;
        EXPECT_EQ(table.Failure(), c.failure) << c.what;
        if (c.loads) {
            EXPECT_EQ(table.Get(KeywordId::bow), c.text) << c.what;
            // The last slot is filled, so an unusual but valid value at bow does not end the load
            // early.
            EXPECT_EQ(table.Get(KeywordId::CAPTURING_DIALOG_CANCEL), L"v283") << c.what;
        } else {
            // Loading goes in slot order and stops at the first bad value. With bow in slot 62,
            // slot 61 already holds v61, while bow and nod stay empty.
            EXPECT_EQ(table.FailedKey(), KeywordId::bow) << c.what;
            EXPECT_FALSE(table.Has(KeywordId::bow)) << c.what;
            EXPECT_EQ(table.Get(KeywordId::nod), L"") << c.what;
            EXPECT_EQ(table.Get(KeywordId::neutral), L"v61") << c.what; // slot before bow
        }
    }
}

TEST(KeywordTable, KeysAreFoundWithoutRegardToCase) {
    qorvtest::TempDir dir;
    KeywordTable table;
    std::string bytes = plovertest::SmallKeywordIni({{"title", nullptr}, {"set", nullptr}});
    bytes += "TITLE=upper\nSeT=mixed\n";
    ASSERT_TRUE(LoadInto(table, bytes, dir));
    EXPECT_EQ(table.Get(KeywordId::title), L"upper");
    EXPECT_EQ(table.Get(KeywordId::set), L"mixed");
}

TEST(KeywordTable, MissingFileFailsAtTheFirstKeyAndChangesNothing) {
    qorvtest::TempDir full;
    KeywordTable table;
    // The table is filled first, so that slots left unchanged can be told from slots that were
    // cleared.
    ASSERT_TRUE(LoadInto(table, plovertest::SmallKeywordIni(), full));

    qorvtest::TempDir empty;
    EXPECT_FALSE(table.Load(Wide(empty.path())));
    EXPECT_EQ(table.Failure(), KeywordTable::E_LOAD_NO_FILE);
    // Without a file there is no key to blame, and the failed key is then the first one, slot 0.
    EXPECT_EQ(table.FailedKey(), KeywordId::title);
    // The path that was tried is kept after a failure too.
    EXPECT_EQ(table.LastPath(), Wide(empty.path() + "/keyword.ini"));
    for (int i = 0; i < 284; ++i) {
        EXPECT_EQ(table.Get(Slot(i)), L"v" + std::to_wstring(i)) << i;
    }
}

// Tests run in bin/, which holds a keyword.ini: an empty folder must not find it.
TEST(KeywordTable, NoFolderMeansNoFile) {
    KeywordTable table;
    EXPECT_FALSE(table.Load(L""));
    EXPECT_EQ(table.Failure(), KeywordTable::E_LOAD_NO_FILE);
    EXPECT_FALSE(table.Has(KeywordId::title));
}

TEST(KeywordTable, MissingSectionIsAMissingKeyNotAMissingFile) {
    qorvtest::TempDir dir;
    KeywordTable table;
    // The file exists and even holds title, but under another section, so the lookup fails at slot
    // 0 for want of a key.
    EXPECT_FALSE(LoadInto(table, "[OTHER]\ntitle=x\n", dir));
    EXPECT_EQ(table.Failure(), KeywordTable::E_LOAD_NO_KEY);
    EXPECT_EQ(table.FailedKey(), KeywordId::title);
}

// A failed load is not rolled back. Slots are overwritten one by one until the missing key: slot
// 130 becomes w130, while 131 to 283 keep v131 to v283 from the first load.
TEST(KeywordTable, FileWithoutSetReloadsTheSlotsBeforeIt) {
    qorvtest::TempDir first;
    KeywordTable table;
    ASSERT_TRUE(LoadInto(table, plovertest::SmallKeywordIni(), first));

    // The second file gives other texts and lacks set (slot 131).
    std::string second = "[KEYWORD_STRING]\n";
    for (int i = 0; i < 284; ++i) {
        if (i != 131) {
            second += std::string(KeywordTable::KeyName(Slot(i))) + "=w" + std::to_string(i) + "\n";
        }
    }
    qorvtest::TempDir dir;
    EXPECT_FALSE(LoadInto(table, second, dir));
    EXPECT_EQ(table.FailedKey(), KeywordId::set);
    EXPECT_EQ(table.Failure(), KeywordTable::E_LOAD_NO_KEY);
    for (int i = 0; i < 284; ++i) {
        const std::wstring expected = (i < 131 ? L"w" : L"v") + std::to_wstring(i);
        EXPECT_EQ(table.Get(Slot(i)), expected) << i;
    }
}

TEST(KeywordTable, LoadingTwiceReplacesEveryText) {
    qorvtest::TempDir first;
    qorvtest::TempDir second;
    KeywordTable table;
    ASSERT_TRUE(LoadInto(table, plovertest::SmallKeywordIni({{"title", "one"}}), first));
    ASSERT_TRUE(LoadInto(table, plovertest::SmallKeywordIni({{"title", "two"}}), second));
    EXPECT_EQ(table.Get(KeywordId::title), L"two");
}

// The shipped file re-encoded must give the same texts: the reader tells UTF-16LE with a BOM,
// UTF-8 and CP932 apart.
TEST(ShippedKeywordIni, EveryEncodingLoadsTheSameTexts) {
    if (!qorvtest::HaveProgram("iconv")) {
        GTEST_SKIP() << "iconv is not installed";
    }
    const std::string utf8 = plovertest::ShippedKeywordBytes();
    // The expected texts come from ParseKeywordSection and not from a loaded table, so the UTF-8
    // case is a real comparison too.
    const auto expected = plovertest::ParseKeywordSection(utf8);
    ASSERT_EQ(expected.size(), 284u);

    qorvtest::TempDir source;
    const std::string path = source.write("utf8.ini", utf8);
    // EXPECT is used because ASSERT returns without a value and would not compile in a lambda that
    // returns a string.
    auto convert = [&](const char *to) {
        const auto result = qorvtest::RunProcess("iconv", {"-f", "UTF-8", "-t", to, path});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return result.out;
    };
    // iconv writes no byte order mark when asked for UTF-16LE by name, so the two bytes are put in
    // front by hand.
    const struct {
        const char *name;
        std::string bytes;
    } encodings[] = {{"UTF-8", utf8},
                     {"CP932", convert("CP932")},
                     {"UTF-16LE with BOM", "\xFF\xFE" + convert("UTF-16LE")}};
    for (const auto &encoding : encodings) {
        ASSERT_FALSE(encoding.bytes.empty()) << encoding.name;
        qorvtest::TempDir dir;
        KeywordTable table;
        ASSERT_TRUE(LoadInto(table, encoding.bytes, dir)) << encoding.name;
        for (const auto &pair : expected) {
            bool found = false;
            // The expected pairs are keyed by name, so the slot is searched by its exact spelling.
            // The found flag reports a key in the file that the table does not have.
            for (int i = 0; i < 284; ++i) {
                if (pair.first == KeywordTable::KeyName(Slot(i))) {
                    EXPECT_EQ(table.Get(Slot(i)), pair.second)
                        << encoding.name << " " << pair.first;
                    found = true;
                }
            }
            EXPECT_TRUE(found) << pair.first;
        }
    }
}

TEST(ShippedKeywordIni, Lint) {
    const auto pairs = plovertest::ParseKeywordSection(plovertest::ShippedKeywordBytes());
    std::set<std::string> keys;
    std::map<std::string, std::wstring> values;
    for (const auto &pair : pairs) {
        // insert reports false for a key already in the set. The map beside it would silently keep
        // the last value.
        EXPECT_TRUE(keys.insert(pair.first).second) << "repeated key " << pair.first;
        values[pair.first] = pair.second;
        // The same bound that Load enforces: 126 characters load, 127 fail.
        EXPECT_LT(pair.second.size(), 127u) << pair.first;
        // Load treats this text as a missing key, so a shipped value equal to it would make the
        // load fail.
        EXPECT_NE(pair.second, L"keyword.ini error") << pair.first;
    }
    // Exactly the keys of the table, spelled as the table spells them.
    EXPECT_EQ(keys.size(), 284u);
    // Together with the size check this proves both sets equal: an extra key breaks the size, a
    // misspelt one breaks the count here, even where Load would accept a different letter case.
    for (int i = 0; i < 284; ++i) {
        EXPECT_EQ(keys.count(KeywordTable::KeyName(Slot(i))), 1u) << KeywordTable::KeyName(Slot(i));
    }

    const char *oneCharacter[] = {"kakko",   "toji_kakko", "colon", "colon_colon", "kanma",
                                  "touten1", "touten2",    "kuten", "hyphen",      "period"};
    for (const char *key : oneCharacter) {
        // Indexing the map with an absent key yields an empty text, so a missing key fails here
        // with size 0 instead of throwing.
        EXPECT_EQ(values[key].size(), 1u) << key;
    }
    for (int digit = 0; digit < 10; ++digit) {
        EXPECT_EQ(values["num" + std::to_string(digit)].size(), 1u) << digit;
    }
    // Letter forms: one character each, contiguous ranges a1..z1 and A2..Z2.
    for (int i = 0; i < 26; ++i) {
        const std::string lower = std::string(1, static_cast<char>('a' + i)) + "1";
        const std::string upper = std::string(1, static_cast<char>('A' + i)) + "2";
        // Fullwidth Latin letters follow each other in Unicode: a1 is U+FF41 and z1 is U+FF41 + 25
        // = U+FF5A, A2 is U+FF21 and Z2 is U+FF3A.
        EXPECT_EQ(values[lower], std::wstring(1, static_cast<wchar_t>(0xFF41 + i))) << lower;
        EXPECT_EQ(values[upper], std::wstring(1, static_cast<wchar_t>(0xFF21 + i))) << upper;
    }
    // U+3000 is the ideographic space. An ASCII blank in its place would look alike in an editor
    // but fail here.
    EXPECT_EQ(values["space"], L"\x3000");
    EXPECT_EQ(values["space_tab"], L" \t\x3000");
    for (const char *key :
         {"kuten_kagikakko1", "kuten_kagikakko2", "kuten_kakko1", "kuten_kakko2"}) {
        // rfind from position 0 is a prefix test. An empty kuten would pass it trivially, but the
        // check for one character above rules that out.
        EXPECT_EQ(values[key].rfind(values["kuten"], 0), 0u) << key;
        EXPECT_GT(values[key].size(), values["kuten"].size()) << key;
    }
}

TEST(ShippedKeywordIni, FontNamesAreIpaFamilies) {
    if (!qorvtest::HaveProgram("fc-match")) {
        GTEST_SKIP() << "fontconfig is not installed";
    }
    const auto pairs = plovertest::ParseKeywordSection(plovertest::ShippedKeywordBytes());
    for (const auto &pair : pairs) {
        if (pair.first != "ms_gothic" && pair.first != "ms_mincho") {
            continue;
        }
        // fc-match answers with the closest font even when the wanted one is not installed, so a
        // zero exit code proves nothing about the font and the printed family has to be compared.
        const auto result =
            qorvtest::RunProcess("fc-match", {"-f", "%{family}", plovertest::Utf8(pair.second)});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // Searched rather than compared for equality, since fontconfig can list several names for
        // one family.
        EXPECT_NE(result.out.find(plovertest::Utf8(pair.second)), std::string::npos)
            << pair.first << " resolves to " << result.out;
        EXPECT_EQ(result.out.rfind("IPA", 0), 0u) << pair.first << " resolves to " << result.out;
    }
}

} // namespace
