// Statement parser: lines, tokens, value types and the walk that turns a script into records.
#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "foundation/StringHelpers.h"
#include "foundation/TextEncoding.h"
#include "script/LineComments.h"
#include "script/Parser.h"
#include "script/ParserLog.h"
#include "script/ParserTables.h"
#include "script/ScriptArena.h"
#include "script/ScriptPlace.h"
#include "script/ScriptConvert20to30.h"
#include "script/ScriptText.h"

namespace qorv {

using script::Equals;
using script::Field;

namespace {

//! Characters a line holds once blanks and comments are dropped; a longer line is refused,
//! told with its length and this limit. A long caption in Japanese is far shorter.
constexpr std::size_t LINE_LIMIT = 65536;
//! Characters of a narrow line in the script's encoding: a UTF-8 sequence or a two-byte
//! Shift-JIS character counts once, so a line's limit is the same in either encoding.
std::size_t CountCharacters(const std::string &line, bool utf8) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < line.size(); ++count) {
        const auto byte = static_cast<unsigned char>(line[i++]);
        if (utf8) {
            while (i < line.size() && (static_cast<unsigned char>(line[i]) & 0xC0) == 0x80)
                ++i;
        } else if (IsSjisLeadByte(byte) && i < line.size()) {
            ++i;
        }
    }
    return count;
}

//! A wide line holds one character a unit.
std::size_t CountCharacters(const std::wstring &line, bool) {
    return line.size();
}

//! What the line and token buffers hold at first; a longer line grows them.
constexpr std::size_t LINE_RESERVE = 4096;

struct PlainTable {
    bool plain[128];
};

constexpr PlainTable MakePlainTable() {
    PlainTable table{};
    for (bool &plain : table.plain)
        plain = true;
    // The array's own terminator marks the text's end too.
    constexpr char kSpecial[] = "\n\r \t\"/=,)";
    for (char c : kSpecial)
        table.plain[static_cast<unsigned char>(c)] = false;
    // Control characters besides the tab and the line ends are read by nothing: the line walk
    // drops and counts them.
    for (int c = 1; c < 0x20; ++c)
        table.plain[c] = c == '\t' || c == '\n' || c == '\r' ? table.plain[c] : false;
    table.plain[0x7F] = false;
    return table;
}

constexpr PlainTable kPlain = MakePlainTable();

//! True for a character that no line walk treats on its own: not a line end or the text's
//! end, a blank, a quote, a slash, "=", "," or ")", nor a control character. Nearly every
//! character of a script is one.
template <class C> bool IsPlain(C c) {
    const auto code = static_cast<std::make_unsigned_t<C>>(c);
    return code >= 128 || kPlain.plain[code];
}

//! A control character that no script line holds: every one below a blank but the tab and the
//! line ends, and DEL.
template <class C> bool IsStrayControl(C c) {
    const auto code = static_cast<std::make_unsigned_t<C>>(c);
    return (code < 0x20 && code != 0 && code != '\t' && code != '\n' && code != '\r') ||
           code == 0x7F;
}

template <class C> bool IsDigit(C c) {
    return c >= C('0') && c <= C('9');
}

template <class C> bool IsHexDigit(C c) {
    return IsDigit(c) || (c >= C('a') && c <= C('f')) || (c >= C('A') && c <= C('F'));
}

//! Digits and ".", with an optional sign first; the empty text forms a number.
template <class C> bool FormsNumber(const C *text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        const C c = text[i];
        if (IsDigit(c) || c == C('.') || (i == 0 && (c == C('-') || c == C('+'))))
            continue;
        return false;
    }
    return true;
}

template <class C> bool EndsWith(const C *text, std::size_t length, const C *suffix) {
    const std::size_t n = script::Length(suffix);
    return length >= n && std::char_traits<C>::compare(text + length - n, suffix, n) == 0;
}

template <class C> std::int32_t CheckLetterTypeT(const C *text) {
    const std::size_t length = script::Length(text);
    if (length == 0)
        return E_LETTER_TYPE_EMPTY;
    if (Equals(text, QORV_TEXT(C, "transparent")))
        return E_LETTER_TYPE_TRANSPARENT;

    std::int32_t type = E_LETTER_TYPE_STRING;
    const C last = text[length - 1];
    if (last == C('%')) {
        type = FormsNumber(text, length - 1) ? E_LETTER_TYPE_PERCENT : E_LETTER_TYPE_STRING;
    } else if (last == C('s')) {
        type = FormsNumber(text, length - 1) ? E_LETTER_TYPE_SECOND : E_LETTER_TYPE_STRING;
    } else if (EndsWith(text, length, QORV_TEXT(C, "dB"))) {
        type = FormsNumber(text, length - 2) ? E_LETTER_TYPE_DECIBEL : E_LETTER_TYPE_STRING;
    } else if (EndsWith(text, length, QORV_TEXT(C, "pix"))) {
        type = FormsNumber(text, length - 3) ? E_LETTER_TYPE_PIXEL : E_LETTER_TYPE_STRING;
    } else if (text[0] == C('#')) {
        bool hex = length == 7;
        for (std::size_t i = 1; hex && i < length; ++i)
            hex = IsHexDigit(text[i]);
        type = hex ? E_LETTER_TYPE_COLOR_HASH : E_LETTER_TYPE_STRING;
    } else if (last != C('f')) {
        if (length == 1 && text[0] == C('*'))
            type = E_LETTER_TYPE_AUTO;
        else if (FormsNumber(text, length))
            type = E_LETTER_TYPE_NUMBER;
    } else {
        bool digits = true;
        for (std::size_t i = 0; digits && i + 1 < length; ++i)
            digits = IsDigit(text[i]);
        type = digits ? E_LETTER_TYPE_FRAME : E_LETTER_TYPE_STRING;
    }

    if ((type == E_LETTER_TYPE_STRING || type == E_LETTER_TYPE_NUMBER) && length == 6) {
        bool hex = true;
        for (std::size_t i = 0; hex && i < 6; ++i)
            hex = IsHexDigit(text[i]);
        if (hex)
            type = E_LETTER_TYPE_COLOR;
    }
    return type;
}

