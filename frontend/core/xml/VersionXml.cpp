// Version files, read as Xerces-C's SAX2 parser streams them (part of libqorvpl_xml.so).
#include <string>

#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>

#include "frontend/core/xml/QorvplXml.h"
#include "frontend/core/xml/XmlText.h"

namespace qorvpl {

namespace {

namespace xc = XERCES_CPP_NAMESPACE;

struct VersionField {
    const wchar_t *tag;
    std::wstring VersionFile::*field;
};

// The position in this table is also the index into the handler's texts, seen flags and open
// depths.
const VersionField kFields[] = {{L"version", &VersionFile::version},
                                {L"caption", &VersionFile::caption},
                                {L"select_yes", &VersionFile::yesText},
                                {L"select_no", &VersionFile::noText},
                                {L"url", &VersionFile::url}};
constexpr std::size_t kFieldCount = sizeof kFields / sizeof kFields[0];

//! For each field, the text of the first element of its tag anywhere in the document (its
//! texts and those of the elements inside it, CDATA sections included), and whether a
//! "vynplayer" element was met.
class VersionHandler : public xc::DefaultHandler {
public:
    bool hasRoot = false;
    std::u16string texts[kFieldCount];
    bool seen[kFieldCount] = {};

    void startElement(const XMLCh *const, const XMLCh *const, const XMLCh *const qname,
                      const xc::Attributes &) override {
        ++m_depth;
        const std::wstring name = xmltext::Wide(qname);
        hasRoot = hasRoot || name == L"vynplayer";
        for (std::size_t i = 0; i < kFieldCount; ++i) {
            // Marked as seen at the start tag, so a second element of the same tag adds nothing,
            // even when the first was empty.
            if (!seen[i] && name == kFields[i].tag) {
                seen[i] = true;
                m_open[i] = m_depth;
            }
        }
    }
    void endElement(const XMLCh *const, const XMLCh *const, const XMLCh *const) override {
        // Compared before the depth is lowered, while it is still that of the closing element.
        // With a caption at depth 2 holding an element at depth 3, the inner end leaves the
        // caption open and the outer end sets it to 0. The root has depth 1, so 0 can mean "not
        // open".
        for (int &open : m_open)
            open = open == m_depth ? 0 : open;
        --m_depth;
    }
    void characters(const XMLCh *const chars, const XMLSize_t length) override {
        // The parser may hand over one text in several pieces, hence the append. Fields nested in
        // each other each receive the text.
        for (std::size_t i = 0; i < kFieldCount; ++i) {
            if (m_open[i] != 0)
                texts[i].append(chars, length);
        }
    }

private:
    int m_depth = 0;
    int m_open[kFieldCount] = {};
};

} // namespace

bool ParseVersionFileXml(const std::string &bytes, VersionFile &file, qorv::XmlRefusal &refusal) {
    if (bytes.empty())
        return false;
    xmltext::XmlPlatform platform;
    if (!platform.up())
        return false;
    VersionHandler handler;
    // A well-formed document without the element also gives false, but then with no refusal set.
    if (!xmltext::StreamBytes(handler, bytes, "version-file", kVersionFileBounds, refusal) ||
        !handler.hasRoot)
        return false;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        // Converted only once the text is whole, so a surrogate pair split between two pieces
        // would still be joined.
        const std::wstring text = xmltext::Trimmed(xmltext::Wide(handler.texts[i].c_str()));
        // A missing or blank element leaves the value that the caller's record already had.
        if (!text.empty())
            file.*kFields[i].field = text;
    }
    return true;
}

} // namespace qorvpl
