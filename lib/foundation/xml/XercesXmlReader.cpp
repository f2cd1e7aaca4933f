// The XML reader's Xerces-C side (see XmlReaderCore.h): built into libqorvxml.so beside the
// engine, and into the converter plug-in.
#include "foundation/xml/XmlReaderCore.h"

#include "foundation/xml/XmlGuardedReader.h"

#include "foundation/XMLParser.h" // its node kinds
#include "platform/CodePage.h"
#include "platform/ReadOpen.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLDocumentHandler.hpp>
#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/BinFileInputStream.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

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

std::string Utf8Of(const XMLCh *text) {
    const WSTRING wide = ToWide(text);
    std::string bytes;
    platform::CodePage::FromWide(platform::CodePage::kUtf8, wide.data(), wide.size(), bytes);
    return bytes;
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
// The walk is read as the document streams by, never held whole: a first pass over the bytes
// checks that the document is well-formed (so that a broken one stores nothing, as a parse that
// throws at once), a second hands out its nodes one after another as the tree's depth-first
// walk would. Only the path from the root to the current node and the node after it are held,
// so what a walk costs does not grow with the document.

//! One node of the walk as the tree would hold it.
struct WalkNode {
    int kind = XMLParser::NODE_NONE;
    int level = 0;
    WSTRING name;                                        // an element's tag
    std::vector<std::pair<WSTRING, WSTRING>> attributes; // an element's, in document order
    WSTRING value;                                       // a text's, comment's or CDATA's
};

//! Turns the parser's events into walk nodes: adjacent characters make one text node, entity
//! references are nodes holding their expansion, and nothing inside the document type counts.
class WalkBuilder : public DefaultHandler {
public:
    std::deque<WalkNode> nodes; // complete nodes, then the open one (when `open`)
    bool open = false;          // the last node still takes characters

    void Reset() {
        nodes.clear();
        open = false;
        m_pending.clear();
        m_depth = 0;
        m_inDocumentType = false;
    }
    //! Nodes that no later event can change.
    std::size_t Complete() const { return nodes.size() - (open ? 1 : 0); }
    //! Closes the open node (at the end of the document).
    void Close() {
        if (open) {
            nodes.back().value = ToWide(m_pending.c_str());
            m_pending.clear();
            open = false;
        }
    }

    void startElement(const XMLCh *const, const XMLCh *const, const XMLCh *const qname,
                      const Attributes &attributes) override {
        Close();
        WalkNode &node = Push(XMLParser::NODE_ELEMENT);
        node.name = ToWide(qname);
        const XMLSize_t count = attributes.getLength();
        node.attributes.reserve(count);
        for (XMLSize_t i = 0; i < count; ++i) {
            node.attributes.emplace_back(ToWide(attributes.getQName(i)),
                                         ToWide(attributes.getValue(i)));
        }
        ++m_depth;
    }
    void endElement(const XMLCh *const, const XMLCh *const, const XMLCh *const) override {
        Close();
        --m_depth;
    }
    void characters(const XMLCh *const chars, const XMLSize_t length) override {
        if (m_inDocumentType) {
            return;
        }
        if (!open) {
            Push(XMLParser::NODE_TEXT);
            open = true;
        }
        m_pending.append(chars, length);
    }
    void ignorableWhitespace(const XMLCh *const chars, const XMLSize_t length) override {
        characters(chars, length);
    }
    void processingInstruction(const XMLCh *const, const XMLCh *const) override {
        if (!m_inDocumentType) {
            Close();
            Push(XMLParser::NODE_OTHER);
        }
    }
    void comment(const XMLCh *const chars, const XMLSize_t length) override {
        if (m_inDocumentType) {
            return;
        }
        Close();
        Push(XMLParser::NODE_COMMENT).value = ToWide(std::u16string(chars, length).c_str());
    }
    void startCDATA() override {
        Close();
        Push(XMLParser::NODE_CDATA);
        open = true;
    }
    void endCDATA() override { Close(); }
    void startDTD(const XMLCh *const, const XMLCh *const, const XMLCh *const) override {
        Close();
        Push(XMLParser::NODE_OTHER);
        m_inDocumentType = true;
    }
    void endDTD() override { m_inDocumentType = false; }
    void startEntity(const XMLCh *const name) override {
        if (!IsGeneralEntity(name)) {
            return;
        }
        Close();
        Push(XMLParser::NODE_OTHER);
        ++m_depth;
    }
    void endEntity(const XMLCh *const name) override {
        if (!IsGeneralEntity(name)) {
            return;
        }
        Close();
        --m_depth;
    }

private:
    WalkNode &Push(int kind) {
        nodes.emplace_back();
        nodes.back().kind = kind;
        nodes.back().level = m_depth + 1;
        return nodes.back();
    }
    //! An entity reference in the content; not the external subset ("[dtd]") or a parameter
    //! entity.
    bool IsGeneralEntity(const XMLCh *name) const {
        return !m_inDocumentType && name != nullptr && name[0] != u'[' && name[0] != u'%';
    }

    std::u16string m_pending; // the open node's characters so far
    int m_depth = 0;
    bool m_inDocumentType = false;
};

//! The encoding the XML declaration at the start of `bytes` names, as written; empty when none.
std::string DeclaredEncoding(const std::string &bytes) {
    const std::size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (bytes.compare(start, 5, "<?xml") != 0) {
        return std::string();
    }
    const std::size_t end = bytes.find("?>", start);
    const std::size_t word = bytes.find("encoding", start);
    if (end == std::string::npos || word == std::string::npos || word > end) {
        return std::string();
    }
    const std::size_t open = bytes.find_first_of("\"'", word);
    if (open == std::string::npos || open > end) {
        return std::string();
    }
    const std::size_t close = bytes.find(bytes[open], open + 1);
    return close == std::string::npos || close > end ? std::string()
                                                     : bytes.substr(open + 1, close - open - 1);
}

bool NamesUtf8(const std::string &encoding) {
    std::string lower;
    for (const char c : encoding) {
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return lower == "utf-8" || lower == "utf8";
}

//! Why the library could not read a document's bytes in the encoding it took, with the line
//! where that shows; no refusal when the bytes are not what stopped it.
XmlRefusal EncodingRefusal(const std::string &bytes) {
    const bool utf8Mark = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
    const std::string declared = DeclaredEncoding(bytes);
    if (utf8Mark && !declared.empty() && !NamesUtf8(declared)) {
        return XmlRefusal{1, "begins with the UTF-8 byte-order mark but declares the encoding " +
                                 declared};
    }
    if (!declared.empty() && !NamesUtf8(declared)) {
        return XmlRefusal{1, "cannot be read in the encoding it declares (" + declared + ")"};
    }
    // Read as UTF-8: declared so, or declaring nothing.
    const std::size_t at = platform::CodePage::FirstIllFormedUtf8(bytes);
    if (at == std::string::npos) {
        return XmlRefusal();
    }
    const unsigned long line =
        1 + static_cast<unsigned long>(std::count(bytes.begin(), bytes.begin() + at, '\n'));
    std::string repaired = bytes;
    platform::CodePage::RepairSjis(repaired);
    const std::string taken =
        declared.empty() ? "declares no encoding, so it is read as UTF-8" : "declares UTF-8";
    if (repaired == bytes) {
        return XmlRefusal{line, "is in Shift-JIS but " + taken +
                                    " (a Shift-JIS file begins <?xml version=\"1.0\" "
                                    "encoding=\"Shift_JIS\"?>)"};
    }
    return XmlRefusal{line, "is not in UTF-8 but " + taken};
}

//! Keeps the encoding named in the XML declaration; every other event passes.
class DeclarationReader : public XMLDocumentHandler {
public:
    WSTRING encoding;

    void XMLDecl(const XMLCh *const, const XMLCh *const encodingText, const XMLCh *const,
                 const XMLCh *const) override {
        encoding = ToWide(encodingText);
    }
    void docCharacters(const XMLCh *const, const XMLSize_t, const bool) override {}
    void docComment(const XMLCh *const) override {}
    void docPI(const XMLCh *const, const XMLCh *const) override {}
    void endDocument() override {}
    void endElement(const XMLElementDecl &, const unsigned int, const bool,
                    const XMLCh *const) override {}
    void endEntityReference(const XMLEntityDecl &) override {}
    void ignorableWhitespace(const XMLCh *const, const XMLSize_t, const bool) override {}
    void resetDocument() override {}
    void startDocument() override {}
    void startElement(const XMLElementDecl &, const unsigned int, const XMLCh *const,
                      const RefVectorOf<XMLAttr> &, const XMLSize_t, const bool,
                      const bool) override {}
    void startEntityReference(const XMLEntityDecl &) override {}
};

class XercesXmlReader final : public XmlReaderCore {
public:
    XercesXmlReader(bool pluginForm, XmlNote note);
    ~XercesXmlReader() override;

    bool Parse(const std::string &systemPath, const WCS16 *systemId) override;
    bool Parse(const char *buffer, unsigned int count) override;
    void ParsePluginBuffer(std::string &&document) override;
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
    const WCS16 *GetCdataText() override;
    const WCS16 *GetEncoding() const override { return m_encoding.c_str(); }
    void WaitsUntilBecomesPossibleToUseParse() override;
    void SetBounds(const XmlBounds &bounds) override { m_bounds = bounds; }
    const std::string &Refusal() const override { return m_refusal; }
    const XmlRefusal &Refused() const override { return m_refused; }
    const XmlFault &Malformed() const override { return m_fault; }

private:
    void Note(int row, const char *fixedText) const {
        if (m_note != nullptr) {
            m_note(row, fixedText);
        }
    }
    void ResetDocument();
    void ParseBytes(const XMLCh *id);
    //! Throws the library's exception, after a line in the log, for a refused document (not
    //! refused: nothing happens).
    void Refuse(const XmlRefusal &refusal, const XMLCh *id);
    //! Runs a parse; a refusal of the guarded reader becomes the reader's line.
    template <class Run> void Guarded(const XMLCh *id, Run parse);
    void Configure(XmlGuardedReader &parser);
    //! True when the walk has `count` complete nodes after the current one (parsing on as
    //! far as needed); false when the document ends first.
    bool Ahead(std::size_t count);
    const WCS16 *Keep(const WSTRING &text);
    const WCS16 *TrimInPlace(WalkNode &node);
    //! The node `level` parents above the current one (0: the node itself); null above the
    //! root or without a current node.
    const WalkNode *NodeAt(unsigned int level) const;
    //! The element `level` parents up, when the current node is an element or a text.
    const WalkNode *ElementAt(unsigned int level) const;
    static const WSTRING *AttributeOf(const WalkNode &element, const WCS16 *name);
    const WSTRING *AttributeValue(const WCS16 *name) const;

    XmlNote m_note;
    XmlBounds m_bounds;
    std::string m_name;    // the file's name for the refusal's line; empty for a buffer
    std::string m_refusal; // the line that refused the last document
    XmlRefusal m_refused;  // the same, as line and why
    XmlFault m_fault;      // what the library found wrong in the last document
    bool m_platformInitialised = false;
    bool m_pluginForm = false;
    std::unique_ptr<XmlGuardedReader> m_parser;
    std::string m_bytes;      // the document being walked
    bool m_parsed = false;    // a well-formed document is loaded
    bool m_streaming = false; // the walk's parse has more to give
    XMLPScanToken m_token;    // the walk's progressive parse
    std::unique_ptr<MemBufInputSource> m_source;
    WalkBuilder m_builder;
    WalkNode m_document;          // the document node
    std::vector<WalkNode> m_path; // the nodes from level 1 down to the current one
    bool m_walkStarted = false;
    bool m_walkEnded = false;
    int m_level = 0;
    WSTRING m_encoding;
    std::deque<WSTRING> m_texts; // wide copies of the current node's texts
};

XercesXmlReader::XercesXmlReader(bool pluginForm, XmlNote note)
    : m_note(note), m_pluginForm(pluginForm) {
    m_document.kind = XMLParser::NODE_OTHER;
    if (!XercesPlatform::Acquire()) {
        Note(0, nullptr);
        return;
    }
    m_platformInitialised = true;
    try {
        m_parser.reset(new XmlGuardedReader());
        Configure(*m_parser);
    } catch (...) {
        m_parser.reset();
    }
    if (!m_parser) {
        Note(1, nullptr);
        return;
    }
}

void XercesXmlReader::Configure(XmlGuardedReader &parser) {
    // Validation as the tree reader had it: always (errors pass), or where a grammar is given.
    parser.setFeature(XMLUni::fgSAX2CoreValidation, true);
    parser.setFeature(XMLUni::fgXercesDynamic, m_pluginForm);
    parser.setFeature(XMLUni::fgSAX2CoreNameSpaces, true);
    parser.setFeature(XMLUni::fgSAX2CoreNameSpacePrefixes, true);
}

XercesXmlReader::~XercesXmlReader() {
    ResetDocument();
    // The platform stays up for other readers.
    m_parser.reset();
}

void XercesXmlReader::ParsePluginBuffer(std::string &&document) {
    if (!m_platformInitialised || !m_parser) {
        return;
    }
    ResetDocument();
    m_bytes = std::move(document);
    ParseBytes(u"memory_buffer");
}

bool XercesXmlReader::Parse(const std::string &systemPath, const WCS16 *systemId) {
    if (!m_platformInitialised || !m_parser) {
        return false;
    }
    ResetDocument();
    m_name = systemPath;
    struct Forget {
        std::string &name;
        ~Forget() { name.clear(); }
    } forget{m_name};
    // The file is read once, so that both passes see the same bytes; a file that cannot be
    // read is handed to the parser, which reports it as the library does.
    // Opened once, without waiting: a folder, a FIFO or a device at the name is refused here,
    // never handed to the parser, whose own open would wait for a FIFO's writer.
    struct stat status;
    platform::ReadRefusal opened = platform::ReadRefusal::Missing;
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> held(
        platform::OpenReadStdio(systemPath, opened), &std::fclose);
    std::FILE *file = held.get();
    if (file == nullptr &&
        (opened == platform::ReadRefusal::Folder || opened == platform::ReadRefusal::NotAFile)) {
        Refuse(XmlRefusal{0, std::string("it is ") + platform::RefusalText(opened) +
                                 "; it is not read"},
               ToXml(systemId).c_str());
    }
    if (file != nullptr) {
        // Refused for its size before a byte of it is read.
        if (fstat(fileno(file), &status) != 0)
            status.st_size = 0;
        Refuse(CheckXmlDocumentSize(static_cast<std::size_t>(status.st_size), m_bounds),
               ToXml(systemId).c_str());
    }
    if (file == nullptr) {
        WaitsUntilBecomesPossibleToUseParse();
        LocalFileSource source(systemPath, systemId);
        m_parser->setContentHandler(nullptr);
        m_parser->setLexicalHandler(nullptr);
        Guarded(source.getSystemId(), [&] { m_parser->parse(source); });
        // The file came back between the two looks: read it as nothing at all.
        m_bytes.clear();
    } else {
        m_bytes.reserve(static_cast<std::size_t>(status.st_size));
        char chunk[65536];
        std::size_t got = 0;
        // A file that grew since its size was asked is read one byte past the bound at most.
        while (m_bytes.size() <= m_bounds.maxDocument &&
               (got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
            m_bytes.append(chunk, got);
        }
    }
    ParseBytes(ToXml(systemId).c_str());
    return true;
}

void XercesXmlReader::ResetDocument() {
    if (m_streaming) {
        m_parser->parseReset(m_token);
        m_streaming = false;
    }
    m_source.reset();
    m_refusal.clear();
    m_refused = XmlRefusal();
    m_fault = XmlFault();
    m_encoding.clear();
    m_parsed = false;
    std::string().swap(m_bytes);
    m_builder.Reset();
    m_path.clear();
    m_walkStarted = false;
    m_walkEnded = false;
    m_level = 0;
    m_texts.clear();
}

template <class Run> void XercesXmlReader::Guarded(const XMLCh *id, Run parse) {
    m_parser->SetBounds(m_bounds);
    m_parser->ForgetFault();
    try {
        parse();
    } catch (const SAXParseException &exception) {
        const XmlRefusal guarded = m_parser->Refusal();
        Refuse(guarded.Refused() ? guarded : EncodingRefusal(m_bytes), id);
        // Not refused by us: the library's own finding, kept with its line and words.
        m_fault = m_parser->Fault();
        if (!m_fault.Found()) {
            m_fault.cause = XmlFaultCause::Other;
            m_fault.line = static_cast<unsigned long>(exception.getLineNumber());
        }
        m_fault.text = Utf8Of(exception.getMessage());
        throw;
    } catch (const XMLException &) {
        // The library's own reading stopped on bytes its encoding does not have.
        Refuse(EncodingRefusal(m_bytes), id);
        throw;
    }
}

void XercesXmlReader::Refuse(const XmlRefusal &refusal, const XMLCh *id) {
    if (!refusal.Refused()) {
        return;
    }
    // A buffer has no name of its own; whoever handed it over knows where it came from.
    m_refused = refusal;
    m_refusal = XmlRefusalLine(m_name.empty() ? "<memory>" : m_name, refusal);
    Note(kXmlNoTableRow, m_refusal.c_str());
    std::string().swap(m_bytes);
    std::u16string message;
    for (const char c : m_refusal) {
        message.push_back(static_cast<unsigned char>(c) < 0x80 ? static_cast<char16_t>(c) : u'?');
    }
    throw SAXParseException(message.c_str(), nullptr, id, refusal.line, 0);
}

void XercesXmlReader::ParseBytes(const XMLCh *id) {
    WaitsUntilBecomesPossibleToUseParse();
    // The size is asked before the library reads a byte; the rest is the library's reading.
    Refuse(CheckXmlDocumentSize(m_bytes.size(), m_bounds), id);
    const XMLByte *bytes = reinterpret_cast<const XMLByte *>(m_bytes.data());
    // The first pass: the library reads the whole document on the guarded reader (a refused or
    // malformed one stops here), nothing kept but its declared encoding.
    {
        DeclarationReader declaration;
        m_parser->setContentHandler(nullptr);
        m_parser->setLexicalHandler(nullptr);
        if (!m_pluginForm) {
            m_parser->installAdvDocHandler(&declaration);
        }
        struct Uninstall {
            SAX2XMLReaderImpl &parser;
            DeclarationReader &handler;
            ~Uninstall() { parser.removeAdvDocHandler(&handler); }
        } uninstall{*m_parser, declaration};
        MemBufInputSource check(bytes, m_bytes.size(), id, false);
        check.setCopyBufToStream(false);
        Guarded(id, [&] { m_parser->parse(check); });
        m_encoding = declaration.encoding;
    }
    // The walk: parsed on as it goes.
    m_parser->setContentHandler(&m_builder);
    m_parser->setLexicalHandler(&m_builder);
    m_source.reset(new MemBufInputSource(bytes, m_bytes.size(), id, false));
    m_source->setCopyBufToStream(false);
    m_streaming = m_parser->parseFirst(*m_source, m_token);
    m_parsed = true;
}

bool XercesXmlReader::Parse(const char *buffer, unsigned int count) {
    if (buffer == nullptr || count == 0 || !m_platformInitialised || !m_parser) {
        return false;
    }
    ResetDocument();
    m_bytes.assign(buffer, count);
    ParseBytes(u"MemoryBuffer_VynCore_XML");
    return true;
}

bool XercesXmlReader::IsXMLFileReadable() const {
    return m_platformInitialised && m_parser && m_parsed;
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

bool XercesXmlReader::Ahead(std::size_t count) {
    while (m_builder.Complete() < count && m_streaming) {
        try {
            m_streaming = m_parser->parseNext(m_token);
        } catch (...) {
            // The first pass read the same bytes whole: nothing should fail here; if it does, the
            // walk ends where it is.
            m_streaming = false;
        }
        if (!m_streaming) {
            m_builder.Close();
        }
    }
    return m_builder.Complete() >= count;
}

bool XercesXmlReader::Read() {
    m_texts.clear();
    if (!m_walkStarted) {
        m_walkStarted = true;
        m_walkEnded = false;
        m_level = 0;
        return true;
    }
    if (!m_parsed || m_walkEnded) {
        return false;
    }
    if (!Ahead(1)) {
        m_path.clear();
        m_level = 0;
        m_walkEnded = true;
        return false;
    }
    WalkNode &next = m_builder.nodes.front();
    m_level = next.level;
    m_path.resize(static_cast<std::size_t>(m_level - 1));
    m_path.push_back(std::move(next));
    m_builder.nodes.pop_front();
    return true;
}

const WalkNode *XercesXmlReader::NodeAt(unsigned int level) const {
    if (!m_parsed || !m_walkStarted) {
        return nullptr;
    }
    if (level > static_cast<unsigned int>(m_level)) {
        return nullptr;
    }
    const std::size_t depth = static_cast<std::size_t>(m_level) - level;
    return depth == 0 ? &m_document : &m_path[depth - 1];
}

int XercesXmlReader::GetNodeType() const {
    const WalkNode *node = NodeAt(0);
    return node != nullptr ? node->kind : XMLParser::NODE_NONE;
}

const WCS16 *XercesXmlReader::Keep(const WSTRING &text) {
    m_texts.push_back(text);
    return m_texts.back().c_str();
}

const WalkNode *XercesXmlReader::ElementAt(unsigned int level) const {
    const WalkNode *current = NodeAt(0);
    if (current == nullptr ||
        (current->kind != XMLParser::NODE_ELEMENT && current->kind != XMLParser::NODE_TEXT)) {
        return nullptr;
    }
    const WalkNode *node = NodeAt(level);
    return node != nullptr && node->kind == XMLParser::NODE_ELEMENT ? node : nullptr;
}

const WSTRING *XercesXmlReader::AttributeOf(const WalkNode &element, const WCS16 *name) {
    static const WSTRING kMissing;
    for (const auto &attribute : element.attributes) {
        if (attribute.first == name) {
            return &attribute.second;
        }
    }
    return &kMissing;
}

const WCS16 *XercesXmlReader::GetTagName(unsigned int level) {
    const WalkNode *element = ElementAt(level);
    return element != nullptr ? Keep(element->name) : nullptr;
}

bool XercesXmlReader::IsEqualTagName(const WCS16 *tag, unsigned int level) {
    const WalkNode *element = ElementAt(level);
    return element != nullptr && tag != nullptr && element->name == tag;
}

bool XercesXmlReader::IsEqualTagAttributes(const WCS16 *tag, unsigned int level,
                                           const WCS16 *attribute1, const WCS16 *value1,
                                           const WCS16 *attribute2, const WCS16 *value2) {
    if (!IsEqualTagName(tag, level)) {
        return false;
    }
    if (attribute1 == nullptr) {
        return true;
    }
    const WalkNode &element = *ElementAt(level);
    if (element.attributes.empty() || value1 == nullptr ||
        *AttributeOf(element, attribute1) != value1) {
        return false;
    }
    if (attribute2 == nullptr) {
        return true;
    }
    return value2 != nullptr && *AttributeOf(element, attribute2) == value2;
}

const WCS16 *XercesXmlReader::TrimInPlace(WalkNode &node) {
    WSTRING &value = node.value;
    std::size_t begin = 0;
    std::size_t end = value.size();
    while (begin < end && IsXmlSpace(value[begin])) {
        ++begin;
    }
    while (end > begin && IsXmlSpace(value[end - 1])) {
        --end;
    }
    if (begin != 0 || end != value.size()) {
        value = value.substr(begin, end - begin);
    }
    if (value.empty()) {
        return nullptr;
    }
    return Keep(value);
}

const WCS16 *XercesXmlReader::GetTagValue() {
    const WalkNode *current = NodeAt(0);
    if (current == nullptr || current->kind != XMLParser::NODE_ELEMENT) {
        return nullptr;
    }
    // The first child is the walk's next node, one level down.
    if (!Ahead(1)) {
        return nullptr;
    }
    WalkNode &first = m_builder.nodes.front();
    if (first.level != m_level + 1) {
        return nullptr;
    }
    switch (first.kind) {
    case XMLParser::NODE_TEXT:
        return TrimInPlace(first);
    case XMLParser::NODE_CDATA:
        return m_pluginForm ? nullptr : Keep(first.value);
    default:
        return nullptr;
    }
}

const WSTRING *XercesXmlReader::AttributeValue(const WCS16 *name) const {
    const WalkNode *current = NodeAt(0);
    if (name == nullptr || current == nullptr || current->kind != XMLParser::NODE_ELEMENT ||
        current->attributes.empty()) {
        return nullptr;
    }
    return AttributeOf(*current, name);
}

const WCS16 *XercesXmlReader::GetAttributeValue(const WCS16 *name) {
    const WSTRING *value = AttributeValue(name);
    return value != nullptr ? Keep(*value) : nullptr;
}

bool XercesXmlReader::IsExistAttributeValue(const WCS16 *name) {
    const WSTRING *value = AttributeValue(name);
    return value != nullptr && !value->empty();
}

bool XercesXmlReader::IsEqualAttributeValue(const WCS16 *name, const WCS16 *value) {
    const WSTRING *written = AttributeValue(name);
    return written != nullptr && value != nullptr && *written == value;
}

const WCS16 *XercesXmlReader::GetTextData() {
    const int kind = GetNodeType();
    if (kind != XMLParser::NODE_TEXT && kind != XMLParser::NODE_COMMENT) {
        return nullptr;
    }
    return Keep(m_path.back().value);
}

const WCS16 *XercesXmlReader::GetTextDataNotSpace() {
    const int kind = GetNodeType();
    if (kind != XMLParser::NODE_TEXT && kind != XMLParser::NODE_COMMENT) {
        return nullptr;
    }
    return TrimInPlace(m_path.back());
}

const WCS16 *XercesXmlReader::GetCdataText() {
    if (GetNodeType() != XMLParser::NODE_CDATA) {
        return nullptr;
    }
    return Keep(m_path.back().value);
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
