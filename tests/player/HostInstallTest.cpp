// A host as one outside the project builds it: `cmake --install` of this build into a fresh
// prefix, a tiny CMake project (tests/player/host) configured and built out of tree against that
// prefix alone, and a script played by it under a private Xvfb.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "RunProcess.h"
#include "TempDir.h"
#include "XvfbServer.h"

namespace {

using qorvtest::ProcessOptions;
using qorvtest::ProcessResult;
using qorvtest::RunProcess;
using qorvtest::TempDir;

std::string Describe(const ProcessResult &result) {
    return "exit " + std::to_string(result.exitCode) + "\n" + result.out + result.err;
}

TEST(HostInstall, AHostBuiltAgainstTheInstallPrefixPlaysAScript) {
    TempDir tmp;
    const std::string prefix = tmp.file("prefix");
    const ProcessResult install =
        RunProcess(QORV_CMAKE_COMMAND, {"--install", QORV_BINARY_DIR, "--prefix", prefix});
    ASSERT_EQ(install.exitCode, 0) << Describe(install);

    // The headers a host gets: the player's and the two it includes, the dialogs' and a FIL
    // plug-in's entry; no engine header.
    std::set<std::string> headers;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(prefix + "/include")) {
        if (entry.is_regular_file()) {
            headers.insert(std::filesystem::relative(entry.path(), prefix).string());
        }
    }
    EXPECT_EQ(headers,
              (std::set<std::string>{"include/qorv/QorvPlayer.h", "include/qorv/QorvApiTypes.h",
                                     "include/qorv/QorvApiExport.h", "include/qorv/QorvDialogs.h",
                                     "include/qorv/FilProcess.h"}));

    // The host's sources, copied out of the tree.
    const std::string hostSource = tmp.file("host");
    for (const char *name : {"CMakeLists.txt", "TinyHost.cpp", "play.qorv3"}) {
        tmp.write(std::string("host/") + name,
                  TempDir::read(std::string(QORV_TESTS_DIR) + "/player/host/" + name));
    }
    const std::string hostBuild = tmp.file("host-build");
    const ProcessResult configure = RunProcess(
        QORV_CMAKE_COMMAND, {"-S", hostSource, "-B", hostBuild, "-G", QORV_CMAKE_GENERATOR,
                             "-DCMAKE_MAKE_PROGRAM=" + std::string(QORV_MAKE_PROGRAM),
                             "-DCMAKE_CXX_COMPILER=" + std::string(QORV_CXX_COMPILER),
                             "-DCMAKE_CXX_FLAGS=" + std::string(QORV_HOST_FLAGS),
                             "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON", "-DQORV_PREFIX=" + prefix});
    ASSERT_EQ(configure.exitCode, 0) << Describe(configure);
    const ProcessResult build = RunProcess(QORV_CMAKE_COMMAND, {"--build", hostBuild});
    ASSERT_EQ(build.exitCode, 0) << Describe(build);
    // It compiled against the prefix alone: no folder of the source or build tree on its line.
    const std::string commands = TempDir::read(hostBuild + "/compile_commands.json");
    EXPECT_NE(commands.find("-I" + prefix + "/include/qorv"), std::string::npos) << commands;
    EXPECT_EQ(commands.find(QORV_SOURCE_DIR), std::string::npos) << commands;
    EXPECT_EQ(commands.find(QORV_BINARY_DIR), std::string::npos) << commands;

    qorvtest::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.ok()) << xvfb.error();
    ProcessOptions options;
    options.folder = tmp.path();
    options.unsetEnv = {"QORV_EXECUTION_FOLDER"};
    const ProcessResult play =
        RunProcess(hostBuild + "/tinyhost", {hostSource + "/play.qorv3"}, options);
    ASSERT_EQ(play.exitCode, 0) << Describe(play);
    // The play ran to its end, and the camera stands where the script put it.
    EXPECT_EQ(play.out, "started 1\n"
                        "ended 1 progress 1.00\n"
                        "camera 1 2 3 10 20 0 30\n")
        << play.err;
}

} // namespace
