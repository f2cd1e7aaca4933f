/*
 * Loads ini files into the one CMessageTable instance and checks the texts it then gives: built-in
 * ones, overridden ones, and error texts that follow the configured language. A test writes an ini
 * into its own temporary folder, or takes the shipped one, calls LoadFromIni and reads back
 * through Text, GetErrorText and Categories. The built-in texts in kDefaults are literals of their
 * own, so a reworded one must be changed here too. Because the table outlives a test, the fixture
 * loads a missing file after each one, which brings the defaults back.
 */
#include "frontend/core/MessageTable.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "ConfiguredLanguage.h"
#include "QorvplTestHelpers.h"
#include "BinDir.h"
#include "RunProcess.h"
#include "TempDir.h"

using namespace qorvpl;
using qorvpltest::Utf8;
using qorvpltest::Wide;

namespace {

// Message keys and error codes are two separate number ranges that both start at 0, so a number
// alone does not name a text; the flag says which range the key belongs to.
struct Expected {
    int key;
    bool error;
    const wchar_t *text;
};

// Copied by hand from the table of built-in texts.
const Expected kDefaults[] = {
    {STR_CF_SKIN_LB, false, L"※スキン選択はプレイヤー再起動後に適用されます。"},
    {STR_CF_QORV_CH, false, L"QORV言語仕様Vesion2.0を簡易コンバータで3.0に変換して再生する"},
    {STR_IE_NOT_FILE, false, L"演出説明用のファイルがありません。"},
    {STR_INFO_SAVE, false, L"スクリプトを保存しますか？"},
    {STR_INFO_SAVE_ASS, false, L"スクリプトが変更されています、保存しますか？"},
    {STR_INFO_FIL_SEL, false, L"演出名を選択してください。"},
    {STR_INFO_FIND_WARD, false, L"%sが見つかりません。"},
    {STR_INFO_VER_UPDATE, false,
     L"Vyn Playerの新しいバージョンがダウンロードできます。\n今すぐ更新しますか？"},
    {STR_INFO_OUTPUT_QORV, false, L"QORVスクリプトファイルが出力されました。"},
    {STR_INFO_OUTPUT_BOM, false, L"BOMファイルが出力されました。"},
    {STR_FILTER_ALL, false, L"すべてのファイル (*.*)|*.*||"},
    {STR_FILTER_PLAYER, false,
     L"Vyn Playerスクリプトファイル (*.qorv3;*.qorv;*.fis;*.txt;*.bom)|*.qorv3; *.qorv; *.fis; "
     L"*.txt; *.bom|すべてのファイル (*.*)|*.*||"},
    {STR_FILTER_QORV, false,
     L"QORV3スクリプトファイル (*.qorv3)|*.qorv3|QORVスクリプトファイル (*.qorv)|*.qorv||"},
    {STR_FILTER_FIL, false,
     L"FILスクリプトファイル (*.fis)|*.fis|テキストファイル (*.txt)|*.txt||"},
    {STR_FILTER_BOM, false, L"BOMファイル (*.bom)|*.bom||"},
    {STR_ERR_FIL_FIND, true, L"FILプラグインの検索に失敗しました。"},
    {STR_ERR_NOT_FIL, true, L"pluginsフォルダ内に、FILプラグインがありません。"},
    {STR_ERR_URL, true, L"ネットワークアドレスが正しく入力されていません。"},
    {STR_ERR_NOT_FIL2, true, L"指定された名称のFILプラグインがありません。"},
    {STR_ERR_NOT_FIL3, true,
     L"指定された名称のFILプラグインがありません。\n「defaultFil」を使用します。"},
    {STR_ERR_NOT_FIL4, true, L"FIL名はダブルクォーテーション(\")で囲う必要があります。"},
    {STR_ERR_NOT_FIL5, true,
     L"FIL名はダブルクォーテーション(\")で囲う必要があります。\n「defaultFil」を使用します。"},
    {STR_ERR_FIL2QORV, true, L"FILスクリプトからQORVスクリプトの生成に失敗しました。"},
    {STR_ERR_FIL_NAME, true, L"演出名が正しく設定されていません。"},
    {STR_ERR_NOT_SC, true, L"FILスクリプトまたはQORVスクリプトが入力されていません。"},
    {STR_ERR_URL_OPEN, true, L"指定されたURLが開けませんでした。"},
    {STR_ERR_FILE_OPEN, true, L"指定されたファイルは、Vyn Playerでは開けません。"},
    {STR_ERR_ENCODE, true, L"指定されたスクリプトファイルのエンコード方式には対応していません。"},
    {STR_ERR_UNCERTAIN, true, L"不明なエラーです。"},
    {STR_ERR_LOG_DISPLAY, true, L"ログの表示に失敗しました。"},
    {STR_ERR_FILE_COPY, true, L"「%s」から「%s」へのファイルコピーに失敗しました。"},
    {STR_ERR_HELP_FILE, true, L"ヘルプファイルが見つかりません。\n%s"},
    {STR_ERR_SKIN_DATA, true, L"指定されたスキンデータが見つかりませんでした。\n%s"},
    {STR_ERR_OUTPUT_QORV, true, L"QORVスクリプトファイルの出力に失敗しました。"},
    {STR_ERR_OUTPUT_BOM, true, L"BOMファイルの出力に失敗しました。"},
    {STR_ERR_CAPTURE_CANNOT, true,
     L"キャプチャーできません。\n有効な録音デバイスが存在しているか確認してください。"},
    {STR_ERR_PLAY_SCRIPT, true, L"スクリプトを再生できませんでした。ログを確認してください。"},
    {STR_ERR_LOG_WRITE, true, L"ログを書き込めないため、表示するログがありません。\n%s"},
    {STR_ERR_HTTP_STATUS, true, L"サーバーがエラーを返しました（HTTP %s）。"},
    {STR_ERR_HTTP_REFUSED, true, L"サーバーに接続できませんでした（接続を拒否されました）。"},
    {STR_ERR_HTTP_STALLED, true, L"サーバーが%s秒間何も送ってきませんでした。"},
    {STR_ERR_HTTP_BROKEN, true, L"サーバーの応答が壊れています（%s）。"},
    {STR_ERR_SECOND_PLAYER, true,
     L"このプロセスには既に別のプレイヤーがあるため、このプレイヤーでは再生できません。"},
    {STR_ERR_CONTROL_UNKNOWN, true, L"不明なエラーです"},
};

// Reads what the last LoadFromIni left in the shared table, so the caller has to load first. An
// error code is passed as a plain int, while a message key is cast back to its enum.
std::wstring TextOf(const Expected &entry) {
    const CMessageTable &table = CMessageTable::GetInstance();
    return entry.error ? table.GetErrorText(entry.key)
                       : table.Text(static_cast<E_MESSAGE_KEY>(entry.key));
}

// Writes an ini in the given encoding with iconv (UTF-16LE gets its byte-order mark first).
std::string WriteIni(const qorvtest::TempDir &dir, const std::string &name, const std::string &utf8,
                     const std::string &encoding) {
    // iconv reads its input from a file, so the UTF-8 form is stored beside the result under a
    // second name.
    const std::string source = dir.write(name + ".utf8", utf8);
    const qorvtest::ProcessResult converted =
        qorvtest::RunProcess("iconv", {"-f", "UTF-8", "-t", encoding, source});
    // EXPECT rather than ASSERT, because the fatal form can only be used in a function that
    // returns void.
    EXPECT_EQ(converted.exitCode, 0) << converted.err;
    // iconv writes no mark when the byte order is named in the encoding, so the two bytes FF FE
    // are put in front by hand. CP932 has no such mark and goes out as converted.
    const std::string bom = encoding == "UTF-16LE" ? std::string("\xFF\xFE") : std::string();
    return dir.write(name, bom + converted.out);
}

class MessageTable : public ::testing::Test {
protected:
    // The table is one instance for the whole process. A load from a path that does not exist puts
    // the built-in texts back, so overrides of one test do not show up in the next.
    void TearDown() override { CMessageTable::GetInstance().LoadFromIni(L"/nonexistent/menu.ini"); }
    qorvtest::TempDir m_dir;
};

} // namespace

