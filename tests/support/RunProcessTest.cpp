/*
 * Checks exit codes, output, folder, environment and time-out of RunProcess and StartProcess
 * against small shell commands, with TempDir giving each case that needs one a folder of its own.
 */
#include "RunProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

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
    // The three commands write in turn: the folder, the variable with its space intact, then the
    // input, which cat copies without adding a newline.
    EXPECT_EQ(r.out, dir.path() + "\nx y\nfed");
    EXPECT_EQ(r.err, "err\n");
    EXPECT_FALSE(r.timedOut);
}

TEST(RunProcess, KillsAfterTimeout) {
    ProcessOptions opt;
    opt.timeoutMs = 300;
    ProcessResult r = RunProcess("sleep", {"30"}, opt);
    EXPECT_TRUE(r.timedOut);
    // SIGKILL is signal 9. The 300 ms limit lies far below the 30 s sleep, so only the kill can
    // end it.
    EXPECT_EQ(r.exitCode, 128 + 9);
}

TEST(RunProcess, MissingProgram) {
    ProcessResult r = RunProcess("/nonexistent/program", {});
    // The fork succeeds and only the exec in the child fails, hence an exit code; StartProcess
    // reports the same case as -1.
    EXPECT_EQ(r.exitCode, 127);
    EXPECT_FALSE(HaveProgram("/nonexistent/program"));
    EXPECT_TRUE(HaveProgram("sh"));
}

TEST(StartProcess, RunsInItsFolderWithItsVariablesAndAppendsBothOutputs) {
    TempDir dir;
    const std::string output = dir.write("output.txt", "before\n");
    ProcessOptions opt;
    opt.folder = dir.path();
    opt.setEnv["HOME"] = "/nowhere";
    const pid_t pid = StartProcess("sh", {"-c", "pwd; echo \"$HOME\"; echo err >&2; exit 4"}, opt,
                                   output);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 4);
    // HOME replaced, not added beside the test's own.
    EXPECT_EQ(TempDir::read(output), "before\n" + dir.path() + "\n/nowhere\nerr\n");
    EXPECT_EQ(StartProcess("/nonexistent/program", {}, {}), -1);
}