template <class C> FLOAT32 Letter2FloatT(const C *text, std::int32_t type) {
    if (!text)
        return 0.0f;
    const std::size_t length = script::Length(text);
    auto decimalWithout = [&](std::size_t cut) -> FLOAT32 {
        if (length < cut)
            return 0.0f;
        const std::basic_string<C> number(text, length - cut);
        return static_cast<FLOAT32>(script::ParseDecimal(number.c_str()));
    };
    switch (type) {
    case E_LETTER_TYPE_NUMBER:
    case E_LETTER_TYPE_AUTO:
        return decimalWithout(0);
    case E_LETTER_TYPE_PERCENT:
    case E_LETTER_TYPE_SECOND:
    case E_LETTER_TYPE_FRAME:
        return decimalWithout(1);
    case E_LETTER_TYPE_DECIBEL:
        return decimalWithout(2);
    case E_LETTER_TYPE_PIXEL:
        return decimalWithout(3);
    case E_LETTER_TYPE_COLOR_HASH:
        return static_cast<FLOAT32>(script::ParseHexadecimal(text + 1));
    case E_LETTER_TYPE_COLOR:
        return static_cast<FLOAT32>(script::ParseHexadecimal(text));
    default:
        return 0.0f;
    }
}

//! What a line walk dropped besides blanks: the control characters it held (in a comment
//! too), and the first of them.
template <class C> struct DroppedControls {
    std::size_t count = 0;
    C first = C(0);
};

template <class C>
const C *ReadLineT(const C *text, std::basic_string<C> &line, uINT32 &unbalanced,
                   DroppedControls<C> *controls = nullptr) {
    line.clear();
    unbalanced = 0;
    if (!text)
        return nullptr;
    bool inQuote = false;
    C previous = C(0);
    const C *p = text;
    for (;; ++p) {
        // A run of plain characters is kept whole, in and out of quotes alike.
        const C *run = p;
        while (IsPlain(*p))
            ++p;
        if (p != run) {
            line.append(run, p);
            previous = p[-1];
        }
        if (!*p || *p == C('\n') || *p == C('\r'))
            break;
        const C c = *p;
        if (IsStrayControl(c)) {
            // Not kept, in quotes or out: the line is read as if it were not there.
            if (controls && controls->count++ == 0)
                controls->first = c;
            continue;
        }
        if (c == C('"')) {
            inQuote = !inQuote;
            line.push_back(c);
        } else if (inQuote) {
            line.push_back(c);
        } else if (c == C('/') && previous == C('/')) {
            // A comment: drop the first slash and the rest of the line. A control character
            // in it is counted all the same: a comment is no place where a byte goes untold.
            line.pop_back();
            for (; *p && *p != C('\n') && *p != C('\r'); ++p) {
                if (controls && IsStrayControl(*p) && controls->count++ == 0)
                    controls->first = *p;
            }
            break;
        } else if (c != C(' ') && c != C('\t')) {
            line.push_back(c);
        }
        previous = c;
    }
    if (!*p)
        return nullptr;
    unbalanced = inQuote ? 1 : 0;
    // LF, CR LF and a CR alone each end a line.
    return p[0] == C('\r') && p[1] == C('\n') ? p + 2 : p + 1;
}

template <class C>
const C *ExtractTokenT(const C *text, const C *delimiter, std::basic_string<C> &token) {
    if (!text || !delimiter)
        return nullptr;
    const C stop = *delimiter;
    bool inQuote = false;
    const C *p = text;
    for (; *p; ++p) {
        if (*p == C('"'))
            inQuote = !inQuote;
        else if (*p == stop && !inQuote)
            break;
    }
    if (!*p)
        return nullptr;
    token.assign(text, p);
    return p + 1;
}

//! The raw text of a line, up to its first CR or LF.
template <class C> std::basic_string<C> RawLine(const C *text) {
    const C *end = text;
    while (*end && *end != C('\r') && *end != C('\n'))
        ++end;
    return std::basic_string<C>(text, end);
}

//! The script's line and the FIL line its marks give it (0: none).
struct LinePlace {
    std::int32_t fileLine = 0;
    std::int32_t sourceLine = 0;
};

