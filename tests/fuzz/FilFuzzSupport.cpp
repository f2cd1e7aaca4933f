/*
 * Calls the converter twice on the same input and compares what the two calls report, and cuts the
 * staging text for such runs out of a fixture. A mismatch ends the process through Fail, while an
 * engine exception counts as a normal outcome.
 */
#include "FilFuzzSupport.h"

#include <vector>

#include "FilProcess.h"
#include "FuzzSupport.h"
#include "foundation/QorvException.h"

namespace qorvfuzz {

void ConvertThroughEntryPoint(const std::wstring &input, std::int32_t rangeStart,
                              std::int32_t rangeEnd, const std::wstring &staging) {
    try {
        const std::uint32_t needed =
            fil_process(input.c_str(), rangeStart, rangeEnd, &staging, nullptr, 0);
        if (needed == 0)
            Fail("the sizing call gave no room for the terminator");
        // Filled with x so that a terminator the call did not write shows; zeroed memory would
        // hide it.
        std::vector<wchar_t> output(needed, L'x');
        const std::uint32_t copied =
            fil_process(input.c_str(), rangeStart, rangeEnd, &staging, output.data(), needed);
        // The count returned leaves the terminator out: with needed at 6, copied must be 5 and
        // output[5] the null.
        if (copied + 1 != needed || output[copied] != L'\0')
            Fail("the filling call disagrees with the sizing call",
                 std::to_string(needed) + " / " + std::to_string(copied));
    } catch (const qorv::QorvException &) {
        // A description the converter cannot read: the engine shows the message.
    }
}

std::wstring StagingOf(const std::string &relativeFil) {
    const std::string text = SourceFile(relativeFil);
    const std::size_t begin = text.find("<staging");
    const std::size_t end = text.find("</staging>");
    if (begin == std::string::npos || end == std::string::npos || end < begin)
        Fail("no staging element", relativeFil);
    // The 10 is the length of the closing tag, which stays in the result.
    return WideFromUtf8(text.substr(begin, end + 10 - begin));
}

} // namespace qorvfuzz
