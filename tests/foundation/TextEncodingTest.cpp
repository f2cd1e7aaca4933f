/*
 * Checks the conversions between Shift-JIS or UTF-8 bytes and wide strings, and the choice between
 * the two by a code kind. Kind 2 reads and writes UTF-8, while the other kinds tried here fall
 * back to Shift-JIS. The round-trip tests convert there and back and compare with the starting
 * bytes. Input that cannot be converted still returns true and leaves a replacement character, so
 * the return value does not tell whether text was lost.
 */
#include "foundation/TextEncoding.h"

#include <gtest/gtest.h>

using namespace qorv;

TEST(Encoding, EncodeValuesMapToCodeKinds) {
    const struct {
        int encode;
        int kind;
    } cases[] = {{-1, 1}, {0, 1}, {1, 2}, {2, 2}, {7, 2}, {-2, 2}};
    for (const auto &c : cases) {
        EXPECT_EQ(CodeKindOf(static_cast<E_TYPE_ENCODE>(c.encode)), c.kind) << c.encode;
    }
}

TEST(Encoding, KindsOtherThanUtf8UseShiftJis) {
    const CSTRING sjis = "\x95\x5C\x8E\xA6"; // 表示
    for (int kind : {0, 1, 3, -1, 65001}) {
        // Both outputs start as "old", so a conversion that appended instead of replacing would
        // fail.
        WSTRING wide = L"old";
        EXPECT_TRUE(ConvertMultiByteToWide(sjis, wide, kind)) << kind;
        EXPECT_EQ(wide, L"\x8868\x793A") << kind;
        CSTRING narrow = "old";
        EXPECT_TRUE(ConvertWideToMultiByte(wide, narrow, kind)) << kind;
        EXPECT_EQ(narrow, sjis) << kind;
    }
    WSTRING wide;
    EXPECT_TRUE(ConvertMultiByteToWide(sjis, wide, 2));
    EXPECT_EQ(wide, L"\xFFFD\\\xFFFD\xFFFD"); // the same bytes read as UTF-8
}

TEST(Encoding, Utf8KindRoundTripsOutsideTheBmp) {
    const CSTRING utf8 = "a\xE8\xA1\xA8\xF0\x9F\x98\x80z";
    WSTRING wide;
    EXPECT_TRUE(ConvertMultiByteToWide(utf8, wide, 2));
    EXPECT_EQ(wide, L"a\x8868\x1F600z");
    EXPECT_EQ(wide.size(), 4u);
    CSTRING back;
    EXPECT_TRUE(ConvertWideToMultiByte(wide, back, 2));
    EXPECT_EQ(back, utf8);
}

TEST(Encoding, SjisNameRoundTripsWithoutTerminatorInside) {
    // The second byte of ソ is 0x5C, the ASCII backslash, yet it belongs to the character: 10 bytes
    // become 3 + 4 = 7 wide characters.
    const CSTRING name = "\x83\x5C\x83\x74\x83\x67.txt"; // ソフト.txt
    WSTRING wide;
    EXPECT_TRUE(ConvertSjisToWide(name, wide));
    EXPECT_EQ(wide.size(), 7u);
    EXPECT_EQ(wide, WSTRING(L"\x30BD\x30D5\x30C8.txt"));
    CSTRING back;
    EXPECT_TRUE(ConvertWideToSjis(wide, back));
    EXPECT_EQ(back.size(), name.size());
    EXPECT_EQ(back, name);
}

TEST(Encoding, EmptyAndBadInputSucceed) {
    WSTRING wide = L"x";
    CSTRING narrow = "x";
    EXPECT_TRUE(ConvertSjisToWide("", wide));
    EXPECT_TRUE(wide.empty());
    EXPECT_TRUE(ConvertWideToSjis(L"", narrow));
    EXPECT_TRUE(narrow.empty());
    EXPECT_TRUE(ConvertMultiByteToWide("", wide, 2));
    EXPECT_TRUE(wide.empty());

    // 0x81 opens a double-byte character that a newline cannot finish; it alone is replaced and
    // the newline survives.
    EXPECT_TRUE(ConvertSjisToWide("\x81\n", wide));
    EXPECT_EQ(wide, L"\x30FB\n");
    EXPECT_TRUE(ConvertMultiByteToWide("\xFFok", wide, 2));
    EXPECT_EQ(wide, L"\xFFFDok");
    EXPECT_TRUE(ConvertWideToSjis(L"\x0100", narrow));
    EXPECT_EQ(narrow, "?");
    EXPECT_TRUE(ConvertWideToMultiByte(WSTRING(1, static_cast<WCS16>(0xD800)), narrow, 2));
    EXPECT_EQ(narrow, "\xEF\xBF\xBD");
}
