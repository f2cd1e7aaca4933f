// The XML reader on one document from memory, in both of its forms: the engine's (parse, then
// the whole depth-first walk with every query a reader of configuration files makes) and the
// converter plug-in's (parsed at construction). Only the XML library's exceptions may leave a
// parse; anything else ends the run.
#include <cstddef>
#include <cstdint>

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/XMLException.hpp>

#include "FuzzEngineLog.h"
#include "foundation/XMLParser.h"

namespace {

void Walk(qorv::XMLParser &reader) {
    while (reader.Read()) {
        reader.GetNodeLevel();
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
    Guarded([&] {
        qorv::XMLParser reader;
        if (reader.Parse(bytes, count))
            Walk(reader);
    });
    Guarded([&] {
        qorv::XMLParser reader(bytes, count);
        Walk(reader);
    });
    qorvfuzz::KeepEngineLogSmall();
    return 0;
}