TEST_F(MessageTable, WithoutIniEveryTextIsItsDefaultAndCategoriesReadError) {
    CMessageTable &table = CMessageTable::GetInstance();
    // Nothing has written this file in the fresh folder, so the load finds no ini.
    table.LoadFromIni(Wide(m_dir.file("menu.ini")));
    for (const Expected &entry : kDefaults)
        EXPECT_EQ(Utf8(TextOf(entry)), Utf8(entry.text)) << entry.key << " error=" << entry.error;
    // Unlike the other texts, the fifteen categories have no real default: without an ini each one
    // reads "error".
    ASSERT_EQ(table.Categories().size(), 15u);
    for (const std::wstring &category : table.Categories())
        EXPECT_EQ(category, L"error");
    EXPECT_EQ(table.Text(STR_BT_OK), L"OK");
}

TEST_F(MessageTable, EveryKeyHasANonEmptyDefault) {
    CMessageTable &table = CMessageTable::GetInstance();
    table.LoadFromIni(Wide(m_dir.file("menu.ini")));
    // Walks the whole enum by number, which relies on the keys running from 0 without gaps up to
    // MESSAGE_KEY_COUNT.
    for (int key = 0; key < MESSAGE_KEY_COUNT; ++key)
        EXPECT_FALSE(table.Text(static_cast<E_MESSAGE_KEY>(key)).empty())
            << Utf8(CMessageTable::KeyName(static_cast<E_MESSAGE_KEY>(key)));
    // 129 texts in all, 41 of them errors, which leaves 88 message keys. Adding or removing a key
    // means changing these numbers, and the list in the shipped menu.ini with them.
    EXPECT_EQ(MESSAGE_KEY_COUNT + ERROR_CODE_COUNT, 129);
    EXPECT_EQ(ERROR_CODE_COUNT, 41);
}

