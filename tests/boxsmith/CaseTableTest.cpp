// The table of cases under tests/boxsmith/cases/<name>/: each holds the list (blockparade.txt,
// absent for a missing list), the files the run must leave (expected/, written by hand), the
// console output (stdout), the exit code (exit_code) and optionally a setup (lines
// "mkdir PATH" or "symlink PATH TARGET") and check_obj arguments per model ("NAME.obj ARGS...").
#include "BoxsmithTool.h"
#include "TempDir.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using namespace boxsmithtest;
using qorvtest::TempDir;

namespace {

const fs::path &CasesDir() {
    static const fs::path dir = SourcePath("cases");
    return dir;
}

// directory_iterator gives entries in no fixed order, so the names are sorted to keep the order of
// the tests the same from run to run.
std::vector<std::string> CaseNames() {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(CasesDir()))
        if (entry.is_directory())
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A missing file reads as no lines, which is what makes setup and check_obj optional. Blank lines
// are dropped, so every entry has a word at index 0 and callers use it without a check.
std::vector<std::vector<std::string>> ReadWordLines(const fs::path &path) {
    std::vector<std::vector<std::string>> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
        if (!w.empty())
            lines.push_back(w);
    }
    return lines;
}

//! Regular files under root (symbolic links not followed), relative, except the skipped ones.
std::set<std::string> FilesUnder(const fs::path &root, const std::set<std::string> &skip) {
    std::set<std::string> files;
    // A case that expects no files can do without an expected/ folder.
    if (!fs::exists(root))
        return files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string relative = fs::relative(it->path(), root).string();
        // skip is matched against the whole relative path, not as a prefix: after "mkdir out" the
        // entry out is skipped, but out/box.obj is still listed. is_regular_file follows links,
        // hence the separate link check.
        if (!skip.count(relative) && it->is_regular_file() && !it->is_symlink())
            files.insert(relative);
    }
    return files;
}

class CaseTable : public ::testing::TestWithParam<std::string> {};

TEST_P(CaseTable, Run) {
    const fs::path source = CasesDir() / GetParam();
    TempDir dir;
    // Paths the test itself puts in the folder, kept out of the comparison with expected/.
    std::set<std::string> made{"blockparade.txt"};
    if (fs::exists(source / "blockparade.txt"))
        dir.write("blockparade.txt", TempDir::read((source / "blockparade.txt").string()));
    // Steps run in file order, so a folder must come before what goes into it. A link's target is
    // stored as written, so a relative one resolves from the link's own folder. A bad line ends
    // the test before the program runs.
    for (const auto &step : ReadWordLines(source / "setup")) {
        if (step[0] == "mkdir" && step.size() == 2)
            fs::create_directories(dir.file(step[1]));
        else if (step[0] == "symlink" && step.size() == 3)
            fs::create_symlink(step[2], dir.file(step[1]));
        else
            FAIL() << "bad setup line " << step[0];
        made.insert(step[1]);
    }

    const qorvtest::ProcessResult run = RunBoxsmith(dir.path());
    EXPECT_EQ(run.out, TempDir::read((source / "stdout").string()));
    EXPECT_EQ(run.err, "");
    // stoi stops after the digits, so the file may end in a newline; a file with no number throws,
    // which fails the test.
    EXPECT_EQ(run.exitCode, std::stoi(TempDir::read((source / "exit_code").string())));

    // Exactly the expected files, byte for byte.
    const std::set<std::string> expected = FilesUnder(source / "expected", {});
    const std::set<std::string> written = FilesUnder(dir.path(), made);
    EXPECT_EQ(written, expected);
    for (const std::string &name : expected) {
        // A missing file has already failed the comparison of the sets, so its contents are not
        // read.
        if (!written.count(name))
            continue;
        EXPECT_EQ(TempDir::read(dir.file(name)),
                  TempDir::read((source / "expected" / name).string()))
            << name;
    }

    std::map<std::string, std::vector<std::string>> checkArgs;
    // A second line for the same model replaces the arguments of the first.
    for (const auto &line : ReadWordLines(source / "check_obj"))
        checkArgs[line[0]].assign(line.begin() + 1, line.end());
    for (const std::string &name : written) {
        if (fs::path(name).extension() != ".obj")
            continue;
        // A model that check_obj does not name gets an empty list here, so it is still checked,
        // with its path as the only argument.
        std::vector<std::string> args = checkArgs[name];
        args.push_back(dir.file(name));
        const qorvtest::ProcessResult check = RunPython("check_obj.py", args);
        EXPECT_EQ(check.exitCode, 0) << name << ":\n" << check.out << check.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CaseTable, ::testing::ValuesIn(CaseNames()),
                         [](const auto &info) { return info.param; });

} // namespace
