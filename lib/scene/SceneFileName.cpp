/*
 * Turns the bytes of a requested name into wide text, that text into a key for comparison, and
 * wide text into a UTF-8 Irrlicht path. Both SceneNameKey overloads end in the wide one, so they
 * fold alike.
 */
#include "scene/SceneFileName.h"

#include "foundation/TextEncoding.h"
#include "platform/CodePage.h"
#include "platform/PathLayer.h"

namespace qorv {

namespace {

WSTRING DecodePart(const std::string &part) {
    WSTRING wide;
    ConvertMultiByteToWide(part, wide,
                           platform::CodePage::IsValidUtf8(part) ? CODE_KIND_UTF8 : CODE_KIND_SJIS);
    return wide;
}

} // namespace

WSTRING DecodeSceneName(const std::string &bytes) {
    // "/" (0x2F) is never a CP932 trail byte, so splitting there is safe; "\" may be one.
    WSTRING result;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = bytes.find('/', start);
        const std::string part =
            bytes.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // Encoding is chosen per part, so a CP932 folder may hold a UTF-8 file name.
        result += DecodePart(part);
        if (slash == std::string::npos)
            break;
        result.push_back(L'/');
        start = slash + 1;
    }
    // Only decoded text can be searched for "\": in the bytes it might be half a character.
    return platform::ToSlashSeparators(result);
}

WSTRING SceneNameKey(const WSTRING &name) {
    WSTRING key = platform::NormalizeLexically(platform::ToSlashSeparators(name));
    // "tex/" becomes "tex", while "/" alone stays.
    while (key.size() > 1 && key.back() == L'/')
        key.pop_back();
    for (wchar_t &c : key)
        c = platform::FoldCase(c);
    return key;
}

WSTRING SceneNameKey(const std::string &bytes) {
    return SceneNameKey(DecodeSceneName(bytes));
}

irr::io::path SceneUtf8Path(const WSTRING &text) {
    CSTRING utf8;
    ConvertWideToMultiByte(text, utf8, CODE_KIND_UTF8);
    return irr::io::path(utf8.c_str());
}

} // namespace qorv
