// The control module without a display: registration, type information, the calls a host makes
// and property bags.
#include "BinDir.h"
#include "ControlTree.h"
#include "platform/component/Component.h"

#include <algorithm>
#include <cctype>
#include <sstream>
#include <sys/stat.h>

namespace qc = qorv::component;
using qc::ComPtr;
using qc::Variant;

namespace vynaxtest {
namespace {

const char *const kProgId = "VYNPLAYERAX.VynplayerAxCtrl.1";
// The expected text in the registration test spells this id out again, in the ProgIDClass row, so
// both places must change together.
const char *const kControlId = "{BE96B9C3-BAF7-4D25-A2DB-0ACACE28F09A}";
const char *const kPageId = "{1BBFAD8B-6921-4262-A1CA-CB60706C7EBF}";
// It is written by hand a second time in the TypeLib row the registration test expects, and it
// also names the TypeLib entry that unregistering must remove.
const char *const kTypeLibId = "{BA96651E-0090-47CC-B373-150172DA79B3}";

// Returns a value, so it can only use EXPECT, since a gtest ASSERT needs a void function. A text
// that does not parse is reported with the text itself, and the test goes on with whatever Parse
// left in the guid.
qc::Guid GuidOf(const char *text) {
    qc::Guid guid;
    EXPECT_TRUE(qc::Guid::Parse(std::string(text), &guid)) << text;
    return guid;
}

// Reads the registry's files with Python's own ini reader.
const char *kReadBack = R"(
import configparser, os, sys
root, clsid, page = sys.argv[1], sys.argv[2], sys.argv[3]
def read(path):
    c = configparser.RawConfigParser()
    c.optionxform = str
    if not c.read(path, encoding='utf-8'):
        return None
    return c
c = read(os.path.join(root, 'CLSID', clsid + '.ini'))['CLSID']
for key in ['TypeName', 'ProgID', 'Module', 'ThreadingModel', 'Control', 'MiscStatus',
            'ToolboxBitmap', 'TypeLib', 'Version']:
    print(key + '=' + c[key])
print('ProgIDClass=' + read(os.path.join(root, 'ProgID', c['ProgID'] + '.ini'))['ProgID']['CLSID'])
g = read(os.path.join(root, 'CLSID', page + '.ini'))['CLSID']
print('PageName=' + g['TypeName'])
print('PageProgID=' + str('ProgID' in g))
print('ProgIDFiles=' + ','.join(sorted(os.listdir(os.path.join(root, 'ProgID')))))
)";

// Compares one block of text, so a missing, extra or changed row fails. That the page has no
// ProgID is checked twice: its own file lacks the key, and the ProgID folder lists a single file,
// the control's.
TEST(Registration, WritesTheControlAndThePageWithoutItsProgId) {
    ControlTree tree;
    ASSERT_NO_FATAL_FAILURE(tree.Register());
    // With -c Python sets argv[0] to "-c", so the folder, the control id and the page id arrive as
    // argv[1] to argv[3], as the script reads them.
    const qorvtest::ProcessResult r = qorvtest::RunProcess(
        qorvtest::Python(), {"-c", kReadBack, tree.RegistryFolder(), kControlId, kPageId});
    // A registry file that cannot be read makes the script raise, because its reader returns None
    // and that is then indexed. The exit code catches this here, with Python's traceback as the
    // message, before half an output is compared.
    ASSERT_EQ(0, r.exitCode) << r.err;
    // The rows stand in the order the script prints them, not the order in the file. Module is the
    // only one known at run time alone, which is why the text is put together here. MiscStatus is
    // decimal: 131473 is the 0x20191 that the live control answers in StatusTypeNameAndOnePage.
    const std::string expected = std::string("TypeName=VynplayerAx コントロール\n"
                                             "ProgID=VYNPLAYERAX.VynplayerAxCtrl.1\n"
                                             "Module=") +
                                 tree.Link() +
                                 "\n"
                                 "ThreadingModel=Apartment\n"
                                 "Control=1\n"
                                 "MiscStatus=131473\n"
                                 "ToolboxBitmap=221\n"
                                 "TypeLib={BA96651E-0090-47CC-B373-150172DA79B3}\n"
                                 "Version=1.0\n"
                                 "ProgIDClass={BE96B9C3-BAF7-4D25-A2DB-0ACACE28F09A}\n"
                                 "PageName=VynplayerAx プロパティ ページ\n"
                                 "PageProgID=False\n"
                                 "ProgIDFiles=VYNPLAYERAX.VynplayerAxCtrl.1.ini\n";
    EXPECT_EQ(expected, r.out);
}

// Registers first, because the paths checked below would be absent in a fresh tree anyway and the
// test would prove nothing.
TEST(Registration, UnregisteringRemovesEveryRow) {
    ControlTree tree;
    ASSERT_NO_FATAL_FAILURE(tree.Register());
    const qorvtest::ProcessResult r = tree.Vynreg(true);
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("0x00000000\n", r.out);
    // One path for each thing registration leaves behind: the two class files, the ProgID file and
    // the type library's entry, which has no .ini ending.
    const std::string paths[] = {
        tree.RegistryFolder() + "/CLSID/" + kControlId + ".ini",
        tree.RegistryFolder() + "/CLSID/" + kPageId + ".ini",
        tree.RegistryFolder() + "/ProgID/VYNPLAYERAX.VynplayerAxCtrl.1.ini",
        tree.RegistryFolder() + "/TypeLib/" + kTypeLibId,
    };
    for (const std::string &path : paths) {
        struct stat info;
        // stat gives 0 for anything that exists, file or folder, so one check serves all four
        // paths.
        EXPECT_NE(0, stat(path.c_str(), &info)) << path;
    }
}

TEST(TypeInformation, HoldsTheLibraryInterfacesAndHelpStringsExactly) {
    ControlTree tree;
    // The type library is read back in this process, so the tree must apply here too. The
    // registration tests above look at the registry through a child process or by path and do
    // without this call.
    tree.ApplyHere();
    ASSERT_NO_FATAL_FAILURE(tree.Register());
    qc::ComponentRegistry::TypeLibEntry library;
    // The version is part of the lookup and must agree with the Version=1.0 row that registration
    // writes.
    ASSERT_TRUE(qc::ComponentRegistry::ReadTypeLib(GuidOf(kTypeLibId), L"1.0", &library));
    EXPECT_EQ(L"vynplayeraxLib", library.name);
    EXPECT_EQ(L"vynplayerax ActiveX コントロール モジュール", library.helpString);
    EXPECT_EQ(L"vynplayerax.hlp", library.helpFile);
    // Fatal on purpose: interfaces[0] and interfaces[1] are used below and would be out of range
    // with fewer. The order counts as well, properties first and events second.
    ASSERT_EQ(2u, library.interfaces.size());
    const auto &dispatch = library.interfaces[0];
    EXPECT_EQ(L"_Dvynplayerax", dispatch.name);
    EXPECT_EQ(L"VynplayerAx コントロール のディスパッチ インターフェイスです。", dispatch.helpString);
    struct Row {
        const wchar_t *name;
        int32_t dispid;
        Variant::E_VARIANT_TYPE type;
        const wchar_t *help;
    };
    // These dispids are the bare 1, 2 and 3 that the ControlCalls tests pass to Put and Get. Both
    // sizes are typed UI4, which is why a text put into them has to convert.
    const Row rows[] = {{L"TargetScript", 1, Variant::E_VT_TEXT, L"プロパティ TargetScript"},
                        {L"PlayerSizeX", 2, Variant::E_VT_UI4, L"プロパティ PlayerSizeX"},
                        {L"PlayerSizeY", 3, Variant::E_VT_UI4, L"プロパティ PlayerSizeY"}};
    // Stops here if the count is wrong, as the loop indexes three members without looking at the
    // size.
    ASSERT_EQ(3u, dispatch.members.size());
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].name, dispatch.members[i].name);
        EXPECT_EQ(rows[i].dispid, dispatch.members[i].dispid);
        EXPECT_EQ(rows[i].type, dispatch.members[i].type);
        EXPECT_EQ(rows[i].help, dispatch.members[i].helpString);
    }
    const auto &events = library.interfaces[1];
    EXPECT_EQ(L"_DvynplayeraxEvents", events.name);
    EXPECT_EQ(L"VynplayerAx コントロール のイベント インターフェイスです。", events.helpString);
    // The event interface is described in the library although it has no members, so a host finds
    // it by name and gets an empty list.
    EXPECT_TRUE(events.members.empty());
}