//! Tells each value of the raw line `raw` whose blanks or tabs outside quotes fall between its
//! characters: they are dropped (`filename=my crate.obj` reads "mycrate.obj").
template <class C> void TellBlanksInValues(const std::basic_string<C> &raw, const LinePlace &at) {
    const auto isBlank = [](C c) { return c == C(' ') || c == C('\t'); };
    bool inQuote = false;
    bool inValue = false;
    std::basic_string<C> written; // the value as written, from its first character
    std::basic_string<C> read;    // the same without blanks
    const auto endValue = [&]() {
        while (!written.empty() && isBlank(written.back()))
            written.pop_back();
        if (written.size() != read.size())
            LogParserMessage(30, ScriptLinePlace(at.fileLine, at.sourceLine).c_str(),
                             script::ToLogText(written).c_str(), script::ToLogText(read).c_str());
        written.clear();
        read.clear();
        inValue = false;
    };
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const C c = raw[i];
        if (!inQuote && c == C('/') && i + 1 < raw.size() && raw[i + 1] == C('/'))
            break;
        if (c == C('"'))
            inQuote = !inQuote;
        if (!inQuote && (c == C(',') || c == C(')'))) {
            endValue();
            continue;
        }
        if (!inQuote && !inValue && c == C('=')) {
            inValue = true;
            continue;
        }
        if (!inValue || (written.empty() && isBlank(c)))
            continue;
        written.push_back(c);
        if (inQuote || !isBlank(c))
            read.push_back(c);
    }
}

//! True when TellBlanksInValues would tell a value of the raw line at `raw` (which ends at its
//! first CR or LF): the same walk, counting instead of copying, as nearly every line has none.
template <class C> bool HasBlanksInValues(const C *raw) {
    const auto isBlank = [](C c) { return c == C(' ') || c == C('\t'); };
    bool inQuote = false;
    bool inValue = false;
    std::size_t written = 0;  // characters of the value as written
    std::size_t read = 0;     // the same without blanks
    std::size_t trailing = 0; // blanks at the end of the written ones
    for (const C *p = raw; *p && *p != C('\r') && *p != C('\n'); ++p) {
        const C c = *p;
        if (IsPlain(c)) {
            if (inValue) {
                ++written;
                ++read;
                trailing = 0;
            }
            continue;
        }
        if (!inQuote && c == C('/') && p[1] == C('/'))
            break;
        if (c == C('"'))
            inQuote = !inQuote;
        if (!inQuote && (c == C(',') || c == C(')'))) {
            if (written - trailing != read)
                return true;
            written = read = trailing = 0;
            inValue = false;
            continue;
        }
        if (!inQuote && !inValue && c == C('=')) {
            inValue = true;
            continue;
        }
        if (!inValue || (written == 0 && isBlank(c)))
            continue;
        ++written;
        trailing = isBlank(c) ? trailing + 1 : 0;
        if (inQuote || !isBlank(c))
            ++read;
    }
    return false;
}

} // namespace

std::int32_t Parser::CheckLetterType(const CHAR8 *text) {
    return CheckLetterTypeT(text);
}
std::int32_t Parser::CheckLetterType(const WCS16 *text) {
    return CheckLetterTypeT(text);
}

FLOAT32 Parser::Letter2Float(const CHAR8 *text, std::int32_t type) {
    return Letter2FloatT(text, type);
}
FLOAT32 Parser::Letter2Float(const WCS16 *text, std::int32_t type) {
    return Letter2FloatT(text, type);
}

const CHAR8 *Parser::ReadLine(const CHAR8 *text, CSTRING &line, uINT32 &unbalanced) {
    return ReadLineT(text, line, unbalanced);
}
const WCS16 *Parser::ReadLine(const WCS16 *text, WSTRING &line, uINT32 &unbalanced) {
    return ReadLineT(text, line, unbalanced);
}

const CHAR8 *Parser::ExtractToken(const CHAR8 *text, const CHAR8 *delimiter, CSTRING &token) {
    return ExtractTokenT(text, delimiter, token);
}
const WCS16 *Parser::ExtractToken(const WCS16 *text, const WCS16 *delimiter, WSTRING &token) {
    return ExtractTokenT(text, delimiter, token);
}

Doit *Parser::OriginalParse(const CHAR8 *text, bool main) {
    return OriginalParseT(text, main);
}
Doit *Parser::OriginalParse(const WCS16 *text, bool main) {
    return OriginalParseT(text, main);
}

