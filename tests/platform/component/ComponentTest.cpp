/*
 * Drives the component layer and the test control inside the test process, without a display. A
 * test registers the module in a registry of its own, creates objects by program id or class id,
 * and checks result codes together with the values left behind. Properties are reached through
 * Dispatch, by name or by number, where 1 is Color and 2 is Caption; the bag tests reach the same
 * two through PersistPropertyBag. The last test walks a similar path through the plain C
 * functions.
 */
#include "ComponentTestSupport.h"
#include "TestControlIds.h"
#include "platform/component/Component.h"
#include "platform/component/vyncomponent.h"
#include <dlfcn.h>
#include <thread>

namespace qc = qorv::component;
using qc::ComPtr;
using qc::Variant;

namespace vyntest {
namespace {

class ComponentTest : public testing::Test {
protected:
    // A fatal failure inside Register would only leave Register; the macro makes it end SetUp too,
    // so the test body does not run against an empty registry.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(registry_.Register()); }

    // Uses EXPECT because ASSERT needs a function returning void. A failed creation therefore
    // comes back as an empty pointer, which callers have to check before using it.
    ComPtr<qc::Dispatch> MakeSafe() {
        ComPtr<qc::Dispatch> control;
        EXPECT_EQ(qc::S_OK, qc::CreateInstanceByProgId(kSafeProgId, nullptr, qc::Dispatch::IID,
                                                       control.Out()));
        return control;
    }
    // Invoke takes a pointer to a mutable Variant, so the constant argument is copied first. The
    // code is returned unchecked because several tests expect a refusal.
    static int32_t Put(qc::Dispatch *d, int32_t dispid, const Variant &value) {
        Variant v = value;
        return d->Invoke(dispid, qc::Dispatch::E_INVOKE_PROPERTYPUT, &v);
    }
    static Variant Get(qc::Dispatch *d, int32_t dispid) {
        Variant v;
        EXPECT_EQ(qc::S_OK, d->Invoke(dispid, qc::Dispatch::E_INVOKE_PROPERTYGET, &v));
        return v;
    }

