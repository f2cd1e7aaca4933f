// The reason the log view's box gives for a log that cannot be written, in the configured
// language.
#include <gtest/gtest.h>

#include <string>

#include "frontend/core/LogProblem.h"

namespace {

TEST(LogProblem, TheReasonComesInTheConfiguredLanguage) {
    const struct {
        const wchar_t *problem;
        bool english;
        const wchar_t *shown;
    } cases[] = {
        {L"/tmp/vynplayer-1000: it belongs to another user", false,
         L"/tmp/vynplayer-1000: ほかのユーザーのものです"},
        {L"/tmp/vynplayer-1000: it belongs to another user", true,
         L"/tmp/vynplayer-1000: it belongs to another user"},
        {L"/tmp/vynplayer-1000/VynPlayer.log: it is a symbolic link", false,
         L"/tmp/vynplayer-1000/VynPlayer.log: シンボリックリンクです"},
        {L"/home/a: b/VynPlayer.log: No space left on device", false,
         L"/home/a: b/VynPlayer.log: ディスクに空きがありません"},
        {L"/tmp/x/VynPlayer.log: Permission denied", false,
         L"/tmp/x/VynPlayer.log: 書き込む権限がありません"},
        // A reason no table knows stays as it is, and so does a text without one.
        {L"/tmp/x/VynPlayer.log: Stale file handle", false,
         L"/tmp/x/VynPlayer.log: Stale file handle"},
        {L"no reason here", false, L"no reason here"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(qorvpl::LogProblemText(c.problem, c.english), c.shown);
    }
}

} // namespace
