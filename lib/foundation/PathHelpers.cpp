/*
 * Splits, joins and sorts paths in both widths. The work is done in templates over the string
 * type, while the exported W and A functions turn away null, make a string of the pointer and pass
 * it on. The two FindLast overloads hold the difference between the widths: wide text is searched
 * element by element, narrow text by whole characters in the encoding IsUtf8Path reports.
 * Extension tests lower-case both sides and then compare the text from the last dot. No state is
 * kept between calls.
 */
#include "foundation/PathHelpers.h"

#include "foundation/FileHelpers.h"
#include "foundation/StringHelpers.h"
#include "foundation/TextEncoding.h"
#include "platform/PathLayer.h"

namespace qorv {

namespace {

const std::size_t npos = std::size_t(-1);

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// Positions of wide text: every character stands alone.
std::size_t FindLast(const WSTRING &text, bool (*match)(wchar_t)) {
    // Counting down from size() and testing i - 1 keeps the unsigned index from wrapping below
    // zero; an empty text goes straight to npos.
    for (std::size_t i = text.size(); i > 0; --i)
        if (match(text[i - 1]))
            return i - 1;
    return npos;
}
// Narrow text is walked by characters, in the encoding the path layer reads it in: in UTF-8 a
// byte beyond ASCII is never a separator or a dot; in Shift-JIS a lead byte takes the next
// byte along.
std::size_t FindLast(const CSTRING &text, bool (*match)(wchar_t)) {
    const bool utf8 = platform::IsUtf8Path(text);
    // The walk must run forward and remember the latest match, because from the end a 0x5C cannot
    // be told from the second byte of a Shift-JIS character. For the Shift-JIS bytes 61 2F 83 5C,
    // 2F sets found to 1, then 83 takes 5C along, so the result is 1 and not 3.
    std::size_t found = npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A lead byte that ends the text moves i past the end, which the loop condition catches
        // without reading further.
        if (utf8 ? c >= 0x80 : IsSjisLeadByte(c))
            i += utf8 ? 0 : 1;
        else if (match(c))
            found = i;
    }
    return found;
}
// Same character walk as the narrow FindLast, but it can stop at the first match since everything
// before it was passed as whole characters.
std::size_t FindFirst(const CSTRING &text, bool (*match)(wchar_t)) {
    const bool utf8 = platform::IsUtf8Path(text);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (utf8 ? c >= 0x80 : IsSjisLeadByte(c))
            i += utf8 ? 0 : 1;
        else if (match(c))
            return i;
    }
    return npos;
}

bool IsDot(wchar_t c) {
    return c == L'.';
}

// A dot in a folder name counts too: "a.b/c" gives ".b/c". A path that ends in a dot succeeds with
// "." alone.
template <class S> bool GetExtension(const S &path, S &result) {
    result.clear();
    std::size_t dot = FindLast(path, IsDot);
    if (path.empty() || dot == npos)
        return false;
    result = path.substr(dot);
    return true;
}

template <class S> S FileNameOf(const S &path) {
    std::size_t slash = FindLast(path, IsSeparator);
    return slash == npos ? path : path.substr(slash + 1);
}

// The folders are cut off before the dot is looked for, so "a.b/c" gives "c" and "a/b.tar.gz"
// gives "b.tar". A name whose only dot comes first, such as ".x", becomes empty.
template <class S> void GetBaseName(const S &path, S &result, bool keepExtension) {
    result = FileNameOf(path);
    if (!keepExtension) {
        std::size_t dot = FindLast(result, IsDot);
        if (dot != npos)
            result.erase(dot);
    }
}

// `readable` matters only with `pathMayBeFolder`. A path taken as a folder comes back unchanged,
// without a separator added, so a caller that appends a name must supply one. A bare file name
// succeeds with an empty result.
template <class S>
bool GetFolderOfPath(const S &path, S &result, bool pathMayBeFolder, bool readable) {
    result.clear();
    if (path.empty())
        return false;
    if (pathMayBeFolder && !readable) {
        result = path;
        return true;
    }
    std::size_t slash = FindLast(path, IsSeparator);
    if (slash != npos)
        result = path.substr(0, slash + 1);
    return true;
}

// The first cut drops the trailing separator, the second the folder's own name: "a/b/c/" becomes
// "a/b/c" and then "a/b/". Without the trailing separator one level too many is lost: "a/b/c"
// gives "a/".
template <class S> bool GetParentFolder(const S &folder, S &result) {
    result.clear();
    std::size_t slash = FindLast(folder, IsSeparator);
    if (slash == npos)
        return false;
    S cut = folder.substr(0, slash);
    slash = FindLast(cut, IsSeparator);
    if (slash == npos)
        return false;
    result = cut.substr(0, slash + 1);
    return true;
}

