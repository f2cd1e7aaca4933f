// A host as one outside the project builds it: `cmake --install` of this build into a fresh
// prefix, a tiny CMake project (tests/player/host) configured and built out of tree against that
// prefix alone, and a script played by it under a private Xvfb.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "RunProcess.h"
#include "TempDir.h"
#include "XvfbServer.h"
#include "TextLines.h"

namespace {

using qorvtest::ProcessOptions;
using qorvtest::ProcessResult;
using qorvtest::RunProcess;
using qorvtest::TempDir;

std::string Describe(const ProcessResult &result) {
    return "exit " + std::to_string(result.exitCode) + "\n" + result.out + result.err;
}

//! `run` of each item, all at once, each on a thread of its own; the results in the items' order.
template <typename Item>
std::vector<ProcessResult> SideBySide(const std::vector<Item> &items,
                                      const std::function<ProcessResult(const Item &)> &run) {
    std::vector<std::future<ProcessResult>> started;
    for (const Item &item : items) {
        started.push_back(std::async(std::launch::async, run, std::cref(item)));
    }
    std::vector<ProcessResult> results;
    for (std::future<ProcessResult> &result : started) {
        results.push_back(result.get());
    }
    return results;
}

//! `cmake --install` of this build into `prefix`.
ProcessResult Install(const std::string &prefix) {
    return RunProcess(QORV_CMAKE_COMMAND, {"--install", QORV_BINARY_DIR, "--prefix", prefix});
}

//! The fenced block that follows the line "<!-- example: NAME -->" of a guide, without the
//! fence and without the indentation of the fence; empty when there is none.
std::string Example(const std::string &guide, const std::string &name) {
    const std::vector<std::string> lines = qorvtest::Lines(guide);
    const std::string marker = "<!-- example: " + name + " -->";
    std::size_t i = 0;
    while (i < lines.size() && lines[i].find(marker) == std::string::npos) {
        ++i;
    }
    if (++i >= lines.size()) {
        return "";
    }
    const std::size_t indent = lines[i].find("```");
    if (indent == std::string::npos) {
        return "";
    }
    std::string block;
    for (++i; i < lines.size(); ++i) {
        const std::string &line = lines[i];
        if (line.find_first_not_of(' ') == indent && line.compare(indent, 3, "```") == 0) {
            return block;
        }
        block += (line.size() > indent ? line.substr(indent) : std::string()) + "\n";
    }
    return "";
}

//! Every "P/" of a recipe made the prefix, and the example's file names made paths.
std::string ForPrefix(std::string text, const std::string &prefix, const std::string &source,
                      const std::string &program) {
    auto replaceAll = [&text](const std::string &from, const std::string &to) {
        for (std::size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
    };
    replaceAll("P/", prefix + "/");
    replaceAll(" host.cpp ", " " + source + " ");
    replaceAll("-o host", "-o " + program);
    // Flags are added to the last line.
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

TEST(HostInstall, AHostBuiltAgainstTheInstallPrefixPlaysAScript) {
    TempDir tmp;
    const std::string prefix = tmp.file("prefix");
    const ProcessResult install = Install(prefix);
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

// The guide's host, built against an install prefix the three ways a host is told: the README's
// compile line, pkg-config and CMake's find_package, each as the text stands. Each program starts
// without LD_LIBRARY_PATH (its run path finds the engine) and, run in a folder of its own, plays
// the installed sample show with its set found beside the engine.
TEST(HostInstall, TheGuidesHostBuildsEachWayAndPlaysAnInstalledSample) {
    TempDir tmp;
    const std::string prefix = tmp.file("prefix");
    const ProcessResult install = Install(prefix);
    ASSERT_EQ(install.exitCode, 0) << Describe(install);
    const std::string sample = prefix + "/lib/qorv/Datafiles/samples/scripts/show.qorv3";
    const std::string room = prefix + "/lib/qorv/Datafiles/samples/sets/room.obj";
    ASSERT_TRUE(std::filesystem::exists(sample));
    ASSERT_TRUE(std::filesystem::exists(room));
    // Every data-file look-up in the log.
    const std::string configPath = prefix + "/lib/qorv/VynConfig.xml";
    std::string config = TempDir::read(configPath);
    // The install ships the log on at warnings; every look-up needs the debug lines.
    const std::string logOn = "<Item name=\"LogLevel\" type=\"int\">3</Item>";
    ASSERT_NE(config.find(logOn), std::string::npos);
    config.replace(config.find(logOn), logOn.size(),
                   "<Item name=\"LogLevel\" type=\"int\">5</Item>");
    // Without its folder item the log is written in the folder the host runs in.
    const std::string logFolder = "<Item name=\"LogOutputPath\" type=\"path\">USER_TEMP</Item>";
    ASSERT_NE(config.find(logFolder), std::string::npos);
    config.erase(config.find(logFolder), logFolder.size());
    tmp.write("prefix/lib/qorv/VynConfig.xml", config);

    const std::string guide = TempDir::read(std::string(QORV_SOURCE_DIR) + "/docs/hosts.md");
    const std::string readme = TempDir::read(std::string(QORV_SOURCE_DIR) + "/README.md");
    const std::string source = Example(guide, "host.cpp");
    const std::string cmakeLists = Example(guide, "CMakeLists.txt");
    const std::string pkgConfig = Example(guide, "pkg-config");
    ASSERT_NE(source.find("createQorvplayerEx"), std::string::npos) << guide;
    ASSERT_NE(cmakeLists.find("find_package(qorvcoreC"), std::string::npos) << guide;
    ASSERT_NE(pkgConfig.find("pkg-config"), std::string::npos) << guide;
    std::string readmeLine;
    for (const std::string &line : qorvtest::Lines(readme)) {
        if (line.rfind("c++ ", 0) == 0 && line.find("-IP/include/qorv") != std::string::npos) {
            readmeLine = line;
        }
    }
    ASSERT_FALSE(readmeLine.empty()) << "no host compile line in the README";
    // The guide gives the same line.
    EXPECT_NE(guide.find(readmeLine), std::string::npos) << readmeLine;
    const std::string hostSource = tmp.write("host/host.cpp", source);
    tmp.write("host/CMakeLists.txt", cmakeLists);
    const std::string flags = QORV_HOST_FLAGS;

    // The three ways build side by side, then their programs play side by side: each play lasts
    // four seconds by the clock, whatever else runs.
    struct Way {
        const char *name;
        std::string program;
        std::function<ProcessResult()> build;
    };
    std::vector<Way> ways;
    {
        const std::string program = tmp.file("host-readme");
        const std::string line = ForPrefix(readmeLine, prefix, hostSource, program) + " " + flags;
        ways.push_back({"README", program, [line] { return RunProcess("/bin/sh", {"-c", line}); }});
    }
    {
        const std::string program = tmp.file("host-pkg-config");
        const std::string script =
            "set -e\n" + ForPrefix(pkgConfig, prefix, hostSource, program) + " " + flags;
        ways.push_back({"pkg-config", program, [script] {
                            ProcessOptions options;
                            options.unsetEnv = {"PKG_CONFIG_PATH"};
                            return RunProcess("/bin/sh", {"-c", script}, options);
                        }});
    }
    {
        const std::string hostBuild = tmp.file("host-cmake");
        const std::vector<std::string> configure = {
            "-S",
            tmp.file("host"),
            "-B",
            hostBuild,
            "-G",
            QORV_CMAKE_GENERATOR,
            "-DCMAKE_MAKE_PROGRAM=" + std::string(QORV_MAKE_PROGRAM),
            "-DCMAKE_CXX_COMPILER=" + std::string(QORV_CXX_COMPILER),
            "-DCMAKE_CXX_FLAGS=" + flags,
            "-DCMAKE_PREFIX_PATH=" + prefix};
        ways.push_back({"CMake", hostBuild + "/host", [configure, hostBuild] {
                            const ProcessResult configured =
                                RunProcess(QORV_CMAKE_COMMAND, configure);
                            if (configured.exitCode != 0) {
                                return configured;
                            }
                            return RunProcess(QORV_CMAKE_COMMAND, {"--build", hostBuild});
                        }});
    }
    const std::vector<ProcessResult> builds =
        SideBySide<Way>(ways, [](const Way &way) { return way.build(); });
    for (std::size_t i = 0; i < ways.size(); ++i) {
        ASSERT_EQ(builds[i].exitCode, 0) << ways[i].name << ": " << Describe(builds[i]);
    }

    qorvtest::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.ok()) << xvfb.error();
    const std::vector<ProcessResult> plays = SideBySide<Way>(ways, [&tmp, &sample](const Way &way) {
        // A folder of its own, outside the prefix and the program's folder: the log lands here.
        const std::string run = tmp.file(std::string("run-") + way.name);
        std::filesystem::create_directories(run);
        ProcessOptions options;
        options.folder = run;
        options.unsetEnv = {"QORV_EXECUTION_FOLDER", "LD_LIBRARY_PATH"};
        return RunProcess(way.program, {sample, "--seconds", "4"}, options);
    });
    for (std::size_t i = 0; i < ways.size(); ++i) {
        const Way &way = ways[i];
        const ProcessResult &play = plays[i];
        const std::string run = tmp.file(std::string("run-") + way.name);
        ASSERT_EQ(play.exitCode, 0) << way.name << ": " << Describe(play);
        const std::vector<std::string> out = qorvtest::Lines(play.out);
        ASSERT_EQ(out.size(), 4u) << way.name << ": " << play.out << play.err;
        EXPECT_EQ(out[0], "started 1") << way.name;
        // Four seconds of a show of about a minute.
        EXPECT_EQ(out[1].rfind("ended 0 progress 0.", 0), 0u) << way.name << ": " << out[1];
        EXPECT_EQ(out[2], "stopped: play 0 pause 1 end 0") << way.name;
        // No log folder is configured: the current one.
        EXPECT_EQ(out[3], "log VynPlayer.log") << way.name;
        // The set the script names relatively came from the engine's data folder.
        const std::string log = TempDir::read(run + "/VynPlayer.log");
        EXPECT_NE(log.find(room), std::string::npos) << way.name << ": " << log;
        // The shipped configuration and a correct script: nothing at WARNING or above (the
        // driver it names mapped, vertical sync on a virtual display, the drawing thread's
        // context are all information).
        for (const std::string &line : qorvtest::Lines(log)) {
            EXPECT_EQ(line.find("] [WARNING] ["), std::string::npos) << way.name << ": " << line;
            EXPECT_EQ(line.find("] [ERROR  ] ["), std::string::npos) << way.name << ": " << line;
        }
    }

    // A path with Japanese characters under the C locale: the guide's host decodes it as UTF-8.
    const std::string japanese = tmp.file("台本/ショー.qorv3");
    std::filesystem::create_directories(tmp.file("台本"));
    std::filesystem::copy_file(sample, japanese);
    ProcessOptions options;
    options.folder = tmp.path();
    options.setEnv = {{"LC_ALL", "C"}};
    options.unsetEnv = {"QORV_EXECUTION_FOLDER", "LD_LIBRARY_PATH", "LANG", "LC_CTYPE"};
    const ProcessResult play = RunProcess(ways[0].program, {japanese, "--seconds", "1"}, options);
    ASSERT_EQ(play.exitCode, 0) << Describe(play);
    const std::vector<std::string> out = qorvtest::Lines(play.out);
    ASSERT_FALSE(out.empty()) << play.out << play.err;
    EXPECT_EQ(out[0], "started 1") << play.out << play.err;
}

} // namespace
