/*
 * Checks how texts are built from a format and arguments, and how an Exception carries such a text
 * with the place it was thrown. FormatText replaces only %s, and an optional limit cuts the
 * finished result. An Exception formats its message with the same rule, and its text can then go
 * to a warning box without being formatted a second time.
 */
#include "frontend/core/Exception.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "QorvplTestHelpers.h"
#include "frontend/core/MessageBoxes.h"
#include "frontend/core/MessageTable.h"
#include "frontend/core/TextFormat.h"

using namespace qorvpl;
using qorvpltest::ScriptedBoxes;
using qorvpltest::Utf8;
using qorvpltest::Wide;

namespace {

// args does not own its strings: it refers to an array that lives as long as the row it was
// written in, so a copy of a row must not outlive the table.
struct FormatCase {
    const wchar_t *format;
    std::initializer_list<std::wstring> args;
    const wchar_t *expected;
};

} // namespace

TEST(Format, OnlyPercentSTakesArgumentsAndEverythingElseStays) {
    // The text is read from left to right, so %%s gives %s and uses no argument. Arguments without
    // a place are dropped, and a lone % at the end stays.
    const FormatCase cases[] = {
        {L"%s|%d|%n|%s|%s|%%", {L"a", L"b"}, L"a|%d|%n|b||%"},
        {L"It failed in loading [%s].",
         {L"/x/%s%d%n.png"},
         L"It failed in loading [/x/%s%d%n.png]."},
        {L"100%", {}, L"100%"},
        {L"%", {L"a"}, L"%"},
        {L"%%s", {L"a"}, L"%s"},
        {L"%S %ls %5s", {L"a"}, L"%S %ls %5s"},
        {L"%s%s", {L"x"}, L"x"},
        {L"", {L"x"}, L""},
        {L"「%s」から「%s」へ", {L"源", L"先"}, L"「源」から「先」へ"},
    };
    for (const FormatCase &c : cases)
        EXPECT_EQ(Utf8(FormatText(c.format, c.args)), Utf8(c.expected)) << Utf8(c.format);
}

TEST(Format, CapsCutTheResult) {
    EXPECT_EQ(FormatText(L"%s!", {std::wstring(3000, L'a')}, kBoxTextMax),
              std::wstring(2047, L'a'));
    // The limit counts characters of the result, arguments included: abXYcd cut to 3 is abX.
    // Without a limit nothing is cut, as the 5000 characters below show.
    EXPECT_EQ(FormatText(L"ab%scd", {L"XY"}, 3), L"abX");
    EXPECT_EQ(FormatText(std::wstring(1500, L'z'), {}, kShortTextMax), std::wstring(1023, L'z'));
    EXPECT_EQ(FormatText(L"%s", {std::wstring(5000, L'q')}).size(), 5000u);
}

TEST(Exception, LongMessageArrivesWhole) {
    // Long enough to show that the message is not held to a short fixed length.
    const std::wstring path(300, L'p');
    try {
        throw Exception(L"SkinData", 42, L"It failed in loading [%s].", {path});
    } catch (const Exception &caught) {
        EXPECT_EQ(caught.Message(), L"It failed in loading [" + path + L"].");
        ASSERT_EQ(caught.Trail().size(), 1u);
        EXPECT_STREQ(caught.Trail()[0].sourceFile, L"SkinData");
        EXPECT_EQ(caught.Trail()[0].line, 42);
    }
}

TEST(Exception, PercentInAPathIsShownUnchangedWhenCaught) {
    ScriptedBoxes boxes("OK\n");
    try {
        throw Exception(L"Mode", 7, L"It failed in loading [%s].", {L"/home/u/100%s%d.bmp"});
    } catch (const Exception &caught) {
        ShowWarningText(caught.Message());
    }
    const std::vector<std::string> shown = boxes.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "message\tnone\tVyn Player\tIt failed in loading [/home/u/100%s%d.bmp].");
}

TEST(Exception, ACopyOutlivesItsOriginal) {
    std::unique_ptr<Exception> original(
        new Exception(L"HttpAccess", 9, L"[%s]:text", {L"description.xml"}));
    Exception copy(*original);
    // The original is destroyed before the copy is read, so a copy that only pointed into it would
    // fail here.
    original.reset();
    EXPECT_EQ(copy.Message(), L"[description.xml]:text");
    ASSERT_EQ(copy.Trail().size(), 1u);
    EXPECT_STREQ(copy.Trail()[0].sourceFile, L"HttpAccess");
    EXPECT_EQ(copy.Trail()[0].line, 9);

    Exception assigned(L"Title", 1, L"other");
    assigned = copy;
    // Clearing the source after the assignment shows that the two objects share neither message
    // nor trail.
    copy.Clear();
    EXPECT_TRUE(copy.Message().empty());
    EXPECT_TRUE(copy.Trail().empty());
    EXPECT_EQ(assigned.Message(), L"[description.xml]:text");
    EXPECT_EQ(assigned.Trail().size(), 1u);
}
