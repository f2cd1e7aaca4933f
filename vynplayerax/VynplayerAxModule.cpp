// CvynplayeraxApp's part here: the module's four exports, its class factories and what its
// registration writes.
#include "platform/component/ModuleServer.h"
#include "vynplayerax/VynplayerAxCtrl.h"
#include "vynplayerax/VynplayerAxIds.h"
#include "vynplayerax/VynplayerAxPropPage.h"
#include "vynplayerax/VynplayerAxTypeInfo.h"

using namespace qorv::component;

namespace vynplayerax {

namespace {

ModuleClassFactory<CVynplayerAxCtrl> gControlFactory;
ModuleClassFactory<CVynplayerAxPropPage> gPropPageFactory;

struct ResourceText {
    int id;
    const wchar_t *text;
};
const ResourceText kStrings[] = {
    {kIdsControlTypeName, L"VynplayerAx コントロール"},
    {kIdsPageTypeName, L"VynplayerAx プロパティ ページ"},
    {kIdsPageCaption, L"全般"},
};

// Hands out the address of a static factory, which lives as long as the module; a class id other
// than the control's or the page's gives null.
ClassFactory *FactoryOf(const Guid &clsid) {
    if (clsid == kControlClassId)
        return &gControlFactory;
    if (clsid == kPropPageClassId)
        return &gPropPageFactory;
    return nullptr;
}

ModuleServer::Description Describe() {
    ModuleServer::Description description;
    description.typeLib = TypeLibrary();

    ComponentRegistry::ClassEntry control;
    control.clsid = kControlClassId;
    // ResourceString can return null, but the ids used in this function both have a row in
    // kStrings.
    control.typeName = ResourceString(kIdsControlTypeName);
    control.progId = kControlProgId;
    control.threadingModel = L"Apartment";
    control.control = true;
    control.miscStatus = kMiscStatus;
    // The picture is named by its number in text form: 221 becomes "221".
    control.toolboxBitmap = std::to_wstring(kIdbToolbox);
    control.typeLib = kTypeLibId;
    control.version = L"1.0";
    description.classes.push_back(control);

    // The page's factory carries kPropPageProgId; its registration writes none.
    ComponentRegistry::ClassEntry page;
    page.clsid = kPropPageClassId;
    page.typeName = ResourceString(kIdsPageTypeName);
    page.threadingModel = L"Apartment";
    description.classes.push_back(page);
    return description;
}

} // namespace

// Searches the rows in order: 200 gives the page caption, while 221, a picture's number, has no
// row and gives null.
const wchar_t *ResourceString(int id) {
    for (const ResourceText &row : kStrings)
        if (row.id == id)
            return row.text;
    return nullptr;
}

} // namespace vynplayerax

// Stands outside the namespace, hence the qualified names; both functions are in an unnamed
// namespace and can be named only within this source file.
QORV_COMPONENT_MODULE_EXPORTS(vynplayerax::FactoryOf, vynplayerax::Describe)
