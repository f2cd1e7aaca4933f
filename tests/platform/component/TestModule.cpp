// The test module's four exports.
#include "TestControl.h"
#include "TestControlIds.h"
#include "platform/component/ModuleServer.h"

using namespace qorv::component;

namespace vyntest {
namespace {

// TestControl needs a constructor argument, so each variant gets a class that can be built without
// one.
class SafeControl : public TestControl {
public:
    SafeControl() : TestControl(true) {}
};
class UnsafeControl : public TestControl {
public:
    UnsafeControl() : TestControl(false) {}
};

// Static objects, so the plain pointers FactoryOf returns stay valid while the module is loaded.
ModuleClassFactory<SafeControl> gSafeFactory;
ModuleClassFactory<UnsafeControl> gUnsafeFactory;
ModuleClassFactory<TestPage> gPageFactory;

ModuleServer::Description Describe() {
    ModuleServer::Description d;
    d.typeLib.id = kTypeLibId;
    d.typeLib.name = L"VynTestLib";
    d.typeLib.helpString = L"Vyn テスト コントロール モジュール";
    d.typeLib.helpFile = L"vyntest.hlp";
    ComponentRegistry::InterfaceEntry face;
    face.iid = kDispatchId;
    face.name = L"_DVynTest";
    face.helpString = L"テスト コントロール のディスパッチ インターフェイスです。";
    // Names, ids and types repeat kProperties in TestControl.cpp and must agree with it; otherwise
    // a client going by the type library would use an id the control does not answer to.
    face.members = {{L"Color", 1, Variant::E_VT_UI4, L"プロパティ Color"},
                    {L"Caption", 2, Variant::E_VT_TEXT, L"プロパティ Caption"}};
    d.typeLib.interfaces.push_back(face);

    // One entry serves both controls: push_back copies it, and then only the class id, ProgID and
    // type name are changed.
    ComponentRegistry::ClassEntry control;
    control.threadingModel = L"Apartment";
    control.control = true;
    control.miscStatus = kMiscStatus;
    control.toolboxBitmap = L"221";
    control.typeLib = kTypeLibId;
    control.version = L"1.0";
    control.clsid = kSafeControlId;
    control.progId = kSafeProgId;
    control.typeName = L"Vyn Test Control";
    d.classes.push_back(control);
    control.clsid = kUnsafeControlId;
    control.progId = kUnsafeProgId;
    control.typeName = L"Vyn Test Control (unsafe)";
    d.classes.push_back(control);

    // The page's factory carries a ProgID; its registration writes none.
    ComponentRegistry::ClassEntry page;
    page.clsid = kPageId;
    page.typeName = L"Vyn テスト プロパティ ページ";
    d.classes.push_back(page);
    return d;
}

// The classes listed in Describe must each have a branch here. Null means the module does not
// serve that id.
ClassFactory *FactoryOf(const Guid &clsid) {
    if (clsid == kSafeControlId)
        return &gSafeFactory;
    if (clsid == kUnsafeControlId)
        return &gUnsafeFactory;
    if (clsid == kPageId)
        return &gPageFactory;
    return nullptr;
}

} // namespace
} // namespace vyntest

QORV_COMPONENT_MODULE_EXPORTS(vyntest::FactoryOf, vyntest::Describe)
