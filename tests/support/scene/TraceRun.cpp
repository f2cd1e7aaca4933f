/*
 * Turns a script and its options into one qorv-trace command line, runs it in a temporary folder
 * and sorts the printed text into frame lines and watch lines. Shots go to the test's own shot
 * folder instead, outside that temporary one. Exit status, output and errors are handed back as
 * they came, so judging the run is left to the caller.
 */
#include "TraceRun.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "BinDir.h"
#include "RunProcess.h"
#include "ShotFolder.h"
#include "TempDir.h"

namespace scenetest {

TraceResult TraceRun(const std::string &script, const TraceOptions &options) {
    qorvtest::TempDir dir;
    const std::string scriptPath = dir.write("scene.qorv3", script);
    for (const auto &fixture : options.fixtures) {
        dir.write(fixture.first, fixture.second);
    }
    std::vector<std::string> args = {
        "--driver",       options.driver,
        "--size",         std::to_string(options.width) + "x" + std::to_string(options.height),
        "--frames",       std::to_string(options.frames),
        "--ms-per-frame", options.msPerFrame};
    for (const std::string &watch : options.watches) {
        args.push_back("--watch");
        args.push_back(watch);
    }
    TraceResult result;
    const std::string folder = ShotFolder();
    for (int frame : options.shots) {
        const std::string path =
            folder + "/" + options.driver + "-frame" + std::to_string(frame) + ".png";
        args.push_back("--shot");
        args.push_back(std::to_string(frame) + ":" + path);
        // Recorded before the run: an entry says where the PNG was asked for, not that it was
        // written.
        result.shots[frame] = path;
    }
    args.insert(args.end(), options.extra.begin(), options.extra.end());
    args.push_back(scriptPath);
    qorvtest::ProcessOptions process;
    // The run starts in the folder that holds the fixtures, so a script can name them by relative
    // path.
    process.folder = dir.path();
    process.unsetEnv = options.unsetEnv;
    // A busy X server can refuse the player's display: such a run is tried again, at most
    // three times in all.
    const bool display = options.driver != "null" && std::getenv("DISPLAY") != nullptr &&
                         std::find(options.unsetEnv.begin(), options.unsetEnv.end(), "DISPLAY") ==
                             options.unsetEnv.end();
    qorvtest::ProcessResult run;
    for (int attempt = 0; attempt < 3; ++attempt) {
        run = qorvtest::RunProcess(qorvtest::BinDir() + "/qorv-trace", args, process);
        // Only a failed run with this message on a display is repeated; success or any other
        // failure ends the loop at once, and a third refusal is returned as it is.
        if (!display || run.exitCode == 0 ||
            run.err.find("qorv-trace: the player made no device") == std::string::npos)
            break;
        std::fprintf(stderr, "qorv-trace made no device (display %s); trying again\n",
                     std::getenv("DISPLAY"));
    }
    result.exitCode = run.exitCode;
    result.out = run.out;
    result.err = run.err;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("  ", 0) == 0) {
            const std::string body = line.substr(2);
            // A watch line has its colon before its first space: "light:last ..." has them at 5
            // and 10 and is kept, while "playscript -> false" has no colon and stays only in
            // `out`. With no space at all, npos still compares greater.
            if (body.find(':') != std::string::npos && body.find(' ') > body.find(':')) {
                result.watched.push_back(body);
            }
        } else if (!line.empty()) {
            result.frames.push_back(line);
        }
    }
    return result;
}

} // namespace scenetest