TEST_F(MessageTable, IniFilesInUtf16AndCp932OverrideTexts) {
    const std::string ini = "; the texts\r\n[STRING]\r\nSTR_BT_PLAY=再生開始\r\n"
                            "STR_CATEGORY_3=音楽\r\nSTR_ERR_URL=アドレス誤り\\n再入力\r\n"
                            "STR_BT_STOP=\r\n";
    for (const char *encoding : {"UTF-16LE", "CP932"}) {
        SCOPED_TRACE(encoding);
        const std::string path =
            WriteIni(m_dir, std::string("menu-") + encoding + ".ini", ini, encoding);
        CMessageTable &table = CMessageTable::GetInstance();
        table.LoadFromIni(Wide(path));
        EXPECT_EQ(Utf8(table.Text(STR_BT_PLAY)), "再生開始");
        EXPECT_EQ(Utf8(table.GetErrorText(STR_ERR_URL)), "アドレス誤り\n再入力");
        EXPECT_EQ(table.Text(STR_BT_STOP), L"");               // an empty value gives an empty text
        EXPECT_EQ(Utf8(table.Text(STR_BT_PAUSE)), "一時停止"); // missing: the default
        // A fatal check, since the lines below index into the vector.
        ASSERT_EQ(table.Categories().size(), 15u);
        // Categories are numbered from 1 in the file and from 0 in the vector, so STR_CATEGORY_3
        // is element 2. Element 1 was not given and keeps "error".
        EXPECT_EQ(Utf8(table.Categories()[2]), "音楽");
        EXPECT_EQ(table.Categories()[1], L"error");
    }
}

TEST_F(MessageTable, LineBreaksLengthCapAndCodesOutsideTheTable) {
    // After the C++ escapes the file holds a\nb for the first key and c\\nd\x for the last. The
    // middle value is 1500 characters long, well over what the table keeps.
    const std::string path = m_dir.write(
        "menu.ini", "[STRING]\nSTR_INFO_SAVE=a\\nb\nSTR_ERR_UNCERTAIN=" + std::string(1500, 'x') +
                        "\nSTR_BT_MUTE=c\\\\nd\\x\n");
    CMessageTable &table = CMessageTable::GetInstance();
    table.LoadFromIni(Wide(path));
    EXPECT_EQ(table.Text(STR_INFO_SAVE), L"a\nb");
    // A longer value is cut to its first 1023 characters, not dropped in favour of the default.
    EXPECT_EQ(table.GetErrorText(STR_ERR_UNCERTAIN), std::wstring(1023, L'x'));
    // "\\n" is a backslash and then the pair; a lone backslash stays.
    EXPECT_EQ(table.Text(STR_BT_MUTE), L"c\\\nd\\x");
    // Valid codes are 0 to 40, so 41 is the first one past the end. Codes on either side of the
    // range give an empty text.
    EXPECT_EQ(table.GetErrorText(41), L"");
    EXPECT_EQ(table.GetErrorText(-1), L"");
    // Ties the numbers 21 and 22 to their names: inserting a code before them would shift them and
    // fail here.
    EXPECT_EQ(table.GetErrorText(21), table.GetErrorText(STR_ERR_PLAY_SCRIPT));
    EXPECT_EQ(table.GetErrorText(22), table.GetErrorText(STR_ERR_LOG_WRITE));
    // Two empty texts would also compare equal, so the text itself has to be there.
    EXPECT_FALSE(table.GetErrorText(21).empty());
}

TEST_F(MessageTable, TheShippedMenuIniHoldsEveryKeyWithItsBuiltInText) {
    const std::string path = qorvtest::BinDir() + "/menu.ini";
    // The raw bytes are searched as well as the loaded table, because a key missing from the file
    // would silently fall back to its default and still compare equal.
    const std::string bytes = qorvtest::TempDir::read(path);
    CMessageTable &table = CMessageTable::GetInstance();
    table.LoadFromIni(Wide(path));
    for (int key = 0; key < MESSAGE_KEY_COUNT; ++key) {
        const E_MESSAGE_KEY k = static_cast<E_MESSAGE_KEY>(key);
        // The line break in front makes the name start a line, and the equals sign ends it, so
        // STR_ERR_NOT_FIL is not found inside STR_ERR_NOT_FIL2.
        EXPECT_NE(bytes.find("\r\n" + Utf8(CMessageTable::KeyName(k)) + "="), std::string::npos)
            << Utf8(CMessageTable::KeyName(k));
        EXPECT_EQ(table.Text(k), CMessageTable::DefaultText(k));
    }
    for (int code = 0; code < ERROR_CODE_COUNT; ++code) {
        EXPECT_NE(bytes.find("\r\n" + Utf8(CMessageTable::ErrorKeyName(code)) + "="),
                  std::string::npos);
        EXPECT_EQ(table.GetErrorText(code), CMessageTable::DefaultErrorText(code));
    }
    // The shipped categories are the placeholder "error" too. The closing line break makes it the
    // whole value, and means that the last category line needs one as well.
    for (int i = 1; i <= 15; ++i)
        EXPECT_NE(bytes.find("\r\nSTR_CATEGORY_" + std::to_string(i) + "=error\r\n"),
                  std::string::npos);
}

