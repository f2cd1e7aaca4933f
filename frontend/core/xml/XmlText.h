// What the module's readers share: the XML platform held for a parse, text between Xerces-C's
// UTF-16 and the program's wide strings, the parser's set-up and the search for an element.
#pragma once

#include <memory>
#include <string>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XercesDefs.hpp>

#include "foundation/xml/XmlBounds.h"

namespace qorvpl {
namespace xmltext {

namespace xc = XERCES_CPP_NAMESPACE;

// Holds the XML platform for one parse; the library counts its initialisations, so this nests
// with the engine's own.
class XmlPlatform {
public:
    XmlPlatform() {
        try {
            xc::XMLPlatformUtils::Initialize();
            m_up = true;
        } catch (...) {
            m_up = false;
        }
    }
    ~XmlPlatform() {
        if (m_up)
            xc::XMLPlatformUtils::Terminate();
    }
    XmlPlatform(const XmlPlatform &) = delete;
    XmlPlatform &operator=(const XmlPlatform &) = delete;
    bool up() const { return m_up; }

private:
    bool m_up = false;
};

// XMLCh is UTF-16; wide text holds code points.
inline std::wstring Wide(const XMLCh *text) {
    std::wstring result;
    if (text == nullptr)
        return result;
    for (const XMLCh *at = text; *at != 0; ++at) {
        const unsigned unit = *at;
        if (unit >= 0xD800 && unit < 0xDC00 && at[1] >= 0xDC00 && at[1] < 0xE000) {
            result += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (at[1] - 0xDC00));
            ++at;
        } else {
            result += static_cast<wchar_t>(unit);
        }
    }
    return result;
}

inline std::u16string Utf16(const std::wstring &text) {
    std::u16string result;
    for (const wchar_t c : text) {
        const unsigned long code = static_cast<unsigned long>(c);
        if (code >= 0x10000) {
            result += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            result += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            result += static_cast<char16_t>(code);
        }
    }
    return result;
}

// Without the XML blanks at either end.
inline std::wstring Trimmed(const std::wstring &text) {
    const wchar_t *blanks = L" \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::wstring::npos)
        return std::wstring();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The first element named `tag` below `node` (a document, or an element whose own tag is not
// looked at), or null.
template <class Node> const xc::DOMElement *FirstElement(const Node *node, const wchar_t *tag) {
    const std::u16string name = Utf16(tag);
    const xc::DOMNodeList *list =
        node->getElementsByTagName(reinterpret_cast<const XMLCh *>(name.c_str()));
    if (list == nullptr || list->getLength() == 0)
        return nullptr;
    return static_cast<const xc::DOMElement *>(list->item(0));
}

// For each entry of `fields` ({tag, member of `record`}): the text of the first element named
// `tag` below `node`, without the blanks at either end, into that member, unless there is no
// such element or no text.
template <class Node, class Fields, class Record>
void ReadTexts(const Node *node, const Fields &fields, Record &record) {
    for (const auto &entry : fields) {
        const xc::DOMElement *element = FirstElement(node, entry.tag);
        if (element == nullptr)
            continue;
        const std::wstring text = Trimmed(Wide(element->getTextContent()));
        if (!text.empty())
            record.*entry.field = text;
    }
}

// Parses `bytes` with `parser` as a small document in memory: no validation, no namespaces, no
// DTD or external entity loaded by the parser itself, fatal errors thrown and caught here.
// `sourceId` names the bytes in the parser's messages. The document (the parser's), or null when
// the bytes are not well-formed XML or out of `bounds` (the engine's reader's check; why in
// `refusal`). The XML platform must be up.
inline const xc::DOMDocument *ParseBytes(xc::XercesDOMParser &parser, const std::string &bytes,
                                         const char *sourceId, const qorv::XmlBounds &bounds,
                                         qorv::XmlRefusal &refusal) {
    refusal = qorv::CheckXmlDocument(bytes.data(), bytes.size(), bounds);
    if (refusal.Refused())
        return nullptr;
    parser.setValidationScheme(xc::XercesDOMParser::Val_Never);
    parser.setDoNamespaces(false);
    parser.setLoadExternalDTD(false);
    parser.setSkipDTDValidation(true);
    parser.setDisableDefaultEntityResolution(true);
    parser.setCreateEntityReferenceNodes(false);
    xc::HandlerBase errors; // throws on fatal errors
    parser.setErrorHandler(&errors);
    xc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(bytes.data()), bytes.size(),
                                 sourceId);
    const xc::DOMDocument *document = nullptr;
    try {
        parser.parse(source);
        document = parser.getDocument();
    } catch (...) {
        // not well-formed: no document
    }
    parser.setErrorHandler(nullptr); // the handler ends here; the parser lives on
    return document;
}

// Streams `bytes` through `handler` (its content and lexical events) with the settings and the
// check of ParseBytes. False when the bytes are not well-formed XML or refused. The XML platform
// must be up.
template <class Handler>
bool StreamBytes(Handler &handler, const std::string &bytes, const char *sourceId,
                 const qorv::XmlBounds &bounds, qorv::XmlRefusal &refusal) {
    refusal = qorv::CheckXmlDocument(bytes.data(), bytes.size(), bounds);
    if (refusal.Refused())
        return false;
    std::unique_ptr<xc::SAX2XMLReader> reader(xc::XMLReaderFactory::createXMLReader());
    reader->setFeature(xc::XMLUni::fgSAX2CoreValidation, false);
    reader->setFeature(xc::XMLUni::fgSAX2CoreNameSpaces, false);
    reader->setFeature(xc::XMLUni::fgXercesLoadExternalDTD, false);
    reader->setFeature(xc::XMLUni::fgXercesSkipDTDValidation, true);
    reader->setFeature(xc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
    reader->setFeature(xc::XMLUni::fgXercesSchema, false);
    xc::HandlerBase errors; // throws on fatal errors
    reader->setErrorHandler(&errors);
    reader->setContentHandler(&handler);
    reader->setLexicalHandler(&handler);
    xc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(bytes.data()), bytes.size(),
                                 sourceId);
    source.setCopyBufToStream(false);
    try {
        reader->parse(source);
    } catch (...) {
        return false; // not well-formed
    }
    return true;
}

} // namespace xmltext
} // namespace qorvpl
