/*
 * Loads a text-processing plug-in from its XML description and runs texts through it. Load calls
 * ReadDescription first, because the description names the library to open, then tests that
 * library and hands it to m_binding. Process sends a text and the stored staging markup to the
 * binding and keeps the answer in m_output. The helpers at the top convert between wide text,
 * UTF-8 and the XML library's UTF-16, and turn a parsed node back into markup.
 */
#include "qorvpl/core/Fil.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>

#include "platform/CodePage.h"
#include "platform/DynamicLibrary.h"
#include "qorvpl/core/Exception.h"
#include "qorvpl/core/MessageBoxes.h"
#include "script/FilProcess.h"

namespace qorvpl {

namespace {

namespace xc = XERCES_CPP_NAMESPACE;

std::string Utf8(const std::wstring &text) {
    std::string bytes;
    qorv::platform::CodePage::FromWide(qorv::platform::CodePage::kUtf8, text.data(), text.size(),
                                       bytes);
    return bytes;
}

// XMLCh is UTF-16; wide text holds code points.
std::wstring Wide(const XMLCh *text) {
    // A null pointer gives an empty text, so callers can pass a node value or text content without
    // testing it first.
    std::wstring result;
    if (text == nullptr)
        return result;
    for (const XMLCh *at = text; *at != 0; ++at) {
        const unsigned unit = *at;
        // Only a high surrogate followed by a low one is joined: D83D DE00 gives 0x10000 + (0x3D
        // << 10) + 0x200 = 0x1F600. Reading at[1] stays inside the text, since the terminating
        // zero is the furthest it can reach. A lone surrogate is copied as it is.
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
        // Reverses the joining in Wide: 0x1F600 less 0x10000 is 0xF600, whose upper bits give
        // 0xD83D and whose lower ten bits give 0xDE00.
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
    // Without this return a text of blanks alone would make substr throw, since npos lies beyond
    // its end.
    if (first == std::wstring::npos)
        return std::wstring();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Works on one character at a time, so an ampersand it has just written is not escaped again. Text
// that reads "&lt;" after parsing comes out as "&amp;lt;" and parses back to the same characters.
// Double quotes are replaced only for attributes, whose values AppendMarkup puts between double
// quotes.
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
        // An element without children takes the short form, so <a></a> in the description comes
        // out as <a/>.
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
        // CDATA content goes out unescaped, because a parser does not decode entities there and
        // would hand the plug-in a literal "&amp;".
        out += L"<![CDATA[" + Wide(node->getNodeValue()) + L"]]>";
        return;
    case xc::DOMNode::COMMENT_NODE:
        out += L"<!--" + Wide(node->getNodeValue()) + L"-->";
        return;
    // Other node types, such as processing instructions, are dropped from the markup.
    default:
        return;
    }
}

// Finds the first match in document order among the descendants at any depth, not just the direct
// children. The root itself is not searched.
const xc::DOMElement *FirstElement(const xc::DOMElement *root, const wchar_t *tag) {
    const std::u16string name = Utf16(tag);
    const xc::DOMNodeList *list =
        root->getElementsByTagName(reinterpret_cast<const XMLCh *>(name.c_str()));
    if (list == nullptr || list->getLength() == 0)
        return nullptr;
    return static_cast<const xc::DOMElement *>(list->item(0));
}

std::wstring ToForwardSlashes(std::wstring text) {
    std::replace(text.begin(), text.end(), L'\\', L'/');
    return text;
}

} // namespace

// The binding has to exist before ReadDescription runs, which relies on it for the XML start-up.
Fil::Fil() : m_binding(new qorv::FilProcess()) {}

Fil::~Fil() = default;

int Fil::ReadDescription(const std::wstring &path) {
    std::ifstream in(Utf8(path), std::ios::binary);
    if (!in)
        return -1;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        return -1;

    // The binding's reader has brought the XML platform up for the process.
    xc::XercesDOMParser parser;
    // Validation, the external DTD and the default entity resolution are all off, so the parse
    // works from the bytes in memory. Entity references become plain text instead of nodes of
    // their own, which AppendMarkup would drop. Comment nodes are kept because AppendMarkup writes
    // them out.
    parser.setValidationScheme(xc::XercesDOMParser::Val_Never);
    parser.setDoNamespaces(false);
    parser.setLoadExternalDTD(false);
    parser.setSkipDTDValidation(true);
    parser.setDisableDefaultEntityResolution(true);
    parser.setCreateEntityReferenceNodes(false);
    parser.setCreateCommentNodes(true);
    xc::HandlerBase errors; // throws on fatal errors
    parser.setErrorHandler(&errors);
    // The source refers to the buffer without copying it, so bytes has to outlive the parse.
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
    const xc::DOMElement *root = FirstElement(document->getDocumentElement(), L"filDescription");
    // The search covers descendants only, so a document whose top element is itself filDescription
    // finds nothing and is recognised here by its name.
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
    // Pairs a tag with the record member it fills. A tag that is missing or blank leaves the
    // member as it was.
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
            m_description.*entry.field = text;
    }
    if (const xc::DOMElement *staging = FirstElement(root, L"staging")) {
        // A staging element holding only blanks or comments does not count, as text content leaves
        // comments out. One with a child element counts even when it has no text.
        if (!Trimmed(Wide(staging->getTextContent())).empty() ||
            staging->getFirstElementChild() != nullptr) {
            std::wstring markup;
            AppendMarkup(staging, markup);
            m_description.staging = markup;
        }
    }
    if (const xc::DOMElement *onMenu = FirstElement(root, L"OnMenu")) {
        const std::wstring text = Trimmed(Wide(onMenu->getTextContent()));
        // Only the exact lower-case word "false" gives 0; other text gives 1, and a blank element
        // changes nothing.
        if (!text.empty())
            m_description.OnMenu = text == L"false" ? 0 : 1;
    }
    return 0;
}

