// Plug-in descriptions on Xerces-C's DOM (part of libqorvpl_xml.so).
#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>

#include "frontend/core/xml/QorvplXml.h"
#include "frontend/core/xml/XmlText.h"

namespace qorvpl {

namespace {

namespace xc = XERCES_CPP_NAMESPACE;
using xmltext::FirstElement;
using xmltext::Trimmed;
using xmltext::Wide;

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
        return;
    }
}

} // namespace

int ReadFilDescriptionXml(const std::string &bytes, FilDescriptionRecord &description) {
    const xmltext::XmlPlatform platform;
    if (!platform.up())
        return -1;
    xc::XercesDOMParser parser;
    parser.setCreateCommentNodes(true); // the staging markup keeps its comments
    const xc::DOMDocument *document = xmltext::ParseBytes(parser, bytes, "fil-description");
    if (document == nullptr || document->getDocumentElement() == nullptr)
        return -1;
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
    xmltext::ReadTexts(root, kTexts, description);
    if (const xc::DOMElement *staging = FirstElement(root, L"staging")) {
        if (!Trimmed(Wide(staging->getTextContent())).empty() ||
            staging->getFirstElementChild() != nullptr) {
            std::wstring markup;
            AppendMarkup(staging, markup);
            description.staging = markup;
        }
    }
    if (const xc::DOMElement *onMenu = FirstElement(root, L"OnMenu")) {
        const std::wstring text = Trimmed(Wide(onMenu->getTextContent()));
        if (!text.empty())
            description.OnMenu = text == L"false" ? 0 : 1;
    }
    return 0;
}

} // namespace qorvpl