namespace {

//! Message (14, index) about a line, with a line or word of it.
template <class C>
void LogWithText(unsigned int index, const LinePlace &at, const std::basic_string<C> &text) {
    LogParserMessage(index, ScriptLinePlace(at.fileLine, at.sourceLine).c_str(),
                     script::ToLogText(text).c_str());
}

//! Message (14, index) about a line.
void LogAtLine(unsigned int index, const LinePlace &at) {
    LogParserMessage(index, ScriptLinePlace(at.fileLine, at.sourceLine).c_str());
}

// Mistakes a line parses through, told once each: the line stays as it was read.
const unsigned int kLineTooLong = 18;
const unsigned int kWrittenTwice = 19;
const unsigned int kNamelessValue = 20;
const unsigned int kNotAWaitWord = 21;
const unsigned int kSkipNeverClosed = 22;
const unsigned int kLeftOut = 36;
const unsigned int kNotALineEnd = 37;
const unsigned int kBlockNeverClosed = 38;
const unsigned int kControlDropped = 62;
const unsigned int kStrayBlockClose = 63;
const unsigned int kSecondPlayFromHere = 84;
const unsigned int kNotALineEndInQuotes = 64;

//! The text from `text` to the line's end as it is written, without a "//" comment outside
//! quotes and without the blanks at its ends.
template <class C> std::basic_string<C> AsWritten(const C *text) {
    std::basic_string<C> written;
    bool inQuote = false;
    for (const C *p = text; *p && *p != C('\n') && *p != C('\r'); ++p) {
        if (*p == C('"')) {
            inQuote = !inQuote;
        } else if (!inQuote && *p == C('/') && p[1] == C('/')) {
            break;
        }
        written.push_back(*p);
    }
    const auto blank = [](C c) { return c == C(' ') || c == C('\t'); };
    while (!written.empty() && blank(written.back()))
        written.pop_back();
    std::size_t first = 0;
    while (first < written.size() && blank(written[first]))
        ++first;
    return written.substr(first);
}

//! Text of a line that the reader does not run, from `text` (as read) to the line's end: told
//! once, as the writer wrote it from `written` on (a "//" comment is no text the reader would
//! run). `mark` is what it follows. True when there was such text.
template <class C>
bool TellLeftOut(const C *text, const C *written, const char *mark, const LinePlace &at) {
    std::basic_string<C> left;
    uINT32 unbalanced = 0;
    ReadLineT(text, left, unbalanced);
    if (left.empty())
        return false;
    LogParserMessage(kLeftOut, ScriptLinePlace(at.fileLine, at.sourceLine).c_str(), mark,
                     script::ToLogText(AsWritten(written != nullptr ? written : text)).c_str());
    return true;
}

//! The raw line's text after its first ")" outside quotes; null when there is none before the
//! line's end or a comment.
template <class C> const C *AfterFirstClose(const C *raw) {
    bool inQuote = false;
    for (const C *p = raw; *p && *p != C('\n') && *p != C('\r'); ++p) {
        if (*p == C('"')) {
            inQuote = !inQuote;
        } else if (!inQuote && *p == C('/') && p[1] == C('/')) {
            return nullptr;
        } else if (!inQuote && *p == C(')')) {
            return p + 1;
        }
    }
    return nullptr;
}

//! Tells the characters of the raw line at `raw` that some editors show as a line end: outside
//! quotes the text after it is no line of its own; inside them the text keeps it. True when
//! there was one outside quotes.
template <class C> bool TellNonLineEnd(const C *raw, bool utf8, const LinePlace &at) {
    const script::NonLineEnds<C> found = script::FindNonLineEnds(raw, utf8);
    if (found.inside.name)
        LogParserMessage(kNotALineEndInQuotes, ScriptLinePlace(at.fileLine, at.sourceLine).c_str(),
                         found.inside.name);
    if (!found.outside.name)
        return false;
    std::basic_string<C> rest;
    uINT32 unbalanced = 0;
    ReadLineT(found.after, rest, unbalanced);
    LogParserMessage(kNotALineEnd, ScriptLinePlace(at.fileLine, at.sourceLine).c_str(),
                     found.outside.name, script::ToLogText(rest).c_str());
    return true;
}

//! Control characters a line held: told once for the line, with the first one's code.
template <class C> void TellControls(const DroppedControls<C> &controls, const LinePlace &at) {
    if (controls.count == 0)
        return;
    const auto code = static_cast<unsigned>(static_cast<std::make_unsigned_t<C>>(controls.first));
    LogParserMessage(kControlDropped, ScriptLinePlace(at.fileLine, at.sourceLine).c_str(),
                     static_cast<int>(controls.count), code);
}

//! Lines of the text from `p` to its end, as the line walk counts them: LF, CR LF and a CR
//! alone end one, and text after the last line end is one more.
template <class C> std::int32_t CountLines(const C *p) {
    std::int32_t lines = 0;
    if (!p)
        return 0;
    for (; *p; ++p) {
        if (*p == C('\n') || (*p == C('\r') && p[1] != C('\n')))
            ++lines;
        else if (*p != C('\r') && (p[1] == C(0)))
            ++lines;
    }
    return lines;
}

//! How a line ended: each line of a script ends in exactly one of these.
enum class LineEnd { Run, Comment, Skipped, Told };

//! Reads the raw line at `raw` against the block comment state; true when the line is a
//! comment's (`end` says whether something on it was told). What follows a "*/" on its line
//! is told, and so is a "*/" that closes nothing.
template <class C>
bool SkipsBlockComment(const C *raw, bool &inBlock, LinePlace &openedAt, const LinePlace &at,
                       LineEnd &end) {
    const C *after = nullptr;
    end = LineEnd::Comment;
    switch (script::ReadBlockMark(raw, inBlock, after)) {
    case script::BlockMark::None:
        return false;
    case script::BlockMark::Opens:
        inBlock = true;
        openedAt = at;
        return true;
    case script::BlockMark::Inside:
        return true;
    case script::BlockMark::OneLine:
        inBlock = false;
        if (TellLeftOut(after, after, "'*/'", at))
            end = LineEnd::Told;
        return true;
    case script::BlockMark::StrayClose:
        LogAtLine(kStrayBlockClose, at);
        TellLeftOut(after, after, "'*/'", at);
        end = LineEnd::Told;
        return true;
    }
    return false;
}

//! Whether `rest` holds nothing but blanks before the closing ")" (or the line's end).
template <class C> bool OnlyTheClose(const C *rest) {
    while (*rest == C(' ') || *rest == C('\t'))
        ++rest;
    return *rest == C(')') || *rest == C('\0');
}

//! Whether `rest` holds one or more commas, blanks between, before the closing ")" (or the
//! line's end): `bow(name=A,,)`. The text up to the ")" goes to `items`.
template <class C> bool CommasThenClose(const C *rest, std::basic_string<C> &items) {
    const C *p = rest;
    bool comma = false;
    while (*p == C(' ') || *p == C('\t') || *p == C(',')) {
        comma = comma || *p == C(',');
        ++p;
    }
    if (!comma || (*p != C(')') && *p != C('\0')))
        return false;
    items.assign(rest, p);
    return true;
}

//! A value written first in the parentheses without "key=" (`wait(2.0)`): nothing reads it.
//! `rest` is the text after "(".
template <class C> void TellNamelessValue(const C *rest, const LinePlace &at) {
    std::basic_string<C> value(rest);
    const std::size_t close = value.rfind(C(')'));
    if (close != std::basic_string<C>::npos)
        value.erase(close);
    if (!value.empty())
        LogWithText(kNamelessValue, at, value);
}

//! A key the line wrote before: the later value stands.
template <class C> void TellWrittenTwice(SParameter &slot, const LinePlace &at) {
    const std::basic_string<C> key = Field<C>::Key(slot);
    const std::basic_string<C> value =
        Field<C>::Value(slot) ? Field<C>::Value(slot) : QORV_TEXT(C, "");
    LogParserMessage(kWrittenTwice, ScriptLinePlace(at.fileLine, at.sourceLine).c_str(),
                     script::ToLogText(key).c_str(), script::ToLogText(value).c_str());
}

//! Only "yes" waits; "no", "*" and an empty value are the words that do not. Any other text
//! (`maybe`, `No`, `0`) does not wait either, and is told.
template <class C> void TellWaitWord(SParameter &slot, const LinePlace &at) {
    if (slot.state != E_PARAMETER_STATE_GIVEN)
        return;
    const C *value = Field<C>::Value(slot);
    if (Equals<C>(value, QORV_TEXT(C, "yes")) || Equals<C>(value, QORV_TEXT(C, "no")))
        return;
    LogWithText(kNotAWaitWord, at, std::basic_string<C>(value ? value : QORV_TEXT(C, "")));
}

//! Whether a word of the line is the table's text: std::string's == with a C string measures
//! the text first, and the tables are searched entry by entry, most differing at the first
//! character. Words never hold a zero.
template <class C> bool Matches(const std::basic_string<C> &word, const C *text) {
    const C *w = word.c_str();
    while (*w != C(0) && *w == *text) {
        ++w;
        ++text;
    }
    return *w == *text;
}

template <class C>
const ObjectSpec *FindObject(const ObjectSpec *objects, const std::basic_string<C> &word) {
    for (int i = 0; i < SPEC_OBJECT_COUNT && Field<C>::Object(objects[i]); ++i) {
        if (Matches(word, Field<C>::Object(objects[i])))
            return &objects[i];
    }
    return nullptr;
}

template <class C>
const ObjectCommandSpec *FindCommand(const ObjectSpec &object, const std::basic_string<C> &word) {
    for (const ObjectCommandSpec &command : object.commands) {
        if (!Field<C>::Command(command))
            break;
        if (Matches(word, Field<C>::Command(command)))
            return &command;
    }
    return nullptr;
}

//! Slot index of a key of the command; -1 when it has none such.
template <class C> int FindKey(const ObjectCommandSpec &command, const std::basic_string<C> &key) {
    for (int k = 0; k < SPEC_PARAMETER_COUNT; ++k) {
        const C *candidate = Field<C>::Key(command.parameters[k]);
        if (!candidate)
            break;
        if (Matches(key, candidate))
            return k;
    }
    return -1;
}

//! A slot as the line's record reads it before the line gives it a value: the key and the
//! default of the command's template.
template <class C> void DefaultSlot(SParameter &slot, const ParameterSpec &spec) {
    slot = SParameter();
    Field<C>::Key(slot) = Field<C>::Key(spec);
    // Read-only like the keys: nothing writes into a record's values.
    Field<C>::Value(slot) = const_cast<C *>(Field<C>::Default(spec));
    slot.type = static_cast<std::int16_t>(spec.type);
    slot.state = E_PARAMETER_STATE_DEFAULT;
    slot.number = spec.number;
}

//! The record of a line of `command`, with the slots the line wrote (bits of `written`) after
//! it, from the arena. The slots it did not write are the template's and cost nothing.
template <class C>
Doit *MakeRecord(const CommandWords &command, const SParameter *slots,
                 const C (*inPlace)[GivenValue::kInPlace<C>], std::uint64_t written,
                 ScriptArena &arena) {
    int count = 0;
    for (std::uint64_t bits = written; bits; bits &= bits - 1)
        ++count;
    void *memory = arena.Allocate(sizeof(Doit) + count * sizeof(GivenValue), alignof(Doit));
    Doit *record = new (memory) Doit();
    record->command = &command;
    record->givenCount = static_cast<std::uint8_t>(count);
    if constexpr (!std::is_same_v<C, CHAR8>)
        record->flags |= Doit::kWide;
    auto *given = reinterpret_cast<GivenValue *>(record + 1);
    for (int index = 0; written; ++index, written >>= 1) {
        if (!(written & 1))
            continue;
        const SParameter &slot = slots[index];
        GivenValue &value = *new (given++) GivenValue();
        const C *text = Field<C>::Value(slot);
        if (text == inPlace[index]) {
            value.inPlace = true;
            if constexpr (std::is_same_v<C, CHAR8>)
                std::char_traits<C>::copy(value.text.inPlaceC, text, GivenValue::kInPlace<C>);
            else
                std::char_traits<C>::copy(value.text.inPlaceW, text, GivenValue::kInPlace<C>);
        } else if constexpr (std::is_same_v<C, CHAR8>) {
            value.text.c = text;
        } else {
            value.text.w = text;
        }
        value.number = slot.number;
        value.index = static_cast<std::uint8_t>(index);
        value.type = static_cast<std::int8_t>(slot.type);
        value.state = slot.state;
    }
    return record;
}

//! Whether a parameter takes a colour code: its template's default is one, or "transparent".
bool TakesColour(std::int32_t templateType) {
    return templateType == E_LETTER_TYPE_COLOR_HASH || templateType == E_LETTER_TYPE_COLOR ||
           templateType == E_LETTER_TYPE_TRANSPARENT;
}

//! The type of a written value as its parameter reads it. A colour code is a colour only where
//! the parameter takes one; elsewhere six digits are the decimal number they spell (100000 is
//! a hundred thousand) and any other code is a word.
template <class C>
std::int32_t ValueType(const std::basic_string<C> &value, std::int32_t templateType) {
    const std::int32_t type = CheckLetterTypeT(value.c_str());
    if ((type != E_LETTER_TYPE_COLOR && type != E_LETTER_TYPE_COLOR_HASH) ||
        TakesColour(templateType))
        return type;
    return FormsNumber(value.c_str(), value.size()) ? E_LETTER_TYPE_NUMBER : E_LETTER_TYPE_STRING;
}

//! Stores a value given in the line into its slot; `templateType` types an empty value and
//! says whether a colour code is a colour. A text that its record can hold in place goes into
//! `inPlace` (the slot's own, kInPlace characters), any other into the arena.
template <class C>
void StoreValue(SParameter &slot, std::basic_string<C> &value, std::int32_t templateType,
                ScriptArena &arena, C *inPlace) {
    const std::int32_t type = value.empty() ? templateType : ValueType(value, templateType);
    slot.type = static_cast<std::int16_t>(type);
    const bool string = type == E_LETTER_TYPE_STRING;
    if (string && !value.empty() && value.back() == C('"'))
        value.pop_back();
    if (value.empty()) {
        slot.state = E_PARAMETER_STATE_AUTO; // the default text stays
        return;
    }
    const std::size_t skip = (string && value[0] == C('"')) ? 1 : 0;
    const std::size_t length = value.size() - skip;
    C *&stored = Field<C>::Value(slot); // the default it replaces stays in the tables
    if (length < GivenValue::kInPlace<C>) {
        std::char_traits<C>::copy(inPlace, value.c_str() + skip, length);
        inPlace[length] = C(0);
        stored = inPlace;
    } else {
        stored = arena.Copy<C>(value.c_str() + skip, length);
    }
    if (!string)
        slot.number = Letter2FloatT<C>(stored, type);
    slot.state = value == QORV_TEXT(C, "*") ? E_PARAMETER_STATE_AUTO : E_PARAMETER_STATE_GIVEN;
}

} // namespace

