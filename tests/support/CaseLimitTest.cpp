// Each test case's own limit, enforced by the main of every test program: a case that runs past
// it fails by its name within about the limit, in a child run of this program.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ChildTest.h"
#include "RunProcess.h"
#include "SecondsSince.h"

namespace {

// Runs in a child before the one above: it passes within its limit, which ends with it.
TEST(CaseLimit, InAChildEndsWithinItsLimit) {
    if (std::getenv("QORV_CASE_LIMIT_CHILD") == nullptr)
        GTEST_SKIP() << "runs in a child of CaseLimit's tests";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
}

// Runs only in a child that CaseLimit's tests start: it sleeps far past any limit they give.
TEST(CaseLimit, InAChildSleepsPastItsLimit) {
    if (std::getenv("QORV_CASE_LIMIT_CHILD") == nullptr)
        GTEST_SKIP() << "runs in a child of CaseLimit's tests";
    std::this_thread::sleep_for(std::chrono::seconds(60));
}

struct Overrun {
    const char *name;
    std::vector<std::string> limits; //!< the limits on the child's command line
    const char *told;                //!< the line the child ends with
    double within;                   //!< seconds the child may take in all
};

TEST(CaseLimit, ACaseThatRunsPastItsLimitFailsByItsName) {
    const Overrun overruns[] = {
        {"its own limit",
         {"--qorv_case_limit=2"},
         "[  FAILED  ] CaseLimit.InAChildSleepsPastItsLimit ran past its limit (2 s) and was "
         "ended",
         20},
        // The program's limit of 4 s: the first case took 1.5 s of it, the second has the rest.
        {"its program's limit",
         {"--qorv_case_limit=300", "--qorv_run_limit=4"},
         "[  FAILED  ] CaseLimit.InAChildSleepsPastItsLimit ran past what its program's limit left "
         "it (",
         20},
    };
    for (const Overrun &overrun : overruns) {
        SCOPED_TRACE(overrun.name);
        qorvtest::ProcessOptions options;
        options.setEnv["QORV_CASE_LIMIT_CHILD"] = "1";
        std::vector<std::string> args = {"--gtest_filter=CaseLimit.InAChildEndsWithinItsLimit:"
                                         "CaseLimit.InAChildSleepsPastItsLimit"};
        args.insert(args.end(), overrun.limits.begin(), overrun.limits.end());
        const auto start = std::chrono::steady_clock::now();
        const qorvtest::ProcessResult run =
            qorvtest::RunProcess(qorvtest::SelfPath(), args, options);
        const double took = qorvtest::SecondsSince(start);
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_NE(run.err.find(overrun.told), std::string::npos) << run.err;
        EXPECT_NE(run.out.find("[       OK ] CaseLimit.InAChildEndsWithinItsLimit"),
                  std::string::npos)
            << run.out;
        EXPECT_GE(took, 3.0);
        EXPECT_LT(took, overrun.within);
    }
}

// Run by hand, without limits on the command line, a case has 300 s: one of 1.5 s passes.
TEST(CaseLimit, ACaseWithinItsLimitPasses) {
    qorvtest::ProcessOptions options;
    options.setEnv["QORV_CASE_LIMIT_CHILD"] = "1";
    const qorvtest::ProcessResult run = qorvtest::RunProcess(
        qorvtest::SelfPath(), {"--gtest_filter=CaseLimit.InAChildEndsWithinItsLimit"}, options);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("[       OK ] CaseLimit.InAChildEndsWithinItsLimit"), std::string::npos)
        << run.out;
}

} // namespace
