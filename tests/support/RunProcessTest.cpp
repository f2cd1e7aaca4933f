#include "RunProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using namespace qorvtest;

TEST(RunProcess, CollectsOutputExitCodeAndFolder) {
    TempDir dir;
    ProcessOptions opt;
    opt.folder = dir.path();
    opt.setEnv["QORV_PROBE"] = "x y";
    opt.input = "fed";
    ProcessResult r =
        RunProcess("/bin/sh", {"-c", "pwd; echo \"$QORV_PROBE\"; cat; echo err >&2; exit 3"}, opt);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, dir.path() + "\nx y\nfed");
    EXPECT_EQ(r.err, "err\n");
    EXPECT_FALSE(r.timedOut);
}

TEST(RunProcess, KillsAfterTimeout) {
    ProcessOptions opt;
    opt.timeoutMs = 300;
    ProcessResult r = RunProcess("sleep", {"30"}, opt);
    EXPECT_TRUE(r.timedOut);
    EXPECT_EQ(r.exitCode, 128 + 9);
}

TEST(RunProcess, MissingProgram) {
    ProcessResult r = RunProcess("/nonexistent/program", {});
    EXPECT_EQ(r.exitCode, 127);
    EXPECT_FALSE(HaveProgram("/nonexistent/program"));
    EXPECT_TRUE(HaveProgram("sh"));
}
