/*
 * Helpers that carry a show test from FIL text to checkable data: the text is written to disk, run
 * through the converter and read back as a script, and a finished trace's output is split into one
 * map per frame.
 */
#include "ShowSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "BinDir.h"
#include "RunProcess.h"
#include "ShotFolder.h"

namespace showtest {

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string FilScriptOfText(const std::string &name, const std::string &text) {
    const std::string in = scenetest::ShotFolder() + "/" + name;
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // converter opens it.
    std::ofstream(in, std::ios::binary) << text;
    const std::string out = in + ".qorv3";
    const std::string plugins = qorvtest::BinDir() + "/plugins/filter/Plover";
    const qorvtest::ProcessResult run =
        qorvtest::RunProcess(qorvtest::BinDir() + "/plover-convert",
                             {"--plugin", plugins + "/libPlover.so", "--fil",
                              plugins + "/defaultFil.fil", "--in", in, "--out", out});
    // A failed run is recorded but does not stop the test, so callers also check the returned
    // script for emptiness.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return ReadFile(out);
}

std::vector<std::map<std::string, std::string>> WatchesByFrame(const std::string &out) {
    std::vector<std::map<std::string, std::string>> frames;
    std::istringstream lines(out);
    std::string line;
    const std::regex frameLine("^\\d+ ");
    while (std::getline(lines, line)) {
        if (std::regex_search(line, frameLine)) {
            frames.emplace_back();
        } else if (!frames.empty() && line.rfind("  ", 0) == 0) {
            // The key runs from column 2 to the next space, so "  drawing:SUPER display=1 ..." is
            // stored under "drawing:SUPER"; a repeated name within a frame keeps its last line.
            frames.back()[line.substr(2, line.find(' ', 2) - 2)] = line;
        }
    }
    return frames;
}

} // namespace showtest
