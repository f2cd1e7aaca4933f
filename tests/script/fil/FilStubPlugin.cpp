// A stub FIL converter for the binding's tests; never installed. It turns each input line into
// a comment and places playfromhere() and end() by the range numbers, as a real converter does.
// When QORV_FIL_STUB_CALLS names a file, each call appends one line to it, so that tests can
// tell whether a host called the plug-in at all.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FilProcess.h"
#include "foundation/QorvException.h"

namespace {

std::wstring Convert(const wchar_t *input, std::int32_t rangeStart, std::int32_t rangeEnd,
                     const std::wstring &staging) {
    std::wstring result =
        L"//! QORV Version 3.0\n// staging " + std::to_wstring(staging.size()) + L"\n";
    const std::wstring text = input != nullptr ? input : L"";
    std::int32_t number = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(L'\n', at);
        if (end == std::wstring::npos)
            end = text.size();
        ++number;
        if (rangeStart != -1 && number == rangeStart)
            result += L"playfromhere()\n";
        if (rangeEnd != -1 && number == rangeEnd + 1)
            result += L"end()\n";
        result += L"// " + text.substr(at, end - at) + L"\n";
        at = end + 1;
    }
    if (rangeEnd != -1 && number > 0 && (number == rangeEnd || number == rangeEnd - 1))
        result += L"end()\n";
    return result;
}

} // namespace

extern "C" std::uint32_t fil_process(const wchar_t *input, std::int32_t rangeStart,
                                     std::int32_t rangeEnd, const std::wstring *staging,
                                     wchar_t *output, std::size_t outputSize) {
    if (const char *calls = std::getenv("QORV_FIL_STUB_CALLS")) {
        if (std::FILE *file = std::fopen(calls, "a")) {
            std::fprintf(file, "fil_process %s\n", output == nullptr ? "size" : "fill");
            std::fclose(file);
        }
    }
    if (staging == nullptr || staging->empty())
        throw qorv::QorvException(__FILE__, __LINE__, "stub: the staging text is empty");
    const std::wstring result = Convert(input, rangeStart, rangeEnd, *staging);
    if (output == nullptr)
        return static_cast<std::uint32_t>(result.size() + 1);
    // A buffer smaller than the sizing call asked for is outside the contract: write nothing.
    if (outputSize < result.size() + 1)
        return 0;
    result.copy(output, result.size());
    output[result.size()] = L'\0';
    return static_cast<std::uint32_t>(result.size());
}
