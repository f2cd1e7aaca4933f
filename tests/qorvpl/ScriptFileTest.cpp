// Script files without a window: the encoding detected (fixtures made by iconv, the detector's
// names cross-checked with the uchardet command), the text read (expected text = iconv's), and
// saving (bytes compared with iconv's by cmp). UTF-8 headers are read by the engine's own
// header reader, from a player on the null driver.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BinDir.h"
#include "ExecutionFolder.h"
#include "ProgramCopy.h"
#include "QorvPlayer.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "platform/CodePage.h"
#include "qorvpl/core/ScriptFile.h"

namespace {

using qorvpl::ReadStatus;
using qorvpl::WriteStatus;
using qorvtest::RunProcess;
using qorvtest::TempDir;

int g_token;

std::string Trim(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

std::wstring Wide(const std::string &utf8) {
    std::wstring wide;
    qorv::platform::CodePage::ToWide(qorv::platform::CodePage::kUtf8, utf8.data(), utf8.size(),
                                     wide);
    return wide;
}

//! `text` (UTF-8) converted by iconv to `to`; fails the test when iconv fails.
std::string Iconv(const std::string &text, const std::string &from, const std::string &to) {
    qorvtest::ProcessOptions options;
    options.input = text;
    const qorvtest::ProcessResult result = RunProcess("iconv", {"-f", from, "-t", to}, options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
}

std::string CrLfToLf(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

const std::string kJapanese =
    "//! QORV Version 3.0\r\n// 日本語のスクリプトです。背景の色を変えてから、少し待ちます。\r\n"
    "cgenv:bgcolor(r=1, g=0, b=0)\r\nwait(time=10)\r\n// 終わりにもう一度、色を変えます。\r\n"
    "cgenv:bgcolor(r=0, g=1, b=0)\r\n";

class ScriptFile : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_temp = new TempDir();
        std::filesystem::create_directories(s_temp->file("prog"));
        qorvtest::ProgramCopyOptions options;
        options.driverType = 0; // the null driver: no display needed
        options.data = {"Fonts.xml"};
        options.linked = {};
        s_copy = new qorvtest::ProgramCopy(s_temp->file("prog"), options);
        s_folder = new qorvtest::ExecutionFolder(s_copy->Folder());
        s_player = qorv::createQorvplayerEx(0, &g_token, 320, 240, false);
    }
    static void TearDownTestSuite() {
        qorv::deleteQorvplayer(s_player);
        s_player = nullptr;
        delete s_folder;
        delete s_copy;
        delete s_temp;
    }

    static qorvpl::HeaderNamesUtf8 EngineHeader() {
        return [](const char *block) {
            return s_player->getScriptEncoding(block) == qorv::E_TYPE_ENCODE_UTF8;
        };
    }

    TempDir m_temp;
    static TempDir *s_temp;
    static qorvtest::ProgramCopy *s_copy;
    static qorvtest::ExecutionFolder *s_folder;
    static qorv::QorvPlayer *s_player;
};

TempDir *ScriptFile::s_temp = nullptr;
qorvtest::ProgramCopy *ScriptFile::s_copy = nullptr;
qorvtest::ExecutionFolder *ScriptFile::s_folder = nullptr;
qorv::QorvPlayer *ScriptFile::s_player = nullptr;

TEST_F(ScriptFile, ReadsEachEncodingAsItsDetectorNamesIt) {
    ASSERT_NE(s_player, nullptr);
    const std::string latin1 = "G\xC4STE \xD6L \xDC"
                               "BER DIE STRA\xDF"
                               "E \xC4RGER \xD6"
                               "FEN\n";
    std::string longUtf8;
    while (longUtf8.size() < 5000)
        longUtf8 += "// 長いスクリプトの一行です。UTF-8で書かれています。\n";
    std::string hiragana;
    for (int i = 0; i < 499; ++i)
        hiragana += "あ";
    // 1000 bytes: the mark and 499 characters of two bytes.
    const std::string utf16 = "\xFF\xFE" + Iconv(hiragana, "UTF-8", "UTF-16LE");
    const struct Case {
        const char *name;
        std::string bytes;
        const char *detected; // the uchardet command's name for the file
        ReadStatus status;
        int encoding;         // when read
        const char *decodeAs; // iconv's source encoding for the expected text
    } cases[] = {
        {"cp932", Iconv(kJapanese, "UTF-8", "CP932"), "SHIFT_JIS", ReadStatus::Read,
         qorvpl::kFileEncodingAnsi, "CP932"},
        {"euc-jp", Iconv(kJapanese, "UTF-8", "EUC-JP"), "EUC-JP", ReadStatus::Unsupported, 0, ""},
        {"iso-2022-jp", Iconv(kJapanese, "UTF-8", "ISO-2022-JP"), "ISO-2022-JP",
         ReadStatus::Unsupported, 0, ""},
        {"utf-16le with bom", utf16, "UTF-16", ReadStatus::Unsupported, 0, ""},
        {"utf-8", kJapanese, "UTF-8", ReadStatus::Read, qorvpl::kFileEncodingUtf8, "UTF-8"},
        {"utf-8 with bom", "\xEF\xBB\xBF" + kJapanese, "UTF-8", ReadStatus::Read,
         qorvpl::kFileEncodingUtf8, "UTF-8"},
        {"ascii with a utf-8 header",
         "//! QORV Version 3.0, encoding = \"utf-8\"\r\ncgenv:bgcolor(r=1, g=0, b=0)\r\n", "ASCII",
         ReadStatus::Read, qorvpl::kFileEncodingUtf8, "UTF-8"},
        {"ascii without a header", "cgenv:bgcolor(r=1, g=0, b=0)\n", "ASCII", ReadStatus::Read,
         qorvpl::kFileEncodingAnsi, "CP932"},
        {"latin-1 without a header", latin1, "ISO-8859-1", ReadStatus::Read,
         qorvpl::kFileEncodingAnsi, "CP932"},
        {"5000 bytes of utf-8 with bom", "\xEF\xBB\xBF" + longUtf8, "UTF-8", ReadStatus::Read,
         qorvpl::kFileEncodingUtf8, "UTF-8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = m_temp.write(std::string(c.name) + ".txt", c.bytes);
        EXPECT_EQ(Trim(RunProcess("uchardet", {path}).out), c.detected);
        std::wstring text;
        int encoding = 0;
        std::wstring error;
        const ReadStatus status =
            qorvpl::ReadScriptText(Wide(path), EngineHeader(), text, encoding, error);
        ASSERT_EQ(static_cast<int>(status), static_cast<int>(c.status));
        if (status == ReadStatus::Unsupported) {
            // The encoding is named for the log: the detector's name, UTF-16's with its order.
            const std::string named =
                std::string(c.detected) == "UTF-16" ? "UTF-16LE" : std::string(c.detected);
            EXPECT_EQ(error, Wide(named));
        }
        if (status != ReadStatus::Read)
            continue;
        EXPECT_EQ(encoding, c.encoding);
        std::string source = c.bytes;
        if (source.rfind("\xEF\xBB\xBF", 0) == 0)
            source.erase(0, 3);
        const std::string expected = CrLfToLf(Iconv(source, c.decodeAs, "UTF-8"));
        EXPECT_EQ(text, Wide(expected));
        // The editor's reading: the same text as UTF-8, decoded straight from the bytes.
        std::string utf8 = "old";
        int utf8Encoding = 0;
        EXPECT_EQ(qorvpl::ReadScriptUtf8(Wide(path), EngineHeader(), utf8, utf8Encoding, error),
                  ReadStatus::Read);
        EXPECT_EQ(utf8Encoding, c.encoding);
        EXPECT_EQ(utf8, expected);
    }
}

TEST_F(ScriptFile, AByteOrderMarkMakesUtf8AndBytesThatAreNotAreReplaced) {
    // The mark decides UTF-8 though the header names none; line 3's Latin-1 e-acute and line
    // 4's lone continuation byte are no UTF-8: one replacement character each, the rest kept.
    const std::string path = m_temp.write("bom.qorv3", "\xEF\xBB\xBF//! QORV Version 3.0\r\n"
                                                       "// \xE3\x81\x82\r\n"
                                                       "// caf\xE9\r\n"
                                                       "// \x80!\r\n");
    std::wstring text;
    int encoding = 0;
    std::wstring error;
    ASSERT_EQ(qorvpl::ReadScriptText(Wide(path), EngineHeader(), text, encoding, error),
              ReadStatus::Read);
    EXPECT_EQ(encoding, qorvpl::kFileEncodingUtf8);
    EXPECT_EQ(text, L"//! QORV Version 3.0\n// \u3042\n// caf\uFFFD\n// \uFFFD!\n");
}

// A NUL would end the text where it stands: in a FIL text "B: Nul\0byte here." spoke "Nul". The
// byte is dropped, and every line after it read, in either encoding.
TEST_F(ScriptFile, ANulOrAControlByteIsDroppedAndTheRestRead) {
    for (const char *header : {"", "//! QORV Version 3.0, encoding = \"utf-8\"\r\n"}) {
        SCOPED_TRACE(header);
        const std::string path = m_temp.write(
            "nul.txt",
            header + std::string("A: First.\r\nB: Nul\0byte here.\r\nA: \x01Last.\r\n", 41));
        std::wstring text;
        int encoding = 0;
        std::wstring error;
        ASSERT_EQ(qorvpl::ReadScriptText(Wide(path), EngineHeader(), text, encoding, error),
                  ReadStatus::Read);
        const std::wstring headerRead =
            *header ? L"//! QORV Version 3.0, encoding = \"utf-8\"\n" : L"";
        EXPECT_EQ(text, headerRead + L"A: First.\nB: Nulbyte here.\nA: Last.\n");
    }
}

TEST_F(ScriptFile, AnEmptyFileIsAnEmptyAnsiText) {
    const std::string path = m_temp.write("empty.qorv3", "");
    std::wstring text = L"old";
    int encoding = 0;
    std::wstring error;
    EXPECT_EQ(qorvpl::ReadScriptText(Wide(path), EngineHeader(), text, encoding, error),
              ReadStatus::Read);
    EXPECT_EQ(text, L"");
    EXPECT_EQ(encoding, qorvpl::kFileEncodingAnsi);
}

TEST_F(ScriptFile, AMissingFileCannotBeOpenedWithTheSystemsText) {
    std::wstring text;
    int encoding = 0;
    std::wstring error;
    EXPECT_EQ(qorvpl::ReadScriptText(Wide(m_temp.file("none.qorv3")), EngineHeader(), text,
                                     encoding, error),
              ReadStatus::CannotOpen);
    EXPECT_EQ(error, L"No such file or directory");
}

TEST_F(ScriptFile, EveryLineEndIsReadAsOneAndLongLinesWhole) {
    // CR alone (an old editor's), CR LF with a lone CR inside, LF; a caption of 2,000 Japanese
    // characters (6,000 bytes) on one line.
    std::string caption;
    for (int i = 0; i < 2000; ++i)
        caption += "\xE3\x81\x82";
    const std::string path = m_temp.write(
        "ends.qorv3", "\xEF\xBB\xBF//! QORV Version 3.0\rwait()\r\nwait(time=2)\rwait()\r\n"
                      "character:talk(name=A, text=\"" +
                          caption + "\")\n\r");
    std::wstring text;
    int encoding = 0;
    std::wstring error;
    ASSERT_EQ(qorvpl::ReadScriptText(Wide(path), EngineHeader(), text, encoding, error),
              ReadStatus::Read);
    EXPECT_EQ(text, L"//! QORV Version 3.0\nwait()\nwait(time=2)\nwait()\n"
                    L"character:talk(name=A, text=\"" +
                        Wide(caption) + L"\")\n\n");
}

TEST_F(ScriptFile, TheScriptHeaderMakesAScriptWhateverTheExtension) {
    const struct {
        const wchar_t *text;
        bool script;
    } cases[] = {
        {L"//! QORV Version 3.0\ntitle:off()\n", true},
        {L"\xFEFF//! qorv version 3.0, encoding = \"utf-8\"\r\n", true},
        {L"  //!QORV Version 2.0", true},
        {L"//! encoding = \"utf-8\"\r\n//! QORV Version 3.0\n", true},
        {L"//! encoding = \"utf-8\"\rtitle:off()\r", false},
        {L"// QORV Version 3.0\n", false},
        {L"title:off()\n//! QORV Version 3.0\n", false},
        {L"今日は良い天気です。\n", false},
        {L"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qorvpl::BeginsWithScriptHeader(c.text), c.script) << c.text;
}

TEST_F(ScriptFile, TheExportsHeaderNamesTheEncodingWritten) {
    const struct {
        const wchar_t *text;
        int encoding;
        const wchar_t *expected;
    } cases[] = {
        {L"//! QORV Version 3.0\nwait()\n", qorvpl::kFileEncodingUtf8,
         L"//! QORV Version 3.0, encoding = \"UTF-8\"\nwait()\n"},
        {L"//! QORV Version 3.0, encoding = \"shift-jis\"\nwait()\n", qorvpl::kFileEncodingUtf8,
         L"//! QORV Version 3.0, encoding = \"UTF-8\"\nwait()\n"},
        {L"//! QORV Version 3.0, encoding = \"utf-8\"\nwait()\n", qorvpl::kFileEncodingAnsi,
         L"//! QORV Version 3.0, encoding = \"SHIFT-JIS\"\nwait()\n"},
        {L"//! encoding = \"shift-jis\"\n//! QORV Version 3.0\n", qorvpl::kFileEncodingUtf8,
         L"//! encoding = \"UTF-8\"\n//! QORV Version 3.0\n"},
        {L"wait()\n", qorvpl::kFileEncodingUtf8, L"//! encoding = \"UTF-8\"\nwait()\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qorvpl::WithEncodingInHeader(c.text, c.encoding), c.expected) << c.text;

    // A Japanese conversion written where CP932 lacks a character: UTF-8 is asked for, and the
    // engine reads the file back as the header says.
    const std::wstring converted = L"//! QORV Version 3.0\n"
                                   L"drawing:settext(name=w, parent=none, text=花子 \U0001F600)\n";
    const std::string path = m_temp.write("export.qorv3", "");
    int encoding = qorvpl::kFileEncodingAnsi;
    std::wstring error;
    ASSERT_EQ(qorvpl::WriteExportedScript(
                  Wide(path), converted, encoding, [] { return true; }, error),
              WriteStatus::Written);
    EXPECT_EQ(encoding, qorvpl::kFileEncodingUtf8);
    const std::string bytes = TempDir::read(path);
    EXPECT_EQ(bytes, "//! QORV Version 3.0, encoding = \"UTF-8\"\r\n"
                     "drawing:settext(name=w, parent=none, text=\xE8\x8A\xB1\xE5\xAD\x90 "
                     "\xF0\x9F\x98\x80)\r\n");
    EXPECT_EQ(s_player->getScriptEncoding(bytes.c_str()), qorv::E_TYPE_ENCODE_UTF8);
    // Written in CP932, the header says Shift-JIS.
    encoding = qorvpl::kFileEncodingAnsi;
    ASSERT_EQ(qorvpl::WriteExportedScript(Wide(path), L"//! QORV Version 3.0\nwait()\n", encoding,
                                          nullptr, error),
              WriteStatus::Written);
    EXPECT_EQ(TempDir::read(path), "//! QORV Version 3.0, encoding = \"SHIFT-JIS\"\r\nwait()\r\n");
    EXPECT_EQ(s_player->getScriptEncoding(TempDir::read(path).c_str()), qorv::E_TYPE_ENCODE_SJIS);
    // A Japanese FIL text kept in UTF-8 whose conversion CP932 holds: the export is Shift-JIS
    // all the same, and nothing is asked.
    encoding = qorvpl::kFileEncodingUtf8;
    ASSERT_EQ(qorvpl::WriteExportedScript(Wide(path), L"//! QORV Version 3.0\n// 花子\nwait()\n",
                                          encoding, nullptr, error),
              WriteStatus::Written);
    EXPECT_EQ(encoding, qorvpl::kFileEncodingAnsi);
    EXPECT_EQ(TempDir::read(path), "//! QORV Version 3.0, encoding = \"SHIFT-JIS\"\r\n"
                                   "// \x89\xD4\x8Eq\r\nwait()\r\n");
}

// The staging file a written-out conversion names is read back whole when the text is played
// as the conversion it is; played as a script of its own, its marks are comments.
TEST_F(ScriptFile, AnExportedConversionKeepsItsStagingFileReadable) {
    // "ソ" ends in the byte of a backslash in CP932; the quotes are written %22.
    const std::wstring converted = L"//! QORV Version 3.0\n"
                                   L"//@fil 0 stagingfile 15 \"/s/舞台 %22ソ%22.fil\" speed 1e39\n"
                                   L"//@fil 1\nwait()\n";
    // A character CP932 lacks makes the export UTF-8.
    const struct {
        std::wstring more;
        std::string header;
    } cases[] = {{L"", "SHIFT-JIS"}, {L"// \U0001F600\n", "UTF-8"}};
    for (const auto &c : cases) {
        const std::string path = m_temp.write("staging.qorv3", "");
        int encoding = qorvpl::kFileEncodingAnsi;
        std::wstring error;
        ASSERT_EQ(qorvpl::WriteExportedScript(
                      Wide(path), converted + c.more, encoding, [] { return true; }, error),
                  WriteStatus::Written);
        EXPECT_NE(TempDir::read(path).find(c.header), std::string::npos);
        const qorvtest::ProcessResult dump =
            RunProcess(qorvtest::BinDir() + "/qorv_parse_dump", {"--file", "--fil", path});
        EXPECT_EQ(dump.exitCode, 0) << dump.err;
        const qorvtest::ProcessResult byHand =
            RunProcess(qorvtest::BinDir() + "/qorv_parse_dump", {"--file", path});
        EXPECT_EQ(byHand.exitCode, 0) << byHand.err;
        EXPECT_EQ(byHand.out.find("FIL staging"), std::string::npos) << byHand.out;
        // The engine's log is written in CP932.
        const std::string told = Iconv("[WARNING] FIL staging description /s/舞台 \"ソ\".fil, "
                                       "line 15: speed: the value 1e39 cannot be used; the "
                                       "default is taken.\n",
                                       "UTF-8", "CP932");
        EXPECT_NE(dump.out.find(told), std::string::npos) << c.header;
    }
}

// ---- saving ----

bool SameBytes(const std::string &a, const std::string &b) {
    return RunProcess("cmp", {a, b}).exitCode == 0;
}

TEST_F(ScriptFile, SavesCp932AndUtf8WithCrLfAndNoByteOrderMark) {
    const std::string text = "// 日本語のスクリプト\ncgenv:bgcolor(r=1, g=0, b=0)\nwait(time=1)\n";
    std::string crlf;
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    const struct {
        int encoding;
        std::string expected;
    } cases[] = {{qorvpl::kFileEncodingAnsi, Iconv(crlf, "UTF-8", "CP932")},
                 {qorvpl::kFileEncodingUtf8, crlf}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.encoding);
        const std::string path = m_temp.write("saved.qorv3", "old contents");
        const std::string expected = m_temp.write("expected", c.expected);
        int encoding = c.encoding;
        std::wstring error;
        bool asked = false;
        EXPECT_EQ(qorvpl::WriteScriptText(
                      Wide(path), Wide(text), encoding, [&] { return asked = true; }, error),
                  WriteStatus::Written);
        EXPECT_FALSE(asked);
        EXPECT_EQ(encoding, c.encoding);
        EXPECT_TRUE(SameBytes(path, expected));
    }
}

TEST_F(ScriptFile, ACharacterCp932LacksAsksForUtf8) {
    const std::string text = "// 絵文字 \xF0\x9F\x98\x80 ?\n";
    const std::string before = "before\r\n";
    const struct {
        bool yes;
        WriteStatus status;
        int encoding;
        std::string bytes;
    } cases[] = {{false, WriteStatus::Declined, qorvpl::kFileEncodingAnsi, before},
                 {true, WriteStatus::Written, qorvpl::kFileEncodingUtf8,
                  "// 絵文字 \xF0\x9F\x98\x80 ?\r\n"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.yes);
        const std::string path = m_temp.write("emoji.qorv3", before);
        const std::string expected = m_temp.write("expected", c.bytes);
        int encoding = qorvpl::kFileEncodingAnsi;
        std::wstring error;
        int asked = 0;
        EXPECT_EQ(qorvpl::WriteScriptText(
                      Wide(path), Wide(text), encoding,
                      [&] {
                          ++asked;
                          return c.yes;
                      },
                      error),
                  c.status);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(encoding, c.encoding);
        EXPECT_TRUE(SameBytes(path, expected));
    }
    // A question mark of the text itself is no lost character.
    const std::string path = m_temp.file("question.qorv3");
    int encoding = qorvpl::kFileEncodingAnsi;
    std::wstring error;
    EXPECT_EQ(qorvpl::WriteScriptText(
                  Wide(path), L"a?b", encoding, [] { return false; }, error),
              WriteStatus::Written);
    EXPECT_EQ(TempDir::read(path), "a?b");
}

TEST_F(ScriptFile, SavingKeepsTheFilesModeAndLeavesNoTemporaryFile) {
    const std::string path = m_temp.write("mode/kept.qorv3", "old");
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    int encoding = qorvpl::kFileEncodingAnsi;
    std::wstring error;
    EXPECT_EQ(qorvpl::WriteScriptText(Wide(path), L"new", encoding, nullptr, error),
              WriteStatus::Written);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(TempDir::read(path), "new");
    int entries = 0;
    for (const auto &entry : std::filesystem::directory_iterator(m_temp.file("mode")))
        entries += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 1);
}

TEST_F(ScriptFile, AReadOnlyFolderGivesTheErrorTextAndLeavesTheFile) {
    const std::string path = m_temp.write("locked/script.qorv3", "unchanged\r\n");
    ASSERT_EQ(chmod(m_temp.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(m_temp.file("locked").c_str(), 0555), 0);
    // Root writes anywhere: the save runs as an ordinary user then, in a child process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(10);
        int encoding = qorvpl::kFileEncodingAnsi;
        std::wstring error;
        const WriteStatus status =
            qorvpl::WriteScriptText(Wide(path), L"changed\n", encoding, nullptr, error);
        _exit(status == WriteStatus::Failed && error == L"Permission denied" ? 0 : 11);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    chmod(m_temp.file("locked").c_str(), 0755);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(TempDir::read(path), "unchanged\r\n");
}

TEST_F(ScriptFile, KindsAndPathParts) {
    const struct {
        const wchar_t *path;
        const wchar_t *name;
        const wchar_t *extension;
        int kind;
    } cases[] = {{L"/a/b/A.QORV3", L"A.QORV3", L"QORV3", qorvpl::kScriptKindScript},
                 {L"c:\\x\\y.qorv", L"y.qorv", L"qorv", qorvpl::kScriptKindScript},
                 {L"http://h/p/s.Fis", L"s.Fis", L"Fis", qorvpl::kScriptKindFil},
                 {L"n.txt", L"n.txt", L"txt", qorvpl::kScriptKindFil},
                 {L"/a/x.xyz", L"x.xyz", L"xyz", 0},
                 {L"/a/noext", L"noext", L"/a/noext", 0}};
    for (const auto &c : cases) {
        EXPECT_EQ(qorvpl::GetFileName(c.path), c.name) << c.path;
        EXPECT_EQ(qorvpl::GetExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(qorvpl::ScriptKindOfExtension(qorvpl::GetExtension(c.path)), c.kind) << c.path;
    }
    EXPECT_TRUE(qorvpl::IsArchiveExtension(L"BoM"));
    std::wstring path = L"a\\b\\c/d";
    EXPECT_EQ(qorvpl::ToForwardSlashes(path), 2);
    EXPECT_EQ(path, L"a/b/c/d");
    EXPECT_EQ(qorvpl::WithoutCarriageReturns(L"\ra\r\nb\n\rc\r"), L"a\nb\nc");
    EXPECT_EQ(qorvpl::WithoutCarriageReturns(L""), L"");
}

// A name with a known extension decides; any other file is a script when it begins with the
// script header (after a byte-order mark, or an encoding line), else no kind.
TEST_F(ScriptFile, AFileOfAnyNameIsAScriptWhenItBeginsWithTheHeader) {
    const std::string header = "//! QORV Version 3.0\r\nwait()\r\n";
    const struct {
        const char *name;  // the file's name in the folder
        std::string bytes; // empty: no such file
        const wchar_t *as; // the name it is known by; null: its path
        int kind;
    } cases[] = {
        {"a.qorv3", "A: Hello.\n", nullptr, qorvpl::kScriptKindScript},
        {"a.TXT", header, nullptr, qorvpl::kScriptKindFil},
        {"show", header, nullptr, qorvpl::kScriptKindScript},
        {"show.qorv3.bak", "\xEF\xBB\xBF" + header, nullptr, qorvpl::kScriptKindScript},
        {"encoded", "//! encoding = \"utf-8\"\n" + header, nullptr, qorvpl::kScriptKindScript},
        {"download", header, L"http://127.0.0.1/files/show", qorvpl::kScriptKindScript},
        {"download.fis", header, L"http://127.0.0.1/files/a.fis", qorvpl::kScriptKindFil},
        {"notes", "A: Hello.\n", nullptr, 0},
        {"late", "\n" + header, nullptr, 0},
        {"empty", "", nullptr, 0},
    };
    for (const auto &c : cases) {
        const std::string path = m_temp.write(c.name, c.bytes);
        const std::wstring wide = Wide(path);
        EXPECT_EQ(qorvpl::ScriptKindOfFile(wide, c.as != nullptr ? c.as : wide), c.kind) << c.name;
    }
    EXPECT_EQ(qorvpl::ScriptKindOfFile(Wide(m_temp.file("missing")), Wide(m_temp.file("missing"))),
              0);
}

// A script named where there is no regular file (the program's start path, a chosen file, a
// download's copy): told at once with the cause, never waited for. A FIFO with no writer would
// hold a blocking open for ever: a watchdog ends that.
TEST_F(ScriptFile, WhatIsNoRegularFileIsToldAtOnceAndNotWaitedFor) {
    const std::string fifo = m_temp.file("pipe.qorv3");
    const std::string bare = m_temp.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(bare.c_str(), 0600), 0);
    std::filesystem::create_directories(m_temp.file("folder.qorv3"));
    const auto unblock = [](const std::string &path) {
        const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            close(writer);
    };
    const struct {
        std::string path;
        const wchar_t *error;
    } reads[] = {{fifo, L"not a regular file (a pipe, a device or a socket)"},
                 {m_temp.file("folder.qorv3"), L"Is a directory"},
                 {"/dev/zero", L"not a regular file (a pipe, a device or a socket)"}};
    for (const auto &c : reads) {
        std::string text;
        int encoding = 0;
        std::wstring error;
        std::future<ReadStatus> read = std::async(std::launch::async, [&] {
            return qorvpl::ReadScriptUtf8(Wide(c.path), EngineHeader(), text, encoding, error);
        });
        if (read.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << c.path << ": the read waits";
            unblock(c.path);
        }
        EXPECT_EQ(read.get(), ReadStatus::CannotOpen) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
    }
    // A name without a kind is read for its header: refused with the cause, kind 0.
    std::wstring refusal;
    std::future<int> kind = std::async(std::launch::async, [&] {
        return qorvpl::ScriptKindOfFile(Wide(bare), Wide(bare), &refusal);
    });
    if (kind.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "the look at the header waits";
        unblock(bare);
    }
    EXPECT_EQ(kind.get(), 0);
    EXPECT_EQ(refusal, L"not a regular file (a pipe, a device or a socket)");
    // A name that gives the kind opens nothing: the read tells what it is.
    EXPECT_EQ(qorvpl::ScriptKindOfFile(Wide(fifo), Wide(fifo), &refusal),
              qorvpl::kScriptKindScript);
    EXPECT_TRUE(refusal.empty());
}

} // namespace