// The control made in this process, as a host makes it.
class ControlCalls : public testing::Test {
protected:
    // Registration comes before creation because the ProgID is looked up in the tree's registry. A
    // fatal failure inside Register only leaves Register, so the wrapper is needed to end SetUp as
    // well; gtest then skips the test body and control_ is not used while empty.
    void SetUp() override {
        tree_.ApplyHere();
        ASSERT_NO_FATAL_FAILURE(tree_.Register());
        ASSERT_EQ(qc::S_OK, qc::CreateInstanceByProgId(L"VYNPLAYERAX.VynplayerAxCtrl.1", nullptr,
                                                       qc::Dispatch::IID, control_.Out()));
    }
    int32_t Put(int32_t dispid, const Variant &value) {
        // Invoke takes a pointer it may write through, so the constant argument is copied first.
        // The status goes back unchecked, which lets a test expect a refusal such as
        // DISP_E_TYPEMISMATCH.
        Variant v = value;
        return control_->Invoke(dispid, qc::Dispatch::E_INVOKE_PROPERTYPUT, &v);
    }
    Variant Get(int32_t dispid) {
        Variant v;
        // A failed get is recorded but does not stop the test; the caller still receives the
        // variant and compares it.
        EXPECT_EQ(qc::S_OK, control_->Invoke(dispid, qc::Dispatch::E_INVOKE_PROPERTYGET, &v));
        return v;
    }
    // Asks the one control for another of its interfaces. What is put through control_ is
    // therefore seen by the returned pointer, and the persistence tests depend on that.
    template <class T> ComPtr<T> As() {
        ComPtr<T> p;
        EXPECT_EQ(qc::S_OK, p.From(control_.Get()));
        return p;
    }

