/*
 * Checks the name that QorvBase holds in a narrow and a wide form, and the encoding setting that
 * governs conversion between them. SetName takes either width and fills both forms at once, using
 * the encoding set at that moment, so SetTypeEncode has to come first. Lookups by name then work
 * in either width.
 */
#include "foundation/QorvBase.h"

#include "IconvText.h"
#include "RunProcess.h"

#include <gtest/gtest.h>

using namespace qorv;

namespace {

// The name starts as an empty string, so "" matches it while null matches nothing. The casts
// choose between the narrow and wide overloads, which a plain nullptr would leave ambiguous.
TEST(QorvBaseName, StartsEmpty) {
    QorvBase base;
    EXPECT_EQ(base.GetTypeEncode(), E_TYPE_ENCODE_NONE);
    EXPECT_STREQ(base.GetNameC(), "");
    EXPECT_STREQ(base.GetNameW(), L"");
    EXPECT_TRUE(base.IsItThisName(""));
    EXPECT_FALSE(base.IsItThisName(static_cast<const char *>(nullptr)));
    EXPECT_FALSE(base.IsItThisName(static_cast<const wchar_t *>(nullptr)));
}

// The narrow bytes are kept exactly as given; only the wide form depends on the encoding. NONE
// reads as Shift-JIS.
TEST(QorvBaseName, EncodingDecidesTheConversion) {
    const std::string utf8 = "花子"; // U+82B1 U+5B50 in UTF-8 bytes
    const struct {
        E_TYPE_ENCODE encode;
        const wchar_t *wide;
    } cases[] = {
        {E_TYPE_ENCODE_UTF8, L"\u82B1\u5B50"},
        {static_cast<E_TYPE_ENCODE>(7), L"\u82B1\u5B50"}, // every other value is UTF-8
        // The same bytes E8 8A | B1 | E5 AD | 90 read as Shift-JIS (python3's cp932 codec for the
        // first five); the lone lead byte at the end is undecodable and gives U+30FB.
        {E_TYPE_ENCODE_SJIS, L"\u95C3\uFF71\u87C4\u30FB"},
        {E_TYPE_ENCODE_NONE, L"\u95C3\uFF71\u87C4\u30FB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.encode));
        QorvBase base;
        base.SetTypeEncode(c.encode);
        ASSERT_TRUE(base.SetName(utf8.c_str()));
        EXPECT_STREQ(base.GetNameC(), utf8.c_str());
        EXPECT_STREQ(base.GetNameW(), c.wide);
        // Found by both widths given the same name.
        EXPECT_TRUE(base.IsItThisName(utf8.c_str()));
        EXPECT_TRUE(base.IsItThisName(c.wide));
    }
}

// No encoding is set on the first object, so it converts to Shift-JIS.
TEST(QorvBaseName, WideNamesConvertToTheObjectsNarrowForm) {
    QorvBase sjis;
    ASSERT_TRUE(sjis.SetName(L"ソファ表"));
    EXPECT_EQ(std::string(sjis.GetNameC()), qorvtest::Sjis("ソファ表"));
    EXPECT_TRUE(sjis.IsItThisName(qorvtest::Sjis("ソファ表").c_str()));
    // The whole name has to match, not its beginning, and half-width katakana differ from
    // full-width ones.
    EXPECT_FALSE(sjis.IsItThisName(L"ソファ"));
    EXPECT_FALSE(sjis.IsItThisName(L"ｿﾌｧ表"));

    QorvBase utf8;
    utf8.SetTypeEncode(E_TYPE_ENCODE_UTF8);
    ASSERT_TRUE(utf8.SetName(L"ソファ表"));
    EXPECT_STREQ(utf8.GetNameC(), "ソファ表");
}

TEST(QorvBaseName, CaseMatters) {
    QorvBase base;
    ASSERT_TRUE(base.SetName("Camera1"));
    EXPECT_TRUE(base.IsItThisName("Camera1"));
    EXPECT_FALSE(base.IsItThisName("camera1"));
    EXPECT_TRUE(base.IsItThisName(L"Camera1"));
    EXPECT_FALSE(base.IsItThisName(L"CAMERA1"));
}

// The setting only affects later conversions. Had the name been read again as Shift-JIS, the wide
// form would start with U+95C3.
TEST(QorvBaseName, ChangingTheEncodingConvertsNothing) {
    QorvBase base;
    base.SetTypeEncode(E_TYPE_ENCODE_UTF8);
    ASSERT_TRUE(base.SetName("花子"));
    base.SetTypeEncode(E_TYPE_ENCODE_SJIS);
    EXPECT_EQ(base.GetTypeEncode(), E_TYPE_ENCODE_SJIS);
    EXPECT_STREQ(base.GetNameC(), "花子");
    EXPECT_STREQ(base.GetNameW(), L"\u82B1\u5B50");
}

// A refused null leaves both forms as they were, so they still agree with each other.
TEST(QorvBaseName, NullLeavesTheNames) {
    QorvBase base;
    ASSERT_TRUE(base.SetName("taro"));
    EXPECT_FALSE(base.SetName(static_cast<const char *>(nullptr)));
    EXPECT_FALSE(base.SetName(static_cast<const wchar_t *>(nullptr)));
    EXPECT_STREQ(base.GetNameC(), "taro");
    EXPECT_STREQ(base.GetNameW(), L"taro");
}

// The object's encoding applies here as well: 表 is 95 5C under the default and its UTF-8 bytes
// after the switch.
TEST(QorvBaseConvert, BothDirections) {
    QorvBase base;
    CSTRING narrow;
    WSTRING wide;
    EXPECT_TRUE(base.ConvertString(WSTRING(L"表"), narrow));
    EXPECT_EQ(narrow, "\x95\x5C");
    EXPECT_TRUE(base.ConvertString(CSTRING("\x95\x5C"), wide));
    EXPECT_EQ(wide, L"表");
    base.SetTypeEncode(E_TYPE_ENCODE_UTF8);
    EXPECT_TRUE(base.ConvertString(WSTRING(L"表"), narrow));
    EXPECT_EQ(narrow, "表");
    // Empty input is a success and has to clear the 表 left in the output.
    EXPECT_TRUE(base.ConvertString(CSTRING(""), wide));
    EXPECT_EQ(wide, L"");
}

} // namespace
