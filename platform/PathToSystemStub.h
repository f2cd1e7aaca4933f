#pragma once
// Stand-in for the path layer until it exists: turns an engine path into a name for the system.
#include <string>

namespace qorv {
namespace platform {

//! A Shift-JIS (CP932) path as a UTF-8 system path, with "\" and the yen sign turned into "/".
//! Null gives an empty text.
std::string PathToSystemStub(const char *sjisPath);

//! A wide path as a UTF-8 system path, with "\" and the yen sign turned into "/".
//! Null gives an empty text.
std::string PathToSystemStub(const wchar_t *widePath);

} // namespace platform
} // namespace qorv