    ControlTree tree_;
    // Declared after tree_, so it is destroyed first: the control is released while the registry
    // tree it came from still exists.
    ComPtr<qc::Dispatch> control_;
};

TEST_F(ControlCalls, NamesGiveTheirDispidsInAnyCase) {
    const std::pair<const wchar_t *, int32_t> names[] = {
        {L"TargetScript", 1}, {L"playersizex", 2}, {L"PLAYERSIZEY", 3}};
    for (const auto &name : names) {
        int32_t dispid = 0;
        EXPECT_EQ(qc::S_OK, control_->GetIDOfName(name.first, &dispid));
        EXPECT_EQ(name.second, dispid);
    }
    int32_t dispid = 0;
    // A name outside the three and a dispid one past the last, 4, fail with different codes:
    // unknown name for the lookup, member not found for the call.
    EXPECT_EQ(qc::DISP_E_UNKNOWNNAME, control_->GetIDOfName(L"Play", &dispid));
    Variant v;
    EXPECT_EQ(qc::DISP_E_MEMBERNOTFOUND,
              control_->Invoke(4, qc::Dispatch::E_INVOKE_PROPERTYGET, &v));
}

TEST_F(ControlCalls, StatusTypeNameAndOnePage) {
    ComPtr<qc::OleControl> ole = As<qc::OleControl>();
    uint32_t status = 0;
    EXPECT_EQ(qc::S_OK, ole->GetMiscStatus(&status));
    EXPECT_EQ(0x20191u, status);
    std::wstring name;
    EXPECT_EQ(qc::S_OK, ole->GetUserTypeName(&name));
    EXPECT_EQ(L"VynplayerAx コントロール", name);

    ComPtr<qc::SpecifyPropertyPages> pages = As<qc::SpecifyPropertyPages>();
    uint32_t count = 0;
    EXPECT_EQ(qc::S_OK, pages->GetPageCount(&count));
    EXPECT_EQ(1u, count);
    qc::Guid page;
    EXPECT_EQ(qc::S_OK, pages->GetPage(0, &page));
    EXPECT_EQ(GuidOf(kPageId), page);
    // Pages count from 0, so 1 is already past the only one. The refused call gets the same
    // variable, and the creation below still uses the id that page 0 put there.
    EXPECT_EQ(qc::E_INVALIDARG, pages->GetPage(1, &page));

    // The page is made through its own registration, and captions itself from string 200.
    ComPtr<qc::PropertyPage> made;
    ASSERT_EQ(qc::S_OK, qc::CreateInstance(page, nullptr, qc::PropertyPage::IID, made.Out()));
    std::wstring caption;
    int32_t width = 0, height = 0;
    EXPECT_EQ(qc::S_OK, made->GetPageInfo(&caption, &width, &height));
    EXPECT_EQ(L"全般", caption);
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);

    ComPtr<qc::PersistPropertyBag> persist = As<qc::PersistPropertyBag>();
    qc::Guid clsid;
    // The class id a host would store with the bag is the control's own, not that of the page made
    // just above.
    EXPECT_EQ(qc::S_OK, persist->GetClassID(&clsid));
    EXPECT_EQ(GuidOf(kControlId), clsid);
}

