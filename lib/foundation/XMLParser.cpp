#include "foundation/XMLParser.h"

#include <chrono>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <locale.h>
#include <mutex>
#include <string>
#include <thread>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/BinFileInputStream.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>

#include "platform/CodePage.h"
#include "platform/FileQueries.h"
#include "platform/PathLayer.h"

#ifndef QORV_XMLPARSER_WITHOUT_ENGINE_LOG
#include "foundation/Log.h"
#endif

XERCES_CPP_NAMESPACE_USE

namespace qorv {

namespace {

// ---------------------------------------------------------------------------------------------
// The reader's one link to the engine log. The plug-in's build has no engine log and defines
// QORV_XMLPARSER_WITHOUT_ENGINE_LOG; the plug-in form of the reader stays silent in any build.

const int kNoTableRow = -1;

void WriteLog(bool silent, int tableRow, const char *fixedText) {
#ifndef QORV_XMLPARSER_WITHOUT_ENGINE_LOG
    if (silent) {
        return;
    }
    Log log(__FILE__, __LINE__);
    if (tableRow == kNoTableRow) {
        log(1, "%s", fixedText);
    } else {
        const unsigned int row = static_cast<unsigned int>(tableRow);
        log(Log::GetLevel(E_VYN_CLASS_XMLPARSER, row), "%s",
            Log::GetMessageString(E_VYN_CLASS_XMLPARSER, row));
    }
#else
    (void)silent;
    (void)tableRow;
    (void)fixedText;
#endif
}

// ---------------------------------------------------------------------------------------------
// The XML platform is brought up once per process, under a lock, by the first reader (readers
// live on several threads), and taken down once at exit.

class XercesPlatform {
public:
    //! True when the platform is up (bringing it up on the first call).
    static bool Acquire() {
        static std::mutex mutex;
        std::lock_guard<std::mutex> lock(mutex);
        static XercesPlatform platform;
        if (!platform.m_up) {
            try {
                XMLPlatformUtils::Initialize();
                platform.m_up = true;
            } catch (...) {
                return false;
            }
        }
        return true;
    }

private:
    ~XercesPlatform() {
        if (m_up) {
            XMLPlatformUtils::Terminate();
        }
    }
    bool m_up = false;
};

// ---------------------------------------------------------------------------------------------
// Text between Xerces' UTF-16 and the engine's wchar_t.

const wchar_t kReplacement = 0xFFFD;

WSTRING ToWide(const XMLCh *text) {
    WSTRING result;
    if (text == nullptr) {
        return result;
    }
    for (const XMLCh *p = text; *p != 0; ++p) {
        const char32_t unit = *p;
        if (unit >= 0xD800 && unit <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            const char32_t low = *++p;
            result.push_back(
                static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            result.push_back(kReplacement);
        } else {
            result.push_back(static_cast<wchar_t>(unit));
        }
    }
    return result;
}

std::u16string ToXml(const WCS16 *text) {
    std::u16string result;
    for (const WCS16 *p = text; *p != 0; ++p) {
        const char32_t c = static_cast<char32_t>(*p);
        if (c >= 0x10000 && c <= 0x10FFFF) {
            result.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            result.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            result.push_back(static_cast<char16_t>(kReplacement));
        } else {
            result.push_back(static_cast<char16_t>(c));
        }
    }
    return result;
}

std::u16string Utf8ToXml(const std::string &text) {
    std::wstring wide;
    platform::CodePage::ToWide(platform::CodePage::kUtf8, text.data(), text.size(), wide);
    return ToXml(wide.c_str());
}

//! Exact comparison of a document text with a wide text; false when either is null.
bool Equals(const XMLCh *xml, const WCS16 *text) {
    if (xml == nullptr || text == nullptr) {
        return false;
    }
    return ToWide(xml) == text;
}

bool IsXmlSpace(XMLCh c) {
    return c == 0x20 || c == 0x09 || c == 0x0A || c == 0x0D;
}

// ---------------------------------------------------------------------------------------------
// Numbers: the leading number of the text by the C library's rules in the C locale, whatever
// locale the process has set. Characters beyond ASCII can be no part of a number.

std::string AsciiOf(const WCS16 *text) {
    std::string result;
    for (const WCS16 *p = text; *p != 0; ++p) {
        result.push_back(*p >= 0 && *p < 0x80 ? static_cast<char>(*p) : '?');
    }
    return result;
}

locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

int ToInteger(const WCS16 *text) {
    if (text == nullptr || *text == 0) {
        return 0;
    }
    const long value = strtol_l(AsciiOf(text).c_str(), nullptr, 10, CLocale());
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

// ---------------------------------------------------------------------------------------------
// Input: a local file, never a URL. The stream opens the system path itself (no transcoding of
// the name, no network access); anything but a regular file counts as unopenable, which the
// parser reports as a fatal error.

class LocalFileSource : public InputSource {
public:
    explicit LocalFileSource(const std::string &systemPath) : m_path(systemPath) {
        const std::u16string id = Utf8ToXml(systemPath);
        setSystemId(id.c_str());
    }

    BinInputStream *makeStream() const override {
        if (!platform::IsRegularFile(m_path)) {
            return nullptr;
        }
        BinFileInputStream *stream = new BinFileInputStream(m_path.c_str(), getMemoryManager());
        if (!stream->getIsOpen()) {
            delete stream;
            return nullptr;
        }
        return stream;
    }

private:
    std::string m_path;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// What keeps a parse safe: fatal errors throw, other errors and warnings pass (validation
// without a grammar reports errors for every document), every external DTD and entity reads as
// empty, and entity expansion is bounded.

struct XMLParser::Safety {
    class ThrowingErrorHandler : public ErrorHandler {
    public:
        void warning(const SAXParseException &) override {}
        void error(const SAXParseException &) override {}
        void fatalError(const SAXParseException &exception) override { throw exception; }
        void resetErrors() override {}
    };

    class EmptyEntityResolver : public XMLEntityResolver {
    public:
        InputSource *resolveEntity(XMLResourceIdentifier *identifier) override {
            static const XMLByte nothing = 0;
            const XMLCh *id = identifier != nullptr ? identifier->getSystemId() : nullptr;
            static const XMLCh anonymous[] = u"external";
            return new MemBufInputSource(&nothing, 0, id != nullptr ? id : anonymous, false);
        }
    };

    static const XMLSize_t kEntityExpansionLimit = 10000;

    Safety() { security.setEntityExpansionLimit(kEntityExpansionLimit); }

    ThrowingErrorHandler errorHandler;
    EmptyEntityResolver entityResolver;
    SecurityManager security;
};

XMLParser::XMLParser() {
    SetUp(false);
}

XMLParser::XMLParser(const char *buffer, unsigned int length) {
    m_pluginForm = true;
    if (buffer == nullptr) {
        return;
    }
    SetUp(true);
    if (!m_platformInitialised || !m_parser) {
        return;
    }
    static const char kSourceId[] = "memory_buffer";
    MemBufInputSource source(reinterpret_cast<const XMLByte *>(buffer), length, kSourceId, false);
    ParseSource(source);
}

void XMLParser::SetUp(bool pluginForm) {
    if (!XercesPlatform::Acquire()) {
        WriteLog(pluginForm, 0, nullptr);
        return;
    }
    m_platformInitialised = true;
    try {
        m_safety.reset(new Safety());
        m_parser.reset(new XercesDOMParser());
    } catch (...) {
        m_parser.reset();
    }
    if (!m_parser) {
        WriteLog(pluginForm, 1, nullptr);
        return;
    }
    m_parser->setValidationScheme(pluginForm ? XercesDOMParser::Val_Auto
                                             : XercesDOMParser::Val_Always);
    m_parser->setDoNamespaces(true);
    m_parser->setErrorHandler(&m_safety->errorHandler);
    m_parser->setXMLEntityResolver(&m_safety->entityResolver);
    m_parser->setDisableDefaultEntityResolution(true);
    m_parser->setLoadExternalDTD(false);
    m_parser->setSecurityManager(&m_safety->security);
}

XMLParser::~XMLParser() {
    m_multiByte.clear();
    m_texts.clear();
    // Deleting the DOM parser frees its documents; the platform stays up for other readers.
    m_parser.reset();
}

void XMLParser::ResetDocument() {
    m_encoding.clear();
    // Also drops what a parse that threw may have left in the parser.
    m_parser->resetDocumentPool();
    m_document = nullptr;
    m_current = nullptr;
    m_walkStarted = false;
    m_walkEnded = false;
    m_level = 0;
    m_texts.clear();
}

template <class Source> void XMLParser::ParseSource(const Source &source) {
    WaitsUntilBecomesPossibleToUseParse();
    m_parser->parse(source);
    m_document = m_parser->getDocument();
    if (m_document != nullptr && !m_pluginForm) {
        m_encoding = ToWide(m_document->getXmlEncoding());
    }
}

bool XMLParser::Parse(const WCS16 *fileName) {
    if (fileName == nullptr || !m_platformInitialised || !m_parser) {
        return false;
    }
    ResetDocument();
    LocalFileSource source(platform::SystemPath(fileName));
    ParseSource(source);
    return true;
}

bool XMLParser::Parse(const char *buffer, unsigned int count) {
    if (buffer == nullptr || count == 0 || !m_platformInitialised || !m_parser) {
        return false;
    }
    ResetDocument();
    static const char kSourceId[] = "MemoryBuffer_VynCore_XML";
    MemBufInputSource source(reinterpret_cast<const XMLByte *>(buffer), count, kSourceId, false);
    ParseSource(source);
    return true;
}

bool XMLParser::IsXMLFileReadable() const {
    return m_platformInitialised && m_parser && m_document != nullptr;
}

void XMLParser::WaitsUntilBecomesPossibleToUseParse() {
    // After initialisation the service exists and this returns at once; the bounded wait stays
    // for a platform that is still coming up.
    for (int i = 0; i < 10001; ++i) {
        if (XMLPlatformUtils::fgTransService != nullptr) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (XMLPlatformUtils::fgTransService != nullptr) {
            return;
        }
    }
    WriteLog(m_pluginForm, kNoTableRow, "XMLParser: XMLPlatformUtils::fgTransService is NULL.");
}

bool XMLParser::Read() {
    if (!m_walkStarted) {
        m_walkStarted = true;
        m_walkEnded = false;
        m_current = m_document;
        m_level = 0;
        return true;
    }
    if (m_current == nullptr || m_walkEnded) {
        return false;
    }
    if (DOMNode *child = m_current->getFirstChild()) {
        m_current = child;
        ++m_level;
        return true;
    }
    DOMNode *node = m_current;
    int level = m_level;
    while (node != nullptr && node != m_document) {
        if (DOMNode *sibling = node->getNextSibling()) {
            m_current = sibling;
            m_level = level;
            return true;
        }
        node = node->getParentNode();
        --level;
    }
    m_current = m_document;
    m_level = 0;
    m_walkEnded = true;
    return false;
}

int XMLParser::GetNodeType() const {
    if (m_current == nullptr) {
        return NODE_NONE;
    }
    switch (m_current->getNodeType()) {
    case DOMNode::ELEMENT_NODE:
        return NODE_ELEMENT;
    case DOMNode::TEXT_NODE:
        return NODE_TEXT;
    case DOMNode::COMMENT_NODE:
        return NODE_COMMENT;
    case DOMNode::CDATA_SECTION_NODE:
        return NODE_CDATA;
    case DOMNode::ATTRIBUTE_NODE:
    case DOMNode::ENTITY_REFERENCE_NODE:
    case DOMNode::ENTITY_NODE:
    case DOMNode::PROCESSING_INSTRUCTION_NODE:
    case DOMNode::DOCUMENT_NODE:
    case DOMNode::DOCUMENT_TYPE_NODE:
    case DOMNode::DOCUMENT_FRAGMENT_NODE:
    case DOMNode::NOTATION_NODE:
        return NODE_OTHER;
    }
    return NODE_NONE;
}

const WCS16 *XMLParser::Keep(const XMLCh *text) {
    if (text == nullptr) {
        return nullptr;
    }
    m_texts.push_back(ToWide(text));
    return m_texts.back().c_str();
}

const XMLCh *XMLParser::TagNameAt(unsigned int level) const {
    if (m_current == nullptr) {
        return nullptr;
    }
    const short type = m_current->getNodeType();
    if (type != DOMNode::ELEMENT_NODE && type != DOMNode::TEXT_NODE) {
        return nullptr;
    }
    const DOMNode *node = m_current;
    for (unsigned int i = 0; i < level; ++i) {
        node = node->getParentNode();
        if (node == nullptr) {
            return nullptr;
        }
    }
    if (node->getNodeType() != DOMNode::ELEMENT_NODE) {
        return nullptr;
    }
    return node->getNodeName();
}

const WCS16 *XMLParser::GetTagName(unsigned int level) {
    return Keep(TagNameAt(level));
}

bool XMLParser::IsEqualTagName(const WCS16 *tag, unsigned int level) {
    return Equals(TagNameAt(level), tag);
}

bool XMLParser::IsEqualTagAttributes(const WCS16 *tag, unsigned int level, const WCS16 *attribute1,
                                     const WCS16 *value1, const WCS16 *attribute2,
                                     const WCS16 *value2) {
    if (tag == nullptr || m_current == nullptr) {
        return false;
    }
    if (!Equals(TagNameAt(level), tag)) {
        return false;
    }
    if (attribute1 == nullptr) {
        return true;
    }
    const DOMNode *node = m_current;
    for (unsigned int i = 0; i < level; ++i) {
        node = node->getParentNode();
    }
    if (!node->hasAttributes()) {
        return false;
    }
    const DOMElement *element = static_cast<const DOMElement *>(node);
    if (!Equals(element->getAttribute(ToXml(attribute1).c_str()), value1)) {
        return false;
    }
    if (attribute2 == nullptr) {
        return true;
    }
    return Equals(element->getAttribute(ToXml(attribute2).c_str()), value2);
}

const WCS16 *XMLParser::TrimInPlace(DOMNode *node) {
    const XMLCh *text = node->getNodeValue();
    if (text == nullptr) {
        return nullptr;
    }
    const std::u16string value(text);
    std::size_t begin = 0;
    std::size_t end = value.size();
    while (begin < end && IsXmlSpace(value[begin])) {
        ++begin;
    }
    while (end > begin && IsXmlSpace(value[end - 1])) {
        --end;
    }
    if (begin != 0 || end != value.size()) {
        node->setNodeValue(value.substr(begin, end - begin).c_str());
    }
    if (begin == end) {
        return nullptr;
    }
    return Keep(node->getNodeValue());
}

const WCS16 *XMLParser::GetTagValue() {
    if (m_current == nullptr || m_current->getNodeType() != DOMNode::ELEMENT_NODE) {
        return nullptr;
    }
    DOMNode *first = m_current->getFirstChild();
    if (first == nullptr) {
        return nullptr;
    }
    switch (first->getNodeType()) {
    case DOMNode::TEXT_NODE:
        return TrimInPlace(first);
    case DOMNode::CDATA_SECTION_NODE:
        return m_pluginForm ? nullptr : Keep(first->getNodeValue());
    default:
        return nullptr;
    }
}

bool XMLParser::IsEqualTagValue(const WCS16 *text) {
    if (text == nullptr) {
        return false;
    }
    const WCS16 *value = GetTagValue();
    return value != nullptr && std::wcscmp(value, text) == 0;
}

int XMLParser::GetTagValueInteger() {
    return ToInteger(GetTagValue());
}

double XMLParser::GetTagValueNumeric() {
    return ToDouble(GetTagValue());
}

const XMLCh *XMLParser::AttributeValue(const WCS16 *name) const {
    if (name == nullptr || m_current == nullptr ||
        m_current->getNodeType() != DOMNode::ELEMENT_NODE || !m_current->hasAttributes()) {
        return nullptr;
    }
    return static_cast<const DOMElement *>(m_current)->getAttribute(ToXml(name).c_str());
}

const WCS16 *XMLParser::GetAttributeValue(const WCS16 *name) {
    return Keep(AttributeValue(name));
}

bool XMLParser::IsExistAttributeValue(const WCS16 *name) {
    const XMLCh *value = AttributeValue(name);
    return value != nullptr && *value != 0;
}

bool XMLParser::IsEqualAttributeValue(const WCS16 *name, const WCS16 *value) {
    return Equals(AttributeValue(name), value);
}

double XMLParser::GetAttributeValueNumeric(const WCS16 *name) {
    const XMLCh *value = AttributeValue(name);
    return value == nullptr ? 0.0 : ToDouble(ToWide(value).c_str());
}

const WCS16 *XMLParser::GetTextData() {
    const int kind = GetNodeType();
    if (kind != NODE_TEXT && kind != NODE_COMMENT) {
        return nullptr;
    }
    return Keep(m_current->getNodeValue());
}

const WCS16 *XMLParser::GetTextDataNotSpace() {
    const int kind = GetNodeType();
    if (kind != NODE_TEXT && kind != NODE_COMMENT) {
        return nullptr;
    }
    return TrimInPlace(m_current);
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
    std::memcpy(copy.get(), narrow.c_str(), narrow.size() + 1);
    m_multiByte.push_back(std::move(copy));
    return m_multiByte.back().get();
}

} // namespace qorv
