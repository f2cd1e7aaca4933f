#include "script/ScriptPlace.h"

#include <algorithm>
#include <cstdio>

#include "script/ParserLog.h"
#include "script/ScriptText.h"

namespace qorv {

namespace {

constexpr unsigned int kScriptLine = 40;
constexpr unsigned int kFilLine = 41;
constexpr unsigned int kInterruptLine = 65;
constexpr unsigned int kStagingNote = 47;
constexpr unsigned int kStagingFileNote = 48;
constexpr unsigned int kCastLimitNote = 66;
constexpr unsigned int kStagingLeftNote = 67;
constexpr unsigned int kCastLimitFileNote = 69;
constexpr unsigned int kStagingLeftFileNote = 70;
constexpr unsigned int kStagingTwiceNote = 72;
constexpr unsigned int kStagingTwiceFileNote = 73;
constexpr unsigned int kStagingCastsNote = 81;
constexpr unsigned int kStagingCastsFileNote = 82;

//! The note kinds a converter writes, and the message each is told with.
struct NoteKind {
    const char *word;
    unsigned int message;
};
const NoteKind kNoteKinds[] = {
    {"direction", 42},
    {"parameters", 43},
    {"bracket", 44},
    {"speaker", 45},
    {"cast", 46},
    {"lookcast", 49},
    {"model", 50},
    {"staging", kStagingNote},
    {"castlimit", kCastLimitNote},
    {"stagingleft", kStagingLeftNote},
    {"stagingfile", kStagingFileNote},
    {"castlimitfile", kCastLimitFileNote},
    {"stagingleftfile", kStagingLeftFileNote},
    {"unspoken", 71},
    {"supercolour", 75},
    {"cornercolour", 80},
    {"separator", 76},
    {"stagingtwice", kStagingTwiceNote},
    {"stagingtwicefile", kStagingTwiceFileNote},
    {"stagingcasts", kStagingCastsNote},
    {"stagingcastsfile", kStagingCastsFileNote},
    {"shotnone", 83},
};

//! A FIL line number: digits only, and small enough for a line count.
template <class C> bool ReadLineNumber(const std::basic_string<C> &text, std::int32_t &number) {
    if (text.empty() || text.size() > 9)
        return false;
    std::int32_t value = 0;
    for (const C c : text) {
        if (c < C('0') || c > C('9'))
            return false;
        value = value * 10 + static_cast<std::int32_t>(c - C('0'));
    }
    number = value;
    return true;
}

template <class C> std::basic_string<C> Widen(const char *text) {
    return std::basic_string<C>(text, text + std::char_traits<char>::length(text));
}

//! Splits "ITEM VALUE" (the value may hold blanks, or be missing) into log texts.
template <class C> void SplitItem(const std::basic_string<C> &item, CSTRING &name, CSTRING &value) {
    const std::size_t valueAt = item.find(C(' '));
    name = script::ToLogText(item.substr(0, valueAt));
    value = script::ToLogText(valueAt == std::basic_string<C>::npos ? std::basic_string<C>()
                                                                    : item.substr(valueAt + 1));
}

template <class C> int HexDigit(C c) {
    if (c >= C('0') && c <= C('9'))
        return static_cast<int>(c - C('0'));
    if (c >= C('A') && c <= C('F'))
        return static_cast<int>(c - C('A')) + 10;
    return -1;
}

//! Reads a double-quoted text at the start of `text` into `out`; "%XX" (two capital hex digits)
//! stands for that code, so that a quote, a line end or a "%" can be told (no byte of a
//! double-byte character is a "%"). `rest` gets what follows the closing quote and one blank.
//! False when the quote is not closed.
template <class C>
bool ReadQuoted(const std::basic_string<C> &text, std::basic_string<C> &out,
                std::basic_string<C> &rest) {
    if (text.empty() || text[0] != C('"'))
        return false;
    out.clear();
    for (std::size_t at = 1; at < text.size(); ++at) {
        const C c = text[at];
        if (c == C('"')) {
            rest = text.substr(std::min(text.size(), at + 2));
            return at + 1 == text.size() || text[at + 1] == C(' ');
        }
        if (c == C('%') && at + 2 < text.size() && HexDigit(text[at + 1]) >= 0 &&
            HexDigit(text[at + 2]) >= 0) {
            out += static_cast<C>(HexDigit(text[at + 1]) * 16 + HexDigit(text[at + 2]));
            at += 2;
            continue;
        }
        out += c;
    }
    return false;
}

//! "staging LINE ITEM VALUE": the line counts in the staging text; `message` words what
//! became of the item.
template <class C> void TellStagingNote(const std::basic_string<C> &text, unsigned int message) {
    const std::size_t cut = text.find(C(' '));
    std::int32_t stagingLine = 0;
    if (cut == std::basic_string<C>::npos || !ReadLineNumber(text.substr(0, cut), stagingLine))
        return;
    CSTRING name, value;
    SplitItem(text.substr(cut + 1), name, value);
    LogParserMessage(message, static_cast<int>(stagingLine), name.c_str(), value.c_str());
}

//! "stagingfile LINE "FILE" ITEM VALUE" (and the same of the other staging notes): the line
//! counts in the description file.
template <class C>
void TellStagingFileNote(const std::basic_string<C> &text, unsigned int message) {
    const std::size_t cut = text.find(C(' '));
    std::int32_t fileLine = 0;
    if (cut == std::basic_string<C>::npos || !ReadLineNumber(text.substr(0, cut), fileLine))
        return;
    std::basic_string<C> file, item;
    if (!ReadQuoted(text.substr(cut + 1), file, item))
        return;
    CSTRING name, value;
    SplitItem(item, name, value);
    LogParserMessage(message, script::ToLogText(file).c_str(), static_cast<int>(fileLine),
                     name.c_str(), value.c_str());
}

template <class C> void TellNote(std::int32_t line, const std::basic_string<C> &rest) {
    const std::size_t blank = rest.find(C(' '));
    const std::basic_string<C> kind = rest.substr(0, blank);
    const std::basic_string<C> text =
        blank == std::basic_string<C>::npos ? std::basic_string<C>() : rest.substr(blank + 1);
    for (const NoteKind &note : kNoteKinds) {
        if (kind != Widen<C>(note.word))
            continue;
        if (note.message == kStagingNote || note.message == kCastLimitNote ||
            note.message == kStagingLeftNote || note.message == kStagingTwiceNote ||
            note.message == kStagingCastsNote)
            TellStagingNote(text, note.message);
        else if (note.message == kStagingFileNote || note.message == kCastLimitFileNote ||
                 note.message == kStagingLeftFileNote || note.message == kStagingTwiceFileNote ||
                 note.message == kStagingCastsFileNote)
            TellStagingFileNote(text, note.message);
        else
            LogParserMessage(note.message, static_cast<int>(line), script::ToLogText(text).c_str());
        return;
    }
}

template <class C> bool ReadFilMarkT(const std::basic_string<C> &line, std::int32_t &sourceLine) {
    const std::basic_string<C> mark = Widen<C>("//@fil ");
    const std::size_t start = line.find_first_not_of(Widen<C>(" \t"));
    if (start == std::basic_string<C>::npos || line.compare(start, mark.size(), mark) != 0)
        return false;
    std::basic_string<C> rest = line.substr(start + mark.size());
    while (!rest.empty() && (rest.back() == C('\r') || rest.back() == C(' ')))
        rest.pop_back();
    const std::size_t blank = rest.find(C(' '));
    std::int32_t number = 0;
    if (!ReadLineNumber(rest.substr(0, blank), number))
        return false;
    if (blank == std::basic_string<C>::npos) {
        sourceLine = number;
        return true;
    }
    // A staging note has no FIL line of its own: the statements keep theirs.
    TellNote(number, rest.substr(blank + 1));
    return true;
}

} // namespace

CSTRING ScriptLinePlace(std::int32_t fileLine, std::int32_t sourceLine) {
    char buffer[512];
    if (sourceLine > 0)
        std::snprintf(buffer, sizeof buffer, Log::GetMessageString(E_VYN_CLASS_PARSER, kFilLine),
                      static_cast<int>(sourceLine), static_cast<int>(fileLine));
    else
        std::snprintf(buffer, sizeof buffer,
                      Log::GetMessageString(E_VYN_CLASS_PARSER, Log::InterruptScope::Active()
                                                                    ? kInterruptLine
                                                                    : kScriptLine),
                      static_cast<int>(fileLine));
    return buffer;
}

bool ReadFilMark(const CSTRING &line, std::int32_t &sourceLine) {
    return ReadFilMarkT(line, sourceLine);
}

bool ReadFilMark(const WSTRING &line, std::int32_t &sourceLine) {
    return ReadFilMarkT(line, sourceLine);
}

} // namespace qorv
