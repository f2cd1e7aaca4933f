/*
 * Cuts a path before its last separator: "a\b/c" gives "a\b", "/x" an empty text.
 */
#include "frontend/core/FolderPath.h"

namespace qorvpl {

std::wstring GetFolderPath(const std::wstring &path) {
    const std::size_t last = path.find_last_of(L"\\/");
    return last == std::wstring::npos ? std::wstring() : path.substr(0, last);
}

} // namespace qorvpl
