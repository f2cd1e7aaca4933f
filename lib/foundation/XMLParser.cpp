/*
 * Puts a null-tolerant front on XmlReaderCore, which does the parsing and the walk. A constructor
 * gets the core from MakeCore, either out of the loaded module or linked in, and most methods
 * forward to it or return a neutral value when there is none. Work done here is turning tag and
 * attribute text into numbers, decoding whole documents and keeping Shift-JIS copies. The engine
 * form is constructed first and then given documents through Parse; the plug-in form parses inside
 * its constructor.
 */
#include "foundation/XMLParser.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <locale.h>
#include <string>
#include <utility>

#include "foundation/xml/XmlReaderCore.h"
#include "platform/CodePage.h"
#include "platform/PathLayer.h"

#ifndef QORV_XMLPARSER_WITHOUT_ENGINE_LOG
#include "foundation/Log.h"
#include "platform/EngineModule.h"
#endif

namespace qorv {

namespace {

// ---------------------------------------------------------------------------------------------
// The Xerces-C side: the module beside the engine, loaded by the first reader; linked into the
// plug-in.

#ifndef QORV_XMLPARSER_WITHOUT_ENGINE_LOG
// ---------------------------------------------------------------------------------------------
// The reader's one link to the engine log. The plug-in's build has no engine log and defines
// QORV_XMLPARSER_WITHOUT_ENGINE_LOG; the plug-in form of the reader stays silent in any build.

void EngineNote(int tableRow, const char *fixedText) {
    // The core calls this back to report. A table row picks both the level and the text from the
    // message table, and fixedText counts only with kXmlNoTableRow. Texts go through "%s" so that
    // a percent sign in them is not read as a format.
    Log log(__FILE__, __LINE__);
    if (tableRow == kXmlNoTableRow) {
        log(1, "%s", fixedText);
    } else {
        const unsigned int row = static_cast<unsigned int>(tableRow);
        log(Log::GetLevel(E_VYN_CLASS_XMLPARSER, row), "%s",
            Log::GetMessageString(E_VYN_CLASS_XMLPARSER, row));
    }
}

// The reason for a failed load goes into error, which MakeCore binds to m_missingReader; silent
// only suppresses the log line.
const XmlModule *Module(bool silent, std::string &error) {
    const XmlModule *module = platform::LoadModuleOnce<XmlModule>(kXmlModuleFile, kXmlModuleSymbol,
                                                                  "XML", kXmlModuleVersion, error);
    if (module == nullptr && !silent) {
        EngineNote(kXmlNoTableRow, ("XMLParser: no XML reader: " + error).c_str());
    }
    return module;
}

// The plug-in form gets a null callback as well as a silent load, which keeps it out of the log
// for its whole life.
XmlReaderCore *MakeCore(bool pluginForm, std::string &missing) {
    const XmlModule *module = Module(pluginForm, missing);
    return module != nullptr ? module->makeReader(pluginForm, pluginForm ? nullptr : &EngineNote)
                             : nullptr;
}
#else
XmlReaderCore *MakeCore(bool pluginForm, std::string &) {
    return MakeXercesXmlReader(pluginForm, nullptr);
}
#endif

// ---------------------------------------------------------------------------------------------
// Numbers: the leading number of the text by the C library's rules in the C locale, whatever
// locale the process has set. Characters beyond ASCII can be no part of a number.

std::string AsciiOf(const WCS16 *text) {
    std::string result;
    // Each character yields exactly one byte. The '?' ends the number where a foreign character
    // stands: "12" followed by a kanji reads as 12, while full-width digits read as 0.
    for (const WCS16 *p = text; *p != 0; ++p) {
        result.push_back(*p >= 0 && *p < 0x80 ? static_cast<char>(*p) : '?');
    }
    return result;
}

locale_t CLocale() {
    // Built once, even when several threads arrive together, and kept until the process ends.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

int ToInteger(const WCS16 *text) {
    if (text == nullptr || *text == 0) {
        return 0;
    }
    const long value = strtol_l(AsciiOf(text).c_str(), nullptr, 10, CLocale());
    // long may be wider than int, so a plain cast could change the value: where it has 64 bits,
    // "3000000000" comes out as 2147483647.
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

double ToDouble(const WCS16 *text) {
    if (text == nullptr || *text == 0) {
        return 0.0;
    }
    return strtod_l(AsciiOf(text).c_str(), nullptr, CLocale());
}

} // namespace

// MakeCore writes into m_missingReader while m_core is being initialised, so that member must stay
// declared before m_core in the class.
XMLParser::XMLParser() : m_core(MakeCore(false, m_missingReader)) {}

XMLParser::XMLParser(const char *buffer, unsigned int length, const XmlBounds &bounds,
                     XmlRefusal *refusal) {
    m_pluginForm = true;
    // No core is made here, so the object acts as a reader without a document, and MissingReader
    // stays empty.
    if (buffer == nullptr) {
        return;
    }
    ParsePluginForm(std::string(buffer, length), bounds, refusal);
}

XMLParser::XMLParser(std::string &&document, const XmlBounds &bounds, XmlRefusal *refusal) {
    m_pluginForm = true;
    ParsePluginForm(std::move(document), bounds, refusal);
}

void XMLParser::ParsePluginForm(std::string &&document, const XmlBounds &bounds,
                                XmlRefusal *refusal) {
    m_core.reset(MakeCore(true, m_missingReader));
    if (m_core) {
        // The bounds must be in place before the parse that follows, since this form reads its
        // document at once.
        m_core->SetBounds(bounds);
        try {
            m_core->ParsePluginBuffer(std::move(document));
        } catch (...) {
            // The refusal has to be copied out now: the exception leaves the constructor, so the
            // caller never gets an object to ask.
            if (refusal != nullptr) {
                *refusal = m_core->Refused();
            }
            throw;
        }
    }
}

// Pointers handed out by GetMultiByteString end here. The body stands in this source because
// destroying m_core needs the complete XmlReaderCore type, which the header only declares.
XMLParser::~XMLParser() {
    m_multiByte.clear();
    m_core.reset();
}

void XMLParser::SetBounds(const XmlBounds &bounds) {
    if (m_core) {
        m_core->SetBounds(bounds);
    }
}

std::string XMLParser::Refusal() const {
    return m_core ? m_core->Refusal() : std::string();
}

XmlFault XMLParser::Malformed() const {
    return m_core ? m_core->Malformed() : XmlFault();
}

bool XMLParser::IsXmlLibraryError(std::exception_ptr error) {
#ifndef QORV_XMLPARSER_WITHOUT_ENGINE_LOG
    std::string missing;
    // Loads silently, so asking about an error never adds a log line of its own.
    const XmlModule *module = Module(true, missing);
    return module != nullptr && module->isXmlLibraryError(error);
#else
    return IsXercesError(error);
#endif
}

bool XMLParser::Parse(const WCS16 *fileName) {
    if (fileName == nullptr || !m_core) {
        return false;
    }
    // The core takes the path in two forms: the system's bytes, and the same bytes read as UTF-8
    // into a wide source id.
    const std::string system = platform::SystemPath(fileName);
    std::wstring id;
    platform::CodePage::ToWide(platform::CodePage::kUtf8, system.data(), system.size(), id);
    return m_core->Parse(system, id.c_str());
}

bool XMLParser::Parse(const char *buffer, unsigned int count) {
    return m_core && m_core->Parse(buffer, count);
}

bool XMLParser::IsXMLFileReadable() const {
    return m_core && m_core->IsXMLFileReadable();
}

void XMLParser::WaitsUntilBecomesPossibleToUseParse() {
    if (m_core) {
        m_core->WaitsUntilBecomesPossibleToUseParse();
    }
}

bool XMLParser::Read() {
    if (m_core) {
        return m_core->Read();
    }
    // As a reader with no document: the walk starts on no node, then ends.
    const bool first = !m_emptyWalkStarted;
    m_emptyWalkStarted = true;
    return first;
}

int XMLParser::GetNodeLevel() const {
    return m_core ? m_core->GetNodeLevel() : 0;
}

int XMLParser::GetNodeType() const {
    return m_core ? m_core->GetNodeType() : NODE_NONE;
}

const WCS16 *XMLParser::GetTagName(unsigned int level) {
    return m_core ? m_core->GetTagName(level) : nullptr;
}

bool XMLParser::IsEqualTagName(const WCS16 *tag, unsigned int level) {
    return m_core && m_core->IsEqualTagName(tag, level);
}

bool XMLParser::IsEqualTagAttributes(const WCS16 *tag, unsigned int level, const WCS16 *attribute1,
                                     const WCS16 *value1, const WCS16 *attribute2,
                                     const WCS16 *value2) {
    return m_core &&
           m_core->IsEqualTagAttributes(tag, level, attribute1, value1, attribute2, value2);
}

const WCS16 *XMLParser::GetTagValue() {
    return m_core ? m_core->GetTagValue() : nullptr;
}

bool XMLParser::IsEqualTagValue(const WCS16 *text) {
    if (text == nullptr) {
        return false;
    }
    // A text child arrives trimmed, so the text to compare must have no outer white space: " on "
    // in the document equals "on".
    const WCS16 *value = GetTagValue();
    return value != nullptr && std::wcscmp(value, text) == 0;
}

int XMLParser::GetTagValueInteger() {
    return ToInteger(GetTagValue());
}

double XMLParser::GetTagValueNumeric() {
    return ToDouble(GetTagValue());
}

const WCS16 *XMLParser::GetAttributeValue(const WCS16 *name) {
    return m_core ? m_core->GetAttributeValue(name) : nullptr;
}

bool XMLParser::IsExistAttributeValue(const WCS16 *name) {
    return m_core && m_core->IsExistAttributeValue(name);
}

bool XMLParser::IsEqualAttributeValue(const WCS16 *name, const WCS16 *value) {
    return m_core && m_core->IsEqualAttributeValue(name, value);
}

double XMLParser::GetAttributeValueNumeric(const WCS16 *name) {
    return ToDouble(GetAttributeValue(name));
}

const WCS16 *XMLParser::GetTextData() {
    return m_core ? m_core->GetTextData() : nullptr;
}

const WCS16 *XMLParser::GetTextDataNotSpace() {
    return m_core ? m_core->GetTextDataNotSpace() : nullptr;
}

const WCS16 *XMLParser::GetCdataText() {
    return m_core ? m_core->GetCdataText() : nullptr;
}

const WCS16 *XMLParser::GetEncoding() const {
    return m_core ? m_core->GetEncoding() : L"";
}

bool XMLParser::DecodeDocument(const CSTRING &bytes, const WCS16 *declared, WSTRING &text) {
    text.clear();
    // Past the end this gives 0x100, which no byte can equal, so the tests below fail on short
    // input without checking the length.
    const auto at = [&bytes](std::size_t i) {
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x100u;
    };
    std::size_t skip = 0;
    std::string name;
    // Marks and the UTF-16 "<" are tested before the declared name, because the bytes themselves
    // show how the document is written. Only a real mark sets skip; a "<" belongs to the text and
    // stays.
    if (at(0) == 0xFF && at(1) == 0xFE) {
        name = "UTF-16LE";
        skip = 2;
    } else if (at(0) == 0xFE && at(1) == 0xFF) {
        name = "UTF-16BE";
        skip = 2;
    } else if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
        name = "UTF-8";
        skip = 3;
    } else if (at(0) == '<' && at(1) == 0) {
        name = "UTF-16LE"; // the first "<" in UTF-16, without a mark
    } else if (at(0) == 0 && at(1) == '<') {
        name = "UTF-16BE";
    } else {
        // The declaration's name is ASCII; case does not count in it.
        for (const WCS16 *c = declared; c != nullptr && *c != 0; ++c) {
            // A null or empty declaration ends up as UTF-8, and "utf-8" is raised to "UTF-8" to
            // match the names below. A name with a character beyond ASCII is rejected while text
            // is still empty.
            if (*c > 0x7F)
                return false;
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
        }
        if (name.empty())
            name = "UTF-8";
    }
    // skip cannot exceed the size, since it is set only after those bytes were found.
    const char *data = bytes.data() + skip;
    const std::size_t size = bytes.size() - skip;
    // Shift-JIS and UTF-8 through the engine's own readers, as every other text of the engine.
    static const char *const kShiftJisNames[] = {"SHIFT_JIS", "SHIFT-JIS", "SJIS",       "X-SJIS",
                                                 "MS_KANJI",  "CP932",     "WINDOWS-31J"};
    bool decoded = false;
    if (name == "UTF-8" || name == "UTF8") {
        // Validity is checked first because the conversion replaces bad UTF-8 with U+FFFD instead
        // of failing.
        decoded = platform::CodePage::IsValidUtf8(std::string(data, size)) &&
                  platform::CodePage::ToWide(platform::CodePage::kUtf8, data, size, text);
    } else if (std::find(std::begin(kShiftJisNames), std::end(kShiftJisNames), name) !=
               std::end(kShiftJisNames)) {
        decoded = platform::CodePage::ToWide(platform::CodePage::kShiftJis, data, size, text);
    } else {
        decoded = platform::CodePage::ToWideNamed(name, data, size, text);
    }
    if (!decoded) {
        text.clear();
        return false;
    }
    // Drops one mark that is still there after decoding, so that text begins with the document's
    // own first character.
    if (!text.empty() && text[0] == 0xFEFF)
        text.erase(0, 1);
    return true;
}

CHAR8 *XMLParser::GetMultiByteString(const WCS16 *text) {
    if (text == nullptr) {
        return nullptr;
    }
    std::string narrow;
    if (!platform::CodePage::FromWide(platform::CodePage::kShiftJis, text, std::wcslen(text),
                                      narrow)) {
        return nullptr;
    }
    std::unique_ptr<CHAR8[]> copy(new CHAR8[narrow.size() + 1]);
    // The extra byte carries the terminator over from c_str().
    std::memcpy(copy.get(), narrow.c_str(), narrow.size() + 1);
    // Growing the vector moves the owning pointers but not the arrays, so copies returned earlier
    // stay valid. Each call adds a new one, even for the same text, and none is freed before the
    // reader is destroyed.
    m_multiByte.push_back(std::move(copy));
    return m_multiByte.back().get();
}

} // namespace qorv
