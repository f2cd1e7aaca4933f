// GetFolderPath: the folder part of a path with either separator.
#include "frontend/core/FolderPath.h"

#include <gtest/gtest.h>

namespace vynaxtest {
namespace {

// The cut is at whichever separator comes last, and that separator goes too: a/b\c gives a/b. A
// file directly under the root and a name without a separator both give an empty string.
TEST(FolderPath, PartBeforeTheLastSeparatorOfEitherKind) {
    const std::pair<const wchar_t *, const wchar_t *> cases[] = {
        {L"/usr/lib/qorv/libvynplayerax.so", L"/usr/lib/qorv"},
        {L"C:\\Program Files\\Vyn\\vynplayerax.so", L"C:\\Program Files\\Vyn"},
        {L"a/b\\c", L"a/b"},
        {L"a\\b/c", L"a\\b"},
        {L"/top", L""},
        {L"folder/", L"folder"},
        {L"no-separator", L""},
        {L"", L""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.second, qorvpl::GetFolderPath(c.first)) << c.first;
}

} // namespace
} // namespace vynaxtest
