/*
 * Checks how ChangeType converts between text, numbers and booleans, and that its result code
 * keeps a number that does not fit apart from text that is no number.
 */
#include "platform/component/Results.h"
#include "platform/component/Variant.h"
#include <gtest/gtest.h>

using qorv::component::Variant;
namespace qc = qorv::component;

namespace {

// `value` is compared only when `result` is S_OK.
struct TextToUi4 {
    const wchar_t *text;
    int32_t result;
    uint32_t value;
};

TEST(Variant, TextToUi4) {
    // 4294967295 is the largest value 32 bits hold, and one more overflows. A minus sign, a
    // leading blank, a stray letter or empty text is a type mismatch instead.
    const TextToUi4 cases[] = {
        {L"320", qc::S_OK, 320},
        {L"0", qc::S_OK, 0},
        {L"4294967295", qc::S_OK, 4294967295u},
        {L"4294967296", qc::DISP_E_OVERFLOW, 0},
        {L"99999999999999999999999", qc::DISP_E_OVERFLOW, 0},
        {L"-1", qc::DISP_E_TYPEMISMATCH, 0},
        {L"", qc::DISP_E_TYPEMISMATCH, 0},
        {L"12a", qc::DISP_E_TYPEMISMATCH, 0},
        {L" 12", qc::DISP_E_TYPEMISMATCH, 0},
    };
    for (const TextToUi4 &c : cases) {
        SCOPED_TRACE(testing::Message() << "text \"" << c.text << "\"");
        // No case expects 7, so an untouched target can be told from a written 0.
        Variant out = Variant::UI4(7);
        EXPECT_EQ(c.result, Variant::Text(c.text).ChangeType(Variant::E_VT_UI4, &out));
        if (c.result == qc::S_OK) {
            EXPECT_EQ(Variant::E_VT_UI4, out.Type());
            EXPECT_EQ(c.value, out.UI4Value());
        } else {
            // A failed conversion leaves the target alone.
            EXPECT_EQ(Variant::UI4(7), out);
        }
    }
}

TEST(Variant, OtherConversions) {
    Variant out;
    EXPECT_EQ(qc::S_OK, Variant::UI4(4294967295u).ChangeType(Variant::E_VT_TEXT, &out));
    EXPECT_EQ(L"4294967295", out.TextValue());
    EXPECT_EQ(qc::S_OK, Variant::Text(L"-2147483648").ChangeType(Variant::E_VT_I4, &out));
    EXPECT_EQ(INT32_MIN, out.I4Value());
    EXPECT_EQ(qc::DISP_E_OVERFLOW, Variant::Text(L"2147483648").ChangeType(Variant::E_VT_I4, &out));
    // As a number, -1 is out of range and overflows, while the text "-1" in the table above is a
    // type mismatch.
    EXPECT_EQ(qc::DISP_E_OVERFLOW, Variant::I4(-1).ChangeType(Variant::E_VT_UI4, &out));
    // 1u << 31 is 2147483648, one above INT32_MAX.
    EXPECT_EQ(qc::DISP_E_OVERFLOW, Variant::UI4(1u << 31).ChangeType(Variant::E_VT_I4, &out));
    EXPECT_EQ(qc::S_OK, Variant::Text(L"TRUE").ChangeType(Variant::E_VT_BOOL, &out));
    EXPECT_TRUE(out.BoolValue());
    // An empty variant converts to empty text rather than failing.
    EXPECT_EQ(qc::S_OK, Variant().ChangeType(Variant::E_VT_TEXT, &out));
    EXPECT_EQ(Variant::Text(L""), out);
    EXPECT_EQ(qc::E_POINTER, Variant().ChangeType(Variant::E_VT_TEXT, nullptr));
}

} // namespace
