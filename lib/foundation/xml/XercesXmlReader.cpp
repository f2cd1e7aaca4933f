// The XML reader's Xerces-C side (see XmlReaderCore.h): built into libqorvxml.so beside the
// engine, and into the converter plug-in.
#include "foundation/xml/XmlReaderCore.h"

#include "foundation/XMLParser.h" // its node kinds

#include <sys/stat.h>

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/BinFileInputStream.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>

XERCES_CPP_NAMESPACE_USE

namespace qorv {

namespace {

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
// Input: a local file, never a URL. The stream opens the system path itself (no transcoding of
// the name, no network access); anything but a regular file counts as unopenable, which the
// parser reports as a fatal error.

class LocalFileSource : public InputSource {
public:
    LocalFileSource(const std::string &systemPath, const WCS16 *systemId) : m_path(systemPath) {
        const std::u16string id = ToXml(systemId);
        setSystemId(id.c_str());
    }

    BinInputStream *makeStream() const override {
        struct stat status;
        if (stat(m_path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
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

// ---------------------------------------------------------------------------------------------
// What keeps a parse safe: fatal errors throw, other errors and warnings pass (validation
// without a grammar reports errors for every document), every external DTD and entity reads as
// empty, and entity expansion is bounded.

struct Safety {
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

class XercesXmlReader final : public XmlReaderCore {
public:
    XercesXmlReader(bool pluginForm, XmlNote note);
    ~XercesXmlReader() override;

    bool Parse(const std::string &systemPath, const WCS16 *systemId) override;
    bool Parse(const char *buffer, unsigned int count) override;
    void ParsePluginBuffer(const char *buffer, unsigned int length) override;
    bool IsXMLFileReadable() const override;
    bool Read() override;
    int GetNodeLevel() const override { return m_level; }
    int GetNodeType() const override;
    const WCS16 *GetTagName(unsigned int level) override;
    bool IsEqualTagName(const WCS16 *tag, unsigned int level) override;
    bool IsEqualTagAttributes(const WCS16 *tag, unsigned int level, const WCS16 *attribute1,
                              const WCS16 *value1, const WCS16 *attribute2,
                              const WCS16 *value2) override;
    const WCS16 *GetTagValue() override;
    const WCS16 *GetAttributeValue(const WCS16 *name) override;
    bool IsExistAttributeValue(const WCS16 *name) override;
    bool IsEqualAttributeValue(const WCS16 *name, const WCS16 *value) override;
    const WCS16 *GetTextData() override;
    const WCS16 *GetTextDataNotSpace() override;
    const WCS16 *GetEncoding() const override { return m_encoding.c_str(); }
    void WaitsUntilBecomesPossibleToUseParse() override;

private:
    void Note(int row, const char *fixedText) const {
        if (m_note != nullptr) {
            m_note(row, fixedText);
        }
    }
    void ResetDocument();
    template <class Source> void ParseSource(const Source &source);
    const WCS16 *Keep(const XMLCh *text);
    const WCS16 *TrimInPlace(DOMNode *node);
    const XMLCh *TagNameAt(unsigned int level) const;
    const XMLCh *AttributeValue(const WCS16 *name) const;

    XmlNote m_note;
    bool m_platformInitialised = false;
    bool m_pluginForm = false;
    std::unique_ptr<Safety> m_safety;
    std::unique_ptr<XercesDOMParser> m_parser;
    DOMDocument *m_document = nullptr;
    DOMNode *m_current = nullptr;
    bool m_walkStarted = false;
    bool m_walkEnded = false;
    int m_level = 0;
    WSTRING m_encoding;
    std::deque<WSTRING> m_texts; // wide copies, until the next Parse
};

XercesXmlReader::XercesXmlReader(bool pluginForm, XmlNote note)
    : m_note(note), m_pluginForm(pluginForm) {
    if (!XercesPlatform::Acquire()) {
        Note(0, nullptr);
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
        Note(1, nullptr);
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

XercesXmlReader::~XercesXmlReader() {
    m_texts.clear();
    // Deleting the DOM parser frees its documents; the platform stays up for other readers.
    m_parser.reset();
}

void XercesXmlReader::ParsePluginBuffer(const char *buffer, unsigned int length) {
    if (buffer == nullptr || !m_platformInitialised || !m_parser) {
        return;
    }
    static const char kSourceId[] = "memory_buffer";
    MemBufInputSource source(reinterpret_cast<const XMLByte *>(buffer), length, kSourceId, false);
    ParseSource(source);
}

bool XercesXmlReader::Parse(const std::string &systemPath, const WCS16 *systemId) {
    if (!m_platformInitialised || !m_parser) {
        return false;
    }
    ResetDocument();
    LocalFileSource source(systemPath, systemId);
    ParseSource(source);
    return true;
}

void XercesXmlReader::ResetDocument() {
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

template <class Source> void XercesXmlReader::ParseSource(const Source &source) {
    WaitsUntilBecomesPossibleToUseParse();
    m_parser->parse(source);
    m_document = m_parser->getDocument();
    if (m_document != nullptr && !m_pluginForm) {
        m_encoding = ToWide(m_document->getXmlEncoding());
    }
}

bool XercesXmlReader::Parse(const char *buffer, unsigned int count) {
    if (buffer == nullptr || count == 0 || !m_platformInitialised || !m_parser) {
        return false;
    }
    ResetDocument();
    static const char kSourceId[] = "MemoryBuffer_VynCore_XML";
    MemBufInputSource source(reinterpret_cast<const XMLByte *>(buffer), count, kSourceId, false);
    ParseSource(source);
    return true;
}

bool XercesXmlReader::IsXMLFileReadable() const {
    return m_platformInitialised && m_parser && m_document != nullptr;
}

void XercesXmlReader::WaitsUntilBecomesPossibleToUseParse() {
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
    Note(kXmlNoTableRow, "XMLParser: XMLPlatformUtils::fgTransService is NULL.");
}

bool XercesXmlReader::Read() {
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

int XercesXmlReader::GetNodeType() const {
    if (m_current == nullptr) {
        return XMLParser::NODE_NONE;
    }
    switch (m_current->getNodeType()) {
    case DOMNode::ELEMENT_NODE:
        return XMLParser::NODE_ELEMENT;
    case DOMNode::TEXT_NODE:
        return XMLParser::NODE_TEXT;
    case DOMNode::COMMENT_NODE:
        return XMLParser::NODE_COMMENT;
    case DOMNode::CDATA_SECTION_NODE:
        return XMLParser::NODE_CDATA;
    case DOMNode::ATTRIBUTE_NODE:
    case DOMNode::ENTITY_REFERENCE_NODE:
    case DOMNode::ENTITY_NODE:
    case DOMNode::PROCESSING_INSTRUCTION_NODE:
    case DOMNode::DOCUMENT_NODE:
    case DOMNode::DOCUMENT_TYPE_NODE:
    case DOMNode::DOCUMENT_FRAGMENT_NODE:
    case DOMNode::NOTATION_NODE:
        return XMLParser::NODE_OTHER;
    }
    return XMLParser::NODE_NONE;
}

const WCS16 *XercesXmlReader::Keep(const XMLCh *text) {
    if (text == nullptr) {
        return nullptr;
    }
    m_texts.push_back(ToWide(text));
    return m_texts.back().c_str();
}

const XMLCh *XercesXmlReader::TagNameAt(unsigned int level) const {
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

const WCS16 *XercesXmlReader::GetTagName(unsigned int level) {
    return Keep(TagNameAt(level));
}

bool XercesXmlReader::IsEqualTagName(const WCS16 *tag, unsigned int level) {
    return Equals(TagNameAt(level), tag);
}

bool XercesXmlReader::IsEqualTagAttributes(const WCS16 *tag, unsigned int level,
                                           const WCS16 *attribute1, const WCS16 *value1,
                                           const WCS16 *attribute2, const WCS16 *value2) {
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

const WCS16 *XercesXmlReader::TrimInPlace(DOMNode *node) {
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

const WCS16 *XercesXmlReader::GetTagValue() {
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

const XMLCh *XercesXmlReader::AttributeValue(const WCS16 *name) const {
    if (name == nullptr || m_current == nullptr ||
        m_current->getNodeType() != DOMNode::ELEMENT_NODE || !m_current->hasAttributes()) {
        return nullptr;
    }
    return static_cast<const DOMElement *>(m_current)->getAttribute(ToXml(name).c_str());
}

const WCS16 *XercesXmlReader::GetAttributeValue(const WCS16 *name) {
    return Keep(AttributeValue(name));
}

bool XercesXmlReader::IsExistAttributeValue(const WCS16 *name) {
    const XMLCh *value = AttributeValue(name);
    return value != nullptr && *value != 0;
}

bool XercesXmlReader::IsEqualAttributeValue(const WCS16 *name, const WCS16 *value) {
    return Equals(AttributeValue(name), value);
}

const WCS16 *XercesXmlReader::GetTextData() {
    const int kind = GetNodeType();
    if (kind != XMLParser::NODE_TEXT && kind != XMLParser::NODE_COMMENT) {
        return nullptr;
    }
    return Keep(m_current->getNodeValue());
}

const WCS16 *XercesXmlReader::GetTextDataNotSpace() {
    const int kind = GetNodeType();
    if (kind != XMLParser::NODE_TEXT && kind != XMLParser::NODE_COMMENT) {
        return nullptr;
    }
    return TrimInPlace(m_current);
}

} // namespace

XmlReaderCore *MakeXercesXmlReader(bool pluginForm, XmlNote note) {
    return new XercesXmlReader(pluginForm, note);
}

bool IsXercesError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const SAXException &) {
        return true;
    } catch (const XMLException &) {
        return true;
    } catch (const DOMException &) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace qorv
