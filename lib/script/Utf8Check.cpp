#include "script/Utf8Check.h"

#include <algorithm>
#include <string>

#include "platform/CodePage.h"
#include "script/ParserLog.h"
#include "script/ScriptPlace.h"

namespace qorv {

std::int32_t FirstIllFormedUtf8Line(const CSTRING &bytes) {
    const std::size_t at = platform::CodePage::FirstIllFormedUtf8(bytes);
    if (at == std::string::npos)
        return 0;
    const auto lineFeeds = std::count(bytes.begin(), bytes.begin() + static_cast<long>(at), '\n');
    return static_cast<std::int32_t>(lineFeeds) + 1;
}

std::int32_t TellIllFormedUtf8(CSTRING &bytes) {
    const std::int32_t line = FirstIllFormedUtf8Line(bytes);
    if (line == 0)
        return 0;
    const unsigned int kIllFormedUtf8 = 17;
    LogParserMessage(kIllFormedUtf8, ScriptLinePlace(static_cast<std::int32_t>(line), 0).c_str());
    platform::CodePage::RepairUtf8(bytes);
    return line;
}

} // namespace qorv