TEST_F(ControlCalls, SafetyAnswersThreeAndRefusesNullOuts) {
    ComPtr<qc::ObjectSafety> safety = As<qc::ObjectSafety>();
    const qc::Guid interfaces[] = {qc::Dispatch::IID, qc::PersistPropertyBag::IID,
                                   GuidOf("{00000000-1111-2222-3333-444444444444}")};
    // The answer does not depend on the interface asked for: the third id gets the same 3 and 3 as
    // the two real interfaces.
    for (const qc::Guid &iid : interfaces) {
        uint32_t supported = 0, enabled = 0;
        EXPECT_EQ(qc::S_OK, safety->GetInterfaceSafetyOptions(iid, &supported, &enabled));
        EXPECT_EQ(3u, supported);
        EXPECT_EQ(3u, enabled);
    }
    // 77 is a value the call would not give, so finding it afterwards shows that neither out
    // parameter is written when the other one is null.
    uint32_t untouched = 77;
    EXPECT_EQ(qc::E_POINTER,
              safety->GetInterfaceSafetyOptions(qc::Dispatch::IID, nullptr, &untouched));
    EXPECT_EQ(77u, untouched);
    EXPECT_EQ(qc::E_POINTER,
              safety->GetInterfaceSafetyOptions(qc::Dispatch::IID, &untouched, nullptr));
    EXPECT_EQ(77u, untouched);
    // Each pair is accepted whatever its bits, including {1, 2}, where the second value has a bit
    // that the first lacks.
    const uint32_t options[][2] = {{0, 0}, {3, 3}, {0xFFFFFFFF, 0xFFFFFFFF}, {1, 2}};
    for (const auto &o : options)
        EXPECT_EQ(qc::S_OK, safety->SetInterfaceSafetyOptions(qc::Unknown::IID, o[0], o[1]));
}

