// Version files on Xerces-C's DOM (part of libqorvpl_xml.so).
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>

#include "qorvpl/core/xml/QorvplXml.h"

namespace qorvpl {

namespace {

namespace xc = XERCES_CPP_NAMESPACE;

// Entity expansions allowed in one document: a version file needs none.
constexpr XMLSize_t kEntityExpansionLimit = 100;

// Joins each surrogate pair into one code point and returns an empty string for null. For the
// units D83D DE00 the high part is 0x3D << 10 = 0xF400 and the low part 0x200, so 0x10000 + 0xF400
// + 0x200 gives 0x1F600.
std::wstring Wide(const XMLCh *text) {
    std::wstring out;
    if (text == nullptr)
        return out;
    for (const XMLCh *p = text; *p != 0; ++p) {
        const char32_t unit = *p;
        // Reading p[1] stays inside the string: *p is not zero here, so p[1] is at worst the
        // terminator, which fails the range test.
        if (unit >= 0xD800 && unit <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            const char32_t low = *++p;
            out.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
        } else {
            // A surrogate without its partner also lands here and is kept as it is.
            out.push_back(static_cast<wchar_t>(unit));
        }
    }
    return out;
}

std::u16string Utf16(const wchar_t *text) {
    std::u16string out;
    for (const wchar_t *p = text; *p != 0; ++p)
        out.push_back(static_cast<char16_t>(*p)); // tag names are ASCII
    return out;
}

bool IsXmlSpace(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

// For text that is all blanks the first loop runs to the end, the second does nothing, and the
// result is empty.
std::wstring Trimmed(const std::wstring &text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsXmlSpace(text[begin]))
        ++begin;
    while (end > begin && IsXmlSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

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
    // Terminate must pair with an Initialize that succeeded, or the library's count would drop
    // below what the other users hold.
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

// Every external entity and DTD is answered with empty input: nothing is read or fetched.
class NothingResolver : public xc::XMLEntityResolver {
public:
    // The parser takes ownership of the returned source and deletes it. The bytes are static and
    // not adopted (the last argument), so they outlive it.
    xc::InputSource *resolveEntity(xc::XMLResourceIdentifier *) override {
        static const XMLByte kNothing[1] = {0};
        return new xc::MemBufInputSource(kNothing, 0, "nothing", false);
    }
};

// The first element named `tag` anywhere in the document, or null.
const xc::DOMElement *FirstElement(const xc::DOMDocument *document, const wchar_t *tag) {
    const std::u16string name = Utf16(tag);
    const xc::DOMNodeList *list =
        document->getElementsByTagName(reinterpret_cast<const XMLCh *>(name.c_str()));
    // The list is in document order, so item 0 is the earliest match at any depth, the root
    // included.
    if (list == nullptr || list->getLength() == 0)
        return nullptr;
    return static_cast<const xc::DOMElement *>(list->item(0));
}

} // namespace

// Returns false with `file` untouched when the bytes are empty or do not parse, or the marker
// element is absent. True does not mean that every field was found.
bool ParseVersionFileXml(const std::string &bytes, VersionFile &file) {
    if (bytes.empty())
        return false;
    XmlPlatform platform;
    if (!platform.up())
        return false;
    // The parser keeps plain pointers to these helpers, so they are declared before it and
    // destroyed after it. The platform comes first of all and so is shut down last.
    NothingResolver resolver;
    xc::SecurityManager security;
    security.setEntityExpansionLimit(kEntityExpansionLimit);
    xc::HandlerBase errors; // throws on fatal errors
    xc::XercesDOMParser parser;
    parser.setValidationScheme(xc::XercesDOMParser::Val_Never);
    parser.setDoNamespaces(false);
    parser.setLoadExternalDTD(false);
    parser.setSkipDTDValidation(true);
    parser.setDisableDefaultEntityResolution(true);
    parser.setXMLEntityResolver(&resolver);
    parser.setSecurityManager(&security);
    parser.setCreateEntityReferenceNodes(false);
    parser.setErrorHandler(&errors);
    xc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(bytes.data()), bytes.size(),
                                 "version-file");
    try {
        parser.parse(source);
    } catch (...) {
        return false;
    }
    // The parser owns the document, so the text has to be copied out before this function returns.
    const xc::DOMDocument *document = parser.getDocument();
    if (document == nullptr || FirstElement(document, L"vynplayer") == nullptr)
        return false;
    const struct {
        const wchar_t *tag;
        std::wstring VersionFile::*field;
    } kFields[] = {{L"version", &VersionFile::version},
                   {L"caption", &VersionFile::caption},
                   {L"select_yes", &VersionFile::yesText},
                   {L"select_no", &VersionFile::noText},
                   {L"url", &VersionFile::url}};
    for (const auto &entry : kFields) {
        const xc::DOMElement *element = FirstElement(document, entry.tag);
        if (element == nullptr)
            continue;
        // The text includes that of nested elements. A missing or blank element leaves the
        // caller's value in place, so defaults can be set beforehand.
        const std::wstring text = Trimmed(Wide(element->getTextContent()));
        if (!text.empty())
            file.*entry.field = text;
    }
    return true;
}

} // namespace qorvpl
