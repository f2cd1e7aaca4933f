// Plug-in descriptions on Xerces-C's DOM (part of libqorvpl_xml.so).
#include <xercesc/dom/DOM.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>

#include "frontend/core/xml/QorvplXml.h"
#include "frontend/core/xml/StagingLayout.h"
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
        case L'\r': // read again, a CR would be a line end
            result += L"&#13;";
            break;
        case L'\n':
        case L'\t': // an attribute's blanks would be read as spaces
            result += attribute ? (c == L'\n' ? L"&#10;" : L"&#9;") : std::wstring(1, c);
            break;
        default:
            result += c;
        }
    }
    return result;
}

//! Hands out the file's layout of each element in turn; none when the file had none to give.
class LayoutCursor {
public:
    explicit LayoutCursor(const StagingLayout &layout) : m_layout(layout) {}
    const TagLayout &Next() {
        return m_next < m_layout.tags.size() ? m_layout.tags[m_next++] : m_none;
    }

private:
    const StagingLayout &m_layout;
    std::size_t m_next = 0;
    const TagLayout m_none;
};

std::wstring LineEnds(const std::vector<int> &counts, std::size_t index) {
    return index < counts.size() ? std::wstring(static_cast<std::size_t>(counts[index]), L'\n')
                                 : std::wstring();
}

void AppendAttribute(const xc::DOMNode *attribute, const TagLayout &layout, std::size_t index,
                     std::wstring &out) {
    const std::wstring before = LineEnds(layout.beforeAttribute, index);
    out += (before.empty() ? L" " : before) + Wide(attribute->getNodeName()) + L"=\"" +
           Escaped(Wide(attribute->getNodeValue()), true) + L"\"" +
           LineEnds(layout.inAttribute, index);
}

// The start tag with the file's line ends between its attributes (a line end is a blank), the
// attributes in the file's order (the DOM keeps its own). An attribute whose name the layout
// cannot tell (not ASCII in the file) takes the line ends of the next one not told.
void AppendStartTag(const xc::DOMNode *node, const TagLayout &layout, std::wstring &out) {
    out += L"<" + Wide(node->getNodeName());
    const xc::DOMNamedNodeMap *attributes = node->getAttributes();
    const XMLSize_t count = attributes == nullptr ? 0 : attributes->getLength();
    std::vector<bool> written(count, false);
    std::vector<std::size_t> untold;
    for (std::size_t index = 0; index < layout.names.size(); ++index) {
        const std::wstring name(layout.names[index].begin(), layout.names[index].end());
        XMLSize_t found = 0;
        while (found < count &&
               (written[found] || Wide(attributes->item(found)->getNodeName()) != name))
            ++found;
        if (found == count) {
            untold.push_back(index);
            continue;
        }
        written[found] = true;
        AppendAttribute(attributes->item(found), layout, index, out);
    }
    std::size_t next = 0;
    for (XMLSize_t i = 0; i < count; ++i) {
        if (!written[i])
            AppendAttribute(attributes->item(i), layout,
                            next < untold.size() ? untold[next++] : layout.names.size(), out);
    }
    out += std::wstring(static_cast<std::size_t>(layout.beforeClose), L'\n');
}

// The markup of a node as the plug-in reads it again: tags, attributes, texts, comments and
// CDATA sections, on the lines of the file.
void AppendMarkup(const xc::DOMNode *node, LayoutCursor &cursor, std::wstring &out) {
    switch (node->getNodeType()) {
    case xc::DOMNode::ELEMENT_NODE: {
        const TagLayout &layout = cursor.Next();
        AppendStartTag(node, layout, out);
        const std::wstring endTagEnds(static_cast<std::size_t>(layout.inEndTag), L'\n');
        if (node->getFirstChild() == nullptr) {
            out += endTagEnds + L"/>";
            return;
        }
        out += L">";
        for (const xc::DOMNode *child = node->getFirstChild(); child != nullptr;
             child = child->getNextSibling())
            AppendMarkup(child, cursor, out);
        out += L"</" + Wide(node->getNodeName()) + endTagEnds + L">";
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
            const StagingLayout layout = ScanStagingLayout(bytes);
            LayoutCursor cursor(layout);
            std::wstring markup;
            AppendMarkup(staging, cursor, markup);
            description.staging = markup;
            description.stagingLine = layout.line;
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
