// The FIL converter on FIL text, with the staging of the end-to-end cases. The first byte
// chooses the range: its low half the "playfromhere()" line, its high half the "end()" line,
// each less one (0 gives -1, no marker); the rest is the FIL text as UTF-8.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FilFuzzSupport.h"
#include "FuzzSupport.h"

namespace {

std::wstring g_staging;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    g_staging = qorvfuzz::StagingOf("tests/Plover/data/stage.fil");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::int32_t rangeStart = (data[0] & 0x0F) - 1;
    const std::int32_t rangeEnd = (data[0] >> 4) - 1;
    const std::wstring text = qorvfuzz::WideFromUtf8(data + 1, size - 1);
    qorvfuzz::ConvertThroughEntryPoint(text, rangeStart, rangeEnd, g_staging);
    return 0;
}
