// A stand-in converter plug-in for the host's own error paths. The input text says what it
// does: "mismatch" answers the filling call with a length that does not fit the sizing call,
// "throw" throws the engine exception with a Shift-JIS message; anything else is echoed.
#include <cstring>
#include <string>

#include "FilProcess.h"
#include "foundation/QorvException.h"
#include "platform/CodePage.h"

extern "C" std::uint32_t fil_process(const wchar_t *input, std::int32_t, std::int32_t,
                                     const std::wstring *staging, wchar_t *output,
                                     std::size_t outputSize) {
    const std::wstring text = input != nullptr ? input : L"";
    if (text == L"throw") {
        const std::wstring message = L"\x30AD\x30FC\x30EF\x30FC\x30C9\x304C\x3042\x308A\x307E"
                                     L"\x305B\x3093"; // キーワードがありません
        std::string sjis;
        qorv::platform::CodePage::FromWide(qorv::platform::CodePage::kShiftJis, message.data(),
                                           message.size(), sjis);
        throw qorv::QorvException(__FILE__, __LINE__, sjis.c_str());
    }
    const std::wstring result = text + L"|" + (staging != nullptr ? *staging : L"(null)");
    if (output == nullptr) {
        return static_cast<std::uint32_t>(result.size() + 1);
    }
    if (text == L"mismatch") {
        return 1;
    }
    if (outputSize < result.size() + 1) {
        return 0;
    }
    std::wcscpy(output, result.c_str());
    return static_cast<std::uint32_t>(result.size());
}
