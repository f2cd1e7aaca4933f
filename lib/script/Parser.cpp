// The parser object: its life cycle, the three ways into a parse, list freeing and the capture
// variant of a script.
#include "script/Parser.h"

#include <cstdint>
#include <cwchar>
#include <ios>
#include <string>

#include "foundation/ConfigData.h"
#include "foundation/File.h"
#include "foundation/ReadCap.h"
#include "foundation/TextEncoding.h"
#include "platform/CodePage.h"
#include "platform/PathLayer.h"
#include "script/ParserLog.h"
#include "script/ParserTables.h"
#include "script/ScriptArena.h"
#include "script/ScriptConvert20to30.h"
#include "script/ScriptText.h"
#include "script/ScriptPlace.h"
#include "script/Utf8Check.h"

namespace qorv {

using platform::CodePage;
using script::Equals;
using script::Field;

namespace {

// Whole-file reading and writing of the parser, through the engine's file stream.

// Messages of the file road that the statements' parse does not give.
const unsigned int kFileNotFound = 15;
const unsigned int kBytesAreUtf8 = 23;
const unsigned int kEmptyFile = 25;
const unsigned int kUnknownEncoding = 74;

//! The whole file; false when it cannot be opened (`opened` false, why in `refusal`), is empty
//! (`empty` true) or cannot be read.
bool ReadScriptFile(const WCS16 *path, CSTRING &bytes, bool &opened, bool &empty,
                    platform::ReadRefusal &refusal) {
    File file(path, std::ios::in | std::ios::ate | std::ios::binary);
    opened = file.is_open();
    refusal = file.Refusal();
    empty = false;
    bytes.clear();
    if (!opened)
        return false;
    const std::streamoff size = file.tellg();
    empty = size == 0;
    if (size <= 0 || !WithinReadCap(platform::SystemPath(path), E_READ_KIND_SCRIPT, "Parser",
                                    NarrowPathOf(path).c_str()))
        return false;
    CSTRING buffer(static_cast<std::size_t>(size), '\0');
    file.seekg(0);
    if (!file.read(&buffer[0], size))
        return false;
    bytes = std::move(buffer);
    return true;
}

//! Writes the text with CR LF line ends (the file is for the script's author, who reads it
//! in the system's editors); false when the file cannot be opened or written.
bool WriteTextFile(const CSTRING &path, const CSTRING &text) {
    File file(path.c_str(), std::ios::out | std::ios::binary);
    if (!file.is_open())
        return false;
    CSTRING bytes;
    bytes.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            bytes += '\r';
        bytes += text[i];
    }
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    return !file.fail();
}

//! The code page the conversions use for a script in `encoding`.
unsigned int CodePageOf(E_TYPE_ENCODE encoding) {
    return CodeKindOf(encoding) == CODE_KIND_UTF8 ? CodePage::kUtf8 : CodePage::kShiftJis;
}

//! True when every wide value is a Unicode scalar: UTF-8 carries those both ways, anything
//! else became U+FFFD.
bool AllScalars(const WCS16 *wide, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = static_cast<std::uint32_t>(wide[i]);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
    }
    return true;
}

//! True when decoding `narrow` (converted from `wide`) gives exactly the `size` characters of
//! `wide` back, so the wide form can be made again when asked for instead of being kept.
bool NarrowGivesBack(const CSTRING &narrow, unsigned int codePage, const WCS16 *wide,
                     std::size_t size) {
    if (codePage == CodePage::kUtf8)
        return AllScalars(wide, size);
    // Shift-JIS lacks characters and has duplicates: decode back a block of lines at a time
    // (a line end is always a character's end), each as long as a whole decode would read.
    constexpr std::size_t kBlock = 256 * 1024;
    WSTRING decoded;
    std::size_t at = 0;
    std::size_t done = 0;
    while (at < narrow.size()) {
        std::size_t end = narrow.size();
        if (end - at > 2 * kBlock) {
            const std::size_t line = narrow.find('\n', at + kBlock);
            if (line != narrow.npos && narrow.size() - line > kBlock)
                end = line + 1;
        }
        if (!CodePage::ToWide(codePage, narrow.data() + at, end - at, decoded) ||
            decoded.size() > size - done ||
            std::wmemcmp(decoded.data(), wide + done, decoded.size()) != 0)
            return false;
        done += decoded.size();
        at = end;
    }
    return done == size;
}

} // namespace

Parser::Parser() {
    ReadQorvSpec();
    ReadCaptureCommand();
}

Parser::~Parser() {
    ScriptConvert20to30::finalize();
    FreeDoit(&m_mainList);
    FreeDoit(&m_interruptList);
}

bool Parser::FreeDoit(Doit **slot) {
    if (!slot || !*slot)
        return false;
    Doit *record = *slot;
    *slot = nullptr;
    // Every list is made by a parse, in an arena that holds the head too.
    delete record->Arena();
    return true;
}

void Parser::TellUnknownEncoding() const {
    if (!m_unknownEncoding.empty())
        LogParserMessage(kUnknownEncoding, ScriptLinePlace(m_unknownEncodingLine, 0).c_str(),
                         m_unknownEncoding.c_str(),
                         m_encoding == E_TYPE_ENCODE_UTF8 ? "UTF-8" : "Shift-JIS");
}