// Expects both texts lower-cased already. `extension` is taken by value because a missing dot is
// put in front of it: "jpg" becomes ".jpg" before the comparison.
template <class S> bool HasExtension(const S &name, S extension) {
    if (name.empty() || extension.empty())
        return false;
    S own;
    if (!GetExtension(name, own))
        return false;
    if (extension[0] != '.')
        extension.insert(extension.begin(), '.');
    return own == extension;
}

// The model formats, images, sounds and archives the engine tells apart, in both widths.
const char *const kSoundExtensions[] = {".wav", ".mp3"};
// The narrow and wide lists hold the same entries and must change together, or the A and W tests
// would sort the same file differently.
const char *const kArchiveExtensions[] = {".zip", ".qrz"};
const wchar_t *const kArchiveExtensionsW[] = {L".zip", L".qrz"};
const char *const kCGDataExtensions[] = {".bm",  ".3ds",  ".b3d",  ".csm", ".dae",
                                         ".xml", ".dmf",  ".x",    ".obj", ".ms3d",
                                         ".oct", ".mesh", ".lmts", ".bsp", ".md2"};
const wchar_t *const kCGDataExtensionsW[] = {L".bm",  L".3ds",  L".b3d",  L".csm", L".dae",
                                             L".xml", L".dmf",  L".x",    L".obj", L".ms3d",
                                             L".oct", L".mesh", L".lmts", L".bsp", L".md2"};
const char *const kImageExtensions[] = {".psd", ".jpg", ".png", ".tga", ".bmp", ".pcx", ".gif"};
const wchar_t *const kImageExtensionsW[] = {L".psd", L".jpg", L".png", L".tga",
                                            L".bmp", L".pcx", L".gif"};

// The array size is deduced, so a list can grow without a count to update. A null name reaches
// `has`, which answers false for it, and so matches nothing.
template <class C, std::size_t N>
bool InList(const C *name, const C *const (&list)[N], bool (*has)(const C *, const C *)) {
    for (const C *extension : list)
        if (has(name, extension))
            return true;
    return false;
}

} // namespace

CSTRING JoinNarrowPath(const CSTRING &folder, const CSTRING &name) {
    // ASCII bytes read the same in either encoding and can be joined as they are. Otherwise each
    // part is widened by its own encoding first, since joining raw bytes could put UTF-8 and
    // Shift-JIS into one text. No separator is inserted between the parts.
    bool ascii = true;
    for (const CSTRING *part : {&folder, &name})
        for (const char c : *part)
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii)
        return folder + name;
    return NarrowPathOf(WideOfPath(folder) + WideOfPath(name));
}

// `result` is cleared before `path` is read, here and in the other functions that start this way,
// so `path` must not point into `result`.
bool GetExtensionW(const WCS16 *path, WSTRING &result) {
    result.clear();
    return path && GetExtension(WSTRING(path), result);
}
bool GetExtensionA(const CHAR8 *path, CSTRING &result) {
    result.clear();
    return path && GetExtension(CSTRING(path), result);
}

bool GetBaseNameW(const WCS16 *path, WSTRING &result, bool keepExtension) {
    result.clear();
    if (!path)
        return false;
    GetBaseName(WSTRING(path), result, keepExtension);
    return true;
}
bool GetBaseNameA(const CHAR8 *path, CSTRING &result, bool keepExtension) {
    result.clear();
    if (!path)
        return false;
    GetBaseName(CSTRING(path), result, keepExtension);
    return true;
}

void GetFileNameW(const WCS16 *path, WSTRING &result) {
    result = path ? FileNameOf(WSTRING(path)) : WSTRING();
}
void GetFileNameA(const CHAR8 *path, CSTRING &result) {
    result = path ? FileNameOf(CSTRING(path)) : CSTRING();
}

// The file is probed only when the path may be a folder; otherwise the split is purely textual.
bool GetFolderOfPathW(const WCS16 *path, WSTRING &result, bool pathMayBeFolder) {
    result.clear();
    if (!path)
        return false;
    return GetFolderOfPath(WSTRING(path), result, pathMayBeFolder,
                           pathMayBeFolder && IsFileReadableW(path));
}
bool GetFolderOfPathA(const CHAR8 *path, CSTRING &result, bool pathMayBeFolder) {
    result.clear();
    if (!path)
        return false;
    return GetFolderOfPath(CSTRING(path), result, pathMayBeFolder,
                           pathMayBeFolder && IsFileReadableA(path));
}

