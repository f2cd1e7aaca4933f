#pragma once
// Keeps a member's stored name inside the folder it unpacks into.
#include "foundation/QorvTypes.h"

namespace qorv {

//! Turns a stored member name (wide text, "/" or "\" as separators) into a path relative to the
//! reader's own folder, resolving "." and ".." levels lexically ("show/../data/a.wav" gives
//! "data/a.wav"). Refuses absolute names, a leading separator, a drive ("C:"), ".." levels that
//! climb out of the folder and names that resolve to nothing: false, with `reason` set.
//! The result uses "/" and keeps a trailing "/" of a folder entry.
bool ConfineZipMemberName(const WSTRING &storedName, WSTRING &relative, CSTRING &reason);

} // namespace qorv
