/*
 * Turns a code kind into a code page number and hands the text to platform::CodePage, which does
 * the converting. The named helpers only fix the kind: Shift-JIS for text, UTF-8 for narrowed
 * paths. The forms that return a string drop the success flag, so a caller who must tell failure
 * from empty input needs the bool forms.
 */
#include "foundation/TextEncoding.h"

#include "platform/CodePage.h"
#include "platform/PathLayer.h"

namespace qorv {

using platform::CodePage;

namespace {

unsigned int CodePageOf(int kind) {
    if (kind == CODE_KIND_UTF8) {
        return CodePage::kUtf8;
    }
    // Without a usable Shift-JIS page the kind falls through to the ANSI page, as does any kind
    // other than 1 and 2.
    if (kind == CODE_KIND_SJIS && CodePage::IsValid(CodePage::kShiftJis)) {
        return CodePage::kShiftJis;
    }
    return CodePage::AnsiCodePage();
}

} // namespace

int CodeKindOf(E_TYPE_ENCODE encode) {
    return (encode == E_TYPE_ENCODE_NONE || encode == E_TYPE_ENCODE_SJIS) ? CODE_KIND_SJIS
                                                                          : CODE_KIND_UTF8;
}

bool ConvertWideToMultiByte(const WSTRING &source, CSTRING &result, int kind) {
    return CodePage::FromWide(CodePageOf(kind), source.data(), source.size(), result);
}

bool ConvertMultiByteToWide(const CSTRING &source, WSTRING &result, int kind) {
    return CodePage::ToWide(CodePageOf(kind), source.data(), source.size(), result);
}

bool ConvertWideToSjis(const WSTRING &source, CSTRING &result) {
    return ConvertWideToMultiByte(source, result, CODE_KIND_SJIS);
}

bool ConvertSjisToWide(const CSTRING &source, WSTRING &result) {
    return ConvertMultiByteToWide(source, result, CODE_KIND_SJIS);
}

CSTRING SjisOf(const WCS16 *text) {
    // Null is caught first because building a WSTRING from a null pointer is undefined.
    return text == nullptr ? CSTRING() : SjisOf(WSTRING(text));
}

CSTRING SjisOf(const WSTRING &text) {
    CSTRING narrow;
    ConvertWideToSjis(text, narrow);
    return narrow;
}

WSTRING WideOfSjis(const CSTRING &text) {
    WSTRING wide;
    ConvertSjisToWide(text, wide);
    return wide;
}

CSTRING NarrowPathOf(const WSTRING &path) {
    CSTRING narrow;
    ConvertWideToMultiByte(path, narrow, CODE_KIND_UTF8);
    return narrow;
}

WSTRING WideOfPath(const CSTRING &path) {
    return platform::NarrowPathToWide(path);
}

} // namespace qorv
