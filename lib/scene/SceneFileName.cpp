#include "scene/SceneFileName.h"

#include "foundation/TextEncoding.h"
#include "platform/PathLayer.h"

namespace qorv {

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(const std::string &text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t extra = 0;
        unsigned long min = 0;
        unsigned long cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            min = 0x80;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            min = 0x800;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            min = 0x10000;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= n)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const unsigned char t = static_cast<unsigned char>(text[i + k]);
            if ((t & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

WSTRING DecodePart(const std::string &part) {
    WSTRING wide;
    ConvertMultiByteToWide(part, wide, IsValidUtf8(part) ? CODE_KIND_UTF8 : CODE_KIND_SJIS);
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
        result += DecodePart(part);
        if (slash == std::string::npos)
            break;
        result.push_back(L'/');
        start = slash + 1;
    }
    return platform::ToSlashSeparators(result);
}

WSTRING SceneNameKey(const WSTRING &name) {
    WSTRING key = platform::NormalizeLexically(platform::ToSlashSeparators(name));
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
