// Fixture FIL converters for the player's plug-in tests, one library per behaviour
// (QORV_FIXTURE_MODE): each turns FIL text into a script in its own way or misbehaves on
// purpose. Never installed.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "FilProcess.h"
#include "foundation/QorvException.h"

#define QORV_FIXTURE_ECHO 1      // a script holding the staging and every line as a comment
#define QORV_FIXTURE_AGAIN 2     // "again N" gives FIL text for "Again" with "again N-1" till 0
#define QORV_FIXTURE_THROWS 3    // throws the engine exception
#define QORV_FIXTURE_GROWS 4     // the second call's text is longer than the first one's
#define QORV_FIXTURE_ZERO 5      // the second call returns 0
#define QORV_FIXTURE_APE 6       // answers "<apescript>"
#define QORV_FIXTURE_NOEXPORT 7  // has no fil_process at all
#define QORV_FIXTURE_STDTHROWS 8 // throws a standard library exception

#if QORV_FIXTURE_MODE == QORV_FIXTURE_NOEXPORT

extern "C" int fil_fixture_other(void) {
    return 1;
}

#else

namespace {

std::wstring Convert(const std::wstring &text, std::int32_t rangeStart, std::int32_t rangeEnd,
                     const std::wstring &staging, bool second) {
    (void)second;
#if QORV_FIXTURE_MODE == QORV_FIXTURE_AGAIN
    if (text.compare(0, 6, L"again ") == 0) {
        const int count = std::atoi(std::string(text.begin() + 6, text.end()).c_str());
        if (count > 0)
            return L"//!textfilter=\"Again\"\nagain " + std::to_wstring(count - 1) + L"\n";
    }
#elif QORV_FIXTURE_MODE == QORV_FIXTURE_THROWS
    (void)text;
    throw qorv::QorvException(__FILE__, __LINE__, "fixture: the staging cannot be read");
#elif QORV_FIXTURE_MODE == QORV_FIXTURE_STDTHROWS
    (void)text;
    throw std::runtime_error("fixture: out of words");
#elif QORV_FIXTURE_MODE == QORV_FIXTURE_APE
    return L"<apescript>\n" + text;
#endif
    std::wstring grown;
#if QORV_FIXTURE_MODE == QORV_FIXTURE_GROWS
    if (second)
        grown = L"// a longer text than the size asked for\n";
#endif
    return grown + L"//! QORV Version 3.0\n// range " + std::to_wstring(rangeStart) + L" " +
           std::to_wstring(rangeEnd) + L"\n// staging " + staging + L"\n// text " + text;
}

} // namespace

extern "C" std::uint32_t fil_process(const wchar_t *input, std::int32_t rangeStart,
                                     std::int32_t rangeEnd, const std::wstring *staging,
                                     wchar_t *output, std::size_t outputSize) {
    const std::wstring text = input != nullptr ? input : L"";
    const std::wstring result =
        Convert(text, rangeStart, rangeEnd, staging != nullptr ? *staging : L"", output != nullptr);
    if (output == nullptr)
        return static_cast<std::uint32_t>(result.size() + 1);
#if QORV_FIXTURE_MODE == QORV_FIXTURE_ZERO
    if (outputSize > 0)
        output[0] = L'\0';
    return 0;
#else
    // Writes what fits, as a careful converter does, and reports the whole length.
    if (outputSize == 0)
        return static_cast<std::uint32_t>(result.size());
    const std::size_t count = result.size() < outputSize ? result.size() : outputSize - 1;
    result.copy(output, count);
    output[count] = L'\0';
    return static_cast<std::uint32_t>(result.size());
#endif
}

#endif
