#include "script/ScriptPlace.h"

#include <cstdio>

#include "script/ParserLog.h"
#include "script/ScriptText.h"

namespace qorv {

namespace {

constexpr unsigned int kScriptLine = 40;
constexpr unsigned int kFilLine = 41;
constexpr unsigned int kStagingNote = 47;

//! The note kinds a converter writes, and the message each is told with.
struct NoteKind {
    const char *word;
    unsigned int message;
};
const NoteKind kNoteKinds[] = {
    {"direction", 42}, {"parameters", 43}, {"bracket", 44},
    {"speaker", 45},   {"cast", 46},       {"staging", kStagingNote},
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

template <class C> void TellNote(std::int32_t line, const std::basic_string<C> &rest) {
    const std::size_t blank = rest.find(C(' '));
    const std::basic_string<C> kind = rest.substr(0, blank);
    const std::basic_string<C> text =
        blank == std::basic_string<C>::npos ? std::basic_string<C>() : rest.substr(blank + 1);
    for (const NoteKind &note : kNoteKinds) {
        if (kind != Widen<C>(note.word))
            continue;
        if (note.message != kStagingNote) {
            LogParserMessage(note.message, static_cast<int>(line), script::ToLogText(text).c_str());
            return;
        }
        // "staging LINE ITEM VALUE": the line counts in the staging text.
        const std::size_t cut = text.find(C(' '));
        std::int32_t stagingLine = 0;
        if (cut == std::basic_string<C>::npos || !ReadLineNumber(text.substr(0, cut), stagingLine))
            return;
        const std::basic_string<C> item = text.substr(cut + 1);
        const std::size_t valueAt = item.find(C(' '));
        const CSTRING name = script::ToLogText(item.substr(0, valueAt));
        const CSTRING value =
            script::ToLogText(valueAt == std::basic_string<C>::npos ? std::basic_string<C>()
                                                                    : item.substr(valueAt + 1));
        LogParserMessage(note.message, static_cast<int>(stagingLine), name.c_str(), value.c_str());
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
        std::snprintf(buffer, sizeof buffer, Log::GetMessageString(E_VYN_CLASS_PARSER, kScriptLine),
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
