/*
 * Rebuilds a stored name level by level on a stack, so it is refused as soon as a ".." finds no
 * level to remove, even when later levels would lead back in.
 */
#include "foundation/archive/ZipMemberName.h"

namespace qorv {

bool ConfineZipMemberName(const WSTRING &storedName, WSTRING &relative, CSTRING &reason) {
    relative.clear();
    if (storedName.empty()) {
        reason = "the member has no name";
        return false;
    }
    const auto isSep = [](WCS16 c) { return c == L'/' || c == L'\\'; };
    if (isSep(storedName[0])) {
        reason = "the name is absolute";
        return false;
    }
    if (storedName.size() >= 2 && storedName[1] == L':') {
        reason = "the name holds a drive";
        return false;
    }
    std::vector<WSTRING> levels;
    WSTRING level;
    // Closes the level collected so far. Empty and "." levels vanish, so "a//./b" gives "a/b";
    // false means ".." met an empty stack.
    const auto take = [&]() -> bool {
        if (level.empty() || level == L".") {
        } else if (level == L"..") {
            if (levels.empty())
                return false;
            levels.pop_back();
        } else {
            levels.push_back(level);
        }
        level.clear();
        return true;
    };
    for (WCS16 c : storedName) {
        if (isSep(c)) {
            if (!take()) {
                reason = "the name leads outside the extraction folder";
                return false;
            }
        } else {
            level.push_back(c);
        }
    }
    // No separator follows the last level, so it is closed here; after a trailing separator it is
    // empty and changes nothing.
    if (!take()) {
        reason = "the name leads outside the extraction folder";
        return false;
    }
    if (levels.empty()) {
        reason = "the name resolves to no file";
        return false;
    }
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (i > 0)
            relative.push_back(L'/');
        relative += levels[i];
    }
    // "a/b/../" gives "a/", but "a/b/.." gives "a".
    if (isSep(storedName.back()))
        relative.push_back(L'/');
    return true;
}

} // namespace qorv