TEST_F(ControlCalls, BagRoundTripKeepsTheKeysInOrder) {
    // The blank and the lone percent sign would show any escaping or unescaping on the way into
    // the bag and out again.
    ASSERT_EQ(qc::S_OK, Put(1, Variant::Text(L"http://127.0.0.1/a b%/red.qorv3")));
    // Put as text but held as a number: the bag below gets "640" and the second control answers
    // UI4(640).
    ASSERT_EQ(qc::S_OK, Put(2, Variant::Text(L"640")));
    ASSERT_EQ(qc::S_OK, Put(3, Variant::UI4(4294967295u)));
    ComPtr<qc::PersistPropertyBag> persist = As<qc::PersistPropertyBag>();
    qc::PropertyBagStore *bag = qc::PropertyBagStore::Create();
    EXPECT_EQ(qc::S_OK, persist->Save(bag, true));
    // Compared as a vector, so the order of the keys counts and not only their values. _Version
    // comes first, and the numbers are stored as text.
    const std::vector<std::pair<std::wstring, std::wstring>> expected = {
        {L"_Version", L"65536"},
        {L"TargetScript", L"http://127.0.0.1/a b%/red.qorv3"},
        {L"PlayerSizeX", L"640"},
        {L"PlayerSizeY", L"4294967295"}};
    EXPECT_EQ(expected, bag->Items());

    // A second, fresh control, made by class id, can have these values only from the bag.
    ComPtr<qc::Dispatch> other;
    ASSERT_EQ(qc::S_OK, qc::CreateInstance(GuidOf(kControlId), nullptr, qc::Dispatch::IID,
                                           other.Out()));
    ComPtr<qc::PersistPropertyBag> otherPersist;
    ASSERT_EQ(qc::S_OK, otherPersist.From(other.Get()));
    EXPECT_EQ(qc::S_OK, otherPersist->Load(bag));
    // Loading is not a change: S_FALSE means there is nothing to save.
    EXPECT_EQ(qc::S_FALSE, otherPersist->IsDirty());
    Variant v;
    ASSERT_EQ(qc::S_OK, other->Invoke(1, qc::Dispatch::E_INVOKE_PROPERTYGET, &v));
    EXPECT_EQ(Variant::Text(L"http://127.0.0.1/a b%/red.qorv3"), v);
    ASSERT_EQ(qc::S_OK, other->Invoke(2, qc::Dispatch::E_INVOKE_PROPERTYGET, &v));
    EXPECT_EQ(Variant::UI4(640), v);
    ASSERT_EQ(qc::S_OK, other->Invoke(3, qc::Dispatch::E_INVOKE_PROPERTYGET, &v));
    EXPECT_EQ(Variant::UI4(4294967295u), v);
    // The store is held by a plain pointer, not a ComPtr, so the reference from Create is given
    // back by hand after the last use.
    bag->Release();
}

TEST_F(ControlCalls, LoadAcceptsAnotherVersionAndKeepsWhatDoesNotConvert) {
    ASSERT_EQ(qc::S_OK, Put(1, Variant::Text(L"http://x/kept.qorv3")));
    ASSERT_EQ(qc::S_OK, Put(2, Variant::UI4(320)));
    ASSERT_EQ(qc::S_OK, Put(3, Variant::UI4(240)));
    struct Case {
        const wchar_t *x;
        const wchar_t *y;
        uint32_t wantX;
        uint32_t wantY;
    };
    // The cases run in order on one control, so each starts from what the last one left. Each key
    // stands alone: in the third row 4294967296, one more than 32 bits hold, leaves x at 320 while
    // y still becomes 500.
    const Case cases[] = {
        {L"-1", L"abc", 320, 240},         // refused: the current values stay
        {L"", L"12a", 320, 240},
        {L"4294967296", L"500", 320, 500}, // too large for 32 bits
        {L"800", L"600", 800, 600},
    };
    ComPtr<qc::PersistPropertyBag> persist = As<qc::PersistPropertyBag>();
    for (const Case &c : cases) {
        // Copying wide characters one by one into a narrow string works here because the x texts
        // are plain ASCII.
        SCOPED_TRACE(std::string(c.x, c.x + wcslen(c.x)));
        qc::PropertyBagStore *bag = qc::PropertyBagStore::Create();
        // One more than the 65536 that Save writes; Load still succeeds and still takes the sizes.
        bag->Write(L"_Version", Variant::Text(L"65537"));
        bag->Write(L"PlayerSizeX", Variant::Text(c.x));
        bag->Write(L"PlayerSizeY", Variant::Text(c.y));
        EXPECT_EQ(qc::S_OK, persist->Load(bag));
        bag->Release();
        EXPECT_EQ(Variant::UI4(c.wantX), Get(2));
        EXPECT_EQ(Variant::UI4(c.wantY), Get(3));
        // A bag without the key keeps the script.
        EXPECT_EQ(Variant::Text(L"http://x/kept.qorv3"), Get(1));
    }
    // A put that does not convert is refused and changes nothing.
    EXPECT_EQ(qc::DISP_E_TYPEMISMATCH, Put(2, Variant::Text(L"-1")));
    // 800 is what the last case loaded. Load skips a bad value and reports success, while a put of
    // the same "-1" reports the mismatch.
    EXPECT_EQ(Variant::UI4(800), Get(2));
}

