#pragma once
// The folder part of a path, for either separator.
#include <string>

namespace qorvpl {

//! The part of `path` before its last "\" or "/", whichever comes later; empty when it has
//! neither.
std::wstring GetFolderPath(const std::wstring &path);

} // namespace qorvpl
