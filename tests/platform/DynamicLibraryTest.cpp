/*
 * Compares the folder the program reports with the path realpath resolves, then opens a plugin by
 * bare name and by full path, calls a function from it and checks that empty, missing and null
 * arguments give null or false.
 */
#include "platform/DynamicLibrary.h"
#include "platform/ProgramFolder.h"

#include "BinDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

using qorv::platform::DynamicLibrary;
using qorv::platform::ProgramFolder;

TEST(DynamicLibrary, ProgramFolderIsTheResolvedFolderOfTheProgram) {
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(qorvtest::BinDir().c_str(), resolved), nullptr);
    EXPECT_EQ(ProgramFolder::Path(), resolved);
    EXPECT_EQ(ProgramFolder::Path().back() == '/', false);
}

TEST(DynamicLibrary, RelativePathsAreJoinedToTheProgramFolder) {
    void *byName = DynamicLibrary::Open("qorv_test_plugin.so");
    ASSERT_NE(byName, nullptr);
    void *byPath = DynamicLibrary::Open(ProgramFolder::Path() + "/qorv_test_plugin.so");
    EXPECT_EQ(byName, byPath); // the same module, loaded twice
    auto id = reinterpret_cast<int (*)()>(DynamicLibrary::Symbol(byName, "qorv_test_plugin_id"));
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id(), 1);
    // Each of the two opens is matched by a close, and id may not be called after the last one,
    // because its code can be unmapped.
    EXPECT_TRUE(DynamicLibrary::Close(byPath));
    EXPECT_TRUE(DynamicLibrary::Close(byName));
    EXPECT_EQ(DynamicLibrary::Open(""), nullptr);
    EXPECT_EQ(DynamicLibrary::Open("missing.so"), nullptr);
    EXPECT_EQ(DynamicLibrary::Symbol(nullptr, "x"), nullptr);
    EXPECT_FALSE(DynamicLibrary::Close(nullptr));
}
