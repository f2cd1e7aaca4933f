/*
 * Turns engine paths into the UTF-8 paths handed to the system. The SystemPath family widens
 * narrow text first, then changes separators, then converts to UTF-8, and ends in ResolveCase,
 * which asks the disk for the real spelling. Work on separators is done on wide text, because a
 * Shift-JIS trail byte can equal a backslash. NormalizeLexically and FullPathW work on the text
 * alone, apart from reading the current folder. Failures come back as empty text, not as
 * exceptions thrown here. The one state kept between calls is the case-folding locale.
 */
#include "platform/PathLayer.h"

#include "platform/CodePage.h"
#include "platform/FolderListing.h"
#include "platform/ReadOpen.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <wctype.h>

namespace qorv {
namespace platform {

namespace {

const wchar_t kYen = 0x00A5;

// One locale object for case folding, so the host's setlocale never changes the rule.
locale_t CaseLocale() {
    // Created on the first call and kept for the life of the process. If creation fails it stays
    // null, and FoldCase then folds ASCII letters only.
    static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

std::string WideToUtf8(const std::wstring &text) {
    std::string result;
    CodePage::FromWide(CodePage::kUtf8, text.data(), text.size(), result);
    return result;
}

std::wstring Utf8ToWide(const std::string &text) {
    std::wstring result;
    CodePage::ToWide(CodePage::kUtf8, text.data(), text.size(), result);
    return result;
}

std::wstring Cp932ToWide(const std::string &text) {
    std::wstring result;
    CodePage::ToWide(CodePage::kShiftJis, text.data(), text.size(), result);
    return result;
}

bool IsSeparator(wchar_t c) {
    return c == L'/' || c == L'\\' || c == kYen;
}

// Next code point of UTF-8 text at `pos`; a byte that starts no valid sequence stands for itself
// (as a value no character has), so it only ever matches the same byte.
wchar_t NextCodePoint(const char *text, std::size_t length, std::size_t &pos) {
    // Needs `pos` below `length`. Each call moves `pos` forward by at least one byte, so the
    // callers' loops end.
    unsigned char c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
        ++pos;
        return c;
    }
    // Lead bytes C0, C1 and F5 upward get 0 here, as does a stray continuation byte, and so fall
    // through to the single-byte case.
    int extra = (c >= 0xC2 && c <= 0xDF)   ? 1
                : (c >= 0xE0 && c <= 0xEF) ? 2
                : (c >= 0xF0 && c <= 0xF4) ? 3
                                           : 0;
    if (extra > 0 && pos + extra < length) {
        // The shift leaves the lead byte's payload bits: 0x1F, 0x0F or 0x07 for 1, 2 or 3 further
        // bytes. For C3 A9, 0xC3 gives 3, then 3 << 6 | 0x29 gives 0xE9.
        wchar_t value = c & (0x3F >> extra);
        bool valid = true;
        for (int i = 1; i <= extra; ++i) {
            unsigned char t = static_cast<unsigned char>(text[pos + i]);
            if ((t & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            value = (value << 6) | (t & 0x3F);
        }
        if (valid) {
            pos += extra + 1;
            return value;
        }
    }
    ++pos;
    // Lies above 0x10FFFF, so FoldCase returns it unchanged and it cannot collide with a decoded
    // character.
    return static_cast<wchar_t>(0x7FFFFF00 + c);
}

// True when the UTF-8 name folds to `folded` (already folded code points).
bool MatchesFolded(const char *name, const std::wstring &folded) {
    std::size_t length = std::strlen(name);
    std::size_t pos = 0;
    std::size_t index = 0;
    while (pos < length) {
        // The name still has characters after `folded` is used up: a longer name is no match, and
        // the index must not run past the end.
        if (index >= folded.size())
            return false;
        if (FoldCase(NextCodePoint(name, length, pos)) != folded[index])
            return false;
        ++index;
    }
    return index == folded.size();
}

// The entry of `folder` that equals `component` without regard to case; the first in byte
// order among several. Empty when there is none.
std::string FindEntryIgnoringCase(const std::string &folder, const std::string &component) {
    std::vector<FolderEntry> entries;
    // An empty folder means the current one. A folder that cannot be listed gives the same answer
    // as one without a match.
    if (!ListFolder(folder.empty() ? "." : folder, entries))
        return std::string();
    // The wanted name is folded once, before the loop, rather than again for each entry.
    std::wstring folded;
    {
        std::size_t pos = 0;
        while (pos < component.size())
            folded.push_back(FoldCase(NextCodePoint(component.data(), component.size(), pos)));
    }
    // The entries come in byte order: the first that matches is the one.
    for (const FolderEntry &entry : entries) {
        if (MatchesFolded(entry.name.c_str(), folded))
            return entry.name;
    }
    return std::string();
}

} // namespace

wchar_t FoldCase(wchar_t c) {
    // ASCII is settled without the locale, so these letters fold even when it could not be
    // created.
    if (c >= L'A' && c <= L'Z')
        return c + (L'a' - L'A');
    if (c < 0x80)
        return c;
    locale_t locale = CaseLocale();
    if (locale == static_cast<locale_t>(0) || c < 0 || c > 0x10FFFF)
        return c;
    return static_cast<wchar_t>(towlower_l(static_cast<wint_t>(c), locale));
}

bool IsDrivePath(const std::wstring &path) {
    return path.size() >= 2 && path[1] == L':' &&
           ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
}

bool IsAbsolutePath(const std::wstring &path) {
    return (!path.empty() && IsSeparator(path[0])) || IsDrivePath(path);
}

std::wstring ToSlashSeparators(const std::wstring &path) {
    std::wstring result(path);
    for (wchar_t &c : result)
        if (IsSeparator(c))
            c = L'/';
    return result;
}

std::string ResolveCase(const std::string &path) {
    std::vector<std::string> listed;
    return ResolveCase(path, listed);
}

std::string ResolveCase(const std::string &path, std::vector<std::string> &listed) {
    listed.clear();
    if (path.empty())
        return path;
    // The common case costs one system call and leaves `listed` empty, since no folder had to be
    // read.
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        return path;

    std::vector<std::string> components;
    std::size_t start = 0;
    // Empty pieces are dropped, so "a//b" gives "a" and "b"; the leading and trailing slashes are
    // put back separately.
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        if (slash > start)
            components.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    std::string result = path[0] == '/' ? "/" : "";
    bool searching = true;
    for (std::size_t i = 0; i < components.size(); ++i) {
        const std::string &component = components[i];
        std::string candidate = result + component;
        // lstat rather than stat, so a link whose target is missing still counts as an entry with
        // this exact spelling.
        if (searching && component != "." && component != ".." &&
            lstat(candidate.c_str(), &st) != 0) {
            // Noted before the search, so a folder without a match is listed too: a later addition
            // there could change the answer. With "data/bg.png" on disk, "Data/BG.png" lists "."
            // and then "data/".
            listed.push_back(result.empty() ? "." : result);
            std::string found = FindEntryIgnoringCase(result, component);
            if (found.empty())
                searching = false; // nothing below a missing folder can be found
            else
                candidate = result + found;
        }
        result = candidate;
        if (i + 1 < components.size())
            result += '/';
    }
    // The loop adds slashes only between components, so a trailing one in the input is restored
    // here.
    if (path.back() == '/' && (result.empty() || result.back() != '/'))
        result += '/';
    return result;
}

bool IsAddress(const std::wstring &path) {
    return IsAddress(WideToUtf8(path.substr(0, 8)));
}

std::string SystemPath(const std::wstring &path) {
    if (IsDrivePath(path))
        return std::string();
    // Its separators and letters are the address's own.
    if (IsAddress(path))
        return WideToUtf8(path);
    return ResolveCase(WideToUtf8(ToSlashSeparators(path)));
}

std::string SystemPath(const std::wstring &path, std::vector<std::string> &listed) {
    listed.clear();
    if (IsDrivePath(path))
        return std::string();
    return ResolveCase(WideToUtf8(ToSlashSeparators(path)), listed);
}

std::string SystemPathIn(const std::string &folder, const std::wstring &path) {
    // An absolute path ignores `folder`; a drive form also goes this way and comes back empty.
    if (IsAbsolutePath(path))
        return SystemPath(path);
    if (folder.empty())
        return std::string();
    std::string joined = folder;
    if (joined.back() != '/')
        joined += '/';
    // The folder's own components are resolved too when the joined path does not exist as written.
    return ResolveCase(joined + WideToUtf8(ToSlashSeparators(path)));
}

bool IsUtf8Path(const std::string &path) {
    bool beyondAscii = false;
    for (const char c : path)
        beyondAscii = beyondAscii || static_cast<unsigned char>(c) >= 0x80;
    // Pure ASCII answers false, which sends it through the Shift-JIS conversion in
    // NarrowPathToWide.
    return beyondAscii && CodePage::IsValidUtf8(path);
}

std::wstring NarrowPathToWide(const std::string &path) {
    return IsUtf8Path(path) ? Utf8ToWide(path) : Cp932ToWide(path);
}

std::string SystemPathNarrow(const std::string &path) {
    return SystemPath(NarrowPathToWide(path));
}

std::string SystemPathUtf8(const std::string &path) {
    return SystemPath(Utf8ToWide(path));
}

std::wstring NormalizeLexically(const std::wstring &path) {
    std::wstring root;
    std::size_t start = 0;
    // The root is kept apart from the parts so that ".." can never remove it. "C:\a" has root
    // "C:/", while "C:a" has just "C:" and gains no slash.
    if (IsDrivePath(path)) {
        root = path.substr(0, 2);
        start = 2;
        if (start < path.size() && IsSeparator(path[start])) {
            root += L'/';
            ++start;
        }
    } else if (!path.empty() && IsSeparator(path[0])) {
        root = L"/";
        start = 1;
    }
    std::vector<std::wstring> parts;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        std::wstring part = path.substr(start, end - start);
        if (part.empty() || part == L".") {
            // nothing
        } else if (part == L"..") {
            // A ".." cancels the part before it unless that is itself a kept "..". So "a/../../b"
            // becomes "../b", while "/../b" becomes "/b".
            if (!parts.empty() && parts.back() != L"..")
                parts.pop_back();
            else if (root.empty())
                parts.push_back(part);
        } else {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::wstring result = root;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            result += L'/';
        result += parts[i];
    }
    bool trailing = !path.empty() && IsSeparator(path.back());
    // With no parts left, the root already has whatever slash it needs, and a relative path must
    // become "." rather than "/".
    if (trailing && !parts.empty())
        result += L'/';
    if (result.empty() && !path.empty())
        result = L".";
    return result;
}

std::wstring CurrentFolderW() {
    std::vector<char> buffer(4096);
    while (!getcwd(buffer.data(), buffer.size())) {
        // Only a buffer that is too small is worth another try. Doubling from 4096 bytes stops
        // after an attempt with 2 MiB.
        if (errno != ERANGE || buffer.size() > (1u << 20))
            return std::wstring();
        buffer.resize(buffer.size() * 2);
    }
    return Utf8ToWide(buffer.data());
}

std::wstring FullPathW(const std::wstring &path) {
    if (IsAbsolutePath(path))
        return NormalizeLexically(path);
    std::wstring folder = CurrentFolderW();
    // Without this check, joining to an empty folder would turn a relative path into one at the
    // root.
    if (folder.empty())
        return std::wstring();
    return NormalizeLexically(folder + L"/" + path);
}

} // namespace platform
} // namespace qorv
