/*
 * Holds the control's property table and builds the type library description from it. TypeLibrary
 * copies each table row into the dispatch interface, so a property added to the table is described
 * without further change there.
 */
#include "vynplayerax/VynplayerAxTypeInfo.h"

#include "vynplayerax/VynplayerAxIds.h"

namespace vynplayerax {

using qorv::component::ComponentRegistry;
using qorv::component::Variant;

// The names are also property bag keys: the control's Load reads by them, while its Save spells
// the same names out, so a rename must change both.
const PropertyRow kProperties[] = {
    {L"TargetScript", kDispidTargetScript, Variant::E_VT_TEXT, L"プロパティ TargetScript"},
    {L"PlayerSizeX", kDispidPlayerSizeX, Variant::E_VT_UI4, L"プロパティ PlayerSizeX"},
    {L"PlayerSizeY", kDispidPlayerSizeY, Variant::E_VT_UI4, L"プロパティ PlayerSizeY"},
};
const std::size_t kPropertyCount = sizeof kProperties / sizeof kProperties[0];

ComponentRegistry::TypeLibEntry TypeLibrary() {
    ComponentRegistry::TypeLibEntry library;
    library.id = kTypeLibId;
    library.version = L"1.0";
    library.name = L"vynplayeraxLib";
    library.helpString = L"vynplayerax ActiveX コントロール モジュール";
    library.helpFile = L"vynplayerax.hlp";

    ComponentRegistry::InterfaceEntry dispatch;
    dispatch.iid = kDispatchId;
    dispatch.name = L"_Dvynplayerax";
    dispatch.helpString = L"VynplayerAx コントロール のディスパッチ インターフェイスです。";
    for (std::size_t i = 0; i < kPropertyCount; ++i) {
        const PropertyRow &row = kProperties[i];
        dispatch.members.push_back({row.name, row.dispid, row.type, row.helpString});
    }
    library.interfaces.push_back(dispatch);

    // The event interface is described with an id and texts but no members.
    ComponentRegistry::InterfaceEntry events;
    events.iid = kEventsId;
    events.name = L"_DvynplayeraxEvents";
    events.helpString = L"VynplayerAx コントロール のイベント インターフェイスです。";
    library.interfaces.push_back(events);
    return library;
}

} // namespace vynplayerax
