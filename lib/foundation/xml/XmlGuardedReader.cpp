#include "foundation/xml/XmlGuardedReader.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLErrorCodes.hpp>
#include <xercesc/framework/XMLAttr.hpp>
#include <xercesc/framework/XMLElementDecl.hpp>
#include <xercesc/sax/ErrorHandler.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/DeclHandler.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/DTD/DTDEntityDecl.hpp>

XERCES_CPP_NAMESPACE_USE

namespace qorv {

namespace {

//! Entity expansions one document may make. None of our formats declares an entity and a
//! declaration is refused before any use; this limit stands behind that.
const XMLSize_t kEntityExpansionLimit = 100;

//! A name for a refusal's words: ASCII kept, anything else as '?', 64 characters at most.
std::string AsciiName(const XMLCh *name) {
    std::string result;
    for (const XMLCh *p = name; p != nullptr && *p != 0 && result.size() < 64; ++p) {
        result.push_back(*p < 0x80 ? static_cast<char>(*p) : '?');
    }
    return result;
}

} // namespace

//! Hands every content event on to the reader's handler, keeping the scanner's position.
class XmlGuardedReader::Position : public ContentHandler {
public:
    ContentHandler *inner = nullptr;
    const Locator *locator = nullptr;

    unsigned long Line() const {
        const XMLFileLoc line = locator != nullptr ? locator->getLineNumber() : 0;
        return line > 0 ? static_cast<unsigned long>(line) : 1;
    }

    void characters(const XMLCh *const chars, const XMLSize_t length) override {
        if (inner != nullptr) {
            inner->characters(chars, length);
        }
    }
    void endDocument() override {
        if (inner != nullptr) {
            inner->endDocument();
        }
    }
    void endElement(const XMLCh *const uri, const XMLCh *const localname,
                    const XMLCh *const qname) override {
        if (inner != nullptr) {
            inner->endElement(uri, localname, qname);
        }
    }
    void ignorableWhitespace(const XMLCh *const chars, const XMLSize_t length) override {
        if (inner != nullptr) {
            inner->ignorableWhitespace(chars, length);
        }
    }
    void processingInstruction(const XMLCh *const target, const XMLCh *const data) override {
        if (inner != nullptr) {
            inner->processingInstruction(target, data);
        }
    }
    void setDocumentLocator(const Locator *const at) override {
        locator = at;
        if (inner != nullptr) {
            inner->setDocumentLocator(at);
        }
    }
    void startDocument() override {
        if (inner != nullptr) {
            inner->startDocument();
        }
    }
    void startElement(const XMLCh *const uri, const XMLCh *const localname,
                      const XMLCh *const qname, const Attributes &attrs) override {
        if (inner != nullptr) {
            inner->startElement(uri, localname, qname, attrs);
        }
    }
    void startPrefixMapping(const XMLCh *const prefix, const XMLCh *const uri) override {
        if (inner != nullptr) {
            inner->startPrefixMapping(prefix, uri);
        }
    }
    void endPrefixMapping(const XMLCh *const prefix) override {
        if (inner != nullptr) {
            inner->endPrefixMapping(prefix);
        }
    }
    void skippedEntity(const XMLCh *const name) override {
        if (inner != nullptr) {
            inner->skippedEntity(name);
        }
    }
};

//! What every parse stands behind: fatal errors throw (other errors and warnings pass), every
//! external DTD and entity reads as empty, entity expansion is limited, and a declaration
//! handler is installed so that the scanner reports the document type's declarations.
struct XmlGuardedReader::Walls {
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

    class NoDeclarations : public DeclHandler {
    public:
        void elementDecl(const XMLCh *const, const XMLCh *const) override {}
        void attributeDecl(const XMLCh *const, const XMLCh *const, const XMLCh *const,
                           const XMLCh *const, const XMLCh *const) override {}
        void internalEntityDecl(const XMLCh *const, const XMLCh *const) override {}
        void externalEntityDecl(const XMLCh *const, const XMLCh *const,
                                const XMLCh *const) override {}
    };

    Walls() { security.setEntityExpansionLimit(kEntityExpansionLimit); }

