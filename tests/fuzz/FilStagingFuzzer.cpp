// The FIL converter's staging description: the bytes (UTF-8) are the staging element the
// engine hands over, converting the FIL texts of the end-to-end cases.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FilFuzzSupport.h"
#include "FuzzSupport.h"

namespace {

std::wstring g_input;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // Talk, directions, titles, pictures and sound: every part of the description is read.
    std::string text;
    for (const char *name : {"talk", "camera", "gestures", "supers", "titles", "pictures", "sound",
                             "lighting-set", "usertag"})
        text +=
            qorvfuzz::SourceFile(std::string("tests/Plover/cases/") + name + "/input.fis") + "\n";
    g_input = qorvfuzz::WideFromUtf8(text);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::wstring staging = qorvfuzz::WideFromUtf8(data, size);
    qorvfuzz::ConvertThroughEntryPoint(g_input, -1, -1, staging);
    return 0;
}
