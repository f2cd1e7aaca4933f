// The main of every test program: GoogleTest's, with a time limit for each test case
// (CaseLimit). ctest gives the limits on the command line; run by hand, a case has 300 s.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "CaseLimit.h"

namespace {

//! The value of `--NAME=SECONDS` among the arguments, which is taken out of them; `fallback`
//! when it is not there.
long TakeSeconds(int &argc, char **argv, const char *name, long fallback) {
    const std::size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=') {
            const long seconds = std::strtol(argv[i] + length + 1, nullptr, 10);
            for (int j = i; j + 1 <= argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            return seconds;
        }
    }
    return fallback;
}

} // namespace

int main(int argc, char **argv) {
    // Mesa's software OpenGL rasterises on the drawing thread, not on a thread a core: the same
    // pixels for about 40 % less processor time, which the suite's programs side by side are
    // bound by. Set before any display opens, for this program and the tools it starts; a value
    // the caller gives stands.
    setenv("LP_NUM_THREADS", "0", 0);
    ::testing::InitGoogleTest(&argc, argv);
    const long caseLimit = TakeSeconds(argc, argv, "--qorv_case_limit", 300);
    const long runLimit = TakeSeconds(argc, argv, "--qorv_run_limit", 0);
    ::testing::UnitTest::GetInstance()->listeners().Append(
        new qorvtest::CaseLimit(std::chrono::seconds(caseLimit), std::chrono::seconds(runLimit)));
    return RUN_ALL_TESTS();
}
