// The XML reader on one document from memory, in both of its forms: the engine's (parse, then
// the whole depth-first walk with every query a reader of configuration files makes) and the
// converter plug-in's (parsed at construction). Only the XML library's exceptions may leave a
// parse; anything else ends the run. The document is also read as the engine's configuration
// (VynConfig.xml and Fonts.xml), whose numbers must come out finite. A walk of what the reader
// reads is never deeper than its bound allows (fuzz_xml_differential holds every reader to the
// XML library's own reading).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/XMLException.hpp>

#include "FuzzEngineLog.h"
#include "FuzzSupport.h"
#include "foundation/ConfigData.h"
#include "foundation/QorvException.h"
#include "foundation/VoiceType.h"
#include "foundation/XMLParser.h"
#include "foundation/xml/XmlBounds.h"

namespace {

//! Walks the whole document; the deepest level met.
int Walk(qorv::XMLParser &reader) {
    int deepest = 0;
    while (reader.Read()) {
        deepest = std::max(deepest, reader.GetNodeLevel());
        switch (reader.GetNodeType()) {
        case qorv::XMLParser::NODE_ELEMENT:
            reader.GetMultiByteString(reader.GetTagName(0));
            reader.GetTagName(1);
            reader.IsEqualTagAttributes(L"font", 1, L"name", L"Gothic");
            reader.GetAttributeValue(L"name");
            reader.IsExistAttributeValue(L"value");
            reader.GetAttributeValueNumeric(L"size");
            reader.GetTagValueInteger();
            reader.GetTagValueNumeric();
            reader.GetMultiByteString(reader.GetTagValue());
            break;
        case qorv::XMLParser::NODE_TEXT:
        case qorv::XMLParser::NODE_COMMENT:
            reader.GetTagName(0);
            reader.GetTextData();
            reader.GetTextDataNotSpace();
            break;
        default:
            reader.GetTextData();
            break;
        }
    }
    return deepest;
}

void CheckFinite(float value, const char *what) {
    if (!std::isfinite(value))
        qorvfuzz::Fail(what);
}

// The document as both configuration files of a fresh store.
void ReadAsConfiguration(const std::uint8_t *data, std::size_t size) {
    static const std::string folder = [] {
        const std::string made = qorvfuzz::PrivateFolder() + "config";
        std::filesystem::create_directories(made);
        setenv("QORV_EXECUTION_FOLDER", made.c_str(), 1);
        return made;
    }();
    qorvfuzz::WriteFile(folder + "/VynConfig.xml", data, size);
    qorvfuzz::WriteFile(folder + "/Fonts.xml", data, size);
    qorv::ConfigData::DeleteInstance();
    qorv::ConfigData *config = nullptr;
    try {
        config = qorv::ConfigData::GetInstance();
    } catch (const qorv::QorvException &) {
        return; // a malformed file
    }
    for (const wchar_t *name : qorv::VOICE_TYPE_NAMES) {
        const qorv::VoiceTypeInfo *info = config->GetVoiceTypeInfo(name);
        for (float v : {info->adjustLevel, info->adjustLpf, info->speed, info->alpha, info->pitch,
                        info->intonation, info->volume, info->stretch})
            CheckFinite(v, "a voice-type number that is not finite");
    }
    qorv::ConfigData::DeleteInstance();
}

template <class Parse> void Guarded(Parse parse) {
    try {
        parse();
    } catch (const xercesc::SAXException &) {
    } catch (const xercesc::XMLException &) {
    } catch (const xercesc::DOMException &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    qorvfuzz::StartEngineLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const char *bytes = reinterpret_cast<const char *>(data);
    const unsigned int count = static_cast<unsigned int>(size);
    qorv::XMLParser engine;
    Guarded([&] {
        // Below the elements' levels lie their texts: one more.
        if (engine.Parse(bytes, count) &&
            Walk(engine) > static_cast<int>(qorv::XmlBounds().maxDepth) + 1)
            qorvfuzz::Fail("a walk deeper than the bound allows");
    });
    Guarded([&] {
        qorv::XMLParser reader(bytes, count);
        Walk(reader);
    });
    ReadAsConfiguration(data, size);
    qorvfuzz::KeepEngineLogSmall();
    return 0;
}