bool GetParentFolderW(const WCS16 *folder, WSTRING &result) {
    result.clear();
    return folder && GetParentFolder(WSTRING(folder), result);
}
bool GetParentFolderA(const CHAR8 *folder, CSTRING &result) {
    result.clear();
    return folder && GetParentFolder(CSTRING(folder), result);
}

// With path "d/set/a.x" and base "d/", the rest is "set/a.x", its first separator is at 3, and the
// result is "d/set/".
bool GetTopFolderUnderA(const CHAR8 *path, const CHAR8 *baseFolder, CSTRING &result) {
    result.clear();
    if (!path || !*path)
        return false;
    const CSTRING base(baseFolder ? baseFolder : "");
    CSTRING rest;
    const CSTRING whole(path);
    // Occurrences are matched at character starts only.
    for (std::size_t i = 0; i < whole.size();) {
        // An empty base would match everywhere and advance i by nothing, so the loop would never
        // end without this test.
        if (!base.empty() && whole.compare(i, base.size(), base) == 0) {
            i += base.size();
            continue;
        }
        std::size_t length = IsSjisLeadByte(static_cast<unsigned char>(whole[i])) ? 2 : 1;
        rest.append(whole, i, length);
        i += length;
    }
    std::size_t slash = FindFirst(rest, IsSeparator);
    if (slash == npos)
        return false;
    result = base + rest.substr(0, slash + 1);
    return true;
}

// An absolute file path is only normalized and the reference goes unused, though it must still be
// non-empty.
std::size_t GetFullPathInFolder(const WCS16 *referencePath, const WCS16 *filePath,
                                WSTRING *result) {
    if (!referencePath || !filePath || !*referencePath)
        return 0;
    WSTRING full;
    const WSTRING file(filePath);
    if (platform::IsAbsolutePath(file)) {
        full = platform::NormalizeLexically(file);
    } else {
        WSTRING reference = platform::FullPathW(referencePath);
        WSTRING folder;
        if (reference.empty() || !GetFolderOfPathW(reference.c_str(), folder, true))
            return 0;
        // The "/" is needed because a reference taken as a folder may come back without a trailing
        // separator.
        full = platform::NormalizeLexically(folder + L"/" + file);
    }
    if (result)
        *result = full;
    // Counting the terminator keeps every success above 0, the value that means failure.
    return full.size() + 1;
}

std::size_t GetFullFolderPath(const WCS16 *path, WSTRING *result) {
    if (!path || !*path)
        return 0;
    WSTRING full = platform::FullPathW(path);
    if (full.empty())
        return 0;
    WSTRING folder;
    // The return value can be ignored: a failure leaves `folder` empty, which the next test
    // catches.
    GetFolderOfPathW(full.c_str(), folder, true);
    if (folder.empty())
        return 0;
    if (result)
        *result = folder;
    return folder.size() + 1;
}

bool HasExtensionW(const WCS16 *fileName, const WCS16 *extension) {
    return fileName && extension && HasExtension(ToLowerW(fileName), ToLowerW(extension));
}
bool HasExtensionA(const CHAR8 *fileName, const CHAR8 *extension) {
    return fileName && extension && HasExtension(ToLowerA(fileName), ToLowerA(extension));
}

bool IsSoundFileA(const CHAR8 *fileName) {
    return InList(fileName, kSoundExtensions, HasExtensionA);
}
bool IsArchiveFileW(const WCS16 *fileName) {
    return InList(fileName, kArchiveExtensionsW, HasExtensionW);
}
bool IsArchiveFileA(const CHAR8 *fileName) {
    return InList(fileName, kArchiveExtensions, HasExtensionA);
}
bool IsCGDataFileW(const WCS16 *fileName) {
    return InList(fileName, kCGDataExtensionsW, HasExtensionW);
}
bool IsCGDataFileA(const CHAR8 *fileName) {
    return InList(fileName, kCGDataExtensions, HasExtensionA);
}
bool IsImageFileW(const WCS16 *fileName) {
    return InList(fileName, kImageExtensionsW, HasExtensionW);
}
bool IsImageFileA(const CHAR8 *fileName) {
    return InList(fileName, kImageExtensions, HasExtensionA);
}

} // namespace qorv