void Parser::KeepWideScript(const WCS16 *text) {
    m_narrow.KeepCapture();
    m_wide.KeepCapture();
    // Keep the wide text and read its header; the narrow form in the declared encoding is
    // made when asked for.
    AnalyzeScriptHeaderW(text);
    TellUnknownEncoding();
    m_wideScriptPending = false;
    m_wide.script = script::SkipByteOrderMark(text);
    CSTRING().swap(m_narrow.script);
    m_narrowScriptPending = true;
    m_pendingEncoding = m_encoding;
}

void Parser::KeepNarrowScript(const WCS16 *text) {
    m_narrow.KeepCapture();
    m_wide.KeepCapture();
    AnalyzeScriptHeaderW(text);
    TellUnknownEncoding();
    const WCS16 *body = script::SkipByteOrderMark(text);
    const std::size_t size = std::wcslen(body);
    // The last script's texts go first: a new one is made beside the list, not beside both.
    CSTRING().swap(m_narrow.script);
    WSTRING().swap(m_wide.script);
    const unsigned int codePage = CodePageOf(m_encoding);
    CodePage::FromWide(codePage, body, size, m_narrow.script);
    // A wide copy is four bytes a character: kept only when the narrow text cannot give it back.
    m_narrowScriptPending = false;
    m_wideScriptPending = NarrowGivesBack(m_narrow.script, codePage, body, size);
    m_pendingEncoding = m_encoding;
    if (!m_wideScriptPending)
        m_wide.script.assign(body, size);
}

Doit *Parser::ParseC(const WCS16 *text, bool main) {
    if (!text || TellForeignEncoding(text, ScriptLinePlace(1, 0)))
        return nullptr;
    KeepNarrowScript(text);
    return OriginalParse(m_narrow.script.c_str(), main);
}

Doit *Parser::ParseW(const WCS16 *text, bool main) {
    if (!text || TellForeignEncoding(text, ScriptLinePlace(1, 0)))
        return nullptr;
    KeepWideScript(text);
    Doit *list = OriginalParse(m_wide.script.c_str(), main);
    SetQorvScriptForCapture(list, false);
    return list;
}

Doit *Parser::Parse(const WCS16 *path, bool main) {
    if (!path)
        return nullptr;
    CSTRING pathC;
    ConvertWideToSjis(path, pathC);
    // The last script's bytes go first: a new one is read beside the list, not beside both.
    m_narrow.KeepCapture();
    m_wide.KeepCapture();
    CSTRING().swap(m_narrow.script); // an assignment would keep the old capacity
    m_narrowScriptPending = false;
    m_wideScriptPending = false;
    CSTRING bytes;
    bool opened = false;
    bool empty = false;
    platform::ReadRefusal refusal = platform::ReadRefusal::Missing;
    if (!ReadScriptFile(path, bytes, opened, empty, refusal)) {
        // Not found only when nothing is there: a pipe, a folder or a file this user may not
        // read was told as what it is by the open.
        if (!opened && refusal == platform::ReadRefusal::Missing)
            LogParserMessage(kFileNotFound, pathC.c_str());
        else if (empty)
            LogParserMessage(kEmptyFile, pathC.c_str());
        return nullptr;
    }

    LogParserMessage(16, pathC.c_str());
    // UTF-16 or UTF-32 read as bytes would be junk with a NUL every other byte.
    if (TellForeignEncoding(bytes, pathC))
        return nullptr;
    // A NUL would end the text where it stands, in the header as in a comment.
    TellUnreadableBytes(bytes, pathC);
    AnalyzeScriptHeaderC(bytes.c_str());
    TellUnknownEncoding();
    if (script::SkipByteOrderMark(bytes.c_str()) != bytes.c_str())
        bytes.erase(0, 3);
    if (m_encoding == E_TYPE_ENCODE_UTF8)
        TellIllFormedUtf8(bytes);
    else if (LooksLikeUtf8(bytes)) // read as Shift-JIS all the same: the header decides
        LogParserMessage(kBytesAreUtf8);
    m_narrow.script = std::move(bytes);
    // The parse reads the bytes; a wide copy, four bytes a character, waits until asked for.
    m_wide.script.clear();
    m_wideScriptPending = true;
    m_pendingEncoding = m_encoding;
    return OriginalParse(m_narrow.script.c_str(), main);
}

const WSTRING &Parser::GetScriptTextW() const {
    if (m_wideScriptPending) {
        // Only the cache of the wide form changes: the parser's state stays as it was.
        WSTRING &wide = const_cast<Parser *>(this)->m_wide.script;
        ConvertMultiByteToWide(m_narrow.script, wide, CodeKindOf(m_pendingEncoding));
        const_cast<Parser *>(this)->m_wideScriptPending = false;
    }
    return m_wide.script;
}

const CSTRING &Parser::GetScriptTextC() const {
    if (m_narrowScriptPending) {
        CSTRING &narrow = const_cast<Parser *>(this)->m_narrow.script;
        ConvertWideToMultiByte(m_wide.script, narrow, CodeKindOf(m_pendingEncoding));
        const_cast<Parser *>(this)->m_narrowScriptPending = false;
    }
    return m_narrow.script;
}

