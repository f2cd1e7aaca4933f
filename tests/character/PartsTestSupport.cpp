/*
 * Makes input files for the part tests by running other programs in a folder the caller gives. One
 * function writes a cube list for boxsmith and returns the path of the mesh made from it; the
 * other packs files with zip. A non-zero exit code is reported with the program's output, but the
 * calling test goes on.
 */
#include "PartsTestSupport.h"

#include <fstream>

#include <gtest/gtest.h>

#include "BinDir.h"
#include "RunProcess.h"

namespace qorvtest {

std::string BoxsmithPart(const std::string &folder, const std::string &name,
                         const std::string &cubeLine) {
    {
        // The inner block closes the file, so the list is fully written before boxsmith starts.
        // Truncating drops the list of an earlier call.
        std::ofstream list(folder + "/blockparade.txt", std::ios::binary | std::ios::trunc);
        list << "file " << name << "\n" << cubeLine << "\n";
    }
    ProcessOptions options;
    options.folder = folder;
    const ProcessResult run = RunProcess(BinDir() + "/boxsmith", {}, options);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    return folder + "/" + name + ".obj";
}

void ZipFiles(const std::string &folder, const std::string &archive,
              const std::vector<std::string> &members) {
    // Quiet, and without extra file attributes in the archive.
    std::vector<std::string> args = {"-q", "-X", archive};
    args.insert(args.end(), members.begin(), members.end());
    ProcessOptions options;
    options.folder = folder;
    const ProcessResult run = RunProcess("zip", args, options);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
}

} // namespace qorvtest
