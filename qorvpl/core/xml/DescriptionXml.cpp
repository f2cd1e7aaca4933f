// Plug-in descriptions on Xerces-C's DOM (part of libqorvpl_xml.so).
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>

#include "qorvpl/core/xml/QorvplXml.h"

namespace qorvpl {

namespace {

namespace xc = XERCES_CPP_NAMESPACE;

// XMLCh is UTF-16; wide text holds code points.
std::wstring Wide(const XMLCh *text) {
    std::wstring result;
    if (text == nullptr)
        return result;
    for (const XMLCh *at = text; *at != 0; ++at) {
        const unsigned unit = *at;
        // Joins a surrogate pair into one code point: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600. Reading at[1] stays inside the text, because at worst it is the terminating
        // zero. An unpaired surrogate is copied as it is.
        if (unit >= 0xD800 && unit < 0xDC00 && at[1] >= 0xDC00 && at[1] < 0xE000) {
            result += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (at[1] - 0xDC00));
            ++at;
        } else {
            result += static_cast<wchar_t>(unit);
        }
    }
    return result;
}

std::u16string Utf16(const std::wstring &text) {
    std::u16string result;
    for (const wchar_t c : text) {
        const unsigned long code = static_cast<unsigned long>(c);
        // The reverse of Wide: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D give D83D and
        // whose lower ten bits 0x200 give DE00.
        if (code >= 0x10000) {
            result += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            result += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            result += static_cast<char16_t>(code);
        }
    }
    return result;
}

std::wstring Trimmed(const std::wstring &text) {
    const wchar_t *blanks = L" \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::wstring::npos)
        return std::wstring();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A double quote needs escaping only in attributes, since AppendMarkup puts their values between
// double quotes.
std::wstring Escaped(const std::wstring &text, bool attribute) {
    std::wstring result;
    for (const wchar_t c : text) {
        switch (c) {
        case L'&':
            result += L"&amp;";
            break;
        case L'<':
            result += L"&lt;";
            break;
        case L'>':
            result += L"&gt;";
            break;
        case L'"':
            result += attribute ? L"&quot;" : L"\"";
            break;
        default:
            result += c;
        }
    }
    return result;
}

// The markup of a node as the plug-in reads it again: tags, attributes, texts, comments and
// CDATA sections.
void AppendMarkup(const xc::DOMNode *node, std::wstring &out) {
    switch (node->getNodeType()) {
    case xc::DOMNode::ELEMENT_NODE: {
        const std::wstring tag = Wide(node->getNodeName());
        out += L"<" + tag;
        if (const xc::DOMNamedNodeMap *attributes = node->getAttributes()) {
            for (XMLSize_t i = 0; i < attributes->getLength(); ++i) {
                const xc::DOMNode *attribute = attributes->item(i);
                out += L" " + Wide(attribute->getNodeName()) + L"=\"" +
                       Escaped(Wide(attribute->getNodeValue()), true) + L"\"";
            }
        }
        // An element without children comes out as one self-closing tag, even if the source had a
        // start and an end tag.
        if (node->getFirstChild() == nullptr) {
            out += L"/>";
            return;
        }
        out += L">";
        for (const xc::DOMNode *child = node->getFirstChild(); child != nullptr;
             child = child->getNextSibling())
            AppendMarkup(child, out);
        out += L"</" + tag + L">";
        return;
    }
    case xc::DOMNode::TEXT_NODE:
        out += Escaped(Wide(node->getNodeValue()), false);
        return;
    case xc::DOMNode::CDATA_SECTION_NODE:
        out += L"<![CDATA[" + Wide(node->getNodeValue()) + L"]]>";
        return;
    case xc::DOMNode::COMMENT_NODE:
        out += L"<!--" + Wide(node->getNodeValue()) + L"-->";
        return;
    default:
        // Other kinds of node, such as processing instructions, are left out of the markup.
        return;
    }
}

// Searches all levels below root in document order, but not root itself. The element still belongs
// to its document, so it must not be used after the parser that owns the document is gone.
const xc::DOMElement *FirstElement(const xc::DOMElement *root, const wchar_t *tag) {
    const std::u16string name = Utf16(tag);
    const xc::DOMNodeList *list =
        root->getElementsByTagName(reinterpret_cast<const XMLCh *>(name.c_str()));
    if (list == nullptr || list->getLength() == 0)
        return nullptr;
    return static_cast<const xc::DOMElement *>(list->item(0));
}

} // namespace

// Fills only what the XML supplies; fields without a usable element keep the caller's values.
// Returns 0, or -1 when the text cannot be parsed or has no filDescription element, and then
// description is untouched. Xerces-C must have been initialised before the parser is constructed.
int ReadFilDescriptionXml(const std::string &bytes, FilDescriptionRecord &description) {
    xc::XercesDOMParser parser;
    parser.setValidationScheme(xc::XercesDOMParser::Val_Never);
    // Without namespace handling a tag is matched as written, prefix included.
    parser.setDoNamespaces(false);
    parser.setLoadExternalDTD(false);
    parser.setSkipDTDValidation(true);
    parser.setDisableDefaultEntityResolution(true);
    // Entities are expanded into the text; as reference nodes AppendMarkup would drop them.
    // Comment nodes are created so that it can write them out again.
    parser.setCreateEntityReferenceNodes(false);
    parser.setCreateCommentNodes(true);
    xc::HandlerBase errors; // throws on fatal errors
    parser.setErrorHandler(&errors);
    xc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(bytes.data()), bytes.size(),
                                 "fil-description");
    try {
        parser.parse(source);
    } catch (...) {
        return -1;
    }
    const xc::DOMDocument *document = parser.getDocument();
    if (document == nullptr || document->getDocumentElement() == nullptr)
        return -1;
    // FirstElement does not see the document element itself. A filDescription wrapped in another
    // element is found here, and one that is the top element is caught by the name test below.
    const xc::DOMElement *root = FirstElement(document->getDocumentElement(), L"filDescription");
    if (root == nullptr) {
        const std::wstring top = Wide(document->getDocumentElement()->getTagName());
        if (top != L"filDescription")
            return -1;
        root = document->getDocumentElement();
    }

