/*
 * Checks how the Sys functions find, query and free shared libraries, and that an exception thrown
 * inside a plug-in can be caught here by its type. Two libraries export the same id function with
 * different results, 1 for the real plug-in and 2 for the decoy, so the id tells which file was
 * loaded.
 */
#include "foundation/QorvException.h"
#include "foundation/SysRuntime.h"

#include "BinDir.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace qorv;

namespace {

std::string CurrentFolder() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

std::wstring Wide(const std::string &ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

// Gives -1 when the module lacks the function, which matches neither library's id.
int IdOf(void *module) {
    auto id = reinterpret_cast<int (*)()>(SysGetProcAddress(module, "qorv_test_plugin_id"));
    return id ? id() : -1;
}

// Runs with a temporary current folder that holds a decoy under the plug-in's name.
class DynamicLibrary : public ::testing::Test {
protected:
    // The current folder is remembered before anything changes it. The decoy is copied under the
    // plug-in's name, so a search of the current folder would find it and report 2 instead of 1.
    void SetUp() override {
        m_previous = CurrentFolder();
        std::ifstream decoy(qorvtest::BinDir() + "/qorv_test_decoy.so", std::ios::binary);
        ASSERT_TRUE(decoy.good());
        m_dir.write("qorv_test_plugin.so", std::string(std::istreambuf_iterator<char>(decoy), {}));
        ASSERT_EQ(chdir(m_dir.path().c_str()), 0);
    }
    // Changes back while m_dir still exists; the folder is deleted only when the fixture is
    // destroyed.
    void TearDown() override { ASSERT_EQ(chdir(m_previous.c_str()), 0); }

    qorvtest::TempDir m_dir;
    std::string m_previous;
};

} // namespace

TEST_F(DynamicLibrary, BareNameLoadsFromTheProgramFolderNotTheCurrentOne) {
    void *module = SysLoadLibrary(L"qorv_test_plugin.so");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(IdOf(module), 1);
    // Loading must not leave the process in another folder.
    EXPECT_EQ(CurrentFolder(), m_dir.path());
    EXPECT_TRUE(SysFreeLibrary(module));
}

TEST_F(DynamicLibrary, AbsolutePathIsUsedAsGiven) {
    void *decoy = SysLoadLibrary(Wide(m_dir.file("qorv_test_plugin.so")).c_str());
    ASSERT_NE(decoy, nullptr);
    EXPECT_EQ(IdOf(decoy), 2);
    EXPECT_TRUE(SysFreeLibrary(decoy));
}

TEST_F(DynamicLibrary, FailuresGiveNullAndFalse) {
    EXPECT_EQ(SysLoadLibrary(nullptr), nullptr);
    EXPECT_EQ(SysLoadLibrary(L""), nullptr);
    EXPECT_EQ(SysLoadLibrary(L"q"), nullptr);
    EXPECT_EQ(SysLoadLibrary(L"no_such_plugin.so"), nullptr);
    void *module = SysLoadLibrary(L"qorv_test_plugin.so");
    ASSERT_NE(module, nullptr);
    // The two lookups fail for different reasons: a loaded module without that export, then a null
    // module with a name the plug-in does export.
    EXPECT_EQ(SysGetProcAddress(module, "fil_process"), nullptr);
    EXPECT_EQ(SysGetProcAddress(nullptr, "qorv_test_plugin_id"), nullptr);
    EXPECT_TRUE(SysFreeLibrary(module));
    EXPECT_FALSE(SysFreeLibrary(nullptr));
}

TEST(Exception, ThrownFromAHiddenPluginIsCaughtByType) {
    void *module = SysLoadLibrary(L"qorv_test_plugin.so");
    ASSERT_NE(module, nullptr);
    auto doThrow =
        reinterpret_cast<void (*)()>(SysGetProcAddress(module, "qorv_test_plugin_throw"));
    auto handlerLine =
        reinterpret_cast<int (*)()>(SysGetProcAddress(module, "qorv_test_plugin_handler_line"));
    // The plug-in reports the file and line of its own handler, so the test need not repeat a line
    // number that moves when the plug-in is edited.
    auto handlerFile = reinterpret_cast<const char *(*)()>(
        SysGetProcAddress(module, "qorv_test_plugin_handler_file"));
    ASSERT_TRUE(doThrow && handlerLine && handlerFile);
    bool caught = false;
    try {
        doThrow();
    } catch (QorvException &e) {
        caught = true;
        ASSERT_NE(e.GetMessage(), nullptr);
        EXPECT_STREQ(e.GetMessage(), "plug-in says 42");
        const ExceptionLocation *first = e.GetTrail();
        ASSERT_NE(first, nullptr);
        EXPECT_STREQ(first->file, "plugin_inner.cpp");
        EXPECT_EQ(first->line, 11);
        ASSERT_NE(first->next, nullptr);
        EXPECT_STREQ(first->next->file, handlerFile());
        EXPECT_EQ(first->next->line, handlerLine());
        EXPECT_EQ(first->next->next, nullptr);
    } catch (...) {
        ADD_FAILURE() << "caught, but not as qorv::QorvException";
    }
    EXPECT_TRUE(caught);
    // Freed only after the catch block has ended, so the exception object is gone before the
    // plug-in's code can be unloaded.
    EXPECT_TRUE(SysFreeLibrary(module));
}
