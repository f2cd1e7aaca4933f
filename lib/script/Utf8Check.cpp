#include "script/Utf8Check.h"

#include <algorithm>
#include <string>

#include "platform/CodePage.h"
#include "script/ParserLog.h"
#include "script/ScriptPlace.h"

namespace qorv {

namespace {

// Lines told one by one; past them, one line counts the rest. A Shift-JIS file declared UTF-8
// would otherwise fill the log line by line.
const int kToldLines = 20;
const unsigned int kIllFormedUtf8 = 17;
const unsigned int kMoreIllFormedLines = 24;
const unsigned int kUnreadableBytes = 60;
const unsigned int kMoreUnreadableLines = 61;
const unsigned int kForeignEncoding = 68;

//! Calls `each(line, begin, end)` for every line of `bytes`: LF, CR LF and a CR alone end one.
template <class Each> void ForEachLine(const CSTRING &bytes, Each each) {
    std::int32_t line = 1;
    std::size_t begin = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\n' && bytes[i] != '\r')
            continue;
        each(line++, begin, i);
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        begin = i + 1;
    }
    if (begin < bytes.size())
        each(line, begin, bytes.size());
}

} // namespace

std::vector<std::int32_t> IllFormedUtf8Lines(const CSTRING &bytes) {
    std::vector<std::int32_t> lines;
    if (platform::CodePage::FirstIllFormedUtf8(bytes) == std::string::npos)
        return lines;
    ForEachLine(bytes, [&](std::int32_t line, std::size_t begin, std::size_t end) {
        const std::string text(bytes, begin, end - begin);
        if (platform::CodePage::FirstIllFormedUtf8(text) != std::string::npos)
            lines.push_back(line);
    });
    return lines;
}

std::int32_t FirstIllFormedUtf8Line(const CSTRING &bytes) {
    const std::vector<std::int32_t> lines = IllFormedUtf8Lines(bytes);
    return lines.empty() ? 0 : lines.front();
}

std::int32_t TellIllFormedUtf8(CSTRING &bytes) {
    const std::vector<std::int32_t> lines = IllFormedUtf8Lines(bytes);
    if (lines.empty())
        return 0;
    const std::size_t told = std::min<std::size_t>(lines.size(), kToldLines);
    for (std::size_t i = 0; i < told; ++i)
        LogParserMessage(kIllFormedUtf8, ScriptLinePlace(lines[i], 0).c_str());
    if (lines.size() > told)
        LogParserMessage(kMoreIllFormedLines, static_cast<int>(lines.size() - told),
                         static_cast<int>(lines.back()));
    platform::CodePage::RepairUtf8(bytes);
    return lines.front();
}

std::int32_t TellUnreadableBytes(CSTRING &bytes, const CSTRING &name) {
    const std::vector<UnreadableLine> lines = DropUnreadableBytes(bytes);
    if (lines.empty())
        return 0;
    const std::size_t told = std::min<std::size_t>(lines.size(), kToldLines);
    for (std::size_t i = 0; i < told; ++i)
        LogParserMessage(kUnreadableBytes, name.c_str(), static_cast<int>(lines[i].line),
                         lines[i].count, static_cast<unsigned>(lines[i].first));
    if (lines.size() > told)
        LogParserMessage(kMoreUnreadableLines, name.c_str(), static_cast<int>(lines.size() - told),
                         static_cast<int>(lines.back().line));
    return lines.front().line;
}

bool TellForeignEncoding(const CSTRING &bytes, const CSTRING &name) {
    const char *encoding = ForeignEncoding(bytes);
    if (encoding == nullptr)
        return false;
    LogParserMessage(kForeignEncoding, name.c_str(), encoding);
    return true;
}

bool TellForeignEncoding(const WCS16 *text, const CSTRING &name) {
    const char *encoding = ForeignEncoding(text);
    if (encoding == nullptr)
        return false;
    LogParserMessage(kForeignEncoding, name.c_str(), encoding);
    return true;
}

bool LooksLikeUtf8(const CSTRING &bytes) {
    // One character of three bytes at least: a few bytes of Shift-JIS may pass as UTF-8 by
    // chance, a Japanese word in UTF-8 does not pass as anything else.
    std::size_t high = 0;
    for (const char c : bytes)
        high += static_cast<unsigned char>(c) >= 0x80 ? 1 : 0;
    return high >= 3 && platform::CodePage::IsValidUtf8(bytes);
}

} // namespace qorv
