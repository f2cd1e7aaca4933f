#pragma once
// Names that Irrlicht's loaders ask the scene archives for, brought to one comparable form.
// Mesh files name their textures in bytes of their own (often CP932), with "\" or "/", with "."
// and "..", in any case; archive members and disk files are UTF-8.
#include <string>

#include "scene/IrrlichtHeaders.h"

#include "foundation/QorvTypes.h"

namespace qorv {

//! The wide text of a requested name: split at "/", each part decoded as UTF-8 when it is valid
//! UTF-8, else as CP932; "\" then reads as "/".
WSTRING DecodeSceneName(const std::string &bytes);

//! The lookup key of a requested name: decoded, "." and ".." resolved, letters folded to lower
//! case. A trailing "/" is dropped.
WSTRING SceneNameKey(const std::string &bytes);
//! The same for a name already in wide text.
WSTRING SceneNameKey(const WSTRING &name);

//! The UTF-8 Irrlicht path of wide text.
irr::io::path SceneUtf8Path(const WSTRING &text);

} // namespace qorv
