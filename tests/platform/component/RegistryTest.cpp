/*
 * Registers the test module into a private folder and checks the result from outside: Python reads
 * the files, the library looks the classes up, and the vynreg program's exit code and output are
 * compared with fixed texts. Tests take the folder, module link and environment from their own
 * PrivateRegistry. The exit codes keep two failures apart: 1 when the module reports an error,
 * whose code is then printed, and 2 when vynreg has no module it can call.
 */
#include "BinDir.h"
#include "ComponentTestSupport.h"
#include "SmallFileSystem.h"
#include "TestControlIds.h"
#include "platform/component/Component.h"
#include <algorithm>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace qc = qorv::component;
using qorvtest::RunProcess;

namespace vyntest {
namespace {

// Reads the registry's files with Python's own ini reader and prints the values we check.
const char *kReadBack = R"(
import configparser, os, sys
root, clsid, page = sys.argv[1], sys.argv[2], sys.argv[3]
c = configparser.RawConfigParser()
c.optionxform = str
c.read(os.path.join(root, 'CLSID', clsid + '.ini'), encoding='utf-8')
s = c['CLSID']
print('TypeName=' + s['TypeName'])
print('ProgID=' + s['ProgID'])
print('MiscStatus=' + s['MiscStatus'])
print('Module=' + s['Module'])
print('ThreadingModel=' + s['ThreadingModel'])
print('TypeLib=' + s['TypeLib'] + ' ' + s['Version'])
p = configparser.RawConfigParser()
p.read(os.path.join(root, 'ProgID', s['ProgID'] + '.ini'), encoding='utf-8')
print('ProgIDClass=' + p['ProgID']['CLSID'])
g = configparser.RawConfigParser()
g.optionxform = str
g.read(os.path.join(root, 'CLSID', page + '.ini'), encoding='utf-8')
print('PageName=' + g['CLSID']['TypeName'])
print('PageProgID=' + str('ProgID' in g['CLSID']))
print('PageProgIDFile=' + str(os.path.exists(os.path.join(root, 'ProgID', 'VynTest.Page.1.ini'))))
)";

// A foreign parser shows that the files are plain UTF-8 ini files. The output is compared as one
// text, so the prints in kReadBack and the lines expected here must stay in the same order.
TEST(Registration, WritesTheFilesPythonReadsBack) {
    PrivateRegistry registry;
    registry.Register();
    const qorvtest::ProcessResult r =
        RunProcess(qorvtest::Python(), {"-c", kReadBack, registry.Folder(),
                                        kSafeControlId.ToString(), kPageId.ToString()});
    ASSERT_EQ(0, r.exitCode) << r.err;
    // MiscStatus is stored in decimal: kMiscStatus is 0x20191, which is 131072 + 401 = 131473. The
    // page has a class file but no ProgID, neither as a key nor as a file of its own.
    const std::string expected = "TypeName=Vyn Test Control\n"
                                 "ProgID=VynTest.SafeControl.1\n"
                                 "MiscStatus=131473\n"
                                 "Module=" +
                                 registry.Link() +
                                 "\n"
                                 "ThreadingModel=Apartment\n"
                                 "TypeLib={8F9A3601-0457-4F0C-B293-72B584103284} 1.0\n"
                                 "ProgIDClass={CD8DDBF1-C6CE-4D78-8605-B5A081FC1F05}\n"
                                 "PageName=Vyn テスト プロパティ ページ\n"
                                 "PageProgID=False\n"
                                 "PageProgIDFile=False\n";
    EXPECT_EQ(expected, r.out);

    qc::ComponentRegistry::TypeLibEntry typeLib;
    ASSERT_TRUE(qc::ComponentRegistry::ReadTypeLib(kTypeLibId, L"1.0", &typeLib));
    EXPECT_EQ(L"VynTestLib", typeLib.name);
    // The size checks are ASSERTs because the lines after them index into the vectors.
    ASSERT_EQ(1u, typeLib.interfaces.size());
    ASSERT_EQ(2u, typeLib.interfaces[0].members.size());
    EXPECT_EQ(L"Caption", typeLib.interfaces[0].members[1].name);
    EXPECT_EQ(2, typeLib.interfaces[0].members[1].dispid);
    EXPECT_EQ(qc::Variant::E_VT_TEXT, typeLib.interfaces[0].members[1].type);
}

TEST(Registration, UnregisterRemovesTheClass) {
    PrivateRegistry registry;
    registry.Register();
    const qorvtest::ProcessResult r = registry.Vynreg(true);
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("0x00000000\n", r.out);
    qc::ComPtr<qc::Unknown> object;
    // ProgID and CLSID have separate files, so both lookups are tried: one could survive if only
    // the other were removed.
    EXPECT_EQ(qc::REGDB_E_CLASSNOTREG,
              qc::CreateInstanceByProgId(kSafeProgId, nullptr, qc::Unknown::IID, object.Out()));
    EXPECT_EQ(qc::REGDB_E_CLASSNOTREG,
              qc::CreateInstance(kSafeControlId, nullptr, qc::Unknown::IID, object.Out()));
    struct stat info;
    EXPECT_NE(0, stat((registry.Folder() + "/TypeLib/" + kTypeLibId.ToString()).c_str(), &info));
}

// Makes a registry folder unwritable. Root ignores permission bits, so there a plain file takes
// the folder's place instead.
void MakeUnwritable(const qorvtest::TempDir &dir, const std::string &path) {
    if (geteuid() == 0) {
        // write() takes a path relative to the temporary folder, so that folder's path and the
        // slash after it are cut off: /tmp/t/data/x under /tmp/t becomes data/x.
        dir.write(path.substr(dir.path().size() + 1), "not a folder");
    } else {
        // Mode 0555 allows listing but no new entries. mkdir makes only the last part of the path,
        // so the parent must exist already.
        ASSERT_EQ(0, mkdir(path.c_str(), 0555));
    }
}

struct FailedStep {
    const char *folder;
    const char *printed;
};

// Blocks one subfolder at a time so that a single step fails. With CLSID blocked the type library
// can still be written, so the class code comes out.
TEST(Registration, FailedStepGivesItsCode) {
    const FailedStep cases[] = {
        {"TypeLib", "0x80040200\n"}, // SELFREG_E_TYPELIB
        {"CLSID", "0x80040201\n"},   // SELFREG_E_CLASS
    };
    for (const FailedStep &c : cases) {
        SCOPED_TRACE(c.folder);
        PrivateRegistry registry;
        // This file brings the components folder into being, which the mkdir in MakeUnwritable
        // needs as its parent.
        registry.Dir().write("data/VynPlayer/components/.keep", "");
        MakeUnwritable(registry.Dir(), registry.Folder() + "/" + c.folder);
        const qorvtest::ProcessResult r = registry.Vynreg(false);
        EXPECT_EQ(1, r.exitCode);
        EXPECT_EQ(c.printed, r.out);
    }
}

// A registry folder on a full or read-only disk: vynreg names the folder and the cause beside
// the module's code, and the failed registration leaves no empty folders behind.
TEST(Registration, AFolderThatTakesNothingIsToldWithItsCause) {
    // `first` asks for a read-only mount; `second` is the system's error text for that cause.
    const std::pair<bool, const char *> cases[] = {{false, "No space left on device"},
                                                   {true, "Read-only file system"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.second);
        PrivateRegistry registry;
        const std::string data = registry.Dir().file("data");
        if (!qorvtest::MountSmallFileSystem(data, c.first)) {
            GTEST_SKIP() << "no private mounts here (they need root)";
        }
        if (!c.first) {
            ASSERT_TRUE(qorvtest::FillFileSystem(data));
        }
        const qorvtest::ProcessResult r = registry.Vynreg(false);
        EXPECT_EQ(1, r.exitCode);
        // Nothing can be written here at all, so getting the type library code shows that this
        // step fails before the classes are reached.
        EXPECT_EQ("0x80040200\n", r.out); // SELFREG_E_TYPELIB, as the module says it
        EXPECT_EQ("vynreg: the registration cannot be written: " + data + ": " + c.second + "\n",
                  r.err);
        struct stat info;
        EXPECT_NE(0, stat((data + "/VynPlayer").c_str(), &info)) << "a folder was left";
        qorvtest::UnmountSmallFileSystem(data);
    }
}

// A text file, a library without the entry points and a missing argument all end in 2, so a caller
// can tell them from a registration that failed.
TEST(Registration, NonModuleIsRefused) {
    PrivateRegistry registry;
    const std::string text = registry.Dir().write("plain.so", "not a module\n");
    qorvtest::ProcessOptions options;
    options.setEnv = registry.Env();
    qorvtest::ProcessResult r = RunProcess(qorvtest::BinDir() + "/vynreg", {text}, options);
    EXPECT_EQ(2, r.exitCode);
    EXPECT_NE(std::string::npos, r.err.find("vynreg: ")) << r.err;
    // Standard output carries the module's result code, so it stays empty when no module was
    // called.
    EXPECT_EQ("", r.out);
    // A real library without the four exports is no module either.
    r = RunProcess(qorvtest::BinDir() + "/vynreg", {qorvtest::BinDir() + "/libvyncomponent.so"},
                   options);
    EXPECT_EQ(2, r.exitCode);
    EXPECT_NE(std::string::npos, r.err.find("not a component module")) << r.err;
    r = RunProcess(qorvtest::BinDir() + "/vynreg", {}, options);
    EXPECT_EQ(2, r.exitCode);
}

// The names come from the dynamic symbol table, so a helper that leaks out fails the test just as
// a missing entry point does.
TEST(Registration, ModuleExportsExactlyTheFourEntryPoints) {
    const qorvtest::ProcessResult r =
        RunProcess("nm", {"-D", "--defined-only", PrivateRegistry::Target()});
    ASSERT_EQ(0, r.exitCode) << r.err;
    std::vector<std::string> names;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        // nm ends a line with the type letter and the name, so the name follows the last space:
        // "0000000000001a20 T DllGetClassObject" gives DllGetClassObject.
        const std::size_t space = line.rfind(' ');
        const std::string name = line.substr(space + 1);
        // The version node the script defines is not an export.
        if (line.find(" A ") == std::string::npos)
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = {"DllCanUnloadNow", "DllGetClassObject",
                                               "DllRegisterServer", "DllUnregisterServer"};
    EXPECT_EQ(expected, names) << r.out;
}

// A relative path would make the registry depend on the current directory, so the folder must fall
// back to the one under HOME.
TEST(Registry, RelativeDataHomeIsIgnored) {
    const char *home = std::getenv("HOME");
    PrivateRegistry registry;
    setenv("XDG_DATA_HOME", "relative/data", 1);
    const std::string expected =
        std::string(home ? home : "") + "/.local/share/VynPlayer/components";
    if (home && home[0] == '/') {
        EXPECT_EQ(expected, qc::ComponentRegistry::Folder());
    }
    // The trailing slash must not turn into a double slash in the resulting folder.
    setenv("XDG_DATA_HOME", registry.Dir().file("data/").c_str(), 1);
    EXPECT_EQ(registry.Folder(), qc::ComponentRegistry::Folder());
}

// A ProgID becomes a file name, so a separator in it could lead out of the ProgID folder. Lookups
// follow the same rule as writes and report an unregistered class.
TEST(Registry, ProgIdMustBeAPlainName) {
    PrivateRegistry registry;
    qc::ComponentRegistry::ClassEntry entry;
    entry.clsid = kPageId;
    entry.module = "/nowhere.so";
    for (const wchar_t *bad : {L"../escape", L"a/b", L".hidden"}) {
        entry.progId = bad;
        EXPECT_FALSE(qc::ComponentRegistry::WriteClass(entry));
        qc::Guid clsid;
        EXPECT_EQ(qc::REGDB_E_CLASSNOTREG, qc::ClsidFromProgId(bad, &clsid));
    }
}

} // namespace
} // namespace vyntest
