/*
 * Builds a per-test output path from the running program's file name and the test gtest is
 * currently in, and creates that folder before returning it.
 */
#include "ShotFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "BinDir.h"

namespace scenetest {

std::string ShotFolder() {
    char self[4096] = {};
    // readlink adds no terminating NUL and returns -1 on failure, so the name is cut by the
    // returned length, and a failure gives "unknown".
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    const std::string executable =
        length > 0 ? std::filesystem::path(std::string(self, static_cast<std::size_t>(length)))
                         .filename()
                         .string()
                   : std::string("unknown");
    std::string test = "no-test";
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info != nullptr) {
        test = std::string(info->test_suite_name()) + "." + info->name();
    }
    const std::filesystem::path folder =
        std::filesystem::path(qorvtest::BinDir()).parent_path() / "test-shots" / executable / test;
    std::error_code error;
    // With the error_code overload a failure throws nothing, and the path is returned all the
    // same.
    std::filesystem::create_directories(folder, error);
    return folder.string();
}

} // namespace scenetest
