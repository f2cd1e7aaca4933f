#include "platform/CodePage.h"

#include "BinDir.h"
#include "RunProcess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using qorv::platform::CodePage;

namespace {

struct Reference {
    std::map<std::string, std::wstring> decoded; // code bytes -> characters
    std::vector<std::string> undecodable;        // codes python3 cannot decode
};

std::string FromHex(const std::string &hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// python3's cp932 codec is the reference; the table is made by a script at test time.
const Reference &Cp932Reference() {
    static const Reference reference = [] {
        Reference r;
        const qorvtest::ProcessResult p = qorvtest::RunProcess(
            qorvtest::Python(), {qorvtest::TestsDir() + "/platform/cp932_reference.py"});
        if (p.exitCode != 0) {
            ADD_FAILURE() << "reference script failed: " << p.err;
            return r;
        }
        std::istringstream lines(p.out);
        std::string line;
        while (std::getline(lines, line)) {
            const std::size_t tab = line.find('\t');
            const std::string code = FromHex(line.substr(0, tab));
            const std::string chars = line.substr(tab + 1);
            if (chars == "-") {
                r.undecodable.push_back(code);
                continue;
            }
            std::wstring text;
            std::istringstream points(chars);
            std::string point;
            while (points >> point) {
                text.push_back(static_cast<wchar_t>(std::stoul(point, nullptr, 16)));
            }
            r.decoded[code] = text;
        }
        return r;
    }();
    return reference;
}

std::wstring Decode(unsigned int cp, const std::string &bytes) {
    std::wstring result = L"garbage";
    EXPECT_TRUE(CodePage::ToWide(cp, bytes.data(), bytes.size(), result));
    return result;
}

std::string Encode(unsigned int cp, const std::wstring &text) {
    std::string result = "garbage";
    EXPECT_TRUE(CodePage::FromWide(cp, text.data(), text.size(), result));
    return result;
}

std::string Hex(const std::string &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Bad Shift-JIS and what it decodes to.
const struct {
    std::string bytes;
    std::wstring text;
} kBadShiftJis[] = {
    // a lead byte with an invalid trail: the trail is its own character again
    {"\x81\n", L"\x30FB\n"},
    {"a\x81 ", L"a\x30FB "},
    {"\x88\x20x", L"\x30FB x"},
    // a lead byte at the end
    {"ab\x81", L"ab\x30FB"},
    {"\xE0", L"\x30FB"},
    // a well-formed code without a character
    {"a\x85\x40"
     "b",
     L"a\x30FB"
     L"b"},
    // text around a backslash and half-width katakana
    {"\\\xB1\x95\x5C", L"\\\xFF71\x8868"},
};

// UTF-8, well-formed and not, and what it decodes to.
const struct {
    std::string bytes;
    std::wstring text;
} kUtf8Cases[] = {
    {"abc", L"abc"},
    {"\xE3\x81\x82", L"\x3042"},
    {"\xF0\x9F\x98\x80", L"\x1F600"}, // outside the BMP: one wchar_t
    {"\xFF", L"\xFFFD"},
    {"\xE3\x81", L"\xFFFD"}, // truncated: one part
    {"\xE3\x81x", L"\xFFFDx"},
    {"\xC0\xAF", L"\xFFFD\xFFFD"},                     // overlong
    {"\xED\xA0\x80", L"\xFFFD\xFFFD\xFFFD"},           // encoded surrogate
    {"\xF4\x90\x80\x80", L"\xFFFD\xFFFD\xFFFD\xFFFD"}, // above U+10FFFF
    {"\x80"
     "a",
     L"\xFFFD"
     L"a"},
    {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
};

// The test's own UTF-8 form of wide text (every value a scalar).
std::string Utf8Of(const std::wstring &text) {
    std::string out;
    for (wchar_t w : text) {
        const auto c = static_cast<std::uint32_t>(w);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string StraightToUtf8(unsigned int cp, const std::string &bytes) {
    std::string result = "garbage";
    EXPECT_TRUE(CodePage::ToUtf8(cp, bytes.data(), bytes.size(), result));
    return result;
}

} // namespace

TEST(CodePage, ShiftJisIsAvailableAndIsTheAnsiCodePage) {
    EXPECT_TRUE(CodePage::IsValid(932));
    EXPECT_TRUE(CodePage::IsValid(65001));
    EXPECT_FALSE(CodePage::IsValid(1252));
    EXPECT_EQ(CodePage::AnsiCodePage(), 932u);
}

TEST(CodePage, EveryCodeDecodesAsPython) {
    const Reference &ref = Cp932Reference();
    std::size_t doubles = 0;
    for (const auto &entry : ref.decoded) {
        doubles += entry.first.size() == 2;
        EXPECT_EQ(Decode(932, entry.first), entry.second) << "code " << Hex(entry.first);
    }
    EXPECT_EQ(doubles, 9604u);
    EXPECT_EQ(ref.decoded.size(), 9604u + 196u); // every single byte that is no lead byte
}

TEST(CodePage, WellFormedCodesWithoutCharacterGiveOneReplacement) {
    const Reference &ref = Cp932Reference();
    EXPECT_EQ(ref.undecodable.size(), 11280u - 9604u);
    for (const std::string &code : ref.undecodable) {
        EXPECT_EQ(Decode(932, code), std::wstring(1, L'\x30FB')) << "code " << Hex(code);
    }
}

TEST(CodePage, EveryDecodedCharacterEncodesBackToItself) {
    for (const auto &entry : Cp932Reference().decoded) {
        const std::string encoded = Encode(932, entry.second);
        // Characters with two codes (NEC and IBM rows) may take either; both decode to it.
        EXPECT_EQ(Decode(932, encoded), entry.second)
            << "code " << Hex(entry.first) << " encoded as " << Hex(encoded);
    }
}

TEST(CodePage, BytesGlibcRejectsMapLikeCodePage932) {
    const struct {
        const char *bytes;
        wchar_t c;
    } cases[] = {
        {"\x80", 0x0080}, {"\xA0", 0xF8F0}, {"\xFD", 0xF8F1}, {"\xFE", 0xF8F2}, {"\xFF", 0xF8F3}};
    for (const auto &c : cases) {
        EXPECT_EQ(Decode(932, c.bytes), std::wstring(1, c.c));
        EXPECT_EQ(Encode(932, std::wstring(1, c.c)), c.bytes);
    }
}

TEST(CodePage, BadShiftJisIsReplacedAndConversionGoesOn) {
    for (const auto &c : kBadShiftJis) {
        EXPECT_EQ(Decode(932, c.bytes), c.text) << Hex(c.bytes);
    }
    // 0x81 0x62 decodes as python does
    EXPECT_EQ(Decode(932, "\x81\x62"), Cp932Reference().decoded.at("\x81\x62"));
}

TEST(CodePage, CharactersShiftJisLacksBecomeQuestionMarks) {
    EXPECT_EQ(Encode(932, L"a\x0100"
                          L"b"),
              "a?b");
    EXPECT_EQ(Encode(932, L"\x1F600"), "?");
    EXPECT_EQ(Encode(932, std::wstring(1, static_cast<wchar_t>(0xD800))), "?");
    EXPECT_EQ(Encode(932, std::wstring(1, static_cast<wchar_t>(0x110000))), "?");
    EXPECT_EQ(Encode(932, L"\x8868\x793A"), "\x95\x5C\x8E\xA6"); // 表示
}

TEST(CodePage, Utf8DecodesWithOneReplacementPerIllFormedPart) {
    for (const auto &c : kUtf8Cases) {
        EXPECT_EQ(Decode(65001, c.bytes), c.text) << Hex(c.bytes);
    }
}

TEST(CodePage, Utf8EncodesScalarsAndReplacesOtherValues) {
    EXPECT_EQ(Encode(65001, L"a\x00E9\x3042\x1F600"), "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80");
    EXPECT_EQ(Encode(65001, std::wstring(1, static_cast<wchar_t>(0xDC00))), "\xEF\xBF\xBD");
    EXPECT_EQ(Encode(65001, std::wstring(1, static_cast<wchar_t>(0x110000))), "\xEF\xBF\xBD");
    EXPECT_EQ(Encode(65001, std::wstring(1, static_cast<wchar_t>(-1))), "\xEF\xBF\xBD");
    // A long text of one to four bytes a character and replaced values, through many blocks
    // of output, where a character does not fit at a block's end.
    std::wstring text;
    std::string bytes;
    for (int i = 0; i < 20000; ++i) {
        text += L"a\x00E9\x3042\x1F600";
        text += static_cast<wchar_t>(0xD800);
        bytes += "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80\xEF\xBF\xBD";
    }
    EXPECT_TRUE(Encode(65001, text) == bytes);
}

// Appended after what the text holds, replaced as FromWide does, the room asked for kept: the
// bytes that follow fit without moving the text.
TEST(CodePage, Utf8IsAppendedWithTheRoomAskedFor) {
    const struct {
        std::string before;
        std::wstring text;
        std::size_t room;
        std::string after;
    } cases[] = {
        {"<?x?>\n", L"a\x00E9\x3042\x1F600", 1, "<?x?>\na\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80"},
        {"", std::wstring(1, static_cast<wchar_t>(0xDC00)), 0, "\xEF\xBF\xBD"},
        {"ab", L"", 3, "ab"},
        {"z", std::wstring(70000, L'\x3042') + static_cast<wchar_t>(0x110000), 2,
         "z" +
             [] {
                 std::string bytes;
                 for (int i = 0; i < 70000; ++i)
                     bytes += "\xE3\x81\x82";
                 return bytes + "\xEF\xBF\xBD";
             }()},
    };
    for (const auto &c : cases) {
        std::string bytes = c.before;
        CodePage::AppendUtf8FromWide(c.text.data(), c.text.size(), bytes, c.room);
        EXPECT_TRUE(bytes == c.after) << Hex(bytes.substr(0, 64));
        const char *const at = bytes.data();
        bytes.append(c.room, '\0');
        EXPECT_EQ(bytes.data(), at) << c.room;
    }
}

TEST(CodePage, EmptyTextAndUnknownCodePage) {
    for (unsigned int cp : {932u, 65001u}) {
        EXPECT_EQ(Decode(cp, ""), L"");
        EXPECT_EQ(Encode(cp, L""), "");
    }
    std::wstring wide = L"x";
    std::string narrow = "x";
    EXPECT_FALSE(CodePage::ToWide(1252, "a", 1, wide));
    EXPECT_FALSE(CodePage::FromWide(1252, L"a", 1, narrow));
    EXPECT_TRUE(wide.empty());
    EXPECT_TRUE(narrow.empty());
}

TEST(CodePage, ThreadsConvertIndependently) {
    const std::string sjis = "\x95\x5C\x8E\xA6\x81\n\xB1";
    const std::wstring wide = L"\x8868\x793A\x30FB\n\xFF71";
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                std::wstring w;
                std::string n;
                CodePage::ToWide(932, sjis.data(), sjis.size(), w);
                CodePage::FromWide(932, w.data(), w.size(), n);
                if (w != wide || n != "\x95\x5C\x8E\xA6\x81\x45\n\xB1") {
                    ++failures[t];
                }
            }
        });
    }
    for (auto &th : threads) {
        th.join();
    }
    for (int f : failures) {
        EXPECT_EQ(f, 0);
    }
}

TEST(CodePage, ShiftJisDecodesStraightToUtf8AsToWideDoes) {
    const Reference &ref = Cp932Reference();
    for (const auto &entry : ref.decoded) {
        EXPECT_EQ(StraightToUtf8(932, entry.first), Utf8Of(entry.second))
            << "code " << Hex(entry.first);
    }
    for (const std::string &code : ref.undecodable) {
        EXPECT_EQ(StraightToUtf8(932, code), "\xE3\x83\xBB") << "code " << Hex(code);
    }
    for (const auto &c : kBadShiftJis) {
        EXPECT_EQ(StraightToUtf8(932, c.bytes), Utf8Of(c.text)) << Hex(c.bytes);
    }
    // Bytes glibc rejects, and a text longer than one round of the converter's buffer.
    EXPECT_EQ(StraightToUtf8(932, "\x80\xA0\xFD\xFE\xFF"),
              "\xC2\x80\xEF\xA3\xB0\xEF\xA3\xB1\xEF\xA3\xB2\xEF\xA3\xB3");
    std::string sjis, utf8;
    for (int i = 0; i < 20000; ++i) {
        sjis += "\x95\x5C\xB1\r\n"; // 表, half-width ア, CR LF
        utf8 += "\xE8\xA1\xA8\xEF\xBD\xB1\r\n";
    }
    EXPECT_EQ(StraightToUtf8(932, sjis), utf8);
    EXPECT_EQ(StraightToUtf8(932, ""), "");
    std::string unknown = "x";
    EXPECT_FALSE(CodePage::ToUtf8(1252, "a", 1, unknown));
    EXPECT_TRUE(unknown.empty());
}

TEST(CodePage, Utf8IsRepairedAsToWideReadsIt) {
    for (const auto &c : kUtf8Cases) {
        std::string bytes = c.bytes;
        CodePage::RepairUtf8(bytes);
        EXPECT_EQ(bytes, Utf8Of(c.text)) << Hex(c.bytes);
        EXPECT_EQ(StraightToUtf8(65001, c.bytes), Utf8Of(c.text)) << Hex(c.bytes);
    }
    // An encoded U+FFFD is well-formed and stays; a bad byte after a long good run is found.
    std::string text = "\xEF\xBF\xBD" + std::string(5000, 'a') + "\xE3\x81\x82\xC0";
    CodePage::RepairUtf8(text);
    EXPECT_EQ(text, "\xEF\xBF\xBD" + std::string(5000, 'a') + "\xE3\x81\x82\xEF\xBF\xBD");
}

// Well-formed UTF-8 against each way a byte run fails to be: the boundaries of the overlong,
// surrogate and beyond-Unicode ranges, and characters cut short at the end.
TEST(CodePage, Utf8IsValidOnlyWhenWellFormed) {
    const struct {
        const char *bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xC2\x80", true},          // U+0080, the first two-byte character
        {"\xE3\x81\x82", true},      // あ
        {"\xED\x9F\xBF", true},      // U+D7FF, just below the surrogates
        {"\xF0\x90\x80\x80", true},  // U+10000
        {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF, the last character
        {"\xC0\xAF", false},         // overlong '/'
        {"\xC1\xBF", false},         // overlong two-byte
        {"\xE0\x9F\xBF", false},     // overlong three-byte
        {"\xF0\x8F\xBF\xBF", false}, // overlong four-byte
        {"\xED\xA0\x80", false},     // U+D800, a surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\xF5\x80\x80\x80", false}, // no lead byte
        {"\x80", false},             // a lone trail byte
        {"a\xE3\x81", false},        // cut off at the end
        {"\xE3\x81"
         "a",
         false},             // a trail byte missing in the middle
        {"\x95\x5C", false}, // Shift-JIS 表
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CodePage::IsValidUtf8(c.bytes), c.valid) << Hex(c.bytes);
    }
}

// A long text takes the converter's characters from tables: every code, the bad forms and the
// bytes glibc rejects, each between ASCII, decode as the short forms above do, both ways.
TEST(CodePage, LongShiftJisDecodesAsShortTextDoes) {
    const Reference &ref = Cp932Reference();
    std::string sjis;
    std::wstring wide;
    auto add = [&](const std::string &bytes, const std::wstring &text) {
        sjis += bytes + "|";
        wide += text + L"|";
    };
    for (const auto &entry : ref.decoded) {
        add(entry.first, entry.second);
    }
    for (const std::string &code : ref.undecodable) {
        add(code, L"\x30FB");
    }
    for (const auto &c : kBadShiftJis) {
        const auto last = static_cast<unsigned char>(c.bytes.back());
        if (!((last >= 0x81 && last <= 0x9F) || last >= 0xE0)) { // a lead byte would take "|"
            add(c.bytes, c.text);
        }
    }
    add("\x80\xA0\xFD\xFE\xFF", L"\x0080\xF8F0\xF8F1\xF8F2\xF8F3");
    sjis += sjis; // past the length from which the tables serve
    wide += wide;
    sjis += "\x81"; // a lead byte at the very end
    wide += L"\x30FB";
    ASSERT_GT(sjis.size(), 64u * 1024u);
    EXPECT_EQ(Decode(932, sjis), wide);
    EXPECT_EQ(StraightToUtf8(932, sjis), Utf8Of(wide));
}

// A text in an encoding named as an XML declaration names it, decoded by the C library: UTF-16
// either way round and ISO-2022-JP ("アキ" by hand: ESC $ B, 25 22 25 2D, ESC ( B); bytes cut
// short, a name the library does not know and no name at all are refused with nothing decoded.
TEST(CodePage, ATextInANamedEncodingDecodesStrictly) {
    const struct {
        const char *encoding;
        std::string bytes;
        bool decodes;
        std::wstring text;
    } cases[] = {
        {"UTF-16LE", std::string("\xA2\x30\xAD\x30", 4), true, L"\x30A2\x30AD"},
        {"UTF-16BE", std::string("\x30\xA2\x30\xAD", 4), true, L"\x30A2\x30AD"},
        {"utf-16le", std::string("A\0:\0", 4), true, L"A:"},
        {"ISO-2022-JP", "\x1B$B\x25\x22\x25\x2D\x1B(B", true, L"\x30A2\x30AD"},
        {"ISO-2022-JP", "a\x1B$B\x25\x22\x1B(Bz", true, L"a\x30A2z"},
        {"UTF-16LE", std::string("A\0B", 3), false, L""},
        {"ISO-2022-JP", "\x1B$B\x25", false, L""},
        {"NO-SUCH-ENCODING", "abc", false, L""},
        {"", "abc", false, L""},
    };
    for (const auto &c : cases) {
        std::wstring text = L"kept";
        EXPECT_EQ(
            qorv::platform::CodePage::ToWideNamed(c.encoding, c.bytes.data(), c.bytes.size(), text),
            c.decodes)
            << c.encoding;
        EXPECT_EQ(text, c.text) << c.encoding;
    }
}