    // The test framework builds a new fixture for each test, so no registration carries over. It
    // is destroyed after the test body, when the body's local pointers have already released their
    // objects.
    PrivateRegistry registry_;
};

TEST_F(ComponentTest, CreatesByProgIdAndByClassId) {
    ComPtr<qc::OleControl> byProgId;
    ASSERT_EQ(qc::S_OK, qc::CreateInstanceByProgId(kSafeProgId, nullptr, qc::OleControl::IID,
                                                   byProgId.Out()));
    uint32_t status = 0;
    EXPECT_EQ(qc::S_OK, byProgId->GetMiscStatus(&status));
    EXPECT_EQ(0x20191u, status);
    std::wstring name;
    EXPECT_EQ(qc::S_OK, byProgId->GetUserTypeName(&name));
    EXPECT_EQ(L"Vyn Test Control", name);

    ComPtr<qc::PersistPropertyBag> byClsid;
    ASSERT_EQ(qc::S_OK, qc::CreateInstance(kUnsafeControlId, nullptr, qc::PersistPropertyBag::IID,
                                           byClsid.Out()));
    qc::Guid clsid;
    EXPECT_EQ(qc::S_OK, byClsid->GetClassID(&clsid));
    EXPECT_EQ(kUnsafeControlId, clsid);
}

TEST_F(ComponentTest, RefusesAggregationAndUnknownInterfaces) {
    ComPtr<qc::Dispatch> outer = MakeSafe();
    ASSERT_TRUE(outer);
    ComPtr<qc::Unknown> object;
    EXPECT_EQ(qc::CLASS_E_NOAGGREGATION,
              qc::CreateInstance(kSafeControlId, outer.Get(), qc::Unknown::IID, object.Out()));
    EXPECT_FALSE(object);
    // kTypeLibId is a well-formed id that names no interface of the control, so the class is found
    // and only the interface query fails.
    EXPECT_EQ(qc::E_NOINTERFACE,
              qc::CreateInstance(kSafeControlId, nullptr, kTypeLibId, object.Out()));
    EXPECT_FALSE(object);
    // The page class is registered, but it is no control.
    EXPECT_EQ(qc::E_NOINTERFACE,
              qc::CreateInstance(kPageId, nullptr, qc::OleControl::IID, object.Out()));
    // The call above got as far as the interface query, so the page class can be reached by class
    // id. Its program id, however, does not resolve.
    EXPECT_EQ(qc::REGDB_E_CLASSNOTREG,
              qc::CreateInstanceByProgId(kPageProgId, nullptr, qc::Unknown::IID, object.Out()));
}

TEST_F(ComponentTest, SafetyAnswers) {
    ComPtr<qc::ObjectSafety> safe;
    ASSERT_EQ(qc::S_OK,
              qc::CreateInstance(kSafeControlId, nullptr, qc::ObjectSafety::IID, safe.Out()));
    // 99 is a marker that no expected answer equals: it shows whether a call wrote to its outputs.
    uint32_t supported = 99, enabled = 99;
    EXPECT_EQ(qc::S_OK, safe->GetInterfaceSafetyOptions(qc::Dispatch::IID, &supported, &enabled));
    EXPECT_EQ(3u, supported);
    EXPECT_EQ(3u, enabled);
    supported = 99;
    EXPECT_EQ(qc::E_POINTER,
              safe->GetInterfaceSafetyOptions(qc::Dispatch::IID, &supported, nullptr));
    // With one output pointer null, the call fails before it writes the other: the marker is still
    // there.
    EXPECT_EQ(99u, supported);

    ComPtr<qc::ObjectSafety> unsafe;
    ASSERT_EQ(qc::S_OK,
              qc::CreateInstance(kUnsafeControlId, nullptr, qc::ObjectSafety::IID, unsafe.Out()));
    EXPECT_EQ(qc::S_OK, unsafe->GetInterfaceSafetyOptions(qc::Dispatch::IID, &supported, &enabled));
    // Before this call the two variables held 99 and 3, so the zeros were written by it and are
    // not left over.
    EXPECT_EQ(0u, supported);
    EXPECT_EQ(0u, enabled);
}

TEST_F(ComponentTest, DispatchByAnyCaseNameAndByDispid) {
    ComPtr<qc::Dispatch> control = MakeSafe();
    ASSERT_TRUE(control);
    for (const wchar_t *name : {L"Color", L"color", L"COLOR", L"cOlOr"}) {
        int32_t dispid = 0;
        EXPECT_EQ(qc::S_OK, control->GetIDOfName(name, &dispid)) << name;
        EXPECT_EQ(1, dispid) << name;
    }
    int32_t dispid = 0;
    EXPECT_EQ(qc::DISP_E_UNKNOWNNAME, control->GetIDOfName(L"Colour", &dispid));
    EXPECT_EQ(qc::DISP_E_UNKNOWNNAME, control->GetIDOfName(L"", &dispid));

    EXPECT_EQ(kDefaultColor, Get(control.Get(), 1).UI4Value());
    EXPECT_EQ(qc::S_OK, Put(control.Get(), 1, Variant::Text(L"320")));
    // The text "320" was converted on the way in: the property reads back as a number, not as
    // text.
    EXPECT_EQ(Variant::UI4(320), Get(control.Get(), 1));
    EXPECT_EQ(qc::DISP_E_TYPEMISMATCH, Put(control.Get(), 1, Variant::Text(L"-1")));
    // 4294967296 is 2^32, one more than 32 unsigned bits can hold. It is a number but too large,
    // hence overflow, while "-1" counts as a mismatch.
    EXPECT_EQ(qc::DISP_E_OVERFLOW, Put(control.Get(), 1, Variant::Text(L"4294967296")));
    // Both refused puts left the earlier 320 in place.
    EXPECT_EQ(Variant::UI4(320), Get(control.Get(), 1));
    EXPECT_EQ(qc::S_OK, Put(control.Get(), 2, Variant::Text(L"見出し")));
    EXPECT_EQ(Variant::Text(L"見出し"), Get(control.Get(), 2));
    Variant v;
    EXPECT_EQ(qc::DISP_E_MEMBERNOTFOUND,
              control->Invoke(9, qc::Dispatch::E_INVOKE_PROPERTYGET, &v));

    uint32_t count = 0;
    ASSERT_EQ(qc::S_OK, control->GetMemberCount(&count));
    ASSERT_EQ(2u, count);
    qc::MemberDescription member;
    // GetMember counts from zero, unlike the dispids: index 1 is Caption, whose dispid is 2, and
    // index 2 equals the count and is out of range.
    EXPECT_EQ(qc::S_OK, control->GetMember(1, &member));
    EXPECT_EQ(L"Caption", member.name);
    EXPECT_EQ(Variant::E_VT_TEXT, member.type);
    EXPECT_EQ(qc::E_INVALIDARG, control->GetMember(2, &member));
}

TEST_F(ComponentTest, CallFromAnotherThreadIsRefused) {
    ComPtr<qc::Dispatch> control = MakeSafe();
    ASSERT_TRUE(control);
    int32_t nameResult = 0, putResult = 0, queryResult = 0;
    // The lambda writes to locals of the test by reference, which holds only because join comes
    // before they are read. The checks stay on the main thread, which created the control and may
    // call it.
    std::thread other([&] {
        int32_t dispid = 0;
        nameResult = control->GetIDOfName(L"Color", &dispid);
        Variant v = Variant::UI4(1);
        putResult = control->Invoke(1, qc::Dispatch::E_INVOKE_PROPERTYPUT, &v);
        void *out = nullptr;
        queryResult = control->QueryInterface(qc::OleControl::IID, &out);
    });
    other.join();
    EXPECT_EQ(qc::RPC_E_WRONG_THREAD, nameResult);
    EXPECT_EQ(qc::RPC_E_WRONG_THREAD, putResult);
    EXPECT_EQ(qc::RPC_E_WRONG_THREAD, queryResult);
    EXPECT_EQ(Variant::UI4(kDefaultColor), Get(control.Get(), 1));
}

TEST_F(ComponentTest, CanUnloadNowCountsObjectsAndLocks) {
    ComPtr<qc::ClassFactory> factory;
    ASSERT_EQ(qc::S_OK, qc::GetClassObject(kSafeControlId, qc::ClassFactory::IID, factory.Out()));
    // RTLD_NOLOAD gives a handle only if the module is already in the process, so GetClassObject
    // has to come first. The test thus asks the very copy that made the factory.
    void *handle = dlopen(registry_.Link().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, handle);
    auto canUnload = reinterpret_cast<int32_t (*)()>(dlsym(handle, "DllCanUnloadNow"));
    // Gives back only the reference taken by dlopen above. The module stays loaded, so the
    // function pointer can still be called.
    dlclose(handle);
    ASSERT_NE(nullptr, canUnload);

    // The factory is alive here, yet the answer is S_OK: a factory by itself does not keep the
    // module in use.
    EXPECT_EQ(qc::S_OK, canUnload());
    {
        // The inner scope releases the object at its closing brace, before the next check.
        ComPtr<qc::Unknown> object;
        ASSERT_EQ(qc::S_OK, factory->CreateInstance(nullptr, qc::Unknown::IID, object.Out()));
        EXPECT_EQ(qc::S_FALSE, canUnload());
    }
    EXPECT_EQ(qc::S_OK, canUnload());
    factory->LockServer(true);
    EXPECT_EQ(qc::S_FALSE, canUnload());
    factory->LockServer(false);
    EXPECT_EQ(qc::S_OK, canUnload());
}

TEST_F(ComponentTest, BagRoundTripThroughAFile) {
    // Each caption holds something the file format could trip over: its own separator, line breaks
    // with a backslash, percent signs, and text outside ASCII.
    const std::wstring captions[] = {L"a=b=c", L"line one\nline two\r\\end", L"100% 50%25",
                                     L"日本語のテキスト"};
    for (const std::wstring &caption : captions) {
        ComPtr<qc::PersistPropertyBag> first;
        ASSERT_EQ(qc::S_OK, qc::CreateInstance(kSafeControlId, nullptr, qc::PersistPropertyBag::IID,
                                               first.Out()));
        ASSERT_EQ(qc::S_OK, first->InitNew());
        ComPtr<qc::Dispatch> dispatch;
        // Asks the same object for its other interface, so puts made through dispatch show in
        // first's dirty state and in what it saves.
        ASSERT_EQ(qc::S_OK, dispatch.From(first.Get()));
        EXPECT_EQ(qc::S_FALSE, first->IsDirty());
        ASSERT_EQ(qc::S_OK, Put(dispatch.Get(), 2, Variant::Text(caption)));
        ASSERT_EQ(qc::S_OK, Put(dispatch.Get(), 1, Variant::UI4(0x123456)));
        EXPECT_EQ(qc::S_OK, first->IsDirty());

        qc::PropertyBagStore *bag = qc::PropertyBagStore::Create();
        ASSERT_EQ(qc::S_OK, first->Save(bag, true));
        EXPECT_EQ(qc::S_FALSE, first->IsDirty());
        const std::string path = registry_.Dir().file("saved.bag");
        ASSERT_TRUE(bag->SaveFile(path));
        bag->Release();

        // One line per property: the line breaks are escaped.
        const std::string bytes = qorvtest::TempDir::read(path);
        EXPECT_EQ(2, std::count(bytes.begin(), bytes.end(), '\n')) << bytes;
        // 0x123456 is 1193046 in decimal. Position 0 also fixes the order: Color comes first
        // although Caption was put first.
        EXPECT_EQ(0u, bytes.find("Color=1193046\n")) << bytes;

        // A new store and a new control, so the values checked below can have come only from the
        // file.
        qc::PropertyBagStore *loaded = qc::PropertyBagStore::Create();
        ASSERT_TRUE(loaded->LoadFile(path));
        ComPtr<qc::PersistPropertyBag> second;
        ASSERT_EQ(qc::S_OK, qc::CreateInstance(kSafeControlId, nullptr, qc::PersistPropertyBag::IID,
                                               second.Out()));
        ASSERT_EQ(qc::S_OK, second->InitNew());
        EXPECT_EQ(qc::S_OK, second->Load(loaded));
        loaded->Release();
        ComPtr<qc::Dispatch> again;
        ASSERT_EQ(qc::S_OK, again.From(second.Get()));
        EXPECT_EQ(Variant::Text(caption), Get(again.Get(), 2));
        EXPECT_EQ(Variant::UI4(0x123456), Get(again.Get(), 1));
    }
}

TEST_F(ComponentTest, BagFileEscapes) {
    qc::PropertyBagStore *bag = qc::PropertyBagStore::Create();
    // The text holds a backslash followed by the letter n, and then a real line break. Doubling
    // the backslash keeps the two apart in the file.
    EXPECT_EQ(qc::S_OK, bag->Write(L"Caption", Variant::Text(L"a\\n\nb\r=")));
    // The first equals sign on a line ends the name, so a name may not contain one; in a value it
    // needs no escape.
    EXPECT_EQ(qc::E_INVALIDARG, bag->Write(L"a=b", Variant::Text(L"x")));
    EXPECT_EQ("Caption=a\\\\n\\nb\\r=\n", bag->Serialize());
    // The byte 0xff occurs nowhere in valid UTF-8, so the text is refused.
    EXPECT_FALSE(bag->Parse("Caption=\xff\n"));
    bag->Release();
}

TEST_F(ComponentTest, LoadRefusesAValueThatDoesNotConvert) {
    ComPtr<qc::PersistPropertyBag> control;
    ASSERT_EQ(qc::S_OK, qc::CreateInstance(kSafeControlId, nullptr, qc::PersistPropertyBag::IID,
                                           control.Out()));
    control->InitNew();
    qc::PropertyBagStore *bag = qc::PropertyBagStore::Create();
    // The lower-case name still finds Color, so Load fails on the value, with the same code as a
    // direct put of "-1".
    bag->Write(L"color", Variant::Text(L"-1"));
    EXPECT_EQ(qc::DISP_E_TYPEMISMATCH, control->Load(bag));
    bag->Release();
    ComPtr<qc::Dispatch> dispatch;
    ASSERT_EQ(qc::S_OK, dispatch.From(control.Get()));
    EXPECT_EQ(Variant::UI4(kDefaultColor), Get(dispatch.Get(), 1));
}

TEST_F(ComponentTest, PlainCInterface) {
    vyn_control *control = nullptr;
    EXPECT_EQ(qc::REGDB_E_CLASSNOTREG, vyn_create_by_progid("VynTest.Missing.1", &control));
    EXPECT_EQ(nullptr, control);
    EXPECT_EQ(qc::E_INVALIDARG, vyn_create_by_clsid("{not-a-guid}", &control));
    // The C interface accepts the class id with lower-case hex digits.
    ASSERT_EQ(qc::S_OK, vyn_create_by_clsid("{cd8ddbf1-c6ce-4d78-8605-b5a081fc1f05}", &control));
    uint32_t supported = 0, enabled = 0;
    EXPECT_EQ(qc::S_OK, vyn_safety(control, &supported, &enabled));
    EXPECT_EQ(3u, enabled);
    EXPECT_EQ(qc::S_OK, vyn_init_new(control));
    EXPECT_EQ(qc::S_OK, vyn_set_property(control, "COLOR", "255"));
    // The digits before the letter are not taken as 12: the whole text has to be a number, and the
    // 255 set before stays.
    EXPECT_EQ(qc::DISP_E_TYPEMISMATCH, vyn_set_property(control, "Color", "12a"));
    char *value = nullptr;
    ASSERT_EQ(qc::S_OK, vyn_get_property(control, "color", &value));
    EXPECT_STREQ("255", value);
    vyn_free(value);
    EXPECT_EQ(qc::DISP_E_UNKNOWNNAME, vyn_get_property(control, "Width", &value));
    // value still held the freed string's address before this call, so null shows that a failing
    // get resets its output.
    EXPECT_EQ(nullptr, value);

    vyn_bag *bag = vyn_bag_new();
    EXPECT_EQ(qc::S_OK, vyn_bag_set(bag, "Caption", "テスト"));
    EXPECT_EQ(qc::S_OK, vyn_load(control, bag));
    // The bag is freed before the caption is read: the control must not depend on it after
    // loading.
    vyn_bag_free(bag);
    ASSERT_EQ(qc::S_OK, vyn_get_property(control, "Caption", &value));
    EXPECT_STREQ("テスト", value);
    vyn_free(value);
    uint32_t count = 0;
    EXPECT_EQ(qc::S_OK, vyn_property_count(control, &count));
    EXPECT_EQ(2u, count);
    vyn_release(control);
}

} // namespace
} // namespace vyntest
