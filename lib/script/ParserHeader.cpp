// Script header: the version line and the encoding clause or line at the top of a script.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "script/Parser.h"
#include "script/ParserLog.h"
#include "script/ScriptPlace.h"
#include "script/ScriptText.h"
#include "script/Utf8Check.h"

namespace qorv {

using script::Equals;

namespace {

//! Position after the blanks and tabs at the start of the text.
template <class C> const C *SkipBlanks(const C *text) {
    while (*text == C(' ') || *text == C('\t'))
        ++text;
    return text;
}

} // namespace

template <class C> bool Parser::GetScriptVersionT(C *script, FLOAT32 &version, C **comma) {
    if (!script)
        return false;
    const std::basic_string<C> line = script::ToLower(script::FirstLine(script));
    const C *found = script::FindAfterKeys(line.c_str(), QORV_TEXT(C, "//!"), QORV_TEXT(C, "qorv"),
                                           QORV_TEXT(C, "version"));
    if (!found)
        return false;
    version = static_cast<FLOAT32>(script::ParseDecimal(SkipBlanks(found)));
    if (comma) {
        const std::size_t at = line.find(C(','));
        *comma = at == std::basic_string<C>::npos ? nullptr : script + at;
    }
    return true;
}

template <class C> bool Parser::GetScriptEncodingT(C *script, E_TYPE_ENCODE &encoding, bool comma) {
    if (!script)
        return false;
    const std::basic_string<C> line = script::ToLower(script::FirstLine(script));
    const C *found =
        script::FindAfterKeys(line.c_str(), comma ? QORV_TEXT(C, ",") : QORV_TEXT(C, "//!"),
                              QORV_TEXT(C, "encoding"), QORV_TEXT(C, "="));
    if (!found)
        return false;
    const std::basic_string<C> value = script::Trim(found);
    const std::basic_string<C> name = script::StripQuotes(value.c_str());
    if (name == QORV_TEXT(C, "shift-jis")) {
        encoding = E_TYPE_ENCODE_SJIS;
        return true;
    }
    if (name == QORV_TEXT(C, "utf-8")) {
        encoding = E_TYPE_ENCODE_UTF8;
        return true;
    }
    // Kept to be told by the parse that reads the text: "latin-1" would otherwise be read as
    // Shift-JIS without a word.
    m_unknownEncoding = script::ToLogText(value);
    return false;
}

template <class C> bool Parser::AnalyzeScriptHeaderT(const C *text) {
    m_version = 0.0f;
    m_encoding = E_TYPE_ENCODE_NONE;
    m_unknownEncoding.clear();
    m_unknownEncodingLine = 1;
    m_headerLines = 0;
    Texts<C>().header.clear();
    if (!text)
        return false;
    // A UTF-8 byte-order mark opens a UTF-8 text, whatever its header names; the header
    // follows it.
    const C *afterMark = script::SkipByteOrderMark(text);
    const bool marked = afterMark != text;
    text = afterMark;

    std::basic_string<C> first = script::FirstLine(text);
    const C *afterFirst = script::SkipFirstLine(text);
    std::basic_string<C> second =
        afterFirst ? script::FirstLine(afterFirst) : std::basic_string<C>();

    FLOAT32 version = 0.0f;
    E_TYPE_ENCODE encoding = E_TYPE_ENCODE_NONE;
    C *comma = nullptr;
    int lines = 0;
    if (GetScriptVersionT(first.data(), version, &comma)) {
        m_version = version;
        lines = 1;
        if (comma)
            GetScriptEncodingT(comma, encoding, true);
        else if (!second.empty() && GetScriptEncodingT(second.data(), encoding, false))
            lines = 2;
        else if (!m_unknownEncoding.empty())
            m_unknownEncodingLine = 2;
    } else if (GetScriptEncodingT(first.data(), encoding, false)) {
        lines = 1;
        if (!second.empty() && GetScriptVersionT(second.data(), version, &comma)) {
            m_version = version;
            lines = 2;
        }
    }
    m_encoding = marked ? E_TYPE_ENCODE_UTF8 : encoding;
    m_headerLines = lines;
    if (lines > 0)
        Texts<C>().header = script::FirstLines(text, lines);
    return m_encoding != E_TYPE_ENCODE_NONE;
}

bool BeginsWithScriptHeader(const WCS16 *text) {
    if (!text)
        return false;
    text = script::SkipByteOrderMark(text);
    // The version line first, or second after an encoding line.
    const WSTRING first = script::ToLower(script::FirstLine(text));
    if (script::FindAfterKeys(first.c_str(), L"//!", L"qorv", L"version"))
        return true;
    const WCS16 *afterFirst = script::SkipFirstLine(text);
    if (!afterFirst || !script::FindAfterKeys(first.c_str(), L"//!", L"encoding", L"="))
        return false;
    const WSTRING second = script::ToLower(script::FirstLine(afterFirst));
    return script::FindAfterKeys(second.c_str(), L"//!", L"qorv", L"version") != nullptr;
}

bool Parser::AnalyzeScriptHeaderC(const CHAR8 *text) {
    return AnalyzeScriptHeaderT(text);
}
bool Parser::AnalyzeScriptHeaderW(const WCS16 *text) {
    return AnalyzeScriptHeaderT(text);
}

bool Parser::GetScriptVersion(CHAR8 *script, FLOAT32 &version, CHAR8 **comma) {
    return GetScriptVersionT(script, version, comma);
}
bool Parser::GetScriptVersion(WCS16 *script, FLOAT32 &version, WCS16 **comma) {
    return GetScriptVersionT(script, version, comma);
}

bool Parser::GetScriptEncoding(CHAR8 *script, E_TYPE_ENCODE &encoding, bool comma) {
    return GetScriptEncodingT(script, encoding, comma);
}
bool Parser::GetScriptEncoding(WCS16 *script, E_TYPE_ENCODE &encoding, bool comma) {
    return GetScriptEncodingT(script, encoding, comma);
}

namespace {

// The header mistakes the log tells.
const unsigned int kHeaderBelowBlankLines = 85;
const unsigned int kFirstLineNoHeader = 86;
const unsigned int kVersionNotPlayed = 87;

//! The lines of `text` (ended by LF, CR LF or a lone CR), as far as `count` of them.
std::vector<CSTRING> LeadingLines(const CHAR8 *text, std::size_t count) {
    std::vector<CSTRING> lines;
    while (text && lines.size() < count) {
        const CHAR8 *end = text;
        while (*end && *end != '\n' && *end != '\r')
            ++end;
        lines.emplace_back(text, end);
        if (!*end)
            break;
        text = end + (end[0] == '\r' && end[1] == '\n' ? 2 : 1);
    }
    return lines;
}

bool IsBlankLine(const CSTRING &line) {
    return line.find_first_not_of(" \t") == CSTRING::npos;
}

// What a header line is, read as the header is: lower-cased, its blanks left out.
bool IsVersionLine(const CSTRING &line) {
    return script::FindAfterKeys(script::ToLower(line).c_str(), "//!", "qorv", "version") !=
           nullptr;
}

bool IsEncodingLine(const CSTRING &line) {
    return script::FindAfterKeys(script::ToLower(line).c_str(), "//!", "encoding", "=") != nullptr;
}

} // namespace

void Parser::TellHeaderMistakes(const CHAR8 *text) const {
    // A header is looked for in the first lines only; a few more find one put below them.
    const std::vector<CSTRING> lines = LeadingLines(text, 64);
    if (lines.empty())
        return;
    if (m_version > 3.0f) {
        std::size_t at = 0;
        while (at + 1 < lines.size() && !IsVersionLine(lines[at]))
            ++at;
        LogParserMessage(kVersionNotPlayed,
                         ScriptLinePlace(static_cast<std::int32_t>(at + 1), 0).c_str(),
                         script::FormatOneDecimal<CHAR8>(static_cast<double>(m_version)).c_str());
        return;
    }
    if (m_version != 0.0f)
        return; // an older version's header, read as written
    if (IsBlankLine(lines[0])) {
        std::size_t at = 1;
        while (at < lines.size() && IsBlankLine(lines[at]))
            ++at;
        if (at < lines.size() && (IsVersionLine(lines[at]) || IsEncodingLine(lines[at])))
            LogParserMessage(kHeaderBelowBlankLines,
                             ScriptLinePlace(static_cast<std::int32_t>(at + 1), 0).c_str());
        return;
    }
    // "//!QORV", "//! QORV Version" without a number: meant as a header, read as none.
    CSTRING compact = script::ToLower(lines[0]);
    compact.erase(std::remove_if(compact.begin(), compact.end(),
                                 [](char c) { return c == ' ' || c == '\t'; }),
                  compact.end());
    if (compact.compare(0, 7, "//!qorv") == 0)
        LogParserMessage(kFirstLineNoHeader, ScriptLinePlace(1, 0).c_str(),
                         script::ToLogText(lines[0]).c_str());
}

void LogParserVersion(FLOAT32 version) {
    // The table's "%.1f" would follow the host's locale; print the number here instead.
    CSTRING format = Log::GetMessageString(E_VYN_CLASS_PARSER, 1);
    const std::size_t at = format.find("%.1f");
    if (at != CSTRING::npos)
        format.replace(at, 4, "%s");
    const CSTRING number = script::FormatOneDecimal<CHAR8>(static_cast<double>(version));
    Log(__FILE__, __LINE__)(Log::GetLevel(E_VYN_CLASS_PARSER, 1), format.c_str(), number.c_str());
}

bool Parser::SetScriptHeaderW(WSTRING &script, E_TYPE_ENCODE encoding) {
    AnalyzeScriptHeaderW(script.c_str());
    const WCS16 *name = encoding == E_TYPE_ENCODE_SJIS   ? L"SHIFT-JIS"
                        : encoding == E_TYPE_ENCODE_UTF8 ? L"UTF-8"
                                                         : nullptr;
    const double version = m_version != 0.0f ? static_cast<double>(m_version) : 3.0;
    WSTRING line = L"//! QORV Version " + script::FormatOneDecimal<WCS16>(version);
    if (name)
        line += WSTRING(L", encoding = \"") + name + L"\"";
    line += L"\n";

    const WSTRING &oldHeader = m_wide.header;
    if (oldHeader.empty()) {
        script.insert(0, line);
        return true;
    }
    const std::size_t at = script.find(oldHeader);
    if (at == WSTRING::npos)
        script.insert(0, line);
    else
        script.replace(at, oldHeader.size(), line);
    return false;
}

} // namespace qorv