// Under the English configuration every box of the program is in English, whatever the
// language file says; under the Japanese one the language file's text shows.
TEST_F(MessageTable, BoxesFollowTheConfiguredLanguage) {
    // Only one code is overridden, so under Japanese both cases can be seen: STR_ERR_ENCODE from
    // the file and STR_ERR_FILE_OPEN from the built-in texts.
    const std::string path = m_dir.write("menu.ini", "[STRING]\nSTR_ERR_ENCODE=別の文\n");
    // Copied by hand: the boxes a reader meets first.
    const std::pair<int, const wchar_t *> english[] = {
        {STR_ERR_ENCODE, L"The encoding of the script file given is not supported."},
        {STR_ERR_FILE_OPEN, L"The file given cannot be opened in Vyn Player."},
        {STR_ERR_NOT_SC, L"No FIL script or QORV script has been given."},
        {STR_ERR_URL_OPEN, L"The URL given could not be opened."},
        {STR_ERR_NOT_FIL3, L"There is no FIL plug-in of the name given.\n\"defaultFil\" is used."},
        {STR_ERR_HTTP_REFUSED, L"The server could not be reached (the connection was refused)."},
        {STR_ERR_SECOND_PLAYER,
         L"This player cannot play: another player is already in this process."},
    };
    CMessageTable &table = CMessageTable::GetInstance();
    {
        // Lives to the end of the block, so the load and the reads below all happen under this
        // language.
        const qorvpltest::ConfiguredLanguage language("English");
        table.LoadFromIni(Wide(path));
        // The first entry is the one the ini overrides, and its English text is still expected.
        for (const auto &entry : english)
            EXPECT_EQ(Utf8(table.GetErrorText(entry.first)), Utf8(entry.second)) << entry.first;
        // Every code: English letters only, and the same places for the words put in.
        for (int code = 0; code < ERROR_CODE_COUNT; ++code) {
            const std::wstring text = table.GetErrorText(code);
            EXPECT_FALSE(text.empty()) << code;
            // The cast makes a negative wchar_t a large number, so it fails the comparison too.
            for (wchar_t c : text)
                EXPECT_LT(static_cast<unsigned>(c), 0x80u) << code << ": " << Utf8(text);
            const std::wstring japanese = CMessageTable::DefaultErrorText(code);
            // Counts the %s places, stepping two characters past each one found. STR_ERR_FILE_COPY
            // has two, so its English text needs two as well; with another number the words put in
            // would not fit the text. Their order is not compared.
            const auto places = [](const std::wstring &t) {
                int n = 0;
                for (std::size_t at = t.find(L"%s"); at != std::wstring::npos;
                     at = t.find(L"%s", at + 2))
                    ++n;
                return n;
            };
            EXPECT_EQ(places(text), places(japanese)) << code;
        }
    }
    {
        const qorvpltest::ConfiguredLanguage language("Japanese");
        table.LoadFromIni(Wide(path));
        EXPECT_EQ(Utf8(table.GetErrorText(STR_ERR_ENCODE)), "別の文");
        EXPECT_EQ(Utf8(table.GetErrorText(STR_ERR_FILE_OPEN)),
                  "指定されたファイルは、Vyn Playerでは開けません。");
        // Every code: a Japanese text of its own, not the English one.
        for (int code = 0; code < ERROR_CODE_COUNT; ++code) {
            const std::wstring text = table.GetErrorText(code);
            EXPECT_NE(text, CMessageTable::EnglishErrorText(code)) << code;
            // One character from U+3000 to U+9FFF is enough, a span that holds kana, the common
            // kanji and the Japanese full stop. The texts also contain Latin words such as FIL and
            // HTTP, so not every character can be required to lie in it.
            bool japanese = false;
            for (wchar_t c : text)
                japanese = japanese || (c >= 0x3000 && c < 0xA000);
            EXPECT_TRUE(japanese) << code << ": " << Utf8(text);
        }
    }
}
