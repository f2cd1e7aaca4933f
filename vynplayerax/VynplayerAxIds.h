#pragma once
// The control module's fixed identifiers, names and texts: the same in the type information,
// the registration and the code.
#include "platform/component/Guid.h"

#include <cstdint>

namespace vynplayerax {

using qorv::component::MakeGuid;

constexpr qorv::component::Guid kTypeLibId =
    MakeGuid(0xBA96651E, 0x0090, 0x47CC, 0xB3, 0x73, 0x15, 0x01, 0x72, 0xDA, 0x79, 0xB3);
constexpr qorv::component::Guid kControlClassId =
    MakeGuid(0xBE96B9C3, 0xBAF7, 0x4D25, 0xA2, 0xDB, 0x0A, 0xCA, 0xCE, 0x28, 0xF0, 0x9A);
constexpr qorv::component::Guid kPropPageClassId =
    MakeGuid(0x1BBFAD8B, 0x6921, 0x4262, 0xA1, 0xCA, 0xCB, 0x60, 0x70, 0x6C, 0x7E, 0xBF);
constexpr qorv::component::Guid kDispatchId =
    MakeGuid(0xD7A7F0D8, 0x5E70, 0x4397, 0x9F, 0x64, 0xAC, 0xB1, 0x8A, 0x8F, 0xA8, 0x12);
constexpr qorv::component::Guid kEventsId =
    MakeGuid(0x6FA22785, 0xEA54, 0x420F, 0x9E, 0xA6, 0xC5, 0x3F, 0xA8, 0x51, 0x6D, 0x4E);

constexpr const wchar_t *kControlProgId = L"VYNPLAYERAX.VynplayerAxCtrl.1";
//! Carried by the page's factory; the page's registration writes no ProgID.
constexpr const wchar_t *kPropPageProgId = L"VYNPLAYERAX.VynplayerAxPropPage.1";

//! OLEMISC_SETCLIENTSITEFIRST | ACTIVATEWHENVISIBLE | INSIDEOUT | CANTLINKINSIDE |
//! RECOMPOSEONRESIZE.
constexpr uint32_t kMiscStatus = 0x20191;
//! The persisted version word: major 1 in the high half, minor 0 in the low half.
constexpr uint32_t kPersistVersion = 0x10000;

constexpr int32_t kDispidTargetScript = 1;
constexpr int32_t kDispidPlayerSizeX = 2;
constexpr int32_t kDispidPlayerSizeY = 3;

// String resources.
constexpr int kIdsControlTypeName = 1;
constexpr int kIdsPageTypeName = 2;
constexpr int kIdsPageCaption = 200;
//! The toolbox picture's resource number.
constexpr int kIdbToolbox = 221;

//! The text of string resource `id`; null for a number the module has none of.
const wchar_t *ResourceString(int id);

} // namespace vynplayerax
