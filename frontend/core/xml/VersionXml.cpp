// Version files on Xerces-C's DOM (part of libqorvpl_xml.so).
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>

#include "frontend/core/xml/QorvplXml.h"
#include "frontend/core/xml/XmlText.h"

namespace qorvpl {

namespace {

namespace xc = XERCES_CPP_NAMESPACE;
using xmltext::FirstElement;

// Entity expansions allowed in one document: a version file needs none.
constexpr XMLSize_t kEntityExpansionLimit = 100;

// Every external entity and DTD is answered with empty input: nothing is read or fetched.
class NothingResolver : public xc::XMLEntityResolver {
public:
    xc::InputSource *resolveEntity(xc::XMLResourceIdentifier *) override {
        static const XMLByte kNothing[1] = {0};
        return new xc::MemBufInputSource(kNothing, 0, "nothing", false);
    }
};

} // namespace

bool ParseVersionFileXml(const std::string &bytes, VersionFile &file, qorv::XmlRefusal &refusal) {
    if (bytes.empty())
        return false;
    xmltext::XmlPlatform platform;
    if (!platform.up())
        return false;
    NothingResolver resolver;
    xc::SecurityManager security;
    security.setEntityExpansionLimit(kEntityExpansionLimit);
    xc::XercesDOMParser parser;
    parser.setXMLEntityResolver(&resolver);
    parser.setSecurityManager(&security);
    const xc::DOMDocument *document =
        xmltext::ParseBytes(parser, bytes, "version-file", kVersionFileBounds, refusal);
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
    xmltext::ReadTexts(document, kFields, file);
    return true;
}

} // namespace qorvpl
