#pragma once
// Width plumbing shared by the parser's sources: the narrow and the wide parse are one piece of
// code over the character type, and this header maps each width to its record fields, its
// literals and its foundation helpers. Internal to lib/script.
#include <charconv>
#include <cstring>
#include <cwchar>
#include <string>

#include "foundation/QorvTypes.h"
#include "foundation/StringHelpers.h"
#include "foundation/TextEncoding.h"
#include "script/Doit.h"
#include "script/CommandTables.h"

namespace qorv {
namespace script {

//! A literal in the width C: QORV_TEXT(C, "wait") is "wait" or L"wait".
template <class C> constexpr const C *Pick(const CHAR8 *narrow, const WCS16 *wide);
template <> constexpr const CHAR8 *Pick<CHAR8>(const CHAR8 *narrow, const WCS16 *) {
    return narrow;
}
template <> constexpr const WCS16 *Pick<WCS16>(const CHAR8 *, const WCS16 *wide) {
    return wide;
}
#define QORV_TEXT(C, text) ::qorv::script::Pick<C>(text, L"" text)

// Null-tolerant text utilities: a null text counts as empty, and equality with null is false.

inline std::size_t Length(const CHAR8 *s) {
    return s ? std::strlen(s) : 0;
}
inline std::size_t Length(const WCS16 *s) {
    return s ? std::wcslen(s) : 0;
}

template <class C> bool Equals(const C *a, const C *b) {
    if (!a || !b)
        return false;
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

inline bool Contains(const CHAR8 *text, const CHAR8 *part) {
    return text && part && std::strstr(text, part) != nullptr;
}
inline bool Contains(const WCS16 *text, const WCS16 *part) {
    return text && part && std::wcsstr(text, part) != nullptr;
}

//! The text after a UTF-8 byte-order mark that opens it (the mark's bytes, or U+FEFF in wide
//! text); the text itself when it has none. Null stays null.
inline const CHAR8 *SkipByteOrderMark(const CHAR8 *text) {
    return text && std::strncmp(text, "\xEF\xBB\xBF", 3) == 0 ? text + 3 : text;
}
inline const WCS16 *SkipByteOrderMark(const WCS16 *text) {
    return text && text[0] == WCS16(0xFEFF) ? text + 1 : text;
}

//! A new array of the text's length plus one holding a copy; null for null.
template <class C> C *Duplicate(const C *text, std::size_t length) {
    if (!text)
        return nullptr;
    C *copy = new C[length + 1];
    std::char_traits<C>::copy(copy, text, length);
    copy[length] = C(0);
    return copy;
}
template <class C> C *Duplicate(const C *text) {
    return Duplicate(text, Length(text));
}

//! Record and table fields of one width.
template <class C> struct Field;
template <> struct Field<CHAR8> {
    static const CHAR8 *Object(const Doit &d) { return d.ObjectC(); }
    static const CHAR8 *Command(const Doit &d) { return d.CommandC(); }
    static const CHAR8 *&Key(SParameter &p) { return p.keyC; }
    static CHAR8 *&Value(SParameter &p) { return p.valueC; }
    static const CHAR8 *Key(const SParameter &p) { return p.keyC; }
    static const CHAR8 *Value(const SParameter &p) { return p.valueC; }
    static CHAR8 *&Key(ParameterSpec &p) { return p.keyC; }
    static CHAR8 *&Default(ParameterSpec &p) { return p.defaultC; }
    static CHAR8 *&Object(CommandSpec &c) { return c.objectC; }
    static CHAR8 *&Command(CommandSpec &c) { return c.commandC; }
    static CHAR8 *&Object(ObjectSpec &o) { return o.objectC; }
    static CHAR8 *&Command(ObjectCommandSpec &c) { return c.commandC; }
    static const CHAR8 *Key(const ParameterSpec &p) { return p.keyC; }
    static const CHAR8 *Default(const ParameterSpec &p) { return p.defaultC; }
    static const CHAR8 *Object(const ObjectSpec &o) { return o.objectC; }
    static const CHAR8 *Command(const ObjectCommandSpec &c) { return c.commandC; }
};
template <> struct Field<WCS16> {
    static const WCS16 *Object(const Doit &d) { return d.ObjectW(); }
    static const WCS16 *Command(const Doit &d) { return d.CommandW(); }
    static const WCS16 *&Key(SParameter &p) { return p.keyW; }
    static WCS16 *&Value(SParameter &p) { return p.valueW; }
    static const WCS16 *Key(const SParameter &p) { return p.keyW; }
    static const WCS16 *Value(const SParameter &p) { return p.valueW; }
    static WCS16 *&Key(ParameterSpec &p) { return p.keyW; }
    static WCS16 *&Default(ParameterSpec &p) { return p.defaultW; }
    static WCS16 *&Object(CommandSpec &c) { return c.objectW; }
    static WCS16 *&Command(CommandSpec &c) { return c.commandW; }
    static WCS16 *&Object(ObjectSpec &o) { return o.objectW; }
    static WCS16 *&Command(ObjectCommandSpec &c) { return c.commandW; }
    static const WCS16 *Key(const ParameterSpec &p) { return p.keyW; }
    static const WCS16 *Default(const ParameterSpec &p) { return p.defaultW; }
    static const WCS16 *Object(const ObjectSpec &o) { return o.objectW; }
    static const WCS16 *Command(const ObjectCommandSpec &c) { return c.commandW; }
};

//! The value of the record's parameter `key` in width C; null when the record has no such slot.
template <class C> const C *ParameterValue(const Doit &record, const C *key) {
    for (const SParameter &slot : record.Parameters()) {
        const C *slotKey = Field<C>::Key(slot);
        if (!slotKey)
            break;
        if (Equals(slotKey, key))
            return Field<C>::Value(slot);
    }
    return nullptr;
}

// Foundation helpers by width.

inline CSTRING ToLower(const CSTRING &text) {
    return ToLowerA(text.c_str());
}
inline WSTRING ToLower(const WSTRING &text) {
    return ToLowerW(text.c_str());
}
inline CSTRING FirstLine(const CHAR8 *text) {
    return GetFirstLineA(text);
}
inline WSTRING FirstLine(const WCS16 *text) {
    return GetFirstLineW(text);
}
inline CSTRING FirstLines(const CHAR8 *text, int lines) {
    return GetFirstLinesA(text, static_cast<std::size_t>(lines));
}
inline WSTRING FirstLines(const WCS16 *text, int lines) {
    return GetFirstLinesW(text, static_cast<std::size_t>(lines));
}
inline const CHAR8 *SkipFirstLine(const CHAR8 *text) {
    return SkipFirstLineA(text);
}
inline const WCS16 *SkipFirstLine(const WCS16 *text) {
    return SkipFirstLineW(text);
}
inline const CHAR8 *FindAfterKeys(const CHAR8 *text, const CHAR8 *key1, const CHAR8 *key2,
                                  const CHAR8 *key3) {
    return FindValueAfterKeyA(text, key1, key2, key3);
}
inline const WCS16 *FindAfterKeys(const WCS16 *text, const WCS16 *key1, const WCS16 *key2,
                                  const WCS16 *key3) {
    return FindValueAfterKeyW(text, key1, key2, key3);
}
inline CSTRING Trim(const CHAR8 *text) {
    return TrimA(text);
}
inline WSTRING Trim(const WCS16 *text) {
    return TrimW(text);
}
//! The name between the first character and the last double quote, when both are quotes.
inline CSTRING StripQuotes(const CHAR8 *text) {
    return StripEnclosingCharsA(text, "\"");
}
inline WSTRING StripQuotes(const WCS16 *text) {
    return StripEnclosingCharsW(text, L"\"");
}
inline double ParseDecimal(const CHAR8 *text) {
    return ParseDecimalA(text);
}
inline double ParseDecimal(const WCS16 *text) {
    return ParseDecimalW(text);
}
inline double ParseHexadecimal(const CHAR8 *text) {
    return ParseHexadecimalA(text);
}
inline double ParseHexadecimal(const WCS16 *text) {
    return ParseHexadecimalW(text);
}

//! "%.1f" of a number, independent of the process locale.
template <class C> std::basic_string<C> FormatOneDecimal(double value) {
    char buffer[64];
    const std::to_chars_result result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 1);
    return std::basic_string<C>(buffer, result.ptr);
}

//! Text for a log line: narrow text as it is, wide text as Shift-JIS (the log's encoding).
inline const CSTRING &ToLogText(const CSTRING &text) {
    return text;
}
inline CSTRING ToLogText(const WSTRING &text) {
    CSTRING narrow;
    ConvertWideToSjis(text, narrow);
    return narrow;
}

} // namespace script
} // namespace qorv
