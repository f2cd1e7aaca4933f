// A helper program's standard error is kept for the engine to read after the helper ended, each
// piece once; its processor time is read while it runs.
#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <string>

#include "platform/HelperProcess.h"

using qorv::platform::HelperProcess;

TEST(HelperProcess, WhatTheHelperWroteToItsStandardErrorIsReadAfterItsEnd) {
    HelperProcess helper;
    ASSERT_TRUE(helper.Start("/bin/sh",
                             {"-c", "echo 'ERROR: something went wrong' >&2; "
                                    "echo 'second line' >&2; echo 'not this' ; exit 7"},
                             {}));
    // The socket closes when the shell ends.
    char byte = 0;
    bool timedOut = false;
    EXPECT_EQ(helper.ReadSome(&byte, 1, 1,
                              std::chrono::steady_clock::now() + std::chrono::seconds(60), timedOut,
                              true),
              0u);
    EXPECT_FALSE(timedOut);
    const HelperProcess::End end = helper.Stop();
    ASSERT_TRUE(end.known);
    EXPECT_EQ(end.exitCode, 7);
    EXPECT_EQ(helper.TakeErrors(1000), "ERROR: something went wrong\nsecond line\n");
    // Taken once; a cap cuts what is given.
    EXPECT_EQ(helper.TakeErrors(1000), "");
    ASSERT_TRUE(helper.Start("/bin/sh", {"-c", "echo 0123456789 >&2"}, {}));
    EXPECT_EQ(helper.ReadSome(&byte, 1, 1,
                              std::chrono::steady_clock::now() + std::chrono::seconds(60), timedOut,
                              true),
              0u);
    helper.Stop();
    EXPECT_EQ(helper.TakeErrors(4), "0123");
}

namespace {

// This process's open descriptors.
int Descriptors() {
    int count = 0;
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (dirent *entry = readdir(dir))
            count += entry->d_name[0] != '.';
        closedir(dir);
    }
    return count;
}

} // namespace

// A helper stopped while it still works, and one that ended by itself whose words were taken:
// once its standard error is dropped, it holds no descriptor.
TEST(HelperProcess, AStoppedHelperWhoseErrorsAreDroppedHoldsNoDescriptor) {
    const int before = Descriptors();
    HelperProcess helper;
    ASSERT_TRUE(helper.Start("/bin/sleep", {"600"}, {}));
    EXPECT_GT(Descriptors(), before);
    helper.Stop();
    helper.DropErrors();
    EXPECT_EQ(Descriptors(), before);
    EXPECT_EQ(helper.TakeErrors(1000), "");

    ASSERT_TRUE(helper.Start("/bin/sh", {"-c", "echo last >&2"}, {}));
    char byte = 0;
    bool timedOut = false;
    EXPECT_EQ(helper.ReadSome(&byte, 1, 1,
                              std::chrono::steady_clock::now() + std::chrono::seconds(60), timedOut,
                              true),
              0u);
    helper.Stop();
    EXPECT_EQ(helper.TakeErrors(1000), "last\n");
    helper.DropErrors();
    EXPECT_EQ(Descriptors(), before);
}

TEST(HelperProcess, ProcessorTimeGrowsWhileTheHelperWorksAndNotWhileItWaits) {
    HelperProcess busy;
    ASSERT_TRUE(busy.Start("/bin/sh", {"-c", "while :; do :; done"}, {}));
    const double first = busy.ProcessorSeconds();
    EXPECT_GE(first, 0.0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    double later = first;
    while (later <= first && std::chrono::steady_clock::now() < until)
        later = busy.ProcessorSeconds();
    EXPECT_GT(later, first);
    busy.Stop();
    EXPECT_LT(busy.ProcessorSeconds(), 0.0);

    HelperProcess idle;
    ASSERT_TRUE(idle.Start("/bin/sleep", {"600"}, {}));
    // The shell's start-up is over once the program is sleep: its time stays.
    const double before = idle.ProcessorSeconds();
    char byte = 0;
    bool timedOut = false;
    EXPECT_EQ(idle.ReadSome(&byte, 1, 1,
                            std::chrono::steady_clock::now() + std::chrono::milliseconds(300),
                            timedOut, true),
              0u);
    EXPECT_TRUE(timedOut);
    EXPECT_LT(idle.ProcessorSeconds() - before, 0.05);
    idle.Stop();
}
