#include "CaseLimit.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace qorvtest {

namespace {

// Written before the alarm is set, read only by its handler, which may call write and _exit
// alone: the case may hang anywhere, holding any lock.
char g_message[1024];
std::size_t g_length = 0;

void RanPastItsLimit(int) {
    if (::write(STDERR_FILENO, g_message, g_length) < 0) {
        // Nothing left to tell it with.
    }
    ::_exit(1);
}

} // namespace

CaseLimit::CaseLimit(std::chrono::seconds caseLimit, std::chrono::seconds runLimit)
    : caseLimit_(caseLimit), runEnd_(std::chrono::steady_clock::now() + runLimit),
      runLimited_(runLimit.count() > 0) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = &RanPastItsLimit;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
}

CaseLimit::~CaseLimit() {
    ::alarm(0);
}

void CaseLimit::OnTestStart(const ::testing::TestInfo &info) {
    std::chrono::seconds limit = caseLimit_;
    const char *whose = "its limit";
    if (runLimited_) {
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(
            runEnd_ - std::chrono::steady_clock::now());
        if (left < limit) {
            limit = std::max(left, std::chrono::seconds(1));
            whose = "what its program's limit left it";
        }
    }
    const int length = std::snprintf(
        g_message, sizeof g_message, "\n[  FAILED  ] %s.%s ran past %s (%lld s) and was ended\n",
        info.test_suite_name(), info.name(), whose, static_cast<long long>(limit.count()));
    g_length = length < 0 ? 0 : std::min(static_cast<std::size_t>(length), sizeof g_message - 1);
    ::alarm(static_cast<unsigned>(limit.count()));
}

void CaseLimit::OnTestEnd(const ::testing::TestInfo &) {
    ::alarm(0);
}

} // namespace qorvtest
