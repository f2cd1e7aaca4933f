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

//! A byte no script or FIL text holds: the control bytes besides the tab and the line ends,
//! and DEL. No byte of a Shift-JIS or UTF-8 character is one.
bool IsUnreadable(unsigned char byte) {
    return (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F;
}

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

namespace {

//! Whether any byte is one no text holds. Every script passes here: the test of a block has no
//! branch in it, so that it runs many bytes an instruction.
bool AnyUnreadable(const CSTRING &bytes) {
    constexpr std::size_t kBlock = 64 * 1024;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
        const std::size_t end = std::min(bytes.size(), at + kBlock);
        // Byte lanes throughout: a wider accumulator would widen every byte first.
        unsigned char any = 0;
        for (std::size_t i = at; i < end; ++i) {
            const unsigned char b = p[i];
            const unsigned char control =
                static_cast<unsigned char>((b < 0x20) & (b != '\t') & (b != '\n') & (b != '\r'));
            any = static_cast<unsigned char>(any | control | (b == 0x7F));
        }
        if (any != 0)
            return true;
    }
    return false;
}

} // namespace

std::int32_t TellUnreadableBytes(CSTRING &bytes, const CSTRING &name) {
    if (!AnyUnreadable(bytes))
        return 0;
    CSTRING kept;
    kept.reserve(bytes.size());
    std::int32_t line = 1;
    std::int32_t first = 0;
    std::int32_t lines = 0;
    std::int32_t last = 0;
    int inLine = 0; // unreadable bytes of the current line
    std::size_t keptInLine = 0;
    // A byte-order mark that opens the text is no part of its first line: the parse drops it.
    const std::size_t mark = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    unsigned char firstInLine = 0;
    const auto closeLine = [&]() {
        if (inLine == 0)
            return;
        if (++lines <= kToldLines)
            LogParserMessage(kUnreadableBytes, name.c_str(), static_cast<int>(line), inLine,
                             static_cast<unsigned>(firstInLine));
        last = line;
        if (first == 0)
            first = line;
        inLine = 0;
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (IsUnreadable(static_cast<unsigned char>(c))) {
            if (inLine++ == 0)
                firstInLine = static_cast<unsigned char>(c);
            // A CR and an LF that the dropped byte kept apart are two line ends: a blank
            // keeps them so.
            if (!kept.empty() && kept.back() == '\r' && i + 1 < bytes.size() &&
                bytes[i + 1] == '\n')
                kept += ' ';
            continue;
        }
        kept += c;
        keptInLine += i >= mark ? 1 : 0;
        if (c == '\n' || (c == '\r' && !(i + 1 < bytes.size() && bytes[i + 1] == '\n'))) {
            closeLine();
            ++line;
            keptInLine = 0;
        }
    }
    // A last line of nothing but such bytes, with no line end after it, stays a line: a blank.
    if (inLine > 0 && keptInLine == 0)
        kept += ' ';
    closeLine();
    if (lines > kToldLines)
        LogParserMessage(kMoreUnreadableLines, name.c_str(), static_cast<int>(lines - kToldLines),
                         static_cast<int>(last));
    bytes = std::move(kept);
    return first;
}

namespace {

const unsigned int kForeignEncoding = 68;

//! Whether, among the first bytes, half the characters or more are ASCII in a wide
//! encoding: zero bytes at the places `zero` marks (bit b: byte b of each `width`) and none at
//! the others. A stray NUL here and there makes no such pattern.
bool ZerosAt(const CSTRING &bytes, std::size_t width, unsigned zero) {
    const std::size_t units = std::min<std::size_t>(bytes.size(), 256) / width;
    if (units < 4)
        return false;
    std::size_t fit = 0;
    for (std::size_t u = 0; u < units; ++u) {
        bool fits = true;
        for (std::size_t b = 0; b < width; ++b)
            fits = fits && (bytes[u * width + b] == '\0') == (((zero >> b) & 1u) != 0);
        fit += fits ? 1 : 0;
    }
    return fit * 2 >= units;
}

bool StartsWith(const CSTRING &bytes, const char *mark, std::size_t size) {
    return bytes.size() >= size && bytes.compare(0, size, mark, size) == 0;
}

} // namespace

const char *ForeignEncoding(const CSTRING &bytes) {
    // UTF-32 first: its little-endian mark begins with UTF-16's.
    if (StartsWith(bytes, "\xFF\xFE\0\0", 4))
        return "UTF-32LE";
    if (StartsWith(bytes, "\0\0\xFE\xFF", 4))
        return "UTF-32BE";
    if (StartsWith(bytes, "\xFF\xFE", 2))
        return "UTF-16LE";
    if (StartsWith(bytes, "\xFE\xFF", 2))
        return "UTF-16BE";
    if (ZerosAt(bytes, 4, 0xE))
        return "UTF-32LE";
    if (ZerosAt(bytes, 4, 0x7))
        return "UTF-32BE";
    if (ZerosAt(bytes, 2, 0x2))
        return "UTF-16LE";
    if (ZerosAt(bytes, 2, 0x1))
        return "UTF-16BE";
    return nullptr;
}

const char *ForeignEncoding(const WCS16 *text) {
    if (text == nullptr)
        return nullptr;
    if (text[0] == 0xFFFE)
        return "UTF-16"; // a mark of the other byte order: every character is swapped
    if (text[0] == 0xFF && text[1] == 0xFE)
        return "UTF-16LE";
    if (text[0] == 0xFE && text[1] == 0xFF)
        return "UTF-16BE";
    return nullptr;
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
