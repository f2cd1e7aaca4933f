// The bytes of a script or FIL text before any parse reads them: bytes no text holds, and a
// text in an encoding no script is read in. Nothing here writes to the log, so that a small
// host (the converter's test host) reads a text as the player does.
#include "script/TextBytes.h"

#include <algorithm>

namespace qorv {

namespace {

//! A byte no script or FIL text holds: the control bytes besides the tab and the line ends,
//! and DEL. No byte of a Shift-JIS or UTF-8 character is one.
bool IsUnreadable(unsigned char byte) {
    return (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F;
}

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

std::vector<UnreadableLine> DropUnreadableBytes(CSTRING &bytes) {
    std::vector<UnreadableLine> lines;
    if (!AnyUnreadable(bytes))
        return lines;
    CSTRING kept;
    kept.reserve(bytes.size());
    UnreadableLine current{1, 0, 0};
    std::size_t keptInLine = 0;
    // A byte-order mark that opens the text is no part of its first line: the parse drops it.
    const std::size_t mark = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const auto closeLine = [&]() {
        if (current.count > 0)
            lines.push_back(current);
        current = UnreadableLine{current.line, 0, 0};
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (IsUnreadable(static_cast<unsigned char>(c))) {
            if (current.count++ == 0)
                current.first = static_cast<unsigned char>(c);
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
            ++current.line;
            keptInLine = 0;
        }
    }
    // A last line of nothing but such bytes, with no line end after it, stays a line: a blank.
    if (current.count > 0 && keptInLine == 0)
        kept += ' ';
    closeLine();
    bytes = std::move(kept);
    return lines;
}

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

} // namespace qorv
