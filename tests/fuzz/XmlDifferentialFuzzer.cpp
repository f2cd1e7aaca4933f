// Every XML reader of ours against the XML library's own plain reading, on one document: the
// engine's reader as markup and the converter read it (default bounds), as the configuration
// files are read (their bounds), its plug-in form, and the player program's description and
// version readers (compiled in from its XML module). Whatever any of them accepts, the library's
// plain parse expands no entity in it and nests it no deeper than that reader's bound
// (XmlDifferential.h). Its seeds are the shipped XML files and the tests' fixtures, its
// dictionary (fuzz_xml_differential.dict) document types, comments, CDATA, processing
// instructions, encodings, byte-order marks and Shift-JIS lead bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/XMLException.hpp>

#include "FuzzEngineLog.h"
#include "FuzzSupport.h"
#include "XmlDifferential.h"
#include "foundation/ConfigData.h"
#include "foundation/XMLParser.h"
#include "frontend/core/xml/QorvplXml.h"

namespace {

//! True when the engine's reader parses the document without an exception.
bool EngineAccepts(const std::string &bytes, const qorv::XmlBounds &bounds) {
    qorv::XMLParser reader;
    reader.SetBounds(bounds);
    try {
        return reader.Parse(bytes.data(), static_cast<unsigned int>(bytes.size()));
    } catch (const xercesc::SAXException &) {
    } catch (const xercesc::XMLException &) {
    } catch (const xercesc::DOMException &) {
    }
    return false;
}

bool PluginFormAccepts(const std::string &bytes) {
    try {
        qorv::XMLParser reader(bytes.data(), static_cast<unsigned int>(bytes.size()));
        return reader.IsXMLFileReadable();
    } catch (const xercesc::SAXException &) {
    } catch (const xercesc::XMLException &) {
    } catch (const xercesc::DOMException &) {
    }
    return false;
}

const std::vector<qorvxml::Reader> &Readers() {
    static const std::vector<qorvxml::Reader> readers = {
        {"the engine's reader", qorv::XmlBounds().maxDepth,
         [](const std::string &bytes) { return EngineAccepts(bytes, qorv::XmlBounds()); }},
        {"the configuration reader", qorv::ConfigData::kFileBounds.maxDepth,
         [](const std::string &bytes) {
             return EngineAccepts(bytes, qorv::ConfigData::kFileBounds);
         }},
        {"the plug-in form", qorv::XmlBounds().maxDepth, &PluginFormAccepts},
        {"the description reader", qorvpl::kDescriptionBounds.maxDepth,
         [](const std::string &bytes) {
             qorvpl::FilDescriptionRecord description;
             qorv::XmlRefusal refusal;
             qorvpl::ReadFilDescriptionXml(bytes, description, refusal);
             return !bytes.empty() && !refusal.Refused();
         }},
        {"the version reader", qorvpl::kVersionFileBounds.maxDepth,
         [](const std::string &bytes) {
             qorvpl::VersionFile file;
             qorv::XmlRefusal refusal;
             qorvpl::ParseVersionFileXml(bytes, file, refusal);
             return !bytes.empty() && !refusal.Refused();
         }},
    };
    return readers;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qorvfuzz::StartEngineLog();
    // The library's platform for the plain reading, counted with the readers' own.
    xercesc::XMLPlatformUtils::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const std::string found = qorvxml::Differential(bytes, Readers());
    if (!found.empty())
        qorvfuzz::Fail("a reader accepts what the library's plain reading expands or nests", found);
    qorvfuzz::KeepEngineLogSmall();
    return 0;
}