    ThrowingErrorHandler errorHandler;
    EmptyEntityResolver entityResolver;
    NoDeclarations declarations;
    DefaultHandler noLexical;
    SecurityManager security;
};

XmlGuardedReader::XmlGuardedReader(const XmlBounds &bounds)
    : m_bounds(bounds), m_position(new Position()), m_walls(new Walls()) {
    SAX2XMLReaderImpl::setContentHandler(m_position.get());
    setDeclarationHandler(nullptr);
    setLexicalHandler(nullptr);
    setErrorHandler(&m_walls->errorHandler);
    setXMLEntityResolver(&m_walls->entityResolver);
    setProperty(XMLUni::fgXercesSecurityManager, &m_walls->security);
    setFeature(XMLUni::fgXercesLoadExternalDTD, false);
    setFeature(XMLUni::fgXercesDisableDefaultEntityResolution, true);
    setFeature(XMLUni::fgXercesSchema, false);
}

XmlGuardedReader::~XmlGuardedReader() = default;

void XmlGuardedReader::setLexicalHandler(LexicalHandler *const handler) {
    SAX2XMLReaderImpl::setLexicalHandler(handler != nullptr ? handler : &m_walls->noLexical);
}

void XmlGuardedReader::setDeclarationHandler(DeclHandler *const handler) {
    SAX2XMLReaderImpl::setDeclarationHandler(handler != nullptr ? handler : &m_walls->declarations);
}

void XmlGuardedReader::setContentHandler(ContentHandler *const handler) {
    m_position->inner = handler;
}

std::size_t XmlGuardedReader::Utf8Size(const XMLCh *text, XMLSize_t length) {
    std::size_t size = 0;
    for (XMLSize_t i = 0; i < length; ++i) {
        const XMLCh unit = text[i];
        // A surrogate pair is four bytes, two for each half.
        size += unit < 0x80 ? 1 : (unit < 0x800 || (unit >= 0xD800 && unit <= 0xDFFF)) ? 2 : 3;
    }
    return size;
}

void XmlGuardedReader::Refuse(const std::string &why) {
    m_refusal.line = m_position->Line();
    m_refusal.why = why;
    std::u16string message;
    for (const char c : why) {
        message.push_back(static_cast<unsigned char>(c) < 0x80 ? static_cast<char16_t>(c) : u'?');
    }
    throw SAXParseException(message.c_str(), nullptr, nullptr, m_refusal.line, 0);
}

void XmlGuardedReader::Bound(std::size_t size, const char *what) {
    if (size > m_bounds.maxValue) {
        Refuse(std::string("holds ") + what + " longer than " + XmlSizeWords(m_bounds.maxValue));
    }
}

namespace {

//! The library's fatal errors that a hand-written file meets, by the cause told for them; any
//! other is XmlFaultCause::Other.
const struct {
    XMLErrs::Codes code;
    XmlFaultCause cause;
} kFaultCauses[] = {
    {XMLErrs::EmptyMainEntity, XmlFaultCause::Empty},
    {XMLErrs::InvalidDocumentStructure, XmlFaultCause::Empty},
    {XMLErrs::ExpectedCommentOrPI, XmlFaultCause::AfterRoot},
    {XMLErrs::EndedWithTagsOnStack, XmlFaultCause::Unclosed},
    {XMLErrs::ExpectedEndOfTagX, XmlFaultCause::EndTag},
    {XMLErrs::MoreEndThanStartTags, XmlFaultCause::EndTag},
    {XMLErrs::UnterminatedStartTag, XmlFaultCause::Tag},
    {XMLErrs::UnterminatedEndTag, XmlFaultCause::Tag},
    {XMLErrs::UnterminatedComment, XmlFaultCause::Tag},
    {XMLErrs::PartialTagMarkupError, XmlFaultCause::Tag},
    {XMLErrs::ExpectedElementName, XmlFaultCause::Tag},
    {XMLErrs::ExpectedAttrValue, XmlFaultCause::Attribute},
    {XMLErrs::ExpectedEqSign, XmlFaultCause::Attribute},
    {XMLErrs::ExpectedQuotedString, XmlFaultCause::Attribute},
    {XMLErrs::AttrAlreadyUsedInSTag, XmlFaultCause::Attribute},
    {XMLErrs::InvalidCharacterInAttrValue, XmlFaultCause::Character},
    {XMLErrs::InvalidCharacter, XmlFaultCause::Character},
};

} // namespace

void XmlGuardedReader::error(const unsigned int errCode, const XMLCh *const msgDomain,
                             const XMLErrorReporter::ErrTypes errType, const XMLCh *const errorText,
                             const XMLCh *const systemId, const XMLCh *const publicId,
                             const XMLFileLoc lineNum, const XMLFileLoc colNum) {
    if (errType == XMLErrorReporter::ErrType_Fatal && !m_fault.Found()) {
        m_fault.line = static_cast<unsigned long>(lineNum);
        m_fault.cause = XmlFaultCause::Other;
        for (const auto &known : kFaultCauses) {
            if (static_cast<unsigned int>(known.code) == errCode) {
                m_fault.cause = known.cause;
            }
        }
    }
    SAX2XMLReaderImpl::error(errCode, msgDomain, errType, errorText, systemId, publicId, lineNum,
                             colNum);
}

void XmlGuardedReader::startDocument() {
    m_refusal = XmlRefusal();
    m_depth = 0;
    EndText();
    SAX2XMLReaderImpl::startDocument();
}

void XmlGuardedReader::startElement(const XMLElementDecl &elemDecl, const unsigned int urlId,
                                    const XMLCh *const elemPrefix,
                                    const RefVectorOf<XMLAttr> &attrList, const XMLSize_t attrCount,
                                    const bool isEmpty, const bool isRoot) {
    EndText();
    if (m_depth + 1 > m_bounds.maxDepth) {
        Refuse("nests elements deeper than " + std::to_string(m_bounds.maxDepth));
    }
    const XMLCh *name = elemDecl.getFullName();
    Bound(Utf8Size(name, XMLString::stringLen(name)), "a tag");
    for (XMLSize_t i = 0; i < attrCount; ++i) {
        const XMLAttr *attribute = attrList.elementAt(i);
        const XMLCh *value = attribute->getValue();
        Bound(Utf8Size(value, XMLString::stringLen(value)), "an attribute value");
    }
    m_depth += isEmpty ? 0 : 1;
    SAX2XMLReaderImpl::startElement(elemDecl, urlId, elemPrefix, attrList, attrCount, isEmpty,
                                    isRoot);
}

void XmlGuardedReader::endElement(const XMLElementDecl &elemDecl, const unsigned int urlId,
                                  const bool isRoot, const XMLCh *const elemPrefix) {
    EndText();
    m_depth = m_depth > 0 ? m_depth - 1 : 0;
    SAX2XMLReaderImpl::endElement(elemDecl, urlId, isRoot, elemPrefix);
}

void XmlGuardedReader::AddCharacters(Run run, std::size_t size) {
    // The library hands a long text over in pieces: the pieces of one run count together.
    if (m_run != run) {
        m_run = run;
        m_runSize = 0;
    }
    m_runSize += size;
    m_textSize += size;
    Bound(m_runSize, run == Run::Cdata ? "a CDATA section" : "a text");
    Bound(m_textSize, "a text");
}

void XmlGuardedReader::docCharacters(const XMLCh *const chars, const XMLSize_t length,
                                     const bool cdataSection) {
    AddCharacters(cdataSection ? Run::Cdata : Run::Text, Utf8Size(chars, length));
    SAX2XMLReaderImpl::docCharacters(chars, length, cdataSection);
}

void XmlGuardedReader::ignorableWhitespace(const XMLCh *const chars, const XMLSize_t length,
                                           const bool cdataSection) {
    AddCharacters(Run::Text, length);
    SAX2XMLReaderImpl::ignorableWhitespace(chars, length, cdataSection);
}

void XmlGuardedReader::docComment(const XMLCh *const comment) {
    EndRun();
    Bound(Utf8Size(comment, XMLString::stringLen(comment)), "a comment");
    SAX2XMLReaderImpl::docComment(comment);
}

void XmlGuardedReader::docPI(const XMLCh *const target, const XMLCh *const data) {
    EndRun();
    Bound(Utf8Size(target, XMLString::stringLen(target)) +
              Utf8Size(data, XMLString::stringLen(data)),
          "a processing instruction");
    SAX2XMLReaderImpl::docPI(target, data);
}

// None of our formats declares anything: the first declaration refuses the document, before
// anything it declares can be used.

void XmlGuardedReader::elementDecl(const DTDElementDecl &, const bool) {
    Refuse("declares an element in its document type (our formats declare nothing)");
}

void XmlGuardedReader::startAttList(const DTDElementDecl &) {
    Refuse("declares attributes in its document type (our formats declare nothing)");
}

void XmlGuardedReader::entityDecl(const DTDEntityDecl &entityDecl, const bool isPEDecl,
                                  const bool) {
    Refuse(std::string("declares the ") + (isPEDecl ? "parameter " : "") + "entity '" +
           AsciiName(entityDecl.getName()) + "' (our formats declare no entities)");
}

void XmlGuardedReader::notationDecl(const XMLNotationDecl &, const bool) {
    Refuse("declares a notation in its document type (our formats declare nothing)");
}

void XmlGuardedReader::endIntSubset() {
    // An internal subset without a declaration (comments, blanks) is no format of ours either.
    Refuse("has an internal subset in its document type (our formats declare nothing)");
}

} // namespace qorv
