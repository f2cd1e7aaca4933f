#include "platform/PathToSystemStub.h"

#include "platform/CodePage.h"

#include <cstring>
#include <cwchar>

namespace qorv {
namespace platform {

std::string PathToSystemStub(const wchar_t *widePath) {
    if (widePath == nullptr) {
        return std::string();
    }
    // Separators are looked for in decoded text: some Shift-JIS characters end in byte 0x5C.
    std::wstring path(widePath);
    for (wchar_t &c : path) {
        if (c == L'\\' || c == 0x00A5) {
            c = L'/';
        }
    }
    std::string result;
    CodePage::FromWide(CodePage::kUtf8, path.data(), path.size(), result);
    return result;
}

std::string PathToSystemStub(const char *sjisPath) {
    if (sjisPath == nullptr) {
        return std::string();
    }
    std::wstring wide;
    CodePage::ToWide(CodePage::kShiftJis, sjisPath, std::strlen(sjisPath), wide);
    return PathToSystemStub(wide.c_str());
}

} // namespace platform
} // namespace qorv
