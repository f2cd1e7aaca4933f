// Its own program: the mutex counter is process-wide, so the first two mutexes here are the
// process's first two.
#include "foundation/ExclusiveAccess.h"
#include "foundation/Log.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using qorv::ExclusiveAccess;
using qorv::Log;

// Must stay the first test here: the one below also creates a mutex, which would move these
// numbers on from 0 and 1.
TEST(ExclusiveAccessNames, FirstTwoMutexesAreNumberedFromZeroInTheTraceLog) {
    qorvtest::TempDir folder;
    Log::SetLevel(4);
    Log::SetMode(qorv::E_LANGUAGE_ENGLISH);
    Log::SetDir(folder.path());
    Log::Clear();
    {
        // Declaration order decides the numbers, so first gets 0 and second gets 1. Both are
        // destroyed while tracing is still on, so the count of two lines also shows that
        // destruction logs nothing.
        ExclusiveAccess first;
        ExclusiveAccess second;
    }
    Log::SetLevel(0);

    std::vector<std::string> lines;
    std::istringstream log(qorvtest::TempDir::read(folder.file("VynPlayer.log")));
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    ASSERT_EQ(2u, lines.size());

    const std::string pid = std::to_string(getpid());
    const std::string names[] = {"VYNCORE_MUTEX_" + pid + "_0", "VYNCORE_MUTEX_" + pid + "_1"};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(std::string::npos, lines[i].find("] [TRACE  ] [")) << lines[i];
        const std::string text = "ExclusiveAccess: Mutex name: " + names[i];
        // Keeps the subtraction below from wrapping on a short line.
        ASSERT_GE(lines[i].size(), text.size());
        EXPECT_EQ(text, lines[i].substr(lines[i].size() - text.size())) << lines[i];
    }
}

// The name is written at level 4, so at level 3 creating a mutex must leave the log empty.
TEST(ExclusiveAccessNames, NothingBelowTrace) {
    qorvtest::TempDir folder;
    Log::SetLevel(3);
    Log::SetDir(folder.path());
    Log::Clear();
    ExclusiveAccess mutex;
    Log::SetLevel(0);
    EXPECT_EQ("", qorvtest::TempDir::read(folder.file("VynPlayer.log")));
}