    struct Field {
        const wchar_t *tag;
        std::wstring FilDescriptionRecord::*field;
    };
    static const Field kTexts[] = {
        {L"name", &FilDescriptionRecord::name},
        {L"engine", &FilDescriptionRecord::engine},
        {L"caption", &FilDescriptionRecord::caption},
        {L"description", &FilDescriptionRecord::description},
        {L"icon", &FilDescriptionRecord::icon},
        {L"help", &FilDescriptionRecord::help},
    };
    for (const Field &entry : kTexts) {
        const xc::DOMElement *element = FirstElement(root, entry.tag);
        if (element == nullptr)
            continue;
        const std::wstring text = Trimmed(Wide(element->getTextContent()));
        if (!text.empty())
            description.*entry.field = text;
    }
    if (const xc::DOMElement *staging = FirstElement(root, L"staging")) {
        // Text content leaves comments out, so a staging element with nothing but blanks and
        // comments counts as empty. A child element is enough even without text. What is stored is
        // the whole element, its own tag included, with inner blanks kept.
        if (!Trimmed(Wide(staging->getTextContent())).empty() ||
            staging->getFirstElementChild() != nullptr) {
            std::wstring markup;
            AppendMarkup(staging, markup);
            description.staging = markup;
        }
    }
    if (const xc::DOMElement *onMenu = FirstElement(root, L"OnMenu")) {
        const std::wstring text = Trimmed(Wide(onMenu->getTextContent()));
        // Only the exact word "false" gives 0: "False" or "no" gives 1, and a blank element leaves
        // the value alone.
        if (!text.empty())
            description.OnMenu = text == L"false" ? 0 : 1;
    }
    return 0;
}

} // namespace qorvpl
