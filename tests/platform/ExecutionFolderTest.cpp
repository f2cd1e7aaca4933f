// The engine's folder (the file holding its code) and the execution folder that the variable
// can replace; never the current folder.
#include "platform/ProgramFolder.h"

#include <dlfcn.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include "BinDir.h"
#include "ExecutionFolder.h"
#include "TempDir.h"

namespace {

using qorv::platform::ProgramFolder;

// Since realpath succeeds only on something that exists, a missing path gives "". Comparing
// resolved paths keeps the tests right when the temporary folder is itself reached through a link.
std::string Resolved(const std::string &path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? resolved : "";
}

//! Runs with the variable removed, restoring it afterwards.
struct WithoutVariable {
    // Members are initialised before the constructor body runs, so the unsetenv below acts last
    // and leaves the variable absent, not merely empty.
    qorvtest::ExecutionFolder saved{""};
    WithoutVariable() { unsetenv(qorvtest::ExecutionFolder::Variable()); }
};

TEST(EngineFolder, LinkedIntoTheProgramIsTheProgramFolder) {
    EXPECT_EQ(ProgramFolder::EngineFolder(), Resolved(qorvtest::BinDir()));
    EXPECT_EQ(ProgramFolder::EngineFolder(), ProgramFolder::Path());
}

TEST(EngineFolder, InALibraryIsTheLibraryFolder) {
    qorvtest::TempDir dir;
    const std::string copy = dir.path() + "/sub/engine_probe.so";
    std::filesystem::create_directories(dir.path() + "/sub");
    // The library is copied to a folder other than the program's, so an answer that named the
    // program's folder would fail the comparison below.
    std::filesystem::copy_file(qorvtest::BinDir() + "/qorv_engine_folder_probe.so", copy);
    void *module = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    using Probe = const char *(*)();
    auto probe = reinterpret_cast<Probe>(dlsym(module, "qorv_probe_engine_folder"));
    ASSERT_NE(probe, nullptr);
    // The returned characters may live in the library, so they are copied into a string and
    // compared before dlclose can unmap them.
    EXPECT_EQ(std::string(probe()), Resolved(dir.path() + "/sub"));
    dlclose(module);
}

TEST(ExecutionFolder, EngineFolderWithoutTheVariable) {
    WithoutVariable none;
    qorvtest::TempDir current;
    char saved[PATH_MAX];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(current.path().c_str()), 0);
    const ProgramFolder::Execution execution = ProgramFolder::ExecutionFolder();
    // Goes back before the comparisons, so that later tests start in the folder this one started
    // in.
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_EQ(execution.folder, ProgramFolder::EngineFolder());
    EXPECT_NE(execution.folder, Resolved(current.path()));
    EXPECT_EQ(execution.ignoredVariable, "");
}

TEST(ExecutionFolder, TheVariableNamingAFolderWins) {
    qorvtest::TempDir dir;
    struct Case {
        std::string value;
        std::string folder;
    };
    // Different spellings of one folder must give one resolved path: a trailing "/" or "/./"
    // disappears, and only the root keeps its slash.
    const Case cases[] = {
        {dir.path(), Resolved(dir.path())},
        {dir.path() + "/", Resolved(dir.path())},
        {dir.path() + "/./", Resolved(dir.path())},
        {"/", "/"},
    };
    for (const Case &c : cases) {
        qorvtest::ExecutionFolder variable(c.value);
        const ProgramFolder::Execution execution = ProgramFolder::ExecutionFolder();
        EXPECT_EQ(execution.folder, c.folder) << c.value;
        EXPECT_EQ(execution.ignoredVariable, "") << c.value;
    }
}

TEST(ExecutionFolder, AVariableNamingNoFolderIsIgnored) {
    qorvtest::TempDir dir;
    const std::string file = dir.write("file.txt", "not a folder");
    // Three ways to name no folder: an absolute path with nothing there, an existing regular file,
    // and a relative name that is missing. Each falls back to the engine's folder and is handed
    // back unchanged in ignoredVariable.
    const std::string cases[] = {dir.path() + "/missing", file, "relative-missing"};
    for (const std::string &value : cases) {
        qorvtest::ExecutionFolder variable(value);
        const ProgramFolder::Execution execution = ProgramFolder::ExecutionFolder();
        EXPECT_EQ(execution.folder, ProgramFolder::EngineFolder()) << value;
        EXPECT_EQ(execution.ignoredVariable, value);
    }
    // An empty variable counts as unset.
    qorvtest::ExecutionFolder empty("");
    EXPECT_EQ(ProgramFolder::ExecutionFolder().folder, ProgramFolder::EngineFolder());
    EXPECT_EQ(ProgramFolder::ExecutionFolder().ignoredVariable, "");
}

} // namespace