template <class C> Doit *Parser::OriginalParseT(const C *text, bool main) {
    WidthTexts<C> &texts = Texts<C>();
    texts.firstStatement.clear();
    texts.firstSkipOff.clear();
    Doit *&slot = main ? m_mainList : m_interruptList;
    FreeDoit(&slot);
    m_ledger = LineLedger();
    if (!text)
        return nullptr;
    // A UTF-8 byte-order mark opens the text; it is no part of the first line.
    text = script::SkipByteOrderMark(text);

    if (main) {
        if (m_version > 0.0f)
            LogParserVersion(m_version);
        if (m_encoding != E_TYPE_ENCODE_NONE)
            Log(__FILE__, __LINE__)(2, "Parser: Encoding = %s",
                                    m_encoding == E_TYPE_ENCODE_SJIS ? "SHIFT-JIS" : "UTF-8");
        if constexpr (std::is_same_v<C, CHAR8>) {
            TellHeaderMistakes(text);
            if (m_version < 3.0f && m_useConverter)
                WriteConvertedScript(text);
        }
    }

    // Every record and value text of the list comes from one arena, freed with the list. Its
    // first chunk is reserved for the whole list, four bytes a character (records take less
    // than that; pages never touched cost nothing), so a long script is not spread over a
    // row of doubling chunks that a parse after it cannot reuse.
    const std::size_t reserve = std::char_traits<C>::length(text) * 4;
    auto arena = std::make_unique<ScriptArena>(std::max<std::size_t>(64 * 1024, reserve));
    // The head's facts follow it.
    Doit *head = new (arena->Allocate(sizeof(Doit) + sizeof(DoitListFacts), alignof(Doit))) Doit();
    head->flags = Doit::kHead;
    auto *facts = new (head + 1) DoitListFacts();
    Doit *previous = head;
    SParameter slots[SPEC_PARAMETER_COUNT]; // the slots a line writes, before its record
    C inPlace[SPEC_PARAMETER_COUNT][GivenValue::kInPlace<C>]; // their texts that fit a record
    bool inBlock = false;
    LinePlace blockOpenedAt; // the line of the "/*" that opened the block
    bool playFromHere = false;
    bool endSeen = false;
    bool skippedRegion = false;
    LinePlace skipOpenedAt; // the line of the switch that opened the region
    std::int32_t statements = 0;
    std::int32_t progress = 0;
    std::basic_string<C> line;
    std::basic_string<C> token;
    std::basic_string<C> value;
    std::basic_string<C> closed; // a statement up to its ")", when text follows it
    line.reserve(LINE_RESERVE);
    token.reserve(LINE_RESERVE);
    value.reserve(LINE_RESERVE);

    // Only UTF-8 bytes and wide text can hold the characters that do not end a line.
    const bool utf8 = !std::is_same_v<C, CHAR8> || CodeKindOf(m_encoding) == CODE_KIND_UTF8;
    LinePlace at;
    std::int32_t &fileLine = at.fileLine;
    // Each line ends in one place of the ledger: a line that reached none, or two, breaks the
    // sum the fuzzer holds against the lines of the text.
    const auto settle = [this](LineEnd end) {
        switch (end) {
        case LineEnd::Run:
            ++m_ledger.run;
            break;
        case LineEnd::Comment:
            ++m_ledger.comment;
            break;
        case LineEnd::Skipped:
            ++m_ledger.skipped;
            break;
        case LineEnd::Told:
            ++m_ledger.told;
            break;
        }
    };
    DroppedControls<C> controls;
    const C *afterEnd = nullptr;        // the text after an end() line
    for (const C *p = text; p && *p;) { // a line end at the text's end begins no line
        const C *rawStart = p;
        uINT32 unbalanced = 0;
        controls = DroppedControls<C>();
        p = ReadLineT(p, line, unbalanced, &controls);
        ++fileLine; // every line counts: header, comments and blank ones too
        // Told whatever the line turns out to be, a block comment's among them.
        TellControls(controls, at);
        LineEnd blockEnd = LineEnd::Comment;
        if (SkipsBlockComment(rawStart, inBlock, blockOpenedAt, at, blockEnd)) {
            settle(blockEnd);
            continue;
        }
        const bool toldNonLineEnd = TellNonLineEnd(rawStart, utf8, at);
        // A comment that marks the FIL line of a converted script; it is no statement. In a
        // script written by hand it is a comment like any other.
        if (line.empty() && m_filMarks && ReadFilMark(RawLine(rawStart), at.sourceLine)) {
            settle(LineEnd::Comment);
            continue;
        }
        if (unbalanced) {
            LogWithText(4, at, line);
            settle(LineEnd::Told);
            continue;
        }
        if (line.empty()) {
            settle(LineEnd::Comment);
            continue;
        }
        // A line has at least as many units as characters: only a long one is counted.
        const std::size_t characters = line.size() > LINE_LIMIT
                                           ? CountCharacters(line, m_encoding == E_TYPE_ENCODE_UTF8)
                                           : line.size();
        if (characters > LINE_LIMIT) {
            // Refuse the statement instead of cutting it; the log is spared the line itself.
            LogParserMessage(kLineTooLong, ScriptLinePlace(at.fileLine, at.sourceLine).c_str(),
                             static_cast<int>(characters), static_cast<int>(LINE_LIMIT));
            settle(LineEnd::Told);
            continue;
        }

        // Object word: the text before the first ":" outside quotes, else "direct". A "(" before
        // that ":" makes the line a command without an object word (`end() camera:...`), whose
        // ")" ends it as any command's does.
        const C *rest = line.c_str();
        const C *afterColon = ExtractTokenT(rest, QORV_TEXT(C, ":"), token);
        if (afterColon && token.find(C('(')) == std::basic_string<C>::npos)
            rest = afterColon;
        else
            token = QORV_TEXT(C, "direct");
        const ObjectSpec *object = FindObject<C>(Tables().objects, token);
        if (!object) {
            LogWithText(5, at, token);
            LogWithText(14, at, line);
            settle(LineEnd::Told);
            continue;
        }
        // Command word: the text up to "(".
        rest = ExtractTokenT(rest, QORV_TEXT(C, "("), token);
        if (!rest) {
            LogAtLine(6, at);
            LogWithText(14, at, line);
            settle(LineEnd::Told);
            continue;
        }
        const ObjectCommandSpec *command = FindCommand<C>(*object, token);
        if (!command) {
            LogWithText(Equals<C>(Field<C>::Object(*object), QORV_TEXT(C, "direct")) ? 8 : 7, at,
                        token);
            LogWithText(14, at, line);
            settle(LineEnd::Told);
            continue;
        }
        const bool skipSwitch = Matches(token, QORV_TEXT(C, "skipscript"));
        if (Matches(token, QORV_TEXT(C, "playfromhere"))) {
            // The play is shown from the first one; a later one would only seem to move it.
            if (playFromHere)
                LogAtLine(kSecondPlayFromHere, at);
            playFromHere = true;
        } else if (Matches(token, QORV_TEXT(C, "end")))
            endSeen = true;
        // One command a line: the statement ends at its first ")" outside quotes, and what
        // follows is told, not read.
        const C *trailing = ExtractTokenT(rest, QORV_TEXT(C, ")"), value);
        if (trailing && *trailing) {
            closed.assign(rest, trailing);
            rest = closed.c_str();
        } else {
            trailing = nullptr;
        }

        const CommandWords &words = *command->words;
        bool waits = words.waitsByDefault;

        // Parameters given in the line, at most as many as a record holds.
        bool error = false;
        bool dropped = false;
        std::uint64_t written = 0; // slots this line wrote, to tell one written twice
        for (int n = 0; n < DOIT_PARAMETER_COUNT; ++n) {
            const C *afterKey = ExtractTokenT(rest, QORV_TEXT(C, "="), token);
            if (!afterKey) {
                std::basic_string<C> items;
                if (n > 0 && OnlyTheClose(rest)) {
                    // A comma after the last value (`bow(name=A,)`) leaves nothing out.
                } else if (n > 0 && CommasThenClose(rest, items)) {
                    // A second comma before the ")" is an item with no parameter, as two
                    // commas mid-line are: told, and the line runs.
                    LogWithText(11, at, items);
                    error = true;
                } else if (n > 0) { // a later key without "="; a first one means no parameters
                    LogAtLine(9, at);
                    dropped = true;
                } else {
                    TellNamelessValue(rest, at);
                }
                break;
            }
            const int index = FindKey<C>(*command, token);
            if (index < 0) {
                if (token.empty())
                    LogAtLine(10, at);
                else
                    LogWithText(11, at, token);
                error = true;
            }
            bool last = false;
            const C *afterValue = ExtractTokenT(afterKey, QORV_TEXT(C, ","), value);
            if (!afterValue) {
                afterValue = ExtractTokenT(afterKey, QORV_TEXT(C, ")"), value);
                last = true;
            }
            if (!afterValue) {
                LogAtLine(12, at);
                error = true;
                break;
            }
            rest = afterValue;
            if (index >= 0) {
                SParameter &slot = slots[index];
                const std::uint64_t bit = std::uint64_t(1) << index;
                if (!(written & bit))
                    DefaultSlot<C>(slot, command->parameters[index]);
                StoreValue<C>(slot, value, command->parameters[index].type, *arena, inPlace[index]);
                const C *key = Field<C>::Key(slot);
                if (written & bit)
                    TellWrittenTwice<C>(slot, at);
                written |= bit;
                if (Equals<C>(key, QORV_TEXT(C, "wait"))) {
                    waits = Equals<C>(Field<C>::Value(slot), QORV_TEXT(C, "yes"));
                    TellWaitWord<C>(slot, at);
                } else if (skipSwitch && Equals<C>(key, QORV_TEXT(C, "switch"))) {
                    skippedRegion = Equals<C>(Field<C>::Value(slot), QORV_TEXT(C, "on"));
                    if (skippedRegion)
                        skipOpenedAt = at;
                }
            }
            if (last)
                break;
        }
        if (trailing && !toldNonLineEnd)
            TellLeftOut(trailing, AfterFirstClose(rawStart), "')'", at);
        if (dropped) {
            LogWithText(14, at, line);
            settle(LineEnd::Told);
            continue;
        }

        Doit *record = MakeRecord<C>(words, slots, inPlace, written, *arena);
        record->fileLine = fileLine;
        record->sourceLine = at.sourceLine;
        if (waits)
            record->flags |= Doit::kWaits;
        previous->next = record;
        previous = record;
        settle(LineEnd::Run);
        if (!skippedRegion)
            ++progress;
        ++statements;
        if (error)
            LogWithText(13, at, line);
        if (HasBlanksInValues(rawStart))
            TellBlanksInValues(RawLine(rawStart), at);
        if (texts.firstStatement.empty())
            texts.firstStatement = RawLine(rawStart);
        if (texts.firstSkipOff.empty() && IsSkipScriptOffCommandT<C>(record))
            texts.firstSkipOff = RawLine(rawStart);
        if (endSeen) {
            afterEnd = p;
            break;
        }
    }
    // The script ends at end(): the lines after it are not read, but a control character in
    // them is told at its line, as a file's bytes are wherever they stand.
    m_ledger.skipped += CountLines(afterEnd);
    for (const C *p = afterEnd; p && *p;) {
        uINT32 unbalanced = 0;
        controls = DroppedControls<C>();
        p = ReadLineT(p, line, unbalanced, &controls);
        ++fileLine;
        TellControls(controls, at);
    }

    if (skippedRegion) // everything after the switch would play unseen, the end included
        LogAtLine(kSkipNeverClosed, skipOpenedAt);
    if (inBlock) // every line after the "/*" was left out, the end included
        LogAtLine(kBlockNeverClosed, blockOpenedAt);
    previous->next = arena->New<Doit>(); // the tail
    facts->playFromHere = playFromHere;
    facts->statementLines = statements;
    facts->progressLines = progress;
    facts->arena = arena.release();
    slot = head;
    return head;
}

template Doit *Parser::OriginalParseT<CHAR8>(const CHAR8 *, bool);
template Doit *Parser::OriginalParseT<WCS16>(const WCS16 *, bool);

} // namespace qorv