void Parser::WriteConvertedScript(const CHAR8 *text) {
    // The converted text is only a file for the script's author; the parse reads the original.
    const CSTRING converted = ScriptConvert20to30::convert(text);
    CSTRING path = "convertedFrom20.txt";
    if (ConfigData *config = ConfigData::GetInstance()) {
        if (config->GetReadOnlyMode())
            return;
        const CHAR8 *temporary = config->GetTemporaryPathA();
        CSTRING folder = temporary ? temporary : "";
        if (!folder.empty()) {
            if (folder.back() != '/' && folder.back() != '\\')
                folder += '/';
            path = folder + path;
        }
    }
    if (WriteTextFile(path, converted))
        LogParserMessage(2, path.c_str());
    else
        LogParserMessage(3, path.c_str());
}

// ---- capture variant ----

template <class C> bool Parser::IsSkipScriptOffCommandT(Doit *record) const {
    if (!record || !Equals<C>(Field<C>::Object(*record), QORV_TEXT(C, "direct")) ||
        !Equals<C>(Field<C>::Command(*record), QORV_TEXT(C, "skipscript")))
        return false;
    return Equals<C>(script::ParameterValue<C>(*record, QORV_TEXT(C, "switch")),
                     QORV_TEXT(C, "off"));
}

template <class C> bool Parser::IsExistCaptureCommandT(Doit *list) const {
    for (Doit *record = list; record; record = record->next) {
        if (Equals<C>(Field<C>::Object(*record), QORV_TEXT(C, "direct")) &&
            Equals<C>(Field<C>::Command(*record), QORV_TEXT(C, "capture")))
            return true;
    }
    return false;
}

template <class C> bool Parser::IsExistSkipScriptCommandT(Doit *list) const {
    bool on = false;
    for (Doit *record = list; record; record = record->next) {
        if (!Equals<C>(Field<C>::Object(*record), QORV_TEXT(C, "direct")) ||
            !Equals<C>(Field<C>::Command(*record), QORV_TEXT(C, "skipscript")))
            continue;
        const C *value = script::ParameterValue<C>(*record, QORV_TEXT(C, "switch"));
        if (Equals<C>(value, QORV_TEXT(C, "on")))
            on = true;
        else if (on && Equals<C>(value, QORV_TEXT(C, "off")))
            return true;
    }
    return false;
}

template <class C> bool Parser::SetQorvScriptForCaptureT(Doit *list) {
    WidthTexts<C> &texts = Texts<C>();
    if (IsExistCaptureCommandT<C>(list)) {
        // The script is its own variant: no copy of it is made.
        std::basic_string<C>().swap(texts.capture);
        texts.captureIsScript = true;
        return true;
    }
    std::basic_string<C> replacement;
    const std::basic_string<C> *anchor;
    if (IsExistSkipScriptCommandT<C>(list)) {
        anchor = &texts.firstSkipOff;
        replacement = *anchor + C('\n') + texts.captureCommand;
    } else {
        anchor = &texts.firstStatement;
        replacement = texts.captureCommand + C('\n') + *anchor;
    }
    const std::size_t at = texts.script.find(*anchor);
    if (at == std::basic_string<C>::npos)
        return false;
    // Made in one pass: a copy and then a replace near its front would move the whole text
    // twice. The last variant goes first, so that it is not held beside the new one.
    std::basic_string<C>().swap(texts.capture);
    texts.captureIsScript = false;
    texts.capture.reserve(texts.script.size() - anchor->size() + replacement.size());
    texts.capture.append(texts.script, 0, at)
        .append(replacement)
        .append(texts.script, at + anchor->size(), std::basic_string<C>::npos);
    return true;
}

bool Parser::SetQorvScriptForCapture(Doit *list, bool narrow) {
    if (!list)
        return false;
    // The width of the script that is still to be made is made now.
    if (narrow)
        GetScriptTextC();
    else
        GetScriptTextW();
    return narrow ? SetQorvScriptForCaptureT<CHAR8>(list) : SetQorvScriptForCaptureT<WCS16>(list);
}

bool Parser::IsExistCaptureCommand(Doit *list, bool narrow) const {
    return narrow ? IsExistCaptureCommandT<CHAR8>(list) : IsExistCaptureCommandT<WCS16>(list);
}

bool Parser::IsExistSkipScriptCommand(Doit *list, bool narrow) const {
    return narrow ? IsExistSkipScriptCommandT<CHAR8>(list) : IsExistSkipScriptCommandT<WCS16>(list);
}

bool Parser::IsSkipScriptOffCommand(Doit *record, bool narrow) const {
    return narrow ? IsSkipScriptOffCommandT<CHAR8>(record) : IsSkipScriptOffCommandT<WCS16>(record);
}

template bool Parser::IsSkipScriptOffCommandT<CHAR8>(Doit *) const;
template bool Parser::IsSkipScriptOffCommandT<WCS16>(Doit *) const;

} // namespace qorv