TEST_F(ControlCalls, ResetKeepsTheValuesAndAPutOnlyMarksTheControlDirty) {
    ComPtr<qc::PersistPropertyBag> persist = As<qc::PersistPropertyBag>();
    // On a control nothing was put into, this leaves empty text, zeros and a clean state; the
    // second InitNew below finds values and must keep them.
    EXPECT_EQ(qc::S_OK, persist->InitNew());
    EXPECT_EQ(qc::S_FALSE, persist->IsDirty());
    EXPECT_EQ(Variant::Text(L""), Get(1));
    EXPECT_EQ(Variant::UI4(0), Get(2));
    EXPECT_EQ(Variant::UI4(0), Get(3));
    ASSERT_EQ(qc::S_OK, Put(1, Variant::Text(L"http://x/a.qorv3")));
    EXPECT_EQ(qc::S_OK, persist->IsDirty());
    ASSERT_EQ(qc::S_OK, Put(2, Variant::UI4(100)));
    EXPECT_EQ(qc::S_OK, persist->InitNew());
    EXPECT_EQ(Variant::Text(L"http://x/a.qorv3"), Get(1));
    EXPECT_EQ(Variant::UI4(100), Get(2));
    qc::PropertyBagStore *bag = qc::PropertyBagStore::Create();
    EXPECT_EQ(qc::S_OK, persist->Save(bag, false));
    // Still dirty after both the second InitNew and a save with false: neither clears the mark.
    // Only the save with true below does.
    EXPECT_EQ(qc::S_OK, persist->IsDirty());
    EXPECT_EQ(qc::S_OK, persist->Save(bag, true));
    EXPECT_EQ(qc::S_FALSE, persist->IsDirty());
    bag->Release();
}

TEST(Module, ExportsExactlyTheFourEntryPoints) {
    const std::string module = qorvtest::BinDir() + "/libvynplayerax.so";
    // Lists the dynamic symbols the module itself defines, so what it merely imports does not
    // appear.
    const qorvtest::ProcessResult r = qorvtest::RunProcess("nm", {"-D", "--defined-only", module});
    ASSERT_EQ(0, r.exitCode) << r.err;
    std::vector<std::string> names;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        // Only global symbols count: not the version node the script defines ("A"), nor a
        // local one that an instrumented build lists ("t").
        std::istringstream fields(line);
        std::string address, type, name;
        // A line reads address, type, name. "0000000000001139 T DllCanUnloadNow" gives type "T",
        // which is upper case and not "A", so the name is kept.
        fields >> address >> type >> name;
        if (type.size() == 1 && std::isupper(static_cast<unsigned char>(type[0])) && type != "A")
            names.push_back(name);
    }
    // Sorted so that the order nm prints in does not matter; the expected names below must stay
    // alphabetical for the same reason.
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = {"DllCanUnloadNow", "DllGetClassObject",
                                               "DllRegisterServer", "DllUnregisterServer"};
    // Equality works both ways: a symbol exported by accident fails as surely as a missing entry
    // point.
    EXPECT_EQ(expected, names) << r.out;
}

} // namespace
} // namespace vynaxtest
