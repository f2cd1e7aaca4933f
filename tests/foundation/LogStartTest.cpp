#include "foundation/Log.h"

#include <gtest/gtest.h>

// Its own program: the path must be read before anything else touched the log.
TEST(Log, FilePathBeforeAnythingIsTheBareFileName) {
    EXPECT_EQ(qorv::Log::GetFilePathA(), "VynPlayer.log");
    EXPECT_EQ(qorv::Log::GetFilePathW(), L"VynPlayer.log");
    EXPECT_EQ(qorv::Log::LogFileName, std::string("VynPlayer"));
    EXPECT_EQ(qorv::Log::LogFileNameExt, std::string(".log"));
    EXPECT_EQ(qorv::Log::LevelName[0], std::string("OFF    "));
    EXPECT_EQ(qorv::Log::LevelName[5], std::string("DEBUG  "));
}