int Fil::Load(const std::wstring &path, FilLoadRules rules) {
    if (ReadDescription(path) == -1)
        return -1;
    const std::wstring forward = ToForwardSlashes(path);
    const std::size_t slash = forward.rfind(L'/');
    m_description.folder = slash == std::wstring::npos ? std::wstring() : forward.substr(0, slash);

    // With the path "plug/a.xml" and the engine "bin\x", the folder is "plug" and the library
    // becomes "plug/bin/x.so".
    std::wstring library = m_description.folder + L"/" + ToForwardSlashes(m_description.engine);
    const std::size_t nameAt = library.rfind(L'/');
    // The dot is looked for from the last slash on, so one in a folder name, as in "v1.2/x", does
    // not pass for an extension.
    if (library.find(L'.', nameAt == std::wstring::npos ? 0 : nameAt) == std::wstring::npos)
        library += L".so";
    m_libraryPath = library;

    // A library that cannot be loaded costs only its own plug-in; the search goes on.
    void *probe = qorv::platform::DynamicLibrary::Open(Utf8(library));
    if (probe == nullptr) {
        if (rules == FilLoadRules::Control)
            throw Exception(L"Fil", __LINE__, L"「%s」の読み込みに失敗しました。", {library});
        ShowWarningMessage(L"It failed in loading [%s].", {library});
        return -1;
    }
    // The probe handle serves only to tell a library that won't open from one without the entry
    // point. It is closed before the binding loads the library for itself.
    const bool exported = qorv::platform::DynamicLibrary::Symbol(probe, "fil_process") != nullptr;
    qorv::platform::DynamicLibrary::Close(probe);
    if (!exported || !m_binding->LoadDll(library.c_str())) {
        if (rules == FilLoadRules::Program)
            ShowWarningMessage(L"[%s]:The GetProcAddress function failed. ", {library});
        return -1;
    }
    return 0;
}

// Asks the plug-in twice: with no buffer for the size, then with a buffer of that size for the
// text. A false return leaves result empty. While the binding can't be used, the text left in
// m_output by an earlier call is given back.
bool Fil::Process(const std::wstring &text, int rangeStart, int rangeEnd, std::wstring &result) {
    result.clear();
    if (!m_binding->CanFilBeUsed()) {
        result = m_output.c_str();
        return true;
    }
    const std::wstring staging = m_description.staging;
    const int size =
        m_binding->FilFunction(text.c_str(), rangeStart, rangeEnd, staging, nullptr, 0, true);
    if (size <= 0) {
        m_output.assign(1, L'\0');
        return true;
    }
    m_output.assign(static_cast<std::size_t>(size), L'\0');
    const int written = m_binding->FilFunction(text.c_str(), rangeStart, rangeEnd, staging,
                                               &m_output[0], m_output.size(), true);
    // The plug-in seeds its choices from the clock: a second text that would not fit the
    // first one's size (or none at all) is a failure, never a read past what was written.
    if (written < 0 || written >= size || (written == 0 && size > 1))
        return false;
    // Cuts at the first zero character if that comes before the reported count, so "abc", a zero
    // and a count of 5 give three characters.
    const std::size_t length =
        std::min(static_cast<std::size_t>(written), std::wstring(m_output.c_str()).size());
    result.assign(m_output.data(), length);
    return true;
}

} // namespace qorvpl
